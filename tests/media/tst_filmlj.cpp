// The player TFJForm: real sound and film files, made by the test with GStreamer, are played
// by Qt Multimedia to their end; files that are no media are refused.

#include "FilmLj.h"
#include "MediaSamples.h"
#include "ScriptedPrompts.h"
#include "TestFiles.h"

#include <QAudioOutput>
#include <QLabel>
#include <QScreen>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

namespace
{
// Shared by every player test as the position asked for the panel; soundPlaysToItsEnd checks the
// sound's window finishes exactly there, so the form must not move a sound's panel.
const QPoint SoundStart(300, 200); // where the list stood: a sound's panel opens there
} // namespace

// Each private slot runs as its own test, with initTestCase first; the slots that play or copy
// m_wav and m_avi rely on it having written both files.
class TestFilmLj : public QObject
{
    Q_OBJECT

private:
    // Holds every generated and written file, so all of them are removed when the test object is
    // destroyed after the last slot.
    QTemporaryDir m_dir;
    // Filled in initTestCase and played by the later slots; notPlayable writes its own files
    // beside it in the same directory.
    QString m_wav;
    QString m_avi;
    // Passed to every player as the main window's rectangle; filmSize replaces its height to test
    // how that height bounds a film.
    const QRect m_area{0, 0, 780, 560};

private Q_SLOTS:
    void initTestCase()
    {
        m_wav = m_dir.filePath(QStringLiteral("mormor sjunger.wav"));
        m_avi = m_dir.filePath(QStringLiteral("dopet.avi"));
        // MakeWav and MakeAvi report success as an empty string and failure as a message, so
        // QVERIFY2 stops the whole run with that message before any slot plays.
        const QString wav = MakeWav(m_wav);
        QVERIFY2(wav.isEmpty(), qPrintable(wav));
        const QString avi = MakeAvi(m_avi);
        QVERIFY2(avi.isEmpty(), qPrintable(avi));
    }

