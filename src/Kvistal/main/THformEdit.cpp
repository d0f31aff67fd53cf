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
        // Only a password being chosen must have four characters; the one in force is
        // taken as it was chosen (the first one is the owner's first name, e.g. "Bo").
        const QString entry = m_tree.StoredPassword.isEmpty() ? AskNewPassword(prompt)
                                                              : AskText(false, prompt, QString());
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
            m_state.EnterEditMode();
            Backup1->setEnabled(true);
            Bytalsen->setEnabled(true);
            Hlplabel->setText(QStringLiteral("Klicka på den det gäller\nKlicka på denna = Återgå"));
            Hlplabel->adjustSize();
            Hlplabel->move(TreeView1->x() + TreeView1->width() + 10, BildtextL->y() + 30);
            ShowClickMenu(kv::MenuMode::Edit);
            ShowMediaArea(false);
            return true;
        }
        m_state.EnterEditMode();
        Backup1->setEnabled(true);
        m_tree.StoredPassword = scrambled;
        changeCompleted();
        Bytalsen->setEnabled(false);
        return true;
    }
}

void THform::BytalsenClick()
{
    if (!AskYesNo(QStringLiteral("Ok att byta lösenord ?\n\r Du måste först ange det gamla !"), 0))
        return;
    // The old password must be given now, also by someone already in edit mode.
    if (!Lsenord1Click() || !m_state.EditMode())
        return;
    const QByteArray old = m_tree.StoredPassword;
    m_tree.StoredPassword.clear();
    if (!Lsenord1Click()) {
        // No new password given: the old one stays, so the tree is never left open.
        m_tree.StoredPassword = old;
    }
    // A new password was saved where it was set (a failure said once, there); the old one
    // kept changes nothing on disk.
    // Back to the view, with the chosen person's own anniversaries, as after
    // " Avbryt uppdateringar ": no edit menu is left standing outside edit mode.
    ReturnToView();
}

bool THform::CheckDetailFields()
{
    for (TLabeledEdit *field : std::as_const(m_detailFields)) {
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
    m_state.MarkTreeChanged();
    m_drawingSwitch = true;
    const auto text = [this](int i) {
        return i < m_detailFields.size() ? m_detailFields[i]->text() : QString();
    };
    QList<kv::NameField> names;
    for (int i = 3; i < m_detailFields.size(); ++i)
        names << kv::NameField{m_detailFields[i]->FieldTag, m_detailFields[i]->text()};
    const QStandardItem *person = m_tree.nodeAt(m_state.CurrentNodeIndex());
    const kv::SaveDetailsResult result =
        kv::SaveDetails(m_tree, m_state.CurrentNodeIndex(), {text(0), text(1), text(2)}, names,
                        m_childCount, m_siblingCount);
    // A mother or father is entered under the node before the person, which may move him.
    m_state.MoveChosenNode(m_tree.positionOf(person));
    if (person)
        TreeView1->setCurrentIndex(person->index());
    FreeDetailFields();
    TreeView1->expandAll();
    m_drawingSwitch = false;
    TreeView1->viewport()->update();
    if (!result.notAdded.isEmpty()) {
        ShowMessage(QStringLiteral("Alla 200 nummer för personer är upptagna, så dessa kunde "
                                   "inte läggas in:\n\r") +
                    result.notAdded.join(QStringLiteral(", ")));
    }
    changeCompleted();
}

void THform::TabortPersClick()
{
    QStandardItem *node = m_tree.nodeAt(m_state.CurrentNodeIndex());
    if (!node)
        return;
    if (m_state.CurrentNodeIndex() == 0) {
        ShowMessage(QStringLiteral("Du kan inte ta bort ") + node->text());
        return;
    }
    if (kv::FamilyTree::imageIndexOf(node) == 0)
        return; // a heading goes only with its last person
    const QString question =
        kv::cutShort(QStringLiteral("OK ? att ta bort ") + node->text() + QStringLiteral(" ?") +
                     QStringLiteral("\n\r") + QStringLiteral(" Allt inlagt under ") + node->text() +
                     QStringLiteral(" tas bort"));
    // Persons who stand beside the removed one and go with it are named in the question; when
    // their names do not fit it, they stay: nothing goes that the question did not name.
    const kv::RemovalPlan plan = kv::PlanRemoval(m_tree, m_state.CurrentNodeIndex());
    const QString others = plan.othersRemoved.isEmpty()
                               ? QString()
                               : QStringLiteral("\n\r Även ") +
                                     plan.othersRemoved.join(QStringLiteral(", ")) +
                                     QStringLiteral(" tas bort");
    const bool othersNamed =
        !others.isEmpty() && question.size() + others.size() <= kv::ShortTextMax;
    if (!AskYesNo(othersNamed ? question + others : question, 0))
        return;
    m_drawingSwitch = true;
    const QString name = node->text();
    bool parentsLeft = false;
    kv::RemoveNode(m_tree, m_state.CurrentNodeIndex(), m_state.DataFolder(), &parentsLeft,
                   othersNamed);
    if (parentsLeft) {
        const QString why = plan.parentsLeft
                                ? QStringLiteral(",\n\rför där går det inte att se vems de är.")
                                : QStringLiteral(".");
        ShowMessage(QStringLiteral("Mor och far till ") + name +
                    QStringLiteral(" finns kvar i trädet") + why +
                    QStringLiteral("\n\rTa bort dem själv om de ska bort."));
    }
    m_state.MarkTreeChanged();
    m_state.ChooseRoot(kv::FamilyTree::imageIndexOf(m_tree.nodeAt(0)), m_tree.nodeAt(0)->text());
    TreeView1->setCurrentIndex(m_tree.nodeAt(0)->index());
    m_drawingSwitch = false;
    TreeView1->viewport()->update();
    Texten->setText(m_state.CurrentName());
    FreeDetailFields();
    ShowClickMenu(kv::MenuMode::Edit);
    changeCompleted();
}

void THform::changeCompleted()
{
    // What was typed is on disk at once: a crash or a power cut later loses nothing.
    m_state.MarkTreeChanged();
    RunGuarded([this] { SaveTree(); });
}
