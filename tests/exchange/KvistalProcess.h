#pragma once
// The real program run as a command, without a display, in a folder of the test's.

#include <QDir>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace kvtest
{

inline QString kvistal()
{
    return qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal");
}

struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Runs Kvistal in `folder` as its program folder and waits for it (two minutes at most).
inline Run runKvistal(const QString &folder, const QStringList &args)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(kvistal(), args);
    Run run;
    if (!p.waitForFinished(120000))
        return run;
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -2;
    run.out = QString::fromUtf8(p.readAllStandardOutput());
    // Qt's own notes about the machine (no XDG_RUNTIME_DIR here) are not ours to check.
    const QStringList lines = QString::fromUtf8(p.readAllStandardError()).split(QLatin1Char('\n'));
    for (const QString &line : lines) {
        if (!line.startsWith(QLatin1String("QStandardPaths:")))
            run.err += line + QLatin1Char('\n');
    }
    run.err.chop(1);
    return run;
}

} // namespace kvtest
