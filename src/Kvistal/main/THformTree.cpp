// The tree view: a click chooses a person (or a heading) and sets the selection state that
// the card, the menus and the media read.

#include "Guarded.h"
#include "KvWidgets.h"
#include "Names.h"
#include "THform.h"

#include <QAction>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QTreeView>

namespace
{

enum class TreeHit { Nothing, Node, ExpandButton };

// Where a point of the tree lies: on a node's text or indentation, on its expand button,
// or beside the text / below the last node.
TreeHit hitTest(const QTreeView *view, const QPoint &pos, QModelIndex *hit)
{
    const QModelIndex index = view->indexAt(pos);
    if (!index.isValid())
        return TreeHit::Nothing;
    *hit = index;
    const QRect item = view->visualRect(index);
    if (pos.x() < item.left()) {
        const bool onButton =
            pos.x() >= item.left() - view->indentation() && view->model()->hasChildren(index);
        return onButton ? TreeHit::ExpandButton : TreeHit::Node;
    }
    const int textRight =
        item.left() + view->fontMetrics().horizontalAdvance(index.data().toString()) + 6;
    return pos.x() <= textRight ? TreeHit::Node : TreeHit::Nothing;
}

} // namespace

bool THform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == TreeView1->viewport()) {
        switch (event->type()) {
        case QEvent::MouseButtonPress: {
            auto *mouse = static_cast<QMouseEvent *>(event);
            const QPoint pos = mouse->position().toPoint();
            QModelIndex hit;
            // The expand button expands or collapses and chooses nothing.
            if (m_state.ClickMenuMode() != kv::MenuMode::MediaEdit &&
                hitTest(TreeView1, pos, &hit) == TreeHit::ExpandButton) {
                m_treeHint = false;
                SGrid->hide();
                return false;
            }
            RunGuarded([&] { TreeView1MouseDown(pos); });
            return true;
        }
        case QEvent::MouseMove:
            // Dragging with a button down would choose rows by itself.
            return static_cast<QMouseEvent *>(event)->buttons() != Qt::NoButton;
        case QEvent::ToolTip:
            if (m_treeHint) {
                QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(),
                                   QStringLiteral("Detta är bara en rubrik !"), TreeView1);
            } else {
                QToolTip::hideText();
            }
            return true;
        default:
            break;
        }
    }
    if (watched == TreeView1 && event->type() == QEvent::KeyPress) {
        // The arrow keys choose a person as a click does.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            if (m_state.ClickMenuMode() == kv::MenuMode::MediaEdit) {
                RunGuarded([&] { TreeView1MouseDown(QPoint(-1, -1)); }); // says why not
                return true;
            }
            const QModelIndex before = TreeView1->currentIndex();
            QTimer::singleShot(0, this, [this, before] {
                const QModelIndex now = TreeView1->currentIndex();
                if (now.isValid() && now != before)
                    RunGuarded([&] { chooseNode(now); });
            });
            return false; // the view moves its current row
        }
        default:
            break;
        }
    }
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        bool used = true; // a key whose action failed is used up all the same
        RunGuarded([&] { used = GridKeyDown(static_cast<QKeyEvent *>(event)->key()); });
        return used;
    }
    return QMainWindow::eventFilter(watched, event);
}

void THform::TreeView1MouseDown(const QPoint &pos)
{
    if (m_state.ClickMenuMode() == kv::MenuMode::MediaEdit) {
        AskYesNo(QStringLiteral("Du kan inte byta bort ") + m_state.CurrentName() +
                     QStringLiteral(" under \"Texter bilder etc.\" !"),
                 1);
        return;
    }
    m_treeHint = false;
    QToolTip::hideText();
    SGrid->hide();

    QModelIndex index;
    if (!TreeView1->currentIndex().isValid() || hitTest(TreeView1, pos, &index) != TreeHit::Node)
        return;
    chooseNode(index);
}

void THform::chooseNode(const QModelIndex &index)
{
    QStandardItem *node = m_tree.model()->itemFromIndex(index);
    if (!node)
        return;
    Hlplabel->hide();
    TreeView1->setCurrentIndex(index);
    Lsenord1->setEnabled(true);

    if (kv::FamilyTree::imageIndexOf(node) == 0) {
        // A heading is only a heading: the chosen person, the card, the menus and every
        // folder they write to stay with the person whose name is on screen.
        m_treeHint = true; // resting on the tree tells what it is
        if (m_state.EditMode())
            TabortPers->hide(); // the remove button goes with a person's row, never a heading's
        return;
    }
    const int before = m_state.CurrentNodeIndex();
    m_state.ChooseNode(m_tree.positionOf(node), kv::FamilyTree::imageIndexOf(node));
    m_state.SetCurrentName(node->text());
    if (before != m_state.CurrentNodeIndex())
        TreeView1->viewport()->update(); // the chosen person's colour moves with the choice
    TreeView1->setFocus();               // the arrow keys go on from here
    // In view mode the card comes with the anniversary's media below.
    if (m_state.EditMode()) {
        Texten->setText(m_state.CurrentName());
        if (m_state.CurrentNodeIndex() == 0) {
            TabortPers->hide();
        } else {
            TabortPers->setText(QStringLiteral(" Ta bort ") + m_state.CurrentName() +
                                QStringLiteral("  "));
            TabortPers->adjustSize();
            TabortPers->show();
        }
    }
    if (!m_state.EditMode()) {
        SGrid->move(cardLeft(), SGrid->y());
        LoadAnniversaries(true);
        ShowClickMenu(kv::MenuMode::Anniversaries);
        ShowAnniversaryMedia();
    }
}

bool THform::headingInFocus() const
{
    const QModelIndex current = TreeView1->currentIndex();
    return current.isValid() && current.data(kv::ImageIndexRole).toInt() == 0;
}

bool THform::isChosenNode(const QModelIndex &index) const
{
    const QStandardItem *node = m_tree.model()->itemFromIndex(index);
    return node && m_tree.positionOf(node) == m_state.CurrentNodeIndex();
}
