#include "AnniversaryPanel.h"

#include "CheckedRead.h"
#include "DataFolder.h"
#include "Editor.h"
#include "FullPicture.h"
#include "Guarded.h"
#include "HelpWindow.h"
#include "KvRtf.h"
#include "KvWidgets.h"
#include "PictureStrip.h"
#include "PictureTexts.h"
#include "Session.h"
#include "TextLinkOpen.h"
#include "TextLinks.h"
#include "TextReadAside.h"
#include "TreeCommands.h"
#include "Win1252.h"
#include "sidunit.h"

#include <algorithm>

#include <QAbstractTextDocumentLayout>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTimer>

TAnniversaryPanel::LinkOpenerFn TAnniversaryPanel::s_linkOpener = [](const QUrl &url) {
    return QDesktopServices::openUrl(url);
};
TAnniversaryPanel::TextEditorFn TAnniversaryPanel::s_textEditor = &OpenTextEditor;

void TAnniversaryPanel::SetLinkOpener(LinkOpenerFn opener)
{
    s_linkOpener = std::move(opener);
}

void TAnniversaryPanel::SetTextEditor(TextEditorFn editor)
{
    s_textEditor = std::move(editor);
}

namespace
{

constexpr int MaxTitles = kv::AnniversaryList::MaxTitles;
const QString GridHeader =
    QStringLiteral("Ange bemärkelsedagar, F9=spara, Esc=avbryt") + QString(19, QLatin1Char(' '));

// A long text is read on a thread of its own and shown when it is whole, while the window
// goes on answering; a short one is read at once.
constexpr qint64 ReadAsideFromBytes = 256 * 1024;
// Of such a text the first screenful is shown at once, read from the file's beginning: more
// characters than the text view holds at any window size we lay out, from at most this many
// bytes (a picture at the start may fill them; the whole text follows soon).
constexpr int BeginningCharacters = 8000;
constexpr qint64 BeginningBytes = 128 * 1024;

bool filled(const QString &text)
{
    return QString::compare(text, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

QString cellText(const QTableWidget *grid, int row)
{
    const QTableWidgetItem *item = grid->item(row, 0);
    return item ? item->text() : QString();
}

QLabel *makeLabel(QWidget *parent, const char *name, const QString &text = QString())
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

} // namespace

TAnniversaryPanel::TAnniversaryPanel(TSession &session, TTreeCommands &commands, QWidget *host)
    : QObject(host), m_session(session), m_commands(commands), m_host(host),
      m_pictureTexts(PictureTextBufferSize, '\0')
{
    setObjectName(QStringLiteral("AnniversaryPanel"));
    Textlabel = makeLabel(host, "Textlabel", QStringLiteral("Texter"));
    Bildlabel = makeLabel(host, "Bildlabel",
                          QStringLiteral("Bilden i orginal eller anpassad för skärmen om du "
                                         "klickar på den"));
    BildtextL = makeLabel(host, "BildtextL");
    BildtextL->setAutoFillBackground(true);
    SetColours(BildtextL, Qt::yellow, QColor(128, 0, 0));

    RView = new QTextBrowser(host);
    RView->setObjectName(QStringLiteral("RView"));
    RView->setReadOnly(true);
    RView->setOpenLinks(false);
    RView->setOpenExternalLinks(false);
    connect(RView, &QTextBrowser::anchorClicked, this, &TAnniversaryPanel::jump);
    m_textAside = new TTextReadAside(this);
    m_textAside->setReceiver([this](std::unique_ptr<QTextDocument> text, const QString &) {
        showText(std::move(text));
    });
    RView->setGeometry(560, 40, 600, 300); // right of the card and the anniversary buttons
    RView->hide();

    RVBild = new TPictureStrip(host);
    RVBild->setObjectName(QStringLiteral("RVBild"));
    RVBild->setGeometry(560, 410, 600, 200);
    RVBild->hide();
    connect(RVBild, &TPictureStrip::pictureHovered, this, &TAnniversaryPanel::pictureHovered);
    connect(RVBild, &TPictureStrip::pictureClicked, this,
            [this](int k, const QString &path) { RunGuarded([&] { pictureClicked(k, path); }); });

    auto *frame = new QFrame(host);
    frame->setObjectName(QStringLiteral("Panel1"));
    frame->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    frame->hide();
    Panel1 = frame;
    auto *picture = new TClickButton(Panel1);
    picture->setObjectName(QStringLiteral("Helbild"));
    picture->setScaledContents(true);
    connect(picture, &TClickButton::clicked, this, &TAnniversaryPanel::closeFullPicture);
    Helbild = picture;
    // The frame has the focus while the picture is shown: Esc closes it too, as any viewer.
    Panel1->installEventFilter(this);

    Grid = new QTableWidget(host);
    Grid->setObjectName(QStringLiteral("Grid"));
    Grid->horizontalHeader()->hide();
    Grid->verticalHeader()->hide();
    Grid->verticalHeader()->setDefaultSectionSize(30);
    Grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Grid->setColumnCount(1);
    // The cell editor opens on typing and clicks; the panel opens it itself when it moves
    // the current row.
    Grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                          QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed);
    Grid->setSelectionMode(QAbstractItemView::SingleSelection);
    Grid->setItemDelegate(new TGridKeyDelegate(
        [this](int key) {
            bool used = true; // a key whose action failed is used up all the same
            RunGuarded([&] { used = gridKeyDown(key); });
            return used;
        },
        Grid, kv::AnniversaryList::TitleRoom));
    Grid->installEventFilter(this);
    Grid->hide();
    // However row 1 is reached (a click opens its editor at once), it hands over to row 2.
    connect(Grid, &QTableWidget::currentCellChanged, this, [this](int row) {
        if (row == 1)
            QTimer::singleShot(0, this, &TAnniversaryPanel::gridClick);
    });
}

bool TAnniversaryPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Grid && event->type() == QEvent::KeyPress) {
        bool used = true; // a key whose action failed is used up all the same
        RunGuarded([&] { used = gridKeyDown(static_cast<QKeyEvent *>(event)->key()); });
        return used;
    }
    if (watched == Panel1 && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closeFullPicture();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void TAnniversaryPanel::layOut(int top, int bottom, QSize client)
{
    RView->setGeometry(RView->x(), top, client.width() - RView->x() - 10,
                       client.height() / 2 - top - 20);
    Textlabel->move(RView->x(), Textlabel->y());
    const int pictureTop = RView->y() + RView->height() + 70;
    RVBild->setGeometry(RView->x(), pictureTop, RView->width(), bottom - pictureTop);
    Bildlabel->move(RVBild->x(), RVBild->y() - 20);
    BildtextL->move(RVBild->x(), RVBild->y() - 50);
}

int TAnniversaryPanel::textsLeft() const
{
    return RView->x();
}

QRect TAnniversaryPanel::textsGeometry() const
{
    return RView->geometry();
}

QRect TAnniversaryPanel::captionGeometry() const
{
    return BildtextL->geometry();
}

void TAnniversaryPanel::showMedia()
{
    loadPictureTexts();
    RView->show();
    Textlabel->show();
    showTexts(false);
    showPictureStrip();
}

bool TAnniversaryPanel::loadPictureTexts()
{
    return kv::LoadPictureTexts(m_session.state().AnniversaryFolder(), m_pictureTexts);
}

void TAnniversaryPanel::setVisible(bool visible)
{
    RView->setVisible(visible);
    RVBild->setVisible(visible);
    Bildlabel->setVisible(visible);
    Textlabel->setVisible(visible);
}

void TAnniversaryPanel::hideViews()
{
    RView->hide();
    RVBild->hide();
    Textlabel->hide();
    Bildlabel->hide();
}

void TAnniversaryPanel::hideTexts()
{
    RView->hide();
    Textlabel->hide();
}

void TAnniversaryPanel::showTexts(bool edit)
{
    const kv::MainState &state = m_session.state();
    // Any choice made while a long text is read wins over it.
    m_textAside->cancel();
    m_showingBeginning = false;
    RView->setPlaceholderText(QString());
    const QString heading = state.AnniversaryHeading();
    Textlabel->setText(heading);
    Textlabel->adjustSize();
    RView->clear();
    if (!QFileInfo(state.AnniversaryFolder()).isDir()) {
        if (!edit || !QDir().mkpath(state.AnniversaryFolder()))
            return;
    }
    const QString file = kv::FindFileNoCase(state.AnniversaryFolder(), QStringLiteral("Text.txt"));
    if (edit && state.EditMode()) {
        if (!s_textEditor ||
            !s_textEditor({heading, file, QString(), TextsHelp(state.ProgramFolder())}))
            return;
    }
    const QFileInfo info(file);
    if (!info.exists())
        return;
    if (info.size() >= ReadAsideFromBytes) {
        // Opened once, here: its beginning is shown now, the whole is read aside.
        QString reason;
        std::shared_ptr<QFile> opened =
            OpenFileChecked(file, kv::MaxRtfFileBytes, nullptr, &reason);
        if (!opened) {
            ShowErrorMessage(
                ReadRefusalText(QStringLiteral("Kunde inte läsa texten"), file, reason));
            return;
        }
        QByteArray first = opened->read(BeginningBytes);
        auto beginning = std::make_unique<QTextDocument>();
        kv::readRtfBeginning(first, beginning.get(), BeginningCharacters, BeginningBytes);
        showText(std::move(beginning), true);
        RView->setPlaceholderText(QStringLiteral("Texten läses in …"));
        // The file moves to the thread that reads the rest.
        m_textAside->read(file, std::move(opened), std::move(first));
        return;
    }
    // Read into a document of its own and only then shown: reading into the visible
    // document would lay the whole text out again after every piece inserted.
    auto text = std::make_unique<QTextDocument>();
    QString error;
    bool unreadable = false;
    kv::readRtfFile(file, text.get(), &error, &unreadable); // shows what could be read
    showText(std::move(text));
    if (unreadable)
        ShowErrorMessage(error);
}

void TAnniversaryPanel::showText(std::unique_ptr<QTextDocument> text, bool beginning)
{
    // The whole text takes the place of its beginning where the reader has scrolled to: the
    // beginning's paragraphs are the same and lie at the same height.
    const int scrolled = m_showingBeginning && !beginning ? RView->verticalScrollBar()->value() : 0;
    const int beginningLength = RView->document()->characterCount();
    m_showingBeginning = beginning;
    RView->setPlaceholderText(QString());
    text->setDefaultFont(RView->document()->defaultFont());
    // The view deletes its own first document itself; ours go when replaced.
    QTextDocument *old = RView->document();
    const bool ours = old->parent() == RView;
    QTextDocument *shown = text.release();
    shown->setParent(RView);
    RView->setDocument(shown);
    if (ours)
        old->deleteLater();
    if (scrolled > 0) {
        // Laid out as far as the beginning reached, so the text is at least as high as the
        // beginning was. The layout reports its new height only from a later timer; the
        // scroll bar is stretched now, so the view never shows the top in between.
        shown->documentLayout()->blockBoundingRect(shown->findBlock(beginningLength));
        QScrollBar *bar = RView->verticalScrollBar();
        bar->setRange(bar->minimum(), std::max(bar->maximum(), scrolled));
        bar->setValue(scrolled);
    }
}

void TAnniversaryPanel::jump(const QUrl &target)
{
    // "www." is a web page; a Windows path, also a relative one, leads from the text's folder.
    const QUrl url = kv::TextLinkTarget(target, m_session.state().AnniversaryFolder());
    OpenTextLink(url, m_session.state().DataFolder(), s_linkOpener);
}

void TAnniversaryPanel::showPictureStrip(bool pageWanted)
{
    const kv::MainState &state = m_session.state();
    if (state.EditMode() && pageWanted) {
        ::OpenPicturePage(state.Context(), [this] { m_session.markTreeChanged(); });
        loadPictureTexts(); // the page wrote its own texts
        return;
    }
    const QString page = kv::FindFileNoCase(state.PictureFolder(), QStringLiteral("bilder.rvf"));
    if (!QFileInfo(state.PictureFolder()).isDir() || !QFileInfo::exists(page)) {
        RVBild->clearPage();
        RVBild->hide();
        Bildlabel->hide();
        return;
    }
    QString error;
    if (!RVBild->loadPage(page, &error)) {
        RVBild->hide();
        Bildlabel->hide();
        ShowMessage(error);
        return;
    }
    // What the family typed stands under each picture.
    QStringList captions;
    for (int k = 0; k < RVBild->pictureCount(); ++k)
        captions << kv::PictureText(m_pictureTexts, k);
    RVBild->setCaptions(captions);
    RVBild->show();
    Bildlabel->show();
    RView->show();
}

void TAnniversaryPanel::pictureHovered(int k)
{
    // While a picture is shown large its own caption stays beside it.
    if (fullPictureOpen())
        return;
    if (k < 0 || k > 200) {
        BildtextL->hide();
        return;
    }
    BildtextL->setText(kv::PictureText(m_pictureTexts, k));
    BildtextL->adjustSize();
    BildtextL->resize(qMax(BildtextL->width(), 24), qMax(BildtextL->height(), 16));
    BildtextL->show();
    BildtextL->raise();
}

void TAnniversaryPanel::pictureClicked(int k, const QString &path)
{
    if (k < 0 || QString::compare(path, QStringLiteral("  "), Qt::CaseSensitive) <= 0)
        return;
    // Stored paths are native; a page moved from Windows still finds its copies here.
    QString local = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!QFileInfo::exists(local)) {
        const QString here =
            QDir(m_session.state().PictureFolder()).filePath(QFileInfo(local).fileName());
        if (QFileInfo::exists(here))
            local = here;
    }
    const int top = m_captionAnchor.bottom() + 1 + 5;
    openFullPicture(local, QRect(5, top, m_host->width() - 5, m_host->height() - top));
    // The caption goes with the picture, at the top beside the instruction, above the picture.
    const QString caption = k <= 200 ? kv::PictureText(m_pictureTexts, k) : QString();
    if (caption.isEmpty()) {
        BildtextL->hide();
        return;
    }
    BildtextL->setText(caption);
    BildtextL->adjustSize();
    BildtextL->move(m_captionAnchor.right() + 1 + 10,
                    m_captionAnchor.y() + (m_captionAnchor.height() - BildtextL->height()) / 2);
    BildtextL->show();
    BildtextL->raise();
}

