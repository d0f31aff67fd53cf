/*
 * Shows a floating search panel over the tree. Each change to its line edit reruns FindPersons on
 * the session's tree and refills the match list. Each row stores the person's tree position under
 * its own item role. Keys typed in the field are intercepted to move the list's selection, choose
 * a match or close the panel, so the focus never has to leave the field. Choosing hides the panel
 * and emits the stored position. While the panel is visible it searches again on every
 * treeChanged, because stored positions can go stale.
 */
#include "FindPerson.h"

#include "PersonSearch.h"
#include "Session.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace
{
// The item role that holds each match's tree position, next to the text shown in the row.
constexpr int PositionRole = Qt::UserRole + 1;
}

TFindPersonPanel::TFindPersonPanel(const TSession &session, QWidget *parent)
    : QFrame(parent), m_session(session)
{
    setObjectName(QStringLiteral("SokPerson"));
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
    setLineWidth(2);
    setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->setSpacing(4);
    auto *label = new QLabel(QStringLiteral("Sök person (skriv en del av namnet):"), this);
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("SokNamn"));
    m_field->setClearButtonEnabled(true);
    m_field->setPlaceholderText(QStringLiteral("t.ex. karin eller lindgren"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("SokTraffar"));
    m_list->setFocusPolicy(Qt::NoFocus); // the keys stay in the field
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("SokAntal"));
    auto *hint = new QLabel(QStringLiteral("Enter väljer, Esc stänger"), this);
    QFont small = hint->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    hint->setFont(small);
    layout->addWidget(label);
    layout->addWidget(m_field);
    layout->addWidget(m_list, 1);
    layout->addWidget(m_count);
    layout->addWidget(hint);
    m_field->installEventFilter(this);
    connect(m_field, &QLineEdit::textChanged, this, &TFindPersonPanel::search);
    // The matches carry tree positions: an edit meanwhile (an undo from the menu) moves them.
    connect(&m_session, &TSession::treeChanged, this, [this] {
        if (isVisible())
            search(m_field->text());
    });
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { choose(m_list->row(item)); });
    hide();
}

void TFindPersonPanel::open(const QRect &area)
{
    // Takes the area's place and width, with the height capped at 360 pixels.
    setGeometry(area.x(), area.y(), area.width(), qMin(area.height(), 360));
    m_field->clear();
    // Refills the list for an empty field whether or not clearing the field emitted textChanged.
    search(QString());
    show();
    raise();
    m_field->setFocus();
}

void TFindPersonPanel::search(const QString &typed)
{
    m_list->clear();
    const QList<kv::PersonMatch> found =
        kv::FindPersons(m_session.tree(), typed, 100, m_session.state().OwnerFullName());
    for (const kv::PersonMatch &match : found) {
        // A match with a place is shown as, for example, "Karin Berg   (Lund)"; one without a
        // place shows only the name.
        const QString text = match.where.isEmpty() ? match.name
                                                   : match.name + QStringLiteral("   (") +
                                                         match.where + QStringLiteral(")");
        auto *item = new QListWidgetItem(text, m_list);
        item->setData(PositionRole, match.position);
    }
    // The first row is preselected, so Enter alone chooses the best listed match.
    if (!found.isEmpty())
        m_list->setCurrentRow(0);
    // Blank typing shows no count even when matches are listed; otherwise the text reads "1
    // person" or "N personer", or reports that no one matched.
    if (typed.trimmed().isEmpty())
        m_count->setText(QString());
    else if (found.isEmpty())
        m_count->setText(QStringLiteral("Ingen person heter så"));
    else if (found.size() == 1)
        m_count->setText(QStringLiteral("1 person"));
    else
        m_count->setText(QStringLiteral("%1 personer").arg(found.size()));
}

void TFindPersonPanel::choose(int row)
{
    const QListWidgetItem *item = m_list->item(row);
    // Row -1 (an empty list, or no current row) has no item, so nothing is chosen and the panel
    // stays open.
    if (!item)
        return;
    const int position = item->data(PositionRole).toInt();
    // The panel is hidden before the signal goes out, so a receiver already sees it closed.
    hide();
    Q_EMIT personChosen(position);
}

bool TFindPersonPanel::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        const int row = m_list->currentRow();
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
            // The selection stops at the last row and does not wrap around. Returning true
            // consumes the key, so the text cursor in the field does not move.
            if (row + 1 < m_list->count())
                m_list->setCurrentRow(row + 1);
            return true;
        case Qt::Key_Up:
            // Up does nothing at row 0, or at -1 when the list is empty.
            if (row > 0)
                m_list->setCurrentRow(row - 1);
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            choose(row);
            return true;
        case Qt::Key_Escape:
            hide();
            return true;
        default:
            break;
        }
    }
    // All other keys and events go on to the field as usual.
    return QFrame::eventFilter(watched, event);
}
