#pragma once
// The keyboard in the family tree: Enter opens the highlighted row's card, letters go to the
// row whose name begins with them (the view's own search), and the arrow, page, Home and End
// keys choose the row they land on. Each of these chooses as a click on the row does; where
// a click is refused, the key is too and does not move the row.

#include <QModelIndex>
#include <QObject>

#include <functional>

class QTreeView;

class TTreeKeys : public QObject
{
    Q_OBJECT

public:
    // `mayChoose` says whether a click in the tree may choose another person now.
    TTreeKeys(QTreeView *view, std::function<bool()> mayChoose, QObject *parent);

Q_SIGNALS:
    void chooseRequested(const QModelIndex &row); // as a click on the row
    void refused();                               // a key that would choose, where none may

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QTreeView *m_view;
    std::function<bool()> m_mayChoose;
};
