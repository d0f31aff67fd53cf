#pragma once
// Opens a link activated in an anniversary's text, after the checks of CheckTextLink: a
// refused target is told and never handed to the opener; a document outside the family's
// data folder is opened only when the user says yes.

#include <QString>
#include <QUrl>

#include <functional>

// `opener` hands a target to the desktop. True when it was handed over.
bool OpenTextLink(const QUrl &target, const QString &dataFolder,
                  const std::function<bool(const QUrl &)> &opener);
