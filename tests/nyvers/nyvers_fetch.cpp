// Downloads one file the way the updater does: nyvers_fetch <address> <local file>.
// Exit code 0 when the file arrived whole; for measuring the download against other tools.
#include "InetUppd.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    if (args.size() != 3) {
        std::fputs("usage: nyvers_fetch <address> <local file>\n", stderr);
        return 2;
    }
    OpenInternetHandle();
    QString why;
    const bool ok = DownloadFile(args.at(1), args.at(2), TDownloadRules(), &why);
    CloseInternetHandle();
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(why));
    return ok ? 0 : 1;
}
