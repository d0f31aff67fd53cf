#pragma once
// The portrait cropper TNyllet: a photo, often a group photo, is loaded; the part under the
// mouse is shown in the small preview box of the portrait's size; clicks make that part
// smaller or larger; F1 saves it as the person's portrait. CropPortrait is its only entry.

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
    QImage previewImage() const { return m_preview; }
    bool saved() const { return m_saved; }

    // The texts of the window, exactly as the program says them.
    static const QString CaptionStart;
    static const QString Label1Text;
    static const QString TextenText;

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
    void SavePortrait();
    int MmToPixelsX(double mm) const;
    int MmToPixelsY(double mm) const;

    QPushButton *Loadknapp = nullptr;
    QLabel *Liten = nullptr;
    QLabel *Label2 = nullptr;
    QLabel *Texten = nullptr;
    QLabel *Label1 = nullptr;
    QScrollArea *Bbox = nullptr;
    QLabel *Stor = nullptr;

    QString CropTarget;
    QImage m_photo;
    QImage::Format m_pixelFormat = QImage::Format_RGB888;
    QImage m_preview;
    kv::CropFrame m_frame;
    bool m_saved = false;
};
