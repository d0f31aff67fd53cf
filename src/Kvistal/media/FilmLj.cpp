/*
 * Plays one film or sound file in a modal dialog, and tells which media types this computer can
 * play. TVideoView takes each frame from the player's video sink, keeps the latest as an image and
 * paints it centred. It reports the picture's size to TFJForm, which then sizes its window.
 * TFJForm builds a track bar, a volume slider and a label used as a pause button, and starts
 * playing once after it is first shown. It closes itself at the end of the media or at the first
 * failure. The free functions combine Qt Multimedia's decode lists with the types that played in
 * this run into the advice of "Allmänt".
 */
#include "FilmLj.h"

#include "Hrut.h"
#include "Teardown.h"

#include <QAudioOutput>
#include <QCloseEvent>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMediaMetaData>
#include <QMouseEvent>
#include <QOperatingSystemVersion>
#include <QPainter>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QUrl>
#include <QVideoFrame>
#include <QVideoSink>

#include <cmath>

namespace
{

// PPknappClick tells pausing from playing by comparing the label's text with PauseCaption, so
// these two texts must differ.
const QString PauseCaption = QStringLiteral("  Paus");
const QString ContinueCaption = QStringLiteral(" Fortsätt");
// The slider's 0..VolumeMax maps linearly onto the output's volume of 0..1, so 6000 is half
// volume.
constexpr int VolumeMax = 12000;
const QColor Aqua(0, 255, 255);

// Film size used when the film never tells its own: the window still opens usable.
const QSize FallbackFilmSize(480, 360);

} // namespace

