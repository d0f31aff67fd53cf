// Measures the program's slow paths against a reference and prints a table of ratios.
//
//   kvbench all [--runs N]       everything below, the web album and the tree printout
//                                (Kvistal --print-tree), in a temporary folder
//   kvbench startup-bare         shows a bare main window and quits when it is painted
//   kvbench startup-main DIR     shows Kvistal's main window in program folder DIR and quits
//   kvbench startup-whole DIR    the same, quitting when its tree is expanded to the end
//   kvbench rtf FILE             reads and writes one RTF file: seconds and peak memory
//                                (the "rtf" figures also time the kvrtf tool beside
//                                LibreOffice's conversion when soffice is installed)
//   kvbench download URL FILE    one Nyvers download in this program (the figures use
//                                nyvers_fetch beside it when it is there)
//   kvbench family DIR PERSONS   writes a family of that size in the start-up figures'
//                                shape into program folder DIR (to profile by hand)
//
// Whole-process figures (start-up, download) run a child process and take its wall time
// and peak memory from the kernel (wait4); in-process figures use a monotonic clock.
// Each figure is the median of several runs, the two sides of a ratio taken in turn.

#include "InetUppd.h"
#include "InstallSettings.h"
#include "KvRtf.h"
#include "LazyStandardIcons.h"
#include "PicturePage.h"
#include "THform.h"
#include "TextReadAside.h"
#include "TreeStore.h"
#include "TreeViewFit.h"
#include "Win1252.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <QtTest/QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace
{

int g_runs = 5;

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The median of the ratios of runs taken in turn (a[i] just before b[i]): a drift of the
// machine's speed between pairs moves both sides of each ratio alike.
double pairedRatio(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (b[i] > 0)
            ratios.push_back(a[i] / b[i]);
    }
    return median(ratios);
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// ---------------------------------------------------------------- child processes

struct ProcessRun {
    double seconds = 0;
    double peakMB = 0;
    int status = -1;
};

// Runs argv to its end with its output thrown away. The peak memory comes from
// /usr/bin/time when there is one: a forked child's own count would include this
// process's memory from before its exec.
ProcessRun runProcess(const QStringList &command, const QString &workingDir = QString())
{
    ProcessRun r;
    static const bool haveTime = QFileInfo(QStringLiteral("/usr/bin/time")).isExecutable();
    const QString report = QDir::temp().filePath(QStringLiteral("kvbench-time-%1").arg(getpid()));
    QStringList args = command;
    if (haveTime) {
        args = QStringList{QStringLiteral("/usr/bin/time"),
                           QStringLiteral("-o"),
                           report,
                           QStringLiteral("-f"),
                           QStringLiteral("%M"),
                           QStringLiteral("--")} +
               command;
    }
    std::vector<QByteArray> bytes;
    for (const QString &a : args)
        bytes.push_back(a.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const QByteArray dir = workingDir.toLocal8Bit();
    QElapsedTimer clock;
    clock.start();
    const pid_t pid = fork();
    if (pid == 0) {
        if (!dir.isEmpty() && chdir(dir.constData()) != 0)
            _exit(126);
        if (FILE *null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), 1);
            dup2(fileno(null), 2);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0)
        return r;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    r.seconds = clock.nsecsElapsed() / 1e9;
    r.peakMB = usage.ru_maxrss / 1024.0;
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (haveTime) {
        QFile f(report);
        if (f.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = f.readAll().trimmed().split('\n');
            r.peakMB = lines.last().toDouble() / 1024.0;
        }
        QFile::remove(report);
    }
    return r;
}

// Output of a child process (for the RTF figures that the child measures itself).
QByteArray runForOutput(const QStringList &args)
{
    QProcess p;
    p.start(args.first(), args.mid(1));
    p.waitForFinished(-1);
    return p.readAllStandardOutput();
}

// ---------------------------------------------------------------- the table

struct Row {
    QString what;
    QString figure;
    QString reference;
    double ratio;
    QString goal;
};

std::vector<Row> g_rows;

QString ms(double seconds)
{
    return QStringLiteral("%1 ms").arg(seconds * 1000, 0, 'f', seconds < 0.01 ? 2 : 1);
}

void addRow(const QString &what, const QString &figure, const QString &reference, double ratio,
            const QString &goal)
{
    g_rows.push_back({what, figure, reference, ratio, goal});
    std::printf("  %s: %s / %s = %.2f\n", qPrintable(what), qPrintable(figure),
                qPrintable(reference), ratio);
    std::fflush(stdout);
}

void printTable()
{
    std::printf("\n| What | Figure | Reference | Ratio | Goal |\n|---|---|---|---|---|\n");
    for (const Row &r : g_rows) {
        std::printf("| %s | %s | %s | %.2f | %s |\n", qPrintable(r.what), qPrintable(r.figure),
                    qPrintable(r.reference), r.ratio, qPrintable(r.goal));
    }
}

// ---------------------------------------------------------------- families

// A picture that compresses like a photo: smooth colours with fine noise.
QImage photo(int w, int h, quint32 seed)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator rng(seed);
    for (int y = 0; y < h; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int n = int(rng.bounded(6));
            line[x] = qRgb((x * 255 / w + n) & 255, (y * 255 / h + n) & 255, (x + y + n) & 255);
        }
    }
    return image;
}

// RTF of about `size` bytes: paragraphs of prose with some formatting (bold, italic,
// colour, another font, Swedish letters), as a family's texts have.
QByteArray formattedRtf(qint64 size)
{
    QByteArray out = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}"
                     "{\\f1\\froman Times New Roman;}}{\\colortbl;\\red200\\green0\\blue0;}\n"
                     "\\f0\\fs20 ";
    const QByteArray paragraph =
        "{\\b Farfar} f\\'f6ddes i {\\i Sm\\'e5land} och flyttade som ung till G\\'f6teborg, "
        "d\\'e4r han arbetade som snickare i m\\'e5nga \\'e5r. Han gifte sig med Anna fr\\'e5n "
        "V\\'e4stra Fr\\'f6lunda och de fick sex barn, av vilka fyra flyttade till "
        "Amerika. Om somrarna hyrde de en stuga vid havet, och d\\'e4r finns m\\'e5nga av "
        "bilderna ifr\\'e5n. {\\cf1 Brevet fr\\'e5n 1921} finns kvar i {\\f1\\fs24 familjens "
        "l\\'e5da}.\\par\n";
    out.reserve(size + paragraph.size() + 8);
    while (out.size() + paragraph.size() + 1 < size)
        out += paragraph;
    out += "}";
    return out;
}

