#pragma once
// File dialogs of both programs go through here, so that tests can answer them.

#include <QString>

class QWidget;

struct FileDialogRequest {
    enum Type { Open, Save, Folder };
    Type type = Open;
    QString title;
    QString folder;
    QString filter;
};

class FileDialogAnswerer
{
public:
    virtual ~FileDialogAnswerer() = default;
    // The chosen path, or an empty text for Cancel.
    virtual QString answerFileDialog(const FileDialogRequest &request) = 0;
};

void SetFileDialogAnswerer(FileDialogAnswerer *answerer);

QString AskOpenFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &filter);
QString AskSaveFileName(QWidget *parent, const QString &title, const QString &folder,
                        const QString &filter);
QString AskFolder(QWidget *parent, const QString &title, const QString &folder);
