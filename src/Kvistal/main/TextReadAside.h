#pragma once
// Reads a long formatted text on a thread of its own, so that the window goes on answering
// while it is read: the document is handed to the receiver when it is whole. Only the newest
// request counts; one that a later request or `cancel` overtook is thrown away. At most one
// text is read at a time and at most one waits, so quick choosing does not pile up texts.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QFile;
class QTextDocument;
class QThread;

class TTextReadAside : public QObject
{
    Q_OBJECT

public:
    explicit TTextReadAside(QObject *parent = nullptr);
    ~TTextReadAside() override; // waits for a read under way: its document is freed here

    // Gets each newest text when it is whole; the document lives in this object's thread.
    using ReadyFn =
        std::function<void(std::unique_ptr<QTextDocument> document, const QString &file)>;
    void setReceiver(ReadyFn receiver) { m_receiver = std::move(receiver); }

    // `opened`: the file opened already (through the checked reader) and its `first` bytes
    // read; the rest is read from it, so that a file is opened once.
    void read(const QString &file, std::shared_ptr<QFile> opened = nullptr,
              QByteArray first = QByteArray());
    void cancel();
    bool reading() const { return m_thread; } // a text, maybe an overtaken one, is read

private:
    void start(const QString &file, std::shared_ptr<QFile> opened, QByteArray first,
               quint64 request);
    void finished();

    QThread *m_thread = nullptr;
    ReadyFn m_receiver;
    std::unique_ptr<QTextDocument> m_document; // written by the thread, taken when it has ended
    QString m_file;                            // the one being read
    quint64 m_request = 0;                     // the one being read
    quint64 m_newest = 0;
    QString m_waitingFile; // empty when none waits
    std::shared_ptr<QFile> m_waitingOpened;
    QByteArray m_waitingFirst;
};
