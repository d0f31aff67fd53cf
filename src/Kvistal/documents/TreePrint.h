#pragma once
// The tree printout's pages without a window: the drawing laid out for a printer's page and
// drawn page by page on a printer or into a PDF file. The printout window and the command
// line (Kvistal --print-tree) both print through here, so both give the same drawing.

#include "TreeDrawing.h"

#include <QByteArray>
#include <QFont>
#include <QString>

class QPagedPaintDevice;

namespace kv
{

// The printout window's font: Tahoma (or what the system puts in its place), 13 pixels high.
QFont TreePrintFont();
// The measures of the drawing in that font on a screen of `dpiX` x `dpiY`.
TreeMeasures TreeMeasuresFor(const QFont &font, int dpiX, int dpiY);

// The PDF file written when no printer is installed: A4 at this resolution, without
// unprintable margins.
constexpr int PdfDpi = 1200;
PrinterPage PdfPrinterPage();

struct TreePrintout {
    TreeDrawing Drawing;
    PrintPages Pages;
    PrinterPage Printer;
    PrintArea Area;
    int ScreenDpiX = 96; // the drawing's units are pixels of this screen
    int ScreenDpiY = 96;
};

// Lays the plain tree file out on the printable area of `printer`'s page.
TreePrintout LayOutPrintout(const QByteArray &plainTree, const QFont &font,
                            const PrinterPage &printer, int screenDpiX, int screenDpiY);

// Draws one band of the drawing on each page of `device`, which is set up for the
// printout's paper with the painter starting at the paper's corner. A page gets only what
// reaches into its band. False when the device refuses to start or to add a page.
bool PaintPrintoutPages(QPagedPaintDevice *device, const TreePrintout &printout, const QFont &font);

// Writes the printout as a PDF file named "Trädet": each page goes into the file as it is
// drawn, through the one checked writer, and the file replaces an earlier one only when
// whole. False with the system's reason in `error`; an earlier file is then kept.
bool WritePrintoutPdf(const QString &path, const TreePrintout &printout, const QFont &font,
                      QString *error);

} // namespace kv
