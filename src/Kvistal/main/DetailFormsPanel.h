#pragma once
// The counts form and the details form of edit mode: labeled fields beside the tree, with
// their keyboard jumps. The panel fills the fields from the tree and checks what was typed;
// storing it is a tree command.

#include "Relatives.h"

#include <QList>
#include <QObject>
#include <QPoint>

class QWidget;
class TLabeledEdit;
class TSession;

class TDetailFormsPanel : public QObject
{
    Q_OBJECT

public:
    static constexpr int MaxCount = 30;

    TDetailFormsPanel(TSession &session, QWidget *host);

    // The forms of the chosen person, their first field at `at`.
    void showCountsForm(QPoint at);
    // False (with a message, the form kept) when a count cannot be used.
    bool takeCounts();
    void showDetailsForm(QPoint at);
    void clear();

    // False (with a message, the field in focus) when a field cannot be stored.
    bool checkFields();
    kv::PersonDetails details() const;
    QList<kv::NameField> names() const;
    // The chosen person's name as the details form has it now (trimmed); empty when the form
    // is not open.
    QString ownName() const;
    static constexpr int OwnNameTag = 6;
    int childCount() const { return m_childCount; }
    int siblingCount() const { return m_siblingCount; }
    const QList<TLabeledEdit *> &fields() const { return m_fields; }

    void fieldKeyDown(TLabeledEdit *field, int key);

Q_SIGNALS:
    // Enter in the last count: the user goes on as with " Fortsätt ".
    void goOnRequested();

private:
    TLabeledEdit *addField(const QString &label, int tag, int x, int y, int width = -1);

    TSession &m_session;
    QWidget *m_host;
    QList<TLabeledEdit *> m_fields;
    int m_childCount = 0;
    int m_siblingCount = 0;
};