    // The sound plays to its end and the window closes by itself; the seek bar followed
    // the position and the volume bar was set from the output.
    void soundPlaysToItsEnd()
    {
        // No prompt is scripted, so prompts.done() at the end fails if the player raised any
        // message at all.
        ScriptedPrompts prompts; // nothing may be asked
        PlayerWatch watch;
        int seekMax = -1, seekAt = -1, volumeAt = -1, expectedVolume = -1;
        QPoint at;
        QString ppCaption;
        // The form is read inside the finished callback, while the dialog still exists; the
        // captured values are checked only after PlayMedia returns.
        watch.onFinished = [&](QDialog *dialog, int) {
            auto *form = static_cast<TFJForm *>(dialog);
            seekMax = form->Tracken->maximum();
            seekAt = form->Tracken->value();
            volumeAt = form->Ljudnivo->value();
            // The volume bar runs 0 to 12000 against an output volume of 0.0 to 1.0, so an output
            // at 0.5 expects the bar at 6000.
            expectedVolume = qRound(form->AudioOut->volume() * 12000);
            at = form->pos();
            ppCaption = form->PPknapp->text();
        };
        // The fourth field false plays the file as sound, with no video area.
        PlayMedia({m_wav, QStringLiteral("Mormor sjunger"), SoundStart, false, m_area});
        QVERIFY(!watch.hung);
        QCOMPARE(watch.shown, 1);
        QCOMPARE(watch.title, QStringLiteral("Mormor sjunger"));
        QCOMPARE(watch.result, int(QDialog::Accepted));
        // The seek bar's maximum must lie near 1000, and its last value within 200 of that
        // maximum, so the bar followed the position close to the end.
        QVERIFY2(seekMax >= 900 && seekMax <= 1100, qPrintable(QString::number(seekMax)));
        QVERIFY2(seekAt >= seekMax - 200, qPrintable(QString::number(seekAt)));
        QCOMPARE(volumeAt, expectedVolume);
        QCOMPARE(at, SoundStart);
        // The caption keeps its leading spaces; it is compared exactly, here and in
        // pauseAndContinue.
        QCOMPARE(ppCaption, QStringLiteral("  Paus"));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    // The film's frames reach the window through the video sink, the window takes the
    // film's size, and the end of the film closes it.
    void filmPlaysToItsEnd()
    {
        ScriptedPrompts prompts;
        PlayerWatch watch;
        int frames = 0;
        QSize picture, video, window;
        int seekTop = -1;
        watch.onFinished = [&](QDialog *dialog, int) {
            auto *form = static_cast<TFJForm *>(dialog);
            // framesShown counts frames the video sink delivered; requiring at least two proves
            // the film moved rather than showing one still.
            frames = form->VideoWindow->framesShown();
            picture = form->VideoWindow->currentImage().size();
            video = form->VideoWindow->size();
            window = form->size();
            seekTop = form->Tracken->y();
        };
        PlayMedia({m_avi, QStringLiteral("Dopet"), SoundStart, true, m_area});
        QVERIFY(!watch.hung);
        QCOMPARE(watch.result, int(QDialog::Accepted));
        QVERIFY2(frames >= 2, qPrintable(QString::number(frames)));
        // The film is expected at 320 × 240 and is not scaled: picture and video widget match it,
        // the window is 5 pixels wider and the seek bar begins right under the video at y 240.
        QCOMPARE(picture, QSize(320, 240));
        QCOMPARE(video, QSize(320, 240));
        QCOMPARE(window.width(), 325);
        QCOMPARE(seekTop, 240);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    // Pause and continue while the film plays, with a move of the seek bar in between; after
    // continuing the end still closes the window.
    void pauseAndContinue()
    {
        ScriptedPrompts prompts;
        PlayerWatch watch;
        QStringList captions;
        QList<QMediaPlayer::PlaybackState> states;
        qint64 seekedTo = -1;
        // Connected in onShown so the handler exists before playback starts; it acts only on the
        // first PlayingState, because the second click resumes playing and emits PlayingState
        // again.
        watch.onShown = [&](QDialog *dialog) {
            auto *form = static_cast<TFJForm *>(dialog);
            connect(form->CaptureGraph, &QMediaPlayer::playbackStateChanged, form,
                    [&, form](QMediaPlayer::PlaybackState state) {
                        if (state != QMediaPlayer::PlayingState || !captions.isEmpty())
                            return;
                        // A caption is taken before and after each click: "  Paus" while playing,
                        // " Fortsätt" while paused.
                        captions << form->PPknapp->text();
                        QTest::mouseClick(form->PPknapp, Qt::LeftButton);
                        captions << form->PPknapp->text();
                        states << form->CaptureGraph->playbackState();
                        // The seek bar moves the film while it stands still.
                        form->Tracken->setValue(700);
                        seekedTo = form->CaptureGraph->position();
                        QTest::mouseClick(form->PPknapp, Qt::LeftButton);
                        captions << form->PPknapp->text();
                        states << form->CaptureGraph->playbackState();
                    });
        };
        PlayMedia({m_avi, QStringLiteral("Dopet"), SoundStart, true, m_area});
        QVERIFY(!watch.hung);
        // Three captions are expected: before the first click, after it (paused), and after the
        // second click (playing again).
        QCOMPARE(captions, (QStringList{"  Paus", " Fortsätt", "  Paus"}));
        QCOMPARE(states, (QList<QMediaPlayer::PlaybackState>{QMediaPlayer::PausedState,
                                                             QMediaPlayer::PlayingState}));
        // Accepted after a pause, a seek and a resume shows that the film's end still closes the
        // window.
        QCOMPARE(watch.result, int(QDialog::Accepted));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    // The rows cover text under a film name, text under a sound name, and a file that does not
    // exist.
    void notPlayable_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("content"); // empty: the file does not exist
        QTest::addColumn<bool>("isVideo");
        QTest::newRow("text named as film") << "brev.avi" << QByteArray("Kära mormor!\r\n") << true;
        QTest::newRow("text named as sound")
            << "brev.wav" << QByteArray("Kära mormor!\r\n") << false;
        QTest::newRow("missing file") << "borta.mp4" << QByteArray() << true;
    }
    void notPlayable()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, content);
        QFETCH(bool, isVideo);
        const QString path = m_dir.filePath(name);
        // Empty content means nothing is written, which gives the missing-file row.
        if (!content.isEmpty())
            QVERIFY(WriteFile(path, content));
        ScriptedPrompts prompts;
        // Exactly one message box is expected, its text being the fixed prefix followed by the
        // full path.
        prompts.box(QStringLiteral("Det går inte att köra ") + path);
        PlayerWatch watch;
        PlayMedia({path, name, SoundStart, isVideo, m_area});
        QVERIFY(!watch.hung);
        // The dialog is shown once and then ends Rejected, so refusal happens after the window
        // opens rather than instead of it.
        QCOMPARE(watch.shown, 1);
        QCOMPARE(watch.result, int(QDialog::Rejected));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    void volumeBar_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<float>("volume");
        QTest::newRow("silent") << 0 << 0.0f;
        QTest::newRow("half") << 6000 << 0.5f;
        // The expected volume is position / 12000, so 1000 gives about 0.0833; at 15000 QSlider
        // clamps setValue to its maximum 12000, which gives 1.0.
        QTest::newRow("a tick") << 1000 << float(1000.0 / 12000.0);
        QTest::newRow("full") << 12000 << 1.0f;
        QTest::newRow("beyond the bar") << 15000 << 1.0f;
    }
    void volumeBar()
    {
        QFETCH(int, position);
        QFETCH(float, volume);
        // Empty path and title build the form without playing anything, so only the controls and
        // the volume mapping are exercised.
        TFJForm form({QString(), QString(), SoundStart, false, m_area});
        QCOMPARE(form.Ljudnivo->maximum(), 12000);
        QCOMPARE(form.Ljudnivo->tickInterval(), 1000);
        form.Ljudnivo->setValue(position);
        // Compared with a tolerance because the volume comes from a float division.
        QVERIFY(qAbs(form.AudioOut->volume() - volume) < 1e-4f);
    }

