// Edit mode through the prompt service: the password, the edit menu, a whole round of
// entering a family, and removing a person, checked on the files written at close.

#include "KvWidgets.h"
#include "MainWindowFixture.h"
#include "Scramble.h"
#include "ScriptedPrompts.h"

#include <QAction>
#include <QTextBrowser>

namespace
{

// Expected prompt texts; the \n\r pairs belong to the texts and are kept exactly as they stand,
// and the first-start message names the owner "Åsa" as the password.
const QString FirstStartMessage = QStringLiteral(
    "Eftersom det är första gången så är \n\rett lösenord inlagt för att uppdatera.\n\r"
    "Lösenordet är ditt förnamn \"Åsa\"\n\rDu är redan inne i uppdateringar så just nu\n\r"
    "behövs inte lösenordet.");
const QString AskPassword = QStringLiteral("Lösenord för att lägga in mer !");
const QString PromptNewPassword = QStringLiteral("Lägg in ett lösenord för att lägga in mer !");
const QString PromptRepeat = QStringLiteral("Skriv samma lösenord en gång till !");

// Builds a whole Ndata.dat image of 9664 zero bytes with the given bytes written over the bytes
// from offset 202 on. The replaced length equals password.size(), so the size stays 9664; for
// example, a six-byte scrambled password fills offsets 202 to 207 and nothing else.
QByteArray table(const QByteArray &password)
{
    QByteArray t(9664, '\0');
    t.replace(202, password.size(), password);
    return t;
}

} // namespace

