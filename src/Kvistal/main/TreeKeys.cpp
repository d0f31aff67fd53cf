#include "TreeKeys.h"

#include <QKeyEvent>
#include <QTimer>
#include <QTreeView>

TTreeKeys::TTreeKeys(QTreeView *view, std::function<bool()> mayChoose, QObject *parent)
    : QObject(parent), m_view(view), m_mayChoose(std::move(mayChoose))
{
    setObjectName(QStringLiteral("TreeKeys"));
    view->installEventFilter(this);
}

bool TTreeKeys::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_view || event->type() != QEvent::KeyPress)
        return false;
    const auto *key = static_cast<QKeyEvent *>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        const QModelIndex current = m_view->currentIndex();
        if (!m_mayChoose())
            Q_EMIT refused();
        else if (current.isValid())
            Q_EMIT chooseRequested(current);
        return true;
    }
    // A letter moves the view to the row whose name begins with what was typed; that row is
    // then chosen as an arrow key chooses it.
    const bool typing = !key->text().isEmpty() && key->text().at(0).isPrint() &&
                        !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    switch (typing ? int(Qt::Key_Down) : key->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        if (!m_mayChoose()) {
            Q_EMIT refused();
            return true;
        }
        const QPersistentModelIndex before = m_view->currentIndex();
        // The view moves its current row after this filter; the row it lands on is chosen.
        QTimer::singleShot(0, this, [this, before] {
            const QModelIndex now = m_view->currentIndex();
            if (now.isValid() && now != before)
                Q_EMIT chooseRequested(now);
        });
        return false;
    }
    default:
        return false;
    }
}
