/*
 * Exports a family as a static HTML album. ExportWebAlbum checks the target, loads the family, and
 * has AlbumWriter fill a hidden work folder beside the target; that folder is then renamed to the
 * target, or swapped with the album already there. AlbumWriter decides once, per person, whether
 * the whole person, only the name or nothing is shown. It writes the shared files first, then each
 * person's page with its anniversary pages, and the tree start page last, calling the progress
 * callback after each step so the export can be stopped. A marker file tells this program's albums
 * apart, and only folders carrying it are ever replaced, restored or removed.
 */
#include "WebAlbum.h"

#include "AtomicFile.h"
#include "DataFolder.h"
#include "GedcomDate.h"
#include "KvRtf.h"
#include "PhotoOrientation.h"
#include "WebAlbumFiles.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QImage>
#include <QImageReader>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QPainter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>

namespace kv
{

namespace
{

// Tells an album this program wrote from any other folder, which is never replaced.
const QString MarkerName = QStringLiteral("kvistal-webbalbum.txt");
// Only the marker file's existence is ever checked; the text is for people who open the folder.
const QByteArray MarkerText = "Webbalbum skrivet av Kvistal. Mappen skrivs om i sin helhet "
                              "vid nästa export.\n";

// Pictures are only ever shrunk into these boxes, keeping their shape: a 4000x3000 photo is stored
// at 1600x1200 with a 360x270 thumbnail.
const QSize ThumbnailBox(360, 270);
const QSize ScreenBox(1600, 1200);
const QSize PortraitBox(320, 400);
// Texts and pictures larger than these are not what the program writes; they are skipped.
constexpr qint64 MaxTextBytes = 64 * 1024 * 1024;
// Media files larger than this count as missing.
constexpr qint64 MaxPictureBytes = 256 * 1024 * 1024;

// Whole gives a full page, Name a page with only the name and relatives, and None no page, link or
// search entry.
enum class Shown { Whole, Name, None };

// Every text from the family that goes into HTML passes through here.
QString esc(const QString &text)
{
    return text.toHtmlEscaped();
}

// Named by the person's index in family.persons, so links agree as long as that order holds.
QString personPage(int p)
{
    return QStringLiteral("person-%1.html").arg(p);
}

// For example, person 3's first anniversary is "dag-3-0.html".
QString dayPage(int p, int e)
{
    return QStringLiteral("dag-%1-%2.html").arg(p).arg(e);
}

// The suffix of a media file kept for the copy: letters and digits only.
QString safeSuffix(const QString &file)
{
    // "Film.M-P4" gives "mp4". An empty result becomes "bin", and anything longer is cut to 8
    // characters.
    QString suffix = QFileInfo(file).suffix().toLower();
    suffix.remove(QRegularExpression(QStringLiteral("[^a-z0-9]")));
    return suffix.isEmpty() ? QStringLiteral("bin") : suffix.left(8);
}

// Swedish number format: 3145728 bytes gives "3,0 MB", and 1536 bytes rounds up to "2 kB". Even 0
// bytes shows as "1 kB".
QString sizeText(qint64 bytes)
{
    const QLocale sv(QLocale::Swedish, QLocale::Sweden);
    if (bytes >= 1024 * 1024)
        return sv.toString(bytes / (1024.0 * 1024.0), 'f', 1) + QStringLiteral(" MB");
    return sv.toString(qMax<qint64>(1, (bytes + 1023) / 1024)) + QStringLiteral(" kB");
}

// Takes the last free-standing four-digit number of the converted date's value, or of its phrase
// when the value is empty, so "mellan 1890 och 1895" gives 1895. A run of five digits does not
// match, and 0 means no year.
int bornYear(const QString &born)
{
    const GedcomDate date = ConvertDate(born);
    const QString text = date.value.isEmpty() ? date.phrase : date.value;
    static const QRegularExpression year(QStringLiteral("(?<!\\d)(\\d{4})(?!\\d)"));
    QRegularExpressionMatchIterator it = year.globalMatch(text);
    int found = 0;
    while (it.hasNext())
        found = it.next().captured(1).toInt();
    return found;
}

// Writes one album into m_dir. The family and request are held by reference and must outlive it,
// and write must be called once.
class AlbumWriter
{
public:
    AlbumWriter(const ExportFamilyData &family, const WebAlbumRequest &request,
                const QString &folder, const ExportProgress &progress)
        : m_family(family), m_request(request), m_dir(folder), m_progress(progress)
    {
        // today decides who may be living and the footer's date. A valid request.today overrides
        // the clock.
        m_today = request.today.isValid() ? request.today : QDate::currentDate();
        m_familyName = request.ownerFullName.trimmed();
        if (m_familyName.isEmpty() && !family.persons.isEmpty())
            m_familyName = family.persons.first().name;
        if (m_familyName.isEmpty())
            m_familyName = QStringLiteral("Släkten");
        // m_shown runs parallel to family.persons, and all person indexes below refer to both.
        for (const ExportPerson &person : family.persons)
            m_shown << shownOf(person);
    }

