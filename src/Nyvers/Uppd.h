#pragma once
// The updater's window: a status label, and a button for a second attempt when the
// machine was not connected.

#include "UppdRun.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

class TForm1 : public QWidget, public UpdaterView
{
    Q_OBJECT
public:
    explicit TForm1(const QStringList &arguments, QWidget *parent = nullptr);

    TUpdater Run;
    bool Activated = false;
    // The network test; tests replace it to drive the offline path.
    std::function<bool()> OnlineTest = IsOnline;

    QLabel *Stext = nullptr;
    QPushButton *Button1 = nullptr;

    void FormCreate(const QStringList &arguments);
    void FormShow();
    void FormActivate();
    void Button1Click();
    void StextClick() override;
    void EndProgram() override;

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool m_shown = false;
    bool m_showDone = false;
    void queueActivate();
};