    // A film larger than the screen's work area or the main window is scaled down with its
    // proportions kept, so far that the whole player, its controls and its title bar stay on
    // the screen.
    void filmSize_data()
    {
        // The shown height must stay at most areaHeight - 20; for example the 400 × 300 film in a
        // main window 200 high may be at most 180 high, so at most 240 wide with 4:3 kept.
        QTest::addColumn<QSize>("film");
        QTest::addColumn<int>("areaHeight");
        QTest::addColumn<bool>("scaled");
        QTest::newRow("fits") << QSize(320, 240) << 600 << false;
        QTest::newRow("too wide") << QSize(1580, 400) << 1000 << true;
        QTest::newRow("too high") << QSize(400, 1160) << 600 << true;
        QTest::newRow("too wide, then too high") << QSize(1580, 2000) << 600 << true;
        QTest::newRow("2560 × 1440 on a small screen") << QSize(2560, 1440) << 1000 << true;
        // Only the screen bounds it: the controls below the film must stay on it.
        QTest::newRow("a tall film, the window higher than the screen")
            << QSize(1440, 2560) << 4000 << true;
        QTest::newRow("the main window is lower than the screen") << QSize(400, 300) << 200 << true;
    }
    void filmSize()
    {
        QFETCH(QSize, film);
        QFETCH(int, areaHeight);
        QFETCH(bool, scaled);
        // The screen's work area bounds the player independently of the main window's height.
        const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
        TFJForm form({QString(), QString(), SoundStart, true, QRect(0, 0, 780, areaHeight)});
        // Fixastorlek is called directly with the film's size, with no file played.
        form.Fixastorlek(film.width(), film.height());
        const QSize shown = form.VideoWindow->size();
        if (!scaled) {
            QCOMPARE(shown, film);
        } else {
            // Proportions are checked by cross-multiplying: 2560 × 1440 shown as 1280 × 720 gives
            // a difference of 0, and an error of one pixel in either side stays within the larger
            // film side.
            QVERIFY(shown.width() < film.width());
            // The proportions kept, to the pixel.
            QVERIFY(qAbs(shown.width() * film.height() - shown.height() * film.width()) <=
                    qMax(film.width(), film.height()));
            QVERIFY(shown.height() <= areaHeight - 20);
            QVERIFY(shown.height() < work.height());
        }
        // These layout rules hold whether or not the film was scaled: 5 pixels wider than the
        // video, the seek bar right under it and as wide, the button below the bar and inside the
        // form.
        QCOMPARE(form.width(), shown.width() + 5);
        QCOMPARE(form.Tracken->y(), shown.height());
        QCOMPARE(form.Tracken->width(), shown.width());
        QVERIFY(form.PPknapp->y() > form.Tracken->y() + form.Tracken->height());
        QVERIFY(form.height() >= form.PPknapp->y() + form.PPknapp->height());
        // Everything on the screen, with room for the title bar above.
        QVERIFY(form.x() >= work.left() && form.x() + form.width() <= work.right() + 1);
        QVERIFY(form.y() >= work.top());
        // TitleBarAllowance is added to the form's height so that its title bar also fits on the
        // screen.
        QVERIFY2(form.y() + form.height() + TFJForm::TitleBarAllowance <= work.bottom() + 1,
                 qPrintable(QStringLiteral("%1 + %2").arg(form.y()).arg(form.height())));
    }

