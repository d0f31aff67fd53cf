/*
 * Writes and reads ZIP archives whose entries are stored uncompressed. ZipWriter writes each entry
 * as a local header followed by its raw bytes into one AtomicFile. It tracks the running byte
 * offset in m_offset and keeps each Entry, so that finish() can write the central directory and
 * end records pointing back at those offsets. Only the first error text is kept. ExtractZip works
 * on an archive held in memory: it finds the end record, walks the central directory, checks that
 * each name stays inside the target folder, writes the stored or inflated bytes and picks the main
 * GEDCOM file as it goes.
 */
#include "GedZip.h"
#include "LittleEndian.h"

#include "AtomicFile.h"
#include "CheckedRead.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <limits>
#include <memory>

#include <zlib.h>

namespace kv
{

const auto put16 = &kv::AppendLE16;
const auto put32 = &kv::AppendLE32;
const auto put64 = &kv::AppendLE64;

namespace
{

// Any size or offset at or above this value is written as this marker, with the real value in a
// ZIP64 extra field, so a file of exactly 0xFFFFFFFF bytes already takes the ZIP64 path.
constexpr quint32 Max32 = 0xFFFFFFFFu;
constexpr qint64 BlockSize = 1 << 20;

// Packs a time into the two 16-bit MS-DOS fields. An invalid time becomes the current time, and
// anything before 1980, which the format cannot hold, is clamped to that year's first day. Seconds
// are halved, so 14:35:07 gives (14<<11)|(35<<5)|3 = 29795 and the odd second is lost.
void dosTime(const QDateTime &when, quint16 &time, quint16 &date)
{
    QDateTime t = when.isValid() ? when.toLocalTime() : QDateTime::currentDateTime();
    if (t.date().year() < 1980)
        t = QDateTime(QDate(1980, 1, 1), QTime(0, 0));
    time = quint16((t.time().hour() << 11) | (t.time().minute() << 5) | (t.time().second() / 2));
    date = quint16(((t.date().year() - 1980) << 9) | (t.date().month() << 5) | t.date().day());
}

// zlib's crc32 takes an unsigned int length, so at most 1 GiB is fed per call, each call
// continuing the previous CRC; a 3 GiB buffer takes three calls.
quint32 crcOf(quint32 crc, const char *data, qint64 size)
{
    while (size > 0) {
        const uInt n = uInt(qMin<qint64>(size, 1 << 30));
        crc = quint32(crc32(crc, reinterpret_cast<const Bytef *>(data), n));
        data += n;
        size -= n;
    }
    return crc;
}

} // namespace

// Keeps only the first reason, so the message describes the root failure, and always returns false
// so callers can return fail(...) directly.
bool ZipWriter::fail(const QString &why)
{
    if (m_error.isEmpty())
        m_error = why;
    return false;
}

bool ZipWriter::write(const QByteArray &bytes)
{
    if (!m_out.write(bytes))
        return fail(QStringLiteral("Kunde inte skriva arkivet\n\r%1\n\r%2")
                        .arg(QDir::toNativeSeparators(m_out.path()), m_out.errorString()));
    m_offset += quint64(bytes.size());
    return true;
}

// The offset is recorded before the header is written because the central directory points at it.
// Sizes are stored twice and are equal, since entries are never compressed. With ZIP64 both size
// fields hold the marker, and a 20-byte extra field (id, length, two 8-byte sizes) follows the
// name.
bool ZipWriter::writeLocalHeader(Entry &entry)
{
    entry.offset = m_offset;
    const bool zip64 = entry.size >= Max32;
    QByteArray h;
    put32(h, 0x04034b50);
    put16(h, zip64 ? 45 : 20); // version needed
    put16(h, 0x0800);          // names in UTF-8
    put16(h, 0);               // stored
    put16(h, entry.time);
    put16(h, entry.date);
    put32(h, entry.crc);
    put32(h, zip64 ? Max32 : quint32(entry.size));
    put32(h, zip64 ? Max32 : quint32(entry.size));
    put16(h, quint16(entry.name.size()));
    put16(h, zip64 ? 20 : 0);
    h += entry.name;
    if (zip64) {
        put16(h, 0x0001);
        put16(h, 16);
        put64(h, entry.size);
        put64(h, entry.size);
    }
    return write(h);
}

// All bytes are in memory, so the CRC is known before the header. The entry is listed for the
// central directory only after both writes succeed.
bool ZipWriter::addData(const QString &name, const QByteArray &data, const QDateTime &modified)
{
    Entry entry;
    entry.name = name.toUtf8();
    entry.size = quint64(data.size());
    entry.crc = crcOf(quint32(crc32(0, nullptr, 0)), data.constData(), data.size());
    dosTime(modified, entry.time, entry.date);
    if (!writeLocalHeader(entry) || !write(data))
        return false;
    m_entries << entry;
    return true;
}

// The CRC must stand in the local header, so the file is read twice: the first pass finds the CRC,
// then the header is written, then the second pass copies the bytes.
bool ZipWriter::addFile(const QString &name, const QString &path, const Progress &progress)
{
    const QString shown = QDir::toNativeSeparators(path);
    // Films can be of any size; a FIFO or device in a media file's place is refused unread.
    QString refusal;
    const std::unique_ptr<QFile> opened =
        OpenFileChecked(path, std::numeric_limits<qint64>::max(), nullptr, &refusal);
    if (!opened)
        return fail(QStringLiteral("Kunde inte läsa filen\n\r%1\n\r%2").arg(shown, refusal));
    QFile &file = *opened;
    Entry entry;
    entry.name = name.toUtf8();
    entry.size = quint64(file.size());
    dosTime(QFileInfo(file).lastModified(), entry.time, entry.date);

    // The checksum stands before the data, so the file is read once for it and once to copy.
    QByteArray block(int(BlockSize), Qt::Uninitialized);
    // Counts bytes across both passes, so progress sees values up to twice the file size.
    qint64 done = 0;
    // Each pass starts from the file's beginning and feeds every block into the CRC and then to
    // use. A false answer from progress marks the writer stopped. A total different from the size
    // taken at open means the file changed length.
    auto readAll = [&](const std::function<bool(const char *, qint64)> &use, quint32 &crc) {
        crc = quint32(crc32(0, nullptr, 0));
        qint64 total = 0;
        file.seek(0);
        while (true) {
            const qint64 got = file.read(block.data(), BlockSize);
            if (got < 0)
                return fail(QStringLiteral("Kunde inte läsa filen\n\r%1\n\r%2")
                                .arg(shown, file.errorString()));
            if (got == 0)
                break;
            crc = crcOf(crc, block.constData(), got);
            total += got;
            done += got;
            if (!use(block.constData(), got))
                return false;
            if (progress && !progress(done)) {
                m_stopped = true;
                return fail(QStringLiteral("Exporten avbröts."));
            }
        }
        if (quint64(total) != entry.size)
            return fail(QStringLiteral("Filen ändrades medan den packades\n\r%1").arg(shown));
        return true;
    };
    if (!readAll([](const char *, qint64) { return true; }, entry.crc))
        return false;
    if (!writeLocalHeader(entry))
        return false;
    // The copy pass computes its own CRC; a value different from the header's means the content
    // changed between passes even if the length did not.
    quint32 copied = 0;
    const bool ok = readAll(
        [this](const char *data, qint64 size) {
            // Bytes go out here without write(), so m_offset is advanced by hand to keep later
            // offsets right.
            if (!m_out.write(data, size))
                return fail(QStringLiteral("Kunde inte skriva arkivet\n\r%1\n\r%2")
                                .arg(QDir::toNativeSeparators(m_out.path()), m_out.errorString()));
            m_offset += quint64(size);
            return true;
        },
        copied);
    if (!ok)
        return false;
    if (copied != entry.crc)
        return fail(QStringLiteral("Filen ändrades medan den packades\n\r%1").arg(shown));
    m_entries << entry;
    return true;
}

bool ZipWriter::finish()
{
    const quint64 start = m_offset;
    QByteArray cd;
    for (const Entry &e : m_entries) {
        // Only values that overflow go into the extra field, sizes first and then the offset. A
        // small file stored past 4 GiB gets one 8-byte field holding its offset, while its size
        // fields stay real.
        const bool bigSize = e.size >= Max32;
        const bool bigOffset = e.offset >= Max32;
        QByteArray extra;
        if (bigSize || bigOffset) {
            QByteArray fields;
            if (bigSize) {
                put64(fields, e.size);
                put64(fields, e.size);
            }
            if (bigOffset)
                put64(fields, e.offset);
            put16(extra, 0x0001);
            put16(extra, quint16(fields.size()));
            extra += fields;
        }
        const quint16 version = extra.isEmpty() ? 20 : 45;
        put32(cd, 0x02014b50);
        put16(cd, quint16(0x0300 | version)); // made on Unix
        put16(cd, version);
        put16(cd, 0x0800);
        put16(cd, 0);
        put16(cd, e.time);
        put16(cd, e.date);
        put32(cd, e.crc);
        put32(cd, bigSize ? Max32 : quint32(e.size));
        put32(cd, bigSize ? Max32 : quint32(e.size));
        put16(cd, quint16(e.name.size()));
        put16(cd, quint16(extra.size()));
        put16(cd, 0); // comment
        put16(cd, 0); // disk
        put16(cd, 0); // internal attributes
        put32(cd, quint32(0100644) << 16);
        put32(cd, bigOffset ? Max32 : quint32(e.offset));
        cd += e.name;
        cd += extra;
    }
    const quint64 count = quint64(m_entries.size());
    const quint64 size = quint64(cd.size());
    // The ZIP64 end record and locator are needed when the entry count, the directory's start or
    // its size overflows the classic end record's 16- and 32-bit fields.
    const bool zip64 = count >= 0xFFFF || start >= Max32 || size >= Max32;
    if (zip64) {
        const quint64 recordAt = start + size;
        put32(cd, 0x06064b50);
        // The record's size, not counting its first 12 bytes: 44 fixed bytes and nothing after
        // them.
        put64(cd, 44);
        put16(cd, 0x032D);
        put16(cd, 45);
        put32(cd, 0);
        put32(cd, 0);
        put64(cd, count);
        put64(cd, count);
        put64(cd, size);
        put64(cd, start);
        put32(cd, 0x07064b50);
        put32(cd, 0);
        put64(cd, recordAt);
        put32(cd, 1);
    }
    // The classic end record always comes last, so readers searching from the end find it; under
    // ZIP64 its fields hold the markers.
    put32(cd, 0x06054b50);
    put16(cd, 0);
    put16(cd, 0);
    put16(cd, zip64 ? 0xFFFF : quint16(count));
    put16(cd, zip64 ? 0xFFFF : quint16(count));
    put32(cd, zip64 ? Max32 : quint32(size));
    put32(cd, zip64 ? Max32 : quint32(start));
    put16(cd, 0);
    return write(cd);
}

namespace
{

// A name from the archive as a path inside `folder`; empty when it would lead outside.
QString safeEntryPath(const QString &folder, QString name)
{
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Runs after backslashes became slashes. Rejects absolute names and any colon, which covers
    // drive letters.
    if (name.startsWith(QLatin1Char('/')) || name.contains(QLatin1Char(':')))
        return QString();
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (parts.isEmpty())
        return QString();
    // Any . or .. part refuses the whole name rather than resolving it, so a/../b is refused;
    // empty parts were already dropped, so a//b becomes a/b.
    for (const QString &part : parts) {
        if (part == QLatin1String("..") || part == QLatin1String("."))
            return QString();
    }
    return folder + QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

// Negative window bits mean raw deflate with no zlib header. The data is inflated in one call into
// a buffer of the size the directory promises, and success needs the stream to end with exactly
// that many bytes out.
bool inflateRaw(const char *data, qint64 size, qint64 expected, QByteArray &out)
{
    out.resize(expected);
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
        return false;
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data));
    z.avail_in = uInt(size);
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(expected);
    const int rc = inflate(&z, Z_FINISH);
    const bool ok = rc == Z_STREAM_END && qint64(z.total_out) == expected;
    inflateEnd(&z);
    return ok;
}

} // namespace

