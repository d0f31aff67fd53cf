/*
 * Paints the demo's pictures with QPainter into new RGB32 images: a portrait built from a Look,
 * five scenes picked by a Scene value, and the frames of a short film picked by frame index. Small
 * helpers in the anonymous namespace (gradient sky, glowing sun, cottage, standing figure, caption
 * box) take a painter and coordinates, and the scene and frame drawers share them. Nothing is kept
 * between calls, so each call paints a whole picture from nothing. Scenes and frames place
 * everything as fractions of the requested width and height, so any size keeps the layout; the
 * portrait uses fixed pixel coordinates on its 300 by 380 canvas.
 */
#include "DemoPictures.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>

namespace kv::demo
{

namespace
{

// Face colour for every figure and portrait; the portrait's neck and nose line use darker shades
// of it.
const QColor Skin(236, 196, 164);

// Fills r with a vertical gradient, `top` at r's upper edge and `bottom` at its lower edge.
void sky(QPainter &p, const QRectF &r, QColor top, QColor bottom)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// The gradient reaches twice `radius`: solid colour out to half of it, which is `radius`, then
// fading to alpha 0 at the edge. The ellipse has the same 2 * radius, so the glow ends exactly at
// its rim and no hard edge shows.
void sun(QPainter &p, QPointF at, qreal radius, QColor colour)
{
    QRadialGradient g(at, radius * 2);
    g.setColorAt(0, colour);
    g.setColorAt(0.5, colour);
    g.setColorAt(1, QColor(colour.red(), colour.green(), colour.blue(), 0));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawEllipse(at, radius * 2, radius * 2);
}

// A red Swedish cottage with white corners, its lower left corner at `at`.
void cottage(QPainter &p, QPointF at, qreal w)
{
    // Walls are 0.6 of the width high; the roof's peak stands 1.8 h above the ground, 0.8 h above
    // the walls, and the eaves reach 8 % of the width past each wall.
    const qreal h = w * 0.6;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 30, 30));
    p.drawRect(QRectF(at.x(), at.y() - h, w, h));
    p.setBrush(QColor(60, 50, 50));
    QPolygonF roof{QPointF(at.x() - w * 0.08, at.y() - h),
                   QPointF(at.x() + w / 2, at.y() - h * 1.8),
                   QPointF(at.x() + w * 1.08, at.y() - h)};
    p.drawPolygon(roof);
    p.setBrush(Qt::white);
    // White corner boards, each 5 % of the width, at both ends of the wall.
    p.drawRect(QRectF(at.x(), at.y() - h, w * 0.05, h));
    p.drawRect(QRectF(at.x() + w * 0.95, at.y() - h, w * 0.05, h));
    // Two windows at 20 % and 65 % of the width: a white frame, then a yellow pane inset 3 px on
    // each side, so the frame stays 3 px wide at any cottage size.
    for (qreal x : {0.2, 0.65}) {
        p.setBrush(Qt::white);
        p.drawRect(QRectF(at.x() + w * x, at.y() - h * 0.75, w * 0.17, h * 0.35));
        p.setBrush(QColor(250, 220, 120));
        p.drawRect(QRectF(at.x() + w * x + 3, at.y() - h * 0.75 + 3, w * 0.17 - 6, h * 0.35 - 6));
    }
    p.setBrush(QColor(90, 60, 40));
    // The door is centred: it starts at 0.43 w and is 0.14 w wide, so its middle is at 0.5 w.
    p.drawRect(QRectF(at.x() + w * 0.43, at.y() - h * 0.55, w * 0.14, h * 0.55));
}

