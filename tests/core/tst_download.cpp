/*
 * Tests the HTTP helpers against live loopback servers. It covers DownloadUrl's rewriting of
 * addresses; DownloadString's results, request form, failures, time-out and size limit;
 * UpdateCheck's asynchronous answer; and TLS with a self-signed certificate. initTestCase writes
 * the embedded Python server to a temporary folder and starts one plain instance. When openssl is
 * available, it also makes a certificate and starts a second instance that wraps its socket in
 * TLS. Later cases reach those two processes by port, so initTestCase must succeed first; TLS rows
 * skip when no certificate could be made.
 */
#include "core/download.h"
#include "core/net.h"
#include "core/updatecheck.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>

namespace {

// A loopback HTTP(S) server. The path chooses the answer: /text/<name> a fixed text, /echo... the request's
// method, content type, body length and path (one per line), /status/<code> that status with a body,
// /redirect a 302 to /text/plain, /sleep an answer only after the client's time-out has passed, /big/<n> a body
// of n bytes.
const char kServerScript[] = R"PY(
import http.server, ssl, sys, time

TEXTS = {"/text/plain": "update", "/text/cyrillic": "Обновление доступно: версия 2.0"}

class Handler(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        path = self.path
        if path.startswith("/echo"):
            self.reply(200, "\n".join([self.command, self.headers.get("Content-Type", ""), str(len(body)), path]))
        elif path.startswith("/status/"):
            self.reply(int(path[len("/status/"):]), "error page")
        elif path == "/redirect":
            self.reply(302, "moved", [("Location", "/text/plain")])
        elif path == "/sleep":
            time.sleep(15)
            self.reply(200, "late")
        elif path.startswith("/big/"):
            self.reply(200, "x" * int(path[len("/big/"):]))
        elif path in TEXTS:
            self.reply(200, TEXTS[path])
        else:
            self.reply(404, "not found")

    do_GET = answer
    do_POST = answer

    def reply(self, code, text, headers=()):
        data = text.encode("utf-8")
        self.send_response(code)
        for name, value in headers:
            self.send_header(name, value)
        self.send_header("Content-Type", "text/plain; charset=utf-8")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) == 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[1], sys.argv[2])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
server.serve_forever()
)PY";

// Owns one python3 process running the server script; start must succeed before url is used,
// because the port is known only from the first line the script prints.
class LoopbackServer {
public:
    ~LoopbackServer()
    {
        // Kill and a bounded wait make sure no server process outlives the test run, even when
        // start failed midway.
        if (m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(3000);
        }
    }

    // Starts the script and waits (at most 10 s) for the port it prints.
    bool start(const QString &script, const QStringList &args, QString *error)
    {
        // -u makes Python's standard streams unbuffered, so the printed port reaches this pipe at
        // once.
        m_proc.start(QStringLiteral("python3"), QStringList{QStringLiteral("-u"), script} + args);
        if (!m_proc.waitForStarted(10000)) {
            *error = m_proc.errorString();
            return false;
        }
        // One deadline covers every wait, so repeated short reads cannot add up to more than 10 s.
        QDeadlineTimer deadline(10000);
        // The loop stops once a whole line is ready, the time is up, or the process has died, for
        // example when it cannot load the certificate.
        while (!m_proc.canReadLine() && !deadline.hasExpired() && m_proc.state() == QProcess::Running)
            m_proc.waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        bool ok = false;
        if (m_proc.canReadLine())
            m_port = QString::fromLatin1(m_proc.readLine()).trimmed().toInt(&ok);
        // A port of 0 or a line that is not a number means the script failed, and its standard
        // error is returned as the reason.
        if (!ok || m_port <= 0) {
            *error = QStringLiteral("the server printed no port: ")
                     + QString::fromLocal8Bit(m_proc.readAllStandardError());
            return false;
        }
        return true;
    }

    // The scheme is always http; HTTPS rows reach the TLS server through DownloadString's https
    // flag, which rewrites the scheme as the downloadUrl rows show.
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }

private:
    QProcess m_proc;
    int m_port = 0;
};

