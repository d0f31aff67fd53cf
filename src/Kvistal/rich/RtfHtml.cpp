// RTF to HTML a part at a time (see rtfToHtml in KvRtf.h).

#include "KvRtf.h"

#include <QTextDocument>

namespace kv
{

namespace
{

// A part's HTML as the whole document's has it: the head only with the first part, the end
// of the body only with the last, and between them the part's paragraphs.
QStringView partOfHtml(QStringView html, bool first, bool last)
{
    if (!first) {
        const qsizetype body = html.indexOf(u"<body");
        const qsizetype open = body < 0 ? -1 : html.indexOf(u'>', body);
        if (open >= 0)
            html = html.sliced(open + 1);
    }
    const QStringView end = u"</body></html>";
    if (!last && html.endsWith(end))
        html.chop(end.size());
    return html;
}

} // namespace

bool rtfToHtml(QByteArray &&rtf, const std::function<void(QStringView)> &out, int partCharacters,
               QString *error)
{
    QTextDocument doc;
    bool first = true;
    const bool ok = readRtfInParts(
        std::move(rtf), &doc, partCharacters,
        [&] {
            const QString html = doc.toHtml();
            out(partOfHtml(html, first, false));
            first = false;
        },
        error);
    const QString html = doc.toHtml();
    out(partOfHtml(html, first, true));
    return ok;
}

} // namespace kv