// Writes a family of `persons` persons under program folder `dir`. Person `heavy` (a tree
// position) gets `textBytes` of formatted text and `pictures` pictures; every person gets
// a small portrait unless `portraitSide` asks for a large one for `heavy`.
struct FamilySpec {
    int persons = 200;
    int heavyNumber = 0; // node number; 0 = none
    qint64 textBytes = 0;
    int pictures = 0;
    QSize heavyPortrait;
};

bool makeFamily(const QString &dir, const FamilySpec &spec)
{
    const QString data = dir + QStringLiteral("/Kvdata");
    QDir().mkpath(data);
    if (!writeBytes(dir + QStringLiteral("/Kvistal.ini"),
                    "[Owner]\nFirstName=Åsa\nFullName=Åsa Lindqvist\n"))
        return false;
    // Children under headings of ten, so that the tree has some depth.
    QByteArray store = kv::toWin1252(QStringLiteral("Åsa")) + "\r\n\tBarn\xdb"
                                                              "0\r\n";
    QByteArray table(kv::NodeTableSize, '\0');
    int n = 1;
    for (; n < spec.persons && n <= kv::MaxNodeNumber; ++n) {
        store += "\t\t" + kv::toWin1252(QStringLiteral("Person %1 Ölund").arg(n)) + "\xdb" +
                 QByteArray::number(1000 + n) + "\r\n";
        table[n] = char(n);
    }
    if (!writeBytes(data + QStringLiteral("/Noder.dat"), store) ||
        !writeBytes(data + QStringLiteral("/Ndata.dat"), table))
        return false;
    const QByteArray small = [] {
        QByteArray b;
        QBuffer buffer(&b);
        buffer.open(QIODevice::WriteOnly);
        photo(160, 200, 1).save(&buffer, "JPEG", 85);
        return b;
    }();
    const QByteArray lightText = formattedRtf(2000);
    for (int k = 1; k < n; ++k) {
        const QString node = data + QStringLiteral("/Nod%1").arg(k);
        if (!writeBytes(node + QStringLiteral("/%1.jpg").arg(k), small) ||
            !writeBytes(node + QStringLiteral("/bem0/Text.txt"), lightText))
            return false;
    }
    if (spec.heavyNumber > 0) {
        const QString node = data + QStringLiteral("/Nod%1").arg(spec.heavyNumber);
        if (spec.textBytes > 0 &&
            !writeBytes(node + QStringLiteral("/bem0/Text.txt"), formattedRtf(spec.textBytes)))
            return false;
        if (spec.heavyPortrait.isValid() &&
            !photo(spec.heavyPortrait.width(), spec.heavyPortrait.height(), 2)
                 .save(node + QStringLiteral("/%1.jpg").arg(spec.heavyNumber), "JPEG", 90))
            return false;
        if (spec.pictures > 0) {
            const QString folder = node + QStringLiteral("/bem0/Bilder");
            QDir().mkpath(folder);
            QList<kv::PicturePageItem> items;
            for (int p = 0; p < spec.pictures; ++p) {
                const QString file = folder + QStringLiteral("/bild%1.jpg").arg(p);
                if (!photo(1600, 1200, 10 + p).save(file, "JPEG", 85))
                    return false;
                kv::PicturePageItem item;
                QString error;
                if (!kv::MakeThumbnail(file, QSize(120, 90), item, &error))
                    return false;
                items << item;
            }
            QString error;
            if (!kv::WritePicturePage(folder + QStringLiteral("/bilder.rvf"), items, &error))
                return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------- start-up

} // namespace

bool WriteBrowsingFamily(const QString &programFolder, int persons);
double GedcomExportSeconds(const QString &root, int persons, int runs);

namespace
{

int startupBare(int argc, char **argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QWidget);
    window.showMaximized();
    QTimer::singleShot(0, &window, [&] {
        window.repaint();
        app.quit();
    });
    return app.exec();
}

// `whole`: until the tree is expanded to its last node too, which a large tree is only
// after the first screen is painted.
int startupMain(int argc, char **argv, const QString &dir, bool whole = false)
{
    QApplication app(argc, argv);
    // As the program itself starts.
    InstallLazyStandardIcons();
    QDir::setCurrent(dir);
    InstallSettings settings;
    if (!EnsureInstallSettings(QDir::currentPath(), settings))
        return 1;
    auto *window = new THform(settings);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->showMaximized();
    // Ends once the first screen is complete and painted, closed as the user closes it.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, window, [&] {
        if (!window->Activated())
            return;
        const auto *fit = window->findChild<TTreeViewFit *>();
        if (whole && fit && !fit->allExpanded())
            return; // the rest follows the first paint
        poll.stop();
        window->repaint();
        window->close();
    });
    poll.start(0);
    return app.exec();
}

