/*
 * Builds and reads the two forms shown beside the tree for the current person: a counts form
 * asking how many children or siblings, then a details form with name, dates, occupation,
 * relatives and one field per counted child and sibling. showCountsForm, takeCounts and
 * showDetailsForm are meant to run in that order: takeCounts stores the counts that
 * showDetailsForm turns into extra columns. The session's counts-step flag tells addField and
 * fieldKeyDown which form is up. Each field's FieldTag says what it holds, and checkFields,
 * details, names and ownName read the fields back by that tag.
 */
#include "DetailFormsPanel.h"

#include "GedcomDate.h"
#include "Hrut.h"
#include "KvWidgets.h"
#include "Names.h"
#include "Session.h"
#include "Win1252.h"

#include <QTimer>

namespace
{

int kindOf(const QStandardItem *node)
{
    // A null node has kind 0, so callers may pass a missing first child.
    return node ? kv::SplitImageIndex(kv::FamilyTree::imageIndexOf(node)).kind : 0;
}

// The number of persons of a heading (the mother and father headings beside a person do
// not count).
int personsUnder(const QStandardItem *heading)
{
    // Only children with an image index above 0 count; for example, a heading with three children
    // where one has index 0 gives 2.
    int n = 0;
    for (int r = 0; r < heading->rowCount(); ++r)
        n += kv::FamilyTree::imageIndexOf(heading->child(r)) > 0 ? 1 : 0;
    return n;
}

} // namespace

TDetailFormsPanel::TDetailFormsPanel(TSession &session, QWidget *host)
    : QObject(host), m_session(session), m_host(host)
{
    setObjectName(QStringLiteral("DetailFormsPanel"));
}

TLabeledEdit *TDetailFormsPanel::addField(const QString &label, int tag, int x, int y, int width)
{
    auto *field = new TLabeledEdit(label, m_host);
    // The object name carries the field's position in m_fields at creation.
    field->setObjectName(QStringLiteral("Edarr%1").arg(m_fields.size()));
    field->FieldTag = tag;
    // The counts step must already be set by the caller, since it decides here whether the field
    // accepts digits only.
    field->DigitsOnly = m_session.state().CountsStep();
    if (width > 0)
        field->resize(width, field->height());
    field->placeAt(x, y);
    field->onKeyDown = [this](TLabeledEdit *f, int key) { fieldKeyDown(f, key); };
    field->show();
    m_fields.append(field);
    return field;
}

void TDetailFormsPanel::clear()
{
    // Fields are deleted at once and m_fields emptied, so every index into it is stale after this.
    for (TLabeledEdit *field : std::as_const(m_fields))
        delete field;
    m_fields.clear();
}

void TDetailFormsPanel::showCountsForm(QPoint at)
{
    // The flag is set before any field exists so that addField makes them digits-only.
    m_session.setCountsStep(true);
    m_childCount = 0;
    m_siblingCount = 0;
    clear();
    const kv::LabelNames names =
        kv::LabelNamesFor(m_session.state().CurrentName(), m_session.state().CurrentNameGenitive());
    int y = at.y();
    QStringList labels;
    // The root asks for both counts in two fields; a node of kind 3 or more asks only for
    // siblings, any other node only for children.
    if (m_session.state().CurrentNodeIndex() == 0) {
        labels << names.genitive + QStringLiteral(" antal barn")
               << names.genitive + QStringLiteral(" antal Syskon");
    } else if (m_session.state().NodeKind() >= 3) {
        labels << names.genitive + QStringLiteral(" syskon");
    } else {
        labels << names.genitive + QStringLiteral(" barn");
    }
    for (const QString &label : labels) {
        TLabeledEdit *field = addField(label, 0, at.x(), y, 60);
        y += 2 * field->height() + 5;
    }

    // Relatives already in the tree prefill the counts; m_childCount and m_siblingCount take those
    // numbers until takeCounts replaces them.
    const QStandardItem *person = m_session.tree().nodeAt(m_session.state().CurrentNodeIndex());
    for (int r = 0; person && r < person->rowCount(); ++r) {
        const QStandardItem *heading = person->child(r);
        for (int c = 0; c < heading->rowCount(); ++c) {
            const int kind = kindOf(heading->child(c));
            if (kind == kv::KindChild) {
                m_childCount = personsUnder(heading);
                m_fields[0]->setText(QString::number(m_childCount));
            } else if (kind == kv::KindSibling) {
                m_siblingCount = personsUnder(heading);
                // At the root the sibling count belongs to the second field, elsewhere to the only
                // one.
                m_fields[m_session.state().CurrentNodeIndex() == 0 ? 1 : 0]->setText(
                    QString::number(m_siblingCount));
            }
        }
    }
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::TabFocusReason);
}

