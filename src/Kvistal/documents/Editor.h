#pragma once
// The text editor TEdF: the formatted texts of an anniversary, written to one RTF file.
// Closing the window always saves. OpenTextEditor is its only entry.

#include "KeepingDialog.h"

#include <QColor>
#include <QDialog>
#include <QFont>
#include <QString>
#include <QTextCharFormat>
#include <QTextListFormat>

#include <functional>

class QAction;
class QButtonGroup;
class QFrame;
class QMenu;
class QMenuBar;
class QTextDocument;
class QTextEdit;
class QToolButton;
class TRVPrint;
class TEdF;

// What the editor is opened on.
struct EditorRequest {
    QString caption;      // title; heading text; print job title
    QString fileName;     // the document file
    QString portraitFile; // a JPEG at the left of the heading; empty for none
    // F1: the program's help at the part about texts, shown beside the editor; none when
    // empty.
    std::function<void(QWidget *)> showHelp = {};
};

// Shows the editor modally on the request's file; true when the document was saved.
bool OpenTextEditor(const EditorRequest &request);

// Link look of a style: blue, underlined, a link.
QTextCharFormat LinkStyleOf(const QTextCharFormat &s);
// Plain look of a style: the window's text colour, no underline, not a link.
QTextCharFormat PlainStyleOf(const QTextCharFormat &s);
// No content, or one empty paragraph.
bool HeadingIsEmpty(const QTextDocument *view);

class TEdF : public TKeepingDialog
{
    Q_OBJECT
public:
    explicit TEdF(const EditorRequest &request, QWidget *parent = nullptr);
    ~TEdF() override;

    QMenuBar *MainMenu1;
    QMenu *Edit1;
    QAction *mitUndo, *mitRedo, *mitCut, *mitCopy, *mitPaste;
    QAction *Visautskrift1, *Spara1;
    QMenu *Infoga1;
    QAction *Bild1, *Epostadress1, *Hemsida1, *Tabell1;
    // Lists, indents and the text's colour, also on the toolbar.
    QMenu *Format1;
    QAction *Punktlista1, *Numreradlista1, *Okaindrag1, *Minskaindrag1, *Textfarg1;
    QFrame *Panel1;
    QToolButton *btnLeft, *btnCenter, *btnRight, *btnJustify;
    QToolButton *btnBold, *btnItalic, *btnUnderline, *btnFont;
    QToolButton *btnBullets, *btnNumbers, *btnOutdent, *btnIndent, *btnTable, *btnColor;
    QTextEdit *Header;
    QTextEdit *rve;
    TRVPrint *RVPrint1;

    // The page the text is written on: 794 pixels, lines wrapping at 784.
    static constexpr int PageWidth = 794;
    static constexpr int PageHeight = 1123;
    static constexpr int PageMargin = 5;

    void LoadDocument(const QString &file);
    void BuildPrintHeading();
    void EndLinkAtCaret();
    void InsertLink(int kind); // 1 e-mail, 2 web page
    void ExpandSelectionToLinks();
    void SetSelectionTarget(const QString &target);
    // Style conversion `number` on the selection, or on the typing style without one.
    void ApplyStyleConversion(int number);
    QTextCharFormat OnStyleConversion(const QTextCharFormat &s, int number) const;
    void PreparePrintJob();

    bool Spara1Click(); // true when the document was written
    void Bild1Click();
    void Visautskrift1Click();
    void mitFontClick();
    void ListClick(QTextListFormat::Style style);
    void IndentClick(int steps); // 1 in, -1 out
    void Tabell1Click();
    void ContinueTextFont();
    void Textfarg1Click();
    // The right-click menu for the caret and selection as they are (the caller owns it).
    QMenu *BuildContextMenu();

    const EditorRequest &Request() const { return m_request; }
    bool Saved() const { return m_saved; } // the document was written since the window opened

    // Tests answer the font dialog here; returns false for Cancel.
    static std::function<bool(QFont &)> FontDialogAnswer;
    // And the colour dialog.
    static std::function<bool(QColor &)> ColorDialogAnswer;

protected:
    void showEvent(QShowEvent *event) override;
    // Every close saves; when saving fails the window stays.
    bool SaveBeforeClose() override { return Spara1Click(); }
    // Esc does not close the editor; only the close box (which saves) does.
    void reject() override {}
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ResetEditor();
    void btnApplyParaClick();
    void FontStyleButtonClick(QToolButton *button);
    void rveCurTextStyleChanged();
    void rveCurParaStyleChanged();
    void rveJump(const QPoint &viewportPos);
    // The selection or caret range, widened to whole links.
    void linkRange(int *start, int *end) const;

    EditorRequest m_request;
    bool m_saved = false;
    int m_pageCount = 0; // pages of the print job last prepared
    QString FileName;
    QString FontName;
    bool IgnoreChanges = false;
    int FontSize = 0;
    QButtonGroup *m_alignGroup = nullptr;
    QFont m_fdFont;             // the font dialog's font
    QTextCharFormat m_fdFormat; // and its effects (colour)
    QColor m_textColor;         // the colour last chosen for text
    int m_tableRows = 2;        // the table size last asked for
    int m_tableColumns = 2;
    bool m_formShown = false;
};
