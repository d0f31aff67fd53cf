#include "HelpWindow.h"

#include "CheckedRead.h"
#include "DataFolder.h"
#include "Hrut.h"
#include "InstallPaths.h"
#include "OldCopy.h"
#include "Teardown.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QScrollBar>
#include <QTextBrowser>
#include <QVBoxLayout>

// The help page is a few hundred kilobytes at most.
constexpr qint64 MaxHelpBytes = 16 * 1024 * 1024;

QString HelpAnchorFor(int helpContext)
{
    switch (helpContext) {
    case 81:
        return QStringLiteral("titta");
    case 71:
        return QStringLiteral("andra");
    case 51:
        return QStringLiteral("media");
    case 41:
        return QStringLiteral("texter");
    default:
        return QString();
    }
}

TProgramHelp::~TProgramHelp()
{
    DisconnectChildren(this);
}

TProgramHelp::TProgramHelp(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ProgramHelp"));
    setWindowTitle(QStringLiteral("Kvistal – hjälp"));
    // A window of its own that can stay open beside the main window.
    setWindowFlags(Qt::Window);
    setModal(false);
    Hjalptext = new QTextBrowser(this);
    Hjalptext->setObjectName(QStringLiteral("Hjalptext"));
    // Links to the web open in the user's browser; links inside the help move in it.
    Hjalptext->setOpenExternalLinks(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Hjalptext);
    // Which Kvistal this is, for a question to whoever helps the family with it.
    auto *version = new QLabel(QStringLiteral("Kvistal version ") + kv::ProgramVersion(), this);
    version->setObjectName(QStringLiteral("Version"));
    version->setContentsMargins(8, 2, 8, 4);
    layout->addWidget(version);
    resize(720, 640);
}

bool TProgramHelp::loadFile(const QString &path)
{
    QByteArray html;
    if (ReadFileChecked(path, MaxHelpBytes, html) != CheckedRead::Ok)
        return false;
    Hjalptext->setSearchPaths({QFileInfo(path).absolutePath()});
    Hjalptext->setHtml(QString::fromUtf8(html));
    return true;
}

void TProgramHelp::showPart(const QString &anchor)
{
    if (anchor.isEmpty())
        Hjalptext->verticalScrollBar()->setValue(0);
    else
        Hjalptext->scrollToAnchor(anchor);
}

void ShowProgramHelp(const QString &programFolder, int helpContext, QWidget *parent)
{
    static QPointer<TProgramHelp> open;
    const QString path = kv::HelpFilePath(programFolder);
    if (!open) {
        auto *window = new TProgramHelp(parent);
        if (!QFileInfo(path).isFile() || !window->loadFile(path)) {
            delete window;
            ShowMessage(QStringLiteral("Hjälpen kunde inte visas: filen %1 saknas eller går "
                                       "inte att läsa.\n\r%2\n\r%3")
                            .arg(kv::HelpFileName(), QDir::toNativeSeparators(path),
                                 kv::ReinstallHelpHint()));
            return;
        }
        window->setAttribute(Qt::WA_DeleteOnClose);
        open = window;
    } else if (QWidget *modal = QApplication::activeModalWidget();
               modal && parent && open->parentWidget() != parent && modal->isAncestorOf(parent)) {
        // Asked from a modal window (the editor's F1): the help goes with it, or it could
        // not be read while that window is open.
        open->setParent(parent, open->windowFlags());
    }
    open->show();
    open->raise();
    open->activateWindow();
    // The layout must be done before the browser can scroll to a part.
    open->Hjalptext->document()->adjustSize();
    open->showPart(HelpAnchorFor(helpContext));
}

std::function<void(QWidget *)> TextsHelp(const QString &programFolder)
{
    return [programFolder](QWidget *editor) { ShowProgramHelp(programFolder, 41, editor); };
}
