/*
 * Provides the web album's question dialog, its menu item and the windowless --export-web command.
 * The menu item calls its source function each time it is triggered, so the export sees the
 * window's tree and names as they are at that moment. PublishWebAlbumDialog asks for the living
 * rule and the originals choice, then fills a WebAlbumRequest that includes that tree. It runs
 * ExportWebAlbum under a progress dialog that can be stopped. The command parses its own options
 * into the same kind of request, sets no tree, and shows no progress. Both paths turn a
 * kv::DataError into a message or into exit code 1.
 */
#include "ExportWeb.h"

#include "DataFolder.h"
#include "ExportGedcom.h"
#include "Hrut.h"
#include "InstallPaths.h"
#include "InstallSettings.h"
#include "Teardown.h"
#include "WebAlbum.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstdio>

namespace
{

const QString Title = QStringLiteral("Publicera som webbalbum");

const char *const Usage =
    "Användning: Kvistal --export-web MAPP [--living show|names|hide] [--originals]\n"
    "Skriver släkten som ett webbalbum (HTML-sidor som öppnas i en webbläsare) i MAPP.\n"
    "Körs i programmets mapp, där Kvdata finns; MAPP får inte ligga i Kvdata.\n"
    "  --living show    personer som kan vara i livet visas med allt\n"
    "  --living names   de visas bara med namn (förval)\n"
    "  --living hide    de är inte med alls\n"
    "  --originals      bilderna följer också med i originalstorlek\n";

} // namespace

