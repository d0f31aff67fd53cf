// The person card: name, portrait (or the placeholder face) and the born/died label.

#include "DataFolder.h"
#include "PictureGeometry.h"
#include "Portrait.h"
#include "THform.h"

#include <QFileInfo>
#include <QPainter>
#include <QScreen>
#include <QTreeView>

namespace
{

// The face drawn when a person has no portrait yet.
QImage placeholderFace(int w, int h, const QFont &font)
{
    // The image is white with an opaque text background, so each text first fills a box of its own
    // colour. The ellipse is inset 20 pixels from the sides and bottom and starts 40 down: for an
    // 80×100 image it spans (20,40) to (59,79).
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setFont(font);
    p.setBackgroundMode(Qt::OpaqueMode);
    const QFontMetrics fm(font);
    auto textOut = [&](int x, int y, const QString &text, const QColor &brush) {
        p.setBackground(brush);
        p.setPen(Qt::black);
        // The given y is the top of the text, so the ascent is added to reach the baseline that
        // drawText expects.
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

} // namespace

int THform::MmToPixelsX(double mm) const
{
    const QScreen *s = screen();
    // Before the window has a screen, 96 dots per inch is assumed.
    return kv::MmToPixels(mm, s ? s->logicalDotsPerInchX() : 96.0);
}

int THform::MmToPixelsY(double mm) const
{
    const QScreen *s = screen();
    return kv::MmToPixels(mm, s ? s->logicalDotsPerInchY() : 96.0);
}

int THform::ShowPortrait(const QString &path)
{
    Texten->setText(m_state.CardName());
    const int x = TreeView1->x() + TreeView1->width() + 5;
    const int y0 = TreeView1->y();
    Texten->adjustSize();
    Texten->move(x, y0);
    Mbild->move(x, y0 + Texten->height());
    Mbild->show();
    const int w = MmToPixelsX(20);
    const int h = MmToPixelsY(25);
    Mbild->resize(w, h);

    QImage picture;
    // Files under 128 bytes get the drawn face, and so does a missing file, whose size reads as 0.
    if (QFileInfo(path).size() >= 128) {
        // Larger than the box: fitted to it; smaller: its own size.
        QString error;
        picture = LoadPortrait(path, QSize(w, h), &error);
        // A file that is big enough but still loads to nothing is thrown as a data error with the
        // loader's message.
        if (picture.isNull())
            throw kv::DataError(error);
    } else {
        // The small default font of a drawing canvas, so that the face fits its box.
        QFont canvasFont = font();
        canvasFont.setPixelSize(11);
        picture = placeholderFace(w, h, canvasFont);
    }
    Mbild->setPixmap(QPixmap::fromImage(picture));
    // At least as wide as the portrait; a longer name is shown whole.
    Texten->resize(qMax(w, Texten->sizeHint().width()), Texten->height());
    Texten->show();
    // The bottom of the portrait box: the name's height plus the box height below the tree's top.
    return y0 + Texten->height() + h;
}

int THform::ShowPersonCard(const QString &portraitPath, int left)
{
    // In edit mode the card is left as it stands, and only the bottom of the name label is
    // returned.
    if (m_state.EditMode())
        return Texten->y() + Texten->height();
    Texten->show();
    const int bottom = ShowPortrait(portraitPath);
    Fdlabel->move(left, bottom + 10);
    const kv::PersonDetails d = m_tree.detailsAt(m_state.CurrentNodeIndex());
    auto filled = [](const QString &field) {
        return QString::compare(field, QStringLiteral(" "), Qt::CaseSensitive) > 0;
    };
    // A field counts as filled only if it sorts after a single space, so empty and " " both count
    // as absent.
    if (!filled(d.born) && !filled(d.died) && !filled(d.occupation)) {
        m_fdCaption.clear();
        Fdlabel->hide();
        // The label's height is still added, so whatever is placed below sits at the same height
        // whether or not the label shows.
        return bottom + Fdlabel->height() + 1;
    }
    m_fdCaption.clear();
    if (filled(d.occupation))
        m_fdCaption += d.occupation + QStringLiteral("\n\r");
    if (filled(d.born))
        m_fdCaption += QStringLiteral("Född: ") + d.born + QStringLiteral("\n\r");
    if (filled(d.died))
        m_fdCaption += QStringLiteral("Död: ") + d.died;
    // Removing the '\r's and trimming gives, for occupation "Smed" and born "1900", the two lines
    // "Smed" and "Född: 1900".
    Fdlabel->setText(QString(m_fdCaption).remove(QLatin1Char('\r')).trimmed());
    Fdlabel->adjustSize();
    Fdlabel->show();
    return bottom + Fdlabel->height() + 1;
}

// `left` is set only outside edit mode and is otherwise left as the caller passed it.
void THform::ShowCurrentCard(int &left)
{
    if (m_state.EditMode())
        return;
    left = cardLeft();
    ShowPersonCard(m_state.PortraitFile(), left);
}

int THform::cardLeft() const
{
    return TreeView1->x() + TreeView1->width() + 5;
}
