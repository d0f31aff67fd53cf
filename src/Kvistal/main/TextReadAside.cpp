#include "TextReadAside.h"

#include "KvRtf.h"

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

void TTextReadAside::read(const QString &file)
{
    ++m_newest;
    if (m_thread)
        m_waitingFile = file; // replaces one that waited: it was overtaken
    else
        start(file, m_newest);
}

void TTextReadAside::cancel()
{
    ++m_newest;
    m_waitingFile.clear();
}

void TTextReadAside::start(const QString &file, quint64 request)
{
    m_file = file;
    m_request = request;
    QThread *const home = thread();
    m_thread = QThread::create([this, file, home] {
        auto *document = new QTextDocument;
        kv::readRtfFile(file, document); // shows what could be read, as a short text does
        document->moveToThread(home);
        m_document.reset(document); // read by the owner only after the thread has ended
    });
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
        start(next, m_newest);
    }
    if (newest && m_receiver)
        m_receiver(std::move(document), file);
    // An overtaken text goes here.
}
