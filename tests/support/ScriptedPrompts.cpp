/*
 * Implements the scripted answerer. The constructor registers the object, each builder call
 * appends a Step, and every incoming request is reduced to compact text, logged, then matched by
 * next() against the first unused Step. A match advances m_used and drives the answer through
 * PromptActions. A mismatch or an extra request records a failure and is answered with Esc, false
 * or an empty file name. The destructor unregisters and, unless done() or failure() was called,
 * turns a failure or unused steps into a warning and a failed test.
 */
#include "ScriptedPrompts.h"

#include <QTest>
#include <QtDebug>

namespace
{

// Names only the pseudo-kinds 100 (message box) and 101 (file dialog); any other kind prints as
// its number, e.g. 4 gives "4".
QString kindName(int kind)
{
    switch (kind) {
    case 100:
        return QStringLiteral("box");
    case 101:
        return QStringLiteral("file");
    default:
        return QString::number(kind);
    }
}

// Qt Test reports a current function only while a test runs, so the destructor knows whether qFail
// has a test to fail.
bool testRunning()
{
    return QTest::currentTestFunction() != nullptr;
}

} // namespace

QString PromptRequestText(const TPromptRequest &request)
{
    switch (request.Kind) {
    case PromptChoice: {
        // The alternatives as the caller gave them (trimmed): the "&<n> " prefix the
        // service adds is taken off again, trailing empty alternatives are left out.
        QStringList parts;
        for (int i = 1; i <= 9; ++i) {
            QString line = request.Lines[i];
            const QString prefix = QStringLiteral("&") + QString::number(i) + QStringLiteral(" ");
            if (line.startsWith(prefix))
                line = line.mid(prefix.size());
            parts.append(line);
        }
        // Only trailing empties go: "Barn","Syskon","","Far","" joins to "Barn|Syskon||Far".
        while (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        return parts.join(QLatin1Char('|'));
    }
    case PromptList: {
        QStringList parts;
        for (int i = 1; i <= 5; ++i)
            parts.append(request.Lines[i]);
        while (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        return parts.join(QLatin1Char('|'));
    }
    case PromptHelpNote:
        return request.HelpText;
    // Every other kind is matched by its first line alone.
    default:
        return request.Lines[1];
    }
}

ScriptedPrompts::ScriptedPrompts()
{
    SetPromptAnswerer(this);
    SetFileDialogAnswerer(this);
}

ScriptedPrompts::~ScriptedPrompts()
{
    SetPromptAnswerer(nullptr);
    SetFileDialogAnswerer(nullptr);
    // Once the test has checked done() or failure(), the destructor stays silent.
    if (m_checked)
        return;
    QString why = m_failure;
    // With 3 steps and 1 used, this reports "2 expected request(s) were not asked" and names step
    // index 1.
    if (why.isEmpty() && m_used < m_steps.size())
        why = QStringLiteral("%1 expected request(s) were not asked, the first: %2: %3")
                  .arg(m_steps.size() - m_used)
                  .arg(kindName(m_steps[m_used].kind), m_steps[m_used].text);
    if (why.isEmpty())
        return;
    qWarning().noquote() << "ScriptedPrompts:" << why;
    // Skipped when the test has already failed, so no second failure is reported on top of the
    // first.
    if (testRunning() && !QTest::currentTestFailed())
        QTest::qFail(qPrintable(QStringLiteral("ScriptedPrompts: ") + why), __FILE__, __LINE__);
}

ScriptedPrompts::Step &ScriptedPrompts::expect(int kind, const QString &text)
{
    Step s;
    s.kind = kind;
    s.text = text;
    m_steps.append(s);
    // The reference lets builders set pick, yes, escape or typed, and it stays valid only until
    // the next append.
    return m_steps.last();
}

ScriptedPrompts &ScriptedPrompts::choice(const QString &text, int pick)
{
    expect(PromptChoice, text).pick = pick;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::list(const QString &text)
{
    expect(PromptList, text);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::message(const QString &text)
{
    expect(PromptMessage, text);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::question(const QString &text, bool yes)
{
    expect(PromptQuestion, text).yes = yes;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::questionEscape(const QString &text)
{
    expect(PromptQuestion, text).escape = true;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::text(const QString &prompt, const QStringList &typed, bool escape)
{
    Step &s = expect(PromptText, prompt);
    s.typed = typed;
    s.escape = escape;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::helpNote(const QString &text)
{
    expect(PromptHelpNote, text);
    return *this;
}

ScriptedPrompts &ScriptedPrompts::box(const QString &text, bool yes)
{
    expect(100, text).yes = yes;
    return *this;
}

ScriptedPrompts &ScriptedPrompts::file(const QString &answer)
{
    // A null text makes the step match any title; the answer is kept as the single entry of typed.
    expect(101, QString()).typed = QStringList{answer};
    return *this;
}

bool ScriptedPrompts::done() const
{
    // done() is const but still marks the result as checked, which is why m_checked is mutable.
    m_checked = true;
    return m_failure.isEmpty() && m_used == m_steps.size();
}

void ScriptedPrompts::fail(const QString &why)
{
    // Failures accumulate, one per line.
    if (!m_failure.isEmpty())
        m_failure += QLatin1Char('\n');
    m_failure += why;
    qWarning().noquote() << "ScriptedPrompts:" << why;
}

ScriptedPrompts::Step *ScriptedPrompts::next(int kind, const QString &text)
{
    if (m_used >= m_steps.size()) {
        fail(QStringLiteral("unexpected request %1: %2").arg(kindName(kind), text));
        return nullptr;
    }
    Step &s = m_steps[m_used];
    // A null expected text is a wildcard, but an empty non-null one must match an empty request
    // text exactly.
    if (s.kind != kind || (!s.text.isNull() && s.text != text)) {
        fail(QStringLiteral("expected %1: %2\n                 but got %3: %4")
                 .arg(kindName(s.kind), s.text.isNull() ? QStringLiteral("<any>") : s.text,
                      kindName(kind), text));
        return nullptr;
    }
    // Only a match consumes a step; after a mismatch the same step is compared with the next
    // request.
    ++m_used;
    return &s;
}

void ScriptedPrompts::answerPrompt(TPromptRequest &request)
{
    // Recording happens before matching, so log and requests also hold unexpected requests.
    const QString text = PromptRequestText(request);
    requests.append(request);
    log.append(kindName(request.Kind) + QStringLiteral(": ") + text);
    const Step *s = next(request.Kind, text);
    switch (request.Kind) {
    case PromptChoice: {
        // A pick of 0, or no matching step, answers Esc.
        if (!s || s->pick == 0) {
            PromptActions::Escape();
            return;
        }
        PromptActions::PickLine(s->pick);
        // If Chosen differs from pick after PickLine, the line is reported as not shown and Esc
        // closes the prompt.
        if (request.Chosen != s->pick) {
            fail(QStringLiteral("choice %1 cannot be picked: line not shown").arg(s->pick));
            PromptActions::Escape();
        }
        return;
    }
    case PromptMessage:
        if (s)
            PromptActions::PressJa();
        else
            PromptActions::Escape();
        return;
    case PromptQuestion:
        if (!s || s->escape)
            PromptActions::Escape();
        else if (s->yes)
            PromptActions::PressJa();
        else
            PromptActions::PressNej();
        return;
    case PromptText: {
        if (!s) {
            PromptActions::Escape();
            return;
        }
        // Entries are typed in order; EnterText returning true means the dialog closed. With
        // escape, the last entry is replaced by Esc, so typed {"a","b"} types "a" and then presses
        // Esc.
        for (int i = 0; i < s->typed.size(); ++i) {
            const bool last = i == s->typed.size() - 1;
            if (last && s->escape) {
                PromptActions::Escape();
                return;
            }
            if (PromptActions::EnterText(s->typed.at(i))) {
                if (!last)
                    fail(QStringLiteral("text entry \"%1\" closed the dialog, %2 entr(y/ies) "
                                        "left unused")
                             .arg(s->typed.at(i))
                             .arg(s->typed.size() - 1 - i));
                return;
            }
        }
        // Reachable with escape set only when typed is empty, since otherwise the last iteration
        // already returned.
        if (s->escape) { // nothing typed, only Esc
            PromptActions::Escape();
            return;
        }
        // Typing every entry without the dialog closing counts as a failure.
        fail(QStringLiteral("text entry \"%1\" is still open after every typed entry").arg(text));
        PromptActions::Escape();
        return;
    }
    default: // the timed list and the help note are only recorded
        return;
    }
}

bool ScriptedPrompts::answerMessageBox(const MessageBoxRequest &box)
{
    log.append(QStringLiteral("box: ") + box.text);
    boxes.append(box);
    const Step *s = next(100, box.text);
    // An unexpected box is answered false.
    return s ? s->yes : false;
}

QString ScriptedPrompts::answerFileDialog(const FileDialogRequest &request)
{
    log.append(QStringLiteral("file: ") + request.title);
    fileDialogs.append(request);
    const Step *s = next(101, request.title);
    // value(0) yields an empty string when typed is empty, the same answer an unexpected dialog
    // gets.
    return s ? s->typed.value(0) : QString();
}