void benchStartup(const QString &self, const QString &root)
{
    const QString dir = root + QStringLiteral("/startup");
    FamilySpec spec;
    spec.persons = 200;
    spec.heavyNumber = 1;
    spec.pictures = 10;
    if (!makeFamily(dir, spec)) {
        std::printf("  start-up: could not make the family\n");
        return;
    }
    std::vector<double> main, bare;
    runProcess({self, QStringLiteral("startup-main"), dir}); // warm the caches
    runProcess({self, QStringLiteral("startup-bare")});
    for (int i = 0; i < g_runs; ++i) {
        main.push_back(runProcess({self, QStringLiteral("startup-main"), dir}).seconds);
        bare.push_back(runProcess({self, QStringLiteral("startup-bare")}).seconds);
    }
    addRow(QStringLiteral("start-up, 200-person family with media"), ms(median(main)),
           QStringLiteral("bare Qt window ") + ms(median(bare)), median(main) / median(bare),
           QStringLiteral("≤ 1.3"));
    // Families of every size in the same shape, each beside a bare window started in turn.
    for (const int persons : {200, 2000, 5000, 20000}) {
        const QString family = root + QStringLiteral("/startup%1").arg(persons);
        if (!WriteBrowsingFamily(family, persons)) {
            std::printf("  start-up: could not make the family of %d\n", persons);
            return;
        }
        const QStringList command{self, QStringLiteral("startup-main"), family};
        runProcess(command);
        std::vector<double> sized, bareBeside;
        for (int i = 0; i < g_runs; ++i) {
            sized.push_back(runProcess(command).seconds);
            bareBeside.push_back(runProcess({self, QStringLiteral("startup-bare")}).seconds);
        }
        addRow(
            QStringLiteral("start-up, %1 persons").arg(QLocale(QLocale::English).toString(persons)),
            ms(median(sized)), QStringLiteral("bare Qt window ") + ms(median(bareBeside)),
            median(sized) / median(bareBeside),
            persons <= 200 ? QStringLiteral("≤ 1.3") : QStringLiteral("≤ 2"));
        if (persons == 20000) {
            // The same with the rest of the tree expanded after the first screen.
            const QStringList whole{self, QStringLiteral("startup-whole"), family};
            std::vector<double> wholeTimes, bareAgain;
            for (int i = 0; i < g_runs; ++i) {
                wholeTimes.push_back(runProcess(whole).seconds);
                bareAgain.push_back(runProcess({self, QStringLiteral("startup-bare")}).seconds);
            }
            addRow(QStringLiteral("start-up, 20,000 persons, until the whole tree is expanded"),
                   ms(median(wholeTimes)),
                   QStringLiteral("bare Qt window ") + ms(median(bareAgain)),
                   median(wholeTimes) / median(bareAgain), QStringLiteral("≤ 2"));
        }
    }
}

// ---------------------------------------------------------------- clicks

// One click on the node at tree `position`, until the window is painted again; seconds.
double clickOnce(THform &w, int position)
{
    auto *tree = w.findChild<QTreeView *>(QStringLiteral("TreeView1"));
    const QModelIndex index = w.Tree().nodeAt(position)->index();
    tree->scrollTo(index);
    const QRect r = tree->visualRect(index);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 6, r.center().y()));
    w.repaint();
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e9;
}

// Until a long text read aside is in the view: with `whole`, the whole of it; otherwise
// until the view shows text (a long text's first screenful comes at once, the rest later).
void waitForText(THform &w, bool whole = true)
{
    const auto *aside = w.findChild<TTextReadAside *>();
    const auto *view = w.findChild<QTextEdit *>(QStringLiteral("RView"));
    while (aside && aside->reading() && (whole || !view || view->document()->isEmpty()))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    w.repaint();
    QCoreApplication::processEvents();
}

// A click on `position` until its text is shown too (with `whole`, all of it), however it
// was read; seconds.
double clickUntilShown(THform &w, int position, bool whole = false)
{
    QElapsedTimer clock;
    clock.start();
    clickOnce(w, position);
    waitForText(w, whole);
    return clock.nsecsElapsed() / 1e9;
}

// The longest time during one click on `position`, until its text is shown, in which the
// window's events could not run (a 1 ms timer is watched), in seconds.
double longestBlock(THform &w, int position)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = qMax(longest, now - last);
        last = now;
    });
    ticker.start(1);
    clickOnce(w, position);
    waitForText(w);
    longest = qMax(longest, clock.nsecsElapsed() - last);
    return longest / 1e9;
}

// Median time of a click on tree position `a` and on `b`, taken in turn: until the window
// answers again, or with `until` Shown until the text is shown, with Whole until all of it is
// in the view.
enum class Until { Answered, Shown, Whole };
std::pair<double, double> clickPair(THform &w, int a, int b, Until until = Until::Answered)
{
    const auto clickOn = [&](int position) {
        return until == Until::Answered ? clickOnce(w, position)
                                        : clickUntilShown(w, position, until == Until::Whole);
    };
    std::vector<double> ta, tb;
    clickOn(a);
    clickOn(b);
    for (int i = 0; i < g_runs; ++i) {
        ta.push_back(clickOn(a));
        tb.push_back(clickOn(b));
    }
    return {median(ta), median(tb)};
}

// How often each file in the given folders is opened during `action`; the file opened
// most often, and how often.
std::pair<QString, int> mostOpened(const QStringList &folders, const std::function<void()> &action)
{
    const int fd = inotify_init1(IN_NONBLOCK);
    if (fd < 0)
        return {QString(), -1};
    QHash<int, QString> watches;
    for (const QString &f : folders) {
        const int wd = inotify_add_watch(fd, QFile::encodeName(f).constData(), IN_OPEN);
        if (wd >= 0)
            watches.insert(wd, f);
    }
    action();
    QHash<QString, int> opens;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0)
            break;
        for (ssize_t at = 0; at < n;) {
            const auto *e = reinterpret_cast<const inotify_event *>(buffer + at);
            if (!(e->mask & IN_ISDIR) && e->len > 0)
                ++opens[watches.value(e->wd) + QLatin1Char('/') + QString::fromLocal8Bit(e->name)];
            at += sizeof(inotify_event) + e->len;
        }
    }
    close(fd);
    std::pair<QString, int> most{QString(), 0};
    for (auto it = opens.cbegin(); it != opens.cend(); ++it) {
        if (it.value() > most.second)
            most = {it.key(), it.value()};
    }
    return most;
}

struct Window {
    explicit Window(const QString &dir)
    {
        QDir::setCurrent(dir);
        w = std::make_unique<THform>(
            InstallSettings{QStringLiteral("Åsa"), QStringLiteral("Åsa Lindqvist"), QString()});
        w->resize(1400, 900);
        w->show();
        QElapsedTimer clock;
        clock.start();
        while (!w->Activated() && clock.elapsed() < 10000)
            QCoreApplication::processEvents();
    }
    std::unique_ptr<THform> w;
};

// A person's position near the given fraction of the tree.
int personNear(THform &w, double fraction)
{
    const kv::FamilyTree &tree = w.Tree();
    for (int k = int(tree.nodeCount() * fraction); k < tree.nodeCount(); ++k) {
        if (kv::FamilyTree::imageIndexOf(tree.nodeAt(k)) > 1000)
            return k;
    }
    return 0;
}

