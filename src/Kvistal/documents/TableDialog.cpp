/*
 * Builds a small dialog with two spin boxes for rows and columns, each limited from 1 up to the
 * editor's table limits. OK accepts the dialog and Avbryt rejects it. AskTableSize fills the boxes
 * from the caller's values and runs the dialog modally. It writes the new values back only when
 * the user accepts.
 */
#include "TableDialog.h"

#include "EditorRules.h"
#include "Teardown.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TTableDialog::~TTableDialog()
{
    // This runs while the child widgets still exist, before QDialog's destructor deletes them.
    DisconnectChildren(this);
}

TTableDialog::TTableDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tabell"));
    setWindowTitle(QStringLiteral("Infoga tabell"));
    auto spin = [this](const char *name, int most) {
        auto *box = new QSpinBox(this);
        box->setObjectName(QLatin1String(name));
        box->setRange(1, most);
        return box;
    };
    Rader = spin("Rader", kv::MaxTableRows);
    Kolumner = spin("Kolumner", kv::MaxTableColumns);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Rader:"), Rader);
    form->addRow(QStringLiteral("Kolumner:"), Kolumner);

    OkKnapp = new QPushButton(QStringLiteral("OK"), this);
    OkKnapp->setObjectName(QStringLiteral("OkKnapp"));
    OkKnapp->setDefault(true);
    AvbrytKnapp = new QPushButton(QStringLiteral("Avbryt"), this);
    AvbrytKnapp->setObjectName(QStringLiteral("AvbrytKnapp"));
    connect(OkKnapp, &QPushButton::clicked, this, &QDialog::accept);
    connect(AvbrytKnapp, &QPushButton::clicked, this, &QDialog::reject);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkKnapp);
    buttons->addWidget(AvbrytKnapp);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);
}

bool AskTableSize(QWidget *parent, int *rows, int *columns)
{
    TTableDialog dialog(parent);
    // QSpinBox clamps a starting value that lies outside its range.
    dialog.Rader->setValue(*rows);
    dialog.Kolumner->setValue(*columns);
    // The rows value is selected, so typing replaces it at once.
    dialog.Rader->selectAll();
    dialog.Rader->setFocus();
    // Cancelling or closing the dialog leaves *rows and *columns as they were.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *rows = dialog.Rader->value();
    *columns = dialog.Kolumner->value();
    return true;
}