    // False when the progress said stop.
    bool write(WebAlbumSummary &summary)
    {
        // Kept so that writePerson, textHtml and writeEvent can add counts and missing files.
        m_summary = &summary;
        summary.missingFiles = m_family.missingFiles;
        // Matches the step calls: 2 for the shared files and the start page, 1 per shown person's
        // page, and for whole persons 1 per anniversary page plus 1 per media file. One whole
        // person with one event and two media gives 6.
        m_total = 2;
        for (int p = 0; p < m_family.persons.size(); ++p) {
            if (m_shown[p] == Shown::None)
                continue;
            m_total += 1;
            if (m_shown[p] == Shown::Whole) {
                for (const ExportEvent &event : m_family.persons[p].events)
                    m_total += 1 + event.media.size();
            }
        }
        // The folders must exist before writeFile puts files into them.
        for (const QString &sub :
             {QStringLiteral("filer"), QStringLiteral("bilder"), QStringLiteral("media")})
            EnsureFolder(m_dir.filePath(sub));
        if (m_request.originals)
            EnsureFolder(m_dir.filePath(QStringLiteral("original")));
        writeFile(QStringLiteral("filer/stil.css"), album::StyleSheet());
        writeFile(QStringLiteral("filer/album.js"), album::Script());
        writeFile(QStringLiteral("filer/personer.js"), searchIndex());
        if (!step())
            return false;
        for (int p = 0; p < m_family.persons.size(); ++p) {
            if (m_shown[p] == Shown::None) {
                ++summary.hidden;
                continue;
            }
            ++summary.persons;
            if (m_shown[p] == Shown::Name)
                ++summary.namesOnly;
            if (!writePerson(p))
                return false;
        }
        // The start page comes last, and the final step's answer decides whether the export counts
        // as stopped.
        writeFile(QStringLiteral("index.html"), startPage().toUtf8());
        return step();
    }

private:
    Shown shownOf(const ExportPerson &person) const
    {
        // Under Show, and for anyone judged not living, everything is shown; otherwise Names keeps
        // the name and Hide drops the person.
        if (m_request.living == LivingRule::Show || !MayBeLiving(person.details, m_today))
            return Shown::Whole;
        return m_request.living == LivingRule::Names ? Shown::Name : Shown::None;
    }

    bool step()
    {
        ++m_done;
        // With no callback the export never stops; otherwise the callback gets steps done and
        // steps in all, and false stops it.
        return !m_progress || m_progress(m_done, m_total);
    }

    void writeFile(const QString &relative, const QByteArray &bytes)
    {
        const QString path = m_dir.filePath(relative);
        QString why;
        if (!WriteFileAtomically(path, bytes, &why))
            throw DataError(
                FileErrorText(QStringLiteral("Kunde inte skriva webbalbumet"), path, why));
    }

    // Has no size bound; callers check readable first where a bound matters.
    void copyFile(const QString &from, const QString &relative)
    {
        const QString path = m_dir.filePath(relative);
        QFile in(from);
        AtomicFile out(path);
        if (!in.open(QIODevice::ReadOnly))
            throw DataError(
                FileErrorText(QStringLiteral("Kunde inte läsa"), from, in.errorString()));
        if (!out.open() || !out.writeFrom(in) || !out.commit())
            throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva webbalbumet"), path,
                                          out.errorString()));
    }

    // A media file that is a regular file of a size we accept; never a device or a pipe.
    static bool readable(const QString &file, qint64 limit)
    {
        const QFileInfo info(file);
        // A file of zero bytes also counts as not readable.
        return info.isFile() && info.size() > 0 && info.size() <= limit;
    }

    // The picture turned as marked and fitted into `box` (never enlarged); null when it
    // cannot be read.
    static QImage fitted(const QString &file, QSize box)
    {
        if (!readable(file, MaxPictureBytes))
            return QImage();
        QImageReader reader(file);
        const QSize seen = SeenSize(reader);
        // The size comes from SeenSize, and an empty or unknown size gives a null picture.
        if (!seen.isValid() || seen.isEmpty())
            return QImage();
        QSize size = seen;
        if (size.width() > box.width() || size.height() > box.height())
            size = seen.scaled(box, Qt::KeepAspectRatio);
        // expandedTo keeps at least 1x1, since shrinking a 5000x1 picture into the box could round
        // a side to 0.
        SetSeenScaledSize(reader, size.expandedTo(QSize(1, 1)));
        return reader.read();
    }

    static QByteArray jpeg(const QImage &image)
    {
        // Drawn over white in RGB32 and saved at quality 85, since JPEG keeps no transparency.
        QImage flat(image.size(), QImage::Format_RGB32);
        flat.fill(Qt::white); // a picture with transparency shows as on the page
        QPainter(&flat).drawImage(0, 0, image);
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        flat.save(&buffer, "JPG", 85);
        return bytes;
    }

    QString page(const QString &title, const QString &body) const
    {
        QString html;
        html += QStringLiteral(
            "<!DOCTYPE html>\n<html lang=\"sv\">\n<head>\n<meta charset=\"utf-8\">\n"
            "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
            // Only the album's own files are loaded; nothing from any other address.
            "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'self'; "
            "script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self'; "
            "media-src 'self'; connect-src 'none'; frame-src 'none'; object-src 'none'; "
            "form-action 'none'; base-uri 'none'\">\n"
            "<meta name=\"referrer\" content=\"no-referrer\">\n");
        html += QStringLiteral("<title>%1</title>\n").arg(esc(title));
        html += QStringLiteral("<link rel=\"stylesheet\" href=\"filer/stil.css\">\n"
                               "<script src=\"filer/personer.js\" defer></script>\n"
                               "<script src=\"filer/album.js\" defer></script>\n</head>\n<body>\n"
                               "<a class=\"hoppa\" href=\"#innehall\">Hoppa till innehållet</a>\n"
                               "<header class=\"topp\">\n");
        html +=
            QStringLiteral("<a class=\"hem\" href=\"index.html\">%1</a>\n").arg(esc(m_familyName));
        html += QStringLiteral(
            "<form class=\"sok\" role=\"search\">\n"
            "<label for=\"sok\">Sök person</label>\n"
            "<input id=\"sok\" type=\"search\" autocomplete=\"off\" placeholder=\"Namn …\" "
            "aria-controls=\"traffar\" title=\"Sök bland personerna (tangenten /)\">\n"
            "</form>\n"
            "<ul id=\"traffar\" class=\"traffar\" aria-live=\"polite\" hidden></ul>\n"
            "</header>\n<main id=\"innehall\">\n");
        html += body;
        html += QStringLiteral("</main>\n<footer>Webbalbum från Kvistal, %1.</footer>\n"
                               "</body>\n</html>\n")
                    .arg(m_today.toString(Qt::ISODate));
        return html;
    }

