#pragma once
// Where a link in an anniversary's text leads. Texts written on Windows carry relative
// links with backslashes ("..\..\Bilder\x.jpg"); they lead from the text's own folder.

#include <QString>
#include <QUrl>

namespace kv
{

// The target to open for a link whose stored target is `target`, in a text that lies in
// `textFolder`. Web, mail and file addresses stay as they are; "www." addresses are web
// pages; anything else is a path, with '\' read as a separator, and a relative path is
// taken from `textFolder`.
QUrl TextLinkTarget(const QString &target, const QString &textFolder);

// The same for the address a text view reports when a link is clicked: the view has
// parsed the stored target as a URL (percent-encoding the backslashes), which is undone
// first.
QUrl TextLinkTarget(const QUrl &clicked, const QString &textFolder);

// What may be done with a link's target (as TextLinkTarget gives it).
struct TextLinkCheck {
    enum Verdict {
        Open,       // a web page, a mail address, or a document inside the data folder
        AskOutside, // a document outside the data folder: only when the user says so
        Refuse      // anything else: never handed to the desktop's opener
    };
    Verdict verdict = Refuse;
    QUrl target;    // what to open: a file by its real path, links followed
    QString reason; // Swedish, for AskOutside and Refuse
};

// Web (http, https) and mail links open. A file link opens only a document (pictures, PDF,
// text, sound, film, by its name's ending) that exists as a regular file, is not executable
// and does not begin like a program or a script; a program, a script, a ".desktop" starter,
// a folder or a special file is refused. A document outside `dataFolder` (after following
// links and "..") needs the user's yes. Other kinds of links are refused.
TextLinkCheck CheckTextLink(const QUrl &target, const QString &dataFolder);

} // namespace kv
