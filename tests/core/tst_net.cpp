#include "core/download.h"
#include "core/net.h"
#include "core/smtp.h"
#include "loopback.h"
#include "smtpserver.h"

#include <QRegularExpression>
#include <QtTest>

#include <curl/curl.h>
#include <dlfcn.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

// The threads that called curl_global_init, in order.
std::mutex initCallsMutex;
std::vector<std::thread::id> initCalls;

std::vector<std::thread::id> initCallsSoFar()
{
    std::lock_guard<std::mutex> lock(initCallsMutex);
    return initCalls;
}

smtp::Letter letter(int port, const QString &subject)
{
    smtp::Letter l;
    l.server = "127.0.0.1";
    l.port = QString::number(port);
    l.user = "prokat@example.ru";
    l.password = "secret";
    l.fromAddress = "prokat@example.ru";
    l.recipients = "client@example.ru";
    l.subject = subject;
    l.body = "Текст";
    return l;
}

} // namespace

// Every call of curl_global_init in this program comes here first (the program's own definition takes precedence
// over libcurl's), is recorded with its thread, and goes on to libcurl.
extern "C" CURLcode curl_global_init(long flags)
{
    {
        std::lock_guard<std::mutex> lock(initCallsMutex);
        initCalls.push_back(std::this_thread::get_id());
    }
    using Init = CURLcode (*)(long);
    static const auto next = reinterpret_cast<Init>(dlsym(RTLD_NEXT, "curl_global_init"));
    return next ? next(flags) : CURLE_FAILED_INIT;
}

// libcurl is set up once, on the main thread, by net::initGlobal; sending and downloading never set it up
// themselves, so two of them starting at once on two threads cannot race in curl_global_init.
class TestNet : public QObject {
    Q_OBJECT
    std::thread::id m_mainThread = std::this_thread::get_id();

private slots:
    // Runs first, before anything has set libcurl up: the senders refuse clearly and leave libcurl alone; then the
    // set-up this test (like the program's main) makes at start, twice to show that the second call does nothing.
    void initTestCase()
    {
        qputenv("no_proxy", "127.0.0.1,localhost");
        qputenv("NO_PROXY", "127.0.0.1,localhost");
        QVERIFY(!net::ready());
        const QString refused = smtp::Send(letter(closedLoopbackPort(), "до подготовки"), smtp::Options());
        QVERIFY2(refused.startsWith(" SMTP:libcurl не подготовлена"), qPrintable(refused));
        QString answer = "?";
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("libcurl is not initialised"));
        QVERIFY(!DownloadString(QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort()), false, answer));
        QCOMPARE(answer, QString());
        QCOMPARE(initCallsSoFar().size(), size_t(0));

        QVERIFY(net::initGlobal());
        QVERIFY(net::initGlobal());
        QVERIFY(net::ready());
        QCOMPARE(initCallsSoFar(), std::vector<std::thread::id>{m_mainThread});
    }

    // Letters sent on two threads and a download on a third, all started at once: each works, and libcurl is
    // still set up only the once, on the main thread.
    void threadsAtOnce()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        smtp::Options o;
        o.caFile = server.caFile();
        QString first = "?", second = "?", answer = "?";
        bool downloaded = true;
        const QString unanswered = QStringLiteral("http://127.0.0.1:%1/").arg(closedLoopbackPort());
        std::thread other([&] { second = smtp::Send(letter(server.port(), "второе"), o); });
        std::thread download([&] { downloaded = DownloadString(unanswered, false, answer); });
        first = smtp::SendWaiting(letter(server.port(), "первое"), o);
        other.join();
        download.join();
        QCOMPARE(first, QString());
        QCOMPARE(second, QString());
        QVERIFY(!downloaded); // nobody listens there: a refusal, not a crash
        QStringList subjects;
        for (const QJsonObject &m : server.letters())
            subjects << m["subject"].toString();
        subjects.sort();
        QCOMPARE(subjects, (QStringList{"второе", "первое"}));
        QCOMPARE(initCallsSoFar(), std::vector<std::thread::id>{m_mainThread});
    }
};

QTEST_GUILESS_MAIN(TestNet)
#include "tst_net.moc"
