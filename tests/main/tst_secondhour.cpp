// What a family does in its second hour, through the real window: finding a person,
// renaming one where he is, and taking a change back with Ctrl+Z, also after a restart.

#include "FindPerson.h"
#include "KeptAside.h"
#include "MainWindowFixture.h"
#include "ModalDriver.h"
#include "Scramble.h"
#include "ScriptedPrompts.h"

#include <QDirIterator>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolTip>

namespace
{

// The exact prompt text that ScriptedPrompts matches when edit mode asks for the password; a
// change of even one character leaves the scripted answer unused.
const QString AskPassword = QStringLiteral("Lösenord för att lägga in mer !");

// Åsa with two children, Lisa (number 1) and Bo (number 2).
const QStringList Family{QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"),
                         QStringLiteral("\t\tLisa Ek|1001"), QStringLiteral("\t\tBo Ek|1002")};
// Positions follow the order of Family: Åsa 0, the Barn row 1, Lisa 2, Bo 3.
constexpr int LisaPos = 2;
constexpr int BoPos = 3;

// Writes the family store, the Ndata.dat table, and Bo's text and anniversary list under Nod2; the
// && chain stops at the first failed write and returns false, so callers can QVERIFY one result.
bool writeFamily(MainWindowFixture &fx)
{
    QByteArray table(9664, '\0');
    table[1] = 1;
    table[2] = 2;
    // The password is stored scrambled; it is the same "hemlig" that enterEditMode types, so
    // entering edit mode succeeds on this data.
    const QByteArray password = kv::ScrambleText("hemlig");
    table.replace(202, password.size(), password);
    return fx.writeStore(Family) && WriteFile(fx.data(QStringLiteral("Ndata.dat")), table) &&
           WriteFile(fx.data(QStringLiteral("Nod2/bem0/Text.txt")), "Om Bo") &&
           WriteFile(fx.data(QStringLiteral("Nod2/bemdar.dat")),
                     "Allm\xE4nt om Bo\r\nBr\xF6llopsdagen\r\n");
}

// Every file under Kvdata with its bytes, what was kept aside left out.
QMap<QString, QByteArray> files(const MainWindowFixture &fx)
{
    // A QMap keeps its keys sorted, so two snapshots compare equal no matter what order the
    // directory walk finds the files in.
    QMap<QString, QByteArray> out;
    QDirIterator it(fx.data(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Paths are made relative to Kvdata so that a snapshot taken before a start compares key
        // for key with one taken afterwards.
        const QString rel = QDir(fx.data()).relativeFilePath(path);
        // Files under Borttaget/ are left out, so a removal and its undo can be compared byte for
        // byte without counting the kept-aside copies.
        if (!rel.startsWith(QLatin1String("Borttaget/")))
            out.insert(rel, ReadFile(path));
    }
    return out;
}

// The answer is queued before the trigger, because the password prompt comes up during trigger()
// and must find its scripted answer already waiting.
void enterEditMode(THform &w, ScriptedPrompts &prompts)
{
    prompts.text(AskPassword, {QStringLiteral("hemlig")});
    Act(w, "Lsenord1")->trigger();
}

// The family's window, in edit mode.
bool startEditing(MainWindowFixture &fx, ScriptedPrompts &prompts)
{
    // A failed write stops here, before a window is started over incomplete data.
    if (!writeFamily(fx))
        return false;
    fx.start();
    enterEditMode(*fx.window, prompts);
    // The result is whether edit mode was really reached, so a wrong password or prompt fails the
    // caller's QVERIFY at once.
    return fx.window->State().EditMode();
}

// The family's window in edit mode with the details form of the person at `position`.
bool openDetailsForm(MainWindowFixture &fx, ScriptedPrompts &prompts, int position)
{
    // On any failure in the setup the caller sees false and stops before touching a form that
    // isn't there.
    if (!startEditing(fx, prompts))
        return false;
    // The person is chosen first, so the counts form and the details form that follows belong to
    // him.
    fx.clickNode(position);
    fx.window->ShowCountsForm();
    click(Panel<TClickMenuPanel>(*fx.window)->buttons()[kv::DetailsSaveOrGoOn]); // " Fortsätt "
    // True once the click has moved the window past the counts step into the details form.
    return !fx.window->State().CountsStep();
}

// The name shown on the person's card, which some tests compare with the tree and the stored name.
QString cardName(const THform &w)
{
    return Ctl<QLabel>(w, "Texten")->text();
}

} // namespace

// Each test builds its own MainWindowFixture and writes the family afresh, so no test depends on
// what another left on disk.
class TestSecondHour : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Three rows end on Bo. Typing L in the tree lands on Lisa, the only name beginning with that
    // letter. The Enter row checks that a row that is only highlighted is not yet chosen.
    void findChoosesAsAClickDoes_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("expected");
        QTest::newRow("Ctrl+F, typed, Enter") << QStringLiteral("ctrl+f") << BoPos;
        QTest::newRow("menu item, typed, a click on the match") << QStringLiteral("menu") << BoPos;
        QTest::newRow("letters typed in the tree") << QStringLiteral("tree") << LisaPos;
        QTest::newRow("Enter on a highlighted row") << QStringLiteral("enter") << BoPos;
    }
    void findChoosesAsAClickDoes()
    {
        QFETCH(QString, how);
        QFETCH(int, expected);
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        fx.start();
        THform &w = *fx.window;
        auto *tree = Ctl<QTreeView>(w, "TreeView1");
        auto *find = Panel<TFindPersonPanel>(w);
        QVERIFY(!find->isVisible());
        // Both search paths open the find panel, type the same letters and then choose, one by
        // Enter and one by a mouse click on the match.
        if (how == QLatin1String("ctrl+f") || how == QLatin1String("menu")) {
            if (how == QLatin1String("ctrl+f"))
                QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
            else
                Act(w, "SokPerson1")->trigger();
            // QTRY waits for the panel, which need not show within the same event.
            QTRY_VERIFY(find->isVisible());
            // The field must hold focus, or the keyClicks below would go to another widget.
            QCOMPARE(QApplication::focusWidget(), find->field());
            // Upper case "BO" still finds Bo Ek, and neither Åsa nor Lisa Ek contains those
            // letters, so there is exactly one match.
            QTest::keyClicks(find->field(), QStringLiteral("BO"));
            QCOMPARE(find->matches()->count(), 1);
            QCOMPARE(find->matches()->item(0)->text(), QStringLiteral("Bo Ek   (Barn till Åsa)"));
            if (how == QLatin1String("ctrl+f")) {
                QTest::keyClick(find->field(), Qt::Key_Return);
            } else {
                QListWidget *list = find->matches();
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(0)).center());
            }
            // Choosing a match closes the panel.
            QVERIFY(!find->isVisible());
        } else {
            // Starting at the root makes the later move to the expected row an actual change of
            // choice.
            fx.clickNode(0);
            QCOMPARE(w.State().CurrentNodeIndex(), 0);
            if (how == QLatin1String("tree")) {
                QTest::keyClick(tree, Qt::Key_L);
            } else {
                // setCurrentIndex only moves the highlight; the following compare shows that the
                // chosen person is still the root until Enter is pressed.
                tree->setCurrentIndex(fx.indexOf(BoPos)); // highlighted, not chosen
                QCOMPARE(w.State().CurrentNodeIndex(), 0);
                QTest::keyClick(tree, Qt::Key_Return);
            }
        }
        // QTRY because the choice may reach the window's state after the key event has returned.
        QTRY_COMPARE(w.State().CurrentNodeIndex(), expected);
        QCOMPARE(tree->currentIndex(), fx.indexOf(expected));
        const QString name = w.Tree().nodeAt(expected)->text();
        QCOMPARE(w.State().CurrentName(), name);
        QCOMPARE(cardName(w), name);
        // The chosen person's anniversaries are offered, as after a click on him.
        const QStringList offered = captions(w);
        fx.clickNode(0);
        fx.clickNode(expected);
        QCOMPARE(offered, captions(w));
        // Only Bo has an anniversary list in writeFamily, so only his row checks a caption from
        // it.
        if (expected == BoPos)
            QVERIFY2(offered.contains(QStringLiteral(" Bröllopsdagen ")),
                     qPrintable(offered.join(u'|')));
    }

    void ownerFoundBySurname()
    {
        // The tree names the owner by first name; the card and the search know the full name.
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        fx.start();
        THform &w = *fx.window;
        // Bo is chosen first, so landing on the owner at position 0 proves the search made the
        // choice.
        fx.clickNode(BoPos);
        QTest::keyClick(&w, Qt::Key_F, Qt::ControlModifier);
        auto *find = Panel<TFindPersonPanel>(w);
        QTRY_VERIFY(find->isVisible());
        // Lower case "lindq" matches the surname, which the tree's label "Åsa" does not contain.
        QTest::keyClicks(find->field(), QStringLiteral("lindq"));
        QCOMPARE(find->matches()->count(), 1);
        QCOMPARE(find->matches()->item(0)->text(), QStringLiteral("Åsa Lindqvist"));
        QTest::keyClick(find->field(), Qt::Key_Return);
        QTRY_COMPARE(w.State().CurrentNodeIndex(), 0);
        QCOMPARE(cardName(w), QStringLiteral("Åsa Lindqvist"));
    }

    // The owner's names are changed from the menu: the box offers the names as they are,
    // selected, so typing replaces them; the settings, the tree and the card follow.
    void ownerNamesFromTheMenu()
    {
        // startEditing both writes the family and enters edit mode with the scripted password.
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        QVERIFY(startEditing(fx, prompts));
        THform &w = *fx.window;
        QString offered;
        // The driver is set up before the menu item is triggered, because the dialog is modal and
        // its body only runs while the dialog is open.
        ModalDriver driver(QStringLiteral("Agarform"), [&](QWidget *dialog) {
            auto *first = dialog->findChild<QLineEdit *>(QStringLiteral("Fornamn"));
            auto *full = dialog->findChild<QLineEdit *>(QStringLiteral("Heltnamn"));
            QTRY_VERIFY(first->hasFocus());
            // The current first name is read from the selection, which shows that it came fully
            // selected, so the keyClicks below replace it rather than add to it.
            offered = first->selectedText();
            QTest::keyClicks(first, QStringLiteral("Åsa-Lena"));
            // A tab-focus reason makes the QLineEdit select its whole text, as pressing Tab would,
            // so the full name is replaced as well.
            full->setFocus(Qt::TabFocusReason);
            QCOMPARE(full->selectedText(), QStringLiteral("Åsa Lindqvist"));
            QTest::keyClicks(full, QStringLiteral("Åsa-Lena Berg"));
            dialog->findChild<QPushButton *>(QStringLiteral("Spara"))->click();
        });
        // The trigger returns only after the driver has clicked Spara and the dialog has closed.
        Act(w, "AgarensNamn1")->trigger();
        QVERIFY(driver.appeared());
        QCOMPARE(offered, QStringLiteral("Åsa"));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QCOMPARE(w.Tree().nodeAt(0)->text(), QStringLiteral("Åsa-Lena"));
        // The owner's names live in Kvistal.ini beside Kvdata, not in the data folder.
        const QByteArray ini = ReadFile(fx.dir.filePath(QStringLiteral("Kvistal.ini")));
        QVERIFY(ini.contains("=Åsa-Lena\n"));
        QVERIFY(ini.contains("=Åsa-Lena Berg\n"));
    }

    // A family without a window manager's close button still finds the way out.
    void quitFromTheMenu_data()
    {
        // The menu row checks both that the action sits in the Meny menu and that triggering it
        // closes the window.
        QTest::addColumn<bool>("byKey");
        QTest::newRow("Meny, Avsluta") << false;
        QTest::newRow("Ctrl+Q") << true;
    }
    void quitFromTheMenu()
    {
        QFETCH(bool, byKey);
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        // The snapshot is taken before the window starts, so the final compare shows that neither
        // starting nor quitting wrote anything under Kvdata outside Borttaget.
        const QMap<QString, QByteArray> before = files(fx);
        fx.start();
        THform &w = *fx.window;
        QAction *quit = Act(w, "Avsluta1");
        QCOMPARE(quit->text(), QStringLiteral("Avsluta"));
        QVERIFY(Ctl<QMenu>(w, "Meny")->actions().contains(quit));
        if (byKey)
            QTest::keyClick(&w, Qt::Key_Q, Qt::ControlModifier);
        else
            quit->trigger();
        // QTRY because the close may happen in a later event.
        QTRY_VERIFY(!w.isVisible());
        QCOMPARE(files(fx), before);
    }

    // The anniversary buttons stand under the chosen person's own details, whoever was
    // chosen before.
    void chooserFollowsTheDetails()
    {
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        fx.start();
        THform &w = *fx.window;
        // Lisa gets three filled details and Bo only one, so the details block under Bo is the
        // shorter of the two.
        w.Tree().setDetailsAt(
            LisaPos, {QStringLiteral("1950"), QStringLiteral("2001"), QStringLiteral("Sömmerska")});
        w.Tree().setDetailsAt(BoPos, {QString(), QString(), QStringLiteral("Snickare")});
        const auto detailsBottom = [&] {
            const QRect d = Panel<TCardPanel>(w)->detailsGeometry();
            return d.y() + d.height();
        };
        // Lisa's three lines of details first, then Bo's one (Bo has anniversaries to offer).
        fx.clickNode(LisaPos);
        const int lisasBottom = detailsBottom();
        fx.clickNode(BoPos);
        QVERIFY(detailsBottom() < lisasBottom);
        const QList<TClickButton *> buttons = Panel<TClickMenuPanel>(w)->buttons();
        QVERIFY(buttons.size() >= 2);
        // The first button stands 20 pixels under the bottom of the details. For example, details
        // ending at y 300 put it at 320, and with a button height of 30 the next one starts at
        // 360.
        QCOMPARE(buttons.first()->y(), detailsBottom() + 20);
        // The buttons keep their spacing.
        QCOMPARE(buttons[1]->y(), buttons[0]->y() + buttons[0]->height() + 10);
    }

    void findWithNoMatchSaysSo()
    {
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        fx.start();
        THform &w = *fx.window;
        Act(w, "SokPerson1")->trigger();
        auto *find = Panel<TFindPersonPanel>(w);
        // No one in the family has this name, so the list stays empty and the count label says so.
        QTest::keyClicks(find->field(), QStringLiteral("Örjan"));
        QCOMPARE(find->matches()->count(), 0);
        QCOMPARE(Ctl<QLabel>(w, "SokAntal")->text(), QStringLiteral("Ingen person heter så"));
        // Enter with no match must not change the choice; Escape then closes the panel.
        QTest::keyClick(find->field(), Qt::Key_Return); // chooses nobody
        QTest::keyClick(find->field(), Qt::Key_Escape);
        QVERIFY(!find->isVisible());
        // The root chosen at start remains chosen.
        QCOMPARE(w.State().CurrentNodeIndex(), 0);
    }

    // A person's own details form renames him: in the tree, on the card and on disk at once;
    // the root's name is the owner's, so the settings follow.
    void renameWhereThePersonIs_data()
    {
        // The spaces around " Bo Karl Ek " check that the name is stored trimmed; the last row is
        // long enough to take the wrapped-label branch below.
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("typed");
        QTest::newRow("a child") << BoPos << QStringLiteral(" Bo Karl Ek ");
        QTest::newRow("the owner") << 0 << QStringLiteral("Åsa-Lena");
        QTest::newRow("rings and dots above, a tail below")
            << BoPos << QStringLiteral("Åke Östergården");
        QTest::newRow("a name longer than the card")
            << BoPos << QStringLiteral("Bo Karl Åke Lindgren-Johansson von Heidenstam");
    }
    void renameWhereThePersonIs()
    {
        QFETCH(int, position);
        QFETCH(QString, typed);
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        // The details form opens in edit mode with the person at `position` already chosen.
        QVERIFY(openDetailsForm(fx, prompts, position));
        THform &w = *fx.window;
        auto *own = Ctl<TLabeledEdit>(w, "EgetNamn");
        // The field starts with the person's current name from the tree.
        QCOMPARE(own->text(), w.Tree().nodeAt(position)->text());
        // The own-name field is the first of the form's fields.
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields().first(), own);
        own->setText(typed);
        // In the details form the same button slot saves, where before it went on.
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]); // " Spara "
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Every later check uses the trimmed name, for example "Bo Karl Ek" for " Bo Karl Ek ".
        const QString name = typed.trimmed();
        QCOMPARE(w.Tree().nodeAt(position)->text(), name);
        QCOMPARE(w.State().CurrentName(), name);
        // Noder.dat is checked in the single-byte encoding that kv::toWin1252 produces, so the
        // letters Å, Ä and Ö are checked as they are stored.
        QVERIFY(ReadFile(fx.data(QStringLiteral("Noder.dat"))).contains(kv::toWin1252(name)));
        // For the owner the card shows the full name from the settings, as ownerFoundBySurname
        // shows, so only the settings and the first name are compared here.
        if (position == 0) {
            QVERIFY(ReadFile(fx.dir.filePath(QStringLiteral("Kvistal.ini"))).contains("Åsa-Lena"));
            QCOMPARE(w.State().OwnerFirstName(), name);
        } else {
            QTRY_COMPARE(cardName(w), name);
            // The whole longer name fits its label, Å, Ä and Ö included; one longer than the
            // card's room wraps there instead of running under the texts beside it.
            const QLabel *label = Ctl<QLabel>(w, "Texten");
            const QWidget *texts = Ctl<QWidget>(w, "RView");
            // The label's right edge stays left of RView, so the name never runs under the texts.
            QVERIFY(label->geometry().right() < texts->x());
            // A wrapped label must be at least as tall as its wrapped text needs and show at least
            // two lines.
            if (label->wordWrap()) {
                QVERIFY(label->height() >= label->heightForWidth(label->width()));
                QVERIFY(label->height() >= 2 * label->fontMetrics().height());
                // Back in view mode the card's portrait stands below the whole name.
                TClickButton *back = nullptr;
                // Each button with the cancel caption replaces the previous find, so back ends as
                // the last match, or null if none has that caption.
                for (TClickButton *b : Panel<TClickMenuPanel>(w)->buttons())
                    back = b->text() == QStringLiteral(" Avbryt uppdateringar ") ? b : back;
                QVERIFY(back);
                click(back);
                // The cancel button leaves edit mode; the label must keep its wrap and its bound
                // there too.
                QVERIFY(!w.State().EditMode());
                QVERIFY(label->wordWrap() && label->geometry().right() < texts->x());
                // The portrait's top is flush with the label's bottom, so it neither overlaps nor
                // leaves a gap.
                QCOMPARE(Panel<TCardPanel>(w)->portraitGeometry().y(),
                         label->y() + label->height());
                // Edit mode is entered again, so the Ctrl+Z below does not meet a password prompt
                // that has no scripted answer.
                enterEditMode(w, prompts);
            } else {
                // A single-line label must be wide enough for the whole name.
                QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(name));
                QVERIFY(label->height() >= label->fontMetrics().height());
            }
            // No letter touches the frame: the rows just inside its line are the label's
            // colour (the line is found from each edge).
            const QImage drawn = const_cast<QLabel *>(label)->grab().toImage();
            const QRgb fill = label->palette().color(QPalette::Window).rgb();
            // Each scan walks inward from one edge along the middle row or column while the pixel
            // equals the fill, and stops on the frame line.
            int top = 0, bottom = drawn.height() - 1, left = 0, right = drawn.width() - 1;
            while (top < bottom && drawn.pixel(drawn.width() / 2, top) == fill)
                ++top;
            while (bottom > top && drawn.pixel(drawn.width() / 2, bottom) == fill)
                --bottom;
            while (left < right && drawn.pixel(left, drawn.height() / 2) == fill)
                ++left;
            while (right > left && drawn.pixel(right, drawn.height() / 2) == fill)
                --right;
            // Between the two lines there must be room for more than one line of text, which also
            // shows that the scans stopped on a frame and not on the letters.
            QVERIFY(bottom - top > label->fontMetrics().height());
            QCOMPARE(drawn.pixel(left + 1, drawn.height() / 2), fill);
            // The rows just inside the top and bottom lines must be fill across the whole inner
            // width. For example, with lines at rows 2 and 57, rows 3 and 56 are checked.
            for (const int y : {top + 1, bottom - 1}) {
                for (int x = left + 1; x < right; ++x)
                    QVERIFY2(drawn.pixel(x, y) == fill,
                             qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
            }
        }
        // Ctrl+Z takes it back, on disk too.
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        // No prompt was queued, so the undo in edit mode must ask nothing.
        QVERIFY(prompts.done());
        QCOMPARE(w.Tree().nodeAt(position)->text(),
                 position == 0 ? QStringLiteral("Åsa") : QStringLiteral("Bo Ek"));
        // The owner's row also checks that the settings carry the old first name again.
        if (position == 0)
            QVERIFY(ReadFile(fx.dir.filePath(QStringLiteral("Kvistal.ini"))).contains("=Åsa\n"));
        // Bo Karl Ek and the other typed names appear nowhere in the stored nodes once the undo
        // has run.
        QVERIFY(!ReadFile(fx.data(QStringLiteral("Noder.dat"))).contains(kv::toWin1252(name)));
    }

    // Born and died take any text; one that other programs cannot read as a date is shown
    // as such while it is typed, and stored as typed.
    void datesAFamilyCanType_data()
    {
        // Readable rows must be accepted without a mark; the others must be marked while typed and
        // still be accepted.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("readable");
        QTest::newRow("a whole date") << QStringLiteral("1952-03-14") << true;
        QTest::newRow("about a year") << QStringLiteral("ca 1850") << true;
        QTest::newRow("a month in words") << QStringLiteral("mars 1901") << true;
        QTest::newRow("words only") << QStringLiteral("i krigsåret") << false;
        QTest::newRow("a date that cannot be") << QStringLiteral("1952-13-40") << false;
    }
    void datesAFamilyCanType()
    {
        QFETCH(QString, typed);
        QFETCH(bool, readable);
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        QVERIFY(openDetailsForm(fx, prompts, BoPos));
        THform &w = *fx.window;
        // The born field comes right after the own-name field at index 0.
        TLabeledEdit *born = Panel<TDetailFormsPanel>(w)->fields()[1];
        QCOMPARE(born->placeholderText(), QStringLiteral("t.ex. 1952-03-14 eller ca 1850"));
        // No mark appears before anything is typed.
        QVERIFY(!born->property("unreadableDate").toBool());
        QTest::keyClicks(born, typed);
        // The mark follows the typed text as the keys come in, before anything is saved.
        QCOMPARE(born->property("unreadableDate").toBool(), !readable);
        // A tooltip is shown exactly when the text is marked as unreadable.
        QCOMPARE(born->toolTip().isEmpty(), readable);
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The text is stored unchanged, whether it can be read as a date or not.
        QCOMPARE(w.Tree().detailsAt(BoPos).born, typed);
    }

    // The field holds what the stored table has room for; typing on says so.
    void fullDateFieldSaysSo()
    {
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        QVERIFY(openDetailsForm(fx, prompts, BoPos));
        THform &w = *fx.window;
        TLabeledEdit *born = Panel<TDetailFormsPanel>(w)->fields()[1];
        // "den 14 mars" is 11 characters, one short of the limit, so no note appears yet.
        QTest::keyClicks(born, QStringLiteral("den 14 mars"));
        QVERIFY(QToolTip::text().isEmpty());
        QTest::keyClicks(born, QStringLiteral(" 1952"));
        // Of " 1952" only the space fits, making 12 characters; the four digits are refused.
        QCOMPARE(born->text(), QStringLiteral("den 14 mars "));
        QCOMPARE(QToolTip::text(), QStringLiteral("Här får högst 12 tecken plats."));
        QVERIFY(QToolTip::isVisible());
        // Mended, the note goes.
        QTest::keyClick(born, Qt::Key_Backspace);
        QTRY_VERIFY(!QToolTip::isVisible());
        QCOMPARE(born->text(), QStringLiteral("den 14 mars"));
    }

    void blankNameIsRefused()
    {
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        QVERIFY(openDetailsForm(fx, prompts, BoPos));
        THform &w = *fx.window;
        // Two spaces trim to an empty name, which counts as blank.
        Ctl<TLabeledEdit>(w, "EgetNamn")->setText(QStringLiteral("  "));
        // The refusal box is queued before the click that brings it up.
        prompts.box(QStringLiteral("Skriv ett namn. Ska personen bort, så klicka på \"Ta bort\" "
                                   "i stället."));
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // The tree keeps the old name.
        QCOMPARE(w.Tree().nodeAt(BoPos)->text(), QStringLiteral("Bo Ek"));
        QVERIFY(!Panel<TDetailFormsPanel>(w)->fields().isEmpty()); // the form stays
    }

    // A removal taken back with Ctrl+Z: the person, his folder and every byte come back,
    // in the same run and after the window was closed and started again.
    void removalTakenBack_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("same run") << false;
        QTest::newRow("after a restart") << true;
    }
    void removalTakenBack()
    {
        QFETCH(bool, restart);
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        // The snapshot covers every byte under Kvdata before the removal, so the final compare
        // shows an exact restore.
        const QMap<QString, QByteArray> before = files(fx);
        ScriptedPrompts prompts;
        fx.start();
        enterEditMode(*fx.window, prompts);
        fx.clickNode(BoPos);
        // The confirmation must be answered yes, or nothing would be removed.
        prompts.question(QStringLiteral("OK ? att ta bort Bo Ek ?\n\r Allt inlagt under Bo Ek tas "
                                        "bort"),
                         true);
        click(Ctl<TClickButton>(*fx.window, "TabortPers"));
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Bo's folder Nod2 leaves the data folder along with him.
        QVERIFY(!QFileInfo::exists(fx.data(QStringLiteral("Nod2"))));
        // Four nodes become three.
        QCOMPARE(fx.window->Tree().nodeCount(), 3);
        // The undo action's caption names what it would take back.
        QVERIFY(Act(*fx.window, "Angra1")->text().contains(QStringLiteral("Bo Ek")));
        if (restart) {
            // A fresh window over the same folder shows that the undo record outlives the window.
            QVERIFY(fx.window->close());
            fx.window.reset();
            fx.start();
            QCOMPARE(fx.window->Tree().nodeCount(), 3);
            // Not in edit mode: the password is asked first.
            prompts.text(AskPassword, {QStringLiteral("hemlig")});
        }
        // In the same run edit mode is still on and no prompt is queued; after the restart the
        // password must come first.
        QTest::keyClick(fx.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        THform &w = *fx.window;
        QCOMPARE(w.Tree().nodeCount(), 4);
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Bo Ek"));
        // Bo is not only back in the tree but chosen and highlighted again.
        QCOMPARE(Ctl<QTreeView>(w, "TreeView1")->currentIndex(), fx.indexOf(BoPos));
        QCOMPARE(files(fx), before);
        // The kept-aside entry is gone once its contents have been put back.
        QVERIFY(!QFileInfo::exists(kv::KeptAsideFolder(fx.data()) + QStringLiteral("/1")));
    }

    // Emptying what was removed says that the steps before it can no longer be taken back.
    void emptyingTheRemovedSaysWhatGoes()
    {
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        QVERIFY(startEditing(fx, prompts));
        THform &w = *fx.window;
        fx.clickNode(BoPos);
        prompts.question(QStringLiteral("OK ? att ta bort Bo Ek ?\n\r Allt inlagt under Bo Ek tas "
                                        "bort"),
                         true);
        click(Ctl<TClickButton>(w, "TabortPers"));
        // Three prompts are queued in order: the confirmation answered yes, the box that confirms
        // the emptying, and the box that the Ctrl+Z below brings up.
        prompts
            .question(QStringLiteral("Ta bort för gott det som är borttaget?\n\rBo Ek\n\rDet går "
                                     "inte att ångra sedan, och inte heller något som gjordes "
                                     "före det."),
                      true)
            .box(QStringLiteral("Det borttagna är nu borta för gott."))
            .box(QStringLiteral("Det finns inget att ångra."));
        Act(w, "TomBorttaget1")->trigger();
        // Emptying deletes the kept-aside copy, so nothing remains for an undo to restore.
        QVERIFY(!QFileInfo::exists(kv::KeptAsideFolder(fx.data()) + QStringLiteral("/1")));
        QTest::keyClick(&w, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        // Bo stays removed, with three nodes left.
        QCOMPARE(w.Tree().nodeCount(), 3);
    }

    void nothingToUndoIsSaid()
    {
        MainWindowFixture fx;
        QVERIFY(writeFamily(fx));
        ScriptedPrompts prompts;
        fx.start();
        // Only the box is scripted, so the Ctrl+Z on a fresh window must not ask for the password
        // first.
        prompts.box(QStringLiteral("Det finns inget att ångra."));
        QTest::keyClick(fx.window.get(), Qt::Key_Z, Qt::ControlModifier);
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
    }
};

// QTEST_MAIN creates the application and runs each private slot in turn; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestSecondHour)
#include "tst_secondhour.moc"
