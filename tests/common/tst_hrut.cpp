// The prompt service: every kind's answer path through the test seam, and the
// real dialog shown offscreen, driven by object names.

#include "FileDialogs.h"
#include "Hrut.h"
#include "Scramble.h"
#include "ScriptedPrompts.h"
#include "SwedishQt.h"
#include "THelpform.h"
#include "Win1252.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontDatabase>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>

namespace
{

// The exact title the choice dialog's group box must carry; both choice dialog tests compare
// against it, and its text width also enters the expected group box width.
const QString ChoiceTitle = QStringLiteral("Tryck siffra eller klicka på rad (Esc=avbryt) ");
// Text of the box the script expects after an empty new password; answering it 'j' accepts the
// empty result, and answering 'n' reopens the entry.
const QString NoPassword = QStringLiteral("Utan lösenord");
// Text of the box expected when the stored form of a new password takes more than
// StoredPasswordMax bytes; rows compare it character for character, line breaks included.
const QString TooLong = QStringLiteral(
    "Lösenordet är för långt.\n\rDet får vara högst 12 tecken, och tecken som ö och ü kan "
    "räknas dubbelt.");
// Text of the box expected in the seam when fewer than four characters were entered; the entry
// then stays open for another try.
const QString TooShort = QStringLiteral("Lösenordet är för kort.\n\rDet ska vara minst 4 tecken.");
// Window colour of the choice dialog, compared through its palette, so a change to the dialog's
// colour must be matched here.
const QColor SkyBlue(166, 202, 240);
// Background of the choice group box and of the question dialog.
const QColor InfoBk(255, 255, 225);

// Builds the bytes a password is expected to be stored as: first converted to Windows-1252, then
// scrambled, so rows can compare them with ScrambledBytes of what the service returned.
QByteArray scrambled(const QString &plain)
{
    return kv::ScrambleText(kv::toWin1252(plain));
}

// Every expected dialog position below is computed from the primary screen's full geometry, not
// its available area.
QRect desktop()
{
    return QGuiApplication::primaryScreen()->geometry();
}

// Returns the visible prompt, found by its object name "Helpform", or null when none is showing;
// cleanup relies on the null to catch a dialog a test left open.
QDialog *findPrompt()
{
    // The active modal widget is tried first; the top-level scan that follows also finds a prompt
    // that is visible but not the active modal widget.
    if (auto *d = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        if (d->objectName() == QLatin1String("Helpform") && d->isVisible())
            return d;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("Helpform") && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

// Waits for the prompt dialog to appear and runs `action` on it. Should the dialog still be
// open some seconds later (a check failed before the action closed it), it is closed so
// that the test cannot hang.
class DialogDriver
{
public:
    // Polling starts in the constructor, so the driver must exist before the call that opens the
    // prompt; its timer then fires inside the prompt's modal event loop, which is how the action
    // runs while that call blocks the test.
    explicit DialogDriver(std::function<void(QDialog *)> action) : m_action(std::move(action))
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] { poll(); });
        m_since.start();
        m_poll.start();
    }
    // Stays false when no prompt was found within about five seconds, so tests assert it to keep a
    // prompt that never opened from passing unnoticed.
    bool appeared() const { return m_appeared; }
    // True only when the eight-second safety timer, not the action, closed the dialog.
    bool forcedClosed() const { return m_forced; }

private:
    // Each tick looks for the prompt; without one it keeps trying until 5000 ms after construction
    // and then stops, leaving appeared false.
    void poll()
    {
        QDialog *d = findPrompt();
        if (!d) {
            if (m_since.elapsed() > 5000)
                m_poll.stop();
            return;
        }
        // Polling stops before the action runs, so the action, which spins nested event loops
        // through QTest clicks and waits, is never entered a second time by a later tick.
        m_poll.stop();
        m_appeared = true;
        // The QPointer becomes null if the dialog is destroyed, so the delayed close does nothing
        // to a dialog the service has already deleted.
        QPointer<QDialog> guard(d);
        // Armed before the action: if a failed check returns from the action early and leaves the
        // dialog open, done(0) ends its modal loop 8000 ms later, so the call under test returns
        // and the test fails instead of hanging.
        QTimer::singleShot(8000, d, [this, guard] {
            if (guard && guard->isVisible()) {
                m_forced = true;
                guard->done(0);
            }
        });
        // A failing QCOMPARE only returns from this lambda; QtTest still records the failure
        // against the running test function.
        m_action(d);
    }

    std::function<void(QDialog *)> m_action;
    // Held by value, so destroying the driver stops any polling that is still pending.
    QTimer m_poll;
    // Measured from construction, not from the first tick.
    QElapsedTimer m_since;
    bool m_appeared = false;
    bool m_forced = false;
};

// Answers the next plain message box (one opened from inside a prompt) with OK and keeps its
// text; gives up after some seconds so that a missing box cannot hang the test.
class MessageBoxAnswerer
{
public:
    // Must be constructed before the key press that opens the box, because the box's modal loop
    // blocks that press; the timer then fires inside that loop.
    MessageBoxAnswerer()
    {
        m_poll.setInterval(5);
        QObject::connect(&m_poll, &QTimer::timeout, [this] {
            // Only a QMessageBox counts, so while just the prompt dialog is modal the cast yields
            // null and polling goes on.
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            // Keeps waiting for up to 5000 ms; after that it stops with the text left empty, which
            // fails the caller's comparison rather than hanging.
            if (!box && m_since.elapsed() < 5000)
                return;
            m_poll.stop();
            if (box) {
                m_text = box->text();
                // accept() closes the box as if OK had been pressed, letting the prompt carry on
                // after it.
                box->accept();
            }
        });
        m_since.start();
        m_poll.start();
    }
    // Empty until a box was actually answered.
    QString text() const { return m_text; }

private:
    QTimer m_poll;
    QElapsedTimer m_since;
    QString m_text;
};

// Finds a named descendant of type T at any depth, or null when no child has both that name and
// that type.
template <typename T> T *child(QDialog *d, const char *name)
{
    return d->findChild<T *>(QLatin1String(name));
}

// Pixel width of text in the widget's current font; the expected widths in the dialog tests are
// built from this measure.
int textWidth(const QWidget *w, const QString &text)
{
    return QFontMetrics(w->font()).horizontalAdvance(text);
}

} // namespace

// The seam tests install a ScriptedPrompts answerer so no window opens; the real-dialog tests let
// the prompt show and drive it through DialogDriver by object names.
class TstHrut : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Runs before each test function and each data row.
    void init();
    void cleanup();

    // Through the seam
    void choiceSeam_data();
    void choiceSeam();
    void choiceLinesAreTrimmedAndCut();
    void listSeam();
    void yesNoSeam_data();
    void yesNoSeam();
    void plainTextSeam_data();
    void plainTextSeam();
    void passwordSeam_data();
    void passwordSeam();
    void passwordInForceMayBeShort();
    void qtDialogsSpeakSwedish();
    void fileDialogShowsItsColumnsWhole();
    void lastKeyKeptBetweenRequests();
    void helpNoteSeam();
    void messageBoxesSeam();
    void scriptNoticesUnexpectedAndMissing();
    void uncheckedScriptFailsTheTest();

    // The real dialog
    void choiceDialog_data();
    void choiceDialog();
    void choiceDialogWithoutFirstLine();
    void listDialogCountsDown();
    void listDialogShortHasNoCaption();
    void listDialogSingleTick();
    void questionDialog_data();
    void questionDialog();
    void entryDialogPlain();
    void entryDialogPassword();
    void helpNoteDialog();
};

