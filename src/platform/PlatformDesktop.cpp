// The desktop's "open", the one part of the platform that needs Qt Gui.
#include "PlatformDesktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace kvplatform
{

bool OpenDocument(const QString &pathOrUrl)
{
    QUrl url(pathOrUrl);
    if (url.scheme().size() <= 1) // a plain path, or a Windows drive letter
        url = QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

} // namespace kvplatform
