// A newcomer's first minute, for real: the Kvistal binary runs on a demo family under its
// own X server; a person is chosen with a real mouse click (xdotool), the screen is read
// back with OCR (tesseract) to see the person's occupation on the card, and the program is
// ended with SIGTERM. Looking must change nothing: every file stays byte for byte.

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QMap>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/prctl.h>

namespace
{

struct Word {
    QString text;
    QRect box; // in screen pixels
};

// Bounds for waiting on the program; they only end a stuck run, they measure nothing.
constexpr int ScreenReadAttempts =
    60; // generous: a loaded machine or a sanitizer build starts slowly
constexpr int DisplayWaits = 40;
constexpr int AttemptPauseMs = 500;

// The X server and the program end with the test, even when the test is killed.
void endWithTest(QProcess &process)
{
    process.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
}

QString kvistalBinary()
{
    return qEnvironmentVariable("KV_BUILD") + QStringLiteral("/bin/Kvistal");
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            files.insert(QDir(folder).relativeFilePath(path),
                         QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256));
        else
            files.insert(QDir(folder).relativeFilePath(path), "unreadable");
    }
    return files;
}

bool runTool(const QString &program, const QStringList &args, const QProcessEnvironment &env,
             QByteArray *out = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("%s failed: %s", qPrintable(program), p.readAllStandardError().constData());
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    return true;
}

} // namespace

class TestEndToEndDemo : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void clickingAPersonShowsTheOccupationAndChangesNothing_data();
    void clickingAPersonShowsTheOccupationAndChangesNothing();

private:
    // The words on the screen inside `region` (an empty region: the whole screen).
    QList<Word> readScreen(const QRect &region);
    bool screenShows(const QList<Word> &words, const QString &text) const;

    QTemporaryDir m_work;
    QProcess m_xvfb;
    QProcessEnvironment m_env;
    QSize m_screen{1280, 800};
    int m_shot = 0;
};

void TestEndToEndDemo::initTestCase()
{
    for (const char *tool : {"Xvfb", "xdotool", "import", "convert", "tesseract"})
        QVERIFY2(!QStandardPaths::findExecutable(QLatin1String(tool)).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: run scripts/install-deps").arg(tool)));
    QVERIFY2(QFileInfo(kvistalBinary()).isExecutable(), qPrintable(kvistalBinary()));
    QVERIFY(m_work.isValid());

    // The server picks a free display itself and tells its number.
    endWithTest(m_xvfb);
    m_xvfb.start(QStringLiteral("Xvfb"),
                 {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                  QStringLiteral("0"),
                  QStringLiteral("%1x%2x24").arg(m_screen.width()).arg(m_screen.height()),
                  QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(m_xvfb.waitForStarted());
    QByteArray display;
    for (int i = 0; i < DisplayWaits && !display.contains('\n'); ++i) {
        m_xvfb.waitForReadyRead(AttemptPauseMs);
        display += m_xvfb.readAllStandardOutput();
    }
    QVERIFY2(display.contains('\n'), "Xvfb did not report a display");

    m_env = QProcessEnvironment::systemEnvironment();
    m_env.insert(QStringLiteral("DISPLAY"),
                 QLatin1Char(':') + QString::fromLatin1(display.trimmed()));
    m_env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    m_env.insert(QStringLiteral("HOME"), m_work.filePath(QStringLiteral("home")));
    m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_work.filePath(QStringLiteral("run")));
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("home"))));
    QVERIFY(QDir().mkpath(m_work.filePath(QStringLiteral("run"))));
    QFile::setPermissions(m_work.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestEndToEndDemo::cleanupTestCase()
{
    m_xvfb.terminate();
    m_xvfb.waitForFinished(5000);
}

QList<Word> TestEndToEndDemo::readScreen(const QRect &region)
{
    const QString shot = m_work.filePath(QStringLiteral("shot%1.png").arg(++m_shot));
    const QString big = m_work.filePath(QStringLiteral("shot%1-ocr.png").arg(m_shot));
    const QRect area = region.isEmpty() ? QRect(QPoint(0, 0), m_screen) : region;
    QList<Word> words;
    if (!runTool(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), shot}, m_env))
        return words;
    // Screen text is small; three times larger it reads reliably. Sparse-text mode keeps
    // the tree, the card and the buttons apart instead of reading them as one column.
    constexpr int Scale = 3;
    if (!runTool(QStringLiteral("convert"),
                 {shot, QStringLiteral("-crop"),
                  QStringLiteral("%1x%2+%3+%4")
                      .arg(area.width())
                      .arg(area.height())
                      .arg(area.x())
                      .arg(area.y()),
                  QStringLiteral("+repage"), QStringLiteral("-resize"), QStringLiteral("300%"),
                  big},
                 m_env))
        return words;
    QByteArray tsv;
    if (!runTool(QStringLiteral("tesseract"),
                 {big, QStringLiteral("-"), QStringLiteral("-l"), QStringLiteral("swe"),
                  QStringLiteral("--psm"), QStringLiteral("11"), QStringLiteral("tsv")},
                 m_env, &tsv))
        return words;
    for (const QByteArray &line : tsv.split('\n')) {
        const QList<QByteArray> cols = line.split('\t');
        if (cols.size() < 12 || cols[0] == "level")
            continue;
        const QString text = QString::fromUtf8(cols[11]).trimmed();
        if (text.isEmpty())
            continue;
        words.append(
            {text, QRect(area.x() + cols[6].toInt() / Scale, area.y() + cols[7].toInt() / Scale,
                         cols[8].toInt() / Scale, cols[9].toInt() / Scale)});
    }
    return words;
}