class TestEditMode : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Two wrong passwords: after the first, "yes" to trying again brings the password prompt back;
    // after the second, "no" gives up. Giving up must leave the window as it was: no edit mode, no
    // backup, an empty click menu and an unchanged tree.
    void wrongPasswordThenNo()
    {
        MainWindowFixture fx;
        // A store with the root only, and a password file holding just the scrambled "hemlig", so
        // neither scripted answer can match.
        QVERIFY(fx.writeStore({QStringLiteral("Åsa")}));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table(kv::ScrambleText("hemlig"))));
        ScriptedPrompts prompts;
        prompts.text(AskPassword, {QStringLiteral("fel!")})
            .question(QStringLiteral("Fel lösenord ! prova igen ?"), true)
            .text(AskPassword, {QStringLiteral("fel igen")})
            .question(QStringLiteral("Fel lösenord ! prova igen ?"), false);
        fx.start();
        THform &w = *fx.window;
        Act(w, "Lsenord1")->trigger();
        QVERIFY(prompts.done());
        QVERIFY(!w.State().EditMode());
        QVERIFY(!Act(w, "Backup1")->isEnabled());
        QVERIFY(Panel<TClickMenuPanel>(w)->buttons().isEmpty());
        QVERIFY(!w.State().TreeChanged());
    }

    // Both rows are shorter than the four characters firstPasswordIsStored requires of a typed new
    // password. The first-start password, the owner's first name, is still accepted.
    void shortFirstNameOpensEditModeAfterARestart_data()
    {
        QTest::addColumn<QString>("owner");
        QTest::newRow("two letters") << QStringLiteral("Bo");
        QTest::newRow("three letters") << QStringLiteral("Åsa");
    }

    // The same fixture is started twice, so the second start reads what the first one wrote when
    // its window closed.
    void shortFirstNameOpensEditModeAfterARestart()
    {
        QFETCH(QString, owner);
        MainWindowFixture fx;
        {
            ScriptedPrompts prompts;
            // The first start shows the first-start box with the owner's name put in for %1, and
            // the decoder question is answered "no". The block ends this script before the second
            // one is made.
            prompts
                .box(QStringLiteral("Eftersom det är första gången så är \n\rett lösenord "
                                    "inlagt för att uppdatera.\n\rLösenordet är ditt förnamn "
                                    "\"%1\"\n\rDu är redan inne i uppdateringar så just "
                                    "nu\n\rbehövs inte lösenordet.")
                         .arg(owner))
                .question(DecoderQuestion, false);
            fx.start(owner);
            // Closing must succeed, so that the files are written before the restart.
            QVERIFY(fx.window->close());
            QVERIFY(prompts.done());
        }
        // The next start asks for the password, and the first name given opens edit mode.
        ScriptedPrompts prompts;
        prompts.text(AskPassword, {owner});
        fx.start(owner);
        Act(*fx.window, "Lsenord1")->trigger();
        // On failure, the prompt script's own explanation is printed.
        QVERIFY2(prompts.done(), qPrintable(prompts.failure()));
        QVERIFY(fx.window->State().EditMode());
    }

    void headingChosenHidesTheRemoveButton()
    {
        // Entering edit mode with a heading chosen offers no " Ta bort … " of anyone.
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(
            {QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"), QStringLiteral("\t\tAnna|1001")}));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table(kv::ScrambleText("hemlig"))));
        ScriptedPrompts prompts;
        prompts.text(AskPassword, {QStringLiteral("hemlig")});
        fx.start();
        THform &w = *fx.window;
        // Choosing Anna first and then her heading leaves the heading as the current node when
        // edit mode opens.
        fx.clickNode(2); // Anna
        fx.clickNode(1); // her heading
        Act(w, "Lsenord1")->trigger();
        QVERIFY(prompts.done());
        QVERIFY(w.State().EditMode());
        // Compare rightPasswordOpensTheEditMenu, where a chosen person shows this button.
        QVERIFY(!Ctl<TClickButton>(w, "TabortPers")->isVisible());
    }

    // Return in a count field other than the last moves on and stays in the counts step. Return in
    // the last field acts as " Fortsätt " and leaves the counts step for the details form.
    void enterInTheLastCountGoesOn()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa")}));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table(kv::ScrambleText("hemlig"))));
        ScriptedPrompts prompts;
        prompts.text(AskPassword, {QStringLiteral("hemlig")});
        fx.start();
        THform &w = *fx.window;
        Act(w, "Lsenord1")->trigger();
        // The edit menu's family item opens the counts form.
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::EditUpdateFamily]);
        QVERIFY(w.State().CountsStep());
        const QList<TLabeledEdit *> counts = Panel<TDetailFormsPanel>(w)->fields();
        QCOMPARE(counts.size(), 2); // the root's children and siblings
        QTest::keyClicks(counts[0], QStringLiteral("1"));
        QTest::keyClick(counts[0], Qt::Key_Return); // the first count: on to the next
        QVERIFY(w.State().CountsStep());
        QTest::keyClicks(counts[1], QStringLiteral("2"));
        QTest::keyClick(counts[1], Qt::Key_Return); // the last: " Fortsätt "
        // QTRY_VERIFY keeps processing events until the step has changed or it times out, so the
        // check does not depend on the step changing at once.
        QTRY_VERIFY(!w.State().CountsStep());
        // " Spara " among the captions shows that the details form is up.
        QVERIFY(captions(w).contains(QStringLiteral(" Spara ")));
        QVERIFY(prompts.done());
    }

    void rightPasswordOpensTheEditMenu()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore(
            {QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"), QStringLiteral("\t\tAnna|1001")}));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table(kv::ScrambleText("hemlig"))));
        ScriptedPrompts prompts;
        prompts.text(AskPassword, {QStringLiteral("hemlig")});
        fx.start();
        THform &w = *fx.window;
        fx.clickNode(2);
        Act(w, "Lsenord1")->trigger();
        QVERIFY(prompts.done());
        QVERIFY(w.State().EditMode());
        QVERIFY(Act(w, "Backup1")->isEnabled());
        // The help context is 71 in edit mode and 81 after leaving it.
        QCOMPARE(w.HelpContext(), 71);
        QCOMPARE(captions(w), (QStringList{QStringLiteral(" Uppdatera släkten "),
                                           QStringLiteral(" Texter, bilder m.m. "),
                                           QStringLiteral(" Hämta porträtt som ska visas "),
                                           QStringLiteral(" Avbryt uppdateringar "),
                                           QStringLiteral(" Klicka på den du avser ")}));
        QVERIFY(Ctl<TClickButton>(w, "TabortPers")->isVisible());
        // The caption holds the chosen person's name with one leading and two trailing spaces, and
        // it must match exactly.
        QCOMPARE(Ctl<TClickButton>(w, "TabortPers")->text(), QStringLiteral(" Ta bort Anna  "));
        QVERIFY(!Ctl<QTextBrowser>(w, "RView")->isVisible());
        // The portrait item and the last label keep the menu.
        click(Panel<TClickMenuPanel>(w)->buttons()[4]);
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 5);
        // In edit mode the root hides the remove button; a person shows it.
        fx.clickNode(0);
        QVERIFY(!Ctl<TClickButton>(w, "TabortPers")->isVisible());
        fx.clickNode(2);
        QVERIFY(Ctl<TClickButton>(w, "TabortPers")->isVisible());
        // " Avbryt uppdateringar " leaves edit mode, and the backup with it.
        click(Panel<TClickMenuPanel>(w)->buttons()[3]);
        QVERIFY(!w.State().EditMode());
        QVERIFY(!Act(w, "Backup1")->isEnabled());
        QCOMPARE(w.HelpContext(), 81);
        // With edit mode gone, the menu is empty, as the existing comment explains.
        QVERIFY(Panel<TClickMenuPanel>(w)->buttons().isEmpty()); // one anniversary: no chooser
    }

    // No Ndata.dat at all means no password. The first trigger walks the new-password dialogue and
    // opens edit mode without asking for a password.
    void firstPasswordIsStored()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa")})); // no Ndata.dat: no password yet
        ScriptedPrompts prompts;
        // Too short is said and keeps the box open; typed differently the second time, it is
        // asked anew.
        prompts.text(PromptNewPassword, {QStringLiteral("ab"), QStringLiteral("abcd")})
            .box(QStringLiteral("Lösenordet är för kort.\n\rDet ska vara minst 4 tecken."))
            .text(PromptRepeat, {QStringLiteral("abce")})
            .box(QStringLiteral("Lösenorden var inte lika. Försök igen."))
            .text(PromptNewPassword, {QStringLiteral("abcd")})
            .text(PromptRepeat, {QStringLiteral("abcd")})
            .text(AskPassword, {QStringLiteral("abcd")});
        fx.start();
        THform &w = *fx.window;
        Act(w, "Lsenord1")->trigger();
        QVERIFY(w.State().EditMode());
        QVERIFY(Act(w, "Backup1")->isEnabled());
        // Changing the password is not offered right after the first one has been set.
        QVERIFY(!Act(w, "Bytalsen")->isEnabled());
        // The new password is on disk at once, not only at close.
        QVERIFY(!w.State().TreeChanged());
        // Only four bytes from offset 202 are compared, against the first four bytes of the
        // scrambled "abcd", and the tree is not marked changed. Together these show that the
        // password reached the file without a close.
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))).mid(202, 4),
                 kv::ScrambleText("abcd").left(4));
        // Edit mode is on, but no menu is shown until the password has been asked for.
        QVERIFY(Panel<TClickMenuPanel>(w)->buttons().isEmpty());
        // The trigger consumes the last scripted prompt, the request for "abcd", and brings up the
        // five-item menu.
        Act(w, "Lsenord1")->trigger(); // now it asks for the password just set
        QVERIFY(prompts.done());
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 5);
        QVERIFY(w.close());
        // At close the whole file equals a fresh table, so nothing besides the password was
        // written.
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), table(kv::ScrambleText("abcd")));
    }

    // One script drives three password changes in a row: a full change from "gammal" to "nytt!", a
    // change given up at the new password, and a change given up at the old one. Each ends with
    // its own message box.
    void changePassword()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa")}));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), table(kv::ScrambleText("gammal"))));
        ScriptedPrompts prompts;
        const QString ask =
            QStringLiteral("Ok att byta lösenord ?\n\r Du måste först ange det gamla !");
        // Each round opens with the same yes/no question and then asks for the current password.
        // "Giving up" is scripted with no text and the final true argument.
        prompts.question(ask, true)
            .text(AskPassword, {QStringLiteral("gammal")})
            .text(PromptNewPassword, {QStringLiteral("nytt!")})
            .text(PromptRepeat, {QStringLiteral("nytt!")})
            .message(QStringLiteral("Lösenordet är bytt.\n\rDet nya gäller från och med nu."))
            // Giving up at the new password keeps the old one, and says so.
            .text(AskPassword, {QStringLiteral("nytt!")})
            .question(ask, true)
            .text(AskPassword, {QStringLiteral("nytt!")})
            .text(PromptNewPassword, {}, true)
            .message(QStringLiteral("Lösenordet är inte bytt.\n\rDet gamla gäller som förut."))
            // Giving up at the old password is said too.
            .question(ask, true)
            .text(AskPassword, {}, true)
            .message(QStringLiteral("Lösenordet är inte bytt.\n\rDet gamla gäller som förut."));
        fx.start();
        THform &w = *fx.window;
        Act(w, "Bytalsen")->trigger();
        // StoredPassword holds the scrambled form, so it is compared against kv::ScrambleText
        // rather than the plain text.
        QCOMPARE(w.Tree().StoredPassword, kv::ScrambleText("nytt!"));
        QVERIFY(!w.State().EditMode());
        QVERIFY(!Act(w, "Backup1")->isEnabled());
        // Changing the password does not open edit mode or the backup.
        QVERIFY(!Act(w, "Bytalsen")->isEnabled()); // until the new password has been used
        Act(w, "Lsenord1")->trigger();
        QVERIFY(Act(w, "Bytalsen")->isEnabled());
        Act(w, "Bytalsen")->trigger();
        QCOMPARE(w.Tree().StoredPassword, kv::ScrambleText("nytt!"));
        Act(w, "Bytalsen")->trigger();
        QCOMPARE(w.Tree().StoredPassword, kv::ScrambleText("nytt!"));
        // On failure, both the script's explanation and the full log of prompts shown are printed,
        // one per line.
        QVERIFY2(prompts.done(), qPrintable(prompts.failure() + QLatin1Char('\n') +
                                            prompts.log.join(QLatin1Char('\n'))));
        QVERIFY(w.close());
        // After the two given-up rounds, the file at close still holds "nytt!".
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), table(kv::ScrambleText("nytt!")));
    }

    void wholeRoundOfEntering()
    {
        // First start; the counts form opens by itself. Two children and a sibling, a
        // spouse, a mother and a father; then the files at close.
        MainWindowFixture fx;
        ScriptedPrompts prompts;
        // With no store, the first start shows the first-start box. The decoder question is
        // answered "no", and the counts form comes up unasked.
        prompts.box(FirstStartMessage).question(DecoderQuestion, false);
        fx.start();
        THform &w = *fx.window;
        QVERIFY(w.State().CountsStep());
        // Two children and one sibling are entered; " Fortsätt " is menu button 1 here.
        Panel<TDetailFormsPanel>(w)->fields()[0]->setText(QStringLiteral("2"));
        Panel<TDetailFormsPanel>(w)->fields()[1]->setText(QStringLiteral("1"));
        click(Panel<TClickMenuPanel>(w)->buttons()[1]); // " Fortsätt "
        // 1 + 6 + 2 + 1 follows the entries below: seven fields for the root and the spouse,
        // mother and father, then two children and one sibling.
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields().size(), 1 + 6 + 2 + 1);
        // The third field is left empty. Lower-case input is written with each word capitalized:
        // "anna maria" becomes "Anna Maria" and "lärare på ön" becomes "Lärare På Ön".
        const QStringList entries{
            QStringLiteral("Åsa"),          QStringLiteral("1950-05-01"), QString(),
            QStringLiteral("lärare på ön"), QStringLiteral("bo"),         QStringLiteral("karin"),
            QStringLiteral("erik"),         QStringLiteral("anna maria"), QStringLiteral("per"),
            QStringLiteral("lisa")};
        for (int i = 0; i < entries.size(); ++i)
            Panel<TDetailFormsPanel>(w)->fields()[i]->setText(entries[i]);
        click(Panel<TClickMenuPanel>(w)->buttons()[1]); // " Spara "
        QVERIFY(Panel<TDetailFormsPanel>(w)->fields().isEmpty());
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 5); // back at the edit menu
        QVERIFY(prompts.done());
        QVERIFY(w.close());

        // In the expected store, headings carry 0. "Mor" and "Far" sit at the top level beside the
        // root, not under it. The persons' numbers end in 001 to 006 in the order the lines are
        // written, not the order they were typed: Bo, typed first, gets 3001 and Karin, typed
        // second, 4005.
        QByteArray store = "\xC5sa\r\n"
                           "\tGift med/Sambo\xDB"
                           "0\r\n\t\tBo\xDB"
                           "3001\r\n"
                           "\tBarn\xDB"
                           "0\r\n\t\tAnna Maria\xDB"
                           "1002\r\n\t\tPer\xDB"
                           "1003\r\n"
                           "\tSyskon\xDB"
                           "0\r\n\t\tLisa\xDB"
                           "2004\r\n"
                           "Mor\xDB"
                           "0\r\n\tKarin\xDB"
                           "4005\r\n"
                           "Far\xDB"
                           "0\r\n\tErik\xDB"
                           "5006\r\n";
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), store);
        QByteArray expected(9664, '\0');
        // One byte is set for each of the six numbers used in Noder.dat. In removeAPerson such
        // bytes are cleared again when their persons go.
        for (int n = 1; n <= 6; ++n)
            expected[n] = char(n);
        expected.replace(202, 3, kv::ScrambleText("\xC5sa"));
        // Each text is preceded by its length: 0x0a is 10, the length of "1950-05-01", and 0x0c is
        // 12, the length of "Lärare På Ön". The empty third field writes nothing.
        expected.replace(217, 11,
                         QByteArray("\x0a"
                                    "1950-05-01"));
        expected.replace(217 + 26, 13,
                         QByteArray("\x0c"
                                    "L\xE4rare P\xE5 \xD6n"));
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), expected);
    }

    void nameThatCannotBeStored()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa")}));
        ScriptedPrompts prompts;
        // The only prompt expected is the refusal built for the character U+0142.
        prompts.box(kv::win1252RefusalMessage(QChar(0x0142)));
        fx.start();
        THform &w = *fx.window;
        // Edit mode is switched on directly on the session, with no password prompt, and the
        // counts form is opened by hand.
        w.Session().setEditMode(true);
        w.ShowCountsForm();
        // With both counts left empty, " Fortsätt " gives a details form of just 1 + 6 fields.
        click(Panel<TClickMenuPanel>(w)->buttons()[kv::DetailsSaveOrGoOn]); // " Fortsätt "
        QVERIFY(!w.State().CountsStep());
        // Field 4 is the spouse's, as wholeRoundOfEntering shows. "Paweł" holds U+0142, the
        // character the refusal names.
        Panel<TDetailFormsPanel>(w)->fields()[4]->setText(QStringLiteral("Paweł"));
        click(Panel<TClickMenuPanel>(w)->buttons()[1]);
        QVERIFY(prompts.done());
        QCOMPARE(Panel<TDetailFormsPanel>(w)->fields().size(),
                 1 + 6); // the form stays, nothing was saved
        // Nothing was saved, so the tree still has only the root.
        QCOMPARE(w.Tree().nodeCount(), 1);
    }

    void removeAPerson()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa"), QStringLiteral("\tBarn|0"),
                               QStringLiteral("\t\tAnna|1001"), QStringLiteral("\t\t\tBarn|0"),
                               QStringLiteral("\t\t\t\tLo|1002")}));
        // Bytes 1 and 2 are set for Anna's and Lo's numbers, 1001 and 1002. A text file is also
        // put under Nod2 so the test can check that the folder goes.
        QByteArray t = table(kv::ScrambleText("hemlig"));
        t[1] = 1;
        t[2] = 2;
        QVERIFY(WriteFile(fx.data(QStringLiteral("Ndata.dat")), t));
        QVERIFY(WriteFile(fx.data(QStringLiteral("Nod2/bem0/Text.txt")), "x"));
        ScriptedPrompts prompts;
        // The same question is scripted twice. "No" keeps all five nodes and "yes" removes Anna
        // with everything under her.
        prompts.text(AskPassword, {QStringLiteral("hemlig")})
            .question(QStringLiteral("OK ? att ta bort Anna ?\n\r Allt inlagt under Anna tas bort"),
                      false)
            .question(QStringLiteral("OK ? att ta bort Anna ?\n\r Allt inlagt under Anna tas bort"),
                      true);
        fx.start();
        THform &w = *fx.window;
        Act(w, "Lsenord1")->trigger();
        fx.clickNode(2);
        click(Ctl<TClickButton>(w, "TabortPers"));
        QCOMPARE(w.Tree().nodeCount(), 5);
        click(Ctl<TClickButton>(w, "TabortPers"));
        QVERIFY(prompts.done());
        // Only the root is left, so the "Barn" headings under the root and under Anna go as well.
        QCOMPARE(w.Tree().nodeCount(), 1);
        // The root becomes the current node, and the edit menu is back.
        QCOMPARE(w.State().CurrentNodeIndex(), 0);
        QCOMPARE(w.State().CurrentName(), QStringLiteral("Åsa"));
        QCOMPARE(Panel<TClickMenuPanel>(w)->buttons().size(), 5);
        QVERIFY(!QDir(fx.data(QStringLiteral("Nod2"))).exists());
        QVERIFY(w.close());
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Noder.dat"))), QByteArray("\xC5sa\r\n"));
        // At close, bytes 1 and 2 are zero again: the file equals the plain password table.
        QCOMPARE(ReadFile(fx.data(QStringLiteral("Ndata.dat"))), table(kv::ScrambleText("hemlig")));
    }

    void rootCannotBeRemoved()
    {
        MainWindowFixture fx;
        QVERIFY(fx.writeStore({QStringLiteral("Åsa")}));
        ScriptedPrompts prompts;
        prompts.box(QStringLiteral("Du kan inte ta bort Åsa"));
        fx.start();
        // The signal is emitted directly, without edit mode, while the root is current. The
        // handler must refuse with a box and remove nothing, even though the button is hidden for
        // the root.
        Q_EMIT Panel<TClickMenuPanel>(*fx.window)->removeClicked();
        QVERIFY(prompts.done());
        QCOMPARE(fx.window->Tree().nodeCount(), 1);
    }
};

QTEST_MAIN(TestEditMode)
#include "tst_editmode.moc"
