#pragma once
// Kvistal's side of "Sök uppdateringar": starting the updater.

#include <QString>

// Starts the updater from `programFolder`, in that folder, with the update folder address
// and the installation's file names. False when it could not be started.
bool StartUpdater(const QString &programFolder, const QString &folderAddress);
