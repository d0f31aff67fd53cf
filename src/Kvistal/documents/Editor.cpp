/*
 * A rich-text editor dialog for one RTF file. OpenTextEditor first checks that the file can be
 * read, then runs TEdF modally and reports whether it was saved. The constructor builds a hidden
 * edit menu, a visible menu, a tool panel, a hidden heading view for printing and the QTextEdit
 * page, and connects them. showEvent sizes the window once and loads the file. Character
 * formatting goes through ApplyStyleConversion, which sends a number to OnStyleConversion and
 * applies the result to the typing format or to each run of the selection. Links are handled as
 * items, runs of one format inside one paragraph found by itemAt and itemsIn, so they are widened,
 * given targets and ended as whole pieces.
 */
#include "Editor.h"

#include "Teardown.h"

#include "CheckedRead.h"
#include "DesignScale.h"
#include "EditorRules.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "KvRtf.h"
#include "PictureFile.h"
#include "PictureGeometry.h"
#include "PreviewFrm.h"
#include "RVPrint.h"
#include "TableDialog.h"

#include <QAction>
#include <QBuffer>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QColorDialog>

#include <QFile>
#include <QFileInfo>
#include <QFontDialog>
#include <QFrame>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QScreen>
#include <QShortcut>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextTable>
#include <QToolButton>
#include <QVBoxLayout>

// When these are set they answer in place of the font and colour dialogs. They return whether to
// go on and may change the value passed in; when empty, the real dialog runs.
std::function<bool(QFont &)> TEdF::FontDialogAnswer;
std::function<bool(QColor &)> TEdF::ColorDialogAnswer;

namespace
{

// The file a picture was inserted from, kept with the picture while the editor runs.
constexpr int ImageFileNameProperty = QTextFormat::UserProperty + 0x4544;

// A run of text with one format inside one paragraph: what the user sees as one piece of
// text, a link for instance.
struct Item {
    // Document positions of the half-open range [from, to); from = -1 marks an item that was not
    // found.
    int from = -1;
    int to = -1;
    QTextCharFormat format;
    bool valid() const { return from >= 0; }
};

// Position of the block's closing paragraph separator: length() counts it, hence the -1. For
// example, a block at 10 holding "abc" has length 4 and ends at 13.
int blockEnd(const QTextBlock &b)
{
    return b.position() + b.length() - 1;
}

// The item holding the character at `pos`; invalid at a paragraph's end.
Item itemAt(const QTextDocument *doc, int pos)
{
    const QTextBlock block = doc->findBlock(pos);
    // Positions at the separator or outside any block belong to no item.
    if (!block.isValid() || pos >= blockEnd(block))
        return {};
    Item run;
    // Fragments lying end to end with equal formats are joined into one run. When the format
    // changes, the run just closed is returned if it holds pos, otherwise a new run starts. For
    // example, with "ab" plain and "cd" a link, pos on "c" skips [0,2) and returns the last run
    // [2,4) after the loop.
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        const QTextCharFormat fmt = f.charFormat();
        if (run.valid() && run.to == f.position() && run.format == fmt) {
            run.to += f.length();
        } else {
            if (run.valid() && run.from <= pos && pos < run.to)
                return run;
            run = {f.position(), f.position() + f.length(), fmt};
        }
    }
    // The last run is never closed inside the loop, so it is checked here.
    return (run.valid() && run.from <= pos && pos < run.to) ? run : Item{};
}

// The runs of [from, to), split where the format changes.
QList<Item> itemsIn(const QTextDocument *doc, int from, int to)
{
    // Each fragment is clipped to [from, to) and kept as its own item; equal neighbours are not
    // joined. The walk starts at the block holding `from` and stops at the first block that starts
    // at or after `to`.
    QList<Item> items;
    for (QTextBlock b = doc->findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment f = it.fragment();
            const int a = qMax(from, f.position());
            const int z = qMin(to, f.position() + f.length());
            if (a < z)
                items.append({a, z, f.charFormat()});
        }
    }
    return items;
}

QIcon glyph(const std::function<void(QPainter &)> &draw)
{
    // A 20 x 20 transparent pixmap with antialiasing; the callback draws the picture into it.
    QPixmap pm(20, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return QIcon(pm);
}

// Four lines of text set as the alignment sets them.
QIcon alignGlyph(Qt::Alignment a)
{
    return glyph([a](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.6));
        for (int i = 0; i < 4; ++i) {
            const int y = 4 + 4 * i;
            // Lines at y 4, 8, 12 and 16. Every other line is short (10 px) except for justify, so
            // the alignment shows. For example, centred short lines start at (20 - 10) / 2 = 5.
            const int len = (a == Qt::AlignJustify || i % 2 == 0) ? 16 : 10;
            int x = 2;
            if (a == Qt::AlignHCenter)
                x = (20 - len) / 2;
            else if (a == Qt::AlignRight)
                x = 18 - len;
            p.drawLine(x, y, x + len, y);
        }
    });
}

QIcon letterGlyph(const QString &text, bool bold, bool italic, bool underline,
                  const QString &family = QStringLiteral("Serif"))
{
    // Copying the captures is enough, since glyph runs the callback before returning.
    return glyph([=](QPainter &p) {
        QFont f(family);
        f.setPixelSize(16);
        f.setBold(bold);
        f.setItalic(italic);
        f.setUnderline(underline);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, text);
    });
}

// Three lines, each after a dot or a number.
QIcon listGlyph(bool numbered)
{
    return glyph([numbered](QPainter &p) {
        QFont f(QStringLiteral("Sans"));
        f.setPixelSize(6);
        p.setFont(f);
        for (int i = 0; i < 3; ++i) {
            // Lines at y 4, 10 and 16. A number or dot fills the left 6 px and the line runs from
            // 8 to 18.
            const int y = 4 + 6 * i;
            p.setPen(Qt::black);
            if (numbered) {
                p.drawText(QRect(0, y - 4, 6, 8), Qt::AlignCenter, QString::number(i + 1));
            } else {
                p.setBrush(Qt::black);
                p.drawEllipse(QPointF(3, y), 1.6, 1.6);
            }
            p.setPen(QPen(Qt::black, 1.6));
            p.drawLine(8, y, 18, y);
        }
    });
}

// Lines moved right (or left), with an arrow the way they go.
QIcon indentGlyph(bool in)
{
    return glyph([in](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.6));
        for (int i = 0; i < 4; ++i) {
            const int y = 3 + 5 * i;
            // The middle two lines start at 9, leaving room on the left for the arrow.
            p.drawLine(i == 1 || i == 2 ? 9 : 2, y, 18, y);
        }
        QPolygonF arrow =
            in ? QPolygonF{{1, 7}, {6, 10.5}, {1, 14}} : QPolygonF{{6, 7}, {1, 10.5}, {6, 14}};
        p.setBrush(QColor(0, 0, 160));
        p.setPen(Qt::NoPen);
        p.drawPolygon(arrow);
    });
}

