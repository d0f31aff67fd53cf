#pragma once
// The current anniversary of the chosen person: its formatted texts, its picture strip with
// the captions, a strip picture shown large, and the grid in which the titles are typed.

#include <QByteArray>
#include <QObject>
#include <QRect>
#include <QUrl>

#include <functional>
#include <memory>

class QLabel;
class QTableWidget;
class QTextBrowser;
class QTextDocument;
class QWidget;
class TPictureStrip;
class TSession;
class TTextReadAside;
class TTreeCommands;
struct EditorRequest;

class TAnniversaryPanel : public QObject
{
    Q_OBJECT

public:
    static constexpr int PictureTextBufferSize = 10251;

    TAnniversaryPanel(TSession &session, TTreeCommands &commands, QWidget *host);

    // Seams for what leaves the program: opening a link's target and the text editor.
    using LinkOpenerFn = std::function<bool(const QUrl &)>;
    using TextEditorFn = std::function<bool(const EditorRequest &)>;
    static void SetLinkOpener(LinkOpenerFn opener);
    static void SetTextEditor(TextEditorFn editor);

    // The texts from `top` and the strip below them down to `bottom` fill the host's width.
    void layOut(int top, int bottom, QSize client);
    int textsLeft() const;
    QRect textsGeometry() const;
    QRect captionGeometry() const; // the caption of a strip picture

    // Texts and pictures of the current anniversary.
    void showMedia();
    void showTexts(bool edit);
    // The strip; in edit mode with `pageWanted`, the picture page opens instead.
    void showPictureStrip(bool pageWanted = false);
    void setVisible(bool visible); // texts, strip and their labels
    void hideViews();
    void hideTexts();
    bool loadPictureTexts();

    // A strip picture shown large over the window, its caption beside `captionAnchor`.
    void setCaptionAnchor(QRect anchor) { m_captionAnchor = anchor; }
    void openFullPicture(const QString &path, QRect room);
    void closeFullPicture();
    bool fullPictureOpen() const;

    // The grid of titles at `at`; F9 saves, Esc leaves (titlesDone either way).
    void editTitles(QPoint at);
    bool gridKeyDown(int key); // true when the key was used up here

Q_SIGNALS:
    void fullPictureShown(bool shown);
    void titlesDone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // `beginning`: only the first screenful of a long text, whose whole is read aside.
    void showText(std::unique_ptr<QTextDocument> text, bool beginning = false);
    void jump(const QUrl &target);
    void pictureHovered(int k);
    void pictureClicked(int k, const QString &path);
    void sizeGrid();
    void gridClick();
    bool saveTitles();
    void leaveTitles();

    TSession &m_session;
    TTreeCommands &m_commands;
    QWidget *m_host;
    TTextReadAside *m_textAside = nullptr;
    bool m_showingBeginning = false; // the view holds the beginning of a text read aside
    QByteArray m_pictureTexts;
    QRect m_captionAnchor;

    static LinkOpenerFn s_linkOpener;
    static TextEditorFn s_textEditor;

    QTextBrowser *RView = nullptr;
    QLabel *Textlabel = nullptr;
    TPictureStrip *RVBild = nullptr;
    QLabel *Bildlabel = nullptr;
    QLabel *BildtextL = nullptr;
    QWidget *Panel1 = nullptr;
    QLabel *Helbild = nullptr;
    QTableWidget *Grid = nullptr;
};