bool TDetailFormsPanel::takeCounts()
{
    auto countIn = [this](int field, int *out) {
        const QString text =
            field < m_fields.size() ? m_fields[field]->text().trimmed() : QString();
        bool ok = true;
        // An empty field counts as 0. For example "12" gives 12, while "-1", "x" or anything above
        // MaxCount is refused with a message and the field gets focus.
        const int value = text.isEmpty() ? 0 : text.toInt(&ok);
        if (!ok || value < 0 || value > MaxCount) {
            ShowMessage(QStringLiteral("\"%1\" går inte att använda som antal.\n\r"
                                       "Skriv ett antal från 0 till %2.")
                            .arg(text)
                            .arg(MaxCount));
            if (field < m_fields.size())
                m_fields[field]->setFocus(Qt::TabFocusReason);
            return false;
        }
        *out = value;
        return true;
    };
    // The members are written only after every field has passed, so a refusal leaves the previous
    // counts and the form untouched.
    int children = 0;
    int siblings = 0;
    if (m_session.state().NodeKind() < 3) {
        if (!countIn(0, &children))
            return false;
        if (m_session.state().CurrentNodeIndex() == 0 && !countIn(1, &siblings))
            return false;
    } else if (!countIn(0, &siblings)) {
        return false;
    }
    m_childCount = children;
    m_siblingCount = siblings;
    m_session.setCountsStep(false);
    // Success ends the counts step and removes its fields; the caller is expected to show the
    // details form next.
    clear();
    return true;
}

