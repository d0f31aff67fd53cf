#pragma once
// File dialogs of both programs go through here, so that tests can answer them.

#include <QString>
#include <QStringList>

class QWidget;

struct FileDialogRequest {
    enum Type { Open, Save, Folder, OpenMany };
    Type type = Open;
    QString title;
    QString folder;
    QString filter;
};

class FileDialogAnswerer
{
public:
    virtual ~FileDialogAnswerer() = default;
    // The chosen path, or an empty text for Cancel. For OpenMany the chosen paths, one a
    // line, in the order they were chosen.
    virtual QString answerFileDialog(const FileDialogRequest &request) = 0;
};

void SetFileDialogAnswerer(FileDialogAnswerer *answerer);

QString AskOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &filter);
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &filter);
// Several files at once, in the order they were chosen; empty for Cancel.
QStringList AskOpenFileNames(QWidget *parent, const QString &title, const QString &folder,
                             const QString &filter);
QString AskFolder(QWidget *parent, const QString &title, const QString &folder);