TWebAlbumDialog::TWebAlbumDialog(const QString &target, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("WebAlbumDialog"));
    setWindowTitle(Title);
    auto *layout = new QVBoxLayout(this);
    auto *where = new QLabel(QStringLiteral("Webbalbumet sparas i mappen\n%1\n"
                                            "Ett tidigare album där ersätts.")
                                 .arg(QDir::toNativeSeparators(target)),
                             this);
    where->setObjectName(QStringLiteral("WebAlbumFolder"));
    where->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(where);

    auto *group = new QGroupBox(QStringLiteral("Personer som kan vara i livet (utan dödsdatum, "
                                               "födda de senaste 100 åren eller utan "
                                               "födelsedatum):"),
                                this);
    auto *groupLayout = new QVBoxLayout(group);
    m_show = new QRadioButton(QStringLiteral("Visa allt om dem"), group);
    m_show->setObjectName(QStringLiteral("LivingShow"));
    m_names = new QRadioButton(
        QStringLiteral("Visa bara namnen (inga datum, texter, bilder, filmer eller ljud)"), group);
    m_names->setObjectName(QStringLiteral("LivingNames"));
    m_hide = new QRadioButton(QStringLiteral("Ta inte med dem alls"), group);
    m_hide->setObjectName(QStringLiteral("LivingHide"));
    // "Names" is preselected, which matches the command line's default when --living is not given.
    m_names->setChecked(true);
    for (QRadioButton *b : {m_show, m_names, m_hide})
        groupLayout->addWidget(b);
    layout->addWidget(group);

    m_originals = new QCheckBox(QStringLiteral("Ta också med bilderna i originalstorlek"), this);
    m_originals->setObjectName(QStringLiteral("WebAlbumOriginals"));
    layout->addWidget(m_originals);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *publish =
        buttons->addButton(QStringLiteral("Publicera"), QDialogButtonBox::AcceptRole);
    publish->setObjectName(QStringLiteral("WebAlbumPublish"));
    publish->setDefault(true);
    QPushButton *cancel =
        buttons->addButton(QStringLiteral("Avbryt"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("WebAlbumCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // Focus starts on the preselected choice, so the arrow keys move among the three buttons.
    m_names->setFocus();
}

TWebAlbumDialog::~TWebAlbumDialog()
{
    DisconnectChildren(this);
}

kv::LivingRule TWebAlbumDialog::living() const
{
    // The three buttons share one group box, so at most one is checked; "Names" is the answer
    // whenever neither Show nor Hide is.
    if (m_show->isChecked())
        return kv::LivingRule::Show;
    return m_hide->isChecked() ? kv::LivingRule::Hide : kv::LivingRule::Names;
}

bool TWebAlbumDialog::originals() const
{
    return m_originals->isChecked();
}

void PublishWebAlbumDialog(QWidget *parent, const WebAlbumSource &source)
{
    // The target is worked out before asking, so the dialog can show the folder that will be
    // replaced.
    const QString target = kv::DefaultAlbumFolder(source.programFolder);
    kv::WebAlbumRequest request;
    {
        TWebAlbumDialog ask(target, parent);
        // Cancelling or closing the dialog returns without writing anything.
        if (ask.exec() != QDialog::Accepted)
            return;
        request.living = ask.living();
        request.originals = ask.originals();
    }
    request.programFolder = source.programFolder;
    request.ownerFirstName = source.ownerFirstName;
    request.ownerFullName = source.ownerFullName;
    request.target = target;
    // Only the menu path passes the window's tree; the command path leaves this field unset.
    request.tree = source.tree;
    try {
        QProgressDialog progress(QStringLiteral("Skriver webbalbumet …"), QStringLiteral("Avbryt"),
                                 0, 1000, parent);
        // These are the same settings PrepareProgress applies: the dialog shows at once, is modal
        // to its window, and stays open at 1000.
        progress.setObjectName(QStringLiteral("WebAlbumProgress"));
        progress.setWindowTitle(Title);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(0);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setValue(0);
        const kv::WebAlbumSummary summary =
            kv::ExportWebAlbum(request, [&](qint64 done, qint64 total) {
                // Same scaling as the GEDCOM export: 500 of 2000 units gives 250, and a total of 0
                // shows as full. Returning false once "Avbryt" is clicked asks the export to stop.
                progress.setValue(total > 0 ? int(done * 1000 / total) : 1000);
                QCoreApplication::processEvents();
                return !progress.wasCanceled();
            });
        // Auto close is off, so the dialog is closed here; otherwise it would stay open under the
        // summary message.
        progress.close();
        if (summary.cancelled)
            ShowMessage(QStringLiteral("Publiceringen avbröts. Ett tidigare webbalbum är kvar "
                                       "som det var."));
        else
            ShowMessage(kv::WebAlbumSummaryText(summary, target));
    } catch (const kv::DataError &e) {
        ShowErrorMessage(e.message());
    }
}

QAction *AddPublishWebAlbumItem(QMenu *menu, QWidget *parent,
                                const std::function<WebAlbumSource()> &source)
{
    QAction *item = menu->addAction(Title);
    item->setObjectName(QStringLiteral("PublishWebAlbum1"));
    // With `parent` as the context, the connection goes away when the window does. The copied
    // `source` is called again on every trigger.
    QObject::connect(item, &QAction::triggered, parent,
                     [parent, source] { PublishWebAlbumDialog(parent, source()); });
    return item;
}

bool IsExportWebCommand(int argc, char *argv[])
{
    return HasArgument(argc, argv, "--export-web");
}

int ExportWebCommand(int argc, char *argv[])
{
    const std::unique_ptr<QGuiApplication> app = WindowlessApplication(argc, argv);

    // mid(1) drops the program's name, so the loop sees only the options.
    const QStringList args = QCoreApplication::arguments().mid(1);
    QString folder;
    kv::LivingRule living = kv::LivingRule::Names;
    bool originals = false;
    bool wrong = false;
    bool help = false;
    // "--export-web Album --living hide" gives the folder "Album" and the rule Hide. --export-web
    // takes the next argument as the folder only when no folder is set yet and the next argument
    // does not start with "--". A second --export-web, an unknown option or an unparsable --living
    // value marks the line wrong. The value left behind by a bad --living is then also seen as a
    // wrong argument.
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == QLatin1String("--help") || a == QLatin1String("-h")) {
            help = true;
        } else if (a == QLatin1String("--export-web") && i + 1 < args.size() && folder.isEmpty() &&
                   !args[i + 1].startsWith(QLatin1String("--"))) {
            folder = args[++i];
        } else if (a == QLatin1String("--living") && i + 1 < args.size() &&
                   kv::ParseLivingRule(args[i + 1], &living)) {
            ++i;
        } else if (a == QLatin1String("--originals")) {
            originals = true;
        } else {
            wrong = true;
        }
    }
    // Help wins even over wrong arguments and a missing folder.
    if (help) {
        std::fputs(Usage, stdout);
        return 0;
    }
    // A missing folder gives exit code 2, like any other wrong command line.
    if (wrong || folder.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const QString programFolder = kv::FamilyFolderForCommand();
    InstallSettings settings;
    LoadInstallSettings(programFolder, settings); // without it the tree's own root name is used
    kv::WebAlbumRequest request;
    request.programFolder = programFolder;
    request.ownerFirstName = settings.OwnerFirstName;
    request.ownerFullName = settings.OwnerFullName;
    // A relative folder is made absolute against the current folder.
    request.target = QFileInfo(folder).absoluteFilePath();
    request.living = living;
    request.originals = originals;
    try {
        // No callback is passed, so the command cannot be stopped part way and shows no progress.
        const kv::WebAlbumSummary summary = kv::ExportWebAlbum(request);
        std::fputs(TerminalText(kv::WebAlbumSummaryText(summary, request.target)).constData(),
                   stdout);
        return 0;
    } catch (const kv::DataError &e) {
        std::fputs(TerminalText(e.message()).constData(), stderr);
        return 1;
    }
}
