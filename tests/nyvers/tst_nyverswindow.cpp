// The updater's window and its notices: the form as the user sees it, the offline path with
// its one extra attempt, the centred status label, and the timed list closing at its first
// tick.
#include "ScriptedPrompts.h"
#include "Uppd.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QPushButton>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace
{
const QString Offline = QStringLiteral(
    " Du är nog inte uppkopplad på nätet ! \n\r Koppla upp dig och klicka på\r\n\"Nu är jag "
    "uppkopplad\" ");
}

// Each slot builds its own TForm1, so the slots share no form. The only state they share is the
// global NyversTiming and the prompt setup that PrepareUpdaterPrompts applies.
class TestNyversWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // With a zero-length second, every timed wait and timed list passes at once.
        // listClosesAtFirstTick is the one slot that sets another value, and it puts zero back.
        NyversTiming.SecondMs = 0;
        // Called again after every change of SecondMs, as listClosesAtFirstTick does. The prompts
        // take their timing from it.
        PrepareUpdaterPrompts();
    }

    void formAsCreated()
    {
        // A one-element argument list gives only the updater's own name, with no server and no
        // files. Building the form is all this slot checks.
        TForm1 form({QStringLiteral("Nyvers")});
        QCOMPARE(form.windowTitle(), QStringLiteral("Uppdatering"));
        QCOMPARE(form.size(), QSize(519, 264));
        QCOMPARE(form.palette().color(QPalette::Window), QColor(192, 220, 192));
        QCOMPARE(form.findChild<QLabel *>(QStringLiteral("Stext")), form.Stext);
        QCOMPARE(form.Stext->pos(), QPoint(188, 42));
        QVERIFY(form.Stext->font().bold());
        auto *button = form.findChild<QPushButton *>(QStringLiteral("Button1"));
        QCOMPARE(button, form.Button1);
        QCOMPARE(button->text(), QStringLiteral("Nu är jag uppkopplad"));
        QCOMPARE(button->geometry(), QRect(178, 126, 179, 32));
        QVERIFY(button->isHidden());
        QVERIFY(form.Stext->isHidden());
        QCOMPARE(form.findChild<QPushButton *>(QStringLiteral("Avbryt")), form.Avbryt);
        QCOMPARE(form.Avbryt->text(), QStringLiteral("Avbryt"));
        QVERIFY(form.Avbryt->isHidden());
        QVERIFY(!form.Activated);
        // StartFolder is taken from the process's current directory when the form is built.
        // cancelDuringRun relies on this when it changes directory first.
        QCOMPARE(form.Run.StartFolder, QDir::currentPath());
    }

    void offlineOnce()
    {
        // The replaced OnlineTest counts its calls and always reports offline. The count shows
        // exactly when the form checks the connection.
        TForm1 form({QStringLiteral("Nyvers"), QStringLiteral("http://127.0.0.1:1"),
                     QStringLiteral("Kvistal")});
        int tests = 0;
        form.OnlineTest = [&tests] {
            ++tests;
            return false;
        };
        form.show();
        // Showing waits a second with "Vänta !"; the first activation follows.
        QTRY_VERIFY(form.Activated);
        // Exactly one check was made for the first activation.
        QCOMPARE(tests, 1);
        QCOMPARE(form.Run.StatusText, Offline);
        // The stored StatusText keeps its '\r' characters, but the label shows it with all of them
        // removed.
        QCOMPARE(form.Stext->text(), QString(Offline).remove(QLatin1Char('\r')));
        QVERIFY(form.Stext->isVisible());
        QVERIFY(form.Button1->isVisible());

        // A second activation does nothing.
        form.FormActivate();
        // A repeated FormActivate after Activated is set makes no new check and leaves the text as
        // it is.
        QCOMPARE(tests, 1);
        QCOMPARE(form.Run.StatusText, Offline);

        // The one further attempt, still offline.
        QTest::mouseClick(form.Button1, Qt::LeftButton);
        // Clicking the button makes exactly one more check. Because it fails again, the button is
        // hidden, which allows no third attempt.
        QCOMPARE(tests, 2);
        QCOMPARE(form.Run.StatusText, QStringLiteral(" Fortfarande inte uppkopplad ! Stäng "));
        QCOMPARE(form.Stext->text(), form.Run.StatusText);
        QVERIFY(form.Button1->isHidden());
    }

    void cancelDuringRun_data()
    {
        QTest::addColumn<bool>("closeBox");
        QTest::newRow("Avbryt") << false;
        QTest::newRow("the close box") << true;
    }
    // Both rows must end the same way. The run stops with Cancelled set, no notice is shown, and
    // no file is left behind.
    void cancelDuringRun()
    {
        // A server that never answers holds the run in its first request; the user ends it.
        QFETCH(bool, closeBox);
        // The listener accepts connections but never writes a reply, so the run stays in its first
        // request until the user cancels it.
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost));
        QTemporaryDir folder;
        // The temporary folder becomes the current directory before the form is built, so the
        // form's StartFolder is this folder. The 7-byte file is the program the run would replace.
        QVERIFY(QDir::setCurrent(folder.path()));
        QFile program(folder.filePath(QStringLiteral("Kvistal")));
        QVERIFY(program.open(QIODevice::WriteOnly) && program.write("program") == 7);
        program.close();

        TForm1 form({QStringLiteral("Nyvers"),
                     QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort()),
                     QStringLiteral("Kvistal")});
        form.OnlineTest = [] { return true; };
        bool shownDuringRun = false;
        QTimer press;
        // Polled every 10 ms, the callback acts only once the run is Running and Avbryt is
        // visible, so the cancel falls inside the run. It stops the timer first so that it acts
        // once.
        connect(&press, &QTimer::timeout, this, [&] {
            if (!form.Run.Running || !form.Avbryt->isVisible())
                return;
            shownDuringRun = true;
            press.stop();
            if (closeBox)
                form.close();
            else
                QTest::mouseClick(form.Avbryt, Qt::LeftButton);
        });
        press.start(10);
        ScriptedPrompts prompts; // nothing may be asked: no notice after a cancel
        form.show();
        // The run may take up to 15 s to leave its hanging request after the cancel.
        QTRY_VERIFY_WITH_TIMEOUT(form.Activated && !form.Run.Running, 15000);
        press.stop();
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + prompts.log.join('\n')));
        QVERIFY(shownDuringRun);
        QVERIFY(form.Run.Cancelled);
        QVERIFY(form.Avbryt->isHidden());
        // Only the original file remains, so the cancelled run left no partial download and no old
        // copy.
        QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"Kvistal"});
        // Leaves the temporary folder before QTemporaryDir removes it at the end of the scope.
        QVERIFY(QDir::setCurrent(QDir::tempPath()));
    }

    // measured is the part of the text whose width sets x. The text is split at its first '\n',
    // and the part with more characters is measured, keeping any leading '\r'. In "equal parts"
    // both halves have 3 characters and the second, "iii", is measured even though "WWW" is wider.
    void labelCentred_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("measured");
        QTest::newRow("one line") << QStringLiteral("Vänta !") << QStringLiteral("Vänta !");
        QTest::newRow("second part longer")
            << QStringLiteral("Vänta !\n\rOm programmet ska uppdateras\n\rså stängs det en stund !")
            << QStringLiteral("\rOm programmet ska uppdateras\n\rså stängs det en stund !");
        QTest::newRow("first part longer")
            << QStringLiteral("Kunde inte starta Kvistal\n\rKontakta Vandrel ")
            << QStringLiteral("Kunde inte starta Kvistal");
        QTest::newRow("wider than the form")
            << QStringLiteral("A\n\r") + QString(80, QLatin1Char('W'))
            << QStringLiteral("\r") + QString(80, QLatin1Char('W'));
        QTest::newRow("equal parts") << QStringLiteral("WWW\niii") << QStringLiteral("iii");
    }
    void labelCentred()
    {
        QFETCH(QString, text);
        QFETCH(QString, measured);
        TForm1 form({QStringLiteral("Nyvers")});
        form.Run.StatusText = text;
        form.StextClick();
        const int width = QFontMetrics(form.Stext->font()).horizontalAdvance(measured);
        // x = (519 − width) / 2, floored at 0. For example, a 119-pixel part gives x = 200, and 80
        // 'W's wider than 519 pixels give 0.
        QCOMPARE(form.Stext->x(), qMax(0, (519 - width) / 2));
        QCOMPARE(form.Stext->y(), 42);
        QCOMPARE(form.Stext->text(), QString(text).remove(QLatin1Char('\r')));
    }

    // The lines column is the expected list, with '|' between its lines. Each "\n\r" becomes one
    // line break, and a second line is cut to 100 characters (120 'b' become 100).
    void popupLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("lines");
        QTest::newRow("one line") << QStringLiteral("Läser ner kvhelp.chm")
                                  << QStringLiteral("Läser ner kvhelp.chm");
        QTest::newRow("line feed and return")
            << QStringLiteral("Det finns inga nya uppdateringar ! \n\rAvslutar sökningen !")
            << QStringLiteral("Det finns inga nya uppdateringar ! |Avslutar sökningen !");
        QTest::newRow("second line cut at 100")
            << QStringLiteral("A\n\r") + QString(120, QLatin1Char('b'))
            << QStringLiteral("A|") + QString(100, QLatin1Char('b'));
    }
    void popupLines()
    {
        QFETCH(QString, text);
        QFETCH(QString, lines);
        // The run's messages go through its window, which shows them as the window does.
        struct View : UpdaterView {
            // This view sends timed lists and message boxes through ShowList and ShowMessage, the
            // functions the window uses, so ScriptedPrompts sees exactly what a user would.
            void StextClick() override {}
            void EndProgram() override {}
            void ShowTimedList(const QStringList &l, int seconds) override { ShowList(l, seconds); }
            void ShowMessageBox(const QString &t) override { ShowMessage(t); }
        } view;
        TUpdater run;
        run.View = &view;
        ScriptedPrompts prompts;
        prompts.list(lines);
        // Here the list is shown for 3 seconds, and StatusText keeps the unaltered text, '\r'
        // included.
        run.ShowStatus(true, text, 3);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(prompts.requests.at(0).SecondsLeft, 3);
        QCOMPARE(run.StatusText, text);
    }

    void listClosesAtFirstTick_data()
    {
        QTest::addColumn<bool>("singleTick");
        QTest::newRow("the updater's list") << true;
        QTest::newRow("the main program's list, for contrast") << false;
    }
    void listClosesAtFirstTick()
    {
        QFETCH(bool, singleTick);
        // At 20 ms per second, the 25-second list should last about 500 ms.
        const int second = 20;
        NyversTiming.SecondMs = second;
        PrepareUpdaterPrompts();
        SetListSingleTick(singleTick);

        QStringList captions;
        QTimer watch;
        // Every 5 ms the callback notes the title of the active modal widget, recording a title
        // only when it differs from the last one. This gives the sequence of captions the list
        // showed.
        connect(&watch, &QTimer::timeout, this, [&captions] {
            if (QWidget *list = QApplication::activeModalWidget()) {
                if (captions.isEmpty() || captions.last() != list->windowTitle())
                    captions << list->windowTitle();
            }
        });
        watch.start(5);
        QElapsedTimer clock;
        clock.start();
        // ShowList blocks until the list closes, so the elapsed time is the list's whole life.
        ShowList({QStringLiteral("Läser ner Kvistal"), QString(), QString(), QString(), QString()},
                 25);
        const qint64 took = clock.elapsed();
        watch.stop();
        // Timing is restored before any assertion, so that a failing check cannot leave the later
        // slots with 20 ms seconds.
        NyversTiming.SecondMs = 0;
        PrepareUpdaterPrompts();

        // With second = 20, the list must last at least 480 ms and less than 2500 ms.
        QVERIFY2(took >= 25 * second - 20 && took < 25 * second + 2000,
                 qPrintable(QString::number(took)));
        // In single-tick mode the only caption ever seen is the empty one, so no countdown is
        // shown. In the other mode the countdown caption for 15 seconds left appears along the
        // way.
        if (singleTick)
            QCOMPARE(captions, QStringList{QString()});
        else
            QVERIFY2(captions.contains(QStringLiteral("  15 sekunder kvar")),
                     qPrintable(captions.join('|')));
    }
};

QTEST_MAIN(TestNyversWindow)
#include "tst_nyverswindow.moc"
