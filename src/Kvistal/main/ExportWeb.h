#pragma once
// "Publicera som webbalbum": the family as a folder of web pages beside the data, from the
// menu and from the command line (Kvistal --export-web FOLDER).

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QMenu;
class QRadioButton;

namespace kv
{
class FamilyTree;
// WebAlbum.h; not included here, its media kinds would meet the media lists' own.
enum class LivingRule;
} // namespace kv

// What the window knows when the item is chosen.
struct WebAlbumSource {
    QString programFolder;
    QString ownerFirstName;
    QString ownerFullName;
    const kv::FamilyTree *tree = nullptr; // the tree as the window holds it
};

// The question before publishing: what of persons who may be living is shown, and whether
// the original pictures go along.
class TWebAlbumDialog : public QDialog
{
    Q_OBJECT
public:
    TWebAlbumDialog(const QString &target, QWidget *parent = nullptr);
    ~TWebAlbumDialog() override;

    kv::LivingRule living() const;
    bool originals() const;

private:
    QRadioButton *m_show = nullptr;
    QRadioButton *m_names = nullptr;
    QRadioButton *m_hide = nullptr;
    QCheckBox *m_originals = nullptr;
};

// Asks, writes the album into DefaultAlbumFolder() with a progress dialog that can be
// stopped, and tells the user how it went.
void PublishWebAlbumDialog(QWidget *parent, const WebAlbumSource &source);

// The menu item under "Meny".
QAction *AddPublishWebAlbumItem(QMenu *menu, QWidget *parent,
                                const std::function<WebAlbumSource()> &source);

// True when the arguments ask for the album without a window.
bool IsExportWebCommand(int argc, char *argv[]);
// Runs it in the current folder as the program folder: exit code 0 when the album was
// written, 1 with the reason on standard error when not, 2 for a wrong command line.
int ExportWebCommand(int argc, char *argv[]);