    // Given as a script rather than a JSON file, since the pages' policy allows no connect-src.
    // Hidden persons are left out, and "d" (born – died) is given only for whole persons, e.g.
    // "1890 – 1960".
    QByteArray searchIndex() const
    {
        QJsonArray persons;
        for (int p = 0; p < m_family.persons.size(); ++p) {
            if (m_shown[p] == Shown::None)
                continue;
            const ExportPerson &person = m_family.persons[p];
            QJsonObject entry{{QStringLiteral("n"), person.name},
                              {QStringLiteral("u"), personPage(p)}};
            if (m_shown[p] == Shown::Whole) {
                const QString born = person.details.born.trimmed();
                const QString died = person.details.died.trimmed();
                if (!born.isEmpty() || !died.isEmpty())
                    entry.insert(QStringLiteral("d"), QString(born + QStringLiteral(" – ") + died));
            }
            persons.append(entry);
        }
        return "window.KV_PERSONER = " + QJsonDocument(persons).toJson(QJsonDocument::Compact) +
               ";\n";
    }

    QString personLink(int p) const
    {
        return QStringLiteral("<a href=\"%1\">%2</a>")
            .arg(personPage(p), esc(m_family.persons[p].name));
    }

    QString startPage() const
    {
        QString body;
        body += QStringLiteral("<h1>%1</h1>\n").arg(esc(m_familyName));
        body += QStringLiteral(
            "<div class=\"verktyg\" hidden><button type=\"button\" id=\"oppna-alla\">"
            "Öppna alla</button><button type=\"button\" id=\"stang-alla\">Stäng alla"
            "</button></div>\n<nav class=\"trad\" aria-label=\"Släktträdet\">\n<ul>\n");
        // The outline is in tree order with depths. For depths 0, 1, 2, 1: the first two open
        // lists, the depth-2 node is a leaf, the second depth-1 node closes the depth-1 list and
        // is a leaf, and the loop after the nodes closes the rest.
        const QList<ExportOutlineNode> &nodes = m_family.outline;
        // Each node closes the lists of deeper nodes before it; one with deeper nodes after
        // it opens a list of its own.
        QList<int> open; // depths of the open <details>
        for (int k = 0; k < nodes.size(); ++k) {
            const ExportOutlineNode &node = nodes[k];
            while (!open.isEmpty() && open.last() >= node.depth) {
                body += QStringLiteral("</ul></details></li>\n");
                open.removeLast();
            }
            QString label;
            // A node without a person is a heading. A hidden person shows only as "Levande
            // person", with no link.
            if (node.person < 0) {
                label = QStringLiteral("<span class=\"rubrik\">%1</span>").arg(esc(node.text));
            } else if (m_shown[node.person] == Shown::None) {
                label = QStringLiteral("<span class=\"person dold\">Levande person</span>");
            } else {
                label = QStringLiteral("<a class=\"person\" href=\"%1\">%2</a>")
                            .arg(personPage(node.person), esc(node.text));
            }
            const bool parent = k + 1 < nodes.size() && nodes[k + 1].depth > node.depth;
            if (parent) {
                // The top two depths start open.
                body += QStringLiteral("<li><details%1><summary>%2</summary><ul>\n")
                            .arg(node.depth < 2 ? QStringLiteral(" open") : QString(), label);
                open << node.depth;
            } else {
                body += QStringLiteral("<li class=\"lov\">%1</li>\n").arg(label);
            }
        }
        while (!open.isEmpty()) {
            body += QStringLiteral("</ul></details></li>\n");
            open.removeLast();
        }
        body += QStringLiteral("</ul>\n</nav>\n");
        return page(m_familyName, body);
    }

    // The relatives the families give, each once, in the families' order.
    struct Relatives {
        // Each list skips the person, repeats and hidden persons. Parents are split by sex, and
        // those of unknown sex go to parents.
        QList<int> spouses, children, siblings, mothers, fathers, parents;
    };

    Relatives relativesOf(int p) const
    {
        Relatives r;
        auto add = [&](QList<int> &list, int q) {
            if (q != p && !list.contains(q) && m_shown[q] != Shown::None)
                list << q;
        };
        const ExportPerson &person = m_family.persons[p];
        for (int f : person.familiesAsPartner) {
            for (int q : m_family.families[f].partners)
                add(r.spouses, q);
            for (int c : m_family.families[f].children)
                add(r.children, c);
        }
        for (int f : person.familiesAsChild) {
            // Siblings are the children of every family in which the person is a child.
            for (int q : m_family.families[f].partners) {
                const Sex sex = m_family.persons[q].sex;
                add(sex == Sex::Female ? r.mothers : sex == Sex::Male ? r.fathers : r.parents, q);
            }
            for (int c : m_family.families[f].children)
                add(r.siblings, c);
        }
        return r;
    }

