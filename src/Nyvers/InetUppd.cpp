#include "InetUppd.h"

#include "AtomicFile.h"
#include "Platform.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QTimer>
#include <QUrl>

#include <curl/curl.h>

#include <functional>

TNyversTiming NyversTiming;
QString NyversCaFile;

namespace
{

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

// The network session of one run: a multi handle (it keeps the connections between the
// run's requests) with the one transfer handle the requests take in turn. libcurl reads the
// body into its own buffer and hands that to the write callback, which writes it to the
// file: each byte is copied once, on this thread, and no reply is ever held in memory.
struct Session {
    CURLM *multi = nullptr;
    CURL *easy = nullptr;
};
Session *InternetHandle = nullptr;
bool g_inTransfer = false;     // a request is under way (the window's events run meanwhile)
bool g_closeRequested = false; // the session was closed from inside a transfer's events

// What libcurl's tool reads at a time: large reads keep a fast download's calls few.
constexpr long ReceiveBufferSize = 100 * 1024;

// How often the window's events are run while a transfer waits or reads.
constexpr int EventsEveryMs = 20;

// One request: the final answer's status line and headers as they arrive (each answer of a
// redirect or an interim 1xx starts them anew), and what the body is written to.
struct Request {
    // Answer now arriving.
    int status = 0;
    int httpMajor = 1;
    qint64 contentLength = -1;
    bool chunked = false;
    bool hasLocation = false;
    QByteArray contentType;
    QByteArray lastModified;
    bool anyAnswer = false;   // a status line arrived (the connection was not lost before it)
    bool headersDone = false; // the final answer's headers are complete

    // What is done with the final answer.
    bool headersOnly = false; // a date query: stop once the headers are known
    bool stoppedAtHeaders = false;
    // Called once when the final headers are known; false refuses the body.
    std::function<bool(Request &)> onHeaders;
    AtomicFile *out = nullptr;
    bool writeFailed = false;
    qint64 received = 0;
    QByteArray head; // the body's first bytes, to tell a program from anything else
};

QByteArray headerValue(const QByteArray &line, const char *name)
{
    const int colon = line.indexOf(':');
    if (colon <= 0 || line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) != 0)
        return QByteArray();
    const QByteArray value = line.mid(colon + 1).trimmed();
    return value.isEmpty() ? QByteArray("") : value; // present but empty is not null
}

size_t onHeaderLine(char *data, size_t size, size_t count, void *user)
{
    auto *r = static_cast<Request *>(user);
    const size_t n = size * count;
    const QByteArray line = QByteArray::fromRawData(data, int(n)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new answer: what the one before said no longer counts.
        r->contentLength = -1;
        r->chunked = false;
        r->hasLocation = false;
        r->contentType.clear();
        r->lastModified.clear();
        r->anyAnswer = true;
        r->headersDone = false;
        r->httpMajor = line.mid(5, 1).toInt();
        r->status = line.mid(line.indexOf(' ') + 1, 3).toInt();
        return n;
    }
    if (!line.isEmpty()) {
        QByteArray v;
        if (!(v = headerValue(line, "Content-Length")).isNull()) {
            bool ok = false;
            const qint64 length = v.toLongLong(&ok);
            r->contentLength = ok && length >= 0 ? length : -1;
        } else if (!(v = headerValue(line, "Transfer-Encoding")).isNull()) {
            r->chunked = v.toLower().contains("chunked");
        } else if (!(v = headerValue(line, "Content-Type")).isNull()) {
            r->contentType = v;
        } else if (!(v = headerValue(line, "Last-Modified")).isNull()) {
            r->lastModified = v;
        } else if (!(v = headerValue(line, "Location")).isNull()) {
            r->hasLocation = !v.isEmpty();
        }
        return n;
    }
    // The end of one answer's headers. An interim answer, or a redirect that the session
    // follows (or refuses), is not the answer.
    if (r->status < 200 || (r->status >= 300 && r->status < 400 && r->hasLocation))
        return n;
    r->headersDone = true;
    if (r->headersOnly) {
        r->stoppedAtHeaders = true;
        return 0; // the date is known; the body is not wanted
    }
    if (r->onHeaders && !r->out && !r->onHeaders(*r))
        return 0; // not the file: nothing of the body is read
    return n;
}

size_t onBody(char *data, size_t size, size_t count, void *user)
{
    auto *r = static_cast<Request *>(user);
    const size_t n = size * count;
    if (!r->headersDone)
        return n; // the body of an answer that is not the final one
    if (!r->out)
        return 0; // a body where no file was opened for it
    if (r->head.size() < kvplatform::ProgramHeaderSize)
        r->head.append(data, int(qMin<size_t>(n, size_t(kvplatform::ProgramHeaderSize))));
    if (!r->out->write(data, qint64(n))) {
        r->writeFailed = true;
        return 0;
    }
    r->received += qint64(n);
    return n;
}

