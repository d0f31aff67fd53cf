#include "InetUppd.h"

#include "AtomicFile.h"
#include "Platform.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include <memory>

TNyversTiming NyversTiming;

namespace
{

QNetworkAccessManager *InternetHandle = nullptr;

bool g_cancelled = false;
// The waits now running, innermost last: a cancel ends all of them.
QList<QEventLoop *> g_waits;

// Runs the event loop until it is quit or the run is cancelled. The window goes on
// painting and its buttons work meanwhile.
void runWait(QEventLoop &loop)
{
    if (g_cancelled)
        return;
    g_waits.append(&loop);
    loop.exec();
    g_waits.removeOne(&loop);
}

// Waits `ms` real milliseconds, or until `done` says the wait is over (checked every
// `stepMs`). False when cancelled.
template <typename Done> bool waitUntil(int ms, int stepMs, Done done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (g_cancelled)
            return false;
        const qint64 left = ms - clock.elapsed();
        if (left <= 0)
            return done();
        QEventLoop loop;
        QTimer::singleShot(int(qMin<qint64>(left, stepMs)), &loop, &QEventLoop::quit);
        runWait(loop);
    }
    return !g_cancelled;
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// The reply's bytes are written to the file as they come; the session never holds more
// than this. With 4 MB a 100 MB download from this machine peaked 12 MB above an empty one,
// with 1 MB about 1 MB above it, and was no slower: the file's sync at the end had been
// the wait, and the writer now starts the disk's writeback while the file is written.
constexpr qint64 ReplyBufferSize = 1024 * 1024;

// Sends the GET and returns once the final answer's status and headers are known (after
// any redirects the session follows), or the request ended. Null when the address is not
// one we fetch. The headers must arrive within one receive time-out in all. `lost` is set
// when the connection failed before any answer (not a time-out, not a cancel).
std::unique_ptr<QNetworkReply> openAddress(const QString &address, bool *lost = nullptr)
{
    if (lost)
        *lost = false;
    if (!InternetHandle || g_cancelled)
        return nullptr;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return nullptr;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Nyvers.exe"));
    request.setTransferTimeout(NyversTiming.ReceiveTimeoutMs);
    // Never from https down to plain http, where anyone on the way could change the file.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply> reply(InternetHandle->get(request));
    reply->setReadBufferSize(ReplyBufferSize);

    QEventLoop loop;
    auto headersKnown = [&] {
        const int status = statusOf(reply.get());
        // A redirect's own headers are not the answer; the session goes on to the target.
        if (status > 0 && (status < 300 || status >= 400))
            loop.quit();
    };
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, &loop, headersKnown);
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, headersKnown);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // The transfer time-out restarts with every byte; a trickled header must not.
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    deadline.start(NyversTiming.ReceiveTimeoutMs);
    if (!reply->isFinished() && statusOf(reply.get()) == 0)
        runWait(loop);
    const int status = statusOf(reply.get());
    if (lost)
        *lost = !g_cancelled && status <= 0 && reply->isFinished();
    if (g_cancelled || status <= 0 || (status >= 300 && status < 400)) {
        reply->disconnect();
        reply->abort();
        reply.reset();
    }
    return reply;
}

void closeReply(std::unique_ptr<QNetworkReply> &reply)
{
    if (!reply)
        return;
    reply->disconnect();
    if (!reply->isFinished())
        reply->abort();
    reply.reset();
}

bool isHtmlName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

bool isHtmlReply(QNetworkReply *reply)
{
    const QString type = reply->header(QNetworkRequest::ContentTypeHeader).toString();
    return type.section(QLatin1Char(';'), 0, 0)
               .trimmed()
               .compare(QLatin1String("text/html"), Qt::CaseInsensitive) == 0;
}

} // namespace

void Pause(int ms)
{
    const int scaled = static_cast<int>(qint64(ms) * NyversTiming.SecondMs / 1000);
    if (scaled <= 0 || g_cancelled)
        return;
    QEventLoop loop;
    QTimer::singleShot(scaled, &loop, &QEventLoop::quit);
    runWait(loop);
}

void CancelWaits()
{
    g_cancelled = true;
    for (QEventLoop *loop : qAsConst(g_waits))
        loop->quit();
}

bool WaitsCancelled()
{
    return g_cancelled;
}

void ResetCancel()
{
    g_cancelled = false;
}

TDateTime ToDateTime(const QDateTime &time)
{
    if (!time.isValid())
        return 0;
    static const QDateTime epoch(QDate(1899, 12, 30), QTime(0, 0), Qt::UTC);
    return static_cast<double>(epoch.msecsTo(time.toUTC())) / 86400000.0;
}

bool IsOnline()
{
    return kvplatform::HasNetworkAddress();
}

void OpenInternetHandle()
{
    CloseInternetHandle();
    QNetworkProxyFactory::setUseSystemConfiguration(true);
    InternetHandle = new QNetworkAccessManager;
    InternetHandle->setTransferTimeout(NyversTiming.ReceiveTimeoutMs);
    InternetHandle->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
}

void CloseInternetHandle()
{
    delete InternetHandle;
    InternetHandle = nullptr;
}

bool InternetHandleOpen()
{
    return InternetHandle != nullptr;
}

