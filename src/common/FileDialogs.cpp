#include "FileDialogs.h"

#include <QFileDialog>

namespace
{
FileDialogAnswerer *g_answerer = nullptr;

QString ask(QWidget *parent, const FileDialogRequest &r)
{
    if (g_answerer)
        return g_answerer->answerFileDialog(r);
    switch (r.type) {
    case FileDialogRequest::Open:
        return QFileDialog::getOpenFileName(parent, r.title, r.folder, r.filter);
    case FileDialogRequest::Save:
        return QFileDialog::getSaveFileName(parent, r.title, r.folder, r.filter);
    case FileDialogRequest::Folder:
        return QFileDialog::getExistingDirectory(parent, r.title, r.folder);
    case FileDialogRequest::OpenMany:
        break; // AskOpenFileNames asks the dialog itself
    }
    return QString();
}
} // namespace

void SetFileDialogAnswerer(FileDialogAnswerer *answerer)
{
    g_answerer = answerer;
}

QString AskOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &filter)
{
    return ask(parent, {FileDialogRequest::Open, title, folder, filter});
}

QString AskSaveFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &filter)
{
    return ask(parent, {FileDialogRequest::Save, title, folder, filter});
}

QStringList AskOpenFileNames(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter)
{
    const FileDialogRequest request{FileDialogRequest::OpenMany, title, folder, filter};
    if (g_answerer)
        return g_answerer->answerFileDialog(request).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    return QFileDialog::getOpenFileNames(parent, title, folder, filter);
}

QString AskFolder(QWidget *parent, const QString &title, const QString &folder)
{
    return ask(parent, {FileDialogRequest::Folder, title, folder, QString()});
}