bool TAnniversaryPanel::fullPictureOpen() const
{
    return Panel1->isVisible();
}

void TAnniversaryPanel::openFullPicture(const QString &path, QRect room)
{
    QString error;
    const QImage picture = LoadFullPicture(path, room.size(), &error);
    if (picture.isNull())
        throw kv::DataError(error);
    Helbild->setPixmap(QPixmap::fromImage(picture));
    Helbild->setGeometry(0, 0, picture.width(), picture.height());
    Panel1->setGeometry(room.x(), room.y(), picture.width(), picture.height());
    Panel1->show();
    Helbild->show();
    if (Textlabel->x() < Panel1->width() + 5)
        Textlabel->hide();
    Q_EMIT fullPictureShown(true);
    Panel1->raise();
    Panel1->setFocus();
}

void TAnniversaryPanel::closeFullPicture()
{
    if (!Panel1->isVisible())
        return;
    Q_EMIT fullPictureShown(false);
    Helbild->clear();
    BildtextL->hide();
    BildtextL->move(RVBild->x(), RVBild->y() - 50);
    Textlabel->show();
    Panel1->hide();
    RView->show();
}

void TAnniversaryPanel::editTitles(QPoint at)
{
    if (m_session.state().CurrentNodeIndex() < 0)
        return;
    Grid->clearContents();
    m_session.reloadAnniversaries();
    kv::AnniversaryList list = m_session.state().Anniversaries();
    const QString general = kv::GeneralAnniversaryTitle(m_session.state().CurrentName());
    if (list.lines.isEmpty())
        list.lines << general;
    list.lines[0] = general;
    m_session.setAnniversaries(list);
    const int n = list.count();

    Grid->move(at);
    Grid->setColumnCount(1);
    // One empty row to type a new title in, while there is room for one.
    Grid->setRowCount(qMin(n + 1, MaxTitles) + 1);
    auto *header = new QTableWidgetItem(GridHeader);
    header->setFlags(Qt::ItemIsEnabled);
    header->setBackground(QColor(192, 192, 192));
    Grid->setItem(0, 0, header);
    Grid->setColumnWidth(0, Grid->fontMetrics().horizontalAdvance(GridHeader));
    Grid->resize(Grid->columnWidth(0) + 6, Grid->height());
    // Each title whole, as the file has it, so that a long one is not cut when saved.
    for (int r = 1; r <= n; ++r)
        Grid->setItem(r, 0, new QTableWidgetItem(list.lines[r - 1]));
    Grid->show();
    Grid->raise();
    Grid->setCurrentCell(n, 0);
    sizeGrid();
    Grid->setFocus();
    Grid->setCurrentCell(qMin(n + 1, Grid->rowCount() - 1), 0);
    if (!Grid->currentItem())
        Grid->setItem(Grid->currentRow(), 0, new QTableWidgetItem);
    Grid->editItem(Grid->currentItem());
}

