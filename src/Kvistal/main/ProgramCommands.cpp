/*
 * Answers --help, -h, --version and unknown "--" options, looking only at the first argument.
 * IsInfoCommand decides whether the first argument is one of these. InfoCommand then prints the
 * version, the usage text or an error.
 */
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
    // The family folder line depends on how this installation is laid out.
    if (kv::ThisInstallation().layout == kv::InstallLayout::SystemPlaces)
        return QStringLiteral("Släktens mapp är ~/Kvistal (eller den mapp KVISTAL_HOME anger); "
                              "den skapas vid första starten.\n");
    return QStringLiteral("Släktens mapp är den mapp Kvistal startas i (programmets mapp).\n");
}
} // namespace

namespace
{
// Options of the program's own; Qt's (one dash: -platform, -style) pass to the window.
bool isKnownOption(const char *arg)
{
    // Every option handled by another command must be listed here. A missing one would be reported
    // as unknown and refused with code 2.
    for (const char *known : {"--make-demo", "--export-gedcom", "--import-gedcom", "--export-web",
                              "--print-tree", "--version"}) {
        if (qstrcmp(arg, known) == 0)
            return true;
    }
    return isHelp(arg);
}
} // namespace

bool IsInfoCommand(int argc, char *argv[])
{
    // With no argument there is nothing to answer.
    if (argc < 2)
        return false;
    // Only double-dash options count as unknown. For example, "-platform" gives false, "--foo"
    // gives true, and "--print-tree" gives false and is left to its own command.
    const bool unknown = qstrncmp(argv[1], "--", 2) == 0 && !isKnownOption(argv[1]);
    return unknown || isHelp(argv[1]) || qstrcmp(argv[1], "--version") == 0;
}

int InfoCommand(int argc, char *argv[])
{
    Q_UNUSED(argc);
    // When IsInfoCommand has given true, a known argument that is not help can only be --version.
    const bool wrong = !isKnownOption(argv[1]);
    if (!wrong && !isHelp(argv[1])) {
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
                       "  Kvistal --import-gedcom FIL MAPP gör en ny släkt i MAPP av en GEDCOM-fil "
                       "(.ged eller .gdz; --root XREF väljer personen trädet byggs kring)\n"
                       "  Kvistal --export-web MAPP        gör ett webbalbum av släkten i MAPP "
                       "(--living show|names|hide, --originals; mer med --export-web --help)\n"
                       "  Kvistal --print-tree FIL.pdf     skriver ut släktträdet som PDF\n"
                       "  Kvistal --version                visar versionen\n"
                       "  Kvistal --help                   visar den här texten\n") +
        familyFolderText() +
        QStringLiteral("Slutkod: 0 klart, 1 misslyckades (orsaken på standard error), "
                       "2 fel kommandorad.\n");
    // An unknown option is named, and the usage follows it on standard error with exit code 2, as
    // the usage text promises for a wrong command line.
    if (wrong) {
        std::fprintf(stderr, "Okänt val: %s\n%s", argv[1], text.toUtf8().constData());
        return 2;
    }
    std::fputs(text.toUtf8().constData(), stdout);
    return 0;
}
