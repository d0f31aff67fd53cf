#pragma once
// The updater's window: a status label, and a button for a second attempt when the
// machine was not connected.

#include "UppdRun.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// Sets up the prompt service the way the updater uses it (the timed list closes at its
// first tick) and makes its seconds as long as the run's.
void PrepareUpdaterPrompts();

class TForm1 : public QWidget, public UpdaterView
{
    Q_OBJECT
public:
    explicit TForm1(const QStringList &arguments, QWidget *parent = nullptr);
    ~TForm1() override;

    TUpdater Run;
    bool Activated = false;
    // The network test; tests replace it to drive the offline path.
    std::function<bool()> OnlineTest = IsOnline;

    QLabel *Stext = nullptr;
    QPushButton *Button1 = nullptr;
    // Shown while the run goes on: ends it at once and puts every replaced file back.
    QPushButton *Avbryt = nullptr;

    void FormCreate(const QStringList &arguments);
    void FormShow();
    void FormActivate();
    void Button1Click();
    void StextClick() override;
    void EndProgram() override;
    void ShowTimedList(const QStringList &lines, int seconds) override;
    void ShowMessageBox(const QString &text) override;
    void AvbrytClick();
    // A request from outside to end the program (a logout): a run under way puts its
    // files back first, without starting the main program again.
    void TerminationRequested();

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    bool m_shown = false;
    bool m_showDone = false;
    void queueActivate();
    void runUpdate();
};