void TstHrut::init()
{
    // Resets the global request so a value left by one row cannot leak into the next.
    PromptRequest = TPromptRequest();
}

// Undoes the settings any test may change, then checks that no prompt is still showing and that
// PromptRequest no longer holds a dialog.
void TstHrut::cleanup()
{
    SetListSingleTick(false);
    SetPromptSecondLength(1000);
    SetPromptAnswerer(nullptr);
    QVERIFY(!findPrompt());
    QVERIFY(!PromptRequest.Helpform);
}

// ---------------------------------------------------------------------------------------
// Through the seam

void TstHrut::choiceSeam_data()
{
    QTest::addColumn<QStringList>("alternatives");
    QTest::addColumn<int>("pick");
    QTest::addColumn<QStringList>("lines"); // Lines 1..9 as the request holds them
    QTest::addColumn<QString>("asText");

    // An empty third alternative still takes a slot: the request keeps all nine line slots, the
    // empty one stays empty, and each line keeps its own number, so the fourth line is "&4 Far".
    const QStringList gap{"Barn", "Syskon", "", "Far"};
    const QStringList gapLines{"&1 Barn", "&2 Syskon", "", "&4 Far", "", "", "", "", ""};
    // asText joins the alternatives with '|', the empty one included, and is what the script
    // matches the request against.
    QTest::newRow("first") << gap << 1 << gapLines << "Barn|Syskon||Far";
    // Alternatives 1, 2 and 4: three lines are shown, and the third returns 3.
    QTest::newRow("third of a gap") << gap << 3 << gapLines << "Barn|Syskon||Far";
    // A pick of 0 plays Esc, and AskChoice returns 0.
    QTest::newRow("escape") << gap << 0 << gapLines << "Barn|Syskon||Far";
    // Fills all nine slots, the most the request holds.
    const QStringList nine{"a", "b", "c", "d", "e", "f", "g", "h", "i"};
    QTest::newRow("ninth of nine")
        << nine << 9
        << QStringList{"&1 a", "&2 b", "&3 c", "&4 d", "&5 e", "&6 f", "&7 g", "&8 h", "&9 i"}
        << "a|b|c|d|e|f|g|h|i";
}

void TstHrut::choiceSeam()
{
    QFETCH(QStringList, alternatives);
    QFETCH(int, pick);
    QFETCH(QStringList, lines);
    QFETCH(QString, asText);

    PromptRequest.Chosen = 7; // every AskChoice starts from 0
    ScriptedPrompts sp;
    // Scripts one choice request, matched by its joined text and answered with pick.
    sp.choice(asText, pick);
    QCOMPARE(AskChoice(12, 34, alternatives), pick);
    // done() is false when a scripted answer went unused or a request came that the script did not
    // expect; failure() describes which.
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    QCOMPARE(sp.requests.size(), 1);
    const TPromptRequest &r = sp.requests.first();
    QCOMPARE(int(r.Kind), int(PromptChoice));
    QCOMPARE(r.X, 12);
    QCOMPARE(r.Y, 34);
    // The recorded request carries 0, showing that the 7 set above was cleared before the answerer
    // was asked.
    QCOMPARE(r.Chosen, 0);
    // Lines is checked at indices 1 to 9.
    for (int i = 1; i <= 9; ++i)
        QCOMPARE(r.Lines[i], lines.at(i - 1));
    QCOMPARE(sp.log, QStringList{QStringLiteral("1: ") + asText});
}

void TstHrut::choiceLinesAreTrimmedAndCut()
{
    const QString longer(300, QLatin1Char('x'));
    ScriptedPrompts sp;
    sp.choice(QString(), 2);
    // The blanks and tab around "  Barn \t" are trimmed before the "&1 " prefix is added.
    QCOMPARE(AskChoice(0, 0, {QStringLiteral("  Barn \t"), longer}), 2);
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    const TPromptRequest &r = sp.requests.first();
    QCOMPARE(r.Lines[1], QStringLiteral("&1 Barn"));
    // The cut counts the prefix: "&2 " takes 3 of the 255 characters, which leaves 252 x's.
    QCOMPARE(r.Lines[2].size(), 255);
    QCOMPARE(r.Lines[2], QStringLiteral("&2 ") + QString(252, QLatin1Char('x')));
    // Only two alternatives were given, so slot 3 stays empty.
    QCOMPARE(r.Lines[3], QString());
}

void TstHrut::listSeam()
{
    ScriptedPrompts sp;
    // A list is matched by its lines joined with '|', leading blanks and all.
    sp.list(QStringLiteral(" Hämtar Kvistal|  vänta"));
    ShowList({QStringLiteral(" Hämtar Kvistal"), QStringLiteral("  vänta")}, 25);
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    const TPromptRequest &r = sp.requests.first();
    QCOMPARE(int(r.Kind), int(PromptList));
    QCOMPARE(r.Lines[1], QStringLiteral(" Hämtar Kvistal")); // unchanged, not trimmed
    QCOMPARE(r.Lines[3], QString());
    // TickSeconds and SecondsLeft both start at the full 25, so the countdown begins full.
    QCOMPARE(r.TickSeconds, 25);
    QCOMPARE(r.SecondsLeft, 25);
}

void TstHrut::yesNoSeam_data()
{
    // Mode 1 turns the request into an OK-only message (kind 3); modes 0 and 2 make a Ja/Nej
    // question (kind 4).
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("how"); // ok, ja, nej, esc
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("answer");
    // Answer codes: '1' for Ja or OK, '2' for Nej, 0 for Esc; the result is true only with '1'.
    QTest::newRow("mode 1 OK") << 1 << "ok" << 3 << true << int('1');
    QTest::newRow("mode 0 Ja") << 0 << "ja" << 4 << true << int('1');
    QTest::newRow("mode 0 Nej") << 0 << "nej" << 4 << false << int('2');
    QTest::newRow("mode 0 Esc") << 0 << "esc" << 4 << false << 0;
    QTest::newRow("mode 2 Ja") << 2 << "ja" << 4 << true << int('1');
    QTest::newRow("mode 2 Esc") << 2 << "esc" << 4 << false << 0;
}

