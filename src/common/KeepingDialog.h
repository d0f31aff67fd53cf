#pragma once
// A modal window of ours that holds what the user entered until it closes: closing first
// saves, and a save that fails keeps the window open, so nothing typed is lost. Its
// children's connections are cut before teardown (see Teardown.h).

#include "Teardown.h"

#include <QCloseEvent>
#include <QDialog>

class TKeepingDialog : public QDialog
{
public:
    using QDialog::QDialog;
    ~TKeepingDialog() override { DisconnectChildren(this); }

protected:
    // Writes what the window holds; false (after telling the user) keeps it open.
    virtual bool SaveBeforeClose() = 0;

    void closeEvent(QCloseEvent *event) override
    {
        if (!SaveBeforeClose()) {
            event->ignore();
            return;
        }
        event->accept();
        done(QDialog::Accepted);
    }
};
