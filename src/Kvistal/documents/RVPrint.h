#pragma once
// The print object of the text editor: the document laid out on the printer's paper with
// the print heading at the top of every page. The preview draws its pages from here and
// "Printa" prints them.
//
// Pages are laid out in the units the editor shows its text in (pixels of the screen's
// logical resolution), so a page prints as the text looks; the painter is scaled to the
// device.

#include <QPageLayout>
#include <QSizeF>
#include <QString>

#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;

class TRVPrint
{
public:
    TRVPrint();
    ~TRVPrint();

    // The system's default printer in portrait; with no printer installed, a PDF printer
    // (A4), whose file the user names when printing.
    void SetDefaultPrinter();
    QPrinter *Printer() const { return m_printer.get(); }
    bool PrintsToFile() const;
    // Tests print to a PDF whatever printers the machine has.
    static bool PdfOnly;

    // Set before FormatPages; the header may be null (no page header).
    const QTextDocument *Source = nullptr;
    const QTextDocument *PageHeader = nullptr;
    // Millimetres from the paper's edges.
    double LeftMargin = 15, RightMargin = 10, TopMargin = 10, BottomMargin = 10;
    double HeaderY = 10, FooterY = 10;

    // Lays the pages out on the printer's paper; the number of pages (at least 1).
    int FormatPages();
    int PagesCount() const { return m_pages; }
    QSizeF PaperSizeMM() const { return m_paperMM; }
    // Layout units per inch: what one inch of paper is in the painter DrawPage expects.
    double UnitsPerInch() const { return m_dpi; }

    // Draws page `page` (from 1) with the painter's origin at the paper's top-left corner
    // and one painter unit being one layout unit.
    void DrawPage(QPainter *painter, int page) const;

    // Prints every page with the job title; the PDF printer writes `Printer()`'s output
    // file. False with a reason when the device could not be opened.
    bool Print(const QString &title, QString *error = nullptr);

private:
    std::unique_ptr<QPrinter> m_printer;
    std::unique_ptr<QTextDocument> m_body;
    std::unique_ptr<QTextDocument> m_header;
    QSizeF m_paperMM{210, 297};
    double m_dpi = 96;
    double m_bodyTop = 0, m_bodyHeight = 0, m_bodyWidth = 0;
    int m_pages = 0;
};
