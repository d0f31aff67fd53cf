#pragma once
// What needs the desktop session (Qt Gui): kept apart from Platform.h so that a program
// without windows, such as the updater's download, neither links nor loads Qt Gui.

#include <QString>

namespace kvplatform
{

// Opens a document or link with the desktop's default handler. False on failure.
bool OpenDocument(const QString &pathOrUrl);

} // namespace kvplatform
