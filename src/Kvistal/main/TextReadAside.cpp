#include "TextReadAside.h"

#include "KvRtf.h"

#include <QFile>
#include <QTextDocument>
#include <QThread>

TTextReadAside::TTextReadAside(QObject *parent) : QObject(parent) {}

TTextReadAside::~TTextReadAside()
{
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
}

namespace
{
// The rest of a file opened through the checked reader, after its `first` bytes; no more
// than a text may hold.
QByteArray readRest(QFile &file, QByteArray first)
{
    QByteArray bytes = std::move(first);
    const qint64 size = qMin(file.size(), kv::MaxRtfFileBytes);
    qsizetype have = bytes.size();
    bytes.resize(qMax<qint64>(size, have));
    while (have < bytes.size()) {
        const qint64 n = file.read(bytes.data() + have, bytes.size() - have);
        if (n <= 0)
            break;
        have += n;
    }
    bytes.resize(have);
    return bytes;
}
} // namespace

void TTextReadAside::read(const QString &file, std::shared_ptr<QFile> opened, QByteArray first)
{
    ++m_newest;
    if (m_thread) {
        m_waitingFile = file; // replaces one that waited: it was overtaken
        m_waitingOpened = std::move(opened);
        m_waitingFirst = std::move(first);
    } else {
        start(file, std::move(opened), std::move(first), m_newest);
    }
}

void TTextReadAside::cancel()
{
    ++m_newest;
    m_waitingFile.clear();
    m_waitingOpened.reset();
    m_waitingFirst = QByteArray();
}

void TTextReadAside::start(const QString &file, std::shared_ptr<QFile> opened, QByteArray first,
                           quint64 request)
{
    m_file = file;
    m_request = request;
    QThread *const home = thread();
    m_thread = QThread::create([this, file, home, opened, first]() mutable {
        auto *document = new QTextDocument;
        // Shows what could be read, as a short text does.
        if (opened) {
            kv::readRtf(readRest(*opened, std::move(first)), document); // bytes go as read
            opened.reset();
        } else {
            kv::readRtfFile(file, document);
        }
        document->moveToThread(home);
        m_document.reset(document); // read by the owner only after the thread has ended
    });
    if (opened)
        opened->moveToThread(m_thread); // read and closed there
    connect(m_thread, &QThread::finished, this, &TTextReadAside::finished);
    m_thread->start();
}

void TTextReadAside::finished()
{
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    std::unique_ptr<QTextDocument> document = std::move(m_document);
    const QString file = m_file;
    const bool newest = m_request == m_newest;
    if (!m_waitingFile.isEmpty()) {
        const QString next = m_waitingFile;
        m_waitingFile.clear();
        start(next, std::move(m_waitingOpened), std::move(m_waitingFirst), m_newest);
        m_waitingOpened.reset();
        m_waitingFirst = QByteArray();
    }
    if (newest && m_receiver)
        m_receiver(std::move(document), file);
    // An overtaken text goes here.
}
