#pragma once
// The prompt service: one small modal dialog (THelpform) for choices, timed lists,
// messages, yes/no questions, text and password entry and help notes. Callers fill the
// request through the five request routines; they never build the dialog themselves.
//
// Tests (and nothing else) install a PromptAnswerer: every request and every plain
// message box then goes to it instead of a window. The answerer acts through
// PromptActions, the same code the dialog's buttons and keys run, so the rules of the
// dialog hold for scripted answers too.

#include <QString>
#include <QStringList>
#include <QtGlobal>

class THelpform;

enum PromptKind : quint8 {
    PromptChoice = 1,   // AskChoice
    PromptList = 2,     // ShowList
    PromptMessage = 3,  // AskYesNo, mode 1
    PromptQuestion = 4, // AskYesNo, other modes
    PromptText = 8,     // AskText
    PromptHelpNote = 17 // ShowHelpNote
};

constexpr quint16 KeyEnter = 13;
constexpr quint16 KeyEsc = 27;

struct TPromptRequest {
    quint8 Kind = 0;
    QString Lines[10]; // 1..9 are used
    int X = 0;
    int Y = 0;
    int TickSeconds = 0;
    int SecondsLeft = 0;
    int Chosen = 0;
    char Answer = 0; // '1' after Ja/OK, '2' after Nej, 0 otherwise
    quint16 LastKey = 0;
    bool PasswordMode = false;
    bool NewPassword = false; // a password being chosen: at least four characters
    bool KeepAsTyped = false; // AskInput: the answer is not trimmed
    QString Caption;          // AskInput: the entry's caption
    int MaxLength = 0;        // AskText: the most characters the box takes (0: no limit)
    QString DefaultText;
    QString HelpText;
    THelpform *Helpform = nullptr;
};

// The one request record of the program; it lives as long as the program.
extern TPromptRequest PromptRequest;

// Kind 1. Up to nine alternatives (Alt1..Alt9); returns the number of the picked line,
// 0 when cancelled with Esc.
int AskChoice(int X, int Y, const QStringList &Alternatives);
// Kind 2. Up to five lines, shown for `Seconds` seconds; the user cannot close it.
void ShowList(const QStringList &Lines, int Seconds);
// Kind 3 (Mode 1, one OK button) or 4 (Ja/Nej). True after Ja or OK.
bool AskYesNo(const QString &Text, int Mode);
// Kind 8. Plain false selects password mode, whose result is the scrambled entry
// (Windows-1252 bytes held one byte per character, see ScrambledBytes).
// With `MaxLength`, the box takes no more characters: typing stops there, nothing is cut
// away afterwards.
QString AskText(bool Plain, const QString &Prompt, const QString &Default, int MaxLength = 0);
// A password being chosen: like AskText in password mode, but an entry of fewer than four
// characters is not taken. Entering an existing password takes it as it was chosen, so an
// owner whose first name (the first password) is short is never locked out.
QString AskNewPassword(const QString &Prompt);
// A new password typed twice, since one typing error would lock the family out: asked anew,
// after a message, until both are the same. Esc at either ends it (LastKey() says 27). An
// empty password, confirmed, is not asked again.
QString AskNewPasswordTwice(const QString &Prompt);
// An input box with its own caption; the answer comes back exactly as typed (blanks kept).
// Empty after Esc (LastKey() says which).
QString AskInput(const QString &Caption, const QString &Prompt, const QString &Default);
// Kind 17. Closes only by its close icon.
void ShowHelpNote(int X, int Y, const QString &Text);
// Shows the dialog for the request as filled; destroys it afterwards.
void ShowPrompt();

// The key that ended the last text entry: 13 Enter, 27 Esc. Not cleared between requests.
inline quint16 LastKey()
{
    return PromptRequest.LastKey;
}

// The bytes of a scrambled password returned by AskText in password mode.
QByteArray ScrambledBytes(const QString &askTextResult);

// The updater's form of the timed list: the timer is armed once with the full number of
// seconds and the list closes at its first tick, without a countdown caption.
void SetListSingleTick(bool singleTick);

// The longest scrambled password that the node table can hold.
constexpr int StoredPasswordMax = 12;

// Plain message boxes of both programs.
void ShowMessage(const QString &text);                                          // information, OK
void ShowErrorMessage(const QString &text, const QString &caption = QString()); // error box, OK
bool AskConfirmation(const QString &title, const QString &text);                // Yes/No box

// What the dialog's buttons and keys do. The dialog calls these; so does a test answerer.
namespace PromptActions
{
// Kind 1: the user picks shown line n (1-based).
void PickLine(int n);
// Esc: kind 1 closes with Chosen 0; kind 8 closes with an empty result and LastKey 27;
// kinds 3 and 4 close with no answer.
void Escape();
void PressJa();
void PressNej();
// Kind 8: Enter with `boxText` in the entry. Returns true when the dialog closes; false
// when it stays open (a password of one to three characters, a password refused with a
// message, an empty password not confirmed).
bool EnterText(const QString &boxText);
} // namespace PromptActions

struct MessageBoxRequest {
    enum Type { Information, Error, Confirmation };
    Type type = Information;
    QString title;
    QString text;
};

class PromptAnswerer
{
public:
    virtual ~PromptAnswerer() = default;
    // Called instead of showing the dialog. Acts on PromptRequest through PromptActions
    // until the dialog would have closed.
    virtual void answerPrompt(TPromptRequest &request) = 0;
    // Called instead of a message box; the result is true for Yes/OK.
    virtual bool answerMessageBox(const MessageBoxRequest &box) = 0;
};

void SetPromptAnswerer(PromptAnswerer *answerer);
PromptAnswerer *CurrentPromptAnswerer();

// Tests run the real dialog's timers faster: the length of one dialog second in ms.
void SetPromptSecondLength(int milliseconds);
