#pragma once
// A window's children outlive its own destructor body: ~QWidget deletes them later, and
// on the way a child may still emit (a combo box's `activated` while it is hidden, an
// editor's cursor moving as its document goes). Cutting every child's connections to the
// window first keeps its slots from running on a half-destroyed object.

#include <QObject>

inline void DisconnectChildren(QObject *window)
{
    const QList<QObject *> children = window->findChildren<QObject *>();
    for (QObject *child : children)
        QObject::disconnect(child, nullptr, window, nullptr);
}