QIcon tableGlyph()
{
    return glyph([](QPainter &p) {
        p.setPen(QPen(Qt::black, 1.2));
        p.drawRect(QRectF(2, 3, 16, 14));
        p.drawLine(QPointF(2, 7.7), QPointF(18, 7.7));
        p.drawLine(QPointF(2, 12.3), QPointF(18, 12.3));
        p.drawLine(QPointF(7.3, 3), QPointF(7.3, 17));
        p.drawLine(QPointF(12.7, 3), QPointF(12.7, 17));
    });
}

// An A over a bar in the colour last chosen.
QIcon colorGlyph(const QColor &color)
{
    return glyph([color](QPainter &p) {
        QFont f(QStringLiteral("Sans"));
        f.setPixelSize(13);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 20, 15), Qt::AlignCenter, QStringLiteral("A"));
        // Textfarg1Click redraws this icon with each new colour, so the bar shows the last one
        // chosen.
        p.fillRect(QRect(2, 15, 16, 4), color);
    });
}

} // namespace

// Keeps everything else of `s`. The target is not set here: InsertLink and SetSelectionTarget add
// the href.
QTextCharFormat LinkStyleOf(const QTextCharFormat &s)
{
    QTextCharFormat f = s;
    f.setForeground(QColor(Qt::blue));
    f.setFontUnderline(true);
    f.setAnchor(true);
    return f;
}

// Undoes LinkStyleOf and also removes the href, so text typed after a link is not part of it.
QTextCharFormat PlainStyleOf(const QTextCharFormat &s)
{
    QTextCharFormat f = s;
    f.clearForeground(); // the window's text colour
    f.setFontUnderline(false);
    f.setAnchor(false);
    f.clearProperty(QTextFormat::AnchorHref);
    return f;
}

// A missing or empty heading counts as empty, which prints pages without a header.
bool HeadingIsEmpty(const QTextDocument *view)
{
    return !view || view->isEmpty();
}

bool OpenTextEditor(const EditorRequest &request)
{
    // A text that cannot be read (no regular file, far too large) is not opened: saving
    // would put an empty or foreign text in its place.
    CheckedRead opened = CheckedRead::Ok;
    QString reason;
    // A missing file is accepted: the editor then starts empty and the first save creates it.
    OpenFileChecked(request.fileName, kv::MaxRtfFileBytes, &opened, &reason);
    if (opened != CheckedRead::Ok && opened != CheckedRead::Missing) {
        ShowErrorMessage(
            ReadRefusalText(QStringLiteral("Kunde inte läsa texten"), request.fileName, reason));
        return false;
    }
    // The window lives only for this call; exec blocks until it closes, and Saved tells whether a
    // save succeeded while it was open.
    TEdF window(request);
    window.setWindowTitle(request.caption);
    window.exec();
    return window.Saved();
}

