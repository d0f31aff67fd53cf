#pragma once
// The picture strip `RVBild` of the main window: the pictures of an anniversary's picture
// page as clickable thumbnails, in page order, in rows that wrap at the strip's width.
// Picture k of the strip is picture k of the page and has text k of Bildtext.txt.

#include "PictureFlowView.h"
#include "PicturePage.h"

#include <QByteArray>
#include <QList>
#include <QPixmap>
#include <QString>

class TPictureStrip : public TPictureFlowView
{
    Q_OBJECT

public:
    explicit TPictureStrip(QWidget *parent = nullptr);

    // Shows the picture page `rvfFile`. A missing, damaged or foreign file leaves the strip
    // empty and gives false with the Swedish text for the user in *error.
    bool loadPage(const QString &rvfFile, QString *error);
    void clearPage();

    // The path of picture k's copy: the stored one, or, when that file is gone, the file of
    // the same name beside the page. Empty when there is no picture k.
    QString picturePath(int k) const;

    static QColor moneyGreen() { return QColor(192, 220, 192); }

Q_SIGNALS:
    // The picture under the mouse pointer changed: k, or -1 off every picture and when the
    // pointer leaves the strip.
    void pictureHovered(int k);
    // A picture was pressed with any mouse button. The background sends nothing.
    void pictureClicked(int k, const QString &path);

protected:
    QPixmap pixmapAt(int k) override;
    void hoveredChanged(int k) override;
    void pressed(int k) override;

private:
    struct Picture {
        QString path;
        QPixmap pixmap;       // null when the thumbnail could not be shown
        QByteArray thumbnail; // until first painted: a long page decodes only what is seen
    };

    QList<Picture> m_pictures;
    qint64 m_budget = 0; // pixels that may still be decoded on this page
};
