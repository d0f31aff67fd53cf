#pragma once
// A ZIP archive as GEDZIP wants it: the files stored as they are (pictures and films do not
// shrink), names in UTF-8, ZIP64 records where a file or the archive passes 4 GiB. Written
// through one AtomicFile, so the archive appears only when it is complete.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class AtomicFile;

namespace kv
{

class ZipWriter
{
public:
    explicit ZipWriter(AtomicFile &out) : m_out(out) {}

    // `progress` is told the bytes read so far of this file (it is read twice: once for
    // its checksum, once to copy it) and returns false to stop.
    using Progress = std::function<bool(qint64 bytes)>;

    bool addData(const QString &name, const QByteArray &data, const QDateTime &modified);
    bool addFile(const QString &name, const QString &path, const Progress &progress = {});
    // The central directory; after it nothing more can be added.
    bool finish();

    // The reason of the first failure, in Swedish; "stopped" when progress said stop.
    QString errorString() const { return m_error; }
    bool stopped() const { return m_stopped; }

private:
    struct Entry {
        QByteArray name;
        quint32 crc = 0;
        quint64 size = 0;
        quint64 offset = 0;
        quint16 time = 0;
        quint16 date = 0;
    };
    bool writeLocalHeader(Entry &entry);
    bool write(const QByteArray &bytes);
    bool fail(const QString &why);

    AtomicFile &m_out;
    QList<Entry> m_entries;
    quint64 m_offset = 0;
    QString m_error;
    bool m_stopped = false;
};

// Unpacks a ZIP archive (a GEDZIP) held in `archive` into `folder`: stored and deflated
// files, names that stay inside the folder. `mainGedcom` gets the GEDCOM file in it
// (gedcom.ged, otherwise the first .ged). False with a Swedish reason when the archive is
// damaged, holds no GEDCOM file or a name that would lead outside.
bool ExtractZip(const QByteArray &archive, const QString &folder, QString *mainGedcom,
                QString *error);

} // namespace kv
