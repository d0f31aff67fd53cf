/*
 * Prints the family tree from the data folder in one pass, then closes itself. Each show resets
 * the drawing. The first show queues FormActivate on the event loop. FormActivate measures the
 * printer's page, or an A4 PDF sheet, and sizes the window. DrawTree reads noder.dat, lays it out
 * with LayOutPrintout and hands the drawing to the TreeCanvas. PrintDrawing then sends the pages
 * to the default printer, or writes a PDF file the user names. OpenTreePrintout runs the dialog
 * modally and returns Printed().
 */
#include "treeutskr.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "RVPrint.h"
#include "Teardown.h"
#include "TreeCanvas.h"
#include "TreeStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace
{
const QString JobTitle = QStringLiteral("Trädet");
} // namespace

bool OpenTreePrintout(const QString &dataFolder, QWidget *parent)
{
    TTuskr Tuskr(dataFolder, parent);
    Tuskr.exec();
    return Tuskr.Printed();
}

TTuskr::TTuskr(const QString &dataFolder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_dataFolder(dataFolder), m_font(kv::TreePrintFont())
{
    setObjectName(QStringLiteral("Tuskr"));
    setWindowTitle(QStringLiteral("Utskrift"));
    setFont(m_font);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setBackgroundRole(QPalette::Base);
    Image1 = new TreeCanvas;
    Image1->setObjectName(QStringLiteral("Image1"));
    ScrollBox->setWidget(Image1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox);

    // With PdfOnly set, or no default printer, m_printer stays null and PrintDrawing takes the PDF
    // path.
    const QPrinterInfo info = TRVPrint::PdfOnly ? QPrinterInfo() : QPrinterInfo::defaultPrinter();
    if (!info.isNull()) {
        m_printer = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        // Our own margins; the painter starts at the paper's corner.
        m_printer->setFullPage(true);
    }
}

TTuskr::~TTuskr()
{
    DisconnectChildren(this);
}

void TTuskr::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
    if (!m_activated) {
        m_activated = true;
        // Once the window is up, so the user sees the drawing while it prints.
        QTimer::singleShot(0, this, &TTuskr::FormActivate);
    }
}

void TTuskr::FormShow()
{
    // The canvas holds a pointer into m_printout, so it gets no drawing until DrawTree lays one
    // out again.
    m_printout = kv::TreePrintout();
    Image1->setDrawing(nullptr, 1, 0, m_font);
    ScrollBox->ensureVisible(0, 0);
    if (m_printer)
        m_printer->setPageOrientation(QPageLayout::Portrait);
}

void TTuskr::FormActivate()
{
    // The printer's page, or an A4 sheet for the PDF file.
    if (m_printer) {
        const QPageLayout layout = m_printer->pageLayout();
        const int dpi = m_printer->resolution();
        const QRect paper = layout.fullRectPixels(dpi);
        // The same paper, upright, with the printer's smallest margins; its paint rectangle gives
        // the printable size in dots and its offset from the paper's corner.
        const QPageLayout printable(layout.pageSize(), QPageLayout::Portrait,
                                    layout.minimumMargins(), layout.units());
        const QRect area = printable.paintRectPixels(dpi);
        m_printerPage = {area.width(), area.height(), dpi,           dpi,
                         area.x(),     area.y(),      paper.width(), paper.height()};
    } else {
        m_printerPage = kv::PdfPrinterPage();
    }
    const QSize page = kv::PrintableAreaPixels(m_printerPage, logicalDpiX(), logicalDpiY()).Pixels;

    // A page wide and the screen's height (less a little) high, at the top, centred.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // A page plus 40 pixels, no wider than the work area: a page 714 wide gives 754.
    const int width = std::min(page.width() + 40, work.width());
    // At least 200 high, even on a very low work area.
    resize(width, std::max(200, work.height() - 50));
    move(work.x() + (work.width() - frameGeometry().width()) / 2, work.y());

    DrawTree();
}

void TTuskr::DrawTree()
{
    const QString path = kv::FindFileNoCase(m_dataFolder, QStringLiteral("noder.dat"));
    QByteArray bytes;
    QString reason;
    // A file larger than MaxTreeStoreBytes is not read whole. A missing file and any other failed
    // read both close the window, each with its own message.
    switch (kv::ReadDataFile(path, kv::MaxTreeStoreBytes, bytes, &reason)) {
    case kv::DataRead::Missing:
        AskYesNo(QStringLiteral("Hittar inte en fil som behövs !  Avbryter !"), 1);
        CloseSoon();
        return;
    case kv::DataRead::Ok:
        break;
    default:
        ShowErrorMessage(
            kv::FileErrorText(QStringLiteral("Kunde inte läsa släktträdet"), path, reason));
        CloseSoon();
        return;
    }

    // The same logical resolution as in FormActivate, so the printable room and the drawing share
    // their units.
    m_printout = kv::LayOutPrintout(bytes, m_font, m_printerPage, logicalDpiX(), logicalDpiY());
    // The window shows the drawing as it will stand on the paper.
    Image1->setDrawing(&m_printout.Drawing, m_printout.Pages.Scale, m_printout.Area.Pixels.width(),
                       m_font);

    PrintDrawing();
}

void TTuskr::PrintDrawing()
{
    QString error;
    QStringList notice;
    if (m_printer) {
        m_printer->setDocName(JobTitle);
        m_printer->setCopyCount(1);
        // On failure m_printed stays false and the window stays open.
        if (!kv::PaintPrintoutPages(m_printer.get(), m_printout, m_font)) {
            // The window stays with the drawing; the user closes it.
            ShowErrorMessage(QStringLiteral("Utskriften misslyckades\n\r") +
                             m_printer->printerName());
            return;
        }
        notice = QStringList{QStringLiteral("Denna är nu skickad till printern !"),
                             QStringLiteral("Straxt stänges detta !")};
    } else {
        // No printer installed: the pages go to a PDF file the user names.
        const QString programFolder = QFileInfo(m_dataFolder).absolutePath();
        QString name = AskSaveFileName(this, QStringLiteral("Spara utskriften"),
                                       programFolder + QStringLiteral("/Trädet.pdf"),
                                       QStringLiteral("PDF (*.pdf)"));
        // A cancelled save dialog closes the window with nothing printed.
        if (name.isEmpty()) {
            CloseSoon();
            return;
        }
        // The suffix is added only when the name has none.
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        if (!kv::WritePrintoutPdf(name, m_printout, m_font, &error)) {
            ShowErrorMessage(
                kv::FileErrorText(QStringLiteral("Kunde inte skriva filen"), name, error));
            return;
        }
        m_pdfFile = name;
        m_printed = true;
        // A file the family must find again: said until it is read, not for three seconds.
        ShowMessage(QStringLiteral("Trädet är nu sparat som PDF-fil:\n\r") +
                    QDir::toNativeSeparators(name));
        CloseSoon();
        return;
    }
    m_printed = true;
    ShowList(notice, 3);
    CloseSoon();
}

void TTuskr::CloseSoon()
{
    // Closed from the event loop, as a user's close would be.
    QTimer::singleShot(0, this, [this] { done(QDialog::Accepted); });
}