void TAnniversaryPanel::sizeGrid()
{
    const QFontMetrics fm = Grid->fontMetrics();
    int widest = 0;
    for (int r = 0; r < Grid->rowCount(); ++r)
        widest = qMax(widest, fm.horizontalAdvance(cellText(Grid, r)));
    Grid->setColumnWidth(0, widest + 20);
    const int line = Grid->showGrid() ? 1 : 0;
    int height = 4;
    for (int r = 0; r < Grid->rowCount(); ++r)
        height += Grid->rowHeight(r) + line;
    Grid->resize(Grid->columnWidth(0) + line + 2 * line + 4, height);
}

void TAnniversaryPanel::gridClick()
{
    // The general title cannot be changed.
    if (Grid->currentRow() != 1 || Grid->rowCount() < 3)
        return;
    Grid->setCurrentCell(2, 0);
    if (!Grid->item(2, 0))
        Grid->setItem(2, 0, new QTableWidgetItem);
    Grid->editItem(Grid->item(2, 0));
}

bool TAnniversaryPanel::saveTitles()
{
    for (int r = 1; r < Grid->rowCount(); ++r) {
        QChar bad;
        if (!kv::fitsWin1252(cellText(Grid, r), &bad)) {
            ShowMessage(kv::win1252RefusalMessage(bad));
            Grid->setCurrentCell(r, 0);
            return false;
        }
    }
    QStringList titles;
    for (int r = 1; r < Grid->rowCount() && r <= MaxTitles; ++r)
        titles << cellText(Grid, r);
    // Lines beyond what the grid shows stay in the file.
    const QStringList kept = m_session.state().Anniversaries().lines.mid(MaxTitles);
    // A folder or file that cannot be written is said; the grid stays open.
    m_commands.saveAnniversaries(titles, kept);
    return true;
}

