/*
 * Builds a tree of GedNode from the bytes by keeping a stack of the lines still open at each
 * level, and folds CONT and CONC lines into the value of the line above them. It then walks every
 * record to check that each pointer resolves to a record of the right kind. Finally it checks that
 * the links written on persons and the links written on families agree. GedFile owns the nodes
 * through shared pointers, so the raw pointers in byXref and those handed out by child, all and
 * recordsOf stay valid as long as any copy of the records list exists. PlainName and FamilyShapes
 * reduce a parsed file to text, so two files can be compared.
 */
#pragma once
// Reads a GEDCOM file back the way an importing program does: line by line, levels,
// cross-references, CONT/CONC joined. Every structural fault it finds goes to `errors`,
// so a test can say exactly which line broke which rule.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

// A single line together with its substructures; level, xref, tag and value come straight from the
// line, and children keep file order.
struct GedNode {
    int level = 0;
    QString xref; // without @
    QString tag;
    QString value; // CONT/CONC joined; escaped @@ left as written
    int line = 0;
    QList<std::shared_ptr<GedNode>> children;

    // Gives the first child with the tag and ignores any later ones; nullptr when there is none.
    const GedNode *child(const QString &t) const
    {
        for (const auto &c : children) {
            if (c->tag == t)
                return c.get();
        }
        return nullptr;
    }
    QList<const GedNode *> all(const QString &t) const
    {
        QList<const GedNode *> out;
        for (const auto &c : children) {
            if (c->tag == t)
                out << c.get();
        }
        return out;
    }
    QString childValue(const QString &t) const
    {
        const GedNode *c = child(t);
        return c ? c->value : QString();
    }
    // The value as a pointer: "I1" for "@I1@", empty otherwise.
    QString pointer() const
    {
        // The whole value must be one @…@ with no @ inside it, so "@I1@ text" and "@@I1@@" both
        // give an empty result.
        static const QRegularExpression re(QStringLiteral("^@([^@]+)@$"));
        const auto m = re.match(value);
        return m.hasMatch() ? m.captured(1) : QString();
    }
};

struct GedFile {
    QList<std::shared_ptr<GedNode>> records;
    QHash<QString, const GedNode *> byXref;
    QStringList errors;
    // Counted in raw bytes per line, including the '\n' and any '\r', so "0 HEAD\r\n" counts 8.
    int longestLineBytes = 0;

    QList<const GedNode *> recordsOf(const QString &tag) const
    {
        QList<const GedNode *> out;
        for (const auto &r : records) {
            if (r->tag == tag)
                out << r.get();
        }
        return out;
    }
    // The first record, whatever its tag; ParseGedcom reports separately when it is not HEAD.
    const GedNode *head() const { return records.isEmpty() ? nullptr : records.first().get(); }
};

