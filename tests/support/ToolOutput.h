#pragma once
// A command-line tool's standard output (pdfinfo, pdftotext), for tests that read what a
// real tool makes of our files.

#include <QProcess>
#include <QString>
#include <QStringList>

// Its output, or a text saying that it failed (which no expected output matches).
inline QString ToolOutput(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return QStringLiteral("<%1 failed: %2>")
            .arg(program, QString::fromUtf8(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}
