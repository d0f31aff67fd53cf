#pragma once
// The small window that asks how large a table in a text is to be: rows and columns.

#include <QDialog>

class QPushButton;
class QSpinBox;

class TTableDialog : public QDialog
{
    Q_OBJECT
public:
    explicit TTableDialog(QWidget *parent = nullptr);
    ~TTableDialog() override;

    QSpinBox *Rader;
    QSpinBox *Kolumner;
    QPushButton *OkKnapp;
    QPushButton *AvbrytKnapp;
};

// Asks for a table's size, starting from *rows x *columns; false when the user cancels.
bool AskTableSize(QWidget *parent, int *rows, int *columns);
