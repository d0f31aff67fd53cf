/*
 * A modal dialog that cuts a portrait out of a photo. LoadPhoto reads the file and settles the
 * pixel format kept in m_photo, and PrepareCropFrame fits the photo to the scroll box, prepares
 * the kv::CropFrame and hands the photo to TCropPhoto. Mouse and wheel events on the shown photo
 * reach eventFilter, which moves, resizes or zooms the frame; CopyFrameToPreview then copies the
 * framed photo pixels into the small Liten box. SavePortrait encodes the same part at full size as
 * JPEG and writes it atomically to CropTarget. The shared state is m_photo, m_pixelFormat and
 * m_frame, and every handler does nothing until the frame is ready.
 */
#include "bildjobb.h"

#include "AtomicFile.h"
#include "FileDialogs.h"
#include "Hrut.h"
#include "PictureFile.h"
#include "PictureGeometry.h"
#include "Teardown.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <cmath>

namespace
{
// The window's texts break lines with LF CR (and once CR LF); a label shows each break once,
// and LF CR CR as an empty line between two paragraphs.
QString shownText(QString text)
{
    // The order matters: CR LF becomes LF first, so "det\r\ninget" becomes "det\ninget"; then LF
    // CR CR becomes an empty line; the last step drops the CR of each LF CR. Removing CRs first
    // would turn LF CR CR into a single break.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r\r"), QStringLiteral("\n\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

// Palette formats; EnlargeSmallPhoto scales these with FastTransformation instead of smooth
// blending.
bool isIndexed(QImage::Format f)
{
    return f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
}

// A photo with transparent parts, as on white paper: a portrait is a JPEG, which has no
// transparency, and black where the photo was clear would hide the face.
QImage onWhite(const QImage &image)
{
    QImage white(image.size(), QImage::Format_RGB32);
    white.fill(Qt::white);
    // Premultiplied, so each colour channel is at most alpha, and adding 255 − alpha lays the
    // pixel on white without passing 255. A half-clear red pixel (128,0,0) with alpha 128 becomes
    // (255,127,127); a fully clear pixel becomes white.
    const QImage src = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto *dst = reinterpret_cast<QRgb *>(white.scanLine(y));
        const auto *line = reinterpret_cast<const QRgb *>(src.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const int a = qAlpha(line[x]);
            dst[x] = qRgb(qRed(line[x]) + (255 - a), qGreen(line[x]) + (255 - a),
                          qBlue(line[x]) + (255 - a));
        }
    }
    return white;
}
} // namespace

const QString TNyllet::CaptionStart = QStringLiteral("Hämtar portätt av ");
const QString TNyllet::Label1Text = QStringLiteral(
    "Du kan kolla på gruppfoton för att sedan\n\rförstora upp nyllet på den du vill använda");
const QString TNyllet::TextenText = QStringLiteral(
    "När du för cursern över bilden så överförs en ruta till den lilla rutan. Om du vill "
    "ändra storlek på det du vill överföra så gör du det med vänster (större del överförs) "
    "eller högerklick (mindre del)på musen.\n\r\rTryck F1 så sparas bilden i lilla rutan till "
    "medlemmen.\n\r\rOBS !\n\rOm bilden i den lilla rutan ser dålig ut så gör det\r\ninget "
    "eftersom den överförda bilden får god kvalitet");
// %1 is the zoom percent filled in by ShowAtScale.
const QString TNyllet::ZoomText =
    QStringLiteral("Bilden visas i %1 % av sin storlek. Rulla på mushjulet (eller tryck + och -) "
                   "för att zooma in eller ut; ramen är lika stor som rutan till höger.");