    void playableTypes_data()
    {
        using F = QMediaFormat::FileFormat;
        using V = QMediaFormat::VideoCodec;
        using A = QMediaFormat::AudioCodec;
        QTest::addColumn<QList<F>>("files");
        QTest::addColumn<QList<V>>("video");
        QTest::addColumn<QList<A>>("audio");
        QTest::addColumn<QStringList>("films");
        QTest::addColumn<QStringList>("sounds");
        QTest::newRow("nothing") << QList<F>{} << QList<V>{} << QList<A>{} << QStringList{}
                                 << QStringList{};
        // Each row gives supported containers, video codecs and audio codecs; a codec alone
        // already credits its extensions, as H264 gives mp4 and mov, and MP3 and WMA containers
        // give sounds listed as mp3 then wma.
        QTest::newRow("base plug-ins")
            << QList<F>{F::AVI, F::Wave} << QList<V>{V::MotionJPEG} << QList<A>{A::Wave}
            << QStringList{"avi"} << QStringList{"wav"};
        QTest::newRow("codecs without containers")
            << QList<F>{} << QList<V>{V::H264, V::WMV, V::MPEG2} << QList<A>{A::MP3, A::WMA}
            << QStringList{"mp4", "mov", "wmv", "mpg"} << QStringList{"mp3", "wma"};
        QTest::newRow("containers")
            << QList<F>{F::MPEG4, F::QuickTime, F::WMA, F::MP3} << QList<V>{} << QList<A>{}
            << QStringList{"mp4", "mov"} << QStringList{"mp3", "wma"};
    }
    void playableTypes()
    {
        using F = QMediaFormat::FileFormat;
        using V = QMediaFormat::VideoCodec;
        using A = QMediaFormat::AudioCodec;
        QFETCH(QList<F>, files);
        QFETCH(QList<V>, video);
        QFETCH(QList<A>, audio);
        QFETCH(QStringList, films);
        QFETCH(QStringList, sounds);
        // Called with explicit lists, so the result does not depend on the decoders installed on
        // this machine.
        const PlayableTypes types = PlayableMediaTypes(files, video, audio);
        QCOMPARE(types.films, films);
        QCOMPARE(types.sounds, sounds);
        // The sums 5 and 3 mean every known film and sound type is in either the playable or the
        // missing list, and the loop checks that no missing film is also listed as playable.
        QCOMPARE(types.films.size() + types.missingFilms.size(), 5);
        QCOMPARE(types.sounds.size() + types.missingSounds.size(), 3);
        for (const QString &f : types.missingFilms)
            QVERIFY(!films.contains(f));
    }

    void formatAdvice_data()
    {
        QTest::addColumn<QStringList>("films");
        QTest::addColumn<QStringList>("missing");
        QTest::addColumn<QString>("text");
        // Lines are joined by \r\n; the unconfirmed line lists missing films before missing
        // sounds, and with nothing missing the closing sentence changes.
        QTest::newRow("some unconfirmed")
            << QStringList{"avi", "mp4"} << QStringList{"wmv", "wma"}
            << "Den här datorn kan nu spela\r\nfilmer: avi, mp4\r\nljud: wav\r\nKunde inte "
               "bekräftas i förväg: wmv, wma\r\nProva att spela en sådan fil. Går den inte,\r\n"
               "så installera avkodarna med \"Installera avkodare\".";
        QTest::newRow("all confirmed")
            << QStringList{"avi"} << QStringList{}
            << "Den här datorn kan nu spela\r\nfilmer: avi\r\nljud: wav\r\nAlla filmer och "
               "ljudfiler som kan läggas in bör fungera.";
    }
    void formatAdvice()
    {
        QFETCH(QStringList, films);
        QFETCH(QStringList, missing);
        QFETCH(QString, text);
        PlayableTypes types;
        types.films = films;
        types.sounds = QStringList{"wav"};
        for (const QString &m : missing)
            (m == QLatin1String("wma") ? types.missingSounds : types.missingFilms) << m;
        QCOMPARE(MediaFormatAdvice(types), text);
    }

