#pragma once
// Small controls of the main window: the framed clickable text of the click menus, the
// labeled edit of the detail forms, and the delegate that colours the tree's nodes.

#include <QLabel>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <functional>

// Window (background) and text colours of a control; an invalid colour leaves that one.
void SetColours(QWidget *widget, const QColor &background, const QColor &text = QColor());

// A static text that answers a click (any mouse button).
class TClickButton : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;
Q_SIGNALS:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

// An edit field with its label above it. The label follows the field when it moves.
class TLabeledEdit : public QLineEdit
{
    Q_OBJECT
public:
    TLabeledEdit(const QString &label, QWidget *parent);
    ~TLabeledEdit() override;
    QLabel *EditLabel;
    int FieldTag = 0;
    bool DigitsOnly = false;
    std::function<void(TLabeledEdit *, int)> onKeyDown;

    void placeAt(int x, int y);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

// Colours of the tree's nodes by kind and selection.
class TreeNodeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `chosen` tells which row is the chosen person's: that row is drawn as selected, also
    // while the keyboard rests on a heading.
    TreeNodeDelegate(const bool *drawingSwitch, std::function<bool(const QModelIndex &)> chosen,
                     QObject *parent);
    struct Colours {
        QColor background;
        QColor text;
    };
    static Colours ColoursFor(int imageIndex, bool selected);
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    const bool *m_drawingSwitch;
    std::function<bool(const QModelIndex &)> m_chosen;
};

// The cell editor of a grid hands its keys to the window first, as the grid's own keys do.
class TGridKeyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // `maxLength` > 0: the cell editor takes no more characters than that (a longer text
    // already in the cell is kept whole).
    TGridKeyDelegate(std::function<bool(int)> keyDown, QObject *parent, int maxLength = 0)
        : QStyledItemDelegate(parent), m_keyDown(std::move(keyDown)), m_maxLength(maxLength)
    {
    }
    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
                          const QModelIndex &index) const override;
    void setEditorData(QWidget *editor, const QModelIndex &index) const override;

protected:
    bool eventFilter(QObject *editor, QEvent *event) override;

private:
    std::function<bool(int)> m_keyDown;
    int m_maxLength = 0;
};
