#include "PictureFile.h"

namespace kv
{

CheckedImageReader::CheckedImageReader(const QString &path, const QByteArray &format)
{
    CheckedRead result = CheckedRead::Ok;
    m_file = OpenFileChecked(path, MaxPictureFileBytes, &result, &m_refusal);
    if (m_file) {
        m_refusal.clear();
        m_reader.setDevice(m_file.get());
        if (!format.isEmpty())
            m_reader.setFormat(format);
    } else if (m_refusal.isEmpty()) {
        m_refusal = QStringLiteral("Filen kunde inte öppnas.");
    }
}

QString CheckedImageReader::errorString() const
{
    return m_refusal.isEmpty() ? m_reader.errorString() : m_refusal;
}

QByteArray ReadPictureBytes(const QString &path, QString *reason)
{
    QByteArray bytes;
    if (ReadFileChecked(path, MaxPictureFileBytes, bytes, reason) != CheckedRead::Ok)
        bytes.clear();
    return bytes;
}

} // namespace kv