// A click on a person in trees of growing size beside the same click in a tree of 200,
// both windows open and clicked in turn.
void benchClicksBySize(const QString &root)
{
    const QString small = root + QStringLiteral("/click200");
    if (!WriteBrowsingFamily(small, 200))
        return;
    Window reference(small);
    for (const int persons : {2000, 5000, 20000}) {
        const QString dir = root + QStringLiteral("/click%1").arg(persons);
        if (!WriteBrowsingFamily(dir, persons))
            return;
        Window large(dir);
        for (const double fraction : {0.0, 0.5}) {
            const int a = personNear(*large.w, fraction);
            const int b = personNear(*reference.w, fraction);
            std::vector<double> ta, tb;
            clickOnce(*large.w, a);
            clickOnce(*reference.w, b);
            for (int i = 0; i < g_runs; ++i) {
                ta.push_back(clickOnce(*large.w, a));
                tb.push_back(clickOnce(*reference.w, b));
            }
            addRow(QStringLiteral("click: a person %1 of %2 persons")
                       .arg(fraction == 0 ? QStringLiteral("at the top")
                                          : QStringLiteral("in the middle"),
                            QLocale(QLocale::English).toString(persons)),
                   ms(median(ta)), QStringLiteral("of 200 persons ") + ms(median(tb)),
                   median(ta) / median(tb), QStringLiteral("≤ 1.2"));
        }
    }
}

void benchClicks(const QString &root)
{
    benchClicksBySize(root);
    // Positions: 0 the owner, 1 the heading, 2 person 1 (heavy), 3 person 2 (light).
    {
        const QString dir = root + QStringLiteral("/heavy");
        FamilySpec spec;
        spec.persons = 200;
        spec.heavyNumber = 1;
        spec.textBytes = 1024 * 1024;
        spec.pictures = 50;
        makeFamily(dir, spec);
        Window win(dir);
        const auto [heavy, light] = clickPair(*win.w, 2, 3);
        addRow(QStringLiteral("click: 1 MB formatted text + 50 pictures"), ms(heavy),
               QStringLiteral("light person ") + ms(light), heavy / light, QStringLiteral("≤ 3"));
        const auto [heavyShown, lightShown] = clickPair(*win.w, 2, 3, Until::Shown);
        addRow(QStringLiteral("click: 1 MB formatted text + 50 pictures, until the text is shown"),
               ms(heavyShown), QStringLiteral("light person ") + ms(lightShown),
               heavyShown / lightShown, QStringLiteral("≤ 3"));
        const auto [heavyWhole, lightWhole] = clickPair(*win.w, 2, 3, Until::Whole);
        addRow(QStringLiteral("click: 1 MB formatted text + 50 pictures, until all of it is in "
                              "the view"),
               ms(heavyWhole), QStringLiteral("light person ") + ms(lightWhole),
               heavyWhole / lightWhole, QStringLiteral("—"));
        const QString data = dir + QStringLiteral("/Kvdata");
        const QString node = data + QStringLiteral("/Nod1");
        clickOnce(*win.w, 3);
        const auto most = mostOpened(
            {data, node, node + QStringLiteral("/bem0"), node + QStringLiteral("/bem0/Bilder")},
            [&] { clickUntilShown(*win.w, 2); });
        const double perClick = most.second;
        addRow(QStringLiteral("click: opens of the most-read data file (%1)")
                   .arg(QDir(data).relativeFilePath(most.first)),
               QString::number(most.second), QStringLiteral("1 per click"), perClick,
               QStringLiteral("≤ 1"));
    }
    {
        const QString dir = root + QStringLiteral("/portrait");
        FamilySpec spec;
        spec.persons = 20;
        spec.heavyNumber = 1;
        spec.heavyPortrait = QSize(4000, 3000);
        makeFamily(dir, spec);
        Window win(dir);
        const auto [large, small] = clickPair(*win.w, 2, 3);
        // The first showing decodes the photo; later ones come from the kept, fitted copies.
        // A family of its own: none of its portraits has been shown.
        const QString firstDir = root + QStringLiteral("/portrait-first");
        if (makeFamily(firstDir, spec)) {
            Window fresh(firstDir);
            const double first = clickOnce(*fresh.w, 2);
            const double firstSmall = clickOnce(*fresh.w, 3);
            addRow(QStringLiteral("click: 12-megapixel portrait, first showing"), ms(first),
                   QStringLiteral("small portrait ") + ms(firstSmall), first / firstSmall,
                   QStringLiteral("—"));
        }
        const qint64 bytes = QFileInfo(dir + QStringLiteral("/Kvdata/Nod1/1.jpg")).size();
        addRow(
            QStringLiteral("click: 12-megapixel portrait (%1 MB JPEG)").arg(bytes / 1e6, 0, 'f', 1),
            ms(large), QStringLiteral("small portrait ") + ms(small), large / small,
            QStringLiteral("≤ 2"));
    }
    {
        const QString dir = root + QStringLiteral("/tenmb");
        FamilySpec spec;
        spec.persons = 20;
        spec.heavyNumber = 1;
        spec.textBytes = 10 * 1024 * 1024;
        makeFamily(dir, spec);
        Window win(dir);
        const auto [big, light] = clickPair(*win.w, 2, 3, Until::Shown);
        addRow(QStringLiteral("click: 10 MB text, until it is shown"), ms(big),
               QStringLiteral("light person ") + ms(light), big / light, QStringLiteral("—"));
        const auto [bigWhole, lightWhole] = clickPair(*win.w, 2, 3, Until::Whole);
        addRow(QStringLiteral("click: 10 MB text, until all of it is in the view"), ms(bigWhole),
               QStringLiteral("light person ") + ms(lightWhole), bigWhole / lightWhole,
               QStringLiteral("—"));
        std::vector<double> blocks;
        for (int i = 0; i < g_runs; ++i) {
            clickOnce(*win.w, 3);
            blocks.push_back(longestBlock(*win.w, 2));
        }
        addRow(QStringLiteral("click: 10 MB text, longest time the window is blocked"),
               ms(median(blocks)), QStringLiteral("100 ms"), median(blocks) / 0.1,
               QStringLiteral("≤ 1"));
    }
}

// ---------------------------------------------------------------- RTF