void TstHrut::yesNoSeam()
{
    QFETCH(int, mode);
    QFETCH(QString, how);
    QFETCH(int, kind);
    QFETCH(bool, result);
    QFETCH(int, answer);

    const QString q = QStringLiteral("Spara ändringarna?");
    PromptRequest.Answer = '1'; // cleared at every showing
    ScriptedPrompts sp;
    // The script form follows how: message for the OK kind, questionEscape for Esc, question with
    // true for Ja and false for Nej.
    if (how == QLatin1String("ok"))
        sp.message(q);
    else if (how == QLatin1String("esc"))
        sp.questionEscape(q);
    else
        sp.question(q, how == QLatin1String("ja"));
    QCOMPARE(AskYesNo(q, mode), result);
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    QCOMPARE(int(sp.requests.first().Kind), kind);
    // The request handed to the answerer holds Answer 0, since the '1' set above was cleared
    // first; the global afterwards holds the answer given.
    QCOMPARE(int(sp.requests.first().Answer), 0);
    QCOMPARE(int(PromptRequest.Answer), answer);
}

void TstHrut::plainTextSeam_data()
{
    // Successive entries; more than one means the dialog stayed open after the earlier ones.
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QString>("result");
    // 13 when Enter ended the entry, 27 when Esc did.
    QTest::addColumn<int>("lastKey");
    QTest::newRow("trimmed") << QStringList{"  Åsa Lind \t"} << false << "Åsa Lind" << 13;
    QTest::newRow("empty enter") << QStringList{""} << false << "" << 13;
    // Esc throws away what was typed, so the result is empty.
    QTest::newRow("escape") << QStringList{"Åsa"} << true << "" << 27;
    // 300 characters are cut to 255.
    QTest::newRow("cut at 255") << QStringList{QString(300, 'x')} << false << QString(255, 'x')
                                << 13;
    // Cutting comes first: a blank and 300 x's become a blank and 254 x's, which trimming turns
    // into 254 x's.
    QTest::newRow("cut before trimming")
        << QStringList{QStringLiteral(" ") + QString(300, 'x')} << false << QString(254, 'x') << 13;
    // A no-break space is no blank to the trimming rule.
    QTest::newRow("no-break space kept")
        << QStringList{QStringLiteral("\u00A0a ")} << false << QStringLiteral("\u00A0a") << 13;
}

void TstHrut::plainTextSeam()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, escape);
    QFETCH(QString, result);
    QFETCH(int, lastKey);

    ScriptedPrompts sp;
    sp.text(QStringLiteral("Förnamn"), typed, escape);
    // The prompt is passed with blanks around it; the request holds it trimmed, which is what the
    // script's "Förnamn" matches.
    QCOMPARE(AskText(true, QStringLiteral("  Förnamn "), QStringLiteral("Åsa")), result);
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    QCOMPARE(int(LastKey()), lastKey);
    const TPromptRequest &r = sp.requests.first();
    QCOMPARE(int(r.Kind), int(PromptText));
    QVERIFY(!r.PasswordMode);
    QCOMPARE(r.DefaultText, QStringLiteral("Åsa"));
    QCOMPARE(r.Lines[1], QStringLiteral("Förnamn")); // the prompt, trimmed
}

void TstHrut::passwordSeam_data()
{
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("escape");
    QTest::addColumn<QStringList>("boxes"); // message boxes expected, in order
    QTest::addColumn<QString>("boxYes");    // their answers: j = Ja, n = Nej
    QTest::addColumn<QByteArray>("result");
    QTest::addColumn<int>("lastKey");

    const QByteArray abcd = scrambled(QStringLiteral("abcd"));
    // Four characters is the shortest entry that closes without a box.
    QTest::newRow("four characters")
        << QStringList{"abcd"} << false << QStringList() << "" << abcd << 13;
    QTest::newRow("three stay open, then four")
        << QStringList{"abc", "abcd"} << false << QStringList{TooShort} << "" << abcd << 13;
    // Three blanks count as three characters, so they are too short.
    QTest::newRow("three blanks stay open")
        << QStringList{"   ", "abcd"} << false << QStringList{TooShort} << "" << abcd << 13;
    // Four blanks pass the length check, and only then does trimming empty them, so the result is
    // empty and no NoPassword box comes.
    QTest::newRow("four blanks give empty")
        << QStringList{"    "} << false << QStringList() << "" << QByteArray() << 13;
    // Length is checked before trimming: "  ab" counts four, and "ab" is stored.
    QTest::newRow("blanks count, then trimmed")
        << QStringList{"  ab"} << false << QStringList() << "" << scrambled("ab") << 13;
    QTest::newRow("trimmed before scrambling")
        << QStringList{" abcd "} << false << QStringList() << "" << abcd << 13;
    // An empty entry brings the NoPassword box; answering Ja accepts an empty result.
    QTest::newRow("empty, confirmed")
        << QStringList{""} << false << QStringList{NoPassword} << "j" << QByteArray() << 13;
    // Answering Nej reopens the entry, which then takes "abcd".
    QTest::newRow("empty, not confirmed")
        << QStringList{"", "abcd"} << false << QStringList{NoPassword} << "n" << abcd << 13;
    QTest::newRow("escape") << QStringList{"abc"} << true << QStringList() << "" << QByteArray()
                            << 27;
    // Esc still ends the entry after a too-short try has reopened it, and the "abcdef" typed
    // before Esc is discarded.
    QTest::newRow("escape after a short one")
        << QStringList{"ab", "abcdef"} << true << QStringList{TooShort} << "" << QByteArray() << 27;
    QTest::newRow("Swedish letters") << QStringList{"Åsa Öst"} << false << QStringList() << ""
                                     << scrambled(QStringLiteral("Åsa Öst")) << 13;
    // The euro sign has a Windows-1252 code, so it is accepted.
    QTest::newRow("euro sign") << QStringList{"€uro"} << false << QStringList() << ""
                               << scrambled(QStringLiteral("€uro")) << 13;
    // Twelve plain letters scramble to twelve bytes, which is exactly the limit.
    QTest::newRow("twelve fit") << QStringList{"abcdefghijkl"} << false << QStringList() << ""
                                << scrambled(QStringLiteral("abcdefghijkl")) << 13;
    // Thirteen letters exceed the limit: TooLong is shown and the entry reopens for "abcd".
    QTest::newRow("thirteen refused") << QStringList{"abcdefghijklm", "abcd"} << false
                                      << QStringList{TooLong} << "" << abcd << 13;
    // Twelve characters whose last one escapes: thirteen bytes.
    QTest::newRow("escaped letter makes it too long")
        << QStringList{"abcdefghijk\u00FF", "abcd"} << false << QStringList{TooLong} << "" << abcd
        << 13;
    // A character with no Windows-1252 code is refused with the message kv::win1252RefusalMessage
    // gives for it, and then the entry reopens.
    QTest::newRow("unholdable refused")
        << QStringList{"ł0ck", "abcd"} << false
        << QStringList{kv::win1252RefusalMessage(QChar(0x0142))} << "" << abcd << 13;
    QTest::newRow("arrow refused")
        << QStringList{"a→bcd", "abcd"} << false
        << QStringList{kv::win1252RefusalMessage(QChar(0x2192))} << "" << abcd << 13;
}

