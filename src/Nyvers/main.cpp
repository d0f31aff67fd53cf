// Nyvers: brings a Kvistal installation up to date from the maker's web server.
#include "Platform.h"
#include "Uppd.h"

#include <QApplication>

int main(int argc, char *argv[])
{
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