inline GedFile ParseGedcom(QByteArray bytes, bool concAllowed)
{
    GedFile file;
    // Without this, the BOM would stand before the first "0" and that line would fail the line
    // pattern.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    const QString text = QString::fromUtf8(bytes);
    // Invalid sequences decode to U+FFFD, so re-encoding differs from the input; reported once,
    // and parsing still goes on from the raw bytes.
    if (text.toUtf8() != bytes)
        file.errors << QStringLiteral("not valid UTF-8");
    // Level is 0 or 1–99 with no leading zero, then an optional @xref@, a tag, and an optional
    // value after a single space; "1 BIRT" gives an empty value.
    static const QRegularExpression lineRe(
        QStringLiteral("^(0|[1-9][0-9]?) (?:@([A-Za-z0-9_]+)@ )?([A-Za-z0-9_]+)(?: (.*))?$"));
    QList<QByteArray> lines = bytes.split('\n');
    // Only the empty piece after a final newline is dropped; a blank line inside the file is
    // reported as malformed.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    // stack[k] is the latest node at level k, so the stack's size is one more than the deepest
    // open level, and a new line may be at most that deep.
    QList<GedNode *> stack;
    for (int i = 0; i < lines.size(); ++i) {
        QByteArray raw = lines[i];
        // Measured before the '\r' is chopped, so CRLF files count the carriage return too.
        file.longestLineBytes = qMax(file.longestLineBytes, int(raw.size()) + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const auto m = lineRe.match(QString::fromUtf8(raw));
        if (!m.hasMatch()) {
            file.errors
                << QStringLiteral("line %1 malformed: %2").arg(i + 1).arg(QString::fromUtf8(raw));
            continue;
        }
        const int level = m.captured(1).toInt();
        const QString tag = m.captured(3);
        const QString value = m.captured(4);
        // After "0 HEAD" the stack has size 1, so a following "2 VERS" is reported and skipped;
        // the stack is unchanged.
        if (level > stack.size()) {
            file.errors << QStringLiteral("line %1 jumps to level %2").arg(i + 1).arg(level);
            continue;
        }
        if (tag == QLatin1String("CONT") || tag == QLatin1String("CONC")) {
            // A continuation must be exactly one level below the latest line, so stack.size()
            // equals its level and stack[level-1] is that line.
            if (level == 0 || level != stack.size()) {
                file.errors
                    << QStringLiteral("line %1: %2 not right under its line").arg(i + 1).arg(tag);
                continue;
            }
            // The CONC is still joined after the error, so the value reads the same either way.
            if (tag == QLatin1String("CONC") && !concAllowed)
                file.errors << QStringLiteral("line %1: CONC in a version without it").arg(i + 1);
            GedNode *owner = stack[level - 1];
            if (!owner->children.isEmpty())
                file.errors
                    << QStringLiteral("line %1: %2 after a substructure").arg(i + 1).arg(tag);
            // CONT starts a new line and CONC joins directly: "Sommaren" plus CONC "1960" gives
            // "Sommaren1960", and any spaces at the edges of the value are kept as written.
            owner->value +=
                (tag == QLatin1String("CONT") ? QStringLiteral("\n") : QString()) + value;
            continue;
        }
        auto node = std::make_shared<GedNode>();
        node->level = level;
        node->xref = m.captured(2);
        node->tag = tag;
        node->value = value;
        node->line = i + 1;
        // Drops deeper ancestors, so a sibling replaces the previous node at its level before
        // being pushed.
        stack.resize(level);
        if (level == 0) {
            file.records << node;
            if (!node->xref.isEmpty()) {
                // The duplicate is reported and the later record then replaces the earlier one in
                // byXref.
                if (file.byXref.contains(node->xref))
                    file.errors << QStringLiteral("xref @%1@ defined twice").arg(node->xref);
                file.byXref.insert(node->xref, node.get());
            }
        } else {
            // The line is still attached as a child after the error, so later checks see it.
            if (!node->xref.isEmpty())
                file.errors << QStringLiteral("line %1: xref below level 0").arg(i + 1);
            stack.last()->children << node;
        }
        stack << node.get();
    }
    // An empty file gets both of these errors.
    if (file.records.isEmpty() || file.records.first()->tag != QLatin1String("HEAD"))
        file.errors << QStringLiteral("no HEAD first");
    if (file.records.isEmpty() || file.records.last()->tag != QLatin1String("TRLR"))
        file.errors << QStringLiteral("no TRLR last");

    // Every pointer resolves, to a record of the kind its tag names.
    static const QHash<QString, QString> targetKind = {
        {QStringLiteral("FAMS"), QStringLiteral("FAM")},
        {QStringLiteral("FAMC"), QStringLiteral("FAM")},
        {QStringLiteral("HUSB"), QStringLiteral("INDI")},
        {QStringLiteral("WIFE"), QStringLiteral("INDI")},
        {QStringLiteral("CHIL"), QStringLiteral("INDI")},
        {QStringLiteral("OBJE"), QStringLiteral("OBJE")},
        {QStringLiteral("SUBM"), QStringLiteral("SUBM")},
        {QStringLiteral("NOTE"), QStringLiteral("NOTE")},
    };
    // Held in std::function so the lambda can call itself for the children.
    std::function<void(const GedNode *)> check = [&](const GedNode *n) {
        const QString target = n->pointer();
        // Only lines below level 0 are checked; a pointer under a tag not in targetKind only has
        // to resolve, whatever its kind.
        if (n->level > 0 && !target.isEmpty()) {
            const GedNode *r = file.byXref.value(target);
            if (!r)
                file.errors << QStringLiteral("line %1: @%2@ not defined").arg(n->line).arg(target);
            else if (targetKind.contains(n->tag) && r->tag != targetKind.value(n->tag))
                file.errors << QStringLiteral("line %1: %2 points to a %3")
                                   .arg(n->line)
                                   .arg(n->tag, r->tag);
        } else if (n->level > 0 && targetKind.contains(n->tag) && n->tag != QLatin1String("NOTE") &&
                   n->tag != QLatin1String("OBJE")) {
            // NOTE and OBJE may carry inline text instead of a pointer; the other listed tags must
            // point.
            file.errors << QStringLiteral("line %1: %2 without a pointer").arg(n->line).arg(n->tag);
        }
        for (const auto &c : n->children)
            check(c.get());
    };
    for (const auto &r : file.records)
        check(r.get());

    // FAMS/FAMC of every person and HUSB/WIFE/CHIL of every family match each other.
    QSet<QString> fromPersons, fromFamilies;
    // Both sides write a link as the same string, e.g. "S I1 F1" from FAMS @F1@ on I1 and from
    // HUSB @I1@ on F1, so the set differences below name the one-sided links; a link written twice
    // counts once.
    for (const GedNode *indi : file.recordsOf(QStringLiteral("INDI"))) {
        for (const GedNode *f : indi->all(QStringLiteral("FAMS")))
            fromPersons << QStringLiteral("S %1 %2").arg(indi->xref, f->pointer());
        for (const GedNode *f : indi->all(QStringLiteral("FAMC")))
            fromPersons << QStringLiteral("C %1 %2").arg(indi->xref, f->pointer());
    }
    for (const GedNode *fam : file.recordsOf(QStringLiteral("FAM"))) {
        for (const QString &role : {QStringLiteral("HUSB"), QStringLiteral("WIFE")}) {
            for (const GedNode *p : fam->all(role))
                fromFamilies << QStringLiteral("S %1 %2").arg(p->pointer(), fam->xref);
        }
        for (const GedNode *c : fam->all(QStringLiteral("CHIL")))
            fromFamilies << QStringLiteral("C %1 %2").arg(c->pointer(), fam->xref);
    }
    for (const QString &s : fromPersons - fromFamilies)
        file.errors << QStringLiteral("person link without family link: ") + s;
    for (const QString &s : fromFamilies - fromPersons)
        file.errors << QStringLiteral("family link without person link: ") + s;
    return file;
}

// A person's name without the surname slashes, as the user would read it.
inline QString PlainName(const GedNode *indi)
{
    // Reached when byXref.value misses an unresolved pointer and returns nullptr.
    if (!indi)
        return QStringLiteral("?");
    QString name = indi->childValue(QStringLiteral("NAME"));
    // "Åsa /Lindqvist/" becomes "Åsa Lindqvist"; simplified also squeezes the double space a
    // removed empty surname would leave.
    name.remove(QLatin1Char('/'));
    return name.simplified();
}

// Each family as "partner names | child names", names sorted, for comparing two files.
inline QStringList FamilyShapes(const GedFile &file)
{
    QStringList out;
    for (const GedNode *fam : file.recordsOf(QStringLiteral("FAM"))) {
        QStringList partners, children;
        for (const QString &role : {QStringLiteral("HUSB"), QStringLiteral("WIFE")}) {
            for (const GedNode *p : fam->all(role))
                partners << PlainName(file.byXref.value(p->pointer()));
        }
        for (const GedNode *c : fam->all(QStringLiteral("CHIL")))
            children << PlainName(file.byXref.value(c->pointer()));
        // Sorting both lists and then the whole output makes record order and member order
        // irrelevant, e.g. "Bo+Åsa | Anna Maria,Per".
        partners.sort();
        children.sort();
        out << partners.join(QLatin1Char('+')) + QStringLiteral(" | ") +
                   children.join(QLatin1Char(','));
    }
    out.sort();
    return out;
}
