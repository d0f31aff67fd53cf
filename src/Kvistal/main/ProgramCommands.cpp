#include "ProgramCommands.h"

#include "InstallPaths.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace
{
bool isHelp(const char *arg)
{
    return qstrcmp(arg, "--help") == 0 || qstrcmp(arg, "-h") == 0;
}

// Where the family is, as this installation decides it.
QString familyFolderText()
{
    if (kv::ThisInstallation().layout == kv::InstallLayout::SystemPlaces)
        return QStringLiteral("Släktens mapp är ~/Kvistal (eller den mapp KVISTAL_HOME anger); "
                              "den skapas vid första starten.\n");
    return QStringLiteral("Släktens mapp är den mapp Kvistal startas i (programmets mapp).\n");
}
} // namespace

bool IsInfoCommand(int argc, char *argv[])
{
    return argc > 1 && (isHelp(argv[1]) || qstrcmp(argv[1], "--version") == 0);
}

int InfoCommand(int argc, char *argv[])
{
    Q_UNUSED(argc);
    if (!isHelp(argv[1])) {
        std::printf("Kvistal %s\n", qUtf8Printable(kv::ProgramVersion()));
        return 0;
    }
    const QString text =
        QStringLiteral("Användning:\n"
                       "  Kvistal                          öppnar släktträdet\n"
                       "  Kvistal --make-demo MAPP         gör en påhittad demosläkt i MAPP "
                       "(tom eller ny)\n"
                       "  Kvistal --export-gedcom FIL.ged  skriver släkten som GEDCOM 5.5.1\n"
                       "  Kvistal --export-gedcom FIL.gdz  skriver släkten som GEDZIP med "
                       "bilder, filmer och ljud\n"
                       "  Kvistal --version                visar versionen\n"
                       "  Kvistal --help                   visar den här texten\n") +
        familyFolderText() +
        QStringLiteral("Slutkod: 0 klart, 1 misslyckades (orsaken på standard error), "
                       "2 fel kommandorad.\n");
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}
