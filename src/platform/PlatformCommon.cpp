// The parts that Qt already makes the same on every operating system.
#include "Platform.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>
#include <QUrl>

namespace kvplatform
{

bool HasNetworkAddress()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = iface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress ip = entry.ip();
            if (!ip.isNull() && !ip.isLoopback() && !ip.isLinkLocal())
                return true;
        }
    }
    return false;
}

bool StartDetached(const QString &programPath, const QStringList &arguments,
                   const QString &workingFolder, qint64 *pid)
{
    // An absolute path, so that a bare name is never looked up in the PATH.
    const QFileInfo info(programPath);
    if (!info.isFile() || !info.isExecutable())
        return false;
    return QProcess::startDetached(info.absoluteFilePath(), arguments, workingFolder, pid);
}

bool OpenDocument(const QString &pathOrUrl)
{
    QUrl url(pathOrUrl);
    if (url.scheme().size() <= 1) // a plain path, or a Windows drive letter
        url = QUrl::fromLocalFile(QFileInfo(pathOrUrl).absoluteFilePath());
    return QDesktopServices::openUrl(url);
}

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

} // namespace kvplatform