void TDetailFormsPanel::showDetailsForm(QPoint at)
{
    m_session.setCountsStep(false);
    clear();
    const int y0 = at.y();
    int x = at.x();
    int y = y0;
    const kv::LabelNames names =
        kv::LabelNamesFor(m_session.state().CurrentName(), m_session.state().CurrentNameGenitive());
    const QFontMetrics fm(m_host->font());
    // widest starts at 130 and grows with each measured label, and later sets how far each extra
    // column stands to the right.
    int widest = 130;
    auto measure = [&](const QString &text) {
        widest = qMax(widest, fm.horizontalAdvance(text));
        return text;
    };
    auto place = [&](const QString &label, int tag) {
        TLabeledEdit *field = addField(label, tag, x, y);
        y += 2 * field->height() + 5;
        return field;
    };

    // The root has both a spouse field and parent fields; otherwise child and sibling nodes get a
    // spouse field and nodes of spouse kind or above get parent fields.
    const bool root = m_session.state().CurrentNodeIndex() == 0;
    const bool hasSpouse = root || m_session.state().NodeKind() == kv::KindChild ||
                           m_session.state().NodeKind() == kv::KindSibling;
    const bool hasParents = root || m_session.state().NodeKind() >= kv::KindSpouse;
    const kv::PersonDetails details =
        m_session.tree().detailsAt(m_session.state().CurrentNodeIndex());

    // Each field takes no more than its room in the node table holds, so nothing typed is
    // cut away silently when it is stored.
    const auto stored = [&](const QString &label, const QString &value, int room) {
        TLabeledEdit *field = place(measure(label), 0);
        field->setMaxLength(room);
        field->setText(value);
        return field;
    };
    // The person's own name first: a name typed wrong is mended where the person is.
    TLabeledEdit *own = place(measure(QStringLiteral("Namn")), OwnNameTag);
    // The own-name field comes first, so it takes focus at the end of this method.
    own->setObjectName(QStringLiteral("EgetNamn"));
    own->setText(m_session.state().CurrentName());
    for (TLabeledEdit *date :
         {stored(names.plain + QStringLiteral(" född den"), details.born, kv::BornRoom),
          stored(names.plain + QStringLiteral(" dog den ??"), details.died, kv::DiedRoom)}) {
        // Any text is kept as typed; one that no other program can read as a date is shown
        // as such while it is typed, so that the family can write it otherwise if it likes.
        const QString hint = QStringLiteral("t.ex. 1952-03-14 eller ca 1850");
        date->setPlaceholderText(hint);
        // The whole hint shows; the columns to the right stand clear of the wider field.
        const int hintWidth = QFontMetrics(date->font()).horizontalAdvance(hint) + 14;
        widest = qMax(widest, hintWidth);
        if (date->width() < hintWidth)
            date->resize(hintWidth, date->height());
        // A date counts as unreadable when ConvertDate leaves a phrase; the field turns orange
        // with a tooltip, but the text is still accepted.
        const auto mark = [date](const QString &text) {
            const bool unread = !kv::ConvertDate(text).phrase.isEmpty();
            date->setProperty("unreadableDate", unread);
            date->setStyleSheet(unread ? QStringLiteral("QLineEdit { background: #ffe0b0; }")
                                       : QString());
            date->setToolTip(unread ? QStringLiteral("Kan inte läsas som ett datum av andra "
                                                     "släktprogram. Det sparas ändå som det står.")
                                    : QString());
        };
        // The field itself is the connection's context, so the connection goes when the field is
        // deleted; the direct call marks the prefilled text.
        QObject::connect(date, &QLineEdit::textChanged, date, mark);
        mark(date->text());
    }
    stored(names.genitive + QStringLiteral(" yrke"), details.occupation, kv::OccupationRoom);
    TLabeledEdit *spouse = nullptr;
    TLabeledEdit *mother = nullptr;
    TLabeledEdit *father = nullptr;
    if (hasSpouse)
        spouse = place(measure(names.plain + QStringLiteral(" gift med/Sambo")), 3);
    if (hasParents) {
        mother = place(measure(names.genitive + QStringLiteral(" mor")), 4);
        father = place(measure(names.genitive + QStringLiteral(" far")), 5);
    }
    QList<TLabeledEdit *> childFields;
    QList<TLabeledEdit *> siblingFields;
    for (int i = 1; i <= m_childCount; ++i) {
        // The first child opens a new column right of everything measured so far; measuring the
        // label with 10 leaves room for two-digit numbers.
        if (i == 1) {
            measure(names.genitive + QStringLiteral(" barn10"));
            x += widest + 10;
            y = y0;
        }
        childFields << place(names.genitive + QStringLiteral(" barn%1").arg(i), 1);
    }
    for (int i = 1; i <= m_siblingCount; ++i) {
        // The sibling column opens right of the child column in the same way, since widest already
        // includes that column's labels.
        if (i == 1) {
            measure(names.genitive + QStringLiteral(" syskon10"));
            x += widest + 10;
            y = y0;
        }
        siblingFields << place(names.genitive + QStringLiteral(" syskon%1").arg(i), 2);
    }

    // Relatives already in the tree fill their fields.
    QStandardItem *person = m_session.tree().nodeAt(m_session.state().CurrentNodeIndex());
    if (root) {
        for (int row = 1; row <= 2; ++row) {
            // At the root, top-level rows 1 and 2 hold the parents, and the kind of each first
            // child decides whether it fills the mother or the father field.
            const QStandardItem *top = m_session.tree().model()->item(row);
            if (!top || !top->child(0))
                continue;
            const QStandardItem *first = top->child(0);
            (kindOf(first) == kv::KindMother ? mother : father)->setText(first->text());
        }
    }
    if (person && person->rowCount() > 0) {
        for (int r = 0; r < person->rowCount(); ++r) {
            const QStandardItem *heading = person->child(r);
            // Each heading's kind is taken from its first child; matching children then fill the
            // fields in order until the fields run out.
            const int kind = kindOf(heading->child(0));
            if (kind == kv::KindChild || kind == kv::KindSibling) {
                QList<TLabeledEdit *> &fields = kind == kv::KindChild ? childFields : siblingFields;
                int filled = 0;
                for (int c = 0; c < heading->rowCount() && filled < fields.size(); ++c) {
                    if (kindOf(heading->child(c)) == kind)
                        fields[filled++]->setText(heading->child(c)->text());
                }
            } else if (kind == kv::KindSpouse && spouse) {
                spouse->setText(heading->child(0)->text());
            }
        }
        if (!root) {
            // For a non-root node the parents are read from the headings of the node just before
            // it.
            const QStandardItem *before =
                m_session.tree().nodeAt(m_session.state().CurrentNodeIndex() - 1);
            for (int r = 0; before && r < before->rowCount(); ++r) {
                const QStandardItem *heading = before->child(r);
                const int kind = kindOf(heading->child(0));
                if (kind == kv::KindMother && mother)
                    mother->setText(heading->child(0)->text());
                else if (kind == kv::KindFather && father)
                    father->setText(heading->child(0)->text());
            }
        }
    }
    if (!m_fields.isEmpty())
        m_fields.first()->setFocus(Qt::TabFocusReason);
}

