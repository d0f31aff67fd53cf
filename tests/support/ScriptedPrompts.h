#pragma once
// Answers the prompt service and the message boxes in tests. A test states, in order,
// what the user is asked and what the user answers; every request is recorded, and a
// request that was not expected (or asked differently) fails the running test.

#include "FileDialogs.h"
#include "Hrut.h"

#include <QList>
#include <QString>
#include <QStringList>

class ScriptedPrompts : public PromptAnswerer, public FileDialogAnswerer
{
public:
    ScriptedPrompts(); // installs itself as the answerer of prompts, boxes and file dialogs
    ~ScriptedPrompts() override; // uninstalls

    // Expected requests, in order. A null `text` matches any text; otherwise the request's
    // text (kind 3/4: the question; kind 8: the prompt, trimmed; kind 1: the alternatives
    // joined with '|', trimmed, without the "&<n> " the service puts before them, empty
    // ones inside kept and trailing ones left out, e.g. "Barn|Syskon||Far"; kind 2: the
    // lines joined with '|', trailing empty ones left out; kind 17: the help text; message
    // boxes: their text) must be equal. An unexpected request is answered as with Esc
    // (message boxes: No, file dialogs: Cancel).
    ScriptedPrompts &choice(const QString &text, int pick); // 0 = Esc
    ScriptedPrompts &list(const QString &text = QString());
    ScriptedPrompts &message(const QString &text);            // kind 3, answered OK
    ScriptedPrompts &question(const QString &text, bool yes); // kind 4; no = Nej
    ScriptedPrompts &questionEscape(const QString &text);     // kind 4, Esc on Nej
    // Kind 8: the user types each entry in turn and presses Enter (or Esc for the last when
    // `escape`); further entries are used while the dialog stays open.
    ScriptedPrompts &text(const QString &prompt, const QStringList &typed, bool escape = false);
    ScriptedPrompts &helpNote(const QString &text = QString());
    ScriptedPrompts &box(const QString &text, bool yes = true); // any plain message box
    ScriptedPrompts &file(const QString &answer);               // next file dialog

    // Everything asked so far, one line per request: "<kind>: <text>" ("box: <text>" for a
    // message box, "file: <title>" for a file dialog).
    QStringList log;
    QList<FileDialogRequest> fileDialogs; // every file dialog asked, in order
    // The requests as the service filled them (copies).
    QList<TPromptRequest> requests;
    // The message boxes as they were asked for.
    QList<MessageBoxRequest> boxes;

    // Every expectation used, nothing unexpected. A test that never asks done() or
    // failure() fails when the answerer is destroyed with something wrong.
    bool done() const;
    QString failure() const
    {
        m_checked = true;
        return m_failure;
    }

    void answerPrompt(TPromptRequest &request) override;
    bool answerMessageBox(const MessageBoxRequest &box) override;
    QString answerFileDialog(const FileDialogRequest &request) override;

private:
    struct Step {
        int kind; // prompt kind, or 100 for a message box, 101 for a file dialog
        QString text;
        int pick = 0;
        bool yes = true;
        bool escape = false;
        QStringList typed;
    };
    Step &expect(int kind, const QString &text);
    Step *next(int kind, const QString &text);
    void fail(const QString &why);

    QList<Step> m_steps;
    int m_used = 0;
    QString m_failure;
    // Set when the test looked at done() or failure(); otherwise the destructor fails the
    // running test when expectations were left or something unexpected came.
    mutable bool m_checked = false;
};

// Compact forms of a request for log lines and matching.
QString PromptRequestText(const TPromptRequest &request);