// A loopback port that is bound but not listening, so a connection to it is refused at once.
class RefusingPort {
public:
    RefusingPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // Binding to port 0 lets the system pick a free loopback port, and getsockname reads back
        // which one; port stays 0 if any step fails.
        if (m_fd >= 0 && ::bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0
            && ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&a), &len) == 0)
            port = ntohs(a.sin_port);
    }
    ~RefusingPort()
    {
        // The socket stays open for the object's whole life and holds the port, so nothing else
        // can start listening on it while connects are expected to be refused.
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port = 0;

private:
    int m_fd = -1;
};

} // namespace

class TestDownload : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void downloadUrl_data();
    void downloadUrl();
    void answers_data();
    void answers();
    void request_data();
    void request();
    void refusedConnection();
    void timeout();
    void sizeLimit_data();
    void sizeLimit();
    void updateCheckAnswers();
    void updateCheckDoesNotBlock();
    void tls_data();
    void tls();

private:
    // Holds the script, the certificate and the key; it is declared before the servers, so it is
    // destroyed after them.
    QTemporaryDir m_dir;
    QString m_script;
    std::unique_ptr<LoopbackServer> m_http;
    std::unique_ptr<LoopbackServer> m_https;
    QString m_cert;
    // A non-empty reason here makes every tls row skip.
    QString m_tlsSkip;
};

void TestDownload::initTestCase()
{
    QVERIFY(net::initGlobal()); // as the program's main does before any thread starts
    QVERIFY(m_dir.isValid());
    // A proxy set in the environment must not carry the loopback requests.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Both spellings are set because programs differ in which one they read.
    qputenv("NO_PROXY", "127.0.0.1,localhost");

    m_script = m_dir.filePath(QStringLiteral("server.py"));
    QFile f(m_script);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(kServerScript);
    f.close();

    QString error;
    m_http = std::make_unique<LoopbackServer>();
    // No extra arguments are passed, so this instance serves plain HTTP; the script turns on TLS
    // only when given exactly a certificate and a key.
    QVERIFY2(m_http->start(m_script, {}, &error), qPrintable(error));

    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    if (openssl.isEmpty()) {
        m_tlsSkip = QStringLiteral("the openssl command is not installed, so no certificate can be made");
        return;
    }
    m_cert = m_dir.filePath(QStringLiteral("cert.pem"));
    const QString key = m_dir.filePath(QStringLiteral("key.pem"));
    QProcess gen;
    gen.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"), key,
                        QStringLiteral("-out"), m_cert, QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1")});
    // Allows up to 30 s, since generating an RSA key can be slow.
    QVERIFY(gen.waitForFinished(30000));
    QVERIFY2(gen.exitStatus() == QProcess::NormalExit && gen.exitCode() == 0,
             gen.readAllStandardError().constData());
    m_https = std::make_unique<LoopbackServer>();
    QVERIFY2(m_https->start(m_script, {m_cert, key}, &error), qPrintable(error));
}

void TestDownload::cleanupTestCase()
{
    // Both server processes are stopped explicitly when the run ends.
    m_http.reset();
    m_https.reset();
}

void TestDownload::downloadUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("https");
    QTest::addColumn<QString>("expected");

    // Without the https flag the address is only encoded and its scheme stays as it is.
    QTest::newRow("http kept") << "http://example.com/upd?id=AB12CD" << false << "http://example.com/upd?id=AB12CD";
    QTest::newRow("http to https") << "http://example.com/upd?id=AB12CD" << true
                                   << "https://example.com/upd?id=AB12CD";
    // The scheme is matched without regard to case and written in lower case after the rewrite.
    QTest::newRow("upper-case scheme") << "HTTP://example.com/upd" << true << "https://example.com/upd";
    QTest::newRow("https stays") << "https://example.com/upd" << true << "https://example.com/upd";
    // A false flag does not turn https back into http.
    QTest::newRow("https not lowered") << "https://example.com/upd" << false << "https://example.com/upd";
    // An address with no scheme is left alone, even though it starts with the letters "http".
    QTest::newRow("no scheme untouched") << "httpbin.example/upd" << true << "httpbin.example/upd";
    QTest::newRow("space") << "http://example.com/new version" << false << "http://example.com/new%20version";
    // Non-ASCII characters are percent-encoded as their UTF-8 bytes, in the path and in the query
    // alike.
    QTest::newRow("cyrillic") << "http://example.com/обн?ид=к" << true
                              << "https://example.com/%D0%BE%D0%B1%D0%BD?%D0%B8%D0%B4=%D0%BA";
    // Existing escapes are kept as they are, not encoded a second time into %25.
    QTest::newRow("already encoded") << "http://example.com/a%20b?q=%D0%BA" << false
                                     << "http://example.com/a%20b?q=%D0%BA";
}