    // For example, three pictures, one film and two sounds give "3 bilder, 1 film, 2 ljud". No
    // media gives an empty text, and then no count is shown.
    static QString countText(const ExportEvent &event)
    {
        int pictures = 0, films = 0, sounds = 0;
        for (const ExportMedia &m : event.media) {
            pictures += m.kind == MediaKind::Picture;
            films += m.kind == MediaKind::Film;
            sounds += m.kind == MediaKind::Sound;
        }
        QStringList parts;
        if (pictures)
            parts << (pictures == 1 ? QStringLiteral("1 bild")
                                    : QStringLiteral("%1 bilder").arg(pictures));
        if (films)
            parts << (films == 1 ? QStringLiteral("1 film")
                                 : QStringLiteral("%1 filmer").arg(films));
        if (sounds)
            parts << QStringLiteral("%1 ljud").arg(sounds);
        return parts.join(QStringLiteral(", "));
    }

    // Writes the person's page and then, for a whole person, every anniversary page. Returns false
    // as soon as progress says stop.
    bool writePerson(int p)
    {
        const ExportPerson &person = m_family.persons[p];
        const bool whole = m_shown[p] == Shown::Whole;
        QString body;
        body +=
            QStringLiteral("<nav class=\"stig\" aria-label=\"Var du är\"><a href=\"index.html\">"
                           "Släktträdet</a> › %1</nav>\n")
                .arg(esc(person.name));
        body += QStringLiteral("<article class=\"kort\">\n");
        if (whole && !person.portrait.isEmpty()) {
            // An unreadable portrait is reported as missing and the page goes on without it.
            const QImage portrait = fitted(person.portrait, PortraitBox);
            if (portrait.isNull()) {
                m_summary->missingFiles << person.portrait;
            } else {
                const QString file = QStringLiteral("bilder/portratt-%1.jpg").arg(p);
                writeFile(file, jpeg(portrait));
                body += QStringLiteral("<div class=\"portratt\"><img src=\"%1\" width=\"%2\" "
                                       "height=\"%3\" alt=\"Porträtt av %4\"></div>\n")
                            .arg(file)
                            .arg(portrait.width())
                            .arg(portrait.height())
                            .arg(esc(person.name));
            }
        }
        body += QStringLiteral("<div class=\"uppgifter\">\n<h1>%1</h1>\n").arg(esc(person.name));
        if (whole) {
            QString facts;
            const QPair<QString, QString> rows[] = {
                {QStringLiteral("Född"), person.details.born},
                {QStringLiteral("Död"), person.details.died},
                {QStringLiteral("Yrke"), person.details.occupation}};
            for (const auto &row : rows) {
                if (!row.second.trimmed().isEmpty())
                    facts += QStringLiteral("<dt>%1</dt><dd>%2</dd>\n")
                                 .arg(row.first, esc(row.second.trimmed()));
            }
            if (!facts.isEmpty())
                body += QStringLiteral("<dl class=\"fakta\">\n%1</dl>\n").arg(facts);
        } else {
            body += QStringLiteral("<p class=\"levande\">Personen kan vara i livet. Bara namnet "
                                   "visas i albumet.</p>\n");
        }
        body += QStringLiteral("</div>\n</article>\n");

        const Relatives r = relativesOf(p);
        // The groups appear in this fixed order, and empty ones are left out.
        const QPair<QString, const QList<int> *> groups[] = {
            {QStringLiteral("Gift med/Sambo"), &r.spouses},
            {QStringLiteral("Barn"), &r.children},
            {QStringLiteral("Syskon"), &r.siblings},
            {QStringLiteral("Mor"), &r.mothers},
            {QStringLiteral("Far"), &r.fathers},
            {QStringLiteral("Förälder"), &r.parents}};
        QString relatives;
        for (const auto &group : groups) {
            if (group.second->isEmpty())
                continue;
            relatives += QStringLiteral("<dt>%1</dt><dd><ul>").arg(group.first);
            for (int q : *group.second)
                relatives += QStringLiteral("<li>%1</li>").arg(personLink(q));
            relatives += QStringLiteral("</ul></dd>\n");
        }
        if (!relatives.isEmpty())
            body += QStringLiteral("<section class=\"slakt\">\n<h2>Släkt</h2>\n<dl>\n%1</dl>\n"
                                   "</section>\n")
                        .arg(relatives);

        if (whole && !person.events.isEmpty()) {
            body += QStringLiteral("<section class=\"dagar\">\n<h2>Bemärkelsedagar</h2>\n"
                                   "<ul class=\"daglista\">\n");
            for (int e = 0; e < person.events.size(); ++e) {
                const QString counts = countText(person.events[e]);
                body +=
                    QStringLiteral("<li><a href=\"%1\">%2</a>%3</li>\n")
                        .arg(
                            dayPage(p, e), esc(person.events[e].title),
                            counts.isEmpty()
                                ? QString()
                                : QStringLiteral(" <span class=\"antal\">(%1)</span>").arg(counts));
            }
            body += QStringLiteral("</ul>\n</section>\n");
        }
        // The page is written before its anniversary pages and counts as one step.
        writeFile(personPage(p), page(person.name, body).toUtf8());
        if (!step())
            return false;
        // Name-only persons get no anniversary pages, as m_total assumed.
        if (!whole)
            return true;
        for (int e = 0; e < person.events.size(); ++e) {
            if (!writeEvent(p, e))
                return false;
        }
        return true;
    }