// How a request ended.
enum class Outcome {
    Done,      // libcurl finished the transfer without an error
    Failed,    // libcurl's error (`code`)
    Cancelled, // the run was cancelled, or the session closed meanwhile
    NoHeaders, // the final answer's headers did not arrive within one receive time-out
    Stalled,   // the body came slower than the run's least rate
    TooLong    // the file's deadline passed
};

struct Result {
    Outcome outcome = Outcome::Failed;
    CURLcode code = CURLE_OK;
};

// The proxy the system's settings name for `url` (the environment's http_proxy,
// https_proxy and no_proxy, and the desktop's settings where Qt reads them), as libcurl
// takes it: "" is no proxy, also when the environment would name one.
struct ProxyChoice {
    QByteArray address;
    QByteArray user;
    QByteArray password;
};
ProxyChoice systemProxyFor(const QUrl &url)
{
    ProxyChoice choice;
    const QList<QNetworkProxy> proxies =
        QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies) {
        QByteArray scheme;
        switch (proxy.type()) {
        case QNetworkProxy::NoProxy:
        case QNetworkProxy::DefaultProxy:
            return choice;
        case QNetworkProxy::HttpProxy:
        case QNetworkProxy::HttpCachingProxy:
            scheme = "http://";
            break;
        case QNetworkProxy::Socks5Proxy:
            scheme = "socks5h://"; // the proxy looks the name up, as Qt's session did
            break;
        default:
            continue; // a kind libcurl cannot go through: the next one
        }
        if (proxy.hostName().isEmpty())
            continue;
        QUrl at;
        at.setHost(proxy.hostName());
        choice.address = scheme + at.toEncoded(QUrl::RemoveScheme).mid(2);
        if (proxy.port() > 0)
            choice.address += ':' + QByteArray::number(proxy.port());
        choice.user = proxy.user().toUtf8();
        choice.password = proxy.password().toUtf8();
        return choice;
    }
    return choice;
}

// Sends the GET for `url` and runs it to its end, with the window's events going on. The
// headers must arrive within one receive time-out in all (a trickled header does not hold
// the run); then each receive time-out must bring NyversTiming.MinBytesPerTimeout bytes, and
// the whole file must be there within NyversTiming.DownloadDeadlineMs.
Result perform(const QUrl &url, Request &request)
{
    Result result;
    CURL *easy = InternetHandle->easy;
    curl_easy_reset(easy);
    const QByteArray address = url.toEncoded();
    const bool secure = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
    curl_easy_setopt(easy, CURLOPT_URL, address.constData());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "Nyvers.exe");
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    // A proxy's answer to the tunnel for https is not the server's answer.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // Redirects are followed a bounded number of times, and never from https down to plain
    // http, where anyone on the way could change the file; never to a local file.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, long(NyversTiming.MaxRedirects));
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, secure ? "https" : "http,https");
    // A server's certificate must be valid for its name and lead to the system's CA store.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    QByteArray caFile;
    if (!NyversCaFile.isEmpty()) {
        caFile = QFile::encodeName(NyversCaFile);
        curl_easy_setopt(easy, CURLOPT_CAINFO, caFile.constData());
        curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
    }
    const ProxyChoice proxy = systemProxyFor(url);
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.address.constData());
    if (!proxy.user.isEmpty()) {
        curl_easy_setopt(easy, CURLOPT_PROXYUSERNAME, proxy.user.constData());
        curl_easy_setopt(easy, CURLOPT_PROXYPASSWORD, proxy.password.constData());
    }
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, long(NyversTiming.ReceiveTimeoutMs));
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, ReceiveBufferSize);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, onHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &request);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
    if (curl_multi_add_handle(InternetHandle->multi, easy) != CURLM_OK)
        return result;

    g_inTransfer = true;
    QElapsedTimer clock;
    clock.start();
    qint64 lastEvents = 0;
    qint64 windowStart = -1; // when the body's current rate window began
    qint64 windowBytes = 0;
    bool ended = false;
    while (!ended) {
        int running = 0;
        if (curl_multi_perform(InternetHandle->multi, &running) != CURLM_OK)
            break;
        if (running == 0) {
            int left = 0;
            while (CURLMsg *msg = curl_multi_info_read(InternetHandle->multi, &left)) {
                if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                    result.code = msg->data.result;
                    result.outcome = result.code == CURLE_OK ? Outcome::Done : Outcome::Failed;
                    ended = true;
                }
            }
            if (!ended)
                break; // nothing runs and nothing ended: libcurl lost the transfer
            continue;
        }
        const qint64 now = clock.elapsed();
        if (now - lastEvents >= EventsEveryMs && QCoreApplication::instance()) {
            // The window repaints and its "Avbryt" works while the file comes.
            QCoreApplication::processEvents(QEventLoop::AllEvents);
            lastEvents = clock.elapsed();
        }
        if (g_cancelled || g_closeRequested) {
            result.outcome = Outcome::Cancelled;
            break;
        }
        if (!request.headersDone) {
            if (now >= NyversTiming.ReceiveTimeoutMs) {
                result.outcome = Outcome::NoHeaders;
                break;
            }
        } else {
            if (windowStart < 0) {
                windowStart = now;
                windowBytes = request.received;
            } else if (now - windowStart >= NyversTiming.ReceiveTimeoutMs) {
                if (request.received - windowBytes < NyversTiming.MinBytesPerTimeout) {
                    result.outcome = Outcome::Stalled;
                    break;
                }
                windowStart = now;
                windowBytes = request.received;
            }
            if (now >= NyversTiming.DownloadDeadlineMs) {
                result.outcome = Outcome::TooLong;
                break;
            }
        }
        curl_multi_poll(InternetHandle->multi, nullptr, 0, EventsEveryMs, nullptr);
    }
    // Removing the transfer ends it; a connection left half-read is closed, not reused.
    curl_multi_remove_handle(InternetHandle->multi, easy);
    g_inTransfer = false;
    return result;
}