qint64 statusKB(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// In its own process: read and write one file; prints "readSeconds writeSeconds peakBytes",
// the peak being the memory above what the process held before reading (after a short text
// was read once).
int rtfChild(int argc, char **argv, const QString &file)
{
    QApplication app(argc, argv); // fonts and images need the GUI
    {
        // What the first text of a run sets up once (fonts, formats, tables) is not the
        // memory that reading a text takes: a short one is read and written first.
        QTextDocument warm;
        kv::readRtf(formattedRtf(20000), &warm);
        kv::writeRtf(&warm);
    }
    const qint64 before = statusKB("VmRSS:");
    {
        QFile reset(QStringLiteral("/proc/self/clear_refs"));
        if (reset.open(QIODevice::WriteOnly))
            reset.write("5"); // restarts the peak count
    }
    QTextDocument doc;
    QElapsedTimer clock;
    clock.start();
    QString error;
    kv::readRtfFile(file, &doc, &error);
    const double read = clock.nsecsElapsed() / 1e9;
    const qint64 peak = statusKB("VmHWM:");
    const QString out = file + QStringLiteral(".out");
    clock.restart();
    kv::writeRtfFile(&doc, out, &error);
    const double write = clock.nsecsElapsed() / 1e9;
    QFile::remove(out);
    std::printf("%.6f %.6f %lld\n", read, write, (peak - before) * 1024);
    return 0;
}

void benchRtf(const QString &self, const QString &root)
{
    double firstPerMB = 0;
    for (const double mb : {0.1, 1.0, 10.0, 50.0}) {
        const qint64 size = qint64(mb * 1024 * 1024);
        const QString file = root + QStringLiteral("/text-%1.rtf").arg(mb);
        writeBytes(file, formattedRtf(size));
        const int runs = mb >= 10 ? qMin(g_runs, 3) : g_runs;
        std::vector<double> reads, writes, peaks;
        for (int i = 0; i < runs; ++i) {
            const QList<QByteArray> f =
                runForOutput({self, QStringLiteral("rtf"), file}).trimmed().split(' ');
            if (f.size() != 3)
                continue;
            reads.push_back(f[0].toDouble());
            writes.push_back(f[1].toDouble());
            peaks.push_back(f[2].toDouble());
        }
        QFile::remove(file);
        const double sizeMB = size / 1e6;
        const double readRate = sizeMB / median(reads);
        const double writeRate = sizeMB / median(writes);
        const double perMB = median(reads) / sizeMB;
        if (firstPerMB == 0)
            firstPerMB = perMB;
        const QString label = QString::number(mb) + QStringLiteral(" MB");
        addRow(QStringLiteral("RTF read ") + label,
               QStringLiteral("%1 MB/s").arg(readRate, 0, 'f', 1), QStringLiteral("50 MB/s"),
               readRate / 50, QStringLiteral("≥ 1"));
        addRow(QStringLiteral("RTF read ") + label + QStringLiteral(", time per MB"), ms(perMB),
               QStringLiteral("at 0.1 MB ") + ms(firstPerMB), perMB / firstPerMB,
               QStringLiteral("≈ 1 (linear)"));
        addRow(QStringLiteral("RTF read ") + label + QStringLiteral(", peak memory"),
               QStringLiteral("%1 MB").arg(median(peaks) / 1e6, 0, 'f', 1),
               QStringLiteral("file %1 MB").arg(sizeMB, 0, 'f', 1), median(peaks) / size,
               QStringLiteral("≤ 3"));
        addRow(QStringLiteral("RTF write ") + label,
               QStringLiteral("%1 MB/s").arg(writeRate, 0, 'f', 1), QStringLiteral("50 MB/s"),
               writeRate / 50, QStringLiteral("—"));
    }
}

// The kvrtf tool as a whole process, beside the file and beside LibreOffice's conversion
// of the same file to text: memory above the tool's own (kvrtf on an empty document).
void benchRtfTool(const QString &root)
{
    const QString kvrtf = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() +
                          QStringLiteral("/kvrtf");
    if (!QFileInfo(kvrtf).isExecutable()) {
        std::printf("  RTF tool: no %s\n", qPrintable(kvrtf));
        return;
    }
    const QString empty = root + QStringLiteral("/empty.rtf");
    writeBytes(empty, "{\\rtf1 }");
    std::vector<double> bases;
    for (int i = 0; i < g_runs; ++i)
        bases.push_back(runProcess({kvrtf, QStringLiteral("text"), empty}).peakMB);
    const double base = median(bases);
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    const QString profile = QUrl::fromLocalFile(root + QStringLiteral("/lo-profile")).toString();
    for (const double mb : {0.1, 1.0, 10.0, 50.0}) {
        const qint64 size = qint64(mb * 1024 * 1024);
        const QString file = root + QStringLiteral("/tool-%1.rtf").arg(mb);
        writeBytes(file, formattedRtf(size));
        const QString label = QString::number(mb) + QStringLiteral(" MB");
        const int runs = mb >= 10 ? qMin(g_runs, 3) : g_runs;
        double textSeconds = 0;
        for (const char *command : {"text", "copy", "html"}) {
            QStringList args{kvrtf, QLatin1String(command), file};
            if (qstrcmp(command, "copy") == 0)
                args << root + QStringLiteral("/tool-copy.rtf");
            std::vector<double> peaks, seconds;
            for (int i = 0; i < runs; ++i) {
                const ProcessRun r = runProcess(args);
                peaks.push_back(r.peakMB);
                seconds.push_back(r.seconds);
            }
            if (qstrcmp(command, "text") == 0)
                textSeconds = median(seconds);
            const double above = std::max(0.0, median(peaks) - base) * 1024 * 1024;
            addRow(QStringLiteral("kvrtf %1 %2, peak memory").arg(QLatin1String(command), label),
                   QStringLiteral("%1 MB above the tool's %2 MB")
                       .arg(above / 1e6, 0, 'f', 1)
                       .arg(base * 1.048576, 0, 'f', 1),
                   QStringLiteral("file %1 MB").arg(size / 1e6, 0, 'f', 1), above / size,
                   QStringLiteral("≤ 3"));
        }
        if (!soffice.isEmpty()) {
            // LibreOffice takes seconds per start: one run per size.
            const ProcessRun lo =
                runProcess({soffice, QStringLiteral("-env:UserInstallation=") + profile,
                            QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                            QStringLiteral("txt"), QStringLiteral("--outdir"),
                            root + QStringLiteral("/lo-out"), file});
            addRow(QStringLiteral("kvrtf text ") + label + QStringLiteral(", LibreOffice's time"),
                   ms(textSeconds), QStringLiteral("LibreOffice ") + ms(lo.seconds),
                   lo.seconds / textSeconds, QStringLiteral("≥ 50"));
        }
        QFile::remove(file);
    }
}

// ---------------------------------------------------------------- saving the tree

void benchSave(const QString &root)
{
    double per200 = 0;
    for (const int count : {200, 20000}) {
        const QString dir = root + QStringLiteral("/save%1").arg(count);
        QDir().mkpath(dir);
        kv::FamilyTree tree(dir);
        tree.EnsureRootNode(QStringLiteral("Åsa"));
        QStandardItem *heading = kv::FamilyTree::makeNode(QStringLiteral("Barn"), 0);
        tree.nodeAt(0)->appendRow(heading);
        QStandardItem *parent = heading;
        for (int k = 2; k < count; ++k) {
            QStandardItem *node = kv::FamilyTree::makeNode(QStringLiteral("Person %1 Ölund").arg(k),
                                                           1000 + 1 + k % kv::MaxNodeNumber);
            parent->appendRow(node);
            if (k % 50 == 0) // some depth, as families have
                parent = node;
        }
        writeBytes(dir + QStringLiteral("/Noder.dat"), "x\r\n");
        writeBytes(dir + QStringLiteral("/Ndata.dat"), QByteArray(kv::NodeTableSize, '\0'));
        std::vector<double> times;
        tree.SaveTree();
        for (int i = 0; i < g_runs; ++i) {
            QElapsedTimer clock;
            clock.start();
            tree.SaveTree();
            times.push_back(clock.nsecsElapsed() / 1e9);
        }
        const double t = median(times);
        if (count == 200) {
            per200 = t;
            addRow(QStringLiteral("save 200 nodes"), ms(t), QStringLiteral("—"), 1,
                   QStringLiteral("—"));
        } else {
            addRow(QStringLiteral("save 20,000 nodes"), ms(t), QStringLiteral("200 nodes × 100"),
                   t / (per200 * 100), QStringLiteral("≤ 1 (linear)"));
        }
    }
}

// ---------------------------------------------------------------- the web album

} // namespace

