/*
 * Shows every small modal prompt of the program: a choice of up to nine lines, a timed list, a
 * message or Ja/Nej question, a text or password entry, and a help note. Each request routine
 * fills the global PromptRequest, then ShowPrompt either hands that record to a set PromptAnswerer
 * or builds a THelpform, lays it out by Kind and runs it modally. The caller reads the answer back
 * from PromptRequest afterwards. Buttons and keys change the answer only through the PromptActions
 * rules, which raise g_closeNow; act() then closes the form. Because the state is global, one
 * prompt runs at a time, and a request's fields must all be set before ShowPrompt.
 */
#include "Hrut.h"

#include "Teardown.h"

#include "Scramble.h"
#include "THelpform.h"
#include "Win1252.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTableWidget>
#include <QTimer>

// In and out at once: routines write its fields before showing, and callers read Chosen, Answer,
// Lines[1] and LastKey after. Lines are used from index 1.
TPromptRequest PromptRequest;

namespace
{

// When set, every prompt and message box goes to it and no window is made.
PromptAnswerer *g_answerer = nullptr;
// True makes the timed list wait all its seconds in one tick, with no countdown in the caption.
bool g_listSingleTick = false;
// Milliseconds in one counted second of the timed list; SetPromptSecondLength keeps it positive.
int g_secondLength = 1000;
// Set by a PromptActions rule that ends the request; the dialog closes when it sees it.
bool g_closeNow = false;

const QColor clSkyBlue(166, 202, 240);
const QColor clInfoBk(255, 255, 225);

const QString ChoiceTitle = QStringLiteral("Tryck siffra eller klicka på rad (Esc=avbryt) ");
// Only its width is used: extra room added to the choice box past its widest line.
const QString ChoiceMarginWord = QStringLiteral("marginalenmedmera");
const QString EntryCaption = QStringLiteral("Enter=klart, Esc=avbryt");
const QString PasswordPrompt = QStringLiteral("Lösenord (minst 4 tecken) : ");
const QString NoPasswordQuestion = QStringLiteral("Utan lösenord");
const QString PasswordTooShort =
    QStringLiteral("Lösenordet är för kort.\n\rDet ska vara minst 4 tecken.");
// The %1 is filled once, with StoredPasswordMax, when the text is made.
const QString PasswordTooLong =
    QStringLiteral("Lösenordet är för långt.\n\rDet får vara högst %1 tecken, "
                   "och tecken som ö och ü kan räknas dubbelt.")
        .arg(StoredPasswordMax);

// Trim as the system does it: every character up to and including the blank goes, at
// both ends (a no-break space or other Unicode space stays).
QString trimBlanks(const QString &s)
{
    int b = 0;
    int e = s.size();
    // All control characters count as blanks here, so "\t ab \n" becomes "ab".
    while (b < e && s.at(b).unicode() <= 0x20)
        ++b;
    while (e > b && s.at(e - 1).unicode() <= 0x20)
        --e;
    return s.mid(b, e - b);
}

QString secondsCaption(int seconds)
{
    // For 25 this gives "  25 sekunder kvar".
    return QStringLiteral("  ") + QString::number(seconds) + QStringLiteral(" sekunder kvar");
}

// The font family the form asks for when it is installed, else the nearest sans family.
QString fontFamily(const QString &wanted)
{
    // Each wanted family is looked up in the font database once per process; later forms reuse the
    // answer.
    static QHash<QString, QString> chosen;
    auto it = chosen.constFind(wanted);
    if (it != chosen.constEnd())
        return it.value();
    QString family;
    const QStringList candidates{wanted, QStringLiteral("Microsoft Sans Serif"),
                                 QStringLiteral("Arial"), QStringLiteral("Liberation Sans"),
                                 QStringLiteral("DejaVu Sans")};
    // The first installed candidate in this order wins, so the wanted family always comes first.
    for (const QString &c : candidates) {
        if (QFontDatabase::hasFamily(c)) {
            family = c;
            break;
        }
    }
    // None installed: whatever family Qt resolves for a plain sans-serif hint.
    if (family.isEmpty()) {
        QFont f;
        f.setStyleHint(QFont::SansSerif);
        family = QFontInfo(f).family();
    }
    chosen.insert(wanted, family);
    return family;
}

QFont formFont(const QString &family, int pixelHeight, bool bold = false)
{
    QFont f(fontFamily(family));
    f.setPixelSize(pixelHeight);
    f.setBold(bold);
    return f;
}

// The whole primary screen, not its available area; 1024x768 when there is no screen.
QRect desktop()
{
    if (QScreen *s = QGuiApplication::primaryScreen())
        return s->geometry();
    return QRect(0, 0, 1024, 768);
}

// A line of the choice: like a radio group's item, it answers a click anywhere on its row,
// not only on its circle and text.
class ChoiceLine : public QRadioButton
{
public:
    using QRadioButton::QRadioButton;

protected:
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
};

void setBackground(QWidget *w, const QColor &c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    w->setPalette(p);
    // Without auto-fill the Window colour set above would not be painted.
    w->setAutoFillBackground(true);
}

int rightOf(const QWidget *w)
{
    return w->x() + w->width();
}

int bottomOf(const QWidget *w)
{
    return w->y() + w->height();
}

// The number of the lines a choice shows: none when line 1 is empty, else every
// non-empty line among 1 to 9.
QList<int> shownChoiceLines()
{
    QList<int> shown;
    if (PromptRequest.Lines[1].isEmpty())
        return shown;
    for (int i = 1; i <= 9; ++i)
        if (!PromptRequest.Lines[i].isEmpty())
            shown.append(i);
    return shown;
}

QString displayText(const QString &text)
{
    QString t = text;
    // Both orders of carriage return and newline become one newline; the texts here use "\n\r".
    t.replace(QStringLiteral("\n\r"), QStringLiteral("\n"));
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return t;
}

bool messageBox(MessageBoxRequest::Type type, const QString &title, const QString &text)
{
    // The answerer's bool is the result; no box is shown.
    if (g_answerer)
        return g_answerer->answerMessageBox({type, title, text});
    QMessageBox box;
    // An empty title falls back to the application's display name.
    box.setWindowTitle(title.isEmpty() ? QGuiApplication::applicationDisplayName() : title);
    box.setText(displayText(text));
    QPushButton *yes = nullptr;
    switch (type) {
    case MessageBoxRequest::Information:
        box.setIcon(QMessageBox::Information);
        yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        break;
    case MessageBoxRequest::Error:
        box.setIcon(QMessageBox::Critical);
        yes = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
        break;
    case MessageBoxRequest::Confirmation: {
        box.setIcon(QMessageBox::Question);
        yes = box.addButton(QStringLiteral("Ja"), QMessageBox::YesRole);
        QPushButton *no = box.addButton(QStringLiteral("Nej"), QMessageBox::NoRole);
        box.setDefaultButton(yes);
        box.setEscapeButton(no);
        break;
    }
    }
    box.exec();
    // True only when the OK or Ja button was clicked; Nej, Esc on a confirmation, or a close
    // without a button give false.
    return box.clickedButton() == yes;
}

} // namespace

