#include "CardPanel.h"

#include "DataFolder.h"
#include "KvWidgets.h"
#include "PictureGeometry.h"
#include "Portrait.h"
#include "Session.h"

#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace
{

// The face drawn when a person has no portrait yet.
QImage placeholderFace(int w, int h, const QFont &font)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics fm(font);
    auto textOut = [&](int x, int y, const QString &text, const QColor &brush) {
        p.setBackground(brush);
        p.setPen(Qt::black);
        p.drawText(QPoint(x, y + fm.ascent()), text);
    };
    textOut(10, 20, QStringLiteral("Bild saknas"), QColor(0xA6, 0xCA, 0xF0));
    p.setBrush(Qt::yellow);
    p.setPen(Qt::black);
    p.drawEllipse(QRect(QPoint(20, 40), QPoint(w - 20 - 1, h - 20 - 1)));
    textOut(30, 50, QStringLiteral("o     o"), Qt::yellow);
    textOut(43, 70, QStringLiteral("A"), Qt::yellow);
    return image;
}

bool filled(const QString &field)
{
    return QString::compare(field, QStringLiteral(" "), Qt::CaseSensitive) > 0;
}

QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->hide();
    return label;
}

} // namespace

TCardPanel::TCardPanel(TSession &session, QWidget *host)
    : QObject(host), m_session(session), m_host(host)
{
    setObjectName(QStringLiteral("CardPanel"));
    Texten = makeLabel(host, "Texten");
    Texten->setFrameShape(QFrame::Box);
    Texten->setAutoFillBackground(true);
    SetColours(Texten, QColor(0, 255, 255));
    Mbild = makeLabel(host, "Mbild");
    Mbild->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Fdlabel = makeLabel(host, "Fdlabel");
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(13);
    Fdlabel->setFont(f);
}

int TCardPanel::mmToPixelsX(double mm) const
{
    const QScreen *s = m_host->screen();
    return kv::MmToPixels(mm, s ? s->logicalDotsPerInchX() : 96.0);
}

int TCardPanel::mmToPixelsY(double mm) const
{
    const QScreen *s = m_host->screen();
    return kv::MmToPixels(mm, s ? s->logicalDotsPerInchY() : 96.0);
}

int TCardPanel::showPortrait(const QString &path)
{
    const int w = mmToPixelsX(20);
    const int h = mmToPixelsY(25);
    Texten->setText(m_session.state().CardName());
    Texten->move(m_corner);
    fitName(w); // at least as wide as the portrait; a longer name is shown whole
    Mbild->move(m_corner.x(), m_corner.y() + Texten->height());
    Mbild->show();
    Mbild->resize(w, h);

    QImage picture;
    if (QFileInfo(path).size() >= 128) {
        // Larger than the box: fitted to it; smaller: its own size.
        QString error;
        picture = LoadPortrait(path, QSize(w, h), &error);
        if (picture.isNull())
            throw kv::DataError(error);
    } else {
        // The small default font of a drawing canvas, so that the face fits its box.
        QFont canvasFont = m_host->font();
        canvasFont.setPixelSize(11);
        picture = placeholderFace(w, h, canvasFont);
    }
    Mbild->setPixmap(QPixmap::fromImage(picture));
    Texten->show();
    return m_corner.y() + Texten->height() + h;
}

int TCardPanel::showCard()
{
    const kv::MainState &state = m_session.state();
    if (state.EditMode())
        return Texten->y() + Texten->height();
    Texten->show();
    const int bottom = showPortrait(state.PortraitFile());
    Fdlabel->move(m_corner.x(), bottom + 10);
    const kv::PersonDetails d = m_session.tree().detailsAt(state.CurrentNodeIndex());
    m_caption.clear();
    if (!filled(d.born) && !filled(d.died) && !filled(d.occupation)) {
        Fdlabel->hide();
        return bottom + Fdlabel->height() + 1;
    }
    if (filled(d.occupation))
        m_caption += d.occupation + QStringLiteral("\n\r");
    if (filled(d.born))
        m_caption += QStringLiteral("Född: ") + d.born + QStringLiteral("\n\r");
    if (filled(d.died))
        m_caption += QStringLiteral("Död: ") + d.died;
    Fdlabel->setText(QString(m_caption).remove(QLatin1Char('\r')).trimmed());
    Fdlabel->adjustSize();
    Fdlabel->show();
    return bottom + Fdlabel->height() + 1;
}

void TCardPanel::showName(const QString &name, QPoint at)
{
    Texten->setText(name);
    Texten->move(at);
    fitName(0);
    Texten->show();
}

void TCardPanel::showName(const QString &name)
{
    Texten->setText(name);
    // As large as this name with its accents, not as the name shown before it.
    fitName(0);
    Texten->show();
}

void TCardPanel::fitName(int minWidth)
{
    // Room between the frame's line and the text (a label's margin; its contents margins
    // would move the line itself). Some fonts draw the ring of Å, the dots of Ä and Ö or a
    // tail below beyond the height they give for a line: the name's own ink gets that much
    // more, on every side alike, so the text stays in the middle.
    const QFontMetrics fm(Texten->font());
    const QRect ink = fm.tightBoundingRect(Texten->text());
    const int beyond = qMax(0, qMax(-ink.top() - fm.ascent(), ink.bottom() + 1 - fm.descent()));
    Texten->setMargin(1 + beyond);
    Texten->setWordWrap(false);
    Texten->adjustSize();
    const int width = qMax(minWidth, Texten->width());
    const int room = roomRight ? roomRight() - Texten->x() : width;
    if (width > room && room >= qMax(minWidth, 40)) {
        Texten->setWordWrap(true);
        Texten->resize(room, Texten->heightForWidth(room));
    } else {
        Texten->resize(width, Texten->height());
    }
    // The portrait stands right below the name, however many lines it took.
    if (Mbild->x() == Texten->x())
        Mbild->move(Mbild->x(), Texten->y() + Texten->height());
}

void TCardPanel::showNameLabel()
{
    Texten->show();
}

void TCardPanel::showPortraitLabel()
{
    Mbild->show();
}

void TCardPanel::hide()
{
    Texten->hide();
    Mbild->hide();
    Fdlabel->hide();
}

QRect TCardPanel::nameGeometry() const
{
    return Texten->geometry();
}

QRect TCardPanel::detailsGeometry() const
{
    return Fdlabel->geometry();
}

QRect TCardPanel::portraitGeometry() const
{
    return Mbild->geometry();
}
