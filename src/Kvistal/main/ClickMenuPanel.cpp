/*
 * Builds each click menu as framed buttons on the host widget, measures them, asks LayOutClickMenu
 * where each goes and places them there. The two headings and the remove button are made once in
 * the constructor and afterwards only shown, moved or renamed. A click reaches the frame through
 * the clicked signal as the mode and the button's index, and the remove button through
 * removeClicked. Each show() first discards the previous menu's buttons, so only one menu is ever
 * on the host at a time.
 */
#include "ClickMenuPanel.h"

#include "KvWidgets.h"
#include "Session.h"

#include <QLabel>

namespace
{

const QColor SkyBlue(0xA6, 0xCA, 0xF0);

// Edit and Details buttons get a minimum height of 35 instead of 28, but only Edit gets the
// 12-point font.
bool large(kv::MenuMode mode)
{
    return mode == kv::MenuMode::Edit || mode == kv::MenuMode::Details;
}

} // namespace

TClickMenuPanel::TClickMenuPanel(TSession &session, QWidget *host)
    : QObject(host), m_session(session), m_host(host)
{
    setObjectName(QStringLiteral("ClickMenuPanel"));
    // The headings and the remove button live as long as the panel; clear() only hides the
    // headings.
    Overskr1 = new QLabel(QStringLiteral("Bemärkelsedagar"), host);
    Overskr1->setObjectName(QStringLiteral("Overskr1"));
    Overskr1->hide();
    Overskr2 = new QLabel(host);
    Overskr2->setObjectName(QStringLiteral("Overskr2"));
    Overskr2->hide();
    TabortPers = new TClickButton(host);
    TabortPers->setObjectName(QStringLiteral("TabortPers"));
    TabortPers->setFrameStyle(QFrame::Panel | QFrame::Raised);
    TabortPers->setLineWidth(2);
    TabortPers->setAutoFillBackground(true);
    SetColours(TabortPers, SkyBlue);
    QFont f = TabortPers->font();
    f.setPointSize(10);
    TabortPers->setFont(f);
    TabortPers->hide();
    connect(TabortPers, &TClickButton::clicked, this, &TClickMenuPanel::removeClicked);
}

void TClickMenuPanel::clear()
{
    Overskr1->hide();
    Overskr2->hide();
    // Freed later: the clicked button may be the one whose handler is running.
    for (TClickButton *button : std::as_const(m_buttons)) {
        button->hide();
        button->deleteLater();
    }
    m_buttons.clear();
}

void TClickMenuPanel::show(kv::MenuMode mode, QPoint start, int columnTop, bool removable)
{
    const kv::MainState &state = m_session.state();
    TabortPers->hide();
    m_mode = mode;
    // m_mode is set before the old buttons go, so a queued click on the old menu is still reported
    // under the new mode only if its button were found, which it is not.
    clear();

    const QStringList items = kv::ClickMenuItems(mode, state.CountsStep(), state.Anniversaries());
    const int n = state.AnniversaryCount();
    kv::ClickMenuPlacement placement;
    placement.mode = mode;
    placement.titles = n;
    placement.start = start;
    placement.firstColumnTop = columnTop;
    for (int i = 0; i < items.size(); ++i) {
        auto *button = new TClickButton(items[i], m_host);
        button->setObjectName(QStringLiteral("Klickarr%1").arg(i));
        QFont f = m_host->font();
        // The forms' buttons are measured in the smaller font they are shown in.
        f.setPointSize(large(mode) && mode != kv::MenuMode::Details ? 12 : 10);
        button->setFont(f);
        button->setFrameStyle(QFrame::Panel | QFrame::Raised);
        button->setLineWidth(2);
        button->setAutoFillBackground(true);
        SetColours(button, mode == kv::MenuMode::MediaEdit ? QColor(Qt::yellow) : SkyBlue,
                   Qt::black);
        button->adjustSize();
        button->resize(button->width(), qMax(button->height(), large(mode) ? 35 : 28));
        connect(button, &TClickButton::clicked, this, [this, button] {
            // A button from a cleared menu is no longer in m_buttons, so indexOf gives -1 and a
            // late click is dropped.
            const int index = m_buttons.indexOf(button);
            if (index >= 0)
                Q_EMIT clicked(m_mode, index);
        });
        m_buttons.append(button);
        // The layout works on the size each button has after its font, adjustSize and minimum
        // height, so the sizes must be collected in this loop.
        placement.sizes << button->size();
    }
    if (mode == kv::MenuMode::MediaEdit) {
        Overskr1->adjustSize();
        placement.heading1 = Overskr1->size();
        // Overskr2 must carry the first title before its size is read, or the layout would place
        // the second column's heading from an empty label.
        setCurrentTitle(state.Anniversaries().title(1));
        placement.heading2 = Overskr2->size();
    }

    const kv::ClickMenuGeometry geometry = kv::LayOutClickMenu(placement);
    for (int i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setGeometry(geometry.items[i]);
        m_buttons[i]->show();
    }
    if (geometry.heading1Shown) {
        Overskr1->move(geometry.heading1);
        Overskr1->show();
    }
    if (geometry.heading2Shown) {
        Overskr2->move(geometry.heading2);
        Overskr2->show();
    }
    if (mode == kv::MenuMode::MediaEdit && m_buttons.size() > kv::MediaEditMenu::back(n))
        SetColours(m_buttons[kv::MediaEditMenu::back(n)], QColor(0, 255, 255), Qt::black);
    if (mode == kv::MenuMode::Edit && m_buttons.size() == kv::EditClickHint + 1) {
        SetColours(m_buttons[kv::EditEndUpdates], QColor(160, 160, 164), Qt::black);
        // The hint is restyled after it has been placed: adjustSize shrinks it to its plain text
        // but keeps the position the framed size was laid out for.
        TClickButton *last = m_buttons[kv::EditClickHint];
        last->setFrameStyle(QFrame::NoFrame);
        last->setAutoFillBackground(false);
        QFont f = last->font();
        f.setPointSize(10);
        last->setFont(f);
        SetColours(last, m_host->palette().color(QPalette::Window), Qt::red);
        last->adjustSize();
        placeRemoveButton(geometry.removeButton);
        showRemoveButton(removable);
    }
}

void TClickMenuPanel::moveChooserTo(int top)
{
    if (m_mode != kv::MenuMode::Anniversaries || m_buttons.isEmpty())
        return;
    // The whole chooser shifts by one offset; for example, with the first button at y 300 and top
    // 340, every button moves down by 40.
    const int dy = top - m_buttons.first()->y();
    for (TClickButton *b : std::as_const(m_buttons))
        b->move(b->x(), b->y() + dy);
}

void TClickMenuPanel::showRemoveButton(bool shown)
{
    if (shown) {
        // The text is refreshed only when shown, so it names whoever is current at that moment.
        TabortPers->setText(QStringLiteral(" Ta bort ") + m_session.state().CurrentName() +
                            QStringLiteral("  "));
        TabortPers->adjustSize();
    }
    TabortPers->setVisible(shown);
}

void TClickMenuPanel::placeRemoveButton(QPoint at)
{
    TabortPers->move(at);
}

void TClickMenuPanel::setCurrentTitle(const QString &title)
{
    Overskr2->setText(QLatin1Char(' ') + title + QLatin1Char(' '));
    Overskr2->adjustSize();
}