// The sink is a child of the view, so Qt deletes it with the view.
TVideoView::TVideoView(QWidget *parent) : QWidget(parent), m_sink(new QVideoSink(this))
{
    setObjectName(QStringLiteral("VideoWindow"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
    // Frames come from the decoder's thread; they are drawn on the window's.
    connect(m_sink, &QVideoSink::videoFrameChanged, this, &TVideoView::frameArrived,
            Qt::QueuedConnection);
}

void TVideoView::frameArrived(const QVideoFrame &frame)
{
    // Invalid frames are skipped, so the last picture stays on screen.
    if (!frame.isValid())
        return;
    const QSize before = m_image.size();
    m_image = frame.toImage();
    ++m_frames;
    // An empty image has size 0 × 0, so the first valid frame always differs and emits; after
    // that, only a change of size does.
    if (m_image.size() != before && !m_image.isNull())
        Q_EMIT pictureSizeChanged(m_image.size());
    update();
}

void TVideoView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::black);
    if (m_image.isNull())
        return;
    // A 1920 × 1080 frame in an 800 × 600 widget becomes 800 × 450, drawn 75 pixels down, with
    // black above and below.
    QSize size = m_image.size().scaled(this->size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}

TFJForm::TFJForm(const PlayRequest &request, QWidget *parent)
    : QDialog(parent), m_request(request), m_isVideo(request.isVideo), m_area(request.area)
{
    setObjectName(QStringLiteral("FJForm"));
    setWindowTitle(QStringLiteral("Video"));
    // A dialog border with only the system menu: no minimise, maximise or help button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowModality(Qt::ApplicationModal);
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Aqua);
    setPalette(p);

    // Hidden until Fixastorlek knows the film's size; a sound never shows it.
    VideoWindow = new TVideoView(this);
    VideoWindow->hide();

    Tracken = new QSlider(Qt::Horizontal, this);
    Tracken->setObjectName(QStringLiteral("Tracken"));
    Tracken->setGeometry(0, 0, 280, 24);
    // An empty range until durationChanged gives the length in milliseconds.
    Tracken->setRange(0, 0);

    Ljud = new QLabel(QStringLiteral("Ljud"), this);
    Ljud->setObjectName(QStringLiteral("Ljud"));

    Ljudnivo = new QSlider(Qt::Horizontal, this);
    Ljudnivo->setObjectName(QStringLiteral("Ljudnivo"));
    Ljudnivo->setRange(0, VolumeMax);
    Ljudnivo->setTickInterval(1000);
    Ljudnivo->setTickPosition(QSlider::TicksAbove);
    Ljudnivo->setSingleStep(250);
    Ljudnivo->setPageStep(1000);
    Ljudnivo->setGeometry(110, 0, 170, 30);
    Ljud->setGeometry(Ljudnivo->x(), 0, 60, Ljud->sizeHint().height());

    PPknapp = new QLabel(PauseCaption, this);
    PPknapp->setObjectName(QStringLiteral("PPknapp"));
    PPknapp->setAutoFillBackground(true);
    PPknapp->setFrameStyle(QFrame::Panel | QFrame::Raised);
    PPknapp->setLineWidth(2);
    PPknapp->setCursor(Qt::PointingHandCursor);
    {
        QPalette pp = PPknapp->palette();
        pp.setColor(QPalette::Window, Qt::yellow);
        pp.setColor(QPalette::WindowText, Qt::black);
        PPknapp->setPalette(pp);
        QFont f = PPknapp->font();
        f.setBold(true);
        PPknapp->setFont(f);
        const QFontMetrics fm(f);
        // The button is as wide as ContinueCaption plus 16 pixels, whichever caption it shows.
        PPknapp->setGeometry(8, 0, fm.horizontalAdvance(ContinueCaption) + 16, fm.height() + 10);
    }
    // A QLabel has no click signal; eventFilter turns a press on it into PPknappClick.
    PPknapp->installEventFilter(this);

    CaptureGraph = new QMediaPlayer(this);
    AudioOut = new QAudioOutput(this);
    CaptureGraph->setAudioOutput(AudioOut);
    // Only a film is routed to the sink; for a sound the player gets no video output.
    if (m_isVideo)
        CaptureGraph->setVideoOutput(VideoWindow->videoSink());
    else
        VideoWindow->move(0, 0);

    // Set before valueChanged is connected, so this first value does not call LjudnivoChange.
    Ljudnivo->setValue(int(std::lround(AudioOut->volume() * VolumeMax)));
    connect(Ljudnivo, &QSlider::valueChanged, this, &TFJForm::LjudnivoChange);
    connect(CaptureGraph, &QMediaPlayer::durationChanged, this, [this](qint64 ms) {
        // The blocker stops setRange or setValue from emitting valueChanged. That would reach the
        // handler below and make the player seek to where it already is.
        const QSignalBlocker quiet(Tracken);
        Tracken->setRange(0, int(qMin<qint64>(ms, INT_MAX)));
    });
    connect(CaptureGraph, &QMediaPlayer::positionChanged, this, [this](qint64 ms) {
        const QSignalBlocker quiet(Tracken);
        // While the user drags the handle, position updates leave it where the user holds it.
        if (!Tracken->isSliderDown())
            Tracken->setValue(int(qMin<qint64>(ms, INT_MAX)));
    });
    // Only the user moves the bar's value by itself; following the position is blocked above.
    connect(Tracken, &QSlider::valueChanged, this,
            [this](int ms) { CaptureGraph->setPosition(ms); });
    connect(CaptureGraph, &QMediaPlayer::mediaStatusChanged, this, &TFJForm::statusChanged);
    connect(CaptureGraph, &QMediaPlayer::errorOccurred, this, [this](QMediaPlayer::Error error) {
        if (error != QMediaPlayer::NoError)
            renderFailed();
    });
    connect(VideoWindow, &TVideoView::pictureSizeChanged, this, [this](QSize size) {
        if (m_isVideo)
            Fixastorlek(size.width(), size.height());
    });

    const QScreen *screen = QGuiApplication::primaryScreen();
    // A fixed 1024 × 768 work area is used when there is no primary screen.
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    m_workWidth = work.width();
    m_workHeight = work.height();
    m_areaHeight = m_area.height(); // bottom − top of the main window's client rectangle
    // A film window starts small, near the middle, until Fixastorlek sizes it. A sound's panel
    // opens at the requested point and is laid out at once.
    if (m_isVideo) {
        move(work.left() + m_workWidth / 2, work.top() + m_areaHeight / 2);
        resize(140, 60);
    } else {
        move(m_request.start);
        layoutSound();
    }
}

TFJForm::~TFJForm()
{
    DisconnectChildren(this);
    CaptureGraph->stop();
}

