/*
 * A print preview dialog. TRVPrintPreview draws one page of a TRVPrint into a pixmap shown in a
 * scrolling label, and TfrmPreview surrounds it with a zoom box, page buttons, a page label and a
 * print button. Zoom goes out and comes back: text in the box is checked by
 * kv::ZoomPercentFromText, and SetZoomPercent redraws and emits ZoomChanged, after which the box
 * shows the number in its own form. The page buttons change m_page, redraw through ShowPreviewPage
 * and reset the buttons with UpdatePageButtons. The button layout is settled once, on first show,
 * from the request's page count.
 */
#include "PreviewFrm.h"

#include "DesignScale.h"
#include "Editor.h"
#include "EditorRules.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "RVPrint.h"
#include "Teardown.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QVBoxLayout>

TRVPrintPreview::TRVPrintPreview(QWidget *parent) : QScrollArea(parent)
{
    setObjectName(QStringLiteral("rvpp"));
    setFrameShape(QFrame::Box);
    setAlignment(Qt::AlignCenter);
    setBackgroundRole(QPalette::Dark);
    m_pageLabel = new QLabel;
    m_pageLabel->setObjectName(QStringLiteral("rvppPage"));
    setWidget(m_pageLabel);
    verticalScrollBar()->setSingleStep(20);
    horizontalScrollBar()->setSingleStep(20);
}

// The page is redrawn at the new zoom before the zoom is reported; the dialog uses the report to
// rewrite the zoom box text.
void TRVPrintPreview::SetZoomPercent(int percent)
{
    m_zoom = percent;
    render();
    Q_EMIT ZoomChanged(percent);
}

void TRVPrintPreview::ShowPage(int page)
{
    m_page = page;
    render();
}

QImage TRVPrintPreview::PageImage() const
{
    // This is whatever the label shows now; after render has cleared it for an empty print, the
    // image is null.
    return m_pageLabel->pixmap().toImage();
}

void TRVPrintPreview::render()
{
    // With no print or no pages, the label is emptied and nothing else changes.
    if (!m_print || m_print->PagesCount() < 1) {
        m_pageLabel->clear();
        return;
    }
    const double screenDpi = logicalDpiX();
    // scale turns print units into screen pixels. The paper is sized from millimetres: at 96 dpi
    // and 50 %, 210 x 297 mm gives 396.9 x 561.3, which toSize rounds to 397 x 561 pixels.
    const double scale = m_zoom / 100.0 * screenDpi / m_print->UnitsPerInch();
    const QSizeF paper = m_print->PaperSizeMM() * (screenDpi / 25.4) * (m_zoom / 100.0);
    QPixmap pm(paper.toSize());
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // The margins, dotted.
    const double unitsPerMM = m_print->UnitsPerInch() / 25.4 * scale;
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.drawRect(QRectF(m_print->LeftMargin * unitsPerMM, m_print->TopMargin * unitsPerMM,
                      pm.width() - (m_print->LeftMargin + m_print->RightMargin) * unitsPerMM,
                      pm.height() - (m_print->TopMargin + m_print->BottomMargin) * unitsPerMM));
    // From here on everything is in print units, the units DrawPage draws page m_page in.
    p.scale(scale, scale);
    m_print->DrawPage(&p, m_page);
    p.end();
    m_pageLabel->setPixmap(pm);
    // The label is sized to the pixmap so that the scroll area can scroll over the whole page.
    m_pageLabel->resize(pm.size());
}

TfrmPreview::~TfrmPreview()
{
    // ~QDialog hides the zoom box, which emits `activated`; nothing may reach us then.
    DisconnectChildren(this);
}

