// Edit mode: the password, saving the details form and removing a person.

#include "Guarded.h"
#include "KvWidgets.h"
#include "Names.h"
#include "Relatives.h"
#include "THform.h"
#include "Win1252.h"

#include <QAction>
#include <QTableWidget>
#include <QTreeView>

bool THform::Lsenord1Click()
{
    for (;;) {
        const QString prompt = !m_tree.StoredPassword.isEmpty()
                                   ? QStringLiteral("Lösenord för att lägga in mer !")
                                   : QStringLiteral("Lägg in ett lösenord för att lägga in mer !");
        const QString entry = AskText(false, prompt, QString());
        if (LastKey() == KeyEsc)
            return false;
        const QByteArray scrambled = ScrambledBytes(entry);
        if (!m_tree.StoredPassword.isEmpty()) {
            if (scrambled != m_tree.StoredPassword) {
                if (AskYesNo(QStringLiteral("Fel lösenord ! prova igen ?"), 0))
                    continue;
                return false;
            }
            SGrid->hide();
            EditMode = true;
            Backup1->setEnabled(true);
            Bytalsen->setEnabled(true);
            Hlplabel->setText(QStringLiteral("Klicka på den det gäller\nKlicka på denna = Återgå"));
            Hlplabel->adjustSize();
            Hlplabel->move(TreeView1->x() + TreeView1->width() + 10, BildtextL->y() + 30);
            ShowClickMenu(1);
            ShowMediaArea(false);
            return true;
        }
        EditMode = true;
        Backup1->setEnabled(true);
        m_tree.StoredPassword = scrambled;
        TreeChanged = true;
        Bytalsen->setEnabled(false);
        return true;
    }
}

void THform::BytalsenClick()
{
    if (!AskYesNo(QStringLiteral("Ok att byta lösenord ?\n\r Du måste först ange det gamla !"), 0))
        return;
    // The old password must be given now, also by someone already in edit mode.
    if (!Lsenord1Click() || !EditMode)
        return;
    const QByteArray old = m_tree.StoredPassword;
    m_tree.StoredPassword.clear();
    if (!Lsenord1Click()) {
        // No new password given: the old one stays, so the tree is never left open.
        m_tree.StoredPassword = old;
    }
    EditMode = false;
}

bool THform::CheckDetailFields()
{
    for (TLabeledEdit *field : std::as_const(DetailFields)) {
        QChar bad;
        QString refusal;
        if (!kv::fitsWin1252(field->text(), &bad))
            refusal = kv::win1252RefusalMessage(bad);
        else if (field->FieldTag != 0 && field->text().contains(QChar(0x00DB)))
            refusal = QStringLiteral("Tecknet \"Û\" kan inte stå i ett namn i släktträdet.");
        if (!refusal.isEmpty()) {
            ShowMessage(refusal);
            field->setFocus();
            return false;
        }
    }
    return true;
}

void THform::SaveDetails()
{
    TreeChanged = true;
    DrawingSwitch = true;
    const auto text = [this](int i) {
        return i < DetailFields.size() ? DetailFields[i]->text() : QString();
    };
    QList<kv::NameField> names;
    for (int i = 3; i < DetailFields.size(); ++i)
        names << kv::NameField{DetailFields[i]->FieldTag, DetailFields[i]->text()};
    const kv::SaveDetailsResult result = kv::SaveDetails(
        m_tree, CurrentNodeIndex, {text(0), text(1), text(2)}, names, ChildCount, SiblingCount);
    FreeDetailFields();
    TreeView1->expandAll();
    DrawingSwitch = false;
    TreeView1->viewport()->update();
    if (!result.notAdded.isEmpty()) {
        ShowMessage(QStringLiteral("Alla 200 nummer för personer är upptagna, så dessa kunde "
                                   "inte läggas in:\n\r") +
                    result.notAdded.join(QStringLiteral(", ")));
    }
}

void THform::TabortPersClick()
{
    QStandardItem *node = m_tree.nodeAt(CurrentNodeIndex);
    if (!node)
        return;
    if (CurrentNodeIndex == 0) {
        ShowMessage(QStringLiteral("Du kan inte ta bort ") + node->text());
        return;
    }
    if (kv::FamilyTree::imageIndexOf(node) == 0)
        return; // a heading goes only with its last person
    const QString question = kv::cutShort(
        QStringLiteral("OK ? att ta bort ") + node->text() + QStringLiteral(" ?") +
        QStringLiteral("\n\r") + QStringLiteral(" Allt inlagt under ") + node->text() +
        QStringLiteral(" tas bort"));
    if (!AskYesNo(question, 0))
        return;
    DrawingSwitch = true;
    kv::RemoveNode(m_tree, CurrentNodeIndex, DataFolder());
    TreeChanged = true;
    CurrentNodeIndex = 0;
    AnniversaryIndex = 0;
    CurrentName = m_tree.nodeAt(0)->text();
    CurrentNameGenitive = kv::MakeGenitive(CurrentName);
    TreeView1->setCurrentIndex(m_tree.nodeAt(0)->index());
    DrawingSwitch = false;
    TreeView1->viewport()->update();
    NodeKind = 0;
    NodeNumber = 0;
    NodeFolder = kv::NodeFolderOf(DataFolder(), 0);
    Texten->setText(CurrentName);
    FreeDetailFields();
    ShowClickMenu(1);
}