void TDetailFormsPanel::fieldKeyDown(TLabeledEdit *field, int key)
{
    const int at = m_fields.indexOf(field);
    if (at < 0)
        return;
    auto firstWithTag = [this](int tag) -> TLabeledEdit * {
        // The last field is never tested but is returned when no other field has the tag.
        for (int i = 0; i + 1 < m_fields.size(); ++i) {
            if (m_fields[i]->FieldTag == tag)
                return m_fields[i];
        }
        return m_fields.last();
    };
    // groups counts the child and sibling columns present; without either, Left and Right do
    // nothing.
    const int groups = (m_childCount >= 1 ? 1 : 0) + (m_siblingCount > 0 ? 1 : 0);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Enter in the last count is " Fortsätt ", as in any form that asks for a few numbers.
        if (m_session.state().CountsStep() && at + 1 == m_fields.size()) {
            // Deferred so the key event finishes first; the check is repeated because the counts
            // step may have ended before the timer fires.
            QTimer::singleShot(0, this, [this] {
                if (m_session.state().CountsStep() && !m_fields.isEmpty())
                    Q_EMIT goOnRequested();
            });
            break;
        }
        [[fallthrough]];
    case Qt::Key_Down:
        if (at + 1 < m_fields.size())
            m_fields[at + 1]->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Up:
        if (at > 0)
            m_fields[at - 1]->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Left:
        if (m_session.state().CountsStep() || groups < 1)
            break;
        // Left moves from a child field to the first untagged field and from a sibling field to
        // the first child field.
        if (field->FieldTag == 1)
            firstWithTag(0)->setFocus(Qt::TabFocusReason);
        else if (field->FieldTag == 2)
            firstWithTag(1)->setFocus(Qt::TabFocusReason);
        break;
    case Qt::Key_Right:
        if (m_session.state().CountsStep() || groups < 1)
            break;
        // Right moves from a child field to the first sibling field and from any non-sibling field
        // to the first child field; for example, with two children and no siblings, Right on the
        // first child falls back to the last field.
        if (field->FieldTag == 1)
            firstWithTag(2)->setFocus(Qt::TabFocusReason);
        else if (field->FieldTag != 2)
            firstWithTag(1)->setFocus(Qt::TabFocusReason);
        break;
    default:
        break;
    }
}

bool TDetailFormsPanel::checkFields()
{
    for (TLabeledEdit *field : std::as_const(m_fields)) {
        QChar bad;
        QString refusal;
        // The first failing field stops the check with a message and focus; the checks run in the
        // order written, Windows-1252 first.
        if (!kv::fitsWin1252(field->text(), &bad))
            refusal = kv::win1252RefusalMessage(bad);
        else if (field->FieldTag != 0 && field->text().contains(QChar(0x00DB)))
            refusal = QStringLiteral("Tecknet \"Û\" kan inte stå i ett namn i släktträdet.");
        else if (field->FieldTag == OwnNameTag && field->text().trimmed().isEmpty())
            refusal = QStringLiteral("Skriv ett namn. Ska personen bort, så klicka på "
                                     "\"Ta bort\" i stället.");
        if (!refusal.isEmpty()) {
            ShowMessage(refusal);
            field->setFocus(Qt::TabFocusReason);
            return false;
        }
    }
    return true;
}

kv::PersonDetails TDetailFormsPanel::details() const
{
    // Born, died and occupation are the fields without a tag, in that order.
    QStringList texts;
    // Only the details form gives born, died and occupation tag 0; the counts fields also have tag
    // 0, so the result is meaningful only while the details form is shown.
    for (const TLabeledEdit *field : m_fields) {
        if (field->FieldTag == 0)
            texts << field->text();
    }
    // With fewer than three untagged fields the missing ones come back empty.
    while (texts.size() < 3)
        texts << QString();
    return {texts[0], texts[1], texts[2]};
}

QList<kv::NameField> TDetailFormsPanel::names() const
{
    QList<kv::NameField> names;
    for (const TLabeledEdit *field : m_fields) {
        // Only fields whose tag lies between KindChild and KindFather are returned, empty texts
        // included.
        if (field->FieldTag >= kv::KindChild && field->FieldTag <= kv::KindFather)
            names << kv::NameField{field->FieldTag, field->text()};
    }
    return names;
}

QString TDetailFormsPanel::ownName() const
{
    for (const TLabeledEdit *field : m_fields) {
        if (field->FieldTag == OwnNameTag)
            return field->text().trimmed();
    }
    // No own-name field, as in the counts form, gives an empty name.
    return QString();
}