TEdF::TEdF(const EditorRequest &request, QWidget *parent)
    : TKeepingDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("EdF"));
    // The dialog owns the print job; the destructor deletes it.
    RVPrint1 = new TRVPrint;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    MainMenu1 = new QMenuBar(this);
    MainMenu1->setObjectName(QStringLiteral("MainMenu1"));
    MainMenu1->setNativeMenuBar(false);
    layout->setMenuBar(MainMenu1);

    // Never shown: its commands are reached through their keys.
    Edit1 = MainMenu1->addMenu(QStringLiteral("Edit"));
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->menuAction()->setVisible(false);
    auto editAction = [this](const char *name, const QString &caption, const QKeySequence &key) {
        QAction *a = Edit1->addAction(caption);
        a->setObjectName(QLatin1String(name));
        a->setShortcut(key);
        addAction(a); // the menu is hidden; the window keeps the keys
        return a;
    };
    mitUndo =
        editAction("mitUndo", QStringLiteral("Skip it"), QKeySequence(QStringLiteral("Ctrl+Z")));
    mitRedo =
        editAction("mitRedo", QStringLiteral("Redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    Edit1->addSeparator()->setObjectName(QStringLiteral("N2"));
    mitCut =
        editAction("mitCut", QStringLiteral("Ta bort"), QKeySequence(QStringLiteral("Ctrl+X")));
    mitCopy =
        editAction("mitCopy", QStringLiteral("Kopiera"), QKeySequence(QStringLiteral("Ctrl+C")));
    mitPaste =
        editAction("mitPaste", QStringLiteral("Sätt in"), QKeySequence(QStringLiteral("Ctrl+V")));

    Visautskrift1 = MainMenu1->addAction(QStringLiteral("Visa utskrift"));
    Visautskrift1->setObjectName(QStringLiteral("Visautskrift1"));
    Spara1 = MainMenu1->addAction(QStringLiteral("Spara"));
    Spara1->setObjectName(QStringLiteral("Spara1"));
    Infoga1 = MainMenu1->addMenu(QStringLiteral("Infoga"));
    Infoga1->setObjectName(QStringLiteral("Infoga1"));
    Bild1 = Infoga1->addAction(QStringLiteral("Bild"));
    Bild1->setObjectName(QStringLiteral("Bild1"));
    Epostadress1 = Infoga1->addAction(QStringLiteral("Epostadress"));
    Epostadress1->setObjectName(QStringLiteral("Epostadress1"));
    Hemsida1 = Infoga1->addAction(QStringLiteral("Hemsida"));
    Hemsida1->setObjectName(QStringLiteral("Hemsida1"));
    Tabell1 = Infoga1->addAction(tableGlyph(), QStringLiteral("Tabell …"));
    Tabell1->setObjectName(QStringLiteral("Tabell1"));
    Format1 = MainMenu1->addMenu(QStringLiteral("Format"));
    Format1->setObjectName(QStringLiteral("Format1"));
    auto formatAction = [this](const char *name, const QString &caption, const QIcon &icon) {
        QAction *a = Format1->addAction(icon, caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    Punktlista1 = formatAction("Punktlista1", QStringLiteral("Punktlista"), listGlyph(false));
    Numreradlista1 =
        formatAction("Numreradlista1", QStringLiteral("Numrerad lista"), listGlyph(true));
    Minskaindrag1 =
        formatAction("Minskaindrag1", QStringLiteral("Minska indrag"), indentGlyph(false));
    Okaindrag1 = formatAction("Okaindrag1", QStringLiteral("Öka indrag"), indentGlyph(true));
    Textfarg1 = formatAction("Textfarg1", QStringLiteral("Textfärg …"), colorGlyph(Qt::red));

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    // Design value scaled to the screen. For example, at 96 dpi, 33 gives qRound(26.4) = 26 px.
    Panel1->setFixedHeight(kv::DesignPx(this, 33));
    layout->addWidget(Panel1);

    const int side = kv::DesignPx(this, 31);
    // Buttons are centred in the panel's height; qMax keeps them at the top edge if they are
    // taller than the panel.
    const int top = qMax(0, (Panel1->height() - side) / 2);
    auto button = [&](QToolButton *&b, const char *name, int left, int tag, const QString &hint,
                      const QIcon &icon) {
        b = new QToolButton(Panel1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(kv::DesignPx(this, left), top, side, side);
        // For bold, italic and underline the tag is the conversion number (1, 2, 3) that
        // FontStyleButtonClick passes on.
        b->setProperty("Tag", tag);
        b->setToolTip(hint);
        b->setIcon(icon);
        b->setIconSize(QSize(side - 6, side - 6));
        b->setAutoRaise(true);
        b->setFocusPolicy(Qt::NoFocus);
    };
    button(btnLeft, "btnLeft", 165, 0, QStringLiteral("Left"), alignGlyph(Qt::AlignLeft));
    button(btnCenter, "btnCenter", 204, 1, QStringLiteral("Center"), alignGlyph(Qt::AlignHCenter));
    button(btnRight, "btnRight", 243, 2, QStringLiteral("Right"), alignGlyph(Qt::AlignRight));
    button(btnJustify, "btnJustify", 282, 3, QStringLiteral("Justify"),
           alignGlyph(Qt::AlignJustify));
    button(btnBold, "btnBold", 332, 1, QStringLiteral("Bold"),
           letterGlyph(QStringLiteral("B"), true, false, false));
    button(btnItalic, "btnItalic", 371, 2, QStringLiteral("Italic"),
           letterGlyph(QStringLiteral("I"), false, true, false));
    button(btnUnderline, "btnUnderline", 410, 3, QStringLiteral("Underline"),
           letterGlyph(QStringLiteral("U"), false, false, true));
    button(btnFont, "btnFont", 449, 0, QStringLiteral("Apply Font"),
           letterGlyph(QStringLiteral("Aa"), false, false, false, QStringLiteral("Sans")));
    // The paragraph tools after the font: each button runs its menu item and bears its name.
    const std::pair<QToolButton **, QAction *> tools[] = {
        {&btnBullets, Punktlista1}, {&btnNumbers, Numreradlista1}, {&btnOutdent, Minskaindrag1},
        {&btnIndent, Okaindrag1},   {&btnTable, Tabell1},          {&btnColor, Textfarg1}};
    const char *toolNames[] = {"btnBullets", "btnNumbers", "btnOutdent",
                               "btnIndent",  "btnTable",   "btnColor"};
    // Six buttons 39 design pixels apart from 499. setDefaultAction gives each one its action's
    // icon, text and trigger, which is why the empty hint and icon passed here do not matter.
    for (int i = 0; i < 6; ++i) {
        QToolButton *&b = *tools[i].first;
        button(b, toolNames[i], 499 + 39 * i, 0, QString(), QIcon());
        b->setDefaultAction(tools[i].second);
    }

    m_alignGroup = new QButtonGroup(this);
    // Exactly one alignment stays checked. `clicked` is connected, not `toggled`, so the
    // setChecked calls in rveCurParaStyleChanged change no paragraph.
    m_alignGroup->setExclusive(true);
    for (QToolButton *b : {btnLeft, btnCenter, btnRight, btnJustify}) {
        b->setCheckable(true);
        m_alignGroup->addButton(b);
        connect(b, &QToolButton::clicked, this, &TEdF::btnApplyParaClick);
    }
    btnLeft->setChecked(true);
    for (QToolButton *b : {btnBold, btnItalic, btnUnderline}) {
        b->setCheckable(true);
        // The button's checked state has already flipped when `clicked` fires, and
        // OnStyleConversion reads that new state.
        connect(b, &QToolButton::clicked, this, [this, b] { FontStyleButtonClick(b); });
    }
    // The keys every word processor has: Ctrl+B, Ctrl+I, Ctrl+U press the buttons.
    const std::pair<QToolButton *, const char *> keys[] = {
        {btnBold, "Ctrl+B"}, {btnItalic, "Ctrl+I"}, {btnUnderline, "Ctrl+U"}};
    for (const auto &[b, key] : keys) {
        auto *shortcut = new QShortcut(QKeySequence(QLatin1String(key)), this);
        // click() flips the checkable button and emits clicked, so a key press takes the same path
        // as the mouse.
        connect(shortcut, &QShortcut::activated, b, &QToolButton::click);
    }
    connect(btnFont, &QToolButton::clicked, this, &TEdF::mitFontClick);

    Header = new QTextEdit(this);
    Header->setObjectName(QStringLiteral("Header"));
    // Never edited and kept hidden: BuildPrintHeading fills it and PreparePrintJob uses it only as
    // the printed page header.
    Header->setReadOnly(true);
    Header->setFixedHeight(kv::DesignPx(this, 105));
    Header->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Header->hide();
    layout->addWidget(Header);

    rve = new QTextEdit(this);
    rve->setObjectName(QStringLiteral("rve"));
    rve->setAcceptRichText(true);
    // "Normal text": Times New Roman, 12 points; also the font the font dialog starts with.
    QFont normal(QStringLiteral("Times New Roman"));
    normal.setPointSize(12);
    rve->setFont(normal);
    rve->document()->setDefaultFont(normal);
    // The page is as wide as A4 at 96 pixels per inch whatever the window's width.
    rve->setLineWrapMode(QTextEdit::FixedPixelWidth);
    rve->setLineWrapColumnOrWidth(PageWidth);
    layout->addWidget(rve, 1);
    // Key presses go to the editor itself, but mouse presses and releases go to its viewport, so
    // both need the filter.
    rve->installEventFilter(this);
    rve->viewport()->installEventFilter(this);
    setFocusProxy(rve);

    connect(rve, &QTextEdit::currentCharFormatChanged, this, [this] { rveCurTextStyleChanged(); });
    // On each caret move the alignment buttons are updated and ContinueTextFont may fill in a
    // missing font.
    connect(rve, &QTextEdit::cursorPositionChanged, this, &TEdF::rveCurParaStyleChanged);
    connect(rve, &QTextEdit::cursorPositionChanged, this, &TEdF::ContinueTextFont);
    connect(mitUndo, &QAction::triggered, rve, &QTextEdit::undo);
    connect(mitRedo, &QAction::triggered, rve, &QTextEdit::redo);
    connect(mitCut, &QAction::triggered, rve, &QTextEdit::cut);
    connect(mitCopy, &QAction::triggered, rve, &QTextEdit::copy);
    connect(mitPaste, &QAction::triggered, rve, &QTextEdit::paste);
    connect(Visautskrift1, &QAction::triggered, this, &TEdF::Visautskrift1Click);
    connect(Spara1, &QAction::triggered, this, &TEdF::Spara1Click);
    connect(Bild1, &QAction::triggered, this, &TEdF::Bild1Click);
    connect(Epostadress1, &QAction::triggered, this, [this] { InsertLink(1); });
    connect(Hemsida1, &QAction::triggered, this, [this] { InsertLink(2); });
    connect(Tabell1, &QAction::triggered, this, &TEdF::Tabell1Click);
    connect(Punktlista1, &QAction::triggered, this,
            [this] { ListClick(QTextListFormat::ListDisc); });
    connect(Numreradlista1, &QAction::triggered, this,
            [this] { ListClick(QTextListFormat::ListDecimal); });
    connect(Okaindrag1, &QAction::triggered, this, [this] { IndentClick(1); });
    connect(Minskaindrag1, &QAction::triggered, this, [this] { IndentClick(-1); });
    connect(Textfarg1, &QAction::triggered, this, &TEdF::Textfarg1Click);

    // The right-click menu in Swedish, with the paragraph tools.
    rve->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rve, &QWidget::customContextMenuRequested, this, [this](const QPoint &pos) {
        // A new menu is built for each request from the current state; the unique_ptr deletes it
        // after exec returns.
        std::unique_ptr<QMenu> menu(BuildContextMenu());
        menu->exec(rve->viewport()->mapToGlobal(pos));
    });
    // F1: the help about texts.
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(help, &QShortcut::activated, this, [this] {
        if (m_request.showHelp)
            m_request.showHelp(this);
    });

    // This runs last because it reads the editor and updates buttons made above.
    ResetEditor();
}

TEdF::~TEdF()
{
    DisconnectChildren(this); // before the print job goes, not only in the base
    delete RVPrint1;
}

void TEdF::ResetEditor()
{
    // The font dialog's state goes back to the editor's normal font, with no colour of its own.
    m_fdFont = rve->font();
    m_fdFormat = QTextCharFormat();
    rve->document()->setDocumentMargin(PageMargin);
    rve->clear();
    FileName.clear();
    rveCurTextStyleChanged();
    rveCurParaStyleChanged();
}

void TEdF::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show sizes the window and loads the file; showing it again keeps its text and
    // place.
    if (m_formShown)
        return;
    m_formShown = true;
    // At the screen's right edge, full height, the page and a scroll bar wide.
    const QRect avail = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
    // Size of the window frame, subtracted below so the outer frame fits the free area.
    const QSize frame = frameGeometry().size() - geometry().size();
    // Never wider than the screen's free area: on a small screen the page scrolls.
    const int width = qMin(PageWidth + 30, avail.width() - frame.width());
    resize(width, avail.height() - frame.height());
    // Puts the frame's right edge on the screen's right edge; qMax keeps the left edge on screen
    // when the window fills the width.
    move(qMax(avail.x(), avail.x() + avail.width() - width - frame.width()), avail.y());
    m_saved = false;
    LoadDocument(m_request.fileName);
    rve->setFocus();
}

void TEdF::LoadDocument(const QString &file)
{
    // Clears the page and rebuilds the heading before anything is read, so a file that is not a
    // regular file leaves an empty editor.
    rve->clear();
    Header->clear();
    BuildPrintHeading();
    Header->hide();
    rve->document()->setModified(false);
    ResetEditor();
    if (!QFileInfo(file).isFile())
        return;
    QTextDocument *doc = rve->document();
    // Turning undo off for the load keeps the loaded text from becoming undo steps.
    doc->setUndoRedoEnabled(false);
    // What could be read is shown; an unreadable file is overwritten at the next save.
    kv::readRtfFile(file, doc);
    // Set again after the read, so the page margin is PageMargin whatever the read left.
    doc->setDocumentMargin(PageMargin);
    QTextCursor c(doc);
    c.movePosition(QTextCursor::End);
    rve->setTextCursor(c);
    rveCurTextStyleChanged();
    rveCurParaStyleChanged();
    const QTextBlock last = doc->lastBlock();
    const QString text = last.text();
    // A text that ends in a picture (the object replacement character) gets no blank; any other
    // non-empty text gets one after the caret.
    if (!text.isEmpty() && text.back() != QChar::ObjectReplacementCharacter) {
        // Typing goes on after a blank and outside any link.
        EndLinkAtCaret();
        rve->insertPlainText(QStringLiteral(" "));
    }
    doc->setUndoRedoEnabled(true);
    doc->setModified(false);
}

void TEdF::BuildPrintHeading()
{
    // The heading is a one-row, two-column table: the portrait, or an empty strut, on the left and
    // the centred heading on the right.
    QTextDocument *hd = Header->document();
    hd->clear();
    hd->setTextWidth(PageWidth);
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSize(10);
    hd->setDefaultFont(arial);

    QTextCharFormat heading;
    heading.setFontFamilies({QStringLiteral("Arial")});
    heading.setFontPointSize(20);
    heading.setFontWeight(QFont::Bold);
    heading.setFontItalic(true);
    heading.setForeground(QColor(Qt::black));
    QTextBlockFormat centred;
    centred.setAlignment(Qt::AlignHCenter);

    QByteArray portraitBytes;
    QImage portrait;
    if (!m_request.portraitFile.isEmpty() && QFileInfo(m_request.portraitFile).isFile()) {
        portraitBytes = kv::ReadPictureBytes(m_request.portraitFile);
        // The picture is decoded as JPEG only; a portrait that fails to load is treated as
        // missing.
        portrait.loadFromData(portraitBytes, "JPEG");
    }
    const bool withPortrait = !portrait.isNull();
    // Without a portrait the row is kept 35 mm high, converted to pixels at the window's DPI.
    const int height = withPortrait ? portrait.height() : kv::MmToPixels(35, logicalDpiX());

    QTextTableFormat tf;
    tf.setWidth(QTextLength(QTextLength::PercentageLength, 100));
    tf.setBorder(2);
    tf.setBorderBrush(QColor(Qt::black));
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellSpacing(0);
    tf.setCellPadding(2);
    tf.setColumnWidthConstraints(
        {QTextLength(QTextLength::FixedLength, withPortrait ? portrait.width() : 5),
         QTextLength(QTextLength::VariableLength, 0)});
    QTextCursor c(hd);
    QTextTable *table = c.insertTable(1, 2, tf);

    QTextCursor left = table->cellAt(0, 0).firstCursorPosition();
    if (withPortrait) {
        QTextImageFormat img = kv::rtfPictureFormat(hd, portraitBytes);
        img.setVerticalAlignment(QTextCharFormat::AlignTop);
        left.setBlockFormat(centred);
        left.insertImage(img);
    } else {
        // The row keeps its height with an empty cell: one line as high as the row.
        QTextBlockFormat strut;
        strut.setLineHeight(height, QTextBlockFormat::FixedHeight);
        left.setBlockFormat(strut);
    }

    // Blank lines push the heading down: one with a portrait, two without, then the line naming
    // the request's caption.
    QStringList lines{QStringLiteral(" ")};
    if (!withPortrait)
        lines << QStringLiteral(" ");
    lines << QStringLiteral("Texter som handlar om ") + m_request.caption;
    QTextCursor right = table->cellAt(0, 1).firstCursorPosition();
    for (int i = 0; i < lines.size(); ++i) {
        // The first line reuses the cell's existing paragraph; each later one adds a new centred
        // paragraph.
        if (i == 0) {
            right.setBlockFormat(centred);
            right.setBlockCharFormat(heading);
        } else {
            right.insertBlock(centred, heading);
        }
        right.insertText(lines.at(i), heading);
    }
}

void TEdF::rveCurTextStyleChanged()
{
    // Raised while the buttons follow the caret's format, so FontStyleButtonClick changes nothing
    // in the meantime.
    IgnoreChanges = true;
    const QTextCharFormat f = rve->currentCharFormat();
    // Any weight from Bold up checks the bold button.
    btnBold->setChecked(f.fontWeight() >= QFont::Bold);
    btnItalic->setChecked(f.fontItalic());
    btnUnderline->setChecked(f.fontUnderline());
    IgnoreChanges = false;
}

void TEdF::ContinueTextFont()
{
    // An empty paragraph at the end, a new table's cell or a fresh list item has no font of
    // its own and would type in the editor's default one: the text goes on in the font of
    // the text before it instead, as a family expects.
    const QTextCursor c = rve->textCursor();
    // Works only in an empty paragraph with no selection; text that is already there keeps its own
    // font.
    if (c.hasSelection() || !c.block().text().isEmpty())
        return;
    const QTextCharFormat current = rve->currentCharFormat();
    if (current.hasProperty(QTextFormat::FontFamilies) &&
        current.hasProperty(QTextFormat::FontPointSize))
        return;
    QTextBlock block = c.block().previous();
    // Walks back at most 200 paragraphs to the nearest one with text and takes the format at its
    // end. The walk stops at that paragraph even if it adds nothing. Only properties the typing
    // format lacks are filled in, so a family or size already set is kept.
    for (int steps = 0; block.isValid() && steps < 200; block = block.previous(), ++steps) {
        if (block.text().isEmpty())
            continue;
        QTextCursor before(block);
        before.movePosition(QTextCursor::EndOfBlock);
        const QTextCharFormat text = before.charFormat();
        QTextCharFormat font;
        if (!current.hasProperty(QTextFormat::FontFamilies) &&
            text.hasProperty(QTextFormat::FontFamilies))
            font.setProperty(QTextFormat::FontFamilies, text.property(QTextFormat::FontFamilies));
        if (!current.hasProperty(QTextFormat::FontPointSize) &&
            text.hasProperty(QTextFormat::FontPointSize))
            font.setFontPointSize(text.fontPointSize());
        if (!font.properties().isEmpty())
            rve->mergeCurrentCharFormat(font);
        return;
    }
}

void TEdF::rveCurParaStyleChanged()
{
    // Centre, right and justify are tested in that order; anything else, left included, checks the
    // left button.
    const Qt::Alignment a = rve->alignment();
    if (a & Qt::AlignHCenter)
        btnCenter->setChecked(true);
    else if (a & Qt::AlignRight)
        btnRight->setChecked(true);
    else if (a & Qt::AlignJustify)
        btnJustify->setChecked(true);
    else
        btnLeft->setChecked(true);
}

// Maps a command number to a format change: 1, 2 and 3 set bold, italic and underline from the
// buttons; 5 applies the font dialog's font and colour; 6 applies the chosen text colour; 9 makes
// a link; 10 makes plain text. Any other number returns `s` unchanged.
QTextCharFormat TEdF::OnStyleConversion(const QTextCharFormat &s, int number) const
{
    QTextCharFormat f = s;
    switch (number) {
    case 1:
        f.setFontWeight(btnBold->isChecked() ? QFont::Bold : QFont::Normal);
        break;
    case 2:
        f.setFontItalic(btnItalic->isChecked());
        break;
    case 3:
        f.setFontUnderline(btnUnderline->isChecked());
        break;
    case 5:
        // Replaces every font property. The colour is the one the text had when the font dialog
        // opened; if it had none, the colour is cleared back to the window's text colour.
        f.setFont(m_fdFont, QTextCharFormat::FontPropertiesAll);
        if (m_fdFormat.hasProperty(QTextFormat::ForegroundBrush))
            f.setForeground(m_fdFormat.foreground());
        else
            f.clearForeground();
        break;
    case 6:
        f.setForeground(m_textColor);
        break;
    case 9:
        f = LinkStyleOf(s);
        break;
    case 10:
        f = PlainStyleOf(s);
        break;
    default:
        break;
    }
    return f;
}

void TEdF::ApplyStyleConversion(int number)
{
    QTextCursor c = rve->textCursor();
    // With no selection only the typing format changes.
    if (!c.hasSelection()) {
        rve->setCurrentCharFormat(OnStyleConversion(rve->currentCharFormat(), number));
        return;
    }
    QTextDocument *doc = rve->document();
    // Each run is converted from its own format, so properties the conversion does not touch stay
    // per run. For example, making a selection bold keeps a link's target inside it. The edit
    // block makes the whole change one undo step.
    const QList<Item> items = itemsIn(doc, c.selectionStart(), c.selectionEnd());
    c.beginEditBlock();
    for (const Item &item : items) {
        // Pictures have character formats too and would otherwise be changed along with the text.
        if (item.format.isImageFormat())
            continue; // conversions change text only
        QTextCursor r(doc);
        r.setPosition(item.from);
        r.setPosition(item.to, QTextCursor::KeepAnchor);
        r.setCharFormat(OnStyleConversion(item.format, number));
    }
    c.endEditBlock();
    // The buttons are synced to the result afterwards.
    rveCurTextStyleChanged();
}

void TEdF::FontStyleButtonClick(QToolButton *button)
{
    if (IgnoreChanges)
        return;
    ApplyStyleConversion(button->property("Tag").toInt());
}

void TEdF::mitFontClick()
{
    const QTextCharFormat current = rve->currentCharFormat();
    // Started on the text's own style, so that OK without a change changes nothing.
    QFont font = kv::FontForDialog(current.font());
    bool ok = false;
    // Opens on the text's own font, converted by FontForDialog, and the answer is converted back
    // by FontFromDialog.
    if (FontDialogAnswer) {
        ok = FontDialogAnswer(font);
    } else {
        // Roomier than Qt's own size, where the style names ("Condensed Bold Oblique") were
        // cut and the lists scrolled sideways.
        QFontDialog dialog(font, this);
        dialog.resize(dialog.sizeHint().expandedTo(QSize(680, 460)));
        ok = dialog.exec() == QDialog::Accepted;
        if (ok)
            font = dialog.selectedFont();
    }
    if (!ok)
        return;
    font = kv::FontFromDialog(font);
    m_fdFont = font;
    // Only the caret text's colour is kept with the chosen font, and conversion 5 applies it.
    m_fdFormat = QTextCharFormat();
    if (current.hasProperty(QTextFormat::ForegroundBrush))
        m_fdFormat.setForeground(current.foreground());
    FontName = font.family();
    FontSize = font.pointSize();
    ApplyStyleConversion(5);
}

void TEdF::ListClick(QTextListFormat::Style style)
{
    kv::ToggleList(rve->textCursor(), style);
    rve->setFocus();
}

void TEdF::IndentClick(int steps)
{
    kv::ChangeIndent(rve->textCursor(), steps);
    rve->setFocus();
}

void TEdF::Tabell1Click()
{
    int rows = m_tableRows;
    int columns = m_tableColumns;
    // The last accepted size is offered next time. Nothing happens on cancel or when IsTableSize
    // rejects the size.
    if (!AskTableSize(this, &rows, &columns) || !kv::IsTableSize(rows, columns))
        return;
    m_tableRows = rows;
    m_tableColumns = columns;
    QTextCursor c = rve->textCursor();
    c.beginEditBlock();
    // A table stands between paragraphs: one of its own before it where the caret's
    // paragraph holds text.
    if (!c.block().text().isEmpty()) {
        c.clearSelection();
        c.movePosition(QTextCursor::EndOfBlock);
        c.insertBlock();
    }
    QTextTable *table = kv::InsertTable(c, rows, columns);
    c.endEditBlock();
    // When a table was made, the caret goes to its first cell.
    if (table)
        rve->setTextCursor(table->cellAt(0, 0).firstCursorPosition());
    rve->setFocus();
}

void TEdF::Textfarg1Click()
{
    // Red until a colour has been chosen.
    QColor color = m_textColor.isValid() ? m_textColor : QColor(Qt::red);
    bool ok = false;
    if (ColorDialogAnswer) {
        ok = ColorDialogAnswer(color);
    } else {
        color = QColorDialog::getColor(color, this, QStringLiteral("Textfärg"));
        ok = color.isValid();
    }
    if (!ok || !color.isValid())
        return;
    m_textColor = color;
    // The menu icon and the button that shows this action take the new colour.
    Textfarg1->setIcon(colorGlyph(color));
    ApplyStyleConversion(6);
    rve->setFocus();
}

QMenu *TEdF::BuildContextMenu()
{
    const QTextCursor c = rve->textCursor();
    // EditorContextMenu decides from this state which items appear and which are enabled.
    kv::ContextState state;
    state.canUndo = rve->document()->isUndoAvailable();
    state.canRedo = rve->document()->isRedoAvailable();
    state.hasSelection = c.hasSelection();
    state.canPaste = rve->canPaste();
    state.inTable = c.currentTable() != nullptr;
    // What a row or column command does to the table at the caret.
    const auto table = [this](int what) {
        QTextCursor at = rve->textCursor();
        QTextTable *t = at.currentTable();
        if (!t)
            return;
        const QTextTableCell cell = t->cellAt(at);
        if (what == 0)
            kv::AddTableRow(t, cell.row());
        else if (what == 1)
            kv::AddTableColumn(t, cell.column());
        else if (what == 2)
            t->removeRows(cell.row(), 1);
        else
            t->removeColumns(cell.column(), 1);
        if (what == 3)
            kv::EqualColumns(t);
    };
    // Commands are found by the caption the menu builder returns. A caption with no entry yields
    // an empty function, which the check at 1234 turns into an item that does nothing.
    const QHash<QString, std::function<void()>> commands{
        {QStringLiteral("Ångra"), [this] { rve->undo(); }},
        {QStringLiteral("Gör om"), [this] { rve->redo(); }},
        {QStringLiteral("Klipp ut"), [this] { rve->cut(); }},
        {QStringLiteral("Kopiera"), [this] { rve->copy(); }},
        {QStringLiteral("Klistra in"), [this] { rve->paste(); }},
        {QStringLiteral("Ta bort"), [this] { rve->textCursor().removeSelectedText(); }},
        {QStringLiteral("Markera allt"), [this] { rve->selectAll(); }},
        {QStringLiteral("Punktlista"), [this] { ListClick(QTextListFormat::ListDisc); }},
        {QStringLiteral("Numrerad lista"), [this] { ListClick(QTextListFormat::ListDecimal); }},
        {QStringLiteral("Öka indrag"), [this] { IndentClick(1); }},
        {QStringLiteral("Minska indrag"), [this] { IndentClick(-1); }},
        {QStringLiteral("Textfärg …"), [this] { Textfarg1Click(); }},
        {QStringLiteral("Tabell …"), [this] { Tabell1Click(); }},
        {QStringLiteral("Lägg till rad"), [table] { table(0); }},
        {QStringLiteral("Lägg till kolumn"), [table] { table(1); }},
        {QStringLiteral("Ta bort raden"), [table] { table(2); }},
        {QStringLiteral("Ta bort kolumnen"), [table] { table(3); }},
    };
    // The dialog is the menu's parent; the caller still deletes it through its unique_ptr.
    auto *menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("Hogerklick"));
    for (const kv::ContextItem &item : kv::EditorContextMenu(state)) {
        if (item.caption.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        QAction *a = menu->addAction(item.caption);
        if (!item.shortcut.isEmpty())
            a->setShortcut(QKeySequence(item.shortcut));
        a->setEnabled(item.enabled);
        const auto command = commands.value(item.caption);
        connect(a, &QAction::triggered, this, [command] {
            if (command)
                command();
        });
    }
    return menu;
}

void TEdF::btnApplyParaClick()
{
    // Justify is the default when none of the other three is checked. mergeBlockFormat changes
    // only the alignment, and only of the paragraphs the caret or selection touches.
    Qt::Alignment a = Qt::AlignJustify;
    if (btnLeft->isChecked())
        a = Qt::AlignLeft;
    else if (btnRight->isChecked())
        a = Qt::AlignRight;
    else if (btnCenter->isChecked())
        a = Qt::AlignHCenter;
    QTextCursor c = rve->textCursor();
    QTextBlockFormat bf;
    bf.setAlignment(a);
    c.mergeBlockFormat(bf);
}

bool TEdF::eventFilter(QObject *watched, QEvent *event)
{
    // Tab and Backtab move between table cells when StepTableCell succeeds; otherwise Tab goes on
    // and is typed. The filter runs before the editor sees the key, so ending a link at Tab,
    // Return, Enter or Space keeps the typed character out of the link.
    if (watched == rve && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && !rve->isReadOnly()) {
            QTextCursor c = rve->textCursor();
            if (kv::StepTableCell(c, key == Qt::Key_Backtab)) {
                rve->setTextCursor(c);
                return true;
            }
        }
        if ((key == Qt::Key_Tab || key == Qt::Key_Return || key == Qt::Key_Enter ||
             key == Qt::Key_Space) &&
            !rve->isReadOnly())
            EndLinkAtCaret();
    } else if (watched == rve->viewport() && event->type() == QEvent::MouseButtonRelease) {
        auto *me = static_cast<QMouseEvent *>(event);
        // Ctrl with a left-button release shows the link's text and target.
        if (me->button() == Qt::LeftButton && (me->modifiers() & Qt::ControlModifier))
            rveJump(me->position().toPoint());
    }
    // Returning the base result lets the editor handle every key that was not consumed above.
    return QDialog::eventFilter(watched, event);
}

void TEdF::rveJump(const QPoint &viewportPos)
{
    // Clicks outside a link do nothing.
    const QString target = rve->anchorAt(viewportPos);
    if (target.isEmpty())
        return;
    const int pos = rve->cursorForPosition(viewportPos).position();
    Item item = itemAt(rve->document(), pos);
    // A click on a link's right half can put the cursor just after it, so the character before is
    // tried too.
    if (!item.valid() || !item.format.isAnchor())
        item = itemAt(rve->document(), pos - 1);
    QString text;
    if (item.valid()) {
        QTextCursor c(rve->document());
        c.setPosition(item.from);
        c.setPosition(item.to, QTextCursor::KeepAnchor);
        text = c.selectedText();
    }
    ShowMessage(QStringLiteral("Text: ") + text + QStringLiteral("; Target: ") + target);
}

void TEdF::EndLinkAtCaret()
{
    // Ends the link only when the caret sits right after a link run and the typing format is still
    // that link's format; the typing format then turns plain. Anything else is left alone.
    const QTextCursor c = rve->textCursor();
    if (c.hasSelection())
        return;
    const QTextDocument *doc = rve->document();
    const int pos = c.position();
    // At a paragraph's start there is no character before the caret to look at.
    if (pos == c.block().position())
        return; // the caret stands at the start of the item at the caret
    const Item item = itemAt(doc, pos - 1);
    const QTextCharFormat typing = rve->currentCharFormat();
    if (!item.valid() || item.to != pos || !item.format.isAnchor())
        return;
    QTextCharFormat itemFormat = item.format;
    // The comparison leaves ObjectIndex out of the run's format.
    itemFormat.clearProperty(QTextFormat::ObjectIndex);
    if (!(typing == itemFormat))
        return;
    rve->setCurrentCharFormat(PlainStyleOf(typing));
}

// Widens the selection so that a link cut by either end is taken whole. For example, with a link
// over 10..17 and a selection of 12..20 where 20 is plain text, the range becomes 10..20. Picture
// runs never widen it.
void TEdF::linkRange(int *start, int *end) const
{
    const QTextDocument *doc = rve->document();
    const QTextCursor c = rve->textCursor();
    int s = c.selectionStart();
    int e = c.selectionEnd();

    // The start belongs to the item after it, the end to the item before it.
    const QTextBlock sb = doc->findBlock(s);
    // A start on a paragraph's separator is moved to the next paragraph's first character.
    if (s == blockEnd(sb) && sb.next().isValid())
        s = sb.next().position();
    Item startItem = itemAt(doc, s);
    if (!startItem.valid() && s > doc->findBlock(s).position())
        startItem = itemAt(doc, s - 1);
    if (startItem.valid() && startItem.format.isAnchor() && !startItem.format.isImageFormat())
        s = startItem.from;

    const QTextBlock eb = doc->findBlock(e);
    // An end at a paragraph's start is moved back to the end of the paragraph before it.
    if (e == eb.position() && eb.previous().isValid())
        e = blockEnd(eb.previous());
    Item endItem;
    // The end belongs to the character before it, unless it is at a paragraph's start.
    if (e > doc->findBlock(e).position())
        endItem = itemAt(doc, e - 1);
    else
        endItem = itemAt(doc, e);
    if (endItem.valid() && endItem.format.isAnchor() && !endItem.format.isImageFormat())
        e = endItem.to;

    if (s > e) {
        // Only a paragraph break between them: no range to widen.
        s = c.selectionStart();
        e = c.selectionEnd();
    }
    *start = s;
    *end = e;
}

void TEdF::ExpandSelectionToLinks()
{
    int s = 0, e = 0;
    // The widened range becomes the visible selection, so later conversions and targets cover
    // whole links.
    linkRange(&s, &e);
    QTextCursor c(rve->document());
    c.setPosition(s);
    c.setPosition(e, QTextCursor::KeepAnchor);
    rve->setTextCursor(c);
    rve->viewport()->update();
}

void TEdF::SetSelectionTarget(const QString &target)
{
    int s = 0, e = 0;
    linkRange(&s, &e);
    QTextDocument *doc = rve->document();
    QTextCursor group(doc);
    group.beginEditBlock();
    // Every text run in the widened range gets the target, pictures excepted; the outer edit block
    // makes it one undo step.
    for (const Item &item : itemsIn(doc, s, e)) {
        QTextCharFormat f = item.format;
        if (f.isImageFormat())
            continue;
        f.setAnchorHref(target);
        QTextCursor r(doc);
        r.setPosition(item.from);
        r.setPosition(item.to, QTextCursor::KeepAnchor);
        r.setCharFormat(f);
    }
    group.endEditBlock();
}

void TEdF::InsertLink(int kind)
{
    QString answer;
    QString target;
    QString linkText;
    bool accepted = false;
    // Kind 1 asks for an e-mail address and makes a mailto target. Any other kind asks for a web
    // address, which CompleteWebAddress finishes before it is checked. An empty answer cancels
    // without a message.
    if (kind == 1) {
        answer =
            AskInput(QStringLiteral("Epostadress "), QStringLiteral("Epostadressen :"), QString());
        if (answer.isEmpty())
            return;
        target = QStringLiteral("mailto:") + answer;
        if (answer > QLatin1String(" "))
            linkText = QStringLiteral("epost");
        accepted = kv::IsEmailAddress(answer);
    } else {
        answer = AskInput(QStringLiteral("Hemsida "), QStringLiteral("Hemsidan :"), QString());
        if (answer.isEmpty())
            return;
        linkText = QStringLiteral("Hemsida");
        target = kv::CompleteWebAddress(answer);
        accepted = kv::IsWebAddress(target);
    }
    if (!accepted) {
        ShowMessage(answer + (kind == 1 ? QStringLiteral(" är en felaktig epostadress ")
                                        : QStringLiteral(" är en felaktig webbadress ")));
        return;
    }

    // With a selection, it becomes a link and gets the target. Without one, linkText is inserted
    // at the caret as a new link.
    ExpandSelectionToLinks();
    QTextCursor c = rve->textCursor();
    if (c.hasSelection()) {
        ApplyStyleConversion(9);
        SetSelectionTarget(target);
    } else {
        QTextCharFormat link = LinkStyleOf(rve->currentCharFormat());
        link.setAnchorHref(target);
        c.insertText(linkText, link);
    }
    c = rve->textCursor();
    // The caret goes to the end of the linked or inserted text. With no selection left,
    // conversions 10 and 5 change only the typing format.
    const int end = qMax(c.position(), c.anchor());
    c.setPosition(end);
    rve->setTextCursor(c);
    // Typing goes on in the plain style, in the font dialog's font.
    ApplyStyleConversion(10);
    ApplyStyleConversion(5);
}

void TEdF::Bild1Click()
{
    // Taken before the file dialog opens, while the caret's place on screen still holds.
    const QPoint caret = rve->cursorRect().topLeft();
    const QString name =
        AskOpenFileName(this, QStringLiteral("Bild"),
                        QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                        kv::PictureOpenFilter());
    if (!(name > QLatin1String(" ")))
        return;

    QByteArray bytes = kv::ReadPictureBytes(name);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer);
    // The format is read from the bytes themselves. With auto-transform on, read() applies the
    // picture's orientation tag, and transformation() tells whether it will turn it.
    const QByteArray type = reader.format();
    reader.setAutoTransform(true);
    // A text's picture carries no mark for turning: a turned photo is stored turned.
    const bool turned = reader.transformation() != QImageIOHandler::TransformationNone;
    const QImage picture = reader.read();
    if (picture.isNull()) {
        ShowErrorMessage(QStringLiteral("Kan inte läsa in bilden ") + name,
                         QStringLiteral("Error"));
        return;
    }

    const QSize client = rve->viewport()->size();
    const QSize limits = kv::PictureLimits(caret, client);
    const int alignment = kv::PictureVerticalAlignment(caret.y(), client.height());
    // The picture is shrunk to fit the room left from the caret to the viewport's edges. It is
    // encoded again if it was shrunk or turned: JPEG at quality 90 for a JPEG, PNG for any other
    // kind. If encoding fails, the original bytes are kept.
    const QSize size = kv::ShrinkToFit(picture.size(), limits.width(), limits.height());
    if (size != picture.size() || turned) {
        // Encoded anew in its own kind: a JPEG stays a JPEG.
        const QImage shrunk = picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QByteArray encoded;
        QBuffer out(&encoded);
        out.open(QIODevice::WriteOnly);
        const bool jpeg = type == "jpeg" || type == "jpg";
        if (jpeg ? shrunk.save(&out, "JPEG", 90) : shrunk.save(&out, "PNG"))
            bytes = encoded;
    }
    QTextDocument *doc = rve->document();
    QTextImageFormat image = kv::rtfPictureFormat(doc, bytes, size.width(), size.height());
    // An empty name means no picture format could be made from the bytes.
    if (image.name().isEmpty()) {
        ShowErrorMessage(QStringLiteral("Kan inte läsa in bilden ") + name,
                         QStringLiteral("Error"));
        return;
    }
    image.setVerticalAlignment(QTextCharFormat::VerticalAlignment(alignment));
    image.setProperty(ImageFileNameProperty, name);

    QTextCursor c = rve->textCursor();
    // Saved and set back after the insert, so typing after the picture keeps the text's format.
    const QTextCharFormat typing = rve->currentCharFormat();
    c.beginEditBlock();
    c.insertImage(image);
    rve->setTextCursor(c);
    rve->setCurrentCharFormat(typing);
    // An empty paragraph with default formats is added at the document's end in the same undo
    // step, and the caret then moves to the document's end.
    QTextCursor endCursor(doc);
    endCursor.movePosition(QTextCursor::End);
    endCursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    c.endEditBlock();
    endCursor.movePosition(QTextCursor::End);
    rve->setTextCursor(endCursor);
}

