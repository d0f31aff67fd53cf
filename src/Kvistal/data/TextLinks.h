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

} // namespace kv
