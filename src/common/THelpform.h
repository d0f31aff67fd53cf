#pragma once
// The prompt dialog of unit Hrut (form name "Helpform"). Only Hrut.cpp creates it, through
// ShowPrompt; callers use the request routines of Hrut.h. Tests find it by its objectName
// and its controls by theirs.

#include <QDialog>

class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTableWidget;
class QTimer;

class THelpform : public QDialog
{
    Q_OBJECT
public:
    explicit THelpform(QWidget *parent = nullptr);
    ~THelpform() override;

    // Lays the dialog out for PromptRequest.Kind and arms the timer of a timed list.
    void FormShow();

    QLabel *JNLabel = nullptr;
    QFrame *Bevel1 = nullptr;
    QLabel *Label1 = nullptr;
    QGroupBox *Radio = nullptr;
    QListWidget *Vbox = nullptr;
    QLineEdit *Edit1 = nullptr;
    QPushButton *Nej = nullptr;
    QPushButton *Ja = nullptr;
    QTimer *Timer1 = nullptr;
    // Held by the form but shown by no dialog kind of this system.
    QListWidget *ChBox = nullptr;
    QTableWidget *Listedit = nullptr;

public Q_SLOTS:
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutChoice();
    void layoutList();
    void layoutQuestion();
    void layoutEntry();
    void layoutHelpNote();
    void fitToVisibleControls(int margin);
    void Timer1Timer();
    void RadioClick(int position);
    void escapePressed();
    // Runs a PromptActions rule and closes the dialog when the rule says so.
    template <typename Action> void act(Action action);
    void closeByRule();

    QList<QRadioButton *> m_items; // the shown choice lines, in order
    QList<int> m_itemNumbers;      // the alternative number of each shown line
    bool m_caretPlaced = false;    // the caret put at the start as the box first took the focus
    bool m_closing = false;        // closed by a rule or the timer, not by the user
};