void TstHrut::passwordSeam()
{
    QFETCH(QStringList, typed);
    QFETCH(bool, escape);
    QFETCH(QStringList, boxes);
    QFETCH(QString, boxYes);
    QFETCH(QByteArray, result);
    QFETCH(int, lastKey);

    // The row above relies on ÿ escaping at the twelfth position.
    QCOMPARE(scrambled(QStringLiteral("abcdefghijk\u00FF")).size(), StoredPasswordMax + 1);

    ScriptedPrompts sp;
    sp.text(QString(), typed, escape);
    // Each expected box is answered Ja when boxYes has 'j' at its position or is too short to
    // reach it, and Nej otherwise; an empty boxYes answers every box Ja.
    for (int i = 0; i < boxes.size(); ++i)
        sp.box(boxes.at(i), (i >= boxYes.size() || boxYes.at(i) == QLatin1Char('j')));
    const QString got = AskNewPassword(QString());
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    // ScrambledBytes recovers the stored bytes from the returned string, so this checks the
    // conversion and the scramble together.
    QCOMPARE(ScrambledBytes(got), result);
    // The returned string is those bytes read back through Windows-1252.
    QCOMPARE(kv::fromWin1252(result), got);
    QCOMPARE(int(LastKey()), lastKey);
    QVERIFY(sp.requests.first().PasswordMode);
    QCOMPARE(sp.requests.first().Lines[1], QString());
}

void TstHrut::passwordInForceMayBeShort()
{
    // The first password is the owner's first name: "Bo" or "Åsa" must open edit mode.
    for (const QString &name : {QStringLiteral("Bo"), QStringLiteral("Åsa")}) {
        ScriptedPrompts sp;
        sp.text(QStringLiteral("Lösenord"), {name});
        // Asks for an existing password (false as the first argument), and the request is not
        // marked as a new password, so the four-character minimum does not apply and two- or
        // three-letter names get through.
        const QString got = AskText(false, QStringLiteral("Lösenord"), QString());
        QVERIFY2(sp.done(), qPrintable(sp.failure()));
        QCOMPARE(ScrambledBytes(got), scrambled(name));
        QVERIFY(!sp.requests.first().NewPassword);
    }
}

void TstHrut::qtDialogsSpeakSwedish()
{
    // Installs the translations that the checks below read.
    InstallSwedishQtTexts();
    // Our few texts and Qt's own catalogue both answer.
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), QStringLiteral("Leta i:"));
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QStringLiteral("Avbryt"));
    QCOMPARE(QCoreApplication::translate("QFileSystemModel", "Name"), QStringLiteral("Namn"));
    // The editor's colour and font dialogs, where the catalogue has no word.
    QCOMPARE(QCoreApplication::translate("QColorDialog", "&Pick Screen Color"),
             QStringLiteral("&Hämta färg från skärmen"));
    // writingSystemName is answered by the installed texts as well.
    QCOMPARE(QFontDatabase::writingSystemName(QFontDatabase::Any), QStringLiteral("Alla"));
}

// The save dialog opens with the offered name chosen, and once the folder is read every
// column (size, type, date) and the places beside them show whole, also after columns were
// dragged narrow in an earlier dialog (Qt keeps them in its settings).
void TstHrut::fileDialogShowsItsColumnsWhole()
{
    InstallSwedishQtTexts();
    QTemporaryDir settingsHome;
    // Points user-scope native settings at a temporary folder, so the narrow widths written below
    // and whatever the dialog saves stay out of the user's real settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, settingsHome.path());
    {
        // A header state saved from a view whose four columns are 12 px wide, stored with a 12 px
        // sidebar under the keys the file dialog reads, so the dialog under test starts from
        // cramped columns.
        QTreeView narrow;
        QFileSystemModel model;
        narrow.setModel(&model);
        for (int c = 0; c < 4; ++c)
            narrow.setColumnWidth(c, 12);
        QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
        qt.setValue(QStringLiteral("FileDialog/treeViewHeader"), narrow.header()->saveState());
        qt.setValue(QStringLiteral("FileDialog/sidebarWidth"), 12);
        qt.setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("Detail"));
    }
    QTemporaryDir dir;
    // A file of 838,000 bytes gives the size column a long value to fit, and with the folder made
    // below there are exactly the two rows rowsShown waits for.
    QFile old(dir.filePath(QStringLiteral("Hembackup.zip")));
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write(QByteArray(838'000, 'z')) == 838'000);
    old.close();
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("Kvdata")));

    bool looked = false;
    QTimer poll;
    poll.setInterval(10);
    // Polls for the file dialog, which runs modally inside AskSaveFileName.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible())
            return;
        poll.stop();
        // The guard rejects the dialog however the lambda is left, so AskSaveFileName always
        // returns.
        const auto close = qScopeGuard([dialog] { dialog->reject(); }); // also after a failure
        auto *details = dialog->findChild<QTreeView *>(QStringLiteral("treeView"));
        const QAbstractItemView *view = details; // its measure of a column's contents
        auto *places = dialog->findChild<QListView *>(QStringLiteral("sidebar"));
        // True once the model lists both entries under the root; the file system model fills them
        // in some time after the dialog shows.
        const auto rowsShown = [&] {
            return details && details->model()->rowCount(details->rootIndex()) == 2;
        };
        // If the rows do not appear within 5 s nothing is checked and looked stays false, which
        // fails the test below.
        if (QTest::qWaitFor(rowsShown, 5000)) {
            QTest::qWait(50); // the folder's columns are fitted as it is read
            // Either the whole frame lies on the screen, or at least the dialog is no wider than
            // the screen.
            QVERIFY(desktop().contains(dialog->frameGeometry()) ||
                    dialog->width() <= desktop().width());
            // The offered name is shown in the file name field.
            QCOMPARE(dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"))->text(),
                     QStringLiteral("Hembackup 2026-12-16.zip"));
            // Every column from 1 on must be at least as wide as its contents' size hint; column 0
            // is checked after the loop.
            for (int c = 1; c < details->header()->count(); ++c) {
                QVERIFY2(details->columnWidth(c) >= view->sizeHintForColumn(c),
                         qPrintable(QStringLiteral("column %1 cut").arg(c)));
            }
            QVERIFY(details->columnWidth(0) >= view->sizeHintForColumn(0));
            // The types in Swedish, as the rest of the dialog (its dates follow the system).
            QStringList types;
            const QAbstractItemModel *files = details->model();
            // A '|' is appended to each row's type so that the prefix checks below need the whole
            // word, and the list is sorted so the order of folder and zip does not matter.
            for (int r = 0; r < 2; ++r)
                types << files->index(r, 2, details->rootIndex()).data().toString() +
                             QLatin1Char('|');
            types.sort();
            QVERIFY2(types.value(0).startsWith(QStringLiteral("Mapp|")) &&
                         types.value(1).startsWith(QStringLiteral("Zip-arkiv|")),
                     qPrintable(types.join(u' ')));
            // The places list must be wide enough for its widest entry, despite the 12 px width
            // saved above.
            QVERIFY(places->width() >= places->sizeHintForColumn(0));
            looked = true;
        }
    });
    poll.start();
    // Blocks in the dialog until the poll above rejects it, so the result is empty.
    const QString got = AskSaveFileName(nullptr, QStringLiteral("Spara backup"),
                                        dir.filePath(QStringLiteral("Hembackup 2026-12-16.zip")),
                                        QStringLiteral("Zip-arkiv (*.zip)"));
    QVERIFY(looked);
    QCOMPARE(got, QString()); // cancelled
}

