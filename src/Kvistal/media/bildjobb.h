#pragma once
// The portrait cropper TNyllet: a photo, often a group photo, is loaded; the part under the
// mouse is framed on the photo and shown in the small preview box of the portrait's size;
// a left click makes that part larger, a right click smaller; a photo larger than the box
// is shown whole and zoomed with the wheel; F1 saves the part as the person's portrait.
// CropPortrait is its only entry.

#include "CropFrame.h"
#include "NodeContext.h"

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;
class QScrollArea;

// Opens the cropper for the chosen person (modal; returns when it closes). True when a
// portrait was saved. Nothing else is refreshed: the portrait shows the next time the
// person is shown.
bool CropPortrait(const kv::NodeContext &context, QWidget *parent);

// The photo as shown in the scroll box, with the frame drawn on it. Only the part on screen
// is drawn, from a copy at the nearest halving above the scale, so a zoom step on a phone
// photo costs what the box shows, not the whole photo.
class TCropPhoto : public QWidget
{
public:
    explicit TCropPhoto(QWidget *parent = nullptr);
    void setPhoto(const QImage &photo);
    // Shown at `scale` (the widget takes the photo's size at that scale).
    void setScale(double scale);
    // The frame in the widget's pixels; an empty rectangle draws none.
    void setFrame(const QRect &frame);
    QRect shownFrame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QImage> m_levels; // the photo, then each half as large as the one before
    double m_scale = 1;
    QRect m_frame;
};

class TNyllet : public QDialog
{
    Q_OBJECT
public:
    // `target` is the portrait file to write, `name` the person's name for the caption.
    TNyllet(const QString &target, const QString &name, QWidget *parent = nullptr);
    ~TNyllet() override;

    // The path rule: JPEG when the full path holds "jpg" or "JPG" anywhere, or ends in
    // ".jpeg" in any letter case; otherwise a bitmap.
    static bool IsJpegPath(const QString &path);
    // Loads the photo (LoadknappClick after the dialog). False when it was not loaded; the
    // user has then had a message and the previous photo stays.
    bool LoadPhoto(const QString &path);

    // What the window holds, for the card's owner and for tests.
    const QImage &photo() const { return m_photo; }
    QImage::Format PhotoPixelFormat() const { return m_pixelFormat; }
    const kv::CropFrame &frame() const { return m_frame; }
    double scale() const { return m_frame.scale; }
    // The scale at which the whole photo fits the box.
    double fitScale() const { return m_fitScale; }
    // The smallest scale the wheel goes to.
    double lowestScale() const { return m_lowestScale; }
    QImage previewImage() const { return m_preview; }
    bool saved() const { return m_saved; }

    // The texts of the window, exactly as the program says them.
    static const QString CaptionStart;
    static const QString Label1Text;
    static const QString TextenText;
    static const QString ZoomText;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void LoadknappClick();
    void PrepareCropFrame();
    void EnlargeSmallPhoto();
    void ShowCropControls();
    void StorMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos);
    void StorMouseUp(Qt::MouseButton button, QPoint pos);
    void CopyFrameToPreview(int x, int y);
    // `steps` wheel notches about the point `at` of the photo as shown.
    void Zoom(int steps, QPoint at);
    void ShowAtScale(double scale);
    void SavePortrait();
    int MmToPixelsX(double mm) const;
    int MmToPixelsY(double mm) const;

    QPushButton *Loadknapp = nullptr;
    QLabel *Liten = nullptr;
    QLabel *Label2 = nullptr;
    QPushButton *Sparaknapp = nullptr;  // F1 for those who do not read the text
    QPushButton *Avbrytknapp = nullptr; // Esc likewise
    QLabel *Texten = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label3 = nullptr; // how to zoom, for a photo larger than the box
    QScrollArea *Bbox = nullptr;
    TCropPhoto *Stor = nullptr;

    QString CropTarget;
    QImage m_photo;
    QImage::Format m_pixelFormat = QImage::Format_RGB888;
    QImage m_preview;
    kv::CropFrame m_frame;
    double m_fitScale = 1;
    double m_lowestScale = 1;
    int m_wheel = 0; // eighths of a degree not yet turned into a notch
    bool m_saved = false;
};