// ---------------------------------------------------------------------------------------
// Request routines

int AskChoice(int X, int Y, const QStringList &Alternatives)
{
    // Cleared first so that Esc or any close without a pick returns 0.
    PromptRequest.Chosen = 0;
    for (int i = 1; i <= 9; ++i) {
        QString line = trimBlanks(Alternatives.value(i - 1));
        if (!line.isEmpty())
            line =
                kv::cutShort(QStringLiteral("&") + QString::number(i) + QStringLiteral(" ") + line);
        PromptRequest.Lines[i] = line;
    }
    PromptRequest.X = X;
    PromptRequest.Y = Y;
    PromptRequest.Kind = PromptChoice;
    ShowPrompt();
    return PromptRequest.Chosen;
}

void ShowList(const QStringList &Lines, int Seconds)
{
    // Only five lines are shown, and X and Y are not used by the list.
    for (int i = 1; i <= 5; ++i)
        PromptRequest.Lines[i] = kv::cutShort(Lines.value(i - 1));
    // Both start at the whole time; layoutList then caps the tick.
    PromptRequest.TickSeconds = Seconds;
    PromptRequest.SecondsLeft = Seconds;
    PromptRequest.Kind = PromptList;
    ShowPrompt();
}

bool AskYesNo(const QString &Text, int Mode)
{
    PromptRequest.Lines[1] = kv::cutShort(Text);
    // Mode 1 shows only OK; any other mode asks Ja/Nej.
    PromptRequest.Kind = Mode == 1 ? PromptMessage : PromptQuestion;
    ShowPrompt();
    // '1' comes only from PressJa; Nej gives '2', and Esc or a close leaves 0.
    return PromptRequest.Answer == '1';
}

