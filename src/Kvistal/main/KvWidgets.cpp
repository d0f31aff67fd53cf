/*
 * Implements the main window's small controls. SetColours is a palette helper, and TClickButton is
 * a label that emits clicked on any mouse press. TLabeledEdit is a line edit that owns a separate
 * label placed above it; its move, show and hide events keep the label in step. It also offers
 * navigation keys to its owner's onKeyDown callback and shows a tooltip note when it refuses a
 * key. TreeNodeDelegate paints each tree row from the row's image-index role and an optional
 * chosen-row callback, unless a shared switch asks for the standard drawing. TGridKeyDelegate lets
 * a callback claim editor keys first and caps a cell editor's length.
 */
#include "KvWidgets.h"

#include "TreeStore.h"

#include <QKeyEvent>
#include <QPainter>
#include <QToolTip>

// Works on a copy of the palette and sets the copy back, so every other role keeps its value.
void SetColours(QWidget *widget, const QColor &background, const QColor &text)
{
    QPalette p = widget->palette();
    if (background.isValid())
        p.setColor(QPalette::Window, background);
    if (text.isValid())
        p.setColor(QPalette::WindowText, text);
    widget->setPalette(p);
}

void TClickButton::mousePressEvent(QMouseEvent *event)
{
    // Accepting the press keeps it from going on to the parent, so nothing under the label reacts
    // as well.
    event->accept();
    Q_EMIT clicked();
}

TLabeledEdit::TLabeledEdit(const QString &label, QWidget *parent)
    : QLineEdit(parent), EditLabel(new QLabel(label, parent))
{
    // The label is sized to its text first, because moveEvent places it by its height.
    EditLabel->adjustSize();
    resize(121, sizeHint().height());
}

TLabeledEdit::~TLabeledEdit()
{
    // EditLabel is a child of the edit's parent, not of the edit, so the edit deletes it here;
    // otherwise it would outlive the field on the form.
    delete EditLabel;
}

void TLabeledEdit::placeAt(int x, int y)
{
    move(x, y);
}

void TLabeledEdit::moveEvent(QMoveEvent *event)
{
    QLineEdit::moveEvent(event);
    // Left edges line up and the label sits 2 pixels above the field: a field at (10, 50) with a
    // 15-pixel label puts the label at (10, 33).
    EditLabel->move(x(), y() - EditLabel->height() - 2);
}

void TLabeledEdit::showEvent(QShowEvent *event)
{
    QLineEdit::showEvent(event);
    EditLabel->show();
}

void TLabeledEdit::hideEvent(QHideEvent *event)
{
    QLineEdit::hideEvent(event);
    EditLabel->hide();
}

namespace
{
constexpr int UnlimitedLength = 32767; // QLineEdit's own default: no limit set
} // namespace

void TLabeledEdit::keyPressEvent(QKeyEvent *event)
{
    // Return, Enter and the four arrows go to onKeyDown and never reach the normal editing; Up,
    // Down, Return and Enter are swallowed even when no callback is set.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Left and Right still move the caret; the form decides about jumps.
        if (onKeyDown)
            onKeyDown(this, event->key());
        if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
            // The caret moves only if the field still has focus after onKeyDown has run.
            if (hasFocus())
                QLineEdit::keyPressEvent(event);
        }
        return;
    default:
        break;
    }
    if (DigitsOnly) {
        // Counts take digits only; editing and leaving keys still work.
        const QString text = event->text();
        const bool printable = !text.isEmpty() && text.at(0).isPrint();
        // Only ASCII 0 to 9 pass; a printable key such as 'a' or '-' is refused with a note, while
        // Backspace, Delete and Tab carry no printable text and go through.
        if (printable && !(text.at(0) >= QLatin1Char('0') && text.at(0) <= QLatin1Char('9'))) {
            // Said where the typing is: a name typed here would otherwise vanish unseen.
            QToolTip::showText(mapToGlobal(QPoint(0, height())),
                               QStringLiteral("Här skrivs ett antal, med siffror."), this);
            return;
        }
    }
    // A full field says so where the typing is, instead of taking no more in silence.
    const QString typed = event->text();
    // With maxLength 10 and 10 characters present, a printable key shows the limit note; when text
    // is selected the key would replace it, so it is let through.
    if (!typed.isEmpty() && typed.at(0).isPrint() && !hasSelectedText() &&
        maxLength() < UnlimitedLength && text().size() >= maxLength()) {
        QToolTip::showText(mapToGlobal(QPoint(0, height())),
                           QStringLiteral("Här får högst %1 tecken plats.").arg(maxLength()), this);
        return;
    }
    // Both notes of this field begin with the same word, which is how a note left from an earlier
    // refusal is recognised and hidden.
    if (QToolTip::isVisible() && QToolTip::text().startsWith(QStringLiteral("Här ")))
        QToolTip::hideText(); // the field takes keys again: the note has done its work
    QLineEdit::keyPressEvent(event);
}