void TAnniversaryPanel::leaveTitles()
{
    Grid->hide();
    Q_EMIT titlesDone();
}

bool TAnniversaryPanel::gridKeyDown(int key)
{
    // Moves the cursor to `row` with its editor open; staying keeps the open editor.
    const auto goToRow = [this](int row) {
        QWidget *editor = Grid->focusWidget();
        if (row == Grid->currentRow() && editor && editor != Grid && Grid->isAncestorOf(editor))
            return;
        Grid->setCurrentCell(row, 0);
        if (!Grid->item(row, 0))
            Grid->setItem(row, 0, new QTableWidgetItem);
        Grid->editItem(Grid->item(row, 0));
    };
    const auto commitTyped = [this] {
        if (QWidget *editor = Grid->focusWidget(); editor && editor != Grid)
            Q_EMIT Grid->itemDelegate()->commitData(editor); // the title being typed counts
    };
    switch (key) {
    case Qt::Key_Escape:
        Grid->setCurrentCell(-1, -1);
        leaveTitles();
        return true;
    case Qt::Key_F9:
        commitTyped();
        Grid->closePersistentEditor(Grid->currentItem());
        if (!saveTitles())
            return true;
        leaveTitles();
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Right:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down: {
        commitTyped();
        const int last = Grid->rowCount() - 1;
        int row = Grid->currentRow();
        if (filled(cellText(Grid, last))) {
            if (last >= MaxTitles) {
                ShowMessage(QStringLiteral("Det får plats högst 30 bemärkelsedagar."));
                return true;
            }
            Grid->setRowCount(last + 2);
            sizeGrid();
        }
        if (row + 1 < Grid->rowCount())
            ++row;
        goToRow(row);
        return true;
    }
    case Qt::Key_Up:
        commitTyped();
        goToRow(qMin(qMax(2, Grid->currentRow() - 1), Grid->rowCount() - 1));
        return true;
    default:
        return false;
    }
}