QString AskText(bool Plain, const QString &Prompt, const QString &Default, int MaxLength)
{
    PromptRequest.DefaultText = kv::cutShort(Default);
    PromptRequest.Kind = PromptText;
    // Not Plain means a password, which comes back in scrambled form (see EnterText).
    PromptRequest.PasswordMode = !Plain;
    PromptRequest.NewPassword = false;
    PromptRequest.KeepAsTyped = false;
    PromptRequest.Caption.clear();
    PromptRequest.MaxLength = MaxLength;
    // The prompt goes in through Lines[1]; layoutEntry moves it to the label and clears the line,
    // which then carries the answer back.
    PromptRequest.Lines[1] = kv::cutShort(trimBlanks(Prompt));
    ShowPrompt();
    // Reset so that later entries are not limited by this one.
    PromptRequest.MaxLength = 0;
    return PromptRequest.Lines[1];
}

QString AskInput(const QString &Caption, const QString &Prompt, const QString &Default)
{
    PromptRequest.DefaultText = kv::cutShort(Default);
    PromptRequest.Kind = PromptText;
    PromptRequest.PasswordMode = false;
    PromptRequest.NewPassword = false;
    // Enter keeps leading and trailing blanks instead of trimming them.
    PromptRequest.KeepAsTyped = true;
    PromptRequest.Caption = Caption;
    PromptRequest.Lines[1] = kv::cutShort(Prompt);
    ShowPrompt();
    PromptRequest.KeepAsTyped = false;
    PromptRequest.Caption.clear();
    // Esc and an empty Enter both return empty text; LastKey tells them apart.
    if (PromptRequest.LastKey == KeyEsc)
        return QString();
    return PromptRequest.Lines[1];
}

QString AskNewPassword(const QString &Prompt)
{
    // The box starts empty, and NewPassword turns on the four-character minimum in EnterText.
    PromptRequest.DefaultText.clear();
    PromptRequest.Kind = PromptText;
    PromptRequest.PasswordMode = true;
    PromptRequest.NewPassword = true;
    PromptRequest.KeepAsTyped = false;
    PromptRequest.Caption.clear();
    PromptRequest.Lines[1] = kv::cutShort(trimBlanks(Prompt));
    ShowPrompt();
    PromptRequest.NewPassword = false;
    return PromptRequest.Lines[1];
}

QString AskNewPasswordTwice(const QString &Prompt)
{
    for (;;) {
        // Esc, or an empty entry the user confirmed as no password, returns at once.
        const QString entry = AskNewPassword(Prompt);
        if (LastKey() == KeyEsc || entry.isEmpty())
            return entry;
        const QString again = AskNewPassword(QStringLiteral("Skriv samma lösenord en gång till !"));
        // The two scrambled results are compared. Esc on the second entry returns its empty text;
        // a mismatch asks for both again.
        if (LastKey() == KeyEsc || again == entry)
            return again;
        ShowMessage(QStringLiteral("Lösenorden var inte lika. Försök igen."));
    }
}

void ShowHelpNote(int X, int Y, const QString &Text)
{
    PromptRequest.X = X;
    PromptRequest.Y = Y;
    // X and Y are screen coordinates, used as they are by layoutHelpNote.
    PromptRequest.HelpText = Text;
    PromptRequest.Kind = PromptHelpNote;
    ShowPrompt();
}

void ShowPrompt()
{
    // Common part of showing: the answer is cleared each time.
    PromptRequest.Answer = 0;
    // The flag is cleared before and after, so that only a rule run during this answer counts.
    if (g_answerer) {
        g_closeNow = false;
        g_answerer->answerPrompt(PromptRequest);
        // A text entry that the answerer left open counts as cancelled, as the dialog's
        // own emptied line would.
        if (PromptRequest.Kind == PromptText && !g_closeNow)
            PromptRequest.Lines[1].clear();
        g_closeNow = false;
        return;
    }
    // Destroyed and cleared also when an exception passes.
    struct Guard {
        // Holds the form so that the destructor deletes it and clears PromptRequest.Helpform on
        // every way out of ShowPrompt.
        THelpform *form;
        ~Guard()
        {
            PromptRequest.Helpform = nullptr;
            delete form;
        }
    } guard{new THelpform(nullptr)};
    PromptRequest.Helpform = guard.form;
    // Lays the form out by Kind before exec shows it.
    guard.form->FormShow();
    // Blocks until closeByRule or closeEvent calls done(); the result code is not read, since the
    // answer is in PromptRequest.
    guard.form->exec();
}

QByteArray ScrambledBytes(const QString &askTextResult)
{
    // A password from AskText was carried in a QString made by kv::fromWin1252 from the scrambled
    // bytes; kv::toWin1252 turns it back into bytes.
    return kv::toWin1252(askTextResult);
}

void SetListSingleTick(bool singleTick)
{
    g_listSingleTick = singleTick;
}

void SetPromptSecondLength(int milliseconds)
{
    // Zero or a negative value falls back to 1000.
    g_secondLength = milliseconds > 0 ? milliseconds : 1000;
}