bool ExtractZip(const QByteArray &archive, const QString &folder, QString *mainGedcom,
                QString *error)
{
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return false;
    };
    auto u16 = [&](qint64 at) { return qFromLittleEndian<quint16>(archive.constData() + at); };
    auto u32 = [&](qint64 at) { return qFromLittleEndian<quint32>(archive.constData() + at); };
    // The end of the central directory, searched from the end past any comment.
    qint64 end = -1;
    // The end record is at least 22 bytes and may be followed by a comment of up to 65535 bytes,
    // so its signature is searched backwards through that window.
    for (qint64 at = archive.size() - 22; at >= 0 && at >= archive.size() - 22 - 65535; --at) {
        if (u32(at) == 0x06054b50u) {
            end = at;
            break;
        }
    }
    if (end < 0)
        return fail(QStringLiteral("Arkivets innehållsförteckning saknas."));
    const quint16 count = u16(end + 10);
    qint64 at = u32(end + 16);
    QString gedcom;
    for (int i = 0; i < count; ++i) {
        if (at + 46 > archive.size() || u32(at) != 0x02014b50u)
            return fail(QStringLiteral("Arkivets innehållsförteckning är skadad."));
        const quint16 method = u16(at + 10);
        const quint32 packed = u32(at + 20);
        const quint32 size = u32(at + 24);
        const quint16 nameLength = u16(at + 28);
        const quint16 extraLength = u16(at + 30);
        const quint16 commentLength = u16(at + 32);
        const quint32 local = u32(at + 42);
        if (at + 46 + nameLength > archive.size())
            return fail(QStringLiteral("Arkivets innehållsförteckning är skadad."));
        const QString name = QString::fromUtf8(archive.mid(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;
        // Marker values mean the real sizes sit in a ZIP64 extra field, which is not read here, so
        // such entries are refused.
        if (packed == Max32 || size == Max32)
            return fail(QStringLiteral("Filer över 4 GiB i arkivet kan inte läsas."));
        if (name.endsWith(QLatin1Char('/')))
            continue; // a folder
        const QString path = safeEntryPath(folder, name);
        if (path.isEmpty())
            return fail(QStringLiteral("Namnet %1 i arkivet leder utanför det.").arg(name));
        if (qint64(local) + 30 > archive.size() || u32(local) != 0x04034b50u)
            return fail(QStringLiteral("Filen %1 i arkivet är skadad.").arg(name));
        // The data begins after the 30-byte local header and the local name and extra lengths.
        // These are taken from the local header, as its extra field may differ from the
        // directory's.
        const qint64 data = qint64(local) + 30 + u16(local + 26) + u16(local + 28);
        if (data + packed > archive.size())
            return fail(QStringLiteral("Filen %1 i arkivet är avkortad.").arg(name));
        QByteArray bytes;
        if (method == 0)
            bytes = archive.mid(data, packed);
        else if (method != 8 || !inflateRaw(archive.constData() + data, packed, size, bytes))
            return fail(QStringLiteral("Filen %1 i arkivet kan inte packas upp.").arg(name));
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString why;
        if (!WriteFileAtomically(path, bytes, &why))
            return fail(why);
        // The first .ged becomes the main file. It is replaced only by an entry whose whole name
        // is gedcom.ged in any case: with a.ged and then GEDCOM.GED the second wins, while
        // sub/gedcom.ged would not replace a.ged.
        const bool isGed = name.endsWith(QLatin1String(".ged"), Qt::CaseInsensitive);
        if (isGed && (gedcom.isEmpty() ||
                      name.compare(QLatin1String("gedcom.ged"), Qt::CaseInsensitive) == 0))
            gedcom = path;
    }
    if (gedcom.isEmpty())
        return fail(QStringLiteral("Arkivet innehåller ingen GEDCOM-fil."));
    *mainGedcom = gedcom;
    return true;
}

} // namespace kv
