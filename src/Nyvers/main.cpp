// Nyvers: brings a Kvistal installation up to date from the maker's web server.
#include "Platform.h"
#include "Uppd.h"

#include <QApplication>
#include <QByteArray>

#include <cstdio>

namespace
{

const char Usage[] =
    "Användning:\n"
    "  Nyvers ADRESS PROGRAM [FIL ...]  hämtar de filer som är nyare i uppdateringsmappen\n"
    "                                   ADRESS (utan / sist) än i mappen Nyvers startas i:\n"
    "                                   först PROGRAM, sedan högst åtta FIL; stänger PROGRAM\n"
    "                                   medan filerna byts och startar det sedan igen\n"
    "  Nyvers --help                    visar den här texten\n"
    "Kvistal startar Nyvers själv. Varje utbytt fil sparas först som gammal kopia.\n"
    "Ett okänt val ger slutkod 2.\n";

// The updater's own answers, before any window: its other arguments are an address and
// file names, none of which begins with "--" (one dash is Qt's: -platform, -style).
// -1 when the run goes on.
int optionAnswer(int argc, char *argv[])
{
    if (argc < 2)
        return -1;
    const QByteArray first = argv[1];
    if (first == "--help" || first == "-h") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (first.startsWith("--")) {
        std::fprintf(stderr, "Okänt val: %s\n%s", argv[1], Usage);
        return 2;
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    if (const int answer = optionAnswer(argc, argv); answer >= 0)
        return answer;
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Nyvers"));
    QApplication::setApplicationDisplayName(QStringLiteral("Nyvers"));

    // Test runs shorten the waits; an installation never sets these.
    bool ok = false;
    const int secondMs = qEnvironmentVariableIntValue("NYVERS_SECOND_MS", &ok);
    if (ok && secondMs >= 0)
        NyversTiming.SecondMs = secondMs;
    const int graceMs = qEnvironmentVariableIntValue("NYVERS_STOP_GRACE_MS", &ok);
    if (ok && graceMs >= 0)
        NyversTiming.StopGraceMs = graceMs;
    const int startCheckMs = qEnvironmentVariableIntValue("NYVERS_START_CHECK_MS", &ok);
    if (ok && startCheckMs >= 0)
        NyversTiming.StartCheckMs = startCheckMs;
    PrepareUpdaterPrompts();

    TForm1 form(QCoreApplication::arguments());
    // A logout or shutdown during the run must not leave the installation without its files.
    kvplatform::OnTerminationRequest(&form, [&form] { form.TerminationRequested(); });
    form.show();
    return app.exec();
}