void SetPromptAnswerer(PromptAnswerer *answerer)
{
    g_answerer = answerer;
}

PromptAnswerer *CurrentPromptAnswerer()
{
    return g_answerer;
}

void ShowMessage(const QString &text)
{
    messageBox(MessageBoxRequest::Information, QString(), text);
}

void ShowErrorMessage(const QString &text, const QString &caption)
{
    messageBox(MessageBoxRequest::Error, caption, text);
}

bool AskConfirmation(const QString &title, const QString &text)
{
    // True only when Ja was clicked.
    return messageBox(MessageBoxRequest::Confirmation, title, text);
}

// ---------------------------------------------------------------------------------------
// The rules of the buttons and keys

namespace PromptActions
{

// n is a 1-based position among the shown lines; a number out of range is ignored and the choice
// stays open.
void PickLine(int n)
{
    if (PromptRequest.Kind != PromptChoice)
        return;
    if (n < 1 || n > shownChoiceLines().size())
        return;
    PromptRequest.Chosen = n;
    g_closeNow = true;
}

// Each kind that can be cancelled records a cancel and asks to close: Chosen 0, Answer 0, or an
// emptied entry with LastKey Esc.
void Escape()
{
    switch (PromptRequest.Kind) {
    case PromptChoice:
        PromptRequest.Chosen = 0;
        g_closeNow = true;
        break;
    case PromptMessage:
    case PromptQuestion:
        PromptRequest.Answer = 0;
        g_closeNow = true;
        break;
    case PromptText:
        PromptRequest.LastKey = KeyEsc;
        PromptRequest.Lines[1].clear();
        g_closeNow = true;
        break;
    default: // the timed list and the help note do not close by a key
        break;
    }
}

// Also the OK of a message, since both use the same button.
void PressJa()
{
    PromptRequest.Answer = '1';
    g_closeNow = true;
}

void PressNej()
{
    PromptRequest.Answer = '2';
    g_closeNow = true;
}

// Returns true when the entry closes, and false when it stays open after a refusal or a "no" to
// the empty-password question.
bool EnterText(const QString &boxText)
{
    if (PromptRequest.Kind != PromptText)
        return false;
    const QString text = kv::cutShort(boxText);
    if (!PromptRequest.PasswordMode) {
        // A plain entry is trimmed unless KeepAsTyped asks to keep it as typed.
        PromptRequest.Lines[1] = PromptRequest.KeepAsTyped ? text : trimBlanks(text);
        PromptRequest.LastKey = KeyEnter;
        g_closeNow = true;
        return true;
    }
    // Password: the length is tested before trimming.
    if (text.isEmpty()) {
        // Answering Nej keeps the box open so that a password can be typed.
        if (!AskConfirmation(NoPasswordQuestion, NoPasswordQuestion))
            return false;
        PromptRequest.Lines[1].clear();
        PromptRequest.LastKey = KeyEnter;
        g_closeNow = true;
        return true;
    }
    // Example: "  ab" counts as four characters and passes, then is stored as "ab".
    if (PromptRequest.NewPassword && text.size() < 4) {
        ShowMessage(PasswordTooShort);
        return false;
    }
    QString password = trimBlanks(text);
    // A password of only blanks trims to empty and is stored empty, without scrambling and without
    // the confirmation above.
    if (!password.isEmpty()) {
        QChar bad;
        // A character outside the Win1252 set is refused, with a message built from that
        // character.
        if (!kv::fitsWin1252(password, &bad)) {
            ShowMessage(kv::win1252RefusalMessage(bad));
            return false;
        }
        const QByteArray scrambled = kv::ScrambleText(kv::toWin1252(password));
        // The whole scrambled form must fit; ScrambleText's own cut at 255 cannot make a
        // longer one fit, since 255 is far above the stored maximum.
        if (scrambled.size() > StoredPasswordMax) {
            ShowMessage(PasswordTooLong);
            return false;
        }
        // The stored result is the scrambled form, not the typed text.
        password = kv::fromWin1252(scrambled);
    }
    PromptRequest.Lines[1] = password;
    PromptRequest.LastKey = KeyEnter;
    g_closeNow = true;
    return true;
}

} // namespace PromptActions

// ---------------------------------------------------------------------------------------
// The dialog

THelpform::~THelpform()
{
    DisconnectChildren(this);
}

