#pragma once
// "Sök person": a field over the tree in which part of a name is typed; the matching
// persons show below it as the user types. Enter or a click chooses one, and the window
// then chooses that person as a click in the tree does.

#include <QFrame>

class QLabel;
class QLineEdit;
class QListWidget;
class TSession;

class TFindPersonPanel : public QFrame
{
    Q_OBJECT

public:
    TFindPersonPanel(const TSession &session, QWidget *parent);

    // Opens over `area` (the tree's place) with the field empty and in focus.
    void open(const QRect &area);
    QLineEdit *field() const { return m_field; }
    QListWidget *matches() const { return m_list; }

Q_SIGNALS:
    void personChosen(int position); // the person's position in the tree

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search(const QString &typed);
    void choose(int row);

    const TSession &m_session;
    QLineEdit *m_field;
    QListWidget *m_list;
    QLabel *m_count;
};