bool TestEndToEndDemo::screenShows(const QList<Word> &words, const QString &text) const
{
    return std::any_of(words.begin(), words.end(), [&](const Word &w) { return w.text == text; });
}

void TestEndToEndDemo::clickingAPersonShowsTheOccupationAndChangesNothing_data()
{
    QTest::addColumn<QString>("person");
    QTest::addColumn<QString>("occupation");
    QTest::newRow("a child") << QStringLiteral("Per") << QStringLiteral("Elektriker");
    QTest::newRow("the mother") << QStringLiteral("Karin") << QStringLiteral("Sömmerska");
}

void TestEndToEndDemo::clickingAPersonShowsTheOccupationAndChangesNothing()
{
    QFETCH(QString, person);
    QFETCH(QString, occupation);

    // A fresh demo family for each run, made by the program itself.
    const QString program = m_work.filePath(QStringLiteral("demo-%1").arg(person));
    QVERIFY(runTool(kvistalBinary(), {QStringLiteral("--make-demo"), program}, m_env));
    const QMap<QString, QByteArray> before = snapshot(program);
    QVERIFY(before.contains(QStringLiteral("Kvdata/Noder.dat")));
    QVERIFY(before.contains(QStringLiteral("Kvdata/Ndata.dat")));

    QProcess kvistal;
    kvistal.setProcessEnvironment(m_env);
    kvistal.setWorkingDirectory(program);
    kvistal.setProcessChannelMode(QProcess::ForwardedChannels);
    endWithTest(kvistal);
    kvistal.start(kvistalBinary(), {});
    QVERIFY(kvistal.waitForStarted());
    auto stop = qScopeGuard([&] {
        if (kvistal.state() != QProcess::NotRunning) {
            kvistal.kill();
            kvistal.waitForFinished(5000);
        }
    });

    // The card and tree are on the left part of the window, the texts on the right.
    const QRect cardSide(0, 0, m_screen.width() * 45 / 100, m_screen.height());

    // Started: the owner's card with her occupation, and the person in the tree.
    QList<Word> words;
    const Word *name = nullptr;
    for (int i = 0; i < ScreenReadAttempts && !name; ++i) {
        QTest::qWait(AttemptPauseMs);
        words = readScreen(cardSide);
        if (!screenShows(words, QStringLiteral("Lärare")))
            continue;
        for (const Word &w : std::as_const(words))
            if (w.text == person)
                name = &w;
    }
    QVERIFY2(name, qPrintable(QStringLiteral("%1 was not seen in the tree").arg(person)));
    QVERIFY(!screenShows(words, occupation));
    const QPoint at = name->box.center();

    // A real click on the name.
    QVERIFY(runTool(QStringLiteral("xdotool"),
                    {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                     QStringLiteral("click"), QStringLiteral("1")},
                    m_env));
    bool shown = false;
    for (int i = 0; i < ScreenReadAttempts && !shown; ++i) {
        QTest::qWait(AttemptPauseMs);
        words = readScreen(cardSide);
        shown = screenShows(words, occupation) && !screenShows(words, QStringLiteral("Lärare"));
    }
    QVERIFY2(shown, qPrintable(QStringLiteral("the card does not show %1").arg(occupation)));

    // Ended as the system ends it; it closes normally and writes nothing.
    kvistal.terminate();
    QVERIFY(kvistal.waitForFinished(30000));
    QCOMPARE(kvistal.exitStatus(), QProcess::NormalExit);
    QCOMPARE(kvistal.exitCode(), 0);
    const QMap<QString, QByteArray> after = snapshot(program);
    QCOMPARE(after.keys(), before.keys());
    for (auto it = before.begin(); it != before.end(); ++it)
        QVERIFY2(after.value(it.key()) == it.value(),
                 qPrintable(it.key() + QStringLiteral(" changed")));
}

QTEST_GUILESS_MAIN(TestEndToEndDemo)
#include "tst_e2e_demo.moc"
