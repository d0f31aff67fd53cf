#pragma once
// The click menus beside the tree (edit menu, the forms' buttons, the media editing menu
// and the anniversary chooser) with their headings and the " Ta bort … " button. The
// panel shows the items; what a click does is the frame's to say.

#include "ClickMenuLayout.h"

#include <QList>
#include <QObject>
#include <QPoint>

class QLabel;
class QWidget;
class TClickButton;
class TSession;

class TClickMenuPanel : public QObject
{
    Q_OBJECT

public:
    TClickMenuPanel(TSession &session, QWidget *host);

    // Shows the menu `mode` from `start`; the media menu's second column starts at
    // `columnTop`. `removable`: " Ta bort <name> " goes below the edit menu.
    void show(kv::MenuMode mode, QPoint start, int columnTop, bool removable);
    void clear();
    kv::MenuMode mode() const { return m_mode; }
    void setMode(kv::MenuMode mode) { m_mode = mode; }
    const QList<TClickButton *> &buttons() const { return m_buttons; }

    // The remove button names the chosen person and shows only where it may be used.
    void showRemoveButton(bool shown);
    void placeRemoveButton(QPoint at);
    // The media menu's heading: the title chosen for the items of the second column.
    void setCurrentTitle(const QString &title);
    // The anniversary chooser moved, whole, so that its first button stands at `top`: the
    // card above it may have been shown after the menu was laid out.
    void moveChooserTo(int top);

Q_SIGNALS:
    void clicked(kv::MenuMode mode, int index);
    void removeClicked();

private:
    TSession &m_session;
    QWidget *m_host;
    kv::MenuMode m_mode = kv::MenuMode::None;
    QList<TClickButton *> m_buttons;
    QLabel *Overskr1 = nullptr;
    QLabel *Overskr2 = nullptr;
    TClickButton *TabortPers = nullptr;
};