void TestDownload::downloadUrl()
{
    QFETCH(QString, url);
    QFETCH(bool, https);
    QFETCH(QString, expected);
    QCOMPARE(DownloadUrl(url, https), expected);
}

void TestDownload::answers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("answer");

    QTest::newRow("text") << "/text/plain" << false << true << "update";
    QTest::newRow("utf-8 text") << "/text/cyrillic" << false << true << "Обновление доступно: версия 2.0";
    // Error statuses count as failure and leave the output empty, even though the server sends a
    // body with them.
    QTest::newRow("status 500") << "/status/500" << false << false << "";
    QTest::newRow("status 404") << "/status/404" << false << false << "";
    // 204 counts as success with empty text.
    QTest::newRow("status 204") << "/status/204" << false << true << "";
    // The 302 itself is the answer, with its own body, and its Location is not fetched.
    QTest::newRow("redirect not followed") << "/redirect" << false << true << "moved";
    // Asking for TLS from the plain server fails.
    QTest::newRow("tls against plain http") << "/text/plain" << true << false << "";
}

void TestDownload::answers()
{
    QFETCH(QString, path);
    QFETCH(bool, https);
    QFETCH(bool, ok);
    QFETCH(QString, answer);

    // The output is pre-filled so a failure is shown to clear it instead of leaving the old text
    // in place.
    QString got = QStringLiteral("left over");
    QCOMPARE(DownloadString(m_http->url(path), https, got), ok);
    QCOMPARE(got, answer);
}

void TestDownload::request_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("sentPath");

    QTest::newRow("plain") << "/echo?id=AB12CD" << "/echo?id=AB12CD";
    QTest::newRow("space") << "/echo/new version" << "/echo/new%20version";
    QTest::newRow("cyrillic") << "/echo/обн" << "/echo/%D0%BE%D0%B1%D0%BD";
}

void TestDownload::request()
{
    QFETCH(QString, path);
    QFETCH(QString, sentPath);

    QString got;
    // The /echo answer has four lines: method, content type, body length and path.
    QVERIFY(DownloadString(m_http->url(path), false, got));
    const QStringList seen = got.split(QLatin1Char('\n'));
    QCOMPARE(seen.size(), 4);
    // DownloadString sends a POST with a form content type and an empty body.
    QCOMPARE(seen[0], QStringLiteral("POST"));
    QCOMPARE(seen[1], QStringLiteral("application/x-www-form-urlencoded"));
    QCOMPARE(seen[2], QStringLiteral("0"));
    // The path arrives percent-encoded, in the same way as in the downloadUrl rows.
    QCOMPARE(seen[3], sentPath);
}

void TestDownload::refusedConnection()
{
    RefusingPort closed;
    // A zero port means the socket could not be set up, and the check below would prove nothing.
    QVERIFY(closed.port > 0);
    QElapsedTimer t;
    t.start();
    QString got = QStringLiteral("left over");
    QVERIFY(!DownloadString(QStringLiteral("http://127.0.0.1:%1/text/plain").arg(closed.port), false, got));
    QVERIFY(got.isEmpty());
    // A refused connection must fail within 3 s instead of waiting for any time-out.
    QVERIFY2(t.elapsed() < 3000, qPrintable(QString::number(t.elapsed())));
}

