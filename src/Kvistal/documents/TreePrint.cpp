/*
 * Turns the plain tree file into printed pages. LayOutPrintout finds the printable room in screen
 * pixels, measures the font at the screen resolution, lays the tree out on that room and splits it
 * into bands. The returned TreePrintout carries everything the painting needs. PaintPrintoutPages
 * then draws one band per page, converting screen pixels to printer dots. WritePrintoutPdf runs
 * that painting into a QPdfWriter over an AtomicFileDevice, and commits the file only after every
 * page has been painted.
 */
#include "TreePrint.h"

#include "AtomicFileDevice.h"

#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPdfWriter>

#include <cmath>

namespace kv
{

QFont TreePrintFont()
{
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(13);
    return font;
}

TreeMeasures TreeMeasuresFor(const QFont &font, int dpiX, int dpiY)
{
    const QFontMetrics fm(font);
    TreeMeasures m;
    m.LineHeight = fm.height();
    m.IndentStep = fm.horizontalAdvance(QStringLiteral("blabbab"));
    // Pixels per millimetre, rounded: 96 dpi gives 96 / 25.4 = 3.78, so 4. The floor of 1 keeps a
    // zero or very low resolution from giving 0.
    m.PMX = std::max(1, int(std::lround(dpiX / 25.4)));
    m.PMY = std::max(1, int(std::lround(dpiY / 25.4)));
    return m;
}

PrinterPage PdfPrinterPage()
{
    const QPageLayout a4(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF());
    const QRect paper = a4.fullRectPixels(PdfDpi);
    return {paper.width(), paper.height(), PdfDpi, PdfDpi, 0, 0, paper.width(), paper.height()};
}

TreePrintout LayOutPrintout(const QByteArray &plainTree, const QFont &font,
                            const PrinterPage &printer, int screenDpiX, int screenDpiY)
{
    TreePrintout p;
    p.Printer = printer;
    p.ScreenDpiX = screenDpiX;
    p.ScreenDpiY = screenDpiY;
    p.Area = PrintableAreaPixels(printer, screenDpiX, screenDpiY);
    const QFontMetrics fm(font);
    // The lambda holds fm by reference; the TreeDrawing it returns keeps no TextWidth, so fm only
    // has to live through this call.
    p.Drawing = LayOutTree(
        plainTree, TreeMeasuresFor(font, screenDpiX, screenDpiY),
        [&fm](const QString &text) { return fm.horizontalAdvance(text); }, p.Area.Pixels);
    p.Pages = SplitIntoPages(p.Drawing, p.Area.Pixels);
    return p;
}

bool PaintPrintoutPages(QPagedPaintDevice *device, const TreePrintout &printout, const QFont &font)
{
    QPainter painter;
    if (!painter.begin(device))
        return false;
    // Printer dots per drawing unit, with the page scale folded in: 1200 dpi over 96 dpi is 12.5,
    // and at Scale 0.8 this gives 10.
    const double sx = double(printout.Printer.DpiX) / printout.ScreenDpiX * printout.Pages.Scale;
    const double sy = double(printout.Printer.DpiY) / printout.ScreenDpiY * printout.Pages.Scale;
    const TreeDrawing &drawing = printout.Drawing;
    for (int k = 0; k < printout.Pages.Bands.size(); ++k) {
        const PageBand band = printout.Pages.Bands[k];
        // After begin the device already stands on its first page, so a new page is asked for only
        // between bands. On refusal the painter is ended before returning.
        if (k > 0 && !device->newPage()) {
            painter.end();
            return false;
        }
        painter.save();
        // The order matters. Move to the printable room in dots, scale to drawing units, clip to
        // one band's height at the origin, then shift up by band.Top. For the band from 1000 to
        // 2000, row 1000 lands at the top of the room, and strokes running on past row 2000 are
        // cut by the clip.
        painter.translate(printout.Area.Dots.topLeft());
        painter.scale(sx, sy);
        painter.setClipRect(QRectF(0, 0, drawing.Width, band.Bottom - band.Top));
        painter.translate(0, -band.Top);
        PaintTree(painter, drawing, font,
                  QRect(0, band.Top, drawing.Width, band.Bottom - band.Top));
        painter.restore();
    }
    return painter.end();
}

bool WritePrintoutPdf(const QString &path, const TreePrintout &printout, const QFont &font,
                      QString *error)
{
    AtomicFileDevice file(path);
    if (!file.open()) {
        *error = file.errorString();
        return false;
    }
    bool painted = false;
    {
        QPdfWriter writer(&file);
        writer.setTitle(QStringLiteral("Trädet"));
        writer.setCreator(QStringLiteral("Kvistal"));
        // The writer's pixels must be the dots that sx and sy were computed for, so it takes the
        // printer page's resolution.
        writer.setResolution(printout.Printer.DpiX);
        writer.setPageLayout(
            QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF()));
        painted = PaintPrintoutPages(&writer, printout, font);
    }
    if (!painted || !file.commit()) {
        *error = file.errorString();
        // Used when neither the painting nor the file gave a reason.
        if (error->isEmpty())
            *error = QStringLiteral("Sidorna kunde inte ritas.");
        return false;
    }
    return true;
}

} // namespace kv
