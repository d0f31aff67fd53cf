#include "FileDialogs.h"

#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QListView>
#include <QScreen>
#include <QSplitter>
#include <QTimer>
#include <QTreeView>

#include <memory>

namespace
{
FileDialogAnswerer *g_answerer = nullptr;

// Qt's own dialog opens small, with its size, type and date columns cut ("819…KiB") and the
// places beside them cut too. It opens as large as the screen allows up to a comfortable size,
// and each time a folder is read its columns are made as wide as what they hold.
void fitColumns(QFileDialog &dialog)
{
    auto *details = dialog.findChild<QTreeView *>(QStringLiteral("treeView"));
    if (!details)
        return;
    QHeaderView *header = details->header();
    header->setStretchLastSection(false);
    for (int c = 1; c < header->count(); ++c)
        details->resizeColumnToContents(c);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    auto *places = dialog.findChild<QListView *>(QStringLiteral("sidebar"));
    auto *splitter = dialog.findChild<QSplitter *>(QStringLiteral("splitter"));
    if (places && splitter && splitter->count() == 2) {
        const int wanted = places->sizeHintForColumn(0) + 2 * places->frameWidth() + 8;
        const int room = splitter->width() - splitter->handleWidth();
        if (splitter->sizes().value(0) < wanted && room > 3 * wanted)
            splitter->setSizes({wanted, room - wanted});
    }
}

void fitDialog(QFileDialog &dialog, QWidget *parent)
{
    const QScreen *screen = parent ? parent->screen() : QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    dialog.resize(qMin(960, room.width() * 9 / 10), qMin(600, room.height() * 9 / 10));
    // Qt makes the dialog's widgets (and restores its kept column widths) as it is shown.
    QTimer::singleShot(0, &dialog, [&dialog] {
        if (auto *model = dialog.findChild<QFileSystemModel *>()) {
            // A file's type and size may come a moment after its folder was read (a film's
            // type is looked up in a thread): the columns follow for a short while, after
            // which a column the user has dragged stays as dragged.
            auto *refit = new QTimer(&dialog);
            refit->setSingleShot(true);
            refit->setInterval(50);
            QObject::connect(refit, &QTimer::timeout, &dialog, [&dialog] { fitColumns(dialog); });
            auto loaded = std::make_shared<QElapsedTimer>();
            loaded->start();
            QObject::connect(model, &QFileSystemModel::directoryLoaded, &dialog, [&dialog, loaded] {
                loaded->restart();
                fitColumns(dialog);
            });
            QObject::connect(model, &QAbstractItemModel::dataChanged, refit, [refit, loaded] {
                if (loaded->elapsed() < 2000)
                    refit->start();
            });
        }
        fitColumns(dialog);
    });
}

QString run(QFileDialog &dialog, QWidget *parent)
{
    fitDialog(dialog, parent);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().join(QLatin1Char('\n'));
}

QString ask(QWidget *parent, const FileDialogRequest &r)
{
    if (g_answerer)
        return g_answerer->answerFileDialog(r);
    QFileDialog dialog(parent, r.title, r.folder, r.filter);
    switch (r.type) {
    case FileDialogRequest::Open:
        dialog.setFileMode(QFileDialog::ExistingFile);
        break;
    case FileDialogRequest::Save:
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        break;
    case FileDialogRequest::Folder:
        dialog.setFileMode(QFileDialog::Directory);
        dialog.setOption(QFileDialog::ShowDirsOnly);
        break;
    case FileDialogRequest::OpenMany:
        dialog.setFileMode(QFileDialog::ExistingFiles);
        break;
    }
    return run(dialog, parent);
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
    return ask(parent, {FileDialogRequest::OpenMany, title, folder, filter})
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString AskFolder(QWidget *parent, const QString &title, const QString &folder)
{
    return ask(parent, {FileDialogRequest::Folder, title, folder, QString()});
}
