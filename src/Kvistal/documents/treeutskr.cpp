#include "treeutskr.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "RVPrint.h"
#include "Teardown.h"
#include "TreeStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPixmap>
#include <QPrinter>
#include <QPrinterInfo>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace
{
const QString JobTitle = QStringLiteral("Trädet");
// The resolution of the PDF written when no printer is installed.
constexpr int PdfDpi = 1200;
} // namespace

bool OpenTreePrintout(const QString &dataFolder, QWidget *parent)
{
    TTuskr Tuskr(dataFolder, parent);
    Tuskr.exec();
    return Tuskr.Printed();
}

QFont TTuskr::PrintFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    return font;
}

kv::TreeMeasures TTuskr::MeasuresFor(const QFont &font, int dpiX, int dpiY)
{
    const QFontMetrics fm(font);
    kv::TreeMeasures m;
    m.LineHeight = fm.height();
    m.IndentStep = fm.horizontalAdvance(QStringLiteral("blabbab"));
    m.PMX = std::max(1, int(std::lround(dpiX / 25.4)));
    m.PMY = std::max(1, int(std::lround(dpiY / 25.4)));
    return m;
}

TTuskr::TTuskr(const QString &dataFolder, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_dataFolder(dataFolder), m_font(PrintFont())
{
    setObjectName(QStringLiteral("Tuskr"));
    setWindowTitle(QStringLiteral("Utskrift"));
    setFont(m_font);

    ScrollBox = new QScrollArea(this);
    ScrollBox->setObjectName(QStringLiteral("ScrollBox"));
    ScrollBox->setFrameShape(QFrame::NoFrame);
    ScrollBox->setBackgroundRole(QPalette::Base);
    Image1 = new QLabel;
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    ScrollBox->setWidget(Image1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ScrollBox);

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
    m_drawing = kv::TreeDrawing();
    m_pages = kv::PrintPages();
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
        const QPageLayout printable(layout.pageSize(), QPageLayout::Portrait,
                                    layout.minimumMargins(), layout.units());
        const QRect area = printable.paintRectPixels(dpi);
        m_printerPage = {area.width(), area.height(), dpi,           dpi,
                         area.x(),     area.y(),      paper.width(), paper.height()};
    } else {
        const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
        const QRect paper = a4.fullRectPixels(PdfDpi);
        m_printerPage = {paper.width(), paper.height(), PdfDpi, PdfDpi, 0, 0,
                         paper.width(), paper.height()};
    }
    m_area = kv::PrintableAreaPixels(m_printerPage, logicalDpiX(), logicalDpiY());

    // A page wide and the screen's height (less a little) high, at the top, centred.
    const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QRect work = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    const int width = std::min(m_area.Pixels.width() + 40, work.width());
    resize(width, std::max(200, work.height() - 50));
    move(work.x() + (work.width() - frameGeometry().width()) / 2, work.y());

    DrawTree();
}

void TTuskr::DrawTree()
{
    const QString path = kv::FindFileNoCase(m_dataFolder, QStringLiteral("noder.dat"));
    QByteArray bytes;
    QString reason;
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

    const kv::TreeMeasures measures = MeasuresFor(m_font, logicalDpiX(), logicalDpiY());
    const QFontMetrics fm(m_font);
    m_drawing = kv::LayOutTree(
        bytes, measures, [&fm](const QString &text) { return fm.horizontalAdvance(text); },
        m_area.Pixels);
    m_pages = kv::SplitIntoPages(m_drawing, m_area.Pixels);

    // The window shows the drawing as it will stand on the paper.
    const double scale = m_pages.Scale;
    QImage image(m_area.Pixels.width(), int(std::ceil(m_drawing.Height * scale)),
                 QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.scale(scale, scale);
        kv::PaintTree(painter, m_drawing, m_font);
    }
    Image1->setPixmap(QPixmap::fromImage(image));
    Image1->resize(image.size());

    PrintDrawing();
}

bool TTuskr::PrintPagesOn(QPagedPaintDevice *device, QString *error)
{
    QPainter painter;
    if (!painter.begin(device)) {
        *error = m_printer ? m_printer->printerName() : QString();
        return false;
    }
    const double sx = double(m_printerPage.DpiX) / logicalDpiX() * m_pages.Scale;
    const double sy = double(m_printerPage.DpiY) / logicalDpiY() * m_pages.Scale;
    for (int k = 0; k < m_pages.Bands.size(); ++k) {
        const kv::PageBand band = m_pages.Bands[k];
        if (k > 0 && !device->newPage()) {
            painter.end();
            *error = m_printer ? m_printer->printerName() : QString();
            return false;
        }
        painter.save();
        painter.translate(m_area.Dots.topLeft());
        painter.scale(sx, sy);
        painter.setClipRect(QRectF(0, 0, m_drawing.Width, band.Bottom - band.Top));
        painter.translate(0, -band.Top);
        kv::PaintTree(painter, m_drawing, m_font,
                      QRect(0, band.Top, m_drawing.Width, band.Bottom - band.Top));
        painter.restore();
    }
    if (!painter.end()) {
        *error = m_printer ? m_printer->printerName() : QString();
        return false;
    }
    return true;
}

void TTuskr::PrintDrawing()
{
    QString error;
    QStringList notice;
    if (m_printer) {
        m_printer->setDocName(JobTitle);
        m_printer->setCopyCount(1);
        if (!PrintPagesOn(m_printer.get(), &error)) {
            // The window stays with the drawing; the user closes it.
            ShowErrorMessage(QStringLiteral("Utskriften misslyckades\n\r") + error);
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
        if (name.isEmpty()) {
            CloseSoon();
            return;
        }
        if (QFileInfo(name).suffix().isEmpty())
            name += QStringLiteral(".pdf");
        QBuffer pdf;
        pdf.open(QIODevice::WriteOnly);
        {
            QPdfWriter writer(&pdf);
            writer.setTitle(JobTitle);
            writer.setCreator(QStringLiteral("Kvistal"));
            writer.setResolution(PdfDpi);
            writer.setPageLayout(
                QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
            if (!PrintPagesOn(&writer, &error)) {
                ShowErrorMessage(QStringLiteral("Utskriften misslyckades\n\r") +
                                 QDir::toNativeSeparators(name));
                return;
            }
        }
        if (!WriteFileAtomically(name, pdf.data(), &error)) {
            ShowErrorMessage(
                kv::FileErrorText(QStringLiteral("Kunde inte skriva filen"), name, error));
            return;
        }
        m_pdfFile = name;
        notice =
            QStringList{QStringLiteral("Trädet är nu sparat som PDF-fil:"),
                        QDir::toNativeSeparators(name), QStringLiteral("Straxt stänges detta !")};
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
