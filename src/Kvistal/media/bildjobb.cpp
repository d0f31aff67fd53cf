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
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>

namespace
{
// The window's texts break lines with LF CR (and once CR LF); a label shows each break once,
// and LF CR CR as an empty line between two paragraphs.
QString shownText(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QStringLiteral("\n\r\r"), QStringLiteral("\n\n"));
    text.remove(QLatin1Char('\r'));
    return text;
}

// The dialog's filter, with the upper-case names a Windows camera writes, since file names
// are case-sensitive here.
const QString OpenFilter =
    QStringLiteral("All (*.jpg *.jpeg *.bmp *.JPG *.JPEG *.BMP);;JPEG Image File (*.jpg *.JPG);;"
                   "JPEG Image File (*.jpeg *.JPEG);;Bitmaps (*.bmp *.BMP)");

bool isIndexed(QImage::Format f)
{
    return f == QImage::Format_Indexed8 || f == QImage::Format_Mono || f == QImage::Format_MonoLSB;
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

bool CropPortrait(const kv::NodeContext &context, QWidget *parent)
{
    TNyllet Nyllet(context.portraitFile(), context.name, parent);
    Nyllet.exec();
    return Nyllet.saved();
}

TNyllet::~TNyllet()
{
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
    Bbox->setWidgetResizable(false);
    Stor = new QLabel;
    Stor->setObjectName(QStringLiteral("Stor"));
    Stor->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Stor->setMargin(0);
    Stor->setMouseTracking(true);
    Stor->installEventFilter(this);
    Bbox->setWidget(Stor);
    Stor->hide(); // setWidget shows it

    Label1 = new QLabel(shownText(Label1Text), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(5, 455, 577, 40);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    Loadknapp = new QPushButton(QStringLiteral("Hämta Bild"), this);
    Loadknapp->setObjectName(QStringLiteral("Loadknapp"));
    Loadknapp->setAutoDefault(false);
    Loadknapp->setGeometry(596, 5, 156, 28);
    connect(Loadknapp, &QPushButton::clicked, this, &TNyllet::LoadknappClick);

    Liten = new QLabel(this);
    Liten->setObjectName(QStringLiteral("Liten"));
    const int w = MmToPixelsX(20);
    const int h = MmToPixelsY(25);
    Liten->setScaledContents(false);
    Liten->setAlignment(Qt::AlignCenter);
    Liten->setGeometry(596 + (156 - w) / 2, 44, w, h);

    Label2 = new QLabel(QStringLiteral("Denna ruta sparas "), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2->setGeometry(596, Liten->y() + h + 4, 156, 18);
    Label2->hide();

    Texten = new QLabel(shownText(TextenText), this);
    Texten->setObjectName(QStringLiteral("Texten"));
    Texten->setWordWrap(true);
    Texten->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Texten->setMargin(4);
    Texten->setAutoFillBackground(true);
    QPalette grey = Texten->palette();
    grey.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
    Texten->setPalette(grey);
    Texten->setGeometry(596, 531 - 298 - 10, 156, 298);
    Texten->hide();

    m_frame.ready = false;
    // Centred on the desktop, 50 pixels from its top.
    if (QScreen *s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        move(s->availableVirtualGeometry().x() +
                 (s->availableVirtualGeometry().width() - frameGeometry().width()) / 2,
             50);
}

bool TNyllet::IsJpegPath(const QString &path)
{
    return path.contains(QLatin1String("jpg")) || path.contains(QLatin1String("JPG")) ||
           path.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive);
}

int TNyllet::MmToPixelsX(double mm) const
{
    QScreen *s = screen();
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
    setFocus(); // keys reach the window itself first
}

void TNyllet::LoadknappClick()
{
    const QString path = AskOpenFileName(this, QString(), QString(), OpenFilter);
    if (path.isEmpty())
        return;
    LoadPhoto(path);
}

bool TNyllet::LoadPhoto(const QString &path)
{
    if (!QFileInfo(path).isFile()) {
        ShowErrorMessage(QStringLiteral("Filen finns inte."));
        return false;
    }
    bool jpeg = IsJpegPath(path);
    kv::CheckedImageReader file(path, jpeg ? QByteArrayLiteral("jpeg") : QByteArrayLiteral("bmp"));
    QImageReader &reader = file.reader();
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(true); // a turned photo is cropped as it is seen
    QImage photo = reader.read();
    if (photo.isNull()) {
        // A file named the other way (a bitmap called .jpg) is still read by what it holds.
        kv::CheckedImageReader second(path);
        QImageReader &byContent = second.reader();
        byContent.setDecideFormatFromContent(true);
        byContent.setAutoTransform(true);
        const QByteArray format = byContent.format(); // known before reading only
        photo = byContent.read();
        if (photo.isNull()) {
            ShowErrorMessage(QStringLiteral("Bilden kunde inte läsas:\n\r%1\n\r%2")
                                 .arg(QDir::toNativeSeparators(path), file.errorString()));
            return false;
        }
        jpeg = format == "jpeg";
    }
    if (jpeg)
        m_pixelFormat = photo.format() == QImage::Format_Grayscale8 ? QImage::Format_Grayscale8
                                                                    : QImage::Format_RGB888;
    else
        m_pixelFormat = photo.format();
    m_photo = photo.convertToFormat(m_pixelFormat);
    Stor->setPixmap(QPixmap::fromImage(m_photo));
    Stor->resize(m_photo.size());
    m_preview = QImage();
    Liten->clear();
    PrepareCropFrame();
    ShowCropControls();
    return true;
}

void TNyllet::PrepareCropFrame()
{
    if (kv::PhotoNeedsEnlarging(m_photo.size(), Bbox->size()))
        EnlargeSmallPhoto();
    m_frame.prepare(m_photo.size(), Liten->size());
}

void TNyllet::EnlargeSmallPhoto()
{
    const QSize size = kv::EnlargedPhotoSize(m_photo.size(), Liten->size());
    // Palette photos keep their palette; others are scaled smoothly, so the portrait cut from
    // a small photo looks as good as it can.
    const Qt::TransformationMode mode =
        isIndexed(m_pixelFormat) ? Qt::FastTransformation : Qt::SmoothTransformation;
    QImage larger = m_photo.scaled(size, Qt::IgnoreAspectRatio, mode);
    if (larger.hasAlphaChannel()) {
        QImage white(size, QImage::Format_RGB32);
        white.fill(Qt::white);
        larger = larger.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < size.height(); ++y) {
            auto *dst = reinterpret_cast<QRgb *>(white.scanLine(y));
            const auto *src = reinterpret_cast<const QRgb *>(larger.constScanLine(y));
            for (int x = 0; x < size.width(); ++x) {
                const int a = qAlpha(src[x]);
                dst[x] = qRgb(qRed(src[x]) + (255 - a), qGreen(src[x]) + (255 - a),
                              qBlue(src[x]) + (255 - a));
            }
        }
        larger = white;
    }
    m_photo = larger.convertToFormat(m_pixelFormat);
    Stor->setPixmap(QPixmap::fromImage(m_photo));
    Stor->resize(m_photo.size());
}

void TNyllet::ShowCropControls()
{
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
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TNyllet::StorMouseMove(Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers, QPoint pos)
{
    if (!m_frame.ready || buttons != Qt::NoButton || modifiers != Qt::NoModifier)
        return;
    CopyFrameToPreview(pos.x(), pos.y());
}

void TNyllet::StorMouseUp(Qt::MouseButton button, QPoint pos)
{
    if (!m_frame.ready)
        return;
    if (button == Qt::LeftButton)
        m_frame.leftClick();
    else if (button == Qt::RightButton)
        m_frame.rightClick();
    CopyFrameToPreview(pos.x(), pos.y());
}

void TNyllet::CopyFrameToPreview(int x, int y)
{
    if (!m_frame.moveTo(x, y))
        return;
    const QRect part = kv::ClippedSourceRect(m_frame.sourceRect, m_photo.size());
    if (part.isEmpty())
        return;
    m_preview = m_photo.copy(part)
                    .scaled(Liten->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)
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
    QDialog::keyPressEvent(event);
}

void TNyllet::SavePortrait()
{
    if (!m_frame.placed)
        return;
    if (QFileInfo::exists(CropTarget) &&
        !AskYesNo(QStringLiteral("En bild finns redan ! Byta ut den"), 2))
        return;
    // Only photo pixels: a frame that reaches past the photo's edge is cut at the edge.
    const QRect part = kv::ClippedSourceRect(m_frame.sourceRect, m_photo.size());
    if (part.isEmpty())
        return;
    const QImage portrait = m_photo.copy(part).convertToFormat(QImage::Format_RGB888);
    QByteArray bytes;
    QBuffer buffer(&bytes);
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
    QDir().mkpath(QFileInfo(CropTarget).path());
    QString error;
    if (!WriteFileAtomically(CropTarget, bytes, &error)) {
        failed(error);
        return;
    }
    m_saved = true;
    if (QFileInfo::exists(CropTarget)) {
        AskYesNo(QStringLiteral("Bilden är inlagd !"), 1);
        accept();
    }
}
