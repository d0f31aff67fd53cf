/*
 * Lays a copy of the editor's document out on the printer's paper, then draws or prints it one
 * page at a time. FormatPages reads the paper size, clones the heading and the body into documents
 * of its own sized to the body area in layout units, and counts the pages. DrawPage paints a
 * page's heading and a clipped slice of the body. Print opens the printer, scales the painter from
 * layout units to the device's resolution and draws every page. DrawPage draws nothing until
 * FormatPages has run; Print runs it itself when nothing is laid out yet.
 */
#include "RVPrint.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QTextDocument>
#include <QTextFrame>

bool TRVPrint::PdfOnly = false;

namespace
{
// The resolution QTextDocument lays text out at when it has no paint device of its own.
double layoutDpi()
{
    // The logical DPI is rounded, so a screen reporting 96.0 gives exactly 96 units per inch.
    if (const QScreen *s = QGuiApplication::primaryScreen())
        return qRound(s->logicalDotsPerInchY());
    return 96;
}

// Room between the heading and the text.
constexpr double HeaderGapMM = 3;
} // namespace

TRVPrint::TRVPrint()
{
    SetDefaultPrinter();
}

TRVPrint::~TRVPrint() = default;

void TRVPrint::SetDefaultPrinter()
{
    // An empty QPrinterInfo is null, so PdfOnly always takes the PDF branch.
    const QPrinterInfo info = PdfOnly ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    } else {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        m_printer->setOutputFormat(QPrinter::PdfFormat);
        m_printer->setPageSize(QPageSize(QPageSize::A4));
    }
    m_printer->setPageOrientation(QPageLayout::Portrait);
    // The margins are ours; the painter starts at the paper's corner.
    m_printer->setFullPage(true);
}

bool TRVPrint::PrintsToFile() const
{
    return m_printer->outputFormat() == QPrinter::PdfFormat;
}

int TRVPrint::FormatPages()
{
    m_dpi = layoutDpi();
    m_paperMM = m_printer->pageLayout().fullRect(QPageLayout::Millimeter).size();
    // Example: at 96 units per inch, one millimetre is about 3.78 units, so A4's 210 mm less
    // margins of 15 and 10 gives 185 mm, about 699 units.
    const double unitsPerMM = m_dpi / 25.4;
    m_bodyWidth = (m_paperMM.width() - LeftMargin - RightMargin) * unitsPerMM;

    double headerHeight = 0;
    m_header.reset();
    if (PageHeader) {
        m_header.reset(PageHeader->clone());
        m_header->setDocumentMargin(0);
        m_header->setTextWidth(m_bodyWidth);
        headerHeight = m_header->size().height() + HeaderGapMM * unitsPerMM;
    }
    // The body starts below whichever is lower: the top margin, or the heading plus its gap.
    m_bodyTop = qMax(TopMargin * unitsPerMM, HeaderY * unitsPerMM + headerHeight);
    m_bodyHeight = m_paperMM.height() * unitsPerMM - m_bodyTop - BottomMargin * unitsPerMM;
    // The body stays at least 20 mm high even when the heading and margins leave less room.
    m_bodyHeight = qMax(m_bodyHeight, 20 * unitsPerMM);

    // With no Source, an empty document still yields one page.
    m_body.reset(Source ? Source->clone() : new QTextDocument);
    m_body->setDocumentMargin(0);
    m_body->setPageSize(QSizeF(m_bodyWidth, m_bodyHeight));
    m_pages = qMax(1, m_body->pageCount());
    return m_pages;
}

void TRVPrint::DrawPage(QPainter *painter, int page) const
{
    if (!m_body || page < 1 || page > m_pages)
        return;
    const double unitsPerMM = m_dpi / 25.4;
    painter->save();
    if (m_header) {
        painter->save();
        painter->translate(LeftMargin * unitsPerMM, HeaderY * unitsPerMM);
        m_header->drawContents(painter);
        painter->restore();
    }
    painter->translate(LeftMargin * unitsPerMM, m_bodyTop);
    // Each page is one body-high slice of a single long layout, so page 3 starts at 2 ×
    // m_bodyHeight.
    const QRectF view(0, (page - 1) * m_bodyHeight, m_bodyWidth, m_bodyHeight);
    painter->setClipRect(QRectF(0, 0, m_bodyWidth, m_bodyHeight));
    // The slice is moved up to the body's top, and the clip keeps text from the neighbouring pages
    // off this one.
    painter->translate(0, -view.top());
    QAbstractTextDocumentLayout::PaintContext ctx;
    ctx.clip = view;
    ctx.palette.setColor(QPalette::Text, Qt::black);
    m_body->documentLayout()->draw(painter, ctx);
    painter->restore();
}

bool TRVPrint::Print(const QString &title, QString *error)
{
    // A count below 1 means FormatPages has not run yet.
    if (m_pages < 1)
        FormatPages();
    m_printer->setDocName(title);
    m_printer->setCopyCount(1);
    m_printer->setCollateCopies(false);
    QPainter painter;
    if (!painter.begin(m_printer.get())) {
        if (error)
            *error = PrintsToFile() ? m_printer->outputFileName() : m_printer->printerName();
        return false;
    }
    // For example, a 1200 dpi device with 96 layout units per inch gives a scale of 12.5.
    const double scale = m_printer->resolution() / m_dpi;
    for (int page = 1; page <= m_pages; ++page) {
        if (page > 1)
            m_printer->newPage();
        painter.save();
        painter.scale(scale, scale);
        DrawPage(&painter, page);
        painter.restore();
    }
    return painter.end();
}