bool TFJForm::eventFilter(QObject *watched, QEvent *event)
{
    // The press is consumed, so the label does nothing else with it.
    if (watched == PPknapp && event->type() == QEvent::MouseButtonPress) {
        PPknappClick();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TFJForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // m_started makes playback start on the first show only. The queued call runs from the event
    // loop after this show event has returned.
    if (!m_started) {
        m_started = true;
        // After the window is up, as the activation of the window starts it.
        QMetaObject::invokeMethod(this, &TFJForm::Starta, Qt::QueuedConnection);
    }
}

void TFJForm::done(int result)
{
    QDialog::done(result);
    CaptureGraph->stop();
    CaptureGraph->setSource(QUrl());
}

void TFJForm::Starta()
{
    // Stopped first, so a second start begins from nothing.
    CaptureGraph->stop();
    // A missing file or a folder is reported without giving the player a source.
    if (!QFileInfo(m_request.file).isFile()) {
        renderFailed();
        return;
    }
    CaptureGraph->setSource(QUrl::fromLocalFile(m_request.file));
    // setSource may already report a failure through the connected error or status handlers, and
    // m_failed then stops play.
    if (m_failed)
        return;
    // The slider is synced again, in case the volume changed since the constructor.
    Ljudnivo->setValue(int(std::lround(AudioOut->volume() * VolumeMax)));
    CaptureGraph->play();
}

void TFJForm::renderFailed()
{
    // An error and an InvalidMedia status may both arrive, but the guard allows one message and
    // one reject.
    if (m_failed)
        return;
    m_failed = true;
    CaptureGraph->stop();
    ShowMessage(QStringLiteral("Det går inte att köra ") + m_request.file);
    // Queued, so the dialog closes from the event loop after this handler returns, not inside the
    // player's signal.
    QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
}

void TFJForm::statusChanged(QMediaPlayer::MediaStatus status)
{
    switch (status) {
    case QMediaPlayer::InvalidMedia:
        renderFailed();
        break;
    case QMediaPlayer::BufferedMedia:
        // Decoded and playing: this type plays here, whatever the decoders' list says.
        NotePlayedType(m_request.file);
        // A film is sized once, from the resolution metadata, else the current frame, else
        // FallbackFilmSize.
        if (m_isVideo && !m_sized) {
            QSize size = CaptureGraph->metaData().value(QMediaMetaData::Resolution).toSize();
            if (!size.isValid() || size.isEmpty())
                size = VideoWindow->currentImage().size();
            if (!size.isValid() || size.isEmpty())
                size = FallbackFilmSize;
            Fixastorlek(size.width(), size.height());
        }
        break;
    case QMediaPlayer::EndOfMedia:
        // A failed playback is never accepted, and a second EndOfMedia does nothing.
        if (!m_ended && !m_failed) {
            m_ended = true;
            accept();
        }
        break;
    default:
        break;
    }
}

void TFJForm::PPknappClick()
{
    // The play state is kept only in the label's text.
    if (PPknapp->text() == PauseCaption) {
        PPknapp->setText(ContinueCaption);
        CaptureGraph->pause();
    } else {
        PPknapp->setText(PauseCaption);
        CaptureGraph->play();
    }
}

void TFJForm::LjudnivoChange(int position)
{
    // With position 3000 the volume is 0.25.
    AudioOut->setVolume(float(position) / VolumeMax);
}

void TFJForm::layoutSound()
{
    // With the slider at x 110 and 170 wide, w = 300, the window is 305 wide and the track bar
    // 300.
    const int w = Ljudnivo->x() + Ljudnivo->width() + 20;
    const int windowWidth = w + 5;
    Tracken->setGeometry(0, 0, windowWidth - 5, Tracken->height());
    int y = Tracken->height() + 10;
    Ljud->move(Ljud->x(), y);
    y += Ljud->height() + 2;
    PPknapp->move(PPknapp->x(), y);
    Ljudnivo->move(Ljudnivo->x(), y);
    resize(windowWidth, qMax(PPknapp->height(), Ljudnivo->height()) + y + 12);
}

void TFJForm::Fixastorlek(int w, int h)
{
    const int availW = m_workWidth - 10;
    // The film, its track bar, volume and button, and the title bar all stay on the screen:
    // a 2560 × 1440 film on a 1920 × 1080 screen is made smaller, not its controls pushed off.
    const int controls = 40 + Ljud->height() + 10 + PPknapp->height() + 20 + TitleBarAllowance;
    // The film may be no higher than the main window's area less 20, nor than the work area less
    // the controls; it is at least 1.
    const int availH = qMax(1, qMin(m_areaHeight - 20, m_workHeight - controls));
    if (m_isVideo) {
        // Width is fitted first, then height on the result, so both limits hold. A 2560 × 1440
        // film with availW 1910 becomes 1910 × 1074. With availH 900 it then becomes about 1601 ×
        // 900.
        if (w > availW && w > 0) {
            const double f = double(availW) / w;
            w = int(std::lround(w * f));
            h = int(std::lround(h * f));
        }
        if (h > availH && h > 0) {
            const double f = double(availH) / h;
            w = int(std::lround(w * f));
            h = int(std::lround(h * f));
        }
    } else {
        // A sound is laid out as a panel and returns without setting m_sized.
        layoutSound();
        return;
    }
    m_sized = true;
    const int windowWidth = w + 5;
    VideoWindow->setGeometry(0, 0, w, h);
    Tracken->setGeometry(0, h, windowWidth - 5, Tracken->height());
    // The track bar sits right under the picture; the label, button and slider follow further
    // down.
    int y = h + 40;
    Ljud->move(Ljud->x(), y);
    y += Ljud->height() + 10;
    PPknapp->move(PPknapp->x(), y);
    Ljudnivo->move(Ljudnivo->x(), y);
    const QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint origin = screen ? screen->availableGeometry().topLeft() : QPoint();
    resize(windowWidth, PPknapp->height() + y + 20);
    // Kept on the screen, so that the title bar can always be reached.
    move(origin.x() + qMax(0, (availW - w) / 2),
         origin.y() + qMax(0, (m_workHeight - height() - TitleBarAllowance) / 2));
    VideoWindow->show();
    update();
}

// The form lives on the stack; exec blocks until it closes, and showEvent starts playback.
void PlayMedia(const PlayRequest &request)
{
    TFJForm form(request);
    form.PPknapp->show();
    form.setWindowTitle(request.caption);
    form.exec();
}

// ---- "Allmänt" ----

PlayableTypes PlayableMediaTypes(const QList<QMediaFormat::FileFormat> &fileFormats,
                                 const QList<QMediaFormat::VideoCodec> &videoCodecs,
                                 const QList<QMediaFormat::AudioCodec> &audioCodecs)
{
    using F = QMediaFormat::FileFormat;
    using V = QMediaFormat::VideoCodec;
    using A = QMediaFormat::AudioCodec;
    // Helpers that answer whether a container, any of several video codecs, or an audio codec is
    // decodable.
    const auto file = [&](F f) { return fileFormats.contains(f); };
    const auto video = [&](std::initializer_list<V> any) {
        for (V v : any) {
            if (videoCodecs.contains(v))
                return true;
        }
        return false;
    };
    const auto audio = [&](A a) { return audioCodecs.contains(a); };

    // A type counts as playable when its container is known, or the codec that type
    // normally carries can be decoded.
    const QList<QPair<QString, bool>> films{
        {QStringLiteral("avi"), file(F::AVI)},
        {QStringLiteral("mp4"), file(F::MPEG4) || video({V::H264, V::MPEG4})},
        {QStringLiteral("mov"), file(F::QuickTime) || video({V::H264, V::MPEG4})},
        {QStringLiteral("wmv"), file(F::WMV) || video({V::WMV})},
        {QStringLiteral("mpg"), video({V::MPEG1, V::MPEG2})},
    };
    const QList<QPair<QString, bool>> sounds{
        {QStringLiteral("mp3"), file(F::MP3) || audio(A::MP3)},
        {QStringLiteral("wav"), file(F::Wave) || audio(A::Wave)},
        {QStringLiteral("wma"), file(F::WMA) || audio(A::WMA)},
    };
    PlayableTypes types;
    // Each type goes to exactly one list, the playable one or the unconfirmed one.
    for (const auto &f : films)
        (f.second ? types.films : types.missingFilms) << f.first;
    for (const auto &s : sounds)
        (s.second ? types.sounds : types.missingSounds) << s.first;
    return types;
}

namespace
{
// A function-local static, created on first use and kept for the whole run.
QStringList &playedTypes()
{
    static QStringList types;
    return types;
}
} // namespace

void NotePlayedType(const QString &file)
{
    // The suffix is lower-cased, and mpe and mpeg count as mpg. A file without a suffix is not
    // noted, and no type is noted twice.
    QString type = QFileInfo(file).suffix().toLower();
    if (type == QLatin1String("mpe") || type == QLatin1String("mpeg"))
        type = QStringLiteral("mpg");
    if (!type.isEmpty() && !playedTypes().contains(type))
        playedTypes() << type;
}

QStringList PlayedTypes()
{
    return playedTypes();
}

PlayableTypes WithTypesPlayed(PlayableTypes types, const QStringList &played)
{
    for (const QString &type : played) {
        // removeAll returns how many it took out, so only a type listed as unconfirmed is moved.
        // Played mpg with mpg unconfirmed moves it to films; a type on neither list is not added.
        if (types.missingFilms.removeAll(type) > 0)
            types.films << type;
        if (types.missingSounds.removeAll(type) > 0)
            types.sounds << type;
    }
    return types;
}

PlayableTypes PlayableMediaTypes()
{
    QMediaFormat format;
    // The decode lists are asked for anew on each call, then the types played in this run are
    // added.
    return WithTypesPlayed(PlayableMediaTypes(format.supportedFileFormats(QMediaFormat::Decode),
                                              format.supportedVideoCodecs(QMediaFormat::Decode),
                                              format.supportedAudioCodecs(QMediaFormat::Decode)),
                           playedTypes());
}

QString MediaFormatAdvice(const PlayableTypes &types)
{
    const auto joined = [](const QStringList &list) {
        // An empty list reads "inga".
        return list.isEmpty() ? QStringLiteral("inga") : list.join(QStringLiteral(", "));
    };
    QString text = QStringLiteral("Den här datorn kan nu spela\r\nfilmer: ") + joined(types.films) +
                   QStringLiteral("\r\nljud: ") + joined(types.sounds);
    // Films and sounds that are unconfirmed are named together in one line.
    const QStringList missing = types.missingFilms + types.missingSounds;
    if (missing.isEmpty()) {
        text += QStringLiteral("\r\nAlla filmer och ljudfiler som kan läggas in bör fungera.");
    } else {
        // The player's own list of what it decodes is incomplete (an mpg film plays although
        // no MPEG codec is listed): what is not on it is unconfirmed, never called missing.
        text += QStringLiteral("\r\nKunde inte bekräftas i förväg: ") +
                missing.join(QStringLiteral(", ")) +
                QStringLiteral("\r\nProva att spela en sådan fil. Går den inte,\r\n"
                               "så installera avkodarna med \"") +
                DecoderInstallItem + QStringLiteral("\".");
    }
    return text;
}

QString WindowsMediaAdvice(int majorVersion, int minorVersion)
{
    // Major versions below 6, and exactly 6.0, get their own texts; every other version gets the
    // third.
    if (majorVersion < 6) {
        return QStringLiteral("Eftersom du har Windows XP så fungerar nog inte mov, avi, "
                              "mp4-filer\n\rMen det som fungerar under Windows Mediaplayer bör "
                              "även fungera ");
    }
    if (majorVersion == 6 && minorVersion == 0) {
        return QStringLiteral("Eftersom du har Vista så fungerar möjligen inte mov, avi, "
                              "mp4-filer\n\rMen det som fungerar under Windows Mediaplayer bör "
                              "även fungera ");
    }
    return QStringLiteral("Eftersom  du har en Windowsversion nyare än Vista\r\nså bör ljud "
                          "eller video fungera om de funkar under\r\nWindows Mediaplayer");
}

void Allmnt1Click(int x, int y)
{
#ifdef Q_OS_WIN
    // On Windows the advice goes by the version; elsewhere it asks the decoders.
    const QOperatingSystemVersion v = QOperatingSystemVersion::current();
    ShowHelpNote(x, y, WindowsMediaAdvice(v.majorVersion(), v.minorVersion()));
#else
    ShowHelpNote(x, y, MediaFormatAdvice(PlayableMediaTypes()));
#endif
}