THelpform::THelpform(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Helpform"));
    // A tool window with a title but no close button; layoutHelpNote adds the button for the help
    // note.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFont(formFont(QStringLiteral("MS Sans Serif"), 13));
    setBackground(this, clSkyBlue);
    setWindowTitle(QString());

    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameStyle(QFrame::Box | QFrame::Sunken);

    JNLabel = new QLabel(this);
    JNLabel->setObjectName(QStringLiteral("JNLabel"));
    JNLabel->setFont(formFont(QStringLiteral("MS Sans Serif"), 15));
    JNLabel->setTextFormat(Qt::PlainText);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setFont(formFont(QStringLiteral("MS Sans Serif"), 13, true));
    Label1->setTextFormat(Qt::PlainText);
    Label1->move(145, 189);

    Radio = new QGroupBox(this);
    Radio->setObjectName(QStringLiteral("Radio"));
    Radio->move(0, 0);
    setBackground(Radio, clInfoBk);

    Vbox = new QListWidget(this);
    Vbox->setObjectName(QStringLiteral("Vbox"));
    Vbox->setFont(formFont(QStringLiteral("Arial"), 15));
    setBackground(Vbox, clInfoBk);
    Vbox->setSelectionMode(QAbstractItemView::NoSelection);
    // The list is only read: taking the focus would make its first line the current one.
    Vbox->setFocusPolicy(Qt::NoFocus);
    Vbox->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Vbox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setFont(formFont(QStringLiteral("Arial"), 13));
    // This fixed size is what layoutEntry uses to centre the form.
    Edit1->setFixedSize(233, 24);
    {
        QPalette p = Edit1->palette();
        p.setColor(QPalette::Base, Qt::white);
        Edit1->setPalette(p);
    }
    Edit1->installEventFilter(this);

    Nej = new QPushButton(QStringLiteral("&Nej"), this);
    Nej->setObjectName(QStringLiteral("Nej"));
    Nej->setFixedSize(75, 25);
    Ja = new QPushButton(QStringLiteral("&Ja"), this);
    Ja->setObjectName(QStringLiteral("Ja"));
    Ja->setFixedSize(75, 25);

    ChBox = new QListWidget(this);
    ChBox->setObjectName(QStringLiteral("ChBox"));
    Listedit = new QTableWidget(this);
    Listedit->setObjectName(QStringLiteral("Listedit"));

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // Single-shot: Timer1Timer re-arms it for each tick of the countdown.
    Timer1->setSingleShot(true);
    // Never early: a countdown of 25 seconds takes at least 25 seconds.
    Timer1->setTimerType(Qt::PreciseTimer);

    // Everything starts hidden; the layout for the kind shows only what it needs. Ja and Nej get
    // their visibility in FormShow.
    for (QWidget *w : {static_cast<QWidget *>(JNLabel), static_cast<QWidget *>(Bevel1),
                       static_cast<QWidget *>(Label1), static_cast<QWidget *>(Radio),
                       static_cast<QWidget *>(Vbox), static_cast<QWidget *>(Edit1),
                       static_cast<QWidget *>(ChBox), static_cast<QWidget *>(Listedit)})
        w->hide();

    // Tab order of the form: Radio 0, Vbox 1, Edit1 2, Nej 5, Ja 6.
    setTabOrder(Radio, Vbox);
    setTabOrder(Vbox, Edit1);
    setTabOrder(Edit1, Nej);
    setTabOrder(Nej, Ja);

    // The buttons change the answer only through the PromptActions rules, the same ones an
    // answerer would run.
    connect(Ja, &QPushButton::clicked, this, [this] { act([] { PromptActions::PressJa(); }); });
    connect(Nej, &QPushButton::clicked, this, [this] { act([] { PromptActions::PressNej(); }); });
    connect(Timer1, &QTimer::timeout, this, &THelpform::Timer1Timer);
}

template <typename Action> void THelpform::act(Action action)
{
    // Cleared first so that only the rule just run can close the form.
    g_closeNow = false;
    action();
    if (g_closeNow) {
        g_closeNow = false;
        closeByRule();
    }
}

void THelpform::closeByRule()
{
    // Marks the close as the form's own, so that closeEvent accepts it without treating it as a
    // cancel; stopping Timer1 keeps a tick from firing after.
    m_closing = true;
    Timer1->stop(); // FormClose
    done(QDialog::Accepted);
}

void THelpform::FormShow()
{
    PromptRequest.Answer = 0;
    Timer1->stop();
    m_closing = false;
    const int kind = PromptRequest.Kind;
    // Label1 serves the entry and the help note, and Ja is the OK of a message as well as the Ja
    // of a question.
    Label1->setVisible(kind == PromptText || kind == PromptHelpNote);
    Edit1->setVisible(kind == PromptText);
    Ja->setVisible(kind == PromptMessage || kind == PromptQuestion);
    Nej->setVisible(kind == PromptQuestion);
    switch (kind) {
    case PromptChoice:
        layoutChoice();
        break;
    case PromptList:
        layoutList();
        break;
    case PromptMessage:
    case PromptQuestion:
        layoutQuestion();
        break;
    case PromptText:
        layoutEntry();
        break;
    case PromptHelpNote:
        layoutHelpNote();
        break;
    default:
        // An unknown kind only sizes the form to what is visible.
        fitToVisibleControls(10);
        break;
    }
}

