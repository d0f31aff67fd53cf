#include "OldCopy.h"

namespace kv
{

QString OldCopyName(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot + 1 >= fileName.size())
        return fileName + QStringLiteral(".Old");
    QString out = fileName;
    out[dot + 1] = QLatin1Char('O');
    return out;
}

QString HelpFileName()
{
    return QStringLiteral("kvistal-hjalp.html");
}

QStringList InstallationFileNames()
{
#ifdef Q_OS_WIN
    return {QStringLiteral("Kvistal.exe"), QStringLiteral("Nyvers.exe"), HelpFileName()};
#else
    return {QStringLiteral("Kvistal"), QStringLiteral("Nyvers"), HelpFileName()};
#endif
}

} // namespace kv