    // The note of "Allmänt" names what the installed decoders play: the plug-ins that the
    // install script puts in play WAV and AVI.
    void allmantShowsInstalledTypes()
    {
        // Without arguments the types come from the decoders installed here, so wav and avi must
        // be found.
        const PlayableTypes types = PlayableMediaTypes();
        QVERIFY(types.sounds.contains(QStringLiteral("wav")));
        QVERIFY(types.films.contains(QStringLiteral("avi")));
        ScriptedPrompts prompts;
        // The help note must carry exactly the advice text, and the first request must record the
        // click position 215, 40.
        prompts.helpNote(MediaFormatAdvice(types));
        Allmnt1Click(215, 40);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.requests.value(0).X, 215);
        QCOMPARE(prompts.requests.value(0).Y, 40);
    }

    // A type that played here is never called unconfirmed: the player notes each type it
    // played (mpe and mpeg as mpg), and the note of "Allmänt" counts it as playable.
    void typesThatPlayedAreCredited()
    {
        PlayableTypes types;
        types.films = QStringList{"avi"};
        types.missingFilms = QStringList{"mpg", "wmv"};
        types.missingSounds = QStringList{"wma"};
        // WithTypesPlayed moves played types from missing to playable: mpg joins films after avi,
        // wma becomes the only sound, and ogg, in neither missing list, is added nowhere.
        const PlayableTypes credited = WithTypesPlayed(types, {"mpg", "wma", "ogg"});
        QCOMPARE(credited.films, (QStringList{"avi", "mpg"}));
        QCOMPARE(credited.missingFilms, QStringList{"wmv"});
        QCOMPARE(credited.sounds, QStringList{"wma"});
        QVERIFY(credited.missingSounds.isEmpty());

        // The film under a name of another type: the player goes by what the file holds.
        const QString mpeg = m_dir.filePath(QStringLiteral("Midsommar.MPEG"));
        // The film is an AVI under an upper-case .MPEG name, so crediting mpg depends on the
        // name's type, not the file's content.
        QVERIFY(QFile::copy(m_avi, mpeg));
        ScriptedPrompts prompts;
        PlayerWatch watch;
        PlayMedia({mpeg, QStringLiteral("Midsommar"), SoundStart, true, m_area});
        QCOMPARE(watch.result, int(QDialog::Accepted));
        QVERIFY(PlayedTypes().contains(QStringLiteral("mpg")));
        // Crediting persists in this process: later calls of PlayableMediaTypes list mpg as
        // playable and not as missing.
        QVERIFY(PlayableMediaTypes().films.contains(QStringLiteral("mpg")));
        QVERIFY(!PlayableMediaTypes().missingFilms.contains(QStringLiteral("mpg")));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }

    void windowsAdvice_data()
    {
        QTest::addColumn<int>("major");
        QTest::addColumn<int>("minor");
        QTest::addColumn<QString>("text");
        // The XP and Vista texts break lines with \n\r and end in a space, while the newer text
        // uses \r\n and a double space; the comparison is exact.
        const QString xp = QStringLiteral(
            "Eftersom du har Windows XP så fungerar nog inte mov, avi, mp4-filer\n\rMen det som "
            "fungerar under Windows Mediaplayer bör även fungera ");
        const QString vista = QStringLiteral(
            "Eftersom du har Vista så fungerar möjligen inte mov, avi, mp4-filer\n\rMen det som "
            "fungerar under Windows Mediaplayer bör även fungera ");
        const QString newer = QStringLiteral(
            "Eftersom  du har en Windowsversion nyare än Vista\r\nså bör ljud eller video "
            "fungera om de funkar under\r\nWindows Mediaplayer");
        // Major 5 gives the XP text for any minor, 6.0 gives Vista, and 6.1 or above, including
        // major 10, gives the newer text.
        QTest::newRow("2000") << 5 << 0 << xp;
        QTest::newRow("XP") << 5 << 1 << xp;
        QTest::newRow("Vista") << 6 << 0 << vista;
        QTest::newRow("7") << 6 << 1 << newer;
        QTest::newRow("8.1") << 6 << 3 << newer;
        QTest::newRow("10") << 10 << 0 << newer;
    }
    void windowsAdvice()
    {
        QFETCH(int, major);
        QFETCH(int, minor);
        QFETCH(QString, text);
        QCOMPARE(WindowsMediaAdvice(major, minor), text);
    }
};

// QTEST_MAIN creates the application object that the widgets need, and the moc include is required
// because the Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestFilmLj)
#include "tst_filmlj.moc"
