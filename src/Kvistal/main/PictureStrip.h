#pragma once
// The picture strip `RVBild` of the main window: the pictures of an anniversary's picture
// page as clickable thumbnails, in page order, in rows that wrap at the strip's width.
// Picture k of the strip is picture k of the page and has text k of Bildtext.txt.

#include "PicturePage.h"

#include <QList>
#include <QPixmap>
#include <QRect>
#include <QScrollArea>

class PictureStripCanvas;

class TPictureStrip : public QScrollArea
{
    Q_OBJECT

public:
    explicit TPictureStrip(QWidget *parent = nullptr);

    // Shows the picture page `rvfFile`. A missing, damaged or foreign file leaves the strip
    // empty and gives false with the Swedish text for the user in *error.
    bool loadPage(const QString &rvfFile, QString *error);
    void clearPage();

    int pictureCount() const;
    // The path of picture k's copy: the stored one, or, when that file is gone, the file of
    // the same name beside the page. Empty when there is no picture k.
    QString picturePath(int k) const;
    // The picture at `pos` (the strip's own coordinates), -1 for the background.
    int pictureAt(QPoint pos) const;
    // Where picture k is drawn, in the strip's own coordinates; empty when there is none.
    QRect pictureRect(int k) const;

    static QColor moneyGreen() { return QColor(192, 220, 192); }

Q_SIGNALS:
    // The picture under the mouse pointer changed: k, or -1 off every picture and when the
    // pointer leaves the strip.
    void pictureHovered(int k);
    // A picture was pressed with any mouse button. The background sends nothing.
    void pictureClicked(int k, const QString &path);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class PictureStripCanvas;

    struct Picture {
        QString path;
        QPixmap pixmap;       // null when the thumbnail could not be shown
        QRect rect;           // on the canvas
        QByteArray thumbnail; // until first painted: a long page decodes only what is seen
    };

    void layoutPictures();
    void decode(Picture &picture);
    int pictureAtCanvas(QPoint canvasPos) const;
    void setHovered(int k);

    PictureStripCanvas *m_canvas;
    QList<Picture> m_pictures;
    int m_hovered = -1;
    qint64 m_budget = 0; // pixels that may still be decoded on this page
};
