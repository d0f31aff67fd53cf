// The set-up scripts: a source folder copied or moved together with its build folder
// configures again instead of failing on the old folder's cache.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace
{

// Runs the source's scripts/configure for build folder "build" in Release and returns its exit
// code, with standard error in err; -1 when it does not finish within two minutes (a program that
// fails to start lands here too) or ends abnormally.
int configure(const QString &source, QString *err)
{
    QProcess p;
    p.start(source + QStringLiteral("/scripts/configure"),
            {QStringLiteral("build"), QStringLiteral("-DCMAKE_BUILD_TYPE=Release")});
    if (!p.waitForFinished(120000)) {
        p.kill();
        p.waitForFinished();
        *err = QStringLiteral("timed out");
        return -1;
    }
    *err = QString::fromUtf8(p.readAllStandardError());
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// Returns the source folder CMake recorded in build/CMakeCache.txt, or an empty string when there
// is no cache or no such line; a line "CMAKE_HOME_DIRECTORY:INTERNAL=/tmp/a/kvistal" gives
// "/tmp/a/kvistal".
QString cacheHome(const QString &source)
{
    QFile cache(source + QStringLiteral("/build/CMakeCache.txt"));
    if (!cache.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray &line : cache.readAll().split('\n')) {
        if (line.startsWith("CMAKE_HOME_DIRECTORY:INTERNAL="))
            return QString::fromUtf8(line.mid(line.indexOf('=') + 1));
    }
    return QString();
}

} // namespace

class TestScripts : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiedOrMovedBuildConfiguresAgain_data();
    void copiedOrMovedBuildConfiguresAgain();
};

void TestScripts::copiedOrMovedBuildConfiguresAgain_data()
{
    // false copies the source and build folders, true moves them.
    QTest::addColumn<bool>("move");
    QTest::newRow("copied") << false;
    QTest::newRow("moved") << true;
}

void TestScripts::copiedOrMovedBuildConfiguresAgain()
{
    QFETCH(bool, move);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A source folder of its own, with the project's configure script and a build that
    // compiles nothing.
    const QString first = dir.filePath(QStringLiteral("kvistal"));
    QVERIFY(QDir().mkpath(first + QStringLiteral("/scripts")));
    QVERIFY(QFile::copy(QStringLiteral(KV_SOURCE_DIR "/scripts/configure"),
                        first + QStringLiteral("/scripts/configure")));
    QFile lists(first + QStringLiteral("/CMakeLists.txt"));
    QVERIFY(lists.open(QIODevice::WriteOnly));
    // A project with no languages configures without looking for a compiler, so each run stays
    // quick.
    lists.write("cmake_minimum_required(VERSION 3.16)\nproject(copied NONE)\n");
    lists.close();
    QString err;
    QCOMPARE(configure(first, &err), 0);
    // The cache records the folder it was configured in, so after copying or moving it names the
    // old place.
    QCOMPARE(cacheHome(first), first);

    const QString second = dir.filePath(QStringLiteral("kopia"));
    if (move) {
        QVERIFY(QDir().rename(first, second));
    } else {
        QProcess cp;
        // cp -a keeps times and attributes, so the copied cache still names the first folder.
        cp.start(QStringLiteral("cp"), {QStringLiteral("-a"), first, second});
        QVERIFY(cp.waitForFinished(60000));
        QCOMPARE(cp.exitCode(), 0);
    }
    QCOMPARE(configure(second, &err), 0);
    // The script must say on standard error that it configures the build anew, and the cache below
    // must then name the new folder.
    QVERIFY2(err.contains(QStringLiteral("configuring it anew")), qPrintable(err));
    QCOMPARE(cacheHome(second), second);
    if (!move)
        QCOMPARE(cacheHome(first), first); // the original build is left as it was
}

QTEST_GUILESS_MAIN(TestScripts)
#include "tst_scripts.moc"