    // The text through the RTF library's own document and Qt's HTML writer; its pictures
    // become files beside the pages and its links stay only where they lead to the web.
    QString textHtml(const QString &textFile, const QString &stem)
    {
        // An unreadable text is reported as missing, and the anniversary page then has no text
        // block.
        if (!readable(textFile, MaxTextBytes)) {
            m_summary->missingFiles << textFile;
            return QString();
        }
        QTextDocument doc;
        readRtfFile(textFile, &doc); // what could be read is shown, as in the program

        // Maps each image name in the document to the file written for it, so a picture used twice
        // is written once.
        QHash<QString, QString> pictureFiles;
        QList<QPair<int, int>> deadLinks;
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                // Links other than http, https and mailto are only recorded here and unmarked
                // after the walk, since changing formats during the walk would split the fragments
                // being walked.
                if (format.isAnchor() && !format.anchorHref().isEmpty()) {
                    const QString scheme = QUrl(format.anchorHref()).scheme().toLower();
                    if (scheme != QLatin1String("http") && scheme != QLatin1String("https") &&
                        scheme != QLatin1String("mailto"))
                        deadLinks << qMakePair(fragment.position(), fragment.length());
                }
                if (!format.isImageFormat())
                    continue;
                const QTextImageFormat image = format.toImageFormat();
                const QString name = image.name();
                if (pictureFiles.contains(name))
                    continue;
                // Bytes are taken from the RTF library's property, else from the document
                // resource, and kept as they are when they start like PNG or JPEG. Otherwise the
                // resource is decoded and saved as PNG, and a picture that cannot be decoded is
                // skipped.
                QByteArray bytes = image.property(RtfPictureBytes).toByteArray();
                const QVariant resource = doc.resource(QTextDocument::ImageResource, QUrl(name));
                if (bytes.isEmpty() && resource.canConvert<QByteArray>())
                    bytes = resource.toByteArray();
                QString suffix;
                if (bytes.startsWith("\x89PNG"))
                    suffix = QStringLiteral("png");
                else if (bytes.startsWith("\xff\xd8"))
                    suffix = QStringLiteral("jpg");
                if (suffix.isEmpty()) {
                    const QImage decoded = resource.value<QImage>();
                    if (decoded.isNull())
                        continue;
                    QBuffer buffer(&bytes);
                    bytes.clear();
                    buffer.open(QIODevice::WriteOnly);
                    decoded.save(&buffer, "PNG");
                    suffix = QStringLiteral("png");
                }
                // For stem "3-0", the second picture of the text becomes "bilder/3-0-text2.png".
                const QString file = QStringLiteral("bilder/%1-text%2.%3")
                                         .arg(stem)
                                         .arg(pictureFiles.size() + 1)
                                         .arg(suffix);
                writeFile(file, bytes);
                pictureFiles.insert(name, file);
            }
        }
        // A link to a file on the family's own computer or a script leads nowhere here.
        for (const auto &range : deadLinks) {
            QTextCursor cursor(&doc);
            cursor.setPosition(range.first);
            cursor.setPosition(range.first + range.second, QTextCursor::KeepAnchor);
            QTextCharFormat plain = cursor.charFormat();
            plain.setAnchor(false);
            plain.clearProperty(QTextFormat::AnchorHref);
            cursor.setCharFormat(plain);
        }

        // Only what lies between the end of the opening body tag and the last closing body tag is
        // kept. Without them the text is dropped.
        QString html = doc.toHtml();
        const int bodyTag = html.indexOf(QStringLiteral("<body"));
        const int bodyStart = bodyTag < 0 ? -1 : html.indexOf(QLatin1Char('>'), bodyTag);
        const int bodyEnd = html.lastIndexOf(QStringLiteral("</body>"));
        if (bodyStart < 0 || bodyEnd < bodyStart)
            return QString();
        html = html.mid(bodyStart + 1, bodyEnd - bodyStart - 1);
        // Pictures the document could not give as a file are left out, not left pointing
        // at a name that means nothing outside the program.
        static const QRegularExpression img(QStringLiteral("<img[^>]*src=\"([^\"]*)\"[^>]*>"));
        QString out;
        int at = 0;
        QRegularExpressionMatchIterator it = img.globalMatch(html);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += html.mid(at, m.capturedStart() - at);
            // Qt's HTML escapes the src, so it is unescaped before the lookup. The src is swapped
            // in place, and the alt goes right after "<img".
            const QString src = QTextDocumentFragment::fromHtml(m.captured(1)).toPlainText();
            const QString file = pictureFiles.value(src);
            if (!file.isEmpty()) {
                QString tag = m.captured(0);
                tag.replace(m.capturedStart(1) - m.capturedStart(), m.capturedLength(1), file);
                tag.insert(4, QStringLiteral(" alt=\"Bild i texten\""));
                out += tag;
            }
            at = m.capturedEnd();
        }
        out += html.mid(at);
        // After the dead links were unmarked, every link left leads to the web, so each gets
        // rel="external noopener noreferrer".
        static const QRegularExpression anchor(QStringLiteral("<a href="));
        out.replace(anchor, QStringLiteral("<a rel=\"external noopener noreferrer\" href="));
        return out;
    }

    // Media files are named from the stem and their 1-based position, so the second media file of
    // person 3's first anniversary becomes "3-0-2".
    bool writeEvent(int p, int e)
    {
        const ExportPerson &person = m_family.persons[p];
        const ExportEvent &event = person.events[e];
        const QString stem = QStringLiteral("%1-%2").arg(p).arg(e);
        ++m_summary->anniversaries;
        QString body;
        body +=
            QStringLiteral("<nav class=\"stig\" aria-label=\"Var du är\"><a href=\"index.html\">"
                           "Släktträdet</a> › %1 › %2</nav>\n")
                .arg(personLink(p), esc(event.title));
        body += QStringLiteral("<h1>%1</h1>\n").arg(esc(event.title));
        if (!event.textFile.isEmpty()) {
            const QString text = textHtml(event.textFile, stem);
            if (!text.isEmpty())
                body += QStringLiteral("<div class=\"text\">%1</div>\n").arg(text);
        }
        QString pictures, films, sounds;
        // Counts pictures only, for the default alt text such as "Bild 2 från …".
        int pictureNumber = 0;
        for (int m = 0; m < event.media.size(); ++m) {
            const ExportMedia &media = event.media[m];
            const QString name = QStringLiteral("%1-%2").arg(stem).arg(m + 1);
            if (media.kind == MediaKind::Picture) {
                ++pictureNumber;
                const QImage screen = fitted(media.file, ScreenBox);
                if (screen.isNull()) {
                    m_summary->missingFiles << media.file;
                } else {
                    // Only shrinks, so a screen picture already within 360x270 is also its own
                    // thumbnail.
                    const QImage thumb = screen.width() > ThumbnailBox.width() ||
                                                 screen.height() > ThumbnailBox.height()
                                             ? screen.scaled(ThumbnailBox, Qt::KeepAspectRatio,
                                                             Qt::SmoothTransformation)
                                             : screen;
                    const QString big = QStringLiteral("bilder/%1.jpg").arg(name);
                    const QString small = QStringLiteral("bilder/%1-liten.jpg").arg(name);
                    writeFile(big, jpeg(screen));
                    writeFile(small, jpeg(thumb));
                    const QString alt =
                        media.caption.isEmpty()
                            ? QStringLiteral("Bild %1 från %2").arg(pictureNumber).arg(event.title)
                            : media.caption;
                    pictures += QStringLiteral("<li><figure><a href=\"%1\"><img src=\"%2\" "
                                               "width=\"%3\" height=\"%4\" alt=\"%5\"></a>")
                                    .arg(big, small)
                                    .arg(thumb.width())
                                    .arg(thumb.height())
                                    .arg(esc(alt));
                    QString caption = esc(media.caption);
                    // The original is copied unchanged, with a cleaned suffix, and linked from the
                    // caption.
                    if (m_request.originals) {
                        const QString original =
                            QStringLiteral("original/%1.%2").arg(name, safeSuffix(media.file));
                        copyFile(media.file, original);
                        caption += QStringLiteral(" <a class=\"original\" href=\"%1\">Originalet"
                                                  "</a>")
                                       .arg(original);
                    }
                    pictures += QStringLiteral("<figcaption>%1</figcaption></figure></li>\n")
                                    .arg(caption.trimmed());
                    ++m_summary->pictures;
                }
            } else if (!readable(media.file, std::numeric_limits<qint64>::max())) {
                m_summary->missingFiles << media.file;
            } else {
                const bool film = media.kind == MediaKind::Film;
                const QString file =
                    QStringLiteral("media/%1.%2").arg(name, safeSuffix(media.file));
                copyFile(media.file, file);
                const QString caption =
                    media.caption.isEmpty() ? QFileInfo(media.file).fileName() : media.caption;
                QString player = QStringLiteral("<figure class=\"spelare\">");
                player += film ? QStringLiteral("<video controls preload=\"metadata\" src=\"%1\" "
                                                "aria-label=\"%2\"></video>")
                                     .arg(file, esc(caption))
                               : QStringLiteral("<audio controls preload=\"metadata\" src=\"%1\" "
                                                "aria-label=\"%2\"></audio>")
                                     .arg(file, esc(caption));
                player +=
                    QStringLiteral("<figcaption>%1</figcaption>"
                                   "<p class=\"spela-ej\" hidden>Webbläsaren kan inte spela %2. "
                                   "Ladda ner filen och öppna den i ett annat program.</p>"
                                   "<p><a href=\"%3\" download=\"%4\">Ladda ner %5 (%6, %7)</a></p>"
                                   "</figure>\n")
                        .arg(esc(caption),
                             film ? QStringLiteral("filmen") : QStringLiteral("ljudet"), file,
                             esc(QFileInfo(media.file).fileName()),
                             film ? QStringLiteral("filmen") : QStringLiteral("ljudet"),
                             safeSuffix(media.file), sizeText(QFileInfo(media.file).size()));
                (film ? films : sounds) += player;
                ++(film ? m_summary->films : m_summary->sounds);
            }
            // Every media file counts as one step, whether or not it made it into the album.
            if (!step())
                return false;
        }
        if (!pictures.isEmpty())
            body += QStringLiteral("<section class=\"bilder\">\n<h2>Bilder</h2>\n"
                                   "<ul class=\"bildrutor\">\n%1</ul>\n</section>\n")
                        .arg(pictures);
        if (!films.isEmpty())
            body += QStringLiteral("<section class=\"filmer\">\n<h2>Filmer</h2>\n%1</section>\n")
                        .arg(films);
        if (!sounds.isEmpty())
            body += QStringLiteral("<section class=\"ljud\">\n<h2>Ljud</h2>\n%1</section>\n")
                        .arg(sounds);
        // An empty span stands for the missing previous link on the first anniversary.
        QString leaf;
        if (e > 0)
            leaf += QStringLiteral("<a rel=\"prev\" href=\"%1\">← %2</a>")
                        .arg(dayPage(p, e - 1), esc(person.events[e - 1].title));
        else
            leaf += QStringLiteral("<span></span>");
        if (e + 1 < person.events.size())
            leaf += QStringLiteral("<a rel=\"next\" href=\"%1\">%2 →</a>")
                        .arg(dayPage(p, e + 1), esc(person.events[e + 1].title));
        body += QStringLiteral("<nav class=\"blad\" aria-label=\"Bemärkelsedagar\">%1</nav>\n")
                    .arg(leaf);
        writeFile(dayPage(p, e),
                  page(event.title + QStringLiteral(" – ") + person.name, body).toUtf8());
        return step();
    }

    const ExportFamilyData &m_family;
    const WebAlbumRequest &m_request;
    QDir m_dir;
    ExportProgress m_progress;
    QDate m_today;
    QString m_familyName;
    QList<Shown> m_shown;
    WebAlbumSummary *m_summary = nullptr;
    qint64 m_done = 0;
    // Overwritten by write before the first step.
    qint64 m_total = 1;
};