void TstHrut::lastKeyKeptBetweenRequests()
{
    // Three requests scripted in order and answered in that order.
    ScriptedPrompts sp;
    sp.text(QStringLiteral("Namn"), {QStringLiteral("x")}, true)
        .question(QStringLiteral("Fortsätta?"), true)
        .choice(QStringLiteral("a|b"), 2);
    AskText(true, QStringLiteral("Namn"), QString());
    // Esc ended the text entry, so LastKey is 27.
    QCOMPARE(int(LastKey()), 27);
    QVERIFY(AskYesNo(QStringLiteral("Fortsätta?"), 0));
    QCOMPARE(AskChoice(0, 0, {QStringLiteral("a"), QStringLiteral("b")}), 2);
    // The question and the choice in between leave LastKey unchanged; only the text entry set it.
    QCOMPARE(int(LastKey()), 27);
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
}

void TstHrut::helpNoteSeam()
{
    ScriptedPrompts sp;
    sp.helpNote(QStringLiteral("Klicka på ett namn.\nDubbelklicka för mer."));
    ShowHelpNote(30, 40, QStringLiteral("Klicka på ett namn.\nDubbelklicka för mer."));
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    const TPromptRequest &r = sp.requests.first();
    QCOMPARE(int(r.Kind), int(PromptHelpNote));
    // The position passes into the request unchanged.
    QCOMPARE(r.X, 30);
    QCOMPARE(r.Y, 40);
}

void TstHrut::messageBoxesSeam()
{
    ScriptedPrompts sp;
    // Each box is matched by its text, and the second argument is the answer to a confirmation;
    // file() gives the path returned by the next file request.
    sp.box(QStringLiteral("Klart."))
        .box(QStringLiteral("Fel!"))
        .box(QStringLiteral("Säker?"), false)
        .box(QStringLiteral("Säker?"), true)
        .file(QStringLiteral("/tmp/a.jpg"));
    ShowMessage(QStringLiteral("Klart."));
    ShowErrorMessage(QStringLiteral("Fel!"));
    // The two identical questions are answered in script order: false first, then true.
    QVERIFY(!AskConfirmation(QStringLiteral("Fråga"), QStringLiteral("Säker?")));
    QVERIFY(AskConfirmation(QStringLiteral("Fråga"), QStringLiteral("Säker?")));
    QCOMPARE(AskOpenFileName(nullptr, QStringLiteral("Välj bild"), QString(), QString()),
             QStringLiteral("/tmp/a.jpg"));
    QVERIFY2(sp.done(), qPrintable(sp.failure()));
    // One log entry per request, five in all, the file request logged under its title.
    QCOMPARE(sp.log.size(), 5);
    QCOMPARE(sp.log.last(), QStringLiteral("file: Välj bild"));
}

void TstHrut::scriptNoticesUnexpectedAndMissing()
{
    {
        ScriptedPrompts sp;
        sp.question(QStringLiteral("Ta bort?"), true);
        // Asked differently: no answer is given, the request goes as with Esc.
        QVERIFY(!AskYesNo(QStringLiteral("Spara?"), 0));
        QVERIFY(!sp.done());
        // failure() names the question that came without a matching script.
        QVERIFY(sp.failure().contains(QStringLiteral("Spara?")));
    }
    {
        ScriptedPrompts sp;
        // With nothing scripted, the choice gets no answer and returns 0.
        QCOMPARE(AskChoice(0, 0, {QStringLiteral("a")}), 0); // not expected at all
        QVERIFY(!sp.done());
    }
    {
        ScriptedPrompts sp;
        // A scripted list that is never shown leaves done() false.
        sp.list();
        QVERIFY(!sp.done()); // left unused
    }
    {
        ScriptedPrompts sp;
        sp.text(QString(), {QStringLiteral("ab")}); // stays open after every entry
        // "ab" is too short, so the entry reopens; with no further scripted entry it returns
        // empty.
        QCOMPARE(AskNewPassword(QString()), QString());
        QVERIFY(!sp.done());
    }
    // Each ScriptedPrompts removed its answerer when its scope ended.
    QVERIFY(!CurrentPromptAnswerer());
}

void TstHrut::uncheckedScriptFailsTheTest()
{
    // A test that forgets to ask done() still fails when the script went wrong.
    QEXPECT_FAIL("", "the answerer fails the test at its end", Continue);
    {
        // Destroyed at the closing brace with its list unused, so it reports a failure on its own,
        // which the QEXPECT_FAIL above marks as expected.
        ScriptedPrompts sp;
        sp.list();
    }
}

// ---------------------------------------------------------------------------------------
// The real dialog

void TstHrut::choiceDialog_data()
{
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<QString>("how"); // digit:<d>, click:<n>, esc
    QTest::addColumn<int>("result");
    // Digits follow the alternatives' numbers: with the third alternative empty, digit 4 picks the
    // third button shown, and AskChoice returns 3.
    QTest::newRow("digit 4 picks the third line") << 0 << 0 << "digit:4" << 3;
    QTest::newRow("digit 1") << 0 << 0 << "digit:1" << 1;
    // Digit 3 names the empty alternative, so the dialog stays open, and Esc then returns 0.
    QTest::newRow("digit 3 is no line") << 0 << 0 << "digit:3,esc" << 0;
    // Nonzero x and y take the placement branch that is computed from the given position.
    QTest::newRow("click second") << 200 << 50 << "click:2" << 2;
    QTest::newRow("esc") << 0 << 70 << "esc" << 0;
}