// `feet` is the bottom centre of the figure. The body takes the lower 75 % of `height` and the
// head is sized from 14 % of it. With `dress` the body is a trapezoid, 0.16 h wide at the
// shoulders and 0.4 h at the hem; otherwise it is a rounded bar 0.2 h wide.
void person(QPainter &p, QPointF feet, qreal height, QColor clothes, QColor hair, bool dress)
{
    const qreal head = height * 0.14;
    p.setPen(Qt::NoPen);
    p.setBrush(clothes);
    if (dress) {
        QPolygonF body{QPointF(feet.x() - height * 0.08, feet.y() - height * 0.75),
                       QPointF(feet.x() + height * 0.08, feet.y() - height * 0.75),
                       QPointF(feet.x() + height * 0.2, feet.y()),
                       QPointF(feet.x() - height * 0.2, feet.y())};
        p.drawPolygon(body);
    } else {
        p.drawRoundedRect(
            QRectF(feet.x() - height * 0.1, feet.y() - height * 0.75, height * 0.2, height * 0.75),
            4, 4);
    }
    p.setBrush(Skin);
    // The face ellipse is centred 0.8 head above the shoulder line, with radii of 0.7 and 0.85
    // head.
    p.drawEllipse(QPointF(feet.x(), feet.y() - height * 0.75 - head * 0.8), head * 0.7,
                  head * 0.85);
    p.setBrush(hair);
    // The hair is the upper half of an ellipse over the crown: Qt counts chord angles in
    // sixteenths of a degree, so 0 to 180 * 16 is the top half.
    p.drawChord(QRectF(feet.x() - head * 0.75, feet.y() - height * 0.75 - head * 1.75, head * 1.5,
                       head * 1.3),
                0, 180 * 16);
}

void caption(QPainter &p, const QRectF &r, const QString &text)
{
    QFont f(QStringLiteral("DejaVu Sans"));
    // Text and box scale with the picture. For a 480 px high picture the font is int(21.8) = 21 px
    // and the box is 40 px high, its top at 480 - 40 - 12 = 428, 12 px in from the left.
    f.setPixelSize(int(r.height() / 22));
    p.setFont(f);
    // The box is as wide as the text's advance plus 12 px on each side.
    const QRectF box = QRectF(r.left() + 12, r.bottom() - r.height() / 12 - 12,
                              QFontMetricsF(f).horizontalAdvance(text) + 24, r.height() / 12);
    p.setPen(Qt::NoPen);
    // Black at alpha 120 darkens the scene behind the text without hiding it.
    p.setBrush(QColor(0, 0, 0, 120));
    p.drawRoundedRect(box, 6, 6);
    p.setPen(Qt::white);
    p.drawText(box, Qt::AlignCenter, text);
}

} // namespace

