// kvrtf: the RTF reader and writer from the command line.
//   kvrtf text FILE      the plain text, one line per paragraph
//   kvrtf html FILE      the document as HTML, for looking at a text's form
//   kvrtf copy IN OUT    reads a document and writes it back as our RTF
//   kvrtf bench FILE     reads and writes it repeatedly and prints MB/s for each direction

#include "KvRtf.h"

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextDocument>

#include <cstdio>
#include <ctime>

namespace {

int usage()
{
    std::fputs("usage: kvrtf text FILE | kvrtf html FILE | kvrtf copy IN OUT | kvrtf bench FILE\n",
               stderr);
    return 2;
}

bool readAll(const QString &path, QByteArray *data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "kvrtf: cannot open %s: %s\n", qPrintable(path),
                     qPrintable(file.errorString()));
        return false;
    }
    *data = file.readAll();
    return true;
}

// A picture shows as nothing, a line break within a paragraph as a new line.
QString plainText(const QTextDocument &doc)
{
    QString out;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QString t = b.text();
        t.remove(QChar::ObjectReplacementCharacter);
        t.replace(QChar::LineSeparator, u'\n');
        out += t;
        out += u'\n';
    }
    return out;
}

// Wall-clock and processor time per pass; on a busy machine the processor time is the
// steadier figure.
struct Pass {
    double wall = 0;
    double cpu = 0;
    int passes = 0;
};

template <typename F>
Pass repeat(F work)
{
    Pass p;
    QElapsedTimer timer;
    timer.start();
    const std::clock_t cpu0 = std::clock();
    do {
        work();
        ++p.passes;
    } while (p.passes < 3 || timer.elapsed() < 2000);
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
                written / write.wall, write.wall * 1000, written / write.cpu, write.passes, written);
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
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1);
    QByteArray rtf;
    if (command == QLatin1String("text") && args.size() == 3) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        QTextDocument doc;
        kv::readRtf(rtf, &doc);
        const QByteArray text = plainText(doc).toUtf8();
        std::fwrite(text.constData(), 1, size_t(text.size()), stdout);
        return 0;
    }
    if (command == QLatin1String("html") && args.size() == 3) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        QTextDocument doc;
        kv::readRtf(rtf, &doc);
        const QByteArray html = doc.toHtml().toUtf8();
        std::fwrite(html.constData(), 1, size_t(html.size()), stdout);
        return 0;
    }
    if (command == QLatin1String("copy") && args.size() == 4) {
        if (!readAll(args.at(2), &rtf))
            return 1;
        QTextDocument doc;
        QString error;
        if (!kv::readRtf(rtf, &doc, &error))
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