// The form's auto size: the client area reaches `margin` pixels past the right and lower
// edges of the visible controls.
void THelpform::fitToVisibleControls(int margin)
{
    int w = 0;
    int h = 0;
    // Only direct children count, so the choice lines inside Radio are measured through Radio.
    // Example: one visible child at (5, 5) of 200x100 with margin 5 gives 210x110.
    for (QWidget *c : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (c->isHidden())
            continue;
        w = qMax(w, rightOf(c));
        h = qMax(h, bottomOf(c));
    }
    setFixedSize(qMax(w + margin, 20), qMax(h + margin, 20));
}

void THelpform::layoutChoice()
{
    setBackground(this, clSkyBlue);
    Radio->setTitle(ChoiceTitle);
    Radio->move(5, 5);
    Radio->show();
    const QFontMetrics fm(Radio->font());
    // The width starts at the title's width plus 5; the height has 25 for the title and gets 25
    // more per line.
    int width = fm.horizontalAdvance(ChoiceTitle) + 5;
    int height = 25;
    const QList<int> shown = shownChoiceLines();
    for (int number : shown) {
        const QString item =
            QStringLiteral(" ") + PromptRequest.Lines[number] + QStringLiteral(" ");
        auto *button = new ChoiceLine(item, Radio);
        button->setObjectName(QStringLiteral("RadioItem%1").arg(m_items.size() + 1));
        const int position = m_items.size() + 1;
        // The 1-based position is captured and handed to PickLine, which needs positions rather
        // than line numbers.
        connect(button, &QRadioButton::clicked, this, [this, position] { RadioClick(position); });
        m_items.append(button);
        m_itemNumbers.append(number);
        width = qMax(width, fm.horizontalAdvance(item));
        height += 25;
    }
    Radio->setFixedSize(width + fm.horizontalAdvance(ChoiceMarginWord), height);
    // The items share the room below the title evenly, as a radio group's do.
    if (!m_items.isEmpty()) {
        const int top = fm.height() + 4;
        // Example: three lines give a height of 100; with a font height of 16, top is 20 and each
        // row is (100-20-4)/3 = 25.
        const int row = (height - top - 4) / int(m_items.size());
        for (int i = 0; i < m_items.size(); ++i)
            m_items[i]->setGeometry(8, top + i * row, Radio->width() - 16, row);
        m_items.first()->setFocus();
    } else {
        // With no lines the group alone takes the focus, and Esc still cancels.
        Radio->setFocus();
    }
    fitToVisibleControls(5);
    const QRect d = desktop();
    // A Y or X below 1 means no place was asked for: 100 pixels from the top, centred across the
    // screen. Otherwise the box goes one box height below Y and 40 pixels right of X.
    const int top = PromptRequest.Y < 1 ? 100 : Radio->height() + PromptRequest.Y;
    const int left = PromptRequest.X < 1 ? (d.width() - Radio->width()) / 2 : PromptRequest.X + 40;
    move(d.x() + left, d.y() + top);
}

void THelpform::layoutList()
{
    setBackground(this, clSkyBlue);
    Vbox->move(5, 5);
    Vbox->show();
    Vbox->clear();
    const QFontMetrics fm(Vbox->font());
    int widest = 0;
    int count = 0;
    for (int i = 1; i <= 5; ++i) {
        const QString &line = PromptRequest.Lines[i];
        if (line.isEmpty())
            continue;
        auto *item = new QListWidgetItem(QStringLiteral(" ") + line, Vbox);
        // Each row is 17 pixels high and as wide as its text.
        item->setSizeHint(QSize(fm.horizontalAdvance(item->text()), 17));
        widest = qMax(widest, fm.horizontalAdvance(line));
        ++count;
    }
    Vbox->setCurrentRow(-1);
    Vbox->clearSelection();
    // For example, three lines give a height of 20 + 75 = 95.
    Vbox->setFixedSize(widest + 40, 20 + 25 * count);
    fitToVisibleControls(5);
    const QRect d = desktop();
    move(d.x() + (d.width() - width()) / 2, d.y() + (d.height() - height()) / 2);

    if (g_listSingleTick) {
        // The updater's list: armed once with all the seconds, no countdown.
        PromptRequest.TickSeconds = PromptRequest.SecondsLeft;
        setWindowTitle(QString());
    } else if (PromptRequest.TickSeconds > 10) {
        PromptRequest.TickSeconds = 10;
        setWindowTitle(secondsCaption(PromptRequest.SecondsLeft));
    } else {
        setWindowTitle(QString());
    }
    // A negative time is armed as 0, so the list closes as soon as control returns to the event
    // loop.
    Timer1->start(qMax(0, PromptRequest.TickSeconds) * g_secondLength);
}

