#pragma once
// What a window opened for the chosen person needs to know: the person's names and the
// folders of the person and of the current anniversary. The main window hands it over as a
// value; a window never reaches back into the main window.

#include "DataFolder.h"

#include <QString>

#include <functional>

namespace kv {

struct NodeContext
{
    QString programFolder;     // the installation
    QString dataFolder;        // <program>/Kvdata
    QString nodeFolder;        // <data>/Nod<N>
    QString anniversaryFolder; // <node>/bem<k>
    int nodeNumber = 0;
    int nodeKind = 0; // 0 root or heading, 1 child, 2 sibling, 3 spouse, 4 mother, 5 father
    int anniversaryIndex = 0;
    QString name;         // the node's text (the owner's first name for the root)
    QString nameGenitive; // MakeGenitive(name)
    QString fullName;     // the name shown on the card (the owner's full name for the root)
    QString anniversaryTitle; // empty for the general anniversary

    QString portraitFile() const
    {
        return nodeFolder + QLatin1Char('/') + QString::number(nodeNumber) + QStringLiteral(".jpg");
    }
    QString pictureFolder() const { return anniversaryFolder + QStringLiteral("/Bilder"); }
    QString filmFolder() const { return anniversaryFolder + QStringLiteral("/filmer"); }
    QString soundFolder() const { return anniversaryFolder + QStringLiteral("/ljud"); }
};

// Called by a window when it has changed the family's data (the tree is then saved).
using TreeChangedCallback = std::function<void()>;

} // namespace kv