TDateTime RemoteFileDate(const QString &address)
{
    // A connection lost before any answer is asked once more on a new one: a file whose
    // date is not found is left out of the update without a second look.
    bool lost = false;
    std::unique_ptr<QNetworkReply> reply = openAddress(address, &lost);
    if (!reply && lost)
        reply = openAddress(address);
    if (!reply)
        return 0;
    TDateTime date = 0;
    if (statusOf(reply.get()) == 200)
        date = ToDateTime(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime());
    closeReply(reply);
    return date;
}

bool DownloadFile(const QString &address, const QString &localFile, const TDownloadRules &rules)
{
    std::unique_ptr<QNetworkReply> reply = openAddress(address);
    if (!reply)
        return false;
    // An error page sent with status 200 is not the file.
    if (statusOf(reply.get()) != 200 || (reply->isFinished() && reply->error()) ||
        (isHtmlReply(reply.get()) && !isHtmlName(localFile))) {
        closeReply(reply);
        return false;
    }
    Pause(100);

    AtomicFile out(localFile);
    if (!out.open()) {
        closeReply(reply);
        return false;
    }

    bool writeOk = true;
    qint64 received = 0;
    QByteArray head; // the first bytes, to tell a program from anything else
    QByteArray buffer(64 * 1024, Qt::Uninitialized);
    QEventLoop loop;
    auto drain = [&] {
        while (writeOk && reply->isOpen()) {
            const qint64 got = reply->read(buffer.data(), buffer.size());
            if (got <= 0)
                break;
            if (head.size() < kvplatform::ProgramHeaderSize)
                head += buffer.left(int(qMin<qint64>(got, kvplatform::ProgramHeaderSize)));
            if (!out.write(buffer.constData(), got))
                writeOk = false;
            received += got;
        }
        if (!writeOk)
            loop.quit();
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);

    // The transfer time-out restarts with every byte; a server trickling now and then is
    // caught by the bytes of each whole time-out, and every file has a last deadline.
    bool stalled = false;
    qint64 receivedBefore = 0;
    QTimer rate;
    QObject::connect(&rate, &QTimer::timeout, &loop, [&] {
        if (received - receivedBefore < NyversTiming.MinBytesPerTimeout) {
            stalled = true;
            loop.quit();
        }
        receivedBefore = received;
    });
    rate.start(NyversTiming.ReceiveTimeoutMs);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, &loop, [&] {
        stalled = true;
        loop.quit();
    });
    deadline.start(NyversTiming.DownloadDeadlineMs);

    drain();
    if (!reply->isFinished() && writeOk)
        runWait(loop);
    if (!stalled && !g_cancelled)
        drain();
    rate.stop();
    deadline.stop();

    // A connection that drops mid-body ends with an error, or short of the announced length.
    bool complete = writeOk && !stalled && !g_cancelled && reply->isFinished() &&
                    reply->error() == QNetworkReply::NoError && reply->bytesAvailable() == 0;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (complete && length.isValid() && length.toLongLong() != received)
        complete = false;
    // Without a length a body ends where the connection ends, also where it was cut: a
    // program file must come with its length or as a chunked body, whose end is marked.
    const bool chunked = reply->rawHeader("Transfer-Encoding").toLower().contains("chunked");
    if (complete && rules.Program && !length.isValid() && !chunked)
        complete = false;
    closeReply(reply);
    if (complete && rules.Program && !kvplatform::IsProgramForThisMachine(head))
        complete = false;
    if (!complete || !out.finish()) {
        out.discard();
        return false;
    }
    // A program whose tables reach beyond its end was cut short on the way.
    if (rules.Program && !kvplatform::IsWholeProgramFile(out.tempPath())) {
        out.discard();
        return false;
    }
    if (rules.Permissions && !QFile::setPermissions(out.tempPath(), rules.Permissions)) {
        out.discard();
        return false;
    }
    return out.commit();
}

TStopResult StopProgram(const QString &programPath)
{
    const QList<qint64> running = kvplatform::FindProcessesOf(programPath);
    if (running.isEmpty())
        return TStopResult::NotRunning;
    QList<qint64> asked;
    bool allAsked = true;
    for (const qint64 pid : running) {
        if (kvplatform::AskToClose(pid))
            asked << pid;
        else
            allAsked = false;
    }
    auto allEnded = [&asked] {
        for (const qint64 pid : qAsConst(asked)) {
            if (!kvplatform::HasEnded(pid))
                return false;
        }
        return true;
    };
    // The window keeps painting while the program saves and closes.
    if (!waitUntil(NyversTiming.StopGraceMs, 50, allEnded)) {
        if (g_cancelled)
            return TStopResult::NotStopped;
        // It did not close by itself within the grace time: end it by force.
        for (const qint64 pid : qAsConst(asked)) {
            if (!kvplatform::HasEnded(pid))
                kvplatform::Kill(pid);
        }
        waitUntil(5000, 20, allEnded);
    }
    return allAsked && allEnded() ? TStopResult::Stopped : TStopResult::NotStopped;
}

bool StartProgram(const QString &programFile, const QString &workingFolder)
{
    const QString folder = workingFolder.isEmpty() ? QDir::currentPath() : workingFolder;
    const QString path = QDir(folder).absoluteFilePath(programFile);
    qint64 pid = 0;
    if (!kvplatform::StartDetached(path, {QStringLiteral("Byt")}, folder, &pid) || pid <= 0)
        return false;
    // A program that crashes as it starts has not started; the old one must come back.
    waitUntil(NyversTiming.StartCheckMs, 50, [pid] { return kvplatform::HasEnded(pid); });
    return !kvplatform::HasEnded(pid);
}
