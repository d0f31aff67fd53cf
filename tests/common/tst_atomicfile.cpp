// The one checked writer: a write the system refuses halfway leaves the old file as it
// was and nothing else behind. The refusal is real: a file size limit (RLIMIT_FSIZE) makes
// the kernel fail the write (EFBIG) the way a full disk does (ENOSPC). A failing device
// under the writer fails each of its calls in turn (short write, ENOSPC, EIO).

#include "AtomicFile.h"
#include "FailingDevice.h"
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

// The writer's way with a file of several writes: three parts, then commit.
bool saveInParts(const QString &target, const QByteArray &bytes, QString *error)
{
    AtomicFile file(target);
    const qint64 part = bytes.size() / 3 + 1;
    bool ok = file.open();
    for (qint64 at = 0; ok && at < bytes.size(); at += part)
        ok = file.write(bytes.constData() + at, qMin(part, bytes.size() - at));
    ok = ok && file.commit();
    *error = file.errorString();
    return ok;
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

    // The device fails the first call of a kind, then the second, and so on until the save
    // makes no more such calls: each time the save says so with the system's text, the old
    // file stays byte for byte, and no temporary file is left.
    void failingDeviceKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("call");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("old"); // empty: no old file
        QTest::addColumn<bool>("copy");      // CopyFileNoOverwrite instead of a save
        const QByteArray old("gammalt innehåll\r\n");
        const struct {
            const char *name;
            AtomicFileCall call;
            FailingDevice::Kind kind;
        } faults[] = {
            {"write, disk full", AtomicFileCall::Write, FailingDevice::NoSpace},
            {"write, short then full", AtomicFileCall::Write, FailingDevice::Full},
            {"write, EIO", AtomicFileCall::Write, FailingDevice::IoError},
            {"sync, ENOSPC", AtomicFileCall::Sync, FailingDevice::NoSpace},
            {"sync, EIO", AtomicFileCall::Sync, FailingDevice::IoError},
            {"close, EIO", AtomicFileCall::Close, FailingDevice::IoError},
            {"rename, EIO", AtomicFileCall::Rename, FailingDevice::IoError},
        };
        for (const auto &f : faults) {
            QTest::addRow("%s, replacing a file", f.name)
                << int(f.call) << int(f.kind) << old << false;
            QTest::addRow("%s, a new file", f.name)
                << int(f.call) << int(f.kind) << QByteArray() << false;
            QTest::addRow("%s, a copy", f.name)
                << int(f.call) << int(f.kind) << QByteArray() << true;
        }
    }
    void failingDeviceKeepsTheOldFile()
    {
        QFETCH(int, call);
        QFETCH(int, kind);
        QFETCH(QByteArray, old);
        QFETCH(bool, copy);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Bildtext.txt"));
        const QString source = dir.filePath(QStringLiteral("källa.jpg"));
        // Larger than the copy's block, so the copy too writes more than once.
        QByteArray big(600 * 1024, 'n');
        big[1000] = 'x';
        QVERIFY(WriteFile(source, big));
        if (!old.isEmpty())
            QVERIFY(WriteFile(target, old));
        const QStringList before = entries(dir.path());
        const QString expected = QString::fromLocal8Bit(
            std::strerror(FailingDevice::errorOf(FailingDevice::Kind(kind))));

        for (int n = 1;; ++n) {
            QString error;
            FailingDevice device(AtomicFileCall(call), n, FailingDevice::Kind(kind));
            const bool written = copy ? CopyFileNoOverwrite(source, target, &error)
                                      : saveInParts(target, big, &error);
            if (!device.fired()) {
                // No call left to fail: this time the save went through, and it is whole.
                QVERIFY(n > 1);
                QVERIFY2(written, qPrintable(error));
                QCOMPARE(ReadFile(target), big);
                break;
            }
            const QString where = QStringLiteral("failing at call %1").arg(n);
            QVERIFY2(!written, qPrintable(where));
            QVERIFY2(error == expected, qPrintable(where + QStringLiteral(": ") + error));
            QVERIFY2(entries(dir.path()) == before, qPrintable(where));
            QVERIFY2(ReadFile(target) == old, qPrintable(where));
        }
    }

    // A short write is no failure: the writer sends the rest, and the file is whole.
    void shortWriteIsCompleted_data()
    {
        QTest::addColumn<int>("nth");
        QTest::newRow("first write") << 1;
        QTest::newRow("second write") << 2;
        QTest::newRow("last write") << 3;
    }
    void shortWriteIsCompleted()
    {
        QFETCH(int, nth);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Noder.dat"));
        QVERIFY(WriteFile(target, "gammal"));
        QByteArray bytes;
        for (int i = 0; i < 3000; ++i)
            bytes += QByteArray::number(i) + ' ';
        QString error;
        {
            FailingDevice device(AtomicFileCall::Write, nth, FailingDevice::Short);
            QVERIFY2(saveInParts(target, bytes, &error), qPrintable(error));
            QVERIFY(device.fired());
        }
        QCOMPARE(ReadFile(target), bytes);
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("Noder.dat")});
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

    // A large file is synced part by part while it is written; the file comes out whole,
    // also when it is given up halfway (the syncing stops before the file goes).
    void largeFileSyncedWhileWritten_data()
    {
        QTest::addColumn<bool>("commit");
        QTest::newRow("committed") << true;
        QTest::newRow("given up") << false;
    }
    void largeFileSyncedWhileWritten()
    {
        QFETCH(bool, commit);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("Nyvers"));
        QVERIFY(WriteFile(target, "gammal"));
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QByteArray whole;
        {
            AtomicFile file(target);
            QVERIFY(file.open());
            for (int i = 0; i < 40; ++i) {
                block.fill(char('a' + i % 26));
                block[i] = '!';
                QVERIFY(file.write(block));
                whole += block;
            }
            if (commit)
                QVERIFY2(file.commit(), qPrintable(file.errorString()));
        }
        QCOMPARE(ReadFile(target), commit ? whole : QByteArray("gammal"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("Nyvers")});
    }

    // A sync of a part that fails is the file's failure, though the final sync succeeds: the
    // kernel tells a lost write to one sync only.
    void failedPartSyncKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("EIO") << int(FailingDevice::IoError);
        QTest::newRow("ENOSPC") << int(FailingDevice::NoSpace);
    }
    void failedPartSyncKeepsTheOldFile()
    {
        QFETCH(int, kind);
        QTemporaryDir dir;
        const QString target = dir.filePath(QStringLiteral("kvhelp.chm"));
        QVERIFY(WriteFile(target, "gammal"));
        FailingDevice device(AtomicFileCall::PartSync, 1, FailingDevice::Kind(kind));
        AtomicFile file(target);
        QVERIFY(file.open());
        QVERIFY(file.write(QByteArray(17 * 1024 * 1024, 'n')));
        // The part's sync runs beside the writing; the file is finished once it has failed.
        QTRY_VERIFY(device.fired());
        QVERIFY(!file.commit());
        QCOMPARE(file.errorString(), QString::fromLocal8Bit(std::strerror(
                                         FailingDevice::errorOf(FailingDevice::Kind(kind)))));
        file.discard();
        QCOMPARE(ReadFile(target), QByteArray("gammal"));
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("kvhelp.chm")});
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