void TstHrut::choiceDialog()
{
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(QString, how);
    QFETCH(int, result);

    const QStringList alternatives{"Barn", "Syskon", "", "Far"};
    DialogDriver driver([&](QDialog *d) {
        // The dialog shown is the one PromptRequest holds as Helpform.
        QCOMPARE(d, static_cast<QDialog *>(PromptRequest.Helpform));
        auto *radio = child<QGroupBox>(d, "Radio");
        QVERIFY(radio && radio->isVisible());
        QCOMPARE(radio->title(), ChoiceTitle);
        QCOMPARE(radio->pos(), QPoint(5, 5));
        const QList<QRadioButton *> items = radio->findChildren<QRadioButton *>();
        QCOMPARE(items.size(), 3);
        QCOMPARE(items[0]->text(), QStringLiteral(" &1 Barn "));
        QCOMPARE(items[1]->text(), QStringLiteral(" &2 Syskon "));
        QCOMPARE(items[2]->text(), QStringLiteral(" &4 Far "));
        // Expected width: the larger of the title width plus 5 and the widest button text, plus
        // the width of a fixed padding string.
        int kept = textWidth(radio, ChoiceTitle) + 5;
        for (auto *b : items)
            kept = qMax(kept, textWidth(radio, b->text()));
        QCOMPARE(radio->width(), kept + textWidth(radio, QStringLiteral("marginalenmedmera")));
        // 25 for the title and 25 for each of the three buttons shown, 100 in all.
        QCOMPARE(radio->height(), 25 + 3 * 25);
        QCOMPARE(d->size(), radio->size() + QSize(10, 10));
        // A y below 1 puts the top at 100, otherwise at the group box height plus y (50 gives
        // 150); an x below 1 centres the dialog, otherwise its left is x + 40 (200 gives 240).
        const int top = y < 1 ? 100 : radio->height() + y;
        const int left = x < 1 ? (desktop().width() - radio->width()) / 2 : x + 40;
        QCOMPARE(d->pos(), QPoint(left, top));
        QCOMPARE(d->palette().color(QPalette::Window), SkyBlue);
        QCOMPARE(radio->palette().color(QPalette::Window), InfoBk);
        // The widgets of the other prompt kinds live in the same dialog and must be hidden.
        for (const char *name : {"Label1", "Edit1", "Ja", "Nej", "Vbox", "JNLabel"})
            QVERIFY2(!child<QWidget>(d, name)->isVisible(), name);

        // Steps from how are played in order, split at commas.
        for (const QString &step : how.split(QLatin1Char(','))) {
            // Keys go to the focused widget, or to the dialog when nothing has focus.
            QWidget *target = d->focusWidget() ? d->focusWidget() : d;
            if (step.startsWith(QLatin1String("digit:"))) {
                // The last character of the step is the digit to press.
                QTest::keyClick(target, char(step.back().toLatin1()));
                if (step == QLatin1String("digit:3"))
                    QVERIFY(d->isVisible());
            } else if (step.startsWith(QLatin1String("click:"))) {
                // click:n clicks the nth button shown, counted from 1.
                QTest::mouseClick(items[step.back().digitValue() - 1], Qt::LeftButton);
            } else {
                QTest::keyClick(target, Qt::Key_Escape);
            }
        }
    });
    QCOMPARE(AskChoice(x, y, alternatives), result);
    QVERIFY(driver.appeared());
    QVERIFY(!driver.forcedClosed());
}