void THelpform::Timer1Timer()
{
    if (PromptRequest.Kind != PromptList)
        return;
    // Trace for 25 seconds: after the first tick 15 are left, with the tick still 10. After the
    // second, 5 are left and the tick drops to 5. After the third, 5 > 5 fails and the list
    // closes, after 25 seconds in all.
    if (!g_listSingleTick && PromptRequest.SecondsLeft > PromptRequest.TickSeconds) {
        PromptRequest.SecondsLeft -= PromptRequest.TickSeconds;
        if (PromptRequest.SecondsLeft < PromptRequest.TickSeconds)
            PromptRequest.TickSeconds = PromptRequest.SecondsLeft;
        Timer1->start(PromptRequest.TickSeconds * g_secondLength);
        setWindowTitle(secondsCaption(PromptRequest.SecondsLeft));
        return;
    }
    closeByRule();
}

void THelpform::layoutQuestion()
{
    setBackground(this, clInfoBk);
    const bool question = PromptRequest.Kind == PromptQuestion;
    const QRect d = desktop();
    JNLabel->setText(QStringLiteral(" ") + PromptRequest.Lines[1]);
    JNLabel->setWordWrap(false);
    // Wrapping and the size limits are reset, so that adjustSize measures the text as one line
    // before deciding to wrap.
    JNLabel->setMinimumWidth(0);
    JNLabel->setMaximumWidth(QWIDGETSIZE_MAX);
    JNLabel->setMinimumHeight(0);
    JNLabel->adjustSize();
    // A question longer than the screen is wide (a long file name in it) wraps instead of
    // running off the screen.
    if (JNLabel->width() > d.width() - 40) {
        JNLabel->setWordWrap(true);
        JNLabel->setFixedWidth(d.width() - 40);
        JNLabel->setMinimumHeight(JNLabel->heightForWidth(d.width() - 40));
        JNLabel->adjustSize();
    }
    JNLabel->move(5, 15);
    JNLabel->show();
    int w = JNLabel->width() + 10;
    Ja->move(10, bottomOf(JNLabel) + 10);
    if (!question) {
        Ja->setText(QStringLiteral("&OK"));
        // A message's OK is centred when the label is wide enough; otherwise the form widens to
        // hold the button.
        if (w >= rightOf(Ja) + 10)
            Ja->move((w - Ja->width()) / 2, Ja->y());
        else
            w = rightOf(Ja) + 10;
        Ja->setFocus();
    } else {
        Ja->setText(QStringLiteral("&JA"));
        Nej->move(rightOf(Ja) + 10, Ja->y());
        if (w >= rightOf(Nej) + 10) {
            // The pair is centred: for w = 300, Ja goes to (300-10-75-75-10)/2 = 65 and Nej to
            // 150.
            Ja->move((w - 10 - Ja->width() - Nej->width() - 10) / 2, Ja->y());
            Nej->move(rightOf(Ja) + 10, Ja->y());
        } else {
            w = rightOf(Nej) + 10;
        }
        Nej->setFocus(); // first in the tab order
    }
    // The bevel frames everything with its own 10-pixel margin and is lowered behind the other
    // controls, so the form fits with no further margin.
    Bevel1->setGeometry(0, 0, w, bottomOf(Ja) + 10);
    Bevel1->show();
    Bevel1->lower();
    fitToVisibleControls(0);
    // From the screen's middle, but moved back so that all of it stays on the screen.
    move(qMax(d.x(), qMin(d.x() + d.width() / 2, d.x() + d.width() - width())),
         qMax(d.y(), qMin(d.y() + d.height() / 2, d.y() + d.height() - height())));
}