TfrmPreview::TfrmPreview(const PreviewRequest &request, QWidget *parent)
    : QDialog(parent), m_request(request)
{
    setObjectName(QStringLiteral("frmPreview"));
    setWindowTitle(QStringLiteral("Förhandsvisa"));
    // The form's font is 14 pixels high at the design resolution, like its places.
    QFont f = font();
    f.setPixelSize(kv::DesignPx(this, 14));
    setFont(f);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameStyle(QFrame::Panel | QFrame::Raised);
    Panel1->setFixedHeight(kv::DesignPx(this, 47));
    layout->addWidget(Panel1);

    // Every place and size below is in design pixels, converted by kv::DesignPx for this window.
    auto px = [this](int v) { return kv::DesignPx(this, v); };
    cmb = new QComboBox(Panel1);
    cmb->setObjectName(QStringLiteral("cmb"));
    cmb->setEditable(true);
    // NoInsert: a typed zoom is never added to the list of choices.
    cmb->setInsertPolicy(QComboBox::NoInsert);
    cmb->setMaxVisibleItems(20);
    cmb->addItems({QStringLiteral("100%"), QStringLiteral("80%"), QStringLiteral("50%"),
                   QStringLiteral("25%"), QStringLiteral("10%")});
    cmb->setGeometry(px(14), px(11), px(162), cmb->sizeHint().height());
    // Both the box and its editor are filtered, for Enter and for leaving the box; see
    // eventFilter.
    cmb->installEventFilter(this);
    cmb->lineEdit()->installEventFilter(this);

    auto button = [&](QPushButton *&b, const char *name, const QString &caption, int left, int top,
                      int width) {
        b = new QPushButton(caption, Panel1);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(px(left), px(top), px(width), px(31));
        // No button may become the dialog's default, so Enter in the zoom box does not press one.
        b->setAutoDefault(false);
    };
    button(Button1, "Button1", QStringLiteral("Första"), 186, 7, 80);
    button(Button2, "Button2", QStringLiteral("Föregående"), 268, 7, 80);
    button(Button3, "Button3", QStringLiteral("Nästa"), 350, 7, 80);
    button(Button4, "Button4", QStringLiteral("Sista"), 432, 7, 80);
    button(Button5, "Button5", QStringLiteral("Avbryt"), 519, 7, 93);
    button(Printa, "Printa", QStringLiteral("Printa"), 620, 8, 92);
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(px(688), px(14));

    rvpp = new TRVPrintPreview(this);
    rvpp->SetPrint(m_request.print);
    layout->addWidget(rvpp, 1);

    connect(Button1, &QPushButton::clicked, this, &TfrmPreview::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TfrmPreview::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TfrmPreview::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TfrmPreview::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TfrmPreview::Button5Click);
    connect(Printa, &QPushButton::clicked, this, &TfrmPreview::PrintaClick);
    // Picking a list entry applies it in the same way as typed text.
    connect(cmb, &QComboBox::activated, this, [this] { ApplyZoomText(); });
    connect(rvpp, &TRVPrintPreview::ZoomChanged, this, &TfrmPreview::rvppZoomChanged);
}

void TfrmPreview::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // FormActivate runs only on the first show; later shows, after a hide, keep the page and zoom
    // as they are.
    if (!m_activated) {
        m_activated = true;
        FormActivate();
    }
}

void TfrmPreview::FormActivate()
{
    // ShowPage draws at the zoom set so far, and the zoom of 50 % then draws again.
    rvpp->ShowPage(m_page);
    rvpp->SetZoomPercent(50);
    Button5->move(Button4->x() + Button4->width() + 2, Button4->y());
    // Below two pages, the four page buttons go and Cancel takes First's place. With exactly two,
    // Next moves into Previous's place; from page 1 it can only reach the last page, so it gets
    // the Last caption, and Previous and Last are hidden.
    if (m_request.pageCount < 2) {
        Button5->move(Button1->x(), Button5->y());
        for (QPushButton *b : {Button1, Button2, Button3, Button4})
            b->hide();
    } else if (m_request.pageCount == 2) {
        Button5->move(Button3->x(), Button5->y());
        Button3->move(Button2->x(), Button3->y());
        Button3->setText(QStringLiteral("Sista"));
        Button2->hide();
        Button4->hide();
    }
    // The label's text is set and its size fitted before its place is worked out, because the
    // overlap test below uses its width.
    showPageLabel();
    int left = Button5->x() + Button5->width() + 20;
    // Not under "Printa", where the page number could not be read.
    if (left < Printa->x() + Printa->width() && left + Label1->width() > Printa->x())
        left = Printa->x() + Printa->width() + 20;
    Label1->move(left, Label1->y());
    UpdatePageButtons();
}

void TfrmPreview::showPageLabel()
{
    // Page 2 of 5 reads "Sida 2 av 5"; adjustSize fits the label to the new text.
    Label1->setText(QStringLiteral("Sida ") +
                    QString::asprintf("%d av %d", m_page, m_request.pageCount));
    Label1->adjustSize();
}

