#pragma once
// The person card beside the tree: the name, the portrait (or the face drawn when there is
// none) and the born/died/occupation label of the chosen person.

#include <QObject>
#include <QPoint>
#include <QString>

#include <functional>

class QLabel;
class QWidget;
class TSession;

class TCardPanel : public QObject
{
    Q_OBJECT

public:
    // The card's widgets are children of `host`; the card stands at `corner`.
    TCardPanel(TSession &session, QWidget *host);

    void setCorner(QPoint corner) { m_corner = corner; }
    QPoint corner() const { return m_corner; }

    // The whole card of the chosen person; returns the bottom of its details label.
    int showCard();
    // Name and portrait alone; returns the portrait's bottom.
    int showPortrait(const QString &path);
    // The name alone at `at` (edit mode and the forms), the card's name otherwise.
    void showName(const QString &name, QPoint at);
    void showName(const QString &name);
    void showNameLabel();     // as it was last shown
    void showPortraitLabel(); // as it was last shown
    void hide();

    QRect nameGeometry() const;
    QRect detailsGeometry() const;
    QRect portraitGeometry() const;
    // The details label's text as composed, line breaks included ("Född: …\n\r").
    QString caption() const { return m_caption; }

    int mmToPixelsX(double mm) const;
    int mmToPixelsY(double mm) const;

    // Where the card's room ends on the right (the texts beside it); a longer name wraps
    // there instead of running under them. Unset: no limit.
    std::function<int()> roomRight;

private:
    // The name label as large as its name, at least `minWidth` wide, wrapped at the room.
    void fitName(int minWidth);

    TSession &m_session;
    QWidget *m_host;
    QPoint m_corner;
    QString m_caption;
    QLabel *Texten = nullptr;
    QLabel *Mbild = nullptr;
    QLabel *Fdlabel = nullptr;
};