QImage DrawPortrait(const Look &look)
{
    // Drawing order matters: long hair first so the face covers it, then shoulders, neck, face and
    // ears, then the hair over the forehead, the beard, and last the features and glasses.
    QImage image(300, 380, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The background is lighter near the upper middle and takes the plain background colour toward
    // the corners.
    QRadialGradient bg(QPointF(150, 150), 260);
    bg.setColorAt(0, look.background.lighter(140));
    bg.setColorAt(1, look.background);
    p.fillRect(image.rect(), bg);

    // `grey` overrides whatever hair colour the Look gives.
    const QColor hair = look.grey ? QColor(200, 200, 205) : look.hair;
    p.setPen(Qt::NoPen);
    if (look.longHair) {
        p.setBrush(hair);
        // Long hair is a rounded block behind the head; only what reaches past the face and ears
        // stays visible.
        p.drawRoundedRect(QRectF(72, 70, 156, 230), 70, 70);
    }
    // Shoulders and neck.
    p.setBrush(look.clothes);
    p.drawRoundedRect(QRectF(40, 290, 220, 160), 80, 80);
    p.setBrush(Skin.darker(108));
    p.drawRect(QRectF(128, 240, 44, 60));
    // Face.
    p.setBrush(Skin);
    p.drawEllipse(QRectF(90, 90, 120, 160));
    p.drawEllipse(QRectF(80, 160, 18, 30));
    p.drawEllipse(QRectF(202, 160, 18, 30));
    // Hair on top.
    p.setBrush(hair);
    QPainterPath top;
    top.moveTo(86, 170);
    // The hair path goes from the left temple over the crown to the right temple, then curves back
    // across the forehead to its middle and down to the left temple, which closes it into a
    // crescent.
    top.cubicTo(70, 40, 230, 40, 214, 170);
    top.cubicTo(205, 120, 170, 115, 150, 110);
    top.cubicTo(120, 112, 96, 125, 86, 170);
    p.drawPath(top);
    if (look.beard) {
        QPainterPath beard;
        beard.moveTo(96, 190);
        // The beard is a crescent from cheek to cheek, its lower curve deeper than its upper one,
        // so the mouth area above the upper curve stays clear.
        beard.cubicTo(100, 270, 200, 270, 204, 190);
        beard.cubicTo(190, 235, 110, 235, 96, 190);
        p.drawPath(beard);
    }
    // Eyes, brows, nose and a smile.
    p.setBrush(QColor(60, 70, 90));
    p.drawEllipse(QPointF(127, 172), 6, 6);
    p.drawEllipse(QPointF(173, 172), 6, 6);
    // The brows use a darker shade of the hair colour, so grey hair gets grey brows.
    p.setPen(QPen(hair.darker(130), 4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(114, 156), QPointF(138, 153));
    p.drawLine(QPointF(162, 153), QPointF(186, 156));
    p.setPen(QPen(Skin.darker(130), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(150, 180), QPointF(146, 202));
    p.setPen(QPen(QColor(170, 70, 70), 4, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    // The arc starts at 200 degrees and sweeps 140 degrees, which covers the lower part of the
    // ellipse and draws a smile.
    p.drawArc(QRectF(128, 198, 44, 24), 200 * 16, 140 * 16);
    // Grey portraits get glasses: a lens around each eye, with the eyes at the same centres, and a
    // bridge between them.
    if (look.grey) {
        p.setPen(QPen(QColor(50, 50, 50), 3));
        p.drawEllipse(QPointF(127, 172), 17, 13);
        p.drawEllipse(QPointF(173, 172), 17, 13);
        p.drawLine(QPointF(144, 170), QPointF(156, 170));
    }
    return image;
}

QImage DrawScene(Scene scene, QSize size, const QString &captionText)
{
    // Each case paints its background and figures and sets its own caption text. The caption box
    // is painted after the switch so it lies on top, and a non-empty `captionText` replaces the
    // scene's own text.
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    const QRectF all(0, 0, w, h);
    QString text;
    switch (scene) {
    case Scene::Midsummer: {
        sky(p, all, QColor(90, 150, 220), QColor(200, 225, 245));
        sun(p, QPointF(w * 0.8, h * 0.2), h * 0.06, QColor(255, 240, 160));
        p.fillRect(QRectF(0, h * 0.6, w, h * 0.4), QColor(90, 160, 70));
        // The maypole with its two rings.
        p.setPen(QPen(QColor(70, 110, 40), w * 0.012));
        p.drawLine(QPointF(w * 0.5, h * 0.85), QPointF(w * 0.5, h * 0.18));
        p.drawLine(QPointF(w * 0.4, h * 0.3), QPointF(w * 0.6, h * 0.3));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(QPointF(w * 0.42, h * 0.37), w * 0.03, h * 0.06);
        p.drawEllipse(QPointF(w * 0.58, h * 0.37), w * 0.03, h * 0.06);
        const QColor dresses[] = {Qt::white, QColor(230, 200, 60), QColor(60, 90, 180),
                                  Qt::white, QColor(200, 60, 60),  QColor(60, 90, 180)};
        // Six dancers spaced 14 % apart from 15 % to 85 % of the width. Odd ones stand 3 % lower,
        // have dark hair and no dress; even ones are fair and wear dresses.
        for (int i = 0; i < 6; ++i)
            person(p, QPointF(w * (0.15 + 0.14 * i), h * (0.88 + 0.03 * (i % 2))), h * 0.28,
                   dresses[i], i % 2 ? QColor(90, 60, 30) : QColor(220, 190, 110), i % 2 == 0);
        text = QStringLiteral("Midsommar på Öland 1985");
        break;
    }
    case Scene::Cottage:
        sky(p, all, QColor(120, 170, 230), QColor(220, 235, 250));
        // Water covers the lower 45 %; the land drawn next covers only the left 60 % from halfway
        // down, so the lake shows to the right.
        p.fillRect(QRectF(0, h * 0.55, w, h * 0.45), QColor(70, 120, 170));
        p.fillRect(QRectF(0, h * 0.5, w * 0.6, h * 0.5), QColor(80, 140, 60));
        cottage(p, QPointF(w * 0.12, h * 0.7), w * 0.32);
        // Five triangular trees, 8 % of the width apart from 62 %, along the far shore.
        for (int i = 0; i < 5; ++i) {
            p.setBrush(QColor(30, 80, 40));
            p.setPen(Qt::NoPen);
            const qreal x = w * (0.62 + 0.08 * i);
            p.drawPolygon(QPolygonF{QPointF(x, h * 0.55), QPointF(x + w * 0.03, h * 0.3),
                                    QPointF(x + w * 0.06, h * 0.55)});
        }
        text = QStringLiteral("Sommarstugan vid Vättern");
        break;
    case Scene::Wedding:
        sky(p, all, QColor(170, 200, 235), QColor(240, 240, 250));
        p.fillRect(QRectF(0, h * 0.7, w, h * 0.3), QColor(110, 150, 90));
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(235, 230, 215));
        // A church: nave and tower in pale stone, a dark spire on the tower, and a dark door at
        // 247.
        p.drawRect(QRectF(w * 0.55, h * 0.35, w * 0.35, h * 0.35));
        p.drawRect(QRectF(w * 0.6, h * 0.12, w * 0.1, h * 0.25));
        p.setBrush(QColor(60, 60, 70));
        p.drawPolygon(QPolygonF{QPointF(w * 0.59, h * 0.12), QPointF(w * 0.65, h * 0.02),
                                QPointF(w * 0.71, h * 0.12)});
        p.drawRect(QRectF(w * 0.7, h * 0.52, w * 0.06, h * 0.18));
        // Bride on the left in white with a dress; the groom beside her is slightly taller, in
        // dark clothes.
        person(p, QPointF(w * 0.28, h * 0.92), h * 0.55, Qt::white, QColor(220, 190, 110), true);
        person(p, QPointF(w * 0.4, h * 0.92), h * 0.6, QColor(40, 40, 50), QColor(90, 60, 30),
               false);
        text = QStringLiteral("Bröllopet i Vadstena 1976");
        break;
    case Scene::Graduation:
        sky(p, all, QColor(100, 160, 230), QColor(210, 230, 250));
        p.fillRect(QRectF(0, h * 0.75, w, h * 0.25), QColor(120, 170, 90));
        p.setPen(QPen(QColor(80, 80, 80), w * 0.006));
        // Two flagpoles at 10 % and 90 % of the width. The sign flips the flag's width, so the
        // left flag runs right from its pole and the right one runs left. The vertical yellow
        // stripe's offset (+0.035 w or -0.055 w, 0.02 w wide) mirrors it in each flag.
        for (qreal x : {0.1, 0.9}) {
            p.drawLine(QPointF(w * x, h * 0.9), QPointF(w * x, h * 0.1));
            p.fillRect(QRectF(w * x, h * 0.1, w * 0.12 * (x < 0.5 ? 1 : -1), h * 0.09),
                       QColor(0, 90, 170));
            p.fillRect(
                QRectF(w * x + (x < 0.5 ? w * 0.035 : -w * 0.055), h * 0.1, w * 0.02, h * 0.09),
                QColor(250, 205, 0));
            p.fillRect(QRectF(w * x, h * 0.135, w * 0.12 * (x < 0.5 ? 1 : -1), h * 0.02),
                       QColor(250, 205, 0));
        }
        person(p, QPointF(w * 0.5, h * 0.95), h * 0.6, QColor(250, 250, 250), QColor(200, 150, 60),
               true);
        // The white student cap.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // The cap is centred on the figure's x and sized from the height, not the width, so it
        // keeps its shape at any aspect ratio.
        p.drawRoundedRect(QRectF(w * 0.5 - h * 0.07, h * 0.2, h * 0.14, h * 0.05), 4, 4);
        p.setBrush(Qt::black);
        p.drawRect(QRectF(w * 0.5 - h * 0.07, h * 0.245, h * 0.14, h * 0.015));
        text = QStringLiteral("Studenten 1998");
        break;
    case Scene::Garden:
        sky(p, all, QColor(140, 190, 240), QColor(230, 240, 250));
        p.fillRect(QRectF(0, h * 0.6, w, h * 0.4), QColor(90, 150, 60));
        p.setPen(Qt::NoPen);
        // Fourteen flowers 7 % apart, their colours cycling through four. Because 7 leaves 1 after
        // dividing by 3, (i * 7) % 3 equals i % 3, so the rows run 0.75, 0.83, 0.91 in turn. For
        // example, i = 4 lands at 0.33 w, 0.83 h.
        for (int i = 0; i < 14; ++i) {
            const QColor c[] = {QColor(220, 60, 80), QColor(250, 220, 60), QColor(240, 240, 250),
                                QColor(180, 90, 200)};
            p.setBrush(c[i % 4]);
            p.drawEllipse(QPointF(w * (0.05 + 0.07 * i), h * (0.75 + 0.08 * ((i * 7) % 3))),
                          h * 0.03, h * 0.03);
        }
        // The apple tree: trunk first, then the crown over it, then six apples on the crown in
        // three heights.
        p.setBrush(QColor(110, 70, 40));
        p.drawRect(QRectF(w * 0.75, h * 0.3, w * 0.04, h * 0.35));
        p.setBrush(QColor(50, 120, 50));
        p.drawEllipse(QPointF(w * 0.77, h * 0.28), w * 0.12, h * 0.16);
        p.setBrush(QColor(220, 50, 40));
        for (int i = 0; i < 6; ++i)
            p.drawEllipse(QPointF(w * (0.7 + 0.025 * i), h * (0.24 + 0.03 * (i % 3))), h * 0.015,
                          h * 0.015);
        text = QStringLiteral("Äppelträdet i trädgården");
        break;
    }
    caption(p, all, captionText.isEmpty() ? text : captionText);
    return image;
}

QImage DrawFilmFrame(int i, int count, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal w = size.width(), h = size.height();
    // t runs from 0 on the first frame to 1 on the last. For example, with count 50 frame 49 gives
    // t = 1. A single frame uses t = 0 so nothing is divided by zero.
    const qreal t = count > 1 ? qreal(i) / (count - 1) : 0;
    // The sun sets while the boat crosses.
    sky(p, QRectF(0, 0, w, h), QColor(40 + 60 * (1 - t), 60 + 80 * (1 - t), 140),
        QColor(250, 170 - 60 * t, 90));
    // The sun sinks from 25 % to 55 % of the height. Its glow reaches 0.1 h below its centre, so
    // the water painted next at 0.6 h covers its lower part near the end.
    sun(p, QPointF(w * 0.75, h * (0.25 + 0.3 * t)), h * 0.05, QColor(255, 210, 120));
    p.fillRect(QRectF(0, h * 0.6, w, h * 0.4), QColor(40, 70, 110));
    // Six streaks of reflected light under the sun; each moves sideways by up to 2 % of the width
    // with a different phase, so the water shimmers from frame to frame.
    for (int k = 0; k < 6; ++k) {
        p.setPen(QPen(QColor(255, 200, 140, 120), 2));
        const qreal y = h * (0.64 + 0.05 * k);
        const qreal shift = std::sin(t * 6.28 + k) * w * 0.02;
        p.drawLine(QPointF(w * 0.65 + shift, y), QPointF(w * 0.85 + shift, y));
    }
    cottage(p, QPointF(w * 0.05, h * 0.6), w * 0.25);
    // The rowing boat.
    const qreal bx = w * (0.1 + 0.7 * t), by = h * 0.78 + std::sin(t * 12) * 3;
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(150, 90, 40));
    p.drawPolygon(QPolygonF{QPointF(bx - w * 0.08, by), QPointF(bx + w * 0.08, by),
                            QPointF(bx + w * 0.05, by + h * 0.05),
                            QPointF(bx - w * 0.05, by + h * 0.05)});
    person(p, QPointF(bx, by), h * 0.15, QColor(200, 60, 60), QColor(220, 190, 110), false);
    p.setPen(QPen(QColor(90, 60, 30), 3));
    // The oars swing by up to 2 % of the width, mirrored on the two sides, many times faster than
    // the boat bobs.
    const qreal oar = std::sin(t * 30) * w * 0.02;
    p.drawLine(QPointF(bx - w * 0.02, by - h * 0.04), QPointF(bx - w * 0.1 + oar, by + h * 0.06));
    p.drawLine(QPointF(bx + w * 0.02, by - h * 0.04), QPointF(bx + w * 0.1 - oar, by + h * 0.06));
    caption(p, QRectF(0, 0, w, h), QStringLiteral("Kvällsrodd vid sommarstugan"));
    return image;
}

} // namespace kv::demo
