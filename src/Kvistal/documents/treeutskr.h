#pragma once
// The tree printout TTuskr: shows the whole family tree as boxes and lines, prints it on
// as many portrait pages as it needs, says so and closes itself. It reads the plain tree
// file "noder.dat" of the data folder, which PrintTree writes just before.
//
// With no printer installed the pages go to a PDF file the user names (by default
// Trädet.pdf in the program folder).

#include "TreeCanvas.h"
#include "TreePrint.h"

#include <QDialog>
#include <QFont>
#include <QString>

#include <memory>

class QPrinter;
class QScrollArea;

// Opens the printout window modally on the tree file in `dataFolder`; true when the
// pages were printed (or the PDF written).
bool OpenTreePrintout(const QString &dataFolder, QWidget *parent = nullptr);

class TTuskr : public QDialog
{
    Q_OBJECT
public:
    explicit TTuskr(const QString &dataFolder, QWidget *parent = nullptr);
    ~TTuskr() override;

    QScrollArea *ScrollBox;
    // The drawing as it stands on the paper, painted where the window shows it.
    TreeCanvas *Image1;

    // The drawing as it was laid out, and the pages it was printed on (for the tests).
    const kv::TreeDrawing &Drawing() const { return m_printout.Drawing; }
    const kv::PrintPages &Pages() const { return m_printout.Pages; }
    QSize PagePixels() const { return m_printout.Area.Pixels; }
    bool Printed() const { return m_printed; }
    QString PdfFile() const { return m_pdfFile; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void FormShow();
    void FormActivate();
    void DrawTree();
    void PrintDrawing();
    void CloseSoon();

    QString m_dataFolder;
    std::unique_ptr<QPrinter> m_printer; // null when printing to a PDF file
    kv::PrinterPage m_printerPage;
    kv::TreePrintout m_printout;
    QFont m_font;
    bool m_activated = false;
    bool m_printed = false;
    QString m_pdfFile;
};