double WebAlbumExportSeconds(const QString &programFolder, int persons, int runs);

namespace
{

void benchWebAlbum(const QString &root)
{
    const int runs = std::min(g_runs, 3);
    // The two sides taken in turn, each the median of its runs.
    const double small = WebAlbumExportSeconds(root + QStringLiteral("/album500"), 500, runs);
    const double large = WebAlbumExportSeconds(root + QStringLiteral("/album5000"), 5000, runs);
    addRow(QStringLiteral("web album, 500 persons"), ms(small), QStringLiteral("—"), 1,
           QStringLiteral("—"));
    addRow(QStringLiteral("web album, 5,000 persons"), ms(large),
           QStringLiteral("500 persons × 10"), large / (small * 10),
           QStringLiteral("≤ 1.2 (linear)"));
}

// ---------------------------------------------------------------- the tree printout

} // namespace

bool WritePrintoutFamily(const QString &programFolder, int persons);

namespace
{

// Kvistal --print-tree on families of 200, 2,000 and 20,000 persons, each run a process of
// its own (time and peak memory from the kernel); the pages counted by pdfinfo. Every
// figure per page against the same at 200 persons: the printout is linear when they are 1.
void benchPrintout(const QString &root)
{
    const QString kvistal = QCoreApplication::applicationDirPath() + QStringLiteral("/Kvistal");
    const QString pdfinfo = QStandardPaths::findExecutable(QStringLiteral("pdfinfo"));
    if (!QFileInfo(kvistal).isExecutable() || pdfinfo.isEmpty()) {
        std::printf("  printout: Kvistal or pdfinfo (poppler-utils) missing, skipped\n");
        return;
    }
    double time200 = 0, memory200 = 0, bytes200 = 0;
    for (const int persons : {200, 2000, 20000}) {
        const QString dir = root + QStringLiteral("/printout%1").arg(persons);
        const QString pdf = dir + QStringLiteral("/Trädet.pdf");
        if (!WritePrintoutFamily(dir, persons)) {
            std::printf("  printout: could not make the family of %d\n", persons);
            return;
        }
        const QStringList command{kvistal, QStringLiteral("--print-tree"), pdf};
        runProcess(command, dir); // warm the caches
        std::vector<double> times, peaks;
        const int runs = persons >= 20000 ? std::min(g_runs, 3) : g_runs;
        bool failed = false;
        for (int i = 0; i < runs; ++i) {
            const ProcessRun r = runProcess(command, dir);
            failed = failed || r.status != 0;
            times.push_back(r.seconds);
            peaks.push_back(r.peakMB);
        }
        const QString info = QString::fromUtf8(runForOutput({pdfinfo, pdf}));
        const int pages = info.section(QStringLiteral("Pages:"), 1)
                              .trimmed()
                              .section(QLatin1Char('\n'), 0, 0)
                              .toInt();
        if (failed || pages <= 0) {
            std::printf("  printout: %d persons failed\n", persons);
            return;
        }
        const double t = median(times) / pages;
        const double m = median(peaks) / pages;
        const double b = QFileInfo(pdf).size() / double(pages);
        const QString label = QStringLiteral("printout, %1 persons (%2 pages)")
                                  .arg(QLocale(QLocale::English).toString(persons))
                                  .arg(pages);
        if (persons == 200) {
            time200 = t;
            memory200 = m;
            bytes200 = b;
        }
        const QString reference = QStringLiteral("at 200 persons ");
        addRow(label + QStringLiteral(", time per page"),
               QStringLiteral("%1 (total %2)").arg(ms(t), ms(median(times))),
               persons == 200 ? QStringLiteral("—") : reference + ms(time200), t / time200,
               QStringLiteral("≤ 1 (linear)"));
        addRow(
            label + QStringLiteral(", peak memory per page"),
            QStringLiteral("%1 MB (total %2 MB)").arg(m, 0, 'f', 2).arg(median(peaks), 0, 'f', 1),
            persons == 200 ? QStringLiteral("—")
                           : reference + QStringLiteral("%1 MB").arg(memory200, 0, 'f', 2),
            m / memory200, QStringLiteral("≤ 1 (linear)"));
        addRow(label + QStringLiteral(", PDF bytes per page"),
               QStringLiteral("%1 kB").arg(b / 1000, 0, 'f', 1),
               persons == 200 ? QStringLiteral("—")
                              : reference + QStringLiteral("%1 kB").arg(bytes200 / 1000, 0, 'f', 1),
               b / bytes200, QStringLiteral("≤ 1 (linear)"));
        if (persons == 20000) {
            addRow(QStringLiteral("printout, 20,000 persons, whole"), ms(median(times)),
                   QStringLiteral("10 s"), median(times) / 10, QStringLiteral("≤ 1"));
        }
    }
}

// ---------------------------------------------------------------- download

int downloadChild(int argc, char **argv, const QString &url, const QString &file)
{
    QCoreApplication app(argc, argv);
    OpenInternetHandle();
    const bool ok = DownloadFile(url, file);
    CloseInternetHandle();
    return ok ? 0 : 1;
}

// The updater's downloader as the updater carries it: nyvers_fetch links only the update
// run's library (Qt Core and Network, libcurl), where this program carries all of
// Kvistal's. Without it beside this program, this program downloads in a child of its own.
QStringList downloaderCommand(const QString &self)
{
    const QString fetch = QFileInfo(self).absoluteDir().filePath(QStringLiteral("nyvers_fetch"));
    if (QFileInfo(fetch).isExecutable())
        return {fetch};
    return {self, QStringLiteral("download")};
}

void benchDownload(const QString &self, const QString &root)
{
    const QString url = qEnvironmentVariable("KVBENCH_URL");
    const QString served = qEnvironmentVariable("KVBENCH_SERVED");
    if (url.isEmpty()) {
        std::printf("  download: no server given (KVBENCH_URL), skipped\n");
        return;
    }
    const QString curl = QStandardPaths::findExecutable(QStringLiteral("curl"));
    if (curl.isEmpty()) {
        std::printf("  download: curl is not installed, skipped\n");
        return;
    }
    // An empty file beside the big one: what each program needs before any byte comes.
    const QString emptyName = QStringLiteral("kvbench-empty.bin");
    const QString emptyServed = QFileInfo(served).absoluteDir().filePath(emptyName);
    const QString emptyUrl = QUrl(url).resolved(QUrl(emptyName)).toString();
    const bool haveEmpty = !served.isEmpty() && writeBytes(emptyServed, QByteArray());

    const QStringList fetch = downloaderCommand(self);
    const QString nyFile = root + QStringLiteral("/nyvers.bin");
    const QString curlFile = root + QStringLiteral("/curl.bin");
    std::vector<double> ny, cu, nyMem, cuMem, nyBase, cuBase, nyStart, cuStart, nyNoSync;
    const bool lean = fetch.size() == 1; // nyvers_fetch, which can leave the sync out
    int failures = 0;
    runProcess({curl, QStringLiteral("-s"), QStringLiteral("-o"), curlFile, url});
    for (int i = 0; i < g_runs; ++i) {
        // Each writes a new file, as the updater does beside the old copy it keeps: freeing
        // the last run's 100 MB is no part of either download.
        QFile::remove(nyFile);
        QFile::remove(curlFile);
        const ProcessRun a = runProcess(fetch + QStringList{url, nyFile});
        const ProcessRun b =
            runProcess({curl, QStringLiteral("-s"), QStringLiteral("-o"), curlFile, url});
        failures += a.status != 0 || QFileInfo(nyFile).size() != QFileInfo(served).size();
        ny.push_back(a.seconds);
        nyMem.push_back(a.peakMB);
        cu.push_back(b.seconds);
        cuMem.push_back(b.peakMB);
        if (lean) {
            QFile::remove(nyFile);
            QFile::remove(curlFile);
            const ProcessRun e =
                runProcess(fetch + QStringList{QStringLiteral("--no-sync"), url, nyFile});
            failures += e.status != 0;
            nyNoSync.push_back(e.seconds);
        }
        if (haveEmpty) {
            QFile::remove(nyFile);
            QFile::remove(curlFile);
            const ProcessRun c = runProcess(fetch + QStringList{emptyUrl, nyFile});
            const ProcessRun d =
                runProcess({curl, QStringLiteral("-s"), QStringLiteral("-o"), curlFile, emptyUrl});
            failures += c.status != 0;
            nyBase.push_back(c.peakMB);
            cuBase.push_back(d.peakMB);
            nyStart.push_back(c.seconds);
            cuStart.push_back(d.seconds);
        }
    }
    const qint64 size = QFileInfo(served).size();
    if (failures > 0)
        std::printf("  download: Nyvers failed %d of %d runs\n", failures, g_runs);
    const QString mb = QStringLiteral(" (%1 MB)").arg(size / 1e6, 0, 'f', 0);
    addRow(QStringLiteral("Nyvers download") + mb, ms(median(ny)),
           QStringLiteral("curl ") + ms(median(cu)), pairedRatio(ny, cu), QStringLiteral("≤ 1.2"));
    addRow(QStringLiteral("Nyvers download, peak memory"),
           QStringLiteral("%1 MB").arg(median(nyMem), 0, 'f', 1),
           QStringLiteral("curl %1 MB").arg(median(cuMem), 0, 'f', 1),
           median(nyMem) / median(cuMem), QStringLiteral("≤ 2"));
    if (lean) {
        // curl never syncs what it wrote; the updater syncs every file before it replaces
        // anything. The same download without that sync shows what the transfer costs.
        addRow(QStringLiteral("Nyvers download without the file's sync"), ms(median(nyNoSync)),
               QStringLiteral("curl ") + ms(median(cu)), pairedRatio(nyNoSync, cu),
               QStringLiteral("(the transfer)"));
    }
    if (haveEmpty) {
        // What the bytes themselves cost: the peak above the same program fetching an empty
        // file. Each side's start (libraries) is left out; curl's rise is a few pages, so the
        // ratio is taken against at least 1 MB.
        const double nyRise = median(nyMem) - median(nyBase);
        const double cuRise = median(cuMem) - median(cuBase);
        addRow(QStringLiteral("Nyvers download, memory above an empty download"),
               QStringLiteral("%1 MB").arg(nyRise, 0, 'f', 1),
               QStringLiteral("curl %1 MB (start %2 MB, Nyvers' %3 MB)")
                   .arg(cuRise, 0, 'f', 1)
                   .arg(median(cuBase), 0, 'f', 1)
                   .arg(median(nyBase), 0, 'f', 1),
               std::max(nyRise, 0.0) / std::max(cuRise, 1.0), QStringLiteral("≤ 2 (of 1 MB)"));
        // The part of the time that does not grow with the file: the program's start (its
        // libraries), the connection, and the sync of the new file and its folder.
        addRow(QStringLiteral("Nyvers download of an empty file"), ms(median(nyStart)),
               QStringLiteral("curl ") + ms(median(cuStart)), pairedRatio(nyStart, cuStart),
               QStringLiteral("(the fixed part)"));
        QFile::remove(emptyServed);
    }
    QFile::remove(nyFile);
    QFile::remove(curlFile);
}

// ---------------------------------------------------------------- GEDCOM import at scale

} // namespace