bool isAlbum(const QString &folder)
{
    // An album is a folder with the marker file in it.
    return QFileInfo(QDir(folder).filePath(MarkerName)).isFile();
}

bool isWithin(const QString &path, const QString &folder)
{
    // "/a/b" and "/a" itself are within "/a", but "/ab" is not.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// The path with every existing part resolved, so that a link cannot hide where it leads.
QString resolved(const QString &path)
{
    // Walks up to the nearest existing folder, resolves its links, and puts the missing parts
    // back. When only "/x/link" exists, "/x/link/new/album" becomes the real folder of link plus
    // "/new/album".
    QFileInfo info(path);
    QStringList rest;
    while (!info.exists() && info.absolutePath() != info.absoluteFilePath()) {
        rest.prepend(info.fileName());
        info = QFileInfo(info.absolutePath());
    }
    QString base = info.canonicalFilePath();
    if (base.isEmpty())
        base = info.absoluteFilePath();
    for (const QString &part : rest)
        base = QDir(base).filePath(part);
    return QDir::cleanPath(base);
}

// Swaps two folders in one step where the system can; elsewhere in two renames, after
// which the old album is under `b`'s name.
bool swapFolders(const QString &a, const QString &b, QString *why)
{
#ifdef RENAME_EXCHANGE
    // The exchange swaps the two folders in one step. EINVAL or ENOSYS mean no support and fall
    // back to renames; any other error is reported.
    if (::renameat2(AT_FDCWD, QFile::encodeName(a).constData(), AT_FDCWD,
                    QFile::encodeName(b).constData(), RENAME_EXCHANGE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *why = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
#endif
    // Hidden beside it, where the next export finds it should this one be killed between.
    const QFileInfo target(b);
    // For a target "/x/Album" this is "/x/.Album.gammal". One that is already there is removed
    // only when it is an album.
    const QString aside = target.absoluteDir().filePath(QLatin1Char('.') + target.fileName() +
                                                        QStringLiteral(".gammal"));
    if (QFileInfo::exists(aside) && !(isAlbum(aside) && QDir(aside).removeRecursively())) {
        *why = QStringLiteral("%1 finns redan.").arg(QDir::toNativeSeparators(aside));
        return false;
    }
    // Moves the old album aside and the new one in. If either rename fails, the aside is moved
    // back to b.
    if (!QDir().rename(b, aside) || !QDir().rename(a, b)) {
        QDir().rename(aside, b);
        *why = QStringLiteral("Mappen kunde inte bytas ut.");
        return false;
    }
    // The old album ends up under a's name, to go with the work folder.
    return QDir().rename(aside, a);
}

// What an export stopped by force left beside the album: its half-written folder, or the
// previous album moved aside in the two-step swap.
void clearLeftovers(const QString &target)
{
    // Looks at hidden folders named "." + target name + "." + anything, with no links, and touches
    // only those that carry the marker.
    const QFileInfo info(target);
    const QDir parent = info.absoluteDir();
    const QString prefix = QLatin1Char('.') + info.fileName() + QLatin1Char('.');
    const QStringList names =
        parent.entryList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden | QDir::NoSymLinks);
    for (const QString &name : names) {
        const QString path = parent.filePath(name);
        if (!isAlbum(path))
            continue;
        // When the target is gone, a previous album left aside is moved back to it; every other
        // leftover, such as a work folder, is removed.
        if (name.endsWith(QLatin1String(".gammal")) && !info.exists())
            QDir().rename(path, target);
        else
            QDir(path).removeRecursively();
    }
}

} // namespace

bool ParseLivingRule(const QString &word, LivingRule *rule)
{
    // Only the exact lower-case words match, and rule is left unchanged on false.
    static const QHash<QString, LivingRule> words{{QStringLiteral("show"), LivingRule::Show},
                                                  {QStringLiteral("names"), LivingRule::Names},
                                                  {QStringLiteral("hide"), LivingRule::Hide}};
    auto it = words.constFind(word);
    if (it == words.constEnd())
        return false;
    *rule = *it;
    return true;
}

bool MayBeLiving(const PersonDetails &details, const QDate &today)
{
    // Any text for died means not living, whatever the birth.
    if (!details.died.trimmed().isEmpty())
        return false;
    const int year = bornYear(details.born);
    // A year alone may be any day of it: a person born a hundred years ago may live still.
    return year == 0 || year >= today.year() - 100;
}

QString DefaultAlbumFolder(const QString &programFolder)
{
    return QDir(QDir(programFolder).absolutePath()).filePath(QStringLiteral("Webbalbum"));
}

// Throws DataError when the album and the data folder would nest in either direction, compared
// after links are resolved. It also throws when the target is a link or a file, or an existing
// folder that holds anything and has no marker.
void CheckAlbumTarget(const QString &programFolder, const QString &target)
{
    const QString dataFolder = resolved(DataFolderOf(QDir(programFolder).absolutePath()));
    const QString folder = resolved(QFileInfo(target).absoluteFilePath());
    const QString shown = QDir::toNativeSeparators(QFileInfo(target).absoluteFilePath());
    if (isWithin(folder, dataFolder) || isWithin(dataFolder, folder)) {
        throw DataError(QStringLiteral("Webbalbumet kan inte sparas i datamappen\n\r%1\n\r"
                                       "Välj en mapp bredvid den.")
                            .arg(QDir::toNativeSeparators(DataFolderOf(programFolder))));
    }
    const QFileInfo info(target);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        throw DataError(
            QStringLiteral("%1\n\rär ingen mapp. Välj en ny eller tom mapp för webbalbumet.")
                .arg(shown));
    }
    if (info.exists() && !isAlbum(target) &&
        !QDir(target).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                              QDir::System)) {
        throw DataError(QStringLiteral("Mappen\n\r%1\n\rinnehåller annat än ett webbalbum och "
                                       "skrivs inte över. Välj en ny eller tom mapp.")
                            .arg(shown));
    }
}

