// kvrtf: the RTF reader and writer from the command line.
//   kvrtf text FILE      the plain text, one line per paragraph
//   kvrtf html FILE      the document as HTML, for looking at a text's form
//   kvrtf copy IN OUT    reads a document and writes it back as our RTF
//   kvrtf bench FILE     reads and writes it repeatedly and prints MB/s for each direction
//   kvrtf bench-sizes [MB ...]
//                        formatted text without pictures at 0.1, 1, 10 and 50 MB (or the
//                        sizes given): read and write MB/s and the memory reading takes, each
//                        size in a process of its own

#include "KvRtf.h"
#include "CheckedRead.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <ctime>
#include <memory>

namespace
{

int usage()
{
    std::fputs("usage: kvrtf text FILE | kvrtf html FILE | kvrtf copy IN OUT | kvrtf bench FILE"
               " | kvrtf bench-sizes [MB ...]\n",
               stderr);
    return 2;
}

bool readAll(const QString &path, QByteArray *data)
{
    QString reason;
    if (ReadFileChecked(path, kv::MaxRtfFileBytes, *data, &reason) != CheckedRead::Ok) {
        std::fprintf(stderr, "kvrtf: cannot open %s: %s\n", qPrintable(path), qPrintable(reason));
        return false;
    }
    return true;
}

// A picture shows as nothing, a line break within a paragraph as a new line. Written a
// paragraph at a time, so that the text is never held twice beside the document.
void writePlainText(const QTextDocument &doc, std::FILE *out)
{
    QString t;
    QByteArray bytes;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        t = b.text();
        t.remove(QChar::ObjectReplacementCharacter);
        t.replace(QChar::LineSeparator, u'\n');
        t += u'\n';
        bytes = t.toUtf8();
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out);
    }
}

// A long text is read and written a part of about this many characters at a time, so that
// neither the document nor its HTML is ever held whole.
constexpr int PartCharacters = 1 << 16;

// Wall-clock and processor time per pass; on a busy machine the processor time is the
// steadier figure.
struct Pass {
    double wall = 0;
    double cpu = 0;
    int passes = 0;
};

template <typename F> Pass repeat(F work, int minimumMs = 2000, int minimumPasses = 3)
{
    Pass p;
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu0 = std::clock();
    do {
        work();
        ++p.passes;
    } while (p.passes < minimumPasses || timer.elapsed() < minimumMs);
    p.wall = timer.nsecsElapsed() / 1e9 / p.passes;
    p.cpu = double(std::clock() - cpu0) / CLOCKS_PER_SEC / p.passes;
    return p;
}

int bench(const QByteArray &rtf)
{
    QTextDocument doc;
    const Pass read = repeat([&] { kv::readRtf(rtf, &doc); });
    QByteArray out;
    const Pass write = repeat([&] { out = kv::writeRtf(&doc); });
    const double in = rtf.size() / 1e6, written = out.size() / 1e6;
    std::printf("input  %.2f MB, %d paragraphs, %d characters\n", in, doc.blockCount(),
                doc.characterCount());
    std::printf("read   %8.1f MB/s  (%.1f ms per pass; %.1f MB/s of processor time; %d passes)\n",
                in / read.wall, read.wall * 1000, in / read.cpu, read.passes);
    std::printf("write  %8.1f MB/s  (%.1f ms per pass; %.1f MB/s of processor time; %d passes; "
                "%.2f MB written)\n",
                written / write.wall, write.wall * 1000, written / write.cpu, write.passes,
                written);
    return 0;
}

// Formatted text of about `bytes` bytes as word processors write it: paragraphs in three
// fonts and five sizes, bold, italic, coloured and underlined runs, links, line breaks,
// Swedish letters as \'hh and Greek as \uN.
QByteArray formattedText(qint64 bytes)
{
    static const char *const words[] = {
        "sl\\'e4kten", "g\\'e5rden", "kyrkan",       "br\\'f6llop", "barnen",    "vintern",
        "sommaren",    "resan",      "fiske",        "skolan",      "hembygd",   "morfar",
        "mormor",      "farfar",     "farmor",       "brev",        "fotografi", "minnen",
        "\\'c5sa",     "\\'d6rjan",  "f\\'f6dd",     "gift",        "d\\'f6pt",  "flyttade",
        "arbetade",    "skrev",      "ber\\'e4ttade"};
    QRandomGenerator random(7);
    QByteArray out;
    out.reserve(bytes + 4096);
    out += "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}"
           "{\\f1\\froman\\fcharset0 Times New Roman;}{\\f2\\fmodern\\fcharset0 Courier New;}}\n"
           "{\\colortbl;\\red0\\green0\\blue0;\\red192\\green0\\blue0;\\red0\\green96\\blue0;"
           "\\red0\\green0\\blue255;}\n";
    static const char *const aligns[] = {"\\ql", "\\qc", "\\qr", "\\qj"};
    auto phrase = [&] {
        QByteArray p;
        const int n = 3 + int(random.bounded(7));
        for (int i = 0; i < n; ++i) {
            if (i)
                p += ' ';
            p += words[random.bounded(int(std::size(words)))];
        }
        return p;
    };
    for (int para = 0; out.size() < bytes; ++para) {
        out += "\\pard";
        out += aligns[para % 4];
        out += "\\plain\\f" + QByteArray::number(para % 3) + "\\fs" +
               QByteArray::number(20 + 2 * (para % 5)) + ' ';
        const int runs = 6 + int(random.bounded(9));
        for (int r = 0; r < runs; ++r) {
            switch (random.bounded(8)) {
            case 0:
                out += "{\\b " + phrase() + "} ";
                break;
            case 1:
                out += "{\\i\\cf2 " + phrase() + "} ";
                break;
            case 2:
                out += "{\\ul\\fs28 " + phrase() + "} ";
                break;
            case 3:
                out += "{\\field{\\*\\fldinst{HYPERLINK \"https://example.org/" +
                       QByteArray::number(para) + "\"}}{\\fldrslt{\\ul\\cf4 " + phrase() + "}}} ";
                break;
            case 4:
                out += phrase() + " \\u8212? \\u937?\\u956?\\u941?\\u947?\\u945? \\line ";
                break;
            default:
                out += phrase() + ' ';
                break;
            }
        }
        out += "\\par\n";
    }
    out += "}\n";
    return out;
}