struct GedcomFigures {
    double import = 0;
    double gramps = -1;
    double save = 0;
    double printout = 0;
    double exportGed = 0;
    bool ok = false;
};
GedcomFigures GedcomFiguresFor(const QString &root, const QString &benchFolder, int persons,
                               int runs, bool withGramps);

namespace
{

// A made-up GEDCOM file of 5,000 persons imported by Kvistal and by Gramps' command line; the
// imported family saved, printed and exported at 500 and 5,000 persons (linear when 1).
void benchGedcom(const QString &root)
{
    const QString benchFolder = QStringLiteral(KV_BENCH_SOURCE);
    const int runs = std::min(g_runs, 3);
    const GedcomFigures small = GedcomFiguresFor(root, benchFolder, 500, runs, false);
    const GedcomFigures large = GedcomFiguresFor(root, benchFolder, 5000, runs, true);
    if (!small.ok || !large.ok) {
        std::printf("  gedcom: the families could not be made or imported, skipped\n");
        return;
    }
    if (large.gramps > 0)
        addRow(QStringLiteral("GEDCOM import, 5,000 persons"), ms(large.import),
               QStringLiteral("Gramps -i %1").arg(ms(large.gramps)), large.import / large.gramps,
               QStringLiteral("≤ 0.1"));
    else
        std::printf("  gedcom: Gramps is not installed; import %s\n", qPrintable(ms(large.import)));
    const std::pair<const char *, double GedcomFigures::*> figures[] = {
        {"GEDCOM import", &GedcomFigures::import},
        {"save", &GedcomFigures::save},
        {"printout", &GedcomFigures::printout},
        {"GEDCOM export", &GedcomFigures::exportGed}};
    for (const auto &[name, member] : figures)
        addRow(QStringLiteral("%1, imported 5,000 persons").arg(QLatin1String(name)),
               ms(large.*member), QStringLiteral("500 persons × 10"),
               large.*member / (small.*member * 10), QStringLiteral("≤ 1.2 (linear)"));
    // The export of the families the start-up is measured on, each beside the size below
    // it × 10 (the 200 numbers' portraits and texts are in each of them).
    double below = GedcomExportSeconds(root, 200, g_runs);
    int belowPersons = 200;
    for (const int persons : {2000, 20000}) {
        const double t = below > 0 ? GedcomExportSeconds(root, persons, runs) : -1;
        if (t < 0) {
            std::printf("  gedcom: the export of %d persons failed, skipped\n", persons);
            break;
        }
        addRow(
            QStringLiteral("GEDCOM export, %1 persons")
                .arg(QLocale(QLocale::English).toString(persons)),
            ms(t),
            QStringLiteral("%1 persons × 10").arg(QLocale(QLocale::English).toString(belowPersons)),
            t / (below * 10), QStringLiteral("≤ 1.2 (linear)"));
        below = t;
        belowPersons = persons;
    }
}

int benchAll(int argc, char **argv, const QStringList &only)
{
    QApplication app(argc, argv);
    const QString self = QCoreApplication::applicationFilePath();
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    const auto wanted = [&](const char *name) {
        return only.isEmpty() || only.contains(QLatin1String(name));
    };
    const QString startFolder = QDir::currentPath();
    if (wanted("startup"))
        benchStartup(self, root.path());
    if (wanted("click"))
        benchClicks(root.path());
    QDir::setCurrent(startFolder);
    if (wanted("rtf")) {
        benchRtf(self, root.path());
        benchRtfTool(root.path());
    }
    if (wanted("save"))
        benchSave(root.path());
    if (wanted("webalbum"))
        benchWebAlbum(root.path());
    if (wanted("printout"))
        benchPrintout(root.path());
    if (wanted("gedcom"))
        benchGedcom(root.path());
    if (wanted("download"))
        benchDownload(self, root.path());
    printTable();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 1; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    const QString mode = args.value(0, QStringLiteral("all"));
    if (mode == QLatin1String("startup-bare"))
        return startupBare(argc, argv);
    if (mode == QLatin1String("startup-main") && args.size() == 2)
        return startupMain(argc, argv, args[1]);
    if (mode == QLatin1String("startup-whole") && args.size() == 2)
        return startupMain(argc, argv, args[1], true);
    if (mode == QLatin1String("rtf") && args.size() == 2)
        return rtfChild(argc, argv, args[1]);
    if (mode == QLatin1String("family") && args.size() == 3) {
        QCoreApplication app(argc, argv);
        return WriteBrowsingFamily(args[1], args[2].toInt()) ? 0 : 1;
    }
    if (mode == QLatin1String("download") && args.size() == 3)
        return downloadChild(argc, argv, args[1], args[2]);
    if (mode == QLatin1String("all")) {
        QStringList only;
        for (int i = 1; i < args.size(); ++i) {
            if (args[i] == QLatin1String("--runs") && i + 1 < args.size())
                g_runs = qBound(1, args[++i].toInt(), 100);
            else
                only << args[i];
        }
        return benchAll(argc, argv, only);
    }
    const bool help = mode == QLatin1String("--help") || mode == QLatin1String("-h");
    std::fprintf(help ? stdout : stderr,
                 "usage: kvbench [all [--runs N] "
                 "[startup|click|rtf|save|webalbum|printout|gedcom|download]...]\n"
                 "       kvbench startup-bare | startup-main DIR | startup-whole DIR | rtf FILE | "
                 "download URL FILE | family DIR PERSONS\n");
    return help ? 0 : 2;
}