TCropPhoto::TCropPhoto(QWidget *parent) : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TCropPhoto::setPhoto(const QImage &photo)
{
    // Halves while both sides exceed 256 pixels: 4000×3000 gives 2000×1500, 1000×750, 500×375 and
    // 250×187, five levels in all. Odd sides lose a pixel to integer division.
    m_levels = {photo};
    while (m_levels.last().width() > 256 && m_levels.last().height() > 256) {
        const QImage &last = m_levels.last();
        m_levels.append(last.scaled(last.width() / 2, last.height() / 2, Qt::IgnoreAspectRatio,
                                    Qt::SmoothTransformation));
    }
    // With scale 0, paintEvent draws nothing until setScale is called.
    m_scale = 0; // setScale sets the size
}

void TCropPhoto::setScale(double scale)
{
    m_scale = scale;
    // The widget takes the shown size, so the scroll area (not resizable) scrolls over it.
    resize(m_levels.isEmpty() ? QSize() : kv::ShownSize(m_levels.first().size(), scale));
    update();
}

void TCropPhoto::setFrame(const QRect &frame)
{
    if (frame == m_frame)
        return;
    // Both the old and new areas are repainted, 2 pixels wider, because the black line lies one
    // pixel outside the frame.
    update(m_frame.adjusted(-2, -2, 2, 2));
    m_frame = frame;
    update(m_frame.adjusted(-2, -2, 2, 2));
}

void TCropPhoto::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    const QRect exposed = event->rect();
    if (m_levels.isEmpty() || m_scale <= 0)
        return;
    // The smallest copy still at least as large as shown; it shrinks by less than half.
    qsizetype level = 0;
    // Level k is about 2^-k of the photo's size; it steps down while the next halving is still at
    // least the scale. At scale 0.3, level 1 is taken (0.3 ≤ 0.5, but not ≤ 0.25), so a half-size
    // copy is shrunk by 0.6.
    while (level + 1 < m_levels.size() && m_scale <= std::ldexp(1.0, -int(level + 1)))
        ++level;
    const QImage &image = m_levels.at(level);
    // At scale 1 the level is 0 and the widget is the photo's size, so pixels are copied one to
    // one.
    if (m_scale == 1) {
        p.drawImage(exposed, image, exposed);
    } else {
        // The factor comes from the level's real size and the widget's, not from the scale, so
        // rounding in the halving cannot shift the picture: a 2000-pixel level in a 1200-pixel
        // widget gives 1.667, and exposed x 600 reads from x 1000.
        const double factor = double(image.width()) / width(); // level pixels per shown pixel
        const double factorY = double(image.height()) / height();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(exposed), image,
                    QRectF(exposed.x() * factor, exposed.y() * factorY, exposed.width() * factor,
                           exposed.height() * factorY));
    }
    if (m_frame.isEmpty())
        return;
    // White on the frame's edge pixels, black just outside: seen on light and dark photos.
    const QRectF edge = QRectF(m_frame).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(Qt::black, 1));
    p.drawRect(edge.adjusted(-1, -1, 1, 1));
    p.setPen(QPen(Qt::white, 1));
    p.drawRect(edge);
}

bool CropPortrait(const kv::NodeContext &context, QWidget *parent)
{
    // On the stack: exec blocks until the dialog closes, and saved() is read afterwards.
    TNyllet Nyllet(context.portraitFile(), context.name, parent);
    Nyllet.exec();
    return Nyllet.saved();
}

TNyllet::~TNyllet()
{
    // Runs in the body, before QDialog's destructor deletes the children.
    DisconnectChildren(this);
}