void THelpform::layoutEntry()
{
    setWindowTitle(PromptRequest.Caption.isEmpty() ? EntryCaption : PromptRequest.Caption);
    // 0 means no limit of its own; 32767 stands instead.
    Edit1->setMaxLength(PromptRequest.MaxLength > 0 ? PromptRequest.MaxLength : 32767);
    Edit1->setText(PromptRequest.DefaultText);
    const QString prompt = PromptRequest.Lines[1];
    if (PromptRequest.PasswordMode) {
        Label1->setText(prompt.isEmpty() ? PasswordPrompt : prompt);
        Edit1->setEchoMode(QLineEdit::Password);
        Edit1->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 42; }"));
        // A password box always starts empty, whatever DefaultText holds.
        Edit1->clear();
    } else {
        Label1->setText(prompt.isEmpty() ? QStringLiteral("Text") : prompt);
        Edit1->setEchoMode(QLineEdit::Normal);
    }
    // Cleared so that a close without Enter leaves the answer empty.
    PromptRequest.Lines[1].clear();
    Label1->adjustSize();
    // The form's auto size takes away the room left of and above the controls: the label
    // stands at the margin, the box 10 pixels to its right on the same top.
    Label1->move(10, 10);
    Edit1->move(rightOf(Label1) + 10, Label1->y());
    fitToVisibleControls(10);
    const QRect d = desktop();
    // The form's left edge stands one box width left of the screen's middle.
    move(d.x() + d.width() / 2 - Edit1->width(), d.y() + d.height() / 2 - Edit1->height() - 20);
    Edit1->setFocus(); // Edit1Enter (see eventFilter) puts the caret in it
}

void THelpform::layoutHelpNote()
{
    // Setting window flags hides the form; exec shows it again, now with a close button.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setWindowTitle(QStringLiteral("Hjälp"));
    Label1->setText(PromptRequest.HelpText);
    Label1->adjustSize();
    Label1->move(10, 10);
    fitToVisibleControls(10);
    // At the exact point asked for, unlike the choice's offsets.
    move(PromptRequest.X, PromptRequest.Y);
}

void THelpform::RadioClick(int position)
{
    act([position] { PromptActions::PickLine(position); });
}

void THelpform::escapePressed()
{
    switch (PromptRequest.Kind) {
    case PromptChoice:
    case PromptText:
        act([] { PromptActions::Escape(); });
        break;
    // A message does not close on Esc, and a question closes on Esc only from its Nej button.
    case PromptQuestion:
        // NejKeyPress: only the focused Nej button answers Esc.
        if (focusWidget() == Nej)
            act([] { PromptActions::Escape(); });
        break;
    default: // the timed list, the message and the help note ignore Esc
        break;
    }
}

void THelpform::reject()
{
    // QDialog's own reject path is routed to the same rules, so it never closes the form directly.
    escapePressed();
}

void THelpform::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // A newly shown window already stands in front; activation gives it the keyboard.
    activateWindow();
}

void THelpform::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // A request to close from outside (the help note's close icon, or the window system).
    switch (PromptRequest.Kind) {
    // A close from outside, refused for the timed list, which ends only by its timer.
    case PromptList: // the user cannot close the timed list
        event->ignore();
        return;
    // An entry closed from outside gives the same result as Esc.
    case PromptText: // as Esc
        PromptRequest.LastKey = KeyEsc;
        PromptRequest.Lines[1].clear();
        break;
    default:
        break;
    }
    m_closing = true;
    Timer1->stop();
    done(QDialog::Rejected);
    event->accept();
}

void THelpform::keyPressEvent(QKeyEvent *event)
{
    // Only a bare Esc; with a modifier it goes on to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        escapePressed();
        return;
    }
    if (PromptRequest.Kind == PromptChoice && !event->text().isEmpty()) {
        const QChar c = event->text().at(0);
        if (c >= QLatin1Char('1') && c <= QLatin1Char('9')) {
            const int number = c.digitValue();
            const int position = m_itemNumbers.indexOf(number);
            if (position >= 0)
                RadioClick(position + 1);
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

bool THelpform::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == Edit1 && event->type() == QEvent::FocusIn && !m_caretPlaced) {
        // Edit1Enter: the caret goes into the box as it opens, with the text offered there
        // selected, so that what is typed replaces it (a new text for a film was typed in
        // front of its file name) and an arrow key keeps it to edit. Done once the box has
        // taken the focus. Only as it opens: back from a message about the entry, typing
        // goes on at the end.
        m_caretPlaced = true;
        QTimer::singleShot(0, Edit1, [this] { Edit1->selectAll(); });
    }
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        switch (key->key()) {
        case Qt::Key_Escape: // Edit1KeyDown
            act([] { PromptActions::Escape(); });
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter: {
            // Read before the rule runs, since the rule may show a message box before it returns.
            const QString text = Edit1->text();
            act([&text] { PromptActions::EnterText(text); });
            // A refused password is typed anew: what stood there cannot be seen to mend.
            if (!m_closing && PromptRequest.PasswordMode)
                Edit1->clear();
            return true;
        }
        default:
            break;
        }
    }
    return QDialog::eventFilter(watched, event);
}
