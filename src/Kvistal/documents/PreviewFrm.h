#pragma once
// The print preview TfrmPreview: the pages of the editor's document as they will be
// printed, one page at a time at a chosen zoom, with page buttons and "Printa".

#include <QDialog>
#include <QScrollArea>
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QPushButton;
class TRVPrint;

// What the preview shows: a print object with its pages formatted, and the title a print
// job and a saved PDF get.
struct PreviewRequest {
    TRVPrint *print = nullptr;
    int pageCount = 0;
    QString caption;
};

// Shows one page of a print object at a zoom; 100 % is the paper's real size on the screen.
class TRVPrintPreview : public QScrollArea
{
    Q_OBJECT
public:
    explicit TRVPrintPreview(QWidget *parent = nullptr);
    void SetPrint(TRVPrint *print) { m_print = print; }
    TRVPrint *Print() const { return m_print; }
    void SetZoomPercent(int percent);
    int ZoomPercent() const { return m_zoom; }
    void ShowPage(int page);
    int Page() const { return m_page; }
    // The page as it is shown, for looking at it.
    QImage PageImage() const;

Q_SIGNALS:
    void ZoomChanged(int percent);

private:
    void render();
    TRVPrint *m_print = nullptr;
    QLabel *m_pageLabel;
    int m_zoom = 100;
    int m_page = 1;
};

class TfrmPreview : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmPreview(const PreviewRequest &request, QWidget *parent = nullptr);
    ~TfrmPreview() override;

    QFrame *Panel1;
    QComboBox *cmb;
    QPushButton *Button1, *Button2, *Button3, *Button4, *Button5, *Printa;
    QLabel *Label1;
    TRVPrintPreview *rvpp;

    int PageCount() const { return m_request.pageCount; }
    int Page() const { return m_page; } // the page shown, from 1

    void ApplyZoomText();
    void UpdatePageButtons();
    void ShowPreviewPage();
    void Button1Click();
    void Button2Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void PrintaClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void FormActivate();
    void rvppZoomChanged(int percent);
    void showPageLabel();
    PreviewRequest m_request;
    int m_page = 1;
    bool m_activated = false;
};
