/*
 * Builds media files in memory: an MJPEG AVI from equally sized frames, a 16-bit mono PCM WAV, the
 * samples of a simple tune, and a Windows-1252 media list. RIFF chunks are built with open, which
 * appends the four-letter id and a zero size and returns the offset of that size. setSize then
 * patches the size once the content has been appended. Chunks must be closed innermost first so
 * that each size covers its nested chunks. MakeMjpegAvi reports failure with an empty array.
 */
#include "DemoMedia.h"
#include "LittleEndian.h"

#include "Win1252.h"

#include <QBuffer>
#include <QtEndian>

#include <cmath>

namespace kv::demo
{

// Little-endian appenders for 16- and 32-bit values, used for every header field below.
const auto put16 = &kv::AppendLE16;
const auto put32 = &kv::AppendLE32;

namespace
{

// The size counts the bytes after the 4-byte size field. For example, for a chunk opened in an
// empty buffer (id at 0–3, size at 4) with 8 bytes of content, the result is 16 − 4 − 4 = 8.
void setSize(QByteArray &out, int sizeAt)
{
    qToLittleEndian(quint32(out.size() - sizeAt - 4), out.data() + sizeAt);
}

// Opens a RIFF list or chunk; returns where its size goes.
int open(QByteArray &out, const char *id, const char *listType = nullptr)
{
    out.append(id, 4);
    const int at = out.size();
    put32(out, 0);
    if (listType)
        out.append(listType, 4);
    return at;
}

} // namespace

QByteArray MakeMjpegAvi(const QList<QImage> &frames, int framesPerSecond, int jpegQuality)
{
    // Returns empty for no frames or a non-positive rate. The loop below also returns empty if any
    // frame differs in size from the first or fails to encode.
    if (frames.isEmpty() || framesPerSecond <= 0)
        return {};
    const int width = frames.first().width();
    const int height = frames.first().height();

    QList<QByteArray> jpegs;
    quint32 largest = 0;
    for (const QImage &frame : frames) {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        if (frame.size() != QSize(width, height) || !frame.save(&buffer, "JPG", jpegQuality))
            return {};
        // The largest JPEG sets the suggested buffer size and the max bytes per second; 10000
        // bytes at 12 fps gives 120000.
        largest = qMax<quint32>(largest, jpeg.size());
        jpegs.append(jpeg);
    }

    QByteArray out;
    const int riff = open(out, "RIFF", "AVI ");
    const int hdrl = open(out, "LIST", "hdrl");
    const int avih = open(out, "avih");
    // Integer division, so 12 fps gives 83333 microseconds per frame.
    put32(out, 1000000 / framesPerSecond); // microseconds per frame
    put32(out, largest * framesPerSecond); // max bytes per second
    put32(out, 0);                         // padding granularity
    put32(out, 0x10);                      // has an index
    put32(out, jpegs.size());
    put32(out, 0); // initial frames
    put32(out, 1); // streams
    put32(out, largest);
    put32(out, width);
    put32(out, height);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    setSize(out, avih);

    const int strl = open(out, "LIST", "strl");
    const int strh = open(out, "strh");
    out.append("vidsMJPG", 8);
    put32(out, 0); // flags
    put16(out, 0); // priority
    put16(out, 0); // language
    put32(out, 0); // initial frames
    // The stream rate is framesPerSecond divided by this scale of 1.
    put32(out, 1); // scale
    put32(out, framesPerSecond);
    put32(out, 0); // start
    put32(out, jpegs.size());
    put32(out, largest);
    put32(out, 0xFFFFFFFF); // default quality
    put32(out, 0);          // sample size: varies
    put16(out, 0);
    put16(out, 0);
    put16(out, width);
    put16(out, height);
    setSize(out, strh);
    const int strf = open(out, "strf");
    // A 40-byte bitmap header naming MJPG compression. Its image size is width * height * 3, which
    // is 230400 for 320x240.
    put32(out, 40);
    put32(out, width);
    put32(out, height);
    put16(out, 1);  // planes
    put16(out, 24); // bits per pixel
    out.append("MJPG", 4);
    put32(out, width * height * 3);
    for (int i = 0; i < 4; ++i)
        put32(out, 0);
    setSize(out, strf);
    setSize(out, strl);
    setSize(out, hdrl);

    const int movi = open(out, "LIST", "movi");
    // movi is the offset of the list's size field, so the "movi" type word sits 4 bytes later.
    const int moviType = movi + 4; // index offsets count from the "movi" word
    QByteArray index;
    for (const QByteArray &jpeg : jpegs) {
        index.append("00dc", 4);
        put32(index, 0x10); // key frame
        // The offset is taken before the chunk is opened, so it points at the chunk's 00dc id.
        // Each index entry is 16 bytes: id, flags, offset and size.
        put32(index, out.size() - moviType);
        put32(index, jpeg.size());
        const int chunk = open(out, "00dc");
        out.append(jpeg);
        // The size is set before padding, so it excludes the pad byte that keeps the next chunk on
        // an even offset.
        setSize(out, chunk);
        if (out.size() % 2)
            out.append('\0');
    }
    setSize(out, movi);
    const int idx1 = open(out, "idx1");
    out.append(index);
    setSize(out, idx1);
    setSize(out, riff);
    return out;
}

QByteArray MakeWav(const QList<qint16> &samples, int sampleRate)
{
    QByteArray out;
    const int riff = open(out, "RIFF", "WAVE");
    const int fmt = open(out, "fmt ");
    put16(out, 1); // PCM
    put16(out, 1); // mono
    put32(out, sampleRate);
    // Byte rate at 2 bytes per mono 16-bit sample; 22050 Hz gives 44100.
    put32(out, sampleRate * 2);
    put16(out, 2);  // block align
    put16(out, 16); // bits per sample
    setSize(out, fmt);
    const int data = open(out, "data");
    for (qint16 s : samples)
        put16(out, quint16(s));
    setSize(out, data);
    setSize(out, riff);
    return out;
}

QList<qint16> MakeTune(const QList<QPair<double, int>> &notes, int sampleRate)
{
    QList<qint16> out;
    for (const auto &[frequency, ms] : notes) {
        // For example, 250 ms at 22050 Hz gives 5512 samples and a fade of min(1378, 441) = 441
        // samples (20 ms) at each end. Notes shorter than 80 ms fade over a quarter of their
        // length instead.
        const int n = sampleRate * ms / 1000;
        const int fade = qMin(n / 4, sampleRate / 50);
        for (int i = 0; i < n; ++i) {
            double v = 0;
            if (frequency > 0) {
                const double t = double(i) / sampleRate;
                // A tone with a little of its octave, soft at both ends so it does not click.
                v = std::sin(2 * M_PI * frequency * t) + 0.3 * std::sin(4 * M_PI * frequency * t);
                // The decay restarts with each note because t counts from the note's first sample.
                double envelope = std::exp(-2.0 * t);
                if (i < fade)
                    envelope *= double(i) / fade;
                if (n - i < fade)
                    envelope *= double(n - i) / fade;
                // The sum of the two sines stays within ±1.3, so scaling by 0.6 / 1.3 keeps
                // samples within 0.6 of full scale and inside the qint16 range.
                v *= envelope * 0.6 / 1.3;
            }
            out.append(qint16(std::lround(v * 32767)));
        }
    }
    return out;
}

QByteArray MediaListBytes(const QString &heading, const QList<QPair<QString, QString>> &rows)
{
    // Starts with "2", the row count plus one, the heading and an empty line, then two lines per
    // row; one row gives six lines.
    QStringList lines{QStringLiteral("2"), QString::number(rows.size() + 1), heading, QString()};
    for (const auto &[caption, path] : rows)
        lines << caption << path;
    QByteArray out;
    // Every line is converted to Windows-1252 and ended with CRLF.
    for (const QString &line : lines)
        out += toWin1252(line) + "\r\n";
    return out;
}

} // namespace kv::demo
