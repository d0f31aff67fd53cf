// Lists: the list table and its overrides (\ls, \ilvl), the older numbering (\pn), and
// the QTextLists that paragraphs join.

#include "RtfReaderPrivate.h"

#include <algorithm>

namespace kv::rtf
{

// The list table and its overrides, and a paragraph's place in a list.
bool Reader::listKeyword(const KwEntry *e, int param)
{
    State &s = st();
    switch (e->kw) {
    case KwLs:
        // In the override table \ls sets the override's number; elsewhere it sets the paragraph's
        // list, a negative value meaning none.
        if (s.dest == Dest::ListOverride)
            m_overrideLs = param;
        else
            s.para.ls = qMax(0, param);
        break;
    case KwIlvl:
        // Clamped to levels 0 to 8, the same nine levels a list definition may hold.
        s.para.ilvl = quint8(qBound(0, param, 8));
        break;
    case KwListtable:
        if (s.dest == Dest::Text) {
            s.dest = Dest::ListTable;
            m_listPending = false;
        }
        break;
    case KwListoverridetable:
        if (s.dest == Dest::Text)
            s.dest = Dest::ListOverride;
        break;
    case KwList:
        if (s.dest == Dest::ListTable) {
            // The definition read so far, if any, is committed before a new one starts.
            commitList();
            m_list = ListDef();
            m_listPending = true;
        }
        break;
    case KwListlevel:
        // At most nine levels; for any further \listlevel, its \levelnfc and the rest change the
        // ninth level.
        if (s.dest == Dest::ListTable && m_listPending && m_list.levels.size() < 9)
            m_list.levels.emplace_back();
        break;
    case KwLevelnfc:
        if (s.dest == Dest::ListTable && !m_list.levels.empty())
            m_list.levels.back().nfc = param;
        break;
    case KwLevelstartat:
        if (s.dest == Dest::ListTable && !m_list.levels.empty())
            m_list.levels.back().start = qBound(0, param, 32767);
        break;
    case KwLeveltext:
        if (s.dest == Dest::ListTable && !m_list.levels.empty()) {
            s.dest = Dest::LevelText;
            m_list.levels.back().text.clear();
        }
        break;
    case KwListid:
        if (s.dest == Dest::ListTable)
            m_list.id = param;
        else if (s.dest == Dest::ListOverride)
            m_overrideId = param;
        break;
    case KwListoverride:
        // Each override starts with both numbers cleared.
        if (s.dest == Dest::ListOverride)
            m_overrideLs = m_overrideId = 0;
        break;
    default:
        return false;
    }
    return true;
}

// The older numbering of a paragraph (\pn).
bool Reader::pnKeyword(const KwEntry *e, int param)
{
    State &s = st();
    switch (e->kw) {
    case KwPn:
        if (s.dest == Dest::Text) {
            s.dest = Dest::Pn;
            m_pn = ParaProps();
            // A \pn group starts as decimal numbering with no text around it.
            m_pn.pnStyle = QTextListFormat::ListDecimal;
            m_pnBefore.clear();
            m_pnAfter.clear();
        }
        break;
    case KwPnlvl:
        if (s.dest == Dest::Pn)
            m_pn.pnLevel = quint8(qBound(0, param - 1, 8));
        break;
    case KwPnlvlbody:
        m_pn.pnLevel = 0;
        break;
    case KwPnlvlblt:
        m_pn.pnLevel = 0;
        m_pn.pnStyle = QTextListFormat::ListDisc;
        break;
    case KwPnlvlcont:
        // Style 0 is what listFormat and attachList read as not in a list.
        m_pn.pnStyle = 0; // a paragraph of a list item without its own number
        break;
    case KwPnStyle:
        // The style comes from the keyword's table entry; a continuation or bullet already set is
        // kept.
        if (s.dest == Dest::Pn && m_pn.pnStyle != 0 && m_pn.pnStyle != QTextListFormat::ListDisc)
            m_pn.pnStyle = qint8(qint16(e->ch));
        break;
    case KwPnstart:
        m_pn.pnStart = qBound(0, param, 32767);
        break;
    case KwPntxta:
        if (s.dest == Dest::Pn)
            s.dest = Dest::PnAfter;
        break;
    case KwPntxtb:
        if (s.dest == Dest::Pn)
            s.dest = Dest::PnBefore;
        break;
    default:
        return false;
    }
    return true;
}

void Reader::commitPn()
{
    ParaProps &p = st().para;
    p.pnStyle = m_pn.pnStyle;
    p.pnLevel = m_pn.pnLevel;
    p.pnStart = m_pn.pnStart;
    // Text pairs are shared: an equal pair reuses its index, and after 256 distinct pairs a new
    // one is dropped, leaving pnText at -1.
    p.pnText = -1;
    if (!m_pnBefore.isEmpty() || !m_pnAfter.isEmpty()) {
        const std::pair<QString, QString> texts(m_pnBefore, m_pnAfter);
        auto it = std::find(m_pnTexts.begin(), m_pnTexts.end(), texts);
        if (it != m_pnTexts.end()) {
            p.pnText = int(it - m_pnTexts.begin());
        } else if (m_pnTexts.size() < 256) {
            p.pnText = int(m_pnTexts.size());
            m_pnTexts.push_back(texts);
        }
    }
}

void Reader::commitList()
{
    if (!m_listPending)
        return;
    m_listPending = false;
    // At most 1024 definitions are kept; further ones are dropped.
    if (m_listDefs.size() < 1024)
        m_listDefs.push_back(std::move(m_list));
    m_list = ListDef();
}

// The list format of a paragraph, and the key of the lists it continues; an invalid format
// for a paragraph in no list.
QTextListFormat Reader::listFormat(const ParaProps &p, qint64 *key) const
{
    QTextListFormat f;
    int style = 0, start = 1, level = 0;
    QString prefix, suffix;
    if (p.ls > 0) {
        level = p.ilvl;
        *key = qint64(p.ls) << 8 | level;
        const auto o = m_overrides.find(p.ls);
        const ListDef *def = nullptr;
        for (const ListDef &d : m_listDefs) {
            // An override maps the \ls number to a list id; without one, the number is matched
            // against list ids directly.
            if (o != m_overrides.end() ? d.id == o->second : d.id == p.ls) {
                def = &d;
                break;
            }
        }
        if (!def || def->levels.empty())
            return QTextListFormat();
        // A level beyond those defined uses the last one.
        const ListLevel &l = def->levels[std::min<size_t>(size_t(level), def->levels.size() - 1)];
        start = l.start;
        // The number text: its length, then the text with a character 0-8 where a level's
        // number goes. Ours is shown with its text around it; other levels' numbers are not.
        QString text = l.text;
        // The first character is the length and is dropped, as is a trailing ';'.
        if (!text.isEmpty())
            text.remove(0, 1);
        if (text.endsWith(u';'))
            text.chop(1);
        switch (l.nfc) {
        case 0:
            style = QTextListFormat::ListDecimal;
            break;
        case 1:
            style = QTextListFormat::ListUpperRoman;
            break;
        case 2:
            style = QTextListFormat::ListLowerRoman;
            break;
        case 3:
            style = QTextListFormat::ListUpperAlpha;
            break;
        case 4:
            style = QTextListFormat::ListLowerAlpha;
            break;
        case 255:
            return QTextListFormat(); // a level without a number
        case 23:
        default: {
            const char16_t c = text.isEmpty() ? 0x2022 : text.at(0).unicode();
            // Text starting with a level's number slot means a numbering not handled above, shown
            // as decimal; other levels choose a bullet by their first character, a missing text
            // counting as U+2022.
            if (l.nfc != 23 && !text.isEmpty() && text.at(0).unicode() < 9) {
                style = QTextListFormat::ListDecimal; // a numbering Qt does not know
            } else if (c == u'o' || c == 0x25E6 || c == 0xF06F || c == 0x25CB) {
                style = QTextListFormat::ListCircle;
            } else if (c == 0xF0A7 || c == 0x25AA || c == 0x25A0 || c == 0xA7 || c == 0xF0A8) {
                style = QTextListFormat::ListSquare;
            } else {
                style = QTextListFormat::ListDisc;
            }
            break;
        }
        }
        // Qt's numbered styles are ListDecimal and the values below it; the bullet styles lie
        // above.
        if (style <= QTextListFormat::ListDecimal) {
            // Example for level 1 with the text slot 0, '.', slot 1, ')': at is 2, the walk back
            // stops at 1 beside slot 0, so there is no prefix, and the suffix is ")".
            const qsizetype at = text.indexOf(QChar(ushort(level)));
            if (at >= 0) {
                qsizetype from = at;
                while (from > 0 && text.at(from - 1).unicode() >= 9)
                    --from;
                // Text before our number only when no other level's number comes first.
                if (from == 0)
                    prefix = text.left(at);
                qsizetype to = at + 1;
                while (to < text.size() && text.at(to).unicode() >= 9)
                    ++to;
                suffix = text.mid(at + 1, to - at - 1);
            } else {
                // A level text without this level's slot gets "." after the number.
                suffix = QStringLiteral(".");
            }
        }
    } else if (p.pnStyle != 0) {
        level = p.pnLevel;
        *key = qint64(1) << 40 | level;
        style = p.pnStyle;
        start = p.pnStart;
        if (p.pnText >= 0) {
            prefix = m_pnTexts[size_t(p.pnText)].first;
            suffix = m_pnTexts[size_t(p.pnText)].second;
        }
        // Bullets from \pn never show text around them.
        if (style == QTextListFormat::ListDisc) {
            prefix.clear();
            suffix.clear();
        }
    } else {
        return QTextListFormat();
    }
    f.setStyle(QTextListFormat::Style(style));
    f.setIndent(level + 1);
    if (style <= QTextListFormat::ListDecimal) {
        f.setNumberPrefix(prefix);
        f.setNumberSuffix(suffix);
        // The start goes in a custom property only when it is not 1, and sameList compares it too.
        if (start != 1)
            f.setProperty(RtfListStart, start);
    }
    return f;
}

namespace
{

bool sameList(const QTextListFormat &a, const QTextListFormat &b)
{
    return a.style() == b.style() && a.indent() == b.indent() &&
           a.numberPrefix() == b.numberPrefix() && a.numberSuffix() == b.numberSuffix() &&
           a.intProperty(RtfListStart) == b.intProperty(RtfListStart);
}

} // namespace

void Reader::attachList(const ParaProps &p)
{
    // A paragraph in no list ends every \pn list, keys from 1 << 40 up, while \ls lists continue
    // past it.
    if (p.ls <= 0 && p.pnStyle == 0) {
        // The old numbering counts only while its paragraphs follow each other.
        if (!m_lists.empty())
            m_lists.erase(m_lists.lower_bound(qint64(1) << 40), m_lists.end());
        return;
    }
    qint64 key = 0;
    const QTextListFormat f = listFormat(p, &key);
    if (!f.isValid())
        return;
    // A deeper level starts again after each item of a higher one.
    m_lists.erase(m_lists.upper_bound(key), m_lists.lower_bound((key | 0xff) + 1));
    auto it = m_lists.find(key);
    // An existing list is continued only with the same format; otherwise a new list replaces it
    // under the key.
    if (it != m_lists.end() && it->second && sameList(it->second->format(), f)) {
        it->second->add(m_cursor.block());
        return;
    }
    // Beyond 4096 tracked lists every one is forgotten, and later paragraphs start fresh lists.
    if (m_lists.size() > 4096)
        m_lists.clear();
    m_lists[key] = m_cursor.createList(f);
}

} // namespace kv::rtf