// The process's peak memory so far (VmHWM) and its present size (VmRSS), in bytes.
qint64 memoryLine(const char *name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(int(std::strlen(name))).trimmed().split(' ').value(0).toLongLong() *
                   1024;
    }
    return -1;
}

// One size, in this process: prints "MB read-MB/s write-MB/s read-peak-MB".
int benchSize(double megabytes)
{
    {
        // Fonts and formats are set up on first use; that is not reading.
        QTextDocument warm;
        kv::readRtf(formattedText(20000), &warm);
        kv::writeRtf(&warm);
    }
    const QByteArray rtf = formattedText(qint64(megabytes * 1e6));
    // The peak starts again from here (Linux: 5 to clear_refs), so that it shows what
    // reading takes beside the file's own bytes.
    {
        QFile clear(QStringLiteral("/proc/self/clear_refs"));
        if (clear.open(QIODevice::WriteOnly))
            clear.write("5");
    }
    const qint64 before = memoryLine("VmRSS:");
    auto doc = std::make_unique<QTextDocument>();
    const Pass read = repeat([&] { kv::readRtf(rtf, doc.get()); }, 1000, 1);
    const qint64 peak = memoryLine("VmHWM:");
    QByteArray out;
    const Pass write = repeat([&] { out = kv::writeRtf(doc.get()); }, 1000, 1);
    std::printf("%.1f %.1f %.1f %.1f %.1f %.1f\n", rtf.size() / 1e6, rtf.size() / 1e6 / read.cpu,
                out.size() / 1e6 / write.cpu, std::max<qint64>(0, peak - before) / 1e6,
                rtf.size() / 1e6 / read.wall, out.size() / 1e6 / write.wall);
    return 0;
}

int benchSizes(const QStringList &sizes)
{
    // Speeds by processor time, the steadier figure on a busy machine; wall-clock beside.
    std::printf("%8s %10s %11s %15s %7s %11s %12s\n", "size MB", "read MB/s", "write MB/s",
                "read memory MB", "x file", "read (wall)", "write (wall)");
    for (const QString &size : sizes) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("bench-size"), size});
        if (!child.waitForFinished(-1) || child.exitCode() != 0) {
            std::fprintf(stderr, "kvrtf: the run for %s MB failed\n", qPrintable(size));
            return 1;
        }
        const QList<QByteArray> f = child.readAllStandardOutput().simplified().split(' ');
        if (f.size() != 6)
            return 1;
        std::printf("%8.1f %10.1f %11.1f %15.1f %7.2f %11.1f %12.1f\n", f[0].toDouble(),
                    f[1].toDouble(), f[2].toDouble(), f[3].toDouble(),
                    f[3].toDouble() / f[0].toDouble(), f[4].toDouble(), f[5].toDouble());
        std::fflush(stdout);
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Documents only, never a window: no display is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() >= 2 && args.at(1) == QLatin1String("bench-sizes")) {
        const QStringList sizes =
            args.size() > 2 ? args.mid(2) : QStringList{"0.1", "1", "10", "50"};
        return benchSizes(sizes);
    }
    if (args.size() == 3 && args.at(1) == QLatin1String("bench-size"))
        return benchSize(args.at(2).toDouble());
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    QByteArray rtf;
    if (command == QLatin1String("text") && args.size() == 3) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        // Written a part at a time as it is read; the file's bytes go as they are read.
        QTextDocument doc;
        kv::readRtfInParts(std::move(rtf), &doc, PartCharacters,
                           [&] { writePlainText(doc, stdout); });
        writePlainText(doc, stdout);
        return 0;
    }
    if (command == QLatin1String("html") && args.size() == 3) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        QStringEncoder utf8(QStringEncoder::Utf8);
        kv::rtfToHtml(std::move(rtf), [&](QStringView html) {
            const QByteArray bytes = utf8(html);
            std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
        });
        return 0;
    }
    if (command == QLatin1String("copy") && args.size() == 4) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        QTextDocument doc;
        QString error;
        if (!kv::readRtf(std::move(rtf), &doc, &error))
            std::fprintf(stderr, "kvrtf: %s: %s\n", qPrintable(args.at(2)), qPrintable(error));
        if (!kv::writeRtfFile(&doc, args.at(3), &error)) {
            std::fprintf(stderr, "kvrtf: %s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    if (command == QLatin1String("bench") && args.size() == 3) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        return bench(rtf);
    }
    return usage();
}
