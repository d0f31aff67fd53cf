// The one checked writer: a write the system refuses halfway leaves the old file as it
// was and nothing else behind. The refusal is real: a file size limit (RLIMIT_FSIZE) makes
// the kernel fail the write (EFBIG) the way a full disk does (ENOSPC).

#include "AtomicFile.h"
#include "TestFiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

namespace
{

// Files written by this process may not grow beyond `bytes` while it lives.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of ending us
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        struct rlimit limit = m_old;
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &m_old); }
    bool ok() const { return m_ok; }

private:
    struct rlimit m_old;
    bool m_ok = false;
};

QStringList entries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

} // namespace

class TestAtomicFile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusedWriteKeepsTheOldFile_data()
    {
        QTest::addColumn<QByteArray>("old"); // empty: no old file
        QTest::addColumn<bool>("copy");      // CopyFileNoOverwrite instead of a write
        QTest::newRow("replacing a file") << QByteArray("gammalt innehåll\r\n") << false;
        QTest::newRow("a new file") << QByteArray() << false;
        QTest::newRow("a copy") << QByteArray() << true;
    }
    void refusedWriteKeepsTheOldFile()
    {
        QFETCH(QByteArray, old);
        QFETCH(bool, copy);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Bildtext.txt"));
        const QString source = dir.filePath(QStringLiteral("källa.jpg"));
        const QByteArray big(64 * 1024, 'n');
        QVERIFY(WriteFile(source, big));
        if (!old.isEmpty())
            QVERIFY(WriteFile(target, old));
        const QStringList before = entries(dir.path());

        QString error;
        bool written = false;
        {
            FileSizeLimit limit(16 * 1024);
            QVERIFY(limit.ok());
            written = copy ? CopyFileNoOverwrite(source, target, &error)
                           : WriteFileAtomically(target, big, &error);
        }
        QVERIFY(!written);
        QCOMPARE(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
        QCOMPARE(entries(dir.path()), before); // no temporary file left
        QCOMPARE(ReadFile(target), old);

        // Without the limit the same call succeeds and the content is whole.
        QVERIFY(copy ? CopyFileNoOverwrite(source, target, &error)
                     : WriteFileAtomically(target, big, &error));
        QCOMPARE(ReadFile(target), big);
    }

    void copyNeverOverwrites()
    {
        QTemporaryDir dir;
        const QString source = dir.filePath(QStringLiteral("a"));
        const QString target = dir.filePath(QStringLiteral("b"));
        QVERIFY(WriteFile(source, "ny"));
        QVERIFY(WriteFile(target, "gammal"));
        QString error;
        QVERIFY(!CopyFileNoOverwrite(source, target, &error));
        QCOMPARE(ReadFile(target), QByteArray("gammal"));
        QCOMPARE(entries(dir.path()), QStringList({QStringLiteral("a"), QStringLiteral("b")}));
    }

    // A caller that renames several files itself keeps a finished temporary file after
    // the writer goes; without releaseTemp it is removed.
    void releasedTemporaryFileStays_data()
    {
        QTest::addColumn<bool>("release");
        QTest::newRow("released") << true;
        QTest::newRow("not released") << false;
    }
    void releasedTemporaryFileStays()
    {
        QFETCH(bool, release);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Ndata.dat"));
        const QString temp = target + QStringLiteral(".ny");
        {
            AtomicFile file(target, temp);
            QVERIFY(file.open());
            QVERIFY(file.write(QByteArray(9664, 'x')));
            QVERIFY(file.finish());
            if (release)
                file.releaseTemp();
        }
        QCOMPARE(QFileInfo::exists(temp), release);
        QVERIFY(!QFileInfo::exists(target));
        if (release)
            QCOMPARE(ReadFile(temp), QByteArray(9664, 'x'));
    }
};

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomicfile.moc"