// The address as a URL we fetch: http or https with a host; invalid otherwise.
QUrl webAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return url;
}

// The connection failed before any answer came (not a time-out, not a cancel): worth
// asking again on a new connection.
bool lostBeforeAnswer(const Result &result, const Request &request)
{
    if (result.outcome != Outcome::Failed || request.anyAnswer)
        return false;
    switch (result.code) {
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return true;
    default:
        return false;
    }
}

// Asks again, on a new connection, when the connection was lost before any answer: a file
// whose date is not found is left out of the update without a second look.
constexpr int AttemptsWhenLost = 3;

bool isHtmlName(const QString &fileName)
{
    return fileName.endsWith(QLatin1String(".htm"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".html"), Qt::CaseInsensitive);
}

bool isHtmlType(const QByteArray &contentType)
{
    return contentType.split(';').value(0).trimmed().compare("text/html", Qt::CaseInsensitive) == 0;
}

// The user's line for a request that ended without the file.
QString failureText(const Result &result, const Request &request)
{
    switch (result.outcome) {
    case Outcome::Cancelled:
        return QStringLiteral("Avbrutet.");
    case Outcome::NoHeaders:
        return QStringLiteral("Servern svarade inte i tid.");
    case Outcome::Stalled:
        return QStringLiteral("Servern slutade skicka innan filen var hel.");
    case Outcome::TooLong:
        return QStringLiteral("Filen tog för lång tid att läsa ner.");
    case Outcome::Done:
    case Outcome::Failed:
        break;
    }
    switch (result.code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
        return QStringLiteral("Serverns namn hittades inte.");
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Kunde inte nå servern.");
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE:
        return QStringLiteral("Serverns certifikat godtas inte.");
    case CURLE_TOO_MANY_REDIRECTS:
        return QStringLiteral("Servern skickade vidare för många gånger.");
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QStringLiteral("Servern skickade vidare till en adress som inte godtas.");
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
        return request.headersDone ? QStringLiteral("Förbindelsen bröts innan filen var hel.")
                                   : QStringLiteral("Servern stängde förbindelsen utan svar.");
    default:
        break;
    }
    if (request.headersDone && request.status != 200)
        return QStringLiteral("Servern lämnade inte ut filen (svar %1).").arg(request.status);
    if (request.headersDone && isHtmlType(request.contentType))
        return QStringLiteral("Servern skickade en webbsida i stället för filen.");
    if (result.code != CURLE_OK)
        return QStringLiteral("Nätverksfel: ") + QString::fromUtf8(curl_easy_strerror(result.code));
    return QStringLiteral("Servern svarade inte som väntat.");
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
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised)
        return;
    auto *session = new Session;
    session->multi = curl_multi_init();
    session->easy = curl_easy_init();
    if (!session->multi || !session->easy) {
        if (session->easy)
            curl_easy_cleanup(session->easy);
        if (session->multi)
            curl_multi_cleanup(session->multi);
        delete session;
        return;
    }
    InternetHandle = session;
    g_closeRequested = false;
}

