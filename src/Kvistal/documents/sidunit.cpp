/*
 * A dialog that edits one anniversary's picture page. m_items and m_pixmaps run in parallel, one
 * entry per picture in page order; ShowPage indexes both, so they always grow and shrink together.
 * The picture texts are a fixed-size byte buffer, indexed by picture position. TPageView shows the
 * pixmaps with their sizes and captions, and reports a press through pictureClicked to
 * RvbRVMouseDown. Adding copies the file into the folder, makes its thumbnail and asks for a text.
 * Removing drops the entry and its text, and deletes the copy when nothing else uses it. Two
 * change flags decide what FormCloseQuery writes when the dialog closes.
 */
#include "sidunit.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "DesignScale.h"
#include "EditorRules.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "PhotoOrientation.h"
#include "PictureFile.h"
#include "PictureGeometry.h"
#include "PictureTexts.h"
#include "StoredFile.h"
#include "Teardown.h"

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace
{

constexpr int Margin = 5; // as the page view's own

const QString PageFileName = QStringLiteral("bilder.rvf");
const QString TextPrompt = QStringLiteral("Lägg in en kort bildtext (Max 50 tecken) ");

// Used for paths shown in messages.
QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Both name one file on disk (also through a link).
bool sameFile(const QString &a, const QString &b)
{
    // canonicalFilePath is empty for a file that does not exist, so a missing `a` never matches. A
    // `dest` not yet copied therefore counts as a different file.
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

// The stored thumbnail bytes are decoded; empty or undecodable bytes give a null pixmap. A
// recorded size that differs from the image's is forced, ignoring the aspect ratio.
QPixmap pixmapOf(const kv::PicturePageItem &item)
{
    QImage image;
    if (!item.thumbnail.isEmpty())
        image.loadFromData(item.thumbnail);
    if (image.isNull())
        return QPixmap();
    if (item.size.isValid() && !item.size.isEmpty() && image.size() != item.size)
        image = image.scaled(item.size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QPixmap::fromImage(image);
}

// The recorded size wins. A null pixmap still gets a square of ThumbnailSide, so every item has a
// size.
QSize shownSize(const kv::PicturePageItem &item, const QPixmap &pixmap)
{
    if (item.size.isValid() && !item.size.isEmpty())
        return item.size;
    return pixmap.isNull() ? QSize(TBilder::ThumbnailSide, TBilder::ThumbnailSide) : pixmap.size();
}

// The small picture of `path`: read as whatever picture its content is, and shrunk in 5 %
// steps to at most 100 x 100, the sides truncated.
bool LoadThumbnail(const QString &path, kv::PicturePageItem &item, QString *error)
{
    kv::CheckedImageReader file(path);
    QImageReader &reader = file.reader();
    reader.setDecideFormatFromContent(true);
    QSize size = kv::SeenSize(reader);
    // When the size cannot be had without decoding, the whole picture is read to learn it; failure
    // to decode ends here with the reader's reason.
    if (!size.isValid()) {
        const QImage whole = reader.read();
        if (whole.isNull()) {
            *error = file.errorString();
            return false;
        }
        size = whole.size();
    }
    const QSize small = kv::ShrinkToFit(size, TBilder::ThumbnailSide, TBilder::ThumbnailSide,
                                        kv::ShrinkRounding::Truncate);
    return kv::MakeThumbnail(path, small, item, error);
}

} // namespace

TPageView::TPageView(QWidget *parent) : TPictureFlowView(Qt::white, parent)
{
    setObjectName(QStringLiteral("Rvb"));
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setFrameShape(QFrame::NoFrame);
}

void TPageView::setPictures(const QList<QPixmap> &pictures, const QList<QSize> &sizes)
{
    m_pixmaps = pictures;
    setPictureSizes(sizes);
}

void TPageView::showEnd()
{
    // An empty page has nothing to scroll to. Otherwise the last picture's bottom is brought into
    // view, with Margin to spare below.
    if (!canvasRects().isEmpty())
        ensureVisible(canvasRects().last().center().x(), canvasRects().last().bottom(), 0, Margin);
}

QPixmap TPageView::pixmapAt(int k)
{
    // value returns a null pixmap for an index out of range.
    return m_pixmaps.value(k);
}

void TPageView::paintBackground(QPainter &painter, const QRect &area)
{
    // A page that grows past A4 shows where the next page begins.
    painter.setPen(QPen(QColor(160, 160, 160), 1, Qt::DashLine));
    // One dashed line at each multiple of PageHeight inside the area: an area 2500 high gets lines
    // at 1123 and 2246.
    for (int y = TBilder::PageHeight; y < area.height(); y += TBilder::PageHeight)
        painter.drawLine(0, y, area.width(), y);
}

void TPageView::pressed(int k)
{
    // With no callback set, presses are ignored.
    if (pictureClicked)
        pictureClicked(k);
}

bool OpenPicturePage(const kv::NodeContext &context, const kv::TreeChangedCallback &treeChanged)
{
    const QString folder = context.pictureFolder();
    // An existing folder is used as it is; otherwise mkpath makes it along with any missing
    // folders above it.
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        ShowErrorMessage(QStringLiteral("Bildkatalogen %1 kunde inte skapas.\n\rBilderna kan inte "
                                        "läggas in.")
                             .arg(native(folder)));
        return false;
    }
    {
        // The dialog lives in its own block, so it is destroyed before treeChanged runs.
        TBilder page(folder, context.anniversaryFolder, QApplication::activeWindow());
        page.exec();
    }
    // Runs after every closing, whether or not anything was changed.
    if (treeChanged)
        treeChanged();
    return true;
}

TBilder::~TBilder() = default;

TBilder::TBilder(const QString &pictureFolder, const QString &anniversaryFolder, QWidget *parent)
    : TKeepingDialog(parent), m_folder(pictureFolder), m_anniversaryFolder(anniversaryFolder)
{
    setObjectName(QStringLiteral("Bilder"));
    setWindowTitle(QStringLiteral("Bilder"));
    // The dialog lives on OpenPicturePage's stack, so it must not delete itself when closed.
    setAttribute(Qt::WA_DeleteOnClose, false);
    QFont tahoma(QStringLiteral("Tahoma"));
    tahoma.setPixelSize(kv::DesignPx(this, 13));
    setFont(tahoma);

    Mainy = new QMenuBar(this);
    Mainy->setObjectName(QStringLiteral("Mainy"));
    Mainy->setNativeMenuBar(false);
    Mainy->setFont(QApplication::font("QMenuBar"));
    Bildin = Mainy->addAction(QStringLiteral("Sök bilder"));
    Bildin->setObjectName(QStringLiteral("Bildin"));
    connect(Bildin, &QAction::triggered, this, [this] { BildinClick(); });
    // An instruction in the menu bar; it has no command.
    TaBort = Mainy->addAction(QStringLiteral("Klicka på bild / Lägga till text eller ta bort den"));
    TaBort->setObjectName(QStringLiteral("TaBort"));

    Rvb = new TPageView(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(Mainy);
    layout->addWidget(Rvb);
    Rvb->pictureClicked = [this](int k) { RvbRVMouseDown(k); };

    // FormCreate reads this path, so it must be set first.
    m_pageFile = kv::FindFileNoCase(m_folder, PageFileName);
    FormCreate();
}

void TBilder::FormCreate()
{
    TextsChanged = false;
    PicturesChanged = false;
    UpdateTaBort(false);
    try {
        kv::LoadPictureTexts(m_anniversaryFolder, m_texts);
    } catch (const kv::DataError &e) {
        ShowErrorMessage(e.message());
    }
    // A buffer of any other length, whether from a short file or a failed load, is replaced by one
    // of the fixed size filled with zero bytes. PictureText and SetPictureText can then index it
    // for every picture position.
    if (m_texts.size() != kv::PictureTextsFileSize)
        m_texts.fill('\0', kv::PictureTextsFileSize);

    if (!QFileInfo::exists(m_pageFile)) {
        ShowPage();
        return;
    }
    QString error;
    if (!kv::ReadPicturePage(m_pageFile, m_items, &error)) {
        // Makes FormCloseQuery set the unreadable file aside before a new page replaces it.
        m_pageDamaged = true;
        ShowMessage(error + QStringLiteral("\n\rSidan börjar tom. Den gamla filen sparas under "
                                           "ett annat namn när sidan skrivs."));
    }
    // The copies lie beside the page, also when the data folder was moved since.
    for (kv::PicturePageItem &item : m_items) {
        item.path = kv::LocateStoredFile(item.path, m_folder);
        // A pixmap for each item, in the same order, keeps the two lists aligned.
        m_pixmaps.append(pixmapOf(item));
    }
    ShowPage();
    if (!m_items.isEmpty())
        UpdateTaBort(true);
}

void TBilder::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // showEvent comes on every show; the window is placed only the first time.
    if (m_formShown)
        return;
    m_formShown = true;
    // The page is as wide as the client; the window stands at the right edge of the work
    // area and is as high as the page, or as the work area allows.
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // The frame's extra size on each axis. With a work area from x 0, 1920 wide, and a frame 16
    // wide, the window stands at x 1920 - 794 - 16 = 1110.
    const QSize frame = frameGeometry().size() - geometry().size();
    const int menu = Mainy->sizeHint().height();
    // For example, a menu of 22 with a work area 1040 high and a frame 39 high gives min(1145,
    // 1001) = 1001.
    const int height = qMin(menu + PageHeight, avail.height() - frame.height());
    resize(PageWidth, height);
    move(avail.x() + avail.width() - PageWidth - frame.width(), avail.y());
    Rvb->showEnd();
    update();
}

void TBilder::reject()
{
    // QDialog::reject would end the dialog through done() without a close event; closing the
    // window instead gives Esc the same path as the close box.
    close();
}

bool TBilder::FormCloseQuery()
{
    // The texts are written first. If that fails, the close is refused before the page is touched,
    // and both flags stay set so a later close tries again.
    if (TextsChanged) {
        try {
            kv::SavePictureTexts(m_anniversaryFolder, m_texts);
            TextsChanged = false;
        } catch (const kv::DataError &e) {
            ShowErrorMessage(e.message());
            return false;
        }
    }
    if (PicturesChanged) {
        // If the damaged file cannot be set aside, KeepDamagedFile returns an empty name and
        // nothing is written.
        if (m_pageDamaged && QFileInfo::exists(m_pageFile)) {
            if (kv::KeepDamagedFile(m_pageFile).isEmpty()) {
                ShowErrorMessage(QStringLiteral("Den skadade bildsidan %1 kunde inte sparas "
                                                "undan.\n\rBildsidan skrivs inte.")
                                     .arg(native(m_pageFile)));
                return false;
            }
        }
        // Cleared once the old file is set aside, or found to be gone, so a retried close does not
        // set it aside again.
        m_pageDamaged = false;
        QString error;
        if (!kv::WritePicturePage(m_pageFile, m_items, &error)) {
            ShowErrorMessage(error);
            return false;
        }
        PicturesChanged = false;
    }
    return true;
}

QString TBilder::picturePath(int k) const
{
    return k >= 0 && k < m_items.size() ? m_items.at(k).path : QString();
}

QRect TBilder::pictureRect(int k) const
{
    const QRect r = Rvb->pictureRect(k);
    // An empty rectangle comes back as it is; otherwise its corner is mapped from the view into
    // the dialog's coordinates.
    return r.isEmpty() ? r : QRect(Rvb->mapTo(this, r.topLeft()), r.size());
}

void TBilder::ShowPage()
{
    QList<QSize> sizes;
    sizes.reserve(m_items.size());
    for (qsizetype k = 0; k < m_items.size(); ++k)
        sizes.append(shownSize(m_items.at(k), m_pixmaps.at(k)));
    Rvb->setPictures(m_pixmaps, sizes);
    showCaptions();
}

void TBilder::showCaptions()
{
    QStringList captions;
    // Only pictures below PictureTextCount get a caption.
    for (qsizetype k = 0; k < m_items.size() && k < kv::PictureTextCount; ++k)
        captions << kv::PictureText(m_texts, int(k));
    Rvb->setCaptions(captions);
}

void TBilder::UpdateTaBort(bool shown)
{
    TaBort->setVisible(shown);
}

void TBilder::BildinClick()
{
    // The dialog opens where the last pictures were found in this run.
    static QString lastFolder;
    // The static folder outlives each dialog within one run. It is empty the first time, which
    // falls through to the Pictures folder, then to the home folder.
    QString start = lastFolder;
    if (!QFileInfo(start).isDir())
        start = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (!QFileInfo(start).isDir())
        start = QDir::homePath();
    const QStringList chosen = AskOpenFileNames(
        this, QStringLiteral("Sök bilder"), start,
        QStringLiteral("Bilder (*.jpg *.jpeg *.png *.gif *.bmp *.tif *.tiff *.webp);;"
                       "Alla filer (*)"));
    if (!chosen.isEmpty())
        lastFolder = QFileInfo(chosen.first()).path();
    for (qsizetype i = 0; i < chosen.size(); ++i) {
        // Checked before each file. With 199 pictures and 5 chosen, two are added, and at i = 2
        // the message reports 5 - 2 = 3 left out.
        if (m_items.size() >= MaxPictures) {
            // Texts exist only for the first 201 pictures, so no more are taken.
            ShowMessage(QStringLiteral("Sidan rymmer högst %1 bilder.\n\r%2 av de valda bilderna "
                                       "lades inte in.")
                            .arg(MaxPictures)
                            .arg(chosen.size() - i));
            break;
        }
        AddPicture(chosen.at(i));
    }
    if (!m_items.isEmpty())
        UpdateTaBort(true);
}

bool TBilder::AddPicture(const QString &chosen)
{
    // The copy keeps the chosen file's name. Two files of the same name from different folders
    // therefore meet here, and the copy refuses the second.
    const QString dest = m_folder + QLatin1Char('/') + QFileInfo(chosen).fileName();
    bool copied = false;
    // A file chosen from the page folder itself is not copied. It is then never removed when its
    // thumbnail fails.
    if (!sameFile(chosen, dest)) {
        // Never over another file: a name already taken in the folder stops this one.
        if (!CopyFileNoOverwrite(chosen, dest)) {
            ShowMessage(QStringLiteral("Det sket sig med flytten av ") + native(dest));
            return false;
        }
        copied = true;
    }
    kv::PicturePageItem item;
    QString error;
    if (!LoadThumbnail(dest, item, &error)) {
        // Only a file this call copied is removed again.
        if (copied)
            QFile::remove(dest);
        ShowMessage(QStringLiteral("Filen %1 är ingen bild som kan visas och lades inte in.\n\r%2")
                        .arg(native(chosen), error));
        return false;
    }
    item.path = dest;
    m_items.append(item);
    m_pixmaps.append(pixmapOf(item));
    ShowPage();
    Rvb->showEnd();
    PicturesChanged = true;
    // The new picture's index. AskPictureText refuses any index from PictureTextCount on.
    AskPictureText(int(m_items.size()) - 1);
    return true;
}

void TBilder::RvbRVMouseDown(int k)
{
    if (k < 0 || k >= m_items.size())
        return;
    // Over the page, a little left of its middle, wherever the page stands on the screen:
    // the box opens 40 pixels right of X and must not run off a page at the screen's edge.
    const QPoint at = Rvb->mapToGlobal(QPoint(Rvb->width() / 4, Rvb->height() / 2 - 40));
    // Choices count from 1 in the listed order; 3, or anything else, does nothing.
    const int choice = AskChoice(at.x(), at.y(),
                                 {QStringLiteral("Byta text till bilden"),
                                  QStringLiteral("Ta bort bilden"), QStringLiteral("Avbryta")});
    if (choice == 1) {
        AskPictureText(k);
    } else if (choice == 2) {
        if (AskYesNo(QStringLiteral("Ta bort bilden"), 0))
            RemovePicture(k);
    }
}

void TBilder::AskPictureText(int k)
{
    if (k >= kv::PictureTextCount) {
        ShowMessage(QStringLiteral("Bara de första %1 bilderna på sidan kan ha en bildtext.")
                        .arg(kv::PictureTextCount));
        return;
    }
    // The box takes no more than the text's room: typing stops there, nothing is cut later.
    const QString answer =
        AskText(true, TextPrompt, kv::PictureText(m_texts, k), kv::PictureTextMax);
    // Any ending but Esc stores the answer, cut to PictureTextMax.
    if (LastKey() != KeyEsc)
        kv::SetPictureText(m_texts, k, answer.left(kv::PictureTextMax));
    TextsChanged = true;
    showCaptions();
}

void TBilder::RemovePicture(int k)
{
    const QString path = m_items.at(k).path;
    // Item and pixmap leave at the same index so the lists stay aligned.
    m_items.removeAt(k);
    m_pixmaps.removeAt(k);
    ShowPage();
    Rvb->showEnd();
    PicturesChanged = true;
    // Texts exist only below PictureTextCount, so removing a later picture leaves them alone.
    if (k < kv::PictureTextCount) {
        kv::RemovePictureText(m_texts, k);
        TextsChanged = true;
        showCaptions();
    }
    if (m_items.size() < 2)
        UpdateTaBort(false);

    // The copy is the file of that name in the page folder. It stays while another picture
    // of the page still shows it, and a file elsewhere is never deleted from here.
    const QString copy = kv::LocateStoredFile(path, m_folder);
    // The copy is deleted only when it is a regular file whose folder is, canonically, the page
    // folder.
    if (!QFileInfo(copy).isFile() ||
        QFileInfo(QFileInfo(copy).absolutePath()).canonicalFilePath() !=
            QFileInfo(m_folder).canonicalFilePath())
        return;
    // Another picture naming the same file keeps it on disk.
    for (const kv::PicturePageItem &item : std::as_const(m_items)) {
        if (sameFile(item.path, copy))
            return;
    }
    if (!QFile::remove(copy))
        ShowMessage(QStringLiteral("Bilden gick inte att ta bort från bildkatalogen !"));
}