void TfrmPreview::UpdatePageButtons()
{
    for (QPushButton *b : {Button1, Button2, Button3, Button4})
        b->setEnabled(true);
    // First and Previous are off on page 1, Next and Last on the last page. With one page only the
    // first pair is disabled, but all four are hidden then. With two pages, on page 2 the Next
    // button, captioned Last, is off.
    if (m_page == 1) {
        Button1->setEnabled(false);
        Button2->setEnabled(false);
    } else if (m_page == m_request.pageCount) {
        Button3->setEnabled(false);
        Button4->setEnabled(false);
    }
}

void TfrmPreview::ShowPreviewPage()
{
    // A page outside 1..pageCount is ignored, so a request with no pages draws nothing here.
    if (m_page < 1 || m_page > m_request.pageCount)
        return;
    rvpp->ShowPage(m_page);
    showPageLabel();
}

void TfrmPreview::Button1Click()
{
    m_page = 1;
    ShowPreviewPage();
    UpdatePageButtons();
}

void TfrmPreview::Button2Click()
{
    if (m_page > 1) {
        --m_page;
        ShowPreviewPage();
    }
    UpdatePageButtons();
}

void TfrmPreview::Button3Click()
{
    if (m_page < m_request.pageCount) {
        ++m_page;
        ShowPreviewPage();
    }
    UpdatePageButtons();
}

void TfrmPreview::Button4Click()
{
    // With one page the page stays as it is, and only the buttons are updated.
    if (m_request.pageCount > 1) {
        m_page = m_request.pageCount;
        ShowPreviewPage();
    }
    UpdatePageButtons();
}

void TfrmPreview::Button5Click()
{
    close();
}

void TfrmPreview::PrintaClick()
{
    TRVPrint *print = rvpp->Print();
    if (!print)
        return;
    QPrinter *printer = print->Printer();
    // Printing to a file needs a name first; cancelling the save dialog returns with the preview
    // still open.
    if (print->PrintsToFile()) {
        // No printer installed: the pages go to a PDF the user names.
        // In the user's documents, named after what is printed.
        QString title = m_request.caption;
        // Characters that Windows file names may not hold become '-', then runs of white space
        // collapse: "Rapport: 3/4" becomes "Rapport- 3-4".
        for (const QChar c : QStringLiteral("/\\:*?\"<>|"))
            title.replace(c, QLatin1Char('-'));
        title = title.simplified();
        if (title.isEmpty())
            title = QStringLiteral("Utskrift");
        const QString documents =
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QString name = AskSaveFileName(this, QStringLiteral("Spara utskriften"),
                                       QDir(documents).filePath(title + QStringLiteral(".pdf")),
                                       QStringLiteral("PDF (*.pdf)"));
        if (name.isEmpty())
            return;
        // A name typed without an extension still gets ".pdf".
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        printer->setOutputFileName(name);
    }
    QString error;
    // Whether printing succeeds or fails, the dialog closes afterwards; for a PDF, the message
    // says where the file went.
    if (!print->Print(m_request.caption, &error)) {
        ShowErrorMessage(QStringLiteral("Utskriften misslyckades\n\r") + error);
    } else if (print->PrintsToFile()) {
        ShowMessage(QStringLiteral("Utskriften är sparad som PDF-fil:\n\r") +
                    QDir::toNativeSeparators(printer->outputFileName()));
    }
    close();
}

void TfrmPreview::ApplyZoomText()
{
    // 0 means the text was not usable; the box keeps the text and the zoom stays.
    const int percent = kv::ZoomPercentFromText(cmb->currentText());
    if (percent == 0) {
        ShowErrorMessage(QStringLiteral("Skriv ett nummer mellan 10 till 500"),
                         QStringLiteral("Skala"));
        return;
    }
    // The redraw emits ZoomChanged, which rewrites the box in its own form: "+80" becomes "80%".
    rvpp->SetZoomPercent(percent);
}

void TfrmPreview::rvppZoomChanged(int percent)
{
    cmb->setEditText(QString::number(percent) + QLatin1Char('%'));
}

bool TfrmPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Leaving the box applies what was typed, and the event still passes on.
    if (watched == cmb && event->type() == QEvent::FocusOut) {
        ApplyZoomText();
    } else if ((watched == cmb || watched == cmb->lineEdit()) &&
               event->type() == QEvent::KeyPress) {
        // Typed keys reach the combo box, which hands them to its editor directly (past
        // the editor's filters): Enter is caught at both.
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            ApplyZoomText();
            // The key is consumed, so it goes no further once the zoom is applied.
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