void CloseInternetHandle()
{
    if (!InternetHandle)
        return;
    if (g_inTransfer) {
        // Closed from the window's events during a request: that request ends first.
        g_closeRequested = true;
        return;
    }
    curl_easy_cleanup(InternetHandle->easy);
    curl_multi_cleanup(InternetHandle->multi);
    delete InternetHandle;
    InternetHandle = nullptr;
    g_closeRequested = false;
}

bool InternetHandleOpen()
{
    return InternetHandle != nullptr && !g_closeRequested;
}

namespace
{
// A request that may be asked again when the connection was lost before any answer.
Result performAsking(const QUrl &url, Request &request)
{
    const Request fresh = request;
    Result result;
    for (int attempt = 1; attempt <= AttemptsWhenLost; ++attempt) {
        request = fresh;
        result = perform(url, request);
        if (!lostBeforeAnswer(result, request) || g_cancelled)
            break;
    }
    return result;
}

// Ends a request's story: a session closed from inside it goes now.
void afterRequest()
{
    if (g_closeRequested)
        CloseInternetHandle();
}
} // namespace

TDateTime RemoteFileDate(const QString &address)
{
    const QUrl url = webAddress(address);
    if (!url.isValid() || !InternetHandleOpen() || g_cancelled)
        return 0;
    Request request;
    request.headersOnly = true;
    const Result result = performAsking(url, request);
    afterRequest();
    const bool answered = result.outcome == Outcome::Done ||
                          (result.outcome == Outcome::Failed && request.stoppedAtHeaders);
    if (!answered || request.status != 200 || request.lastModified.isEmpty())
        return 0;
    const time_t seconds = curl_getdate(request.lastModified.constData(), nullptr);
    if (seconds < 0)
        return 0;
    return ToDateTime(QDateTime::fromSecsSinceEpoch(qint64(seconds), Qt::UTC));
}

bool DownloadFile(const QString &address, const QString &localFile, const TDownloadRules &rules,
                  QString *why)
{
    auto fail = [why](const QString &text) {
        if (why)
            *why = text;
        return false;
    };
    const QUrl url = webAddress(address);
    if (!url.isValid())
        return fail(QStringLiteral("Adressen är ingen webbadress."));
    if (!InternetHandleOpen())
        return fail(QStringLiteral("Ingen förbindelse är öppen."));
    if (g_cancelled)
        return fail(QStringLiteral("Avbrutet."));

    // The file is opened only when the final answer is known to be the file: an error
    // answer, an error page or a dropped connection leaves nothing behind.
    AtomicFile out(localFile);
    Request request;
    request.onHeaders = [&out, &localFile](Request &r) {
        // An error page sent with status 200 is not the file.
        if (r.status != 200 || (isHtmlType(r.contentType) && !isHtmlName(localFile)))
            return false;
        if (!out.open()) {
            r.writeFailed = true;
            return false;
        }
        r.out = &out;
        return true;
    };
    const Result result = performAsking(url, request);
    afterRequest();

    // Every refusal leaves the local file as it was and no temporary file behind.
    auto refuse = [&out, &fail](const QString &text) {
        out.discard();
        return fail(text);
    };
    auto notWritten = [&out]() -> QString {
        return QStringLiteral("Filen kunde inte skrivas: ") + out.errorString();
    };
    const bool complete = result.outcome == Outcome::Done && request.headersDone &&
                          request.status == 200 && request.out && !request.writeFailed;
    if (!complete)
        return refuse(request.writeFailed ? notWritten() : failureText(result, request));
    // libcurl ends a body short of its announced length with an error; a longer one it cuts
    // at the length. Both agree with what was written.
    if (request.contentLength >= 0 && request.contentLength != request.received)
        return refuse(QStringLiteral("Filen kom inte med den längd servern angav."));
    // Without a length a body ends where the connection ends, also where it was cut: a
    // program file must come with its length, as a chunked body or over HTTP/2, whose end
    // is marked.
    if (rules.Program && request.contentLength < 0 && !request.chunked && request.httpMajor < 2)
        return refuse(QStringLiteral("Programfilen kom utan längd och kan vara avskuren."));
    if (rules.Program && !kvplatform::IsProgramForThisMachine(request.head))
        return refuse(QStringLiteral("Filen är inget program för den här datorn."));
    if (!out.finish())
        return refuse(notWritten());
    // A program whose tables reach beyond its end was cut short on the way.
    if (rules.Program && !kvplatform::IsWholeProgramFile(out.tempPath()))
        return refuse(QStringLiteral("Programfilen är avskuren."));
    if (rules.Permissions && !QFile::setPermissions(out.tempPath(), rules.Permissions))
        return refuse(QStringLiteral("Filen kunde inte göras körbar."));
    if (!out.commit())
        return refuse(notWritten());
    return true;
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
