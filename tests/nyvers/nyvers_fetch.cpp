// Downloads one file the way the updater does: nyvers_fetch [--no-sync] <address> <file>.
// Exit code 0 when the file arrived whole, 1 with the reason on stderr when not, 2 for a
// wrong command line; for measuring the download against other tools. --no-sync leaves out
// the sync of the new file (which the updater never does), to tell the transfer's time from
// the sync's where the figures are compared with a tool that does not sync.
#include "AtomicFile.h"
#include "InetUppd.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    const bool noSync = !args.isEmpty() && args.first() == QLatin1String("--no-sync");
    if (noSync)
        args.removeFirst();
    if (args.size() != 2 || args.first() == QLatin1String("--help")) {
        std::fputs("usage: nyvers_fetch [--no-sync] <address> <local file>\n", stderr);
        return args.size() == 1 && args.first() == QLatin1String("--help") ? 0 : 2;
    }
    std::unique_ptr<DeferredSync> deferred;
    if (noSync)
        deferred = std::make_unique<DeferredSync>();
    OpenInternetHandle();
    QString why;
    const bool ok = DownloadFile(args.at(0), args.at(1), TDownloadRules(), &why);
    CloseInternetHandle();
    if (!ok)
        std::fprintf(stderr, "%s\n", qPrintable(why));
    return ok ? 0 : 1;
}