void TstHrut::choiceDialogWithoutFirstLine()
{
    bool stayed = false;
    DialogDriver driver([&](QDialog *d) {
        auto *radio = child<QGroupBox>(d, "Radio");
        // With the first alternative empty no buttons are made at all, even for the alternative in
        // second place.
        QCOMPARE(radio->findChildren<QRadioButton *>().size(), 0);
        QCOMPARE(radio->height(), 25);
        QCOMPARE(radio->title(), ChoiceTitle);
        // Neither digit 2 nor Return closes it; stayed records this before Esc ends it with 0.
        QTest::keyClick(d, '2');
        QTest::keyClick(d, Qt::Key_Return);
        stayed = d->isVisible();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QCOMPARE(AskChoice(0, 0, {QString(), QStringLiteral("Syskon")}), 0);
    QVERIFY(driver.appeared());
    QVERIFY(stayed);
}

void TstHrut::listDialogCountsDown()
{
    const int second = 20;
    // A second becomes 20 ms, so the 25-second list runs for about 500 ms.
    SetPromptSecondLength(second);
    QStringList captions;
    int ticks = 0;
    bool stayedOpen = false;
    DialogDriver driver([&](QDialog *d) {
        // The caption is recorded as the dialog shows and again at each change.
        captions << d->windowTitle();
        connect(d, &QWidget::windowTitleChanged, d, [&](const QString &t) { captions << t; });
        auto *timer = child<QTimer>(d, "Timer1");
        QVERIFY(timer && timer->isActive());
        // The timer fires every ten seconds, here 200 ms.
        QCOMPARE(timer->interval(), 10 * second);
        connect(timer, &QTimer::timeout, d, [&] { ++ticks; });
        auto *vbox = child<QListWidget>(d, "Vbox");
        QVERIFY(vbox->isVisible());
        QCOMPARE(vbox->pos(), QPoint(5, 5));
        // The empty middle line is dropped, so two items are shown.
        QCOMPARE(vbox->count(), 2);
        QCOMPARE(vbox->item(0)->text(), QStringLiteral(" Hämtar filer"));
        QCOMPARE(vbox->item(1)->text(), QStringLiteral(" Kvistal startar om"));
        // No item is selected or current.
        QVERIFY(vbox->selectedItems().isEmpty());
        QCOMPARE(vbox->currentRow(), -1);
        const int widest = qMax(textWidth(vbox, QStringLiteral("Hämtar filer")),
                                textWidth(vbox, QStringLiteral("Kvistal startar om")));
        // Width is the widest line plus 40; height is 20 plus 25 per line, 70 for two.
        QCOMPARE(vbox->size(), QSize(widest + 40, 20 + 2 * 25));
        QCOMPARE(d->size(), vbox->size() + QSize(10, 10));
        const QRect s = desktop();
        // The dialog is centred on the screen.
        QCOMPARE(d->pos(), QPoint((s.width() - d->width()) / 2, (s.height() - d->height()) / 2));
        // The user cannot close it.
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(vbox, Qt::Key_Escape);
        // close() is refused too; stayedOpen shows the dialog survived all three attempts.
        d->close();
        stayedOpen = d->isVisible();
    });
    QElapsedTimer clock;
    clock.start();
    ShowList({QStringLiteral("Hämtar filer"), QString(), QStringLiteral("Kvistal startar om")}, 25);
    const qint64 took = clock.elapsed();
    QVERIFY(driver.appeared());
    QVERIFY(!driver.forcedClosed());
    QVERIFY(stayedOpen);
    // 25 seconds counted down in steps of ten give three captions, 25, 15 and 5, and three
    // timeouts.
    QCOMPARE(captions, (QStringList{QStringLiteral("  25 sekunder kvar"),
                                    QStringLiteral("  15 sekunder kvar"),
                                    QStringLiteral("  5 sekunder kvar")}));
    QCOMPARE(ticks, 3);
    // At least 25 seconds of 20 ms (500 ms) must have passed, less 5 ms of slack for timer
    // rounding.
    QVERIFY2(took >= 25 * second - 5, qPrintable(QString::number(took)));
}

void TstHrut::listDialogShortHasNoCaption()
{
    const int second = 20;
    SetPromptSecondLength(second);
    QString caption = QStringLiteral("unset");
    int ticks = 0;
    DialogDriver driver([&](QDialog *d) {
        caption = d->windowTitle();
        auto *timer = child<QTimer>(d, "Timer1");
        // Under ten seconds the whole time (here 60 ms) is a single interval: the timer fires once
        // and no caption is set.
        QCOMPARE(timer->interval(), 3 * second);
        connect(timer, &QTimer::timeout, d, [&] { ++ticks; });
    });
    ShowList({QStringLiteral("Klart")}, 3);
    QVERIFY(driver.appeared());
    QCOMPARE(caption, QString());
    QCOMPARE(ticks, 1);
}

void TstHrut::listDialogSingleTick()
{
    const int second = 20;
    SetPromptSecondLength(second);
    // Single-tick mode runs all 25 seconds as one interval, with no caption.
    SetListSingleTick(true);
    QStringList captions;
    int ticks = 0;
    DialogDriver driver([&](QDialog *d) {
        captions << d->windowTitle();
        connect(d, &QWidget::windowTitleChanged, d, [&](const QString &t) { captions << t; });
        auto *timer = child<QTimer>(d, "Timer1");
        QCOMPARE(timer->interval(), 25 * second);
        connect(timer, &QTimer::timeout, d, [&] { ++ticks; });
        // Esc does not shorten the wait; the elapsed time checked below is still the full 25
        // seconds.
        QTest::keyClick(d, Qt::Key_Escape);
    });
    QElapsedTimer clock;
    clock.start();
    ShowList({QStringLiteral("Nyvers uppdaterar")}, 25);
    // 500 ms less 5 ms of slack, as in the countdown test.
    QVERIFY(clock.elapsed() >= 25 * second - 5);
    QVERIFY(driver.appeared());
    QVERIFY(!driver.forcedClosed());
    // Only the empty caption from the moment the dialog showed is ever recorded.
    QCOMPARE(captions, QStringList{QString()});
    QCOMPARE(ticks, 1);
}

void TstHrut::questionDialog_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("how"); // ja, nej, esc, escja
    QTest::addColumn<bool>("result");
    QTest::addColumn<int>("answer");
    const QString longer = QStringLiteral("Vill du verkligen ta bort hela grenen under Åsa?");
    const QString shorter = QStringLiteral("OK?");
    QTest::newRow("mode 0, long, Esc on Nej") << 0 << longer << "esc" << false << 0;
    QTest::newRow("mode 2, short, Esc on Nej") << 2 << shorter << "esc" << false << 0;
    QTest::newRow("mode 0, Ja") << 0 << longer << "ja" << true << int('1');
    QTest::newRow("mode 0, Nej") << 0 << shorter << "nej" << false << int('2');
    QTest::newRow("mode 1, long, OK") << 1 << longer << "ja" << true << int('1');
    // In mode 1 Esc is ignored, and the OK click then closes the dialog.
    QTest::newRow("mode 1, short, Esc ignored, OK") << 1 << shorter << "escja" << true << int('1');
    // A long file name in the question: it stays on the screen.
    QString name = QStringLiteral("Midsommarafton på Öland med hela släkten");
    // The name grows until it holds at least 190 characters, making the question longer than a
    // single line of the dialog can hold.
    while (name.size() < 190)
        name += QStringLiteral(" och grannarna");
    QTest::newRow("mode 0, wider than the screen, Ja")
        << 0 << QStringLiteral("Vill du skriva en annan text än \"%1.mp4\"").arg(name) << "ja"
        << true << int('1');
}

void TstHrut::questionDialog()
{
    QFETCH(int, mode);
    QFETCH(QString, text);
    QFETCH(QString, how);
    QFETCH(bool, result);
    QFETCH(int, answer);

    DialogDriver driver([&](QDialog *d) {
        auto *label = child<QLabel>(d, "JNLabel");
        auto *ja = child<QPushButton>(d, "Ja");
        auto *nej = child<QPushButton>(d, "Nej");
        auto *bevel = child<QFrame>(d, "Bevel1");
        // The question label, the Ja button and the bevel frame are all shown.
        QVERIFY(label->isVisible() && ja->isVisible() && bevel->isVisible());
        // The label shows the question after one leading blank.
        QCOMPARE(label->text(), QStringLiteral(" ") + text);
        QCOMPARE(label->pos(), QPoint(5, 15));
        // The buttons sit 10 px below the label.
        QCOMPARE(ja->y(), label->y() + label->height() + 10);
        // w is the expected dialog width: the label width plus 10, widened when the buttons need
        // more room.
        int w = label->width() + 10;
        if (mode == 1) {
            QCOMPARE(ja->text(), QStringLiteral("&OK"));
            QVERIFY(!nej->isVisible());
            // A lone OK button is centred when it fits with 10 px on each side; otherwise the
            // dialog widens to 10 + button + 10.
            if (w >= 10 + ja->width() + 10)
                QCOMPARE(ja->x(), (w - ja->width()) / 2);
            else
                w = 10 + ja->width() + 10;
            // In mode 1 focus is on OK; in the two-button modes it is on Nej.
            QCOMPARE(d->focusWidget(), ja);
        } else {
            QCOMPARE(ja->text(), QStringLiteral("&JA"));
            QCOMPARE(nej->text(), QStringLiteral("&Nej"));
            QVERIFY(nej->isVisible());
            QCOMPARE(nej->y(), ja->y());
            QCOMPARE(nej->x(), ja->x() + ja->width() + 10);
            // The right edge of Nej when Ja starts at 10: with both buttons 80 px wide that is
            // 180, so a label of 100 px (w 110) forces w to 190 and Ja to x 10.
            const int nejRight = 10 + ja->width() + 10 + nej->width();
            if (w >= nejRight + 10)
                QCOMPARE(ja->x(), (w - 10 - ja->width() - nej->width() - 10) / 2);
            else {
                QCOMPARE(ja->x(), 10);
                w = nejRight + 10;
            }
            QCOMPARE(d->focusWidget(), nej);
        }
        // The bevel covers the whole dialog, down to 10 px below the buttons.
        QCOMPARE(bevel->geometry(), QRect(0, 0, w, ja->y() + ja->height() + 10));
        QCOMPARE(d->size(), bevel->size());
        // From the screen's middle, moved back only as far as it must to stay on the screen.
        const QRect s = desktop();
        // For example, on a 1920×1080 screen a 400×150 dialog sits at (960, 540), while one 1500
        // px wide moves back to x 420.
        QCOMPARE(d->pos(), QPoint(qMin(s.width() / 2, s.width() - d->width()),
                                  qMin(s.height() / 2, s.height() - d->height())));
        QVERIFY(s.contains(QRect(d->pos(), d->size())));
        // The label is tall enough for its wrapped text.
        QVERIFY(label->height() >= label->heightForWidth(label->width()));
        QCOMPARE(d->palette().color(QPalette::Window), InfoBk);

        if (how == QLatin1String("esc")) {
            // Esc on Nej closes modes 0 and 2 with answer 0.
            QTest::keyClick(nej, Qt::Key_Escape);
        } else if (how == QLatin1String("escja")) {
            QTest::keyClick(d->focusWidget(), Qt::Key_Escape);
            QVERIFY(d->isVisible());
            QTest::mouseClick(ja, Qt::LeftButton);
        } else if (how == QLatin1String("ja")) {
            QTest::mouseClick(ja, Qt::LeftButton);
        } else {
            // Space activates the focused Nej button, giving answer '2'.
            QTest::keyClick(nej, Qt::Key_Space);
        }
    });
    QCOMPARE(AskYesNo(text, mode), result);
    QVERIFY(driver.appeared());
    QVERIFY(!driver.forcedClosed());
    // After the dialog has closed, the global request holds the answer code.
    QCOMPARE(int(PromptRequest.Answer), answer);
}

void TstHrut::entryDialogPlain()
{
    // Enter with text, Enter on an empty box, Esc.
    struct Case {
        QString typed;
        int key;
        QString result;
        int lastKey;
    };
    // Return and Enter both finish the entry, and the text is trimmed; Esc returns empty with
    // LastKey 27.
    const QList<Case> cases{{QStringLiteral("  Åsa Lind  "), Qt::Key_Return, "Åsa Lind", 13},
                            {QString(), Qt::Key_Enter, QString(), 13},
                            {QStringLiteral("Åsa"), Qt::Key_Escape, QString(), 27}};
    for (const Case &c : cases) {
        DialogDriver driver([&](QDialog *d) {
            auto *label = child<QLabel>(d, "Label1");
            auto *edit = child<QLineEdit>(d, "Edit1");
            QVERIFY(label->isVisible() && edit->isVisible());
            QCOMPARE(d->windowTitle(), QStringLiteral("Enter=klart, Esc=avbryt"));
            QCOMPARE(label->text(), QStringLiteral("Förnamn"));
            QCOMPARE(edit->text(), QStringLiteral("Åsa"));
            QCOMPARE(edit->echoMode(), QLineEdit::Normal);
            // The edit has a fixed size of 233×24 and sits 10 px right of the label, on the
            // label's line.
            QCOMPARE(edit->size(), QSize(233, 24));
            QCOMPARE(edit->pos(), QPoint(label->x() + label->width() + 10, label->y()));
            // The dialog's left is 233 px left of the screen's centre and its top 24 + 20 px above
            // it.
            QCOMPARE(d->pos(),
                     QPoint(desktop().width() / 2 - 233, desktop().height() / 2 - 24 - 20));
            QCOMPARE(d->focusWidget(), edit);
            // The text offered is selected: what is typed replaces it.
            QTRY_COMPARE_WITH_TIMEOUT(edit->selectedText(), QStringLiteral("Åsa"), 2000);
            QTest::keyClicks(edit, QStringLiteral("Ö"));
            QCOMPARE(edit->text(), QStringLiteral("Ö"));
            QCOMPARE(PromptRequest.Lines[1], QString()); // emptied when shown
            for (const char *name : {"Radio", "Vbox", "Ja", "Nej", "JNLabel", "Bevel1"})
                QVERIFY2(!child<QWidget>(d, name)->isVisible(), name);
            // Replaces the typing test's text with the case's text before the key that ends the
            // entry.
            edit->setText(c.typed);
            QTest::keyClick(edit, Qt::Key(c.key));
        });
        // Reset to 0 so that each case's LastKey is the one this entry set.
        PromptRequest.LastKey = 0;
        QCOMPARE(AskText(true, QStringLiteral(" Förnamn"), QStringLiteral("Åsa")), c.result);
        QVERIFY(driver.appeared());
        QVERIFY(!driver.forcedClosed());
        QCOMPARE(int(LastKey()), c.lastKey);
    }

    // An empty prompt shows "Text".
    DialogDriver driver([&](QDialog *d) {
        // An empty prompt shows the label "Text".
        QCOMPARE(child<QLabel>(d, "Label1")->text(), QStringLiteral("Text"));
        QTest::keyClick(child<QLineEdit>(d, "Edit1"), Qt::Key_Escape);
    });
    QCOMPARE(AskText(true, QString(), QString()), QString());
    QVERIFY(driver.appeared());
}

void TstHrut::entryDialogPassword()
{
    bool stayedAfterThree = false;
    bool clearedAfterThree = false;
    QString tooShortSaid;
    DialogDriver driver([&](QDialog *d) {
        auto *label = child<QLabel>(d, "Label1");
        auto *edit = child<QLineEdit>(d, "Edit1");
        QCOMPARE(d->windowTitle(), QStringLiteral("Enter=klart, Esc=avbryt"));
        // The new-password prompt states the four-character minimum in its label.
        QCOMPARE(label->text(), QStringLiteral("Lösenord (minst 4 tecken) : "));
        QCOMPARE(edit->text(), QString()); // the default is not shown
        QCOMPARE(edit->echoMode(), QLineEdit::Password);
        QCOMPARE(d->focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("ab"));
        // Sent as a key event carrying "ö" as its text, so the line edit inserts exactly that
        // character.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Odiaeresis, Qt::NoModifier, QStringLiteral("ö"));
        QApplication::sendEvent(edit, &press);
        QCOMPARE(edit->text(), QStringLiteral("abö"));
        // Password echo masks each of the three characters.
        QCOMPARE(edit->displayText(), QStringLiteral("***"));
        // Created before Return, so it is already polling when the too-short box blocks inside
        // keyClick.
        MessageBoxAnswerer box;
        QTest::keyClick(edit, Qt::Key_Return);
        tooShortSaid = box.text();
        stayedAfterThree = d->isVisible();
        // The entry is emptied after the box, so the "abcd" typed next is the whole password.
        clearedAfterThree = edit->text().isEmpty();
        QTest::keyClicks(edit, QStringLiteral("abcd"));
        QTest::keyClick(edit, Qt::Key_Return);
    });
    // Preset to 27, so the 13 read afterwards shows that the Return set it.
    PromptRequest.LastKey = 27;
    const QString got = AskNewPassword(QString());
    QVERIFY(driver.appeared());
    QVERIFY(stayedAfterThree);
    QCOMPARE(tooShortSaid, QStringLiteral("Lösenordet är för kort.\nDet ska vara minst 4 tecken."));
    QVERIFY(clearedAfterThree); // typed anew, not added to what could not be seen
    QCOMPARE(ScrambledBytes(got), scrambled(QStringLiteral("abcd")));
    QCOMPARE(int(LastKey()), 13);
}

void TstHrut::helpNoteDialog()
{
    const QString help = QStringLiteral("Klicka på ett namn för att se kortet.\n"
                                        "Högerklicka för fler val.");
    bool stayed = false;
    DialogDriver driver([&](QDialog *d) {
        auto *label = child<QLabel>(d, "Label1");
        QVERIFY(label->isVisible());
        QCOMPARE(label->text(), help);
        QCOMPARE(d->windowTitle(), QStringLiteral("Hjälp"));
        // The help note opens at the position passed in, with a close button in its frame.
        QCOMPARE(d->pos(), QPoint(30, 40));
        QVERIFY(d->windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!child<QWidget>(d, "Edit1")->isVisible());
        QTest::keyClick(d, Qt::Key_Escape);
        QTest::keyClick(d, Qt::Key_Return);
        stayed = d->isVisible();
        d->close(); // the close icon
    });
    // Returns only after the note has been closed, which here is done by the driver's close().
    ShowHelpNote(30, 40, help);
    QVERIFY(driver.appeared());
    QVERIFY(!driver.forcedClosed());
    QVERIFY(stayed);
}

// QTEST_MAIN creates the QApplication the widget tests need and runs each private slot in order,
// with init before and cleanup after each one.
QTEST_MAIN(TstHrut)
#include "tst_hrut.moc"