WebAlbumSummary ExportWebAlbum(const WebAlbumRequest &request, const ExportProgress &progress)
{
    const QString target = QDir::cleanPath(QFileInfo(request.target).absoluteFilePath());
    CheckAlbumTarget(request.programFolder, target);
    // Uses the tree in the request when given; otherwise reads the family from the program folder.
    const ExportFamilyData family =
        request.tree ? FamilyForExport(*request.tree, request.programFolder, request.ownerFullName)
                     : ReadFamilyForExport(request.programFolder, request.ownerFirstName,
                                           request.ownerFullName);

    const QFileInfo info(target);
    EnsureFolder(info.absolutePath());
    // Leftovers go before the new work folder is made, so that folder is not among them.
    clearLeftovers(target);
    // The work folder lies beside the target, in the same parent folder, so the final rename or
    // swap stays within one folder.
    QTemporaryDir work(
        QDir(info.absolutePath())
            .filePath(QLatin1Char('.') + info.fileName() + QStringLiteral(".ny-XXXXXX")));
    if (!work.isValid()) {
        throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva webbalbumet"),
                                      info.absolutePath(), work.errorString()));
    }
    // A temporary folder is the owner's alone; an album is read by everyone the system allows.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::chmod(QFile::encodeName(work.path()).constData(), 0777 & ~mask);
    QString why;
    // The marker goes in first, so that clearLeftovers recognises this folder should the export be
    // killed.
    const QString marker = QDir(work.path()).filePath(MarkerName);
    if (!WriteFileAtomically(marker, MarkerText, &why))
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte skriva webbalbumet"), marker, why));

    WebAlbumSummary summary;
    AlbumWriter writer(family, request, work.path(), progress);
    if (!writer.write(summary)) {
        summary.cancelled = true;
        return summary; // the work folder goes with `work`
    }
    // With no album there yet, a plain rename is enough.
    if (!QFileInfo::exists(target)) {
        if (!QDir().rename(work.path(), target)) {
            throw DataError(FileErrorText(QStringLiteral("Kunde inte skriva webbalbumet"), target,
                                          QStringLiteral("Mappen kunde inte döpas om.")));
        }
    } else if (!swapFolders(work.path(), target, &why)) {
        throw DataError(
            FileErrorText(QStringLiteral("Kunde inte skriva webbalbumet"), target, why));
    }
    // After the swap the work folder's name holds the previous album, which goes with `work`.
    return summary;
}

QString WebAlbumSummaryText(const WebAlbumSummary &summary, const QString &target)
{
    // Lines are separated by "\n\r", as in the other messages of this file.
    QString text = QStringLiteral("Webbalbumet är sparat i\n\r%1\n\r"
                                  "%2 personer, %3 bemärkelsedagar, %4 bilder, %5 filmer, "
                                  "%6 ljud.")
                       .arg(QDir::toNativeSeparators(target))
                       .arg(summary.persons)
                       .arg(summary.anniversaries)
                       .arg(summary.pictures)
                       .arg(summary.films)
                       .arg(summary.sounds);
    if (summary.namesOnly > 0)
        text += QStringLiteral("\n\r%1 personer som kan vara i livet visas bara med namn.")
                    .arg(summary.namesOnly);
    if (summary.hidden > 0)
        text +=
            QStringLiteral("\n\r%1 personer som kan vara i livet är inte med.").arg(summary.hidden);
    text +=
        MissingFilesText(summary.missingFiles,
                         QStringLiteral("filer saknas eller kunde inte läsas och kom inte med"));
    return text;
}

} // namespace kv