void TestDownload::timeout()
{
    DownloadLimits limits;
    // One second is far below the server's 15 s sleep, so only the time-out can end this request.
    limits.timeoutMs = 1000;
    QElapsedTimer t;
    t.start();
    QString got = QStringLiteral("left over");
    QVERIFY(!DownloadString(m_http->url(QStringLiteral("/sleep")), false, got, limits));
    QVERIFY(got.isEmpty());
    // The server answers after 15 s; the request gives up at its limit of one second.
    QVERIFY2(t.elapsed() >= 900 && t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
}

void TestDownload::sizeLimit_data()
{
    QTest::addColumn<int>("bytes");
    QTest::addColumn<bool>("ok");
    // A body of exactly maxBytes is accepted, and each "x" is one byte.
    QTest::newRow("at the limit") << 1000 << true;
    // One byte over the limit fails the whole download and leaves no partial text.
    QTest::newRow("one byte over") << 1001 << false;
    QTest::newRow("far over") << 5000000 << false;
}

void TestDownload::sizeLimit()
{
    QFETCH(int, bytes);
    QFETCH(bool, ok);
    DownloadLimits limits;
    limits.maxBytes = 1000;
    QString got = QStringLiteral("left over");
    QCOMPARE(DownloadString(m_http->url(QStringLiteral("/big/%1").arg(bytes)), false, got, limits), ok);
    // size() counts characters, which equals bytes here because the body is ASCII.
    QCOMPARE(got.size(), ok ? bytes : 0);
}

// The answer reaches the starting thread through finished().
void TestDownload::updateCheckAnswers()
{
    UpdateCheck check;
    QSignalSpy spy(&check, &UpdateCheck::finished);
    // spy.wait runs the event loop so the queued finished signal can arrive; its arguments are the
    // success flag and then the text.
    check.start(m_http->url(QStringLiteral("/text/plain")), false, DownloadLimits{});
    QVERIFY(spy.wait(30000));
    QCOMPARE(spy.first().at(0).toBool(), true);
    QCOMPARE(spy.first().at(1).toString(), QString("update"));
    // running() is already false once finished has been observed.
    QVERIFY(!check.running());
}

// A server that does not answer keeps the request waiting until its time-out, but not the caller.
void TestDownload::updateCheckDoesNotBlock()
{
    UpdateCheck check;
    QSignalSpy spy(&check, &UpdateCheck::finished);
    DownloadLimits limits;
    limits.timeoutMs = 3000;
    QElapsedTimer t;
    t.start();
    check.start(m_http->url(QStringLiteral("/sleep")), false, limits);
    // start must return in under half the time-out, 1500 ms here, which shows that the request
    // runs away from the caller.
    QVERIFY2(t.elapsed() < limits.timeoutMs / 2, qPrintable(QString::number(t.elapsed())));
    QVERIFY(check.running());
    QCOMPARE(spy.count(), 0);
    QVERIFY(spy.wait(30000));
    // After the 3 s limit the result is failure with empty text; the 30 s wait leaves room, since
    // the server answers only after 15 s.
    QCOMPARE(spy.first().at(0).toBool(), false);
    QCOMPARE(spy.first().at(1).toString(), QString());
}

void TestDownload::tls_data()
{
    QTest::addColumn<bool>("trustCert");
    QTest::addColumn<bool>("https");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("answer");

    QTest::newRow("certificate trusted") << true << true << true << "update";
    // Without the extra certificate only the system authorities are used, so the self-signed
    // certificate is refused.
    QTest::newRow("system CAs only") << false << true << false << "";
    // Plain HTTP sent to the TLS port gets no usable answer.
    QTest::newRow("plain http to tls server") << true << false << false << "";
}

void TestDownload::tls()
{
    // When openssl was missing, the rows skip instead of failing.
    if (!m_tlsSkip.isEmpty())
        QSKIP(qPrintable(m_tlsSkip));
    QFETCH(bool, trustCert);
    QFETCH(bool, https);
    QFETCH(bool, ok);
    QFETCH(QString, answer);

    QString got = QStringLiteral("left over");
    // The fourth argument names a certificate file to trust, and an empty string leaves only the
    // system authorities.
    QCOMPARE(DownloadString(m_https->url(QStringLiteral("/text/plain")), https, got,
                            trustCert ? m_cert : QString()),
             ok);
    QCOMPARE(got, answer);
}

QTEST_GUILESS_MAIN(TestDownload)
#include "tst_download.moc"