bool TEdF::Spara1Click()
{
    QString error;
    // Writes over the request's file. On failure the reason is shown, the document stays modified
    // and Saved remains as it was.
    if (!kv::writeRtfFile(rve->document(), m_request.fileName, &error)) {
        ShowErrorMessage(QStringLiteral("Texten kunde inte sparas\n\r") + error);
        return false;
    }
    rve->document()->setModified(false);
    m_saved = true;
    return true;
}

void TEdF::PreparePrintJob()
{
    RVPrint1->Source = rve->document();
    // The heading prints as the page header only when it holds something.
    RVPrint1->PageHeader = HeadingIsEmpty(Header->document()) ? nullptr : Header->document();
    RVPrint1->LeftMargin = 15;
    RVPrint1->RightMargin = 10;
    RVPrint1->TopMargin = 10;
    RVPrint1->BottomMargin = 10;
    RVPrint1->HeaderY = 10;
    RVPrint1->FooterY = 10;
    // FormatPages lays out the pages and returns their count, which the preview is given.
    m_pageCount = RVPrint1->FormatPages();
}

void TEdF::Visautskrift1Click()
{
    PreparePrintJob();
    // The preview gets the print job, its page count and the caption, and fills the screen's free
    // area.
    TfrmPreview preview({RVPrint1, m_pageCount, m_request.caption}, this);
    // The whole work area also where no window manager maximises.
    if (const QScreen *s = screen())
        preview.setGeometry(s->availableGeometry());
    preview.setWindowState(preview.windowState() | Qt::WindowMaximized);
    preview.exec();
}
