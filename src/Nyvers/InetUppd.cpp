#include "InetUppd.h"

#include "Platform.h"

#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <cstring>
#include <memory>

TNyversTiming NyversTiming;

namespace
{

QNetworkAccessManager *InternetHandle = nullptr;

// Waits for `done`, letting the window paint meanwhile; clicks and keys wait until after.
template <typename Sender, typename Signal> void waitFor(Sender *sender, Signal signal)
{
    QEventLoop loop;
    QObject::connect(sender, signal, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

int statusOf(QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Sends the GET and returns once the final answer's status and headers are known (after
// any redirects the session follows), or the request ended. Null when the address is not
// one we fetch.
std::unique_ptr<QNetworkReply> openAddress(const QString &address)
{
    if (!InternetHandle)
        return nullptr;
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return nullptr;

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Nyvers.exe"));
    request.setTransferTimeout(NyversTiming.ReceiveTimeoutMs);
    std::unique_ptr<QNetworkReply> reply(InternetHandle->get(request));
    reply->setReadBufferSize(0);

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
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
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

} // namespace

void Pause(int ms)
{
    const int scaled = static_cast<int>(qint64(ms) * NyversTiming.SecondMs / 1000);
    if (scaled <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(scaled, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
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
    std::unique_ptr<QNetworkReply> reply = openAddress(address);
    if (!reply)
        return 0;
    TDateTime date = 0;
    if (statusOf(reply.get()) == 200)
        date = ToDateTime(reply->header(QNetworkRequest::LastModifiedHeader).toDateTime());
    closeReply(reply);
    return date;
}

bool DownloadFile(const QString &address, const QString &localFile,
                  QFileDevice::Permissions permissions)
{
    std::unique_ptr<QNetworkReply> reply = openAddress(address);
    if (!reply)
        return false;
    if (statusOf(reply.get()) != 200 || (reply->isFinished() && reply->error())) {
        closeReply(reply);
        return false;
    }
    Pause(100);

    QSaveFile out(localFile);
    out.setDirectWriteFallback(false);
    if (!out.open(QIODevice::WriteOnly) || (permissions && !out.setPermissions(permissions))) {
        out.cancelWriting();
        closeReply(reply);
        return false;
    }

    bool writeOk = true;
    qint64 received = 0;
    auto drain = [&] {
        char buffer[1024];
        while (writeOk && reply->isOpen()) {
            std::memset(buffer, 0, sizeof buffer);
            const qint64 got = reply->read(buffer, sizeof buffer);
            if (got <= 0)
                break;
            if (out.write(buffer, got) != got)
                writeOk = false;
            received += got;
        }
    };
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::readyRead, &loop, drain);
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    drain();
    if (!reply->isFinished() && writeOk)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    drain();

    // A connection that drops mid-body ends with an error, or short of the announced length.
    bool complete = writeOk && reply->isFinished() && reply->error() == QNetworkReply::NoError;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (complete && length.isValid() && length.toLongLong() != received)
        complete = false;
    closeReply(reply);
    if (!complete) {
        out.cancelWriting();
        return false;
    }
    return out.commit();
}

bool StopProgram(const QString &programFile)
{
    const QList<qint64> running = kvplatform::FindProcesses(programFile);
    if (running.isEmpty())
        return false;
    bool allEnded = true;
    for (const qint64 pid : running) {
        if (!kvplatform::EndProcess(pid, NyversTiming.StopGraceMs))
            allEnded = false;
    }
    return allEnded;
}

bool StartProgram(const QString &programFile, const QString &workingFolder)
{
    const QString folder = workingFolder.isEmpty() ? QDir::currentPath() : workingFolder;
    const QString path = QDir(folder).absoluteFilePath(programFile);
    return kvplatform::StartDetached(path, {QStringLiteral("Byt")}, folder);
}