TreeNodeDelegate::TreeNodeDelegate(const bool *drawingSwitch,
                                   std::function<bool(const QModelIndex &)> chosen, QObject *parent)
    : QStyledItemDelegate(parent), m_drawingSwitch(drawingSwitch), m_chosen(std::move(chosen))
{
}

// Only a positive image index gets a colour pair that depends on selection; zero or below gets the
// same pair whether selected or not, with the background paint uses for the whole row.
TreeNodeDelegate::Colours TreeNodeDelegate::ColoursFor(int imageIndex, bool selected)
{
    if (imageIndex > 0) {
        if (selected)
            return {QColor(128, 0, 128), Qt::white};
        return {QColor(0, 255, 255), Qt::black};
    }
    return {QColor(192, 220, 192), Qt::black};
}

void TreeNodeDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    // When the switch pointer is set and true, the standard style draws the row instead.
    if (m_drawingSwitch && *m_drawingSwitch) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // A chosen callback replaces the view's own selection state, so a row can look selected while
    // the current index is elsewhere.
    const bool selected = m_chosen ? m_chosen(index) : bool(option.state & QStyle::State_Selected);
    const Colours c = ColoursFor(index.data(kv::ImageIndexRole).toInt(), selected);
    const QString text = index.data(Qt::DisplayRole).toString();
    const QFontMetrics fm(option.font);
    QRect textRect = option.rect;
    // Only the text plus 3 pixels on each side takes the node colour, never wider than the row: a
    // 60-pixel name in a 200-pixel row colours 66 pixels.
    textRect.setWidth(qMin(option.rect.width(), fm.horizontalAdvance(text) + 6));
    painter->save();
    // The whole row is first filled with the plain background, so the part after the text never
    // shows the view's own selection.
    painter->fillRect(option.rect, QColor(192, 220, 192));
    painter->fillRect(textRect, c.background);
    painter->setPen(c.text);
    painter->setFont(option.font);
    painter->drawText(textRect.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

bool TGridKeyDelegate::eventFilter(QObject *editor, QEvent *event)
{
    // A key the callback claims by returning true is eaten before the editor sees it; other keys
    // go to the base filter, which handles Tab, Enter and Escape for editors.
    if (event->type() == QEvent::KeyPress && m_keyDown &&
        m_keyDown(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QStyledItemDelegate::eventFilter(editor, event);
}

QWidget *TGridKeyDelegate::createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                                        const QModelIndex &index) const
{
    QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
    // Only line-edit editors are capped; any other editor is returned as the base delegate made
    // it.
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_maxLength > 0)
        line->setMaxLength(m_maxLength);
    return editor;
}

void TGridKeyDelegate::setEditorData(QWidget *editor, const QModelIndex &index) const
{
    if (auto *line = qobject_cast<QLineEdit *>(editor); line && m_maxLength > 0)
        line->setMaxLength(qMax(m_maxLength, index.data(Qt::EditRole).toString().size()));
    QStyledItemDelegate::setEditorData(editor, index);
}
