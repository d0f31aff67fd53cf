#pragma once
// The program's help: a Swedish text beside the program (kvistal-hjalp.html) shown in a
// window of its own, opened at the part that fits where the user is.

#include <QDialog>
#include <QString>

#include <functional>

class QTextBrowser;

// Where the help opens for a help context: 81 the normal view, 71 the edit menu, 51 the
// media editing menu, 41 the text editor; an empty text (the beginning) for any other.
QString HelpAnchorFor(int helpContext);

class TProgramHelp : public QDialog
{
    Q_OBJECT
public:
    explicit TProgramHelp(QWidget *parent = nullptr);
    ~TProgramHelp() override;
    // Reads the help file; false when it cannot be read.
    bool loadFile(const QString &path);
    void showPart(const QString &anchor);
    QTextBrowser *Hjalptext;
};

// Opens the help (one window, brought to the front when already open) at the part for
// `helpContext`. A missing help file is reported with a Swedish message.
void ShowProgramHelp(const QString &programFolder, int helpContext, QWidget *parent);
// What F1 in the text editor does: the help at the part about texts, beside the editor.
std::function<void(QWidget *)> TextsHelp(const QString &programFolder);
