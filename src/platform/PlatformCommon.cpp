// The parts that Qt already makes the same on every operating system.
#include "Platform.h"

#include <QFileInfo>
#include <QNetworkInterface>
#include <QProcess>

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

bool IsPlainFileName(const QString &name)
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return false;
    return !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) &&
           !name.contains(QLatin1Char(':')) && !name.contains(QChar(0));
}

} // namespace kvplatform