TNyllet::TNyllet(const QString &target, const QString &name, QWidget *parent)
    : QDialog(parent), CropTarget(target)
{
    setObjectName(QStringLiteral("Nyllet"));
    setWindowTitle(CaptionStart + name);
    setFixedSize(765, 531);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xA6, 0xCA, 0xF0)); // sky blue
    setPalette(pal);
    setFont(QFont(QStringLiteral("Tahoma"), 8));

    Bbox = new QScrollArea(this);
    Bbox->setObjectName(QStringLiteral("Bbox"));
    Bbox->setGeometry(5, 5, 577, 442);
    // Stor keeps the size setScale gives it, so scroll bars show when the photo is larger than the
    // box.
    Bbox->setWidgetResizable(false);
    Stor = new TCropPhoto;
    Stor->setObjectName(QStringLiteral("Stor"));
    // Tracking sends moves with no button pressed, the only moves StorMouseMove acts on; the
    // filter routes them to eventFilter.
    Stor->setMouseTracking(true);
    Stor->installEventFilter(this);
    Bbox->setWidget(Stor);
    // Hidden until a photo is loaded; ShowCropControls shows it.
    Stor->hide(); // setWidget shows it

    Label1 = new QLabel(shownText(Label1Text), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(5, 455, 577, 40);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label3->setGeometry(5, 495, 577, 32);
    Label3->setWordWrap(true);
    Label3->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label3->hide();

    Loadknapp = new QPushButton(QStringLiteral("Hämta Bild"), this);
    Loadknapp->setObjectName(QStringLiteral("Loadknapp"));
    Loadknapp->setAutoDefault(false);
    Loadknapp->setGeometry(596, 5, 156, 28);
    connect(Loadknapp, &QPushButton::clicked, this, &TNyllet::LoadknappClick);

    Liten = new QLabel(this);
    Liten->setObjectName(QStringLiteral("Liten"));
    // The preview box is 20 × 25 mm on screen, about 76 by 94 pixels at 96 dpi; its size also sets
    // the frame's shape and the photo's enlarging.
    const int w = MmToPixelsX(20);
    const int h = MmToPixelsY(25);
    Liten->setScaledContents(false);
    Liten->setAlignment(Qt::AlignCenter);
    // Centred in the 156-pixel right column that starts at x 596.
    Liten->setGeometry(596 + (156 - w) / 2, 44, w, h);

    Label2 = new QLabel(QStringLiteral("Denna ruta sparas "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setGeometry(596, Liten->y() + h + 4, 156, 18);
    Label2->hide();

    // The keys as buttons too: saving is possible once the frame shows a part of the photo.
    Sparaknapp = new QPushButton(QStringLiteral("Spara (F1)"), this);
    Sparaknapp->setObjectName(QStringLiteral("Sparaknapp"));
    Sparaknapp->setAutoDefault(false);
    Sparaknapp->setGeometry(596, Label2->y() + Label2->height() + 6, 76, 28);
    // Stays disabled until the frame has been placed on the photo.
    Sparaknapp->setEnabled(false);
    connect(Sparaknapp, &QPushButton::clicked, this, &TNyllet::SavePortrait);
    Avbrytknapp = new QPushButton(QStringLiteral("Avbryt"), this);
    Avbrytknapp->setObjectName(QStringLiteral("Avbrytknapp"));
    Avbrytknapp->setAutoDefault(false);
    Avbrytknapp->setToolTip(QStringLiteral("Esc"));
    Avbrytknapp->setGeometry(676, Sparaknapp->y(), 76, 28);
    connect(Avbrytknapp, &QPushButton::clicked, this, &QDialog::reject);
    for (QPushButton *b : {Sparaknapp, Avbrytknapp})
        b->setFocusPolicy(Qt::NoFocus); // keys go to the window: F1, Esc, + and -

    Texten = new QLabel(shownText(TextenText), this);
    Texten->setObjectName(QStringLiteral("Texten"));
    Texten->setWordWrap(true);
    Texten->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Texten->setMargin(4);
    Texten->setAutoFillBackground(true);
    QPalette grey = Texten->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Texten->setPalette(grey);
    // Below the buttons, down to where it always ended.
    const int textTop = qMax(531 - 298 - 10, Sparaknapp->y() + Sparaknapp->height() + 6);
    Texten->setGeometry(596, textTop, 156, 531 - 10 - textTop);
    Texten->hide();

    // While not ready, the mouse, wheel and zoom handlers ignore input.
    m_frame.ready = false;
    // Centred on the desktop, 50 pixels from its top.
    if (QScreen *s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(s->availableVirtualGeometry().x() +
                 (s->availableVirtualGeometry().width() - frameGeometry().width()) / 2,
             50);
}

bool TNyllet::IsJpegPath(const QString &path)
{
    // Matches anywhere in the full path, so "jpgbilder/a.png" counts as JPEG; its JPEG read then
    // fails and LoadPhoto falls back to reading by content.
    return path.contains(QLatin1String("jpg")) || path.contains(QLatin1String("JPG")) ||
           path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

int TNyllet::MmToPixelsX(double mm) const
{
    QScreen *s = screen();
    // 96 dpi when the window has no screen yet.
    return kv::MmToPixels(mm, s ? s->logicalDotsPerInchX() : 96.0);
}

int TNyllet::MmToPixelsY(double mm) const
{
    QScreen *s = screen();
    return kv::MmToPixels(mm, s ? s->logicalDotsPerInchY() : 96.0);
}

void TNyllet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The buttons take no focus, so F1, Esc, + and − reach keyPressEvent.
    setFocus(); // keys reach the window itself first
}

void TNyllet::LoadknappClick()
{
    const QString path = AskOpenFileName(this, QString(), QString(), kv::PictureOpenFilter());
    // A cancelled file dialog gives an empty path and leaves the current photo.
    if (path.isEmpty())
        return;
    LoadPhoto(path);
}

bool TNyllet::LoadPhoto(const QString &path)
{
    // A missing file or a folder stops here with a message; the previous photo stays.
    if (!QFileInfo(path).isFile()) {
        ShowErrorMessage(QStringLiteral("Filen finns inte."));
        return false;
    }
    bool jpeg = IsJpegPath(path);
    QImage photo;
    QString why;
    if (jpeg) {
        kv::CheckedImageReader file(path, QByteArrayLiteral("jpeg"));
        QImageReader &reader = file.reader();
        // Only the JPEG reader is tried; on failure its reason is kept in `why` for the message
        // below.
        reader.setAutoDetectImageFormat(false);
        reader.setAutoTransform(true); // a turned photo is cropped as it is seen
        photo = reader.read();
        if (photo.isNull())
            why = file.errorString();
    }
    if (photo.isNull()) {
        // Any other picture Qt reads (bmp, png, gif, webp ...), and a file named the other
        // way (a bitmap called .jpg), by what it holds.
        kv::CheckedImageReader second(path);
        QImageReader &byContent = second.reader();
        byContent.setDecideFormatFromContent(true);
        byContent.setAutoTransform(true);
        // The detected format is asked for before read().
        const QByteArray format = byContent.format(); // known before reading only
        photo = byContent.read();
        if (photo.isNull()) {
            ShowErrorMessage(QStringLiteral("Bilden kunde inte läsas:\n\r%1\n\r%2")
                                 .arg(QDir::toNativeSeparators(path),
                                      why.isEmpty() ? second.errorString() : why));
            return false;
        }
        // The content decides in the end: a bitmap named .jpg is not JPEG, and a JPEG under
        // another name is.
        jpeg = format == "jpeg";
    }
    // JPEG photos are kept as 8-bit grey or 24-bit RGB; photos with alpha as RGB32, the format
    // onWhite returns; any other keeps its own format, palettes included.
    if (jpeg)
        m_pixelFormat = photo.format() == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8
                                                                    : QImage::Format_RGB888;
    else if (photo.hasAlphaChannel())
        m_pixelFormat = QImage::Format_RGB32;
    else
        m_pixelFormat = photo.format();
    m_photo = photo.hasAlphaChannel() ? onWhite(photo) : photo.convertToFormat(m_pixelFormat);
    // The old preview is dropped; the new photo has no placed frame yet.
    m_preview = QImage();
    Liten->clear();
    PrepareCropFrame();
    ShowCropControls();
    return true;
}

void TNyllet::PrepareCropFrame()
{
    // Enlarging comes first, so the scales and the frame below are computed on the enlarged size.
    if (kv::PhotoNeedsEnlarging(m_photo.size(), Bbox->size()))
        EnlargeSmallPhoto();
    // A photo larger than the box is shown whole first; the wheel zooms in.
    m_fitScale = kv::FitScale(m_photo.size(), Bbox->maximumViewportSize());
    m_lowestScale = kv::LowestScale(m_photo.size(), Liten->size(), m_fitScale);
    m_wheel = 0;
    m_frame.prepare(m_photo.size(), Liten->size(), m_fitScale);
    Stor->setPhoto(m_photo);
    // Not placed until the pointer moves the frame, so saving stays off after a load.
    m_frame.placed = false;
    ShowAtScale(m_fitScale);
}

void TNyllet::ShowAtScale(double scale)
{
    // The frame is rescaled before Stor draws it, so shownFrame matches the new scale.
    m_frame.rescale(scale);
    Stor->setScale(scale);
    Stor->setFrame(m_frame.shownFrame());
    Label3->setText(ZoomText.arg(qMax(1, qRound(scale * 100))));
    // Shown only when Zoom can act, that is, when the lowest scale is below 1.
    Label3->setVisible(m_lowestScale < 1);
}

void TNyllet::Zoom(int steps, QPoint at)
{
    if (!m_frame.ready || m_lowestScale >= 1)
        return;
    const double old = m_frame.scale;
    const double scale = kv::ZoomedScale(old, steps, m_lowestScale, m_fitScale);
    if (scale == old)
        return;
    // The point of the photo under the pointer stays under it.
    const QPointF photoPoint = QPointF(at) / old;
    const QPoint inView = Stor->mapTo(Bbox->viewport(), at);
    ShowAtScale(scale);
    const QPoint now = (photoPoint * scale).toPoint();
    Bbox->horizontalScrollBar()->setValue(now.x() - inView.x());
    Bbox->verticalScrollBar()->setValue(now.y() - inView.y());
    // The frame follows the pointer to its new place in the rescaled widget.
    CopyFrameToPreview(now.x(), now.y());
}

void TNyllet::EnlargeSmallPhoto()
{
    const QSize size = kv::EnlargedPhotoSize(m_photo.size(), Liten->size());
    // Palette photos keep their palette; others are scaled smoothly, so the portrait cut from
    // a small photo looks as good as it can.
    const Qt::TransformationMode mode =
        isIndexed(m_pixelFormat) ? Qt::FastTransformation : Qt::SmoothTransformation;
    QImage larger = m_photo.scaled(size, Qt::IgnoreAspectRatio, mode);
    // Any alpha the scaling gives is laid on white before converting back to the photo's format.
    if (larger.hasAlphaChannel())
        larger = onWhite(larger);
    m_photo = larger.convertToFormat(m_pixelFormat);
}

void TNyllet::ShowCropControls()
{
    // Save follows `placed`, which is false straight after a load.
    Sparaknapp->setEnabled(m_frame.placed);
    Label2->show();
    Texten->show();
    Stor->show();
}

bool TNyllet::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Stor) {
        if (event->type() == QEvent::MouseMove) {
            auto *e = static_cast<QMouseEvent *>(event);
            StorMouseMove(e->buttons(), e->modifiers(), e->position().toPoint());
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto *e = static_cast<QMouseEvent *>(event);
            StorMouseUp(e->button(), e->position().toPoint());
        } else if (event->type() == QEvent::Wheel && m_frame.ready && m_lowestScale < 1) {
            // The wheel zooms the photo; the scroll bars still scroll.
            auto *e = static_cast<QWheelEvent *>(event);
            // Deltas add up in eighths of a degree, 120 to a notch: three touchpad deltas of 40
            // make one step, and −130 makes −1 step with −10 kept. Returning true stops the scroll
            // area from scrolling; when the photo cannot zoom, the wheel is passed on and scrolls.
            m_wheel += e->angleDelta().y();
            const int steps = m_wheel / 120;
            m_wheel -= steps * 120;
            if (steps != 0)
                Zoom(steps, e->position().toPoint());
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNyllet::StorMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    // Moves with a button held or a modifier pressed leave the frame where it is.
    if (!m_frame.ready || buttons != Qt::NoButton || modifiers != Qt::NoModifier)
        return;
    CopyFrameToPreview(pos.x(), pos.y());
}

void TNyllet::StorMouseUp(Qt::MouseButton button, QPoint pos)
{
    if (!m_frame.ready)
        return;
    // As the window's text says: left a larger part, right a smaller one.
    if (button == Qt::LeftButton)
        m_frame.leftClick();
    else if (button == Qt::RightButton)
        m_frame.rightClick();
    CopyFrameToPreview(pos.x(), pos.y());
}

void TNyllet::CopyFrameToPreview(int x, int y)
{
    // When moveTo reports false, nothing is redrawn or copied.
    if (!m_frame.moveTo(x, y))
        return;
    Stor->setFrame(m_frame.shownFrame());
    Sparaknapp->setEnabled(m_frame.placed);
    const QRect part = m_frame.photoPart;
    if (part.isEmpty())
        return;
    // A part larger than the box is shrunk smoothly, so a face in a large photo is seen well.
    const bool shrink = part.width() > Liten->width() || part.height() > Liten->height();
    // Stretched to the box's size whatever the part's shape, and kept in the photo's pixel format.
    m_preview = m_photo.copy(part)
                    .scaled(Liten->size(), Qt::IgnoreAspectRatio,
                            shrink ? Qt::SmoothTransformation : Qt::FastTransformation)
                    .convertToFormat(m_pixelFormat);
    Liten->setPixmap(QPixmap::fromImage(m_preview));
}

void TNyllet::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    if (event->key() == Qt::Key_F1) {
        SavePortrait();
        return;
    }
    if (event->key() == Qt::Key_Plus || event->key() == Qt::Key_Minus) {
        // About the frame, or the middle of what is seen.
        const QRect frame = m_frame.shownFrame();
        // With no frame shown, the zoom is about the viewport's centre mapped into Stor's
        // coordinates.
        const QPoint at = frame.isEmpty()
                              ? Stor->mapFrom(Bbox->viewport(), Bbox->viewport()->rect().center())
                              : frame.center();
        Zoom(event->key() == Qt::Key_Plus ? 1 : -1, at);
        return;
    }
    QDialog::keyPressEvent(event);
}

void TNyllet::SavePortrait()
{
    if (!m_frame.placed)
        return;
    if (QFileInfo::exists(CropTarget) &&
        !AskYesNo(QStringLiteral("En bild finns redan ! Byta ut den"), 2))
        return;
    // Only photo pixels, at full size: a frame that reaches past the photo's edge is cut at
    // the edge.
    const QRect part = m_frame.photoPart;
    if (part.isEmpty())
        return;
    // Cut from the full photo, not the preview, and made 24-bit RGB for the JPEG writer.
    const QImage portrait = m_photo.copy(part).convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    // Encoded in memory first, so a failed encode leaves the file on disk untouched.
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(50);
    writer.setOptimizedWrite(true);
    writer.setProgressiveScanWrite(true);
    const auto failed = [this](const QString &why) {
        ShowErrorMessage(QStringLiteral("Porträttet kunde inte sparas\n\r%1\n\r%2")
                             .arg(QDir::toNativeSeparators(CropTarget), why));
    };
    if (!writer.write(portrait)) {
        failed(writer.errorString());
        return;
    }
    // The portrait's folder is created before the atomic write.
    QDir().mkpath(QFileInfo(CropTarget).path());
    QString error;
    if (!WriteFileAtomically(CropTarget, bytes, &error)) {
        failed(error);
        return;
    }
    // CropPortrait returns this once the dialog closes.
    m_saved = true;
    // The dialog closes only when the file is there after the write.
    if (QFileInfo::exists(CropTarget)) {
        AskYesNo(QStringLiteral("Bilden är inlagd !"), 1);
        accept();
    }
}
