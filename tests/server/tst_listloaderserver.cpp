// The list loader against a Firebird server of this test's own (scripts/firebird-test-server in a temporary
// folder, on a port of the system's choosing): a read after the server was stopped and started again attaches
// again, a read cut off by a stopped server is an error and the next one reconnects, and a loader waiting on a
// server that does not answer (stopped with SIGSTOP) is destroyed within a few seconds. The suite's shared server
// is not touched.
#include "data/dberror.h"
#include "data/listloader.h"
#include "testdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString countTo(int n)
{
    return QStringLiteral("with recursive R(N) as (select 1 from RDB$DATABASE union all select N + 1 from R where N < %1) "
                          "select N from R")
        .arg(n);
}

// A statement that would run for hours.
QString endless()
{
    return QStringLiteral("select count(*) as N from (%1) A, (%1) B, (%1) C, (%1) D").arg(countTo(1000));
}

// The outcome of one load: its rows (all statements) and its error.
struct Result {
    int rows = 0;
    QString error;
    bool finished = false;
};

Result read(ListLoader &loader, const ListLoader::Target &target, const QList<ListLoader::Statement> &statements)
{
    Result r;
    int load = 0;
    QObject guard;
    QObject::connect(&loader, &ListLoader::rowsArrived, &guard, [&](int l, const RowBatch &b) {
        if (l == load)
            r.rows += b.rowCount();
    });
    QObject::connect(&loader, &ListLoader::finished, &guard, [&](int l, const QString &) {
        if (l == load)
            r.finished = true;
    });
    load = loader.start(target, statements);
    try {
        loader.wait(load);
    } catch (const DbError &e) {
        r.error = e.text();
    }
    return r;
}

// Runs a function on another thread unless told before `after` that it is no longer needed: a guard that keeps a
// faulty destructor from hanging the test forever.
class Watchdog {
public:
    Watchdog(std::chrono::seconds after, std::function<void()> rescue)
        : m_thread([this, after, rescue = std::move(rescue)] {
              std::unique_lock lock(m_mutex);
              if (!m_done.wait_for(lock, after, [this] { return m_over; }))
                  rescue();
          })
    {
    }
    ~Watchdog()
    {
        {
            std::lock_guard lock(m_mutex);
            m_over = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_done;
    bool m_over = false;
    std::thread m_thread;
};

} // namespace

class TstListLoaderServer : public QObject {
    Q_OBJECT
    std::unique_ptr<QTemporaryDir> m_tmp;
    std::unique_ptr<TestDb> m_db;
    QString m_serverDir;
    int m_port = 0;  // kept over a restart: the loader's target stays the same
    pid_t m_pid = 0; // of the running server
    bool m_held = false;

    // scripts/firebird-test-server with a bounded wait; its output on failure.
    bool script(const QStringList &args)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("VELMORA_DB_USER", TestDb::user());
        env.insert("VELMORA_DB_PASSWORD", TestDb::password());
        p.setProcessEnvironment(env);
        p.start("bash", QStringList{QStringLiteral(VELMORA_SOURCE_DIR) + "/scripts/firebird-test-server"} + args);
        const bool finished = p.waitForFinished(120000);
        if (!finished) {
            p.kill();
            p.waitForFinished(5000);
        }
        const bool ok = finished && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
        if (!ok)
            qWarning().noquote() << "firebird-test-server" << args.join(' ') << "failed:"
                                 << QString::fromLocal8Bit(p.readAll());
        return ok;
    }
    static QString fileText(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).trimmed() : QString();
    }
    bool startServer()
    {
        QStringList args{"start", m_serverDir};
        if (m_port)
            args << QString::number(m_port);
        if (!script(args))
            return false;
        m_port = fileText(m_serverDir + "/port").toInt();
        m_pid = pid_t(fileText(m_serverDir + "/firebird.pid").toInt());
        return m_port > 0 && m_pid > 0;
    }
    // Whether `pid` is still our server: the server binary, with our folder as its configuration root (the
    // script's own test). A process that has ended but is not reaped yet counts as gone.
    bool ourServer(pid_t pid) const
    {
        if (pid <= 0 || ::kill(pid, 0) != 0)
            return false;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            return false;
        const QByteArray state = stat.readAll();
        const qsizetype close = state.lastIndexOf(')');
        if (close < 0 || state.mid(close + 2, 1) == "Z")
            return false;
        if (!QFile::symLinkTarget(QStringLiteral("/proc/%1/exe").arg(pid)).endsWith("/firebird"))
            return false;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(pid));
        return environ.open(QIODevice::ReadOnly)
               && environ.readAll().split('\0').contains("FIREBIRD=" + QDir(m_serverDir).canonicalPath().toLocal8Bit());
    }
    // Until `pid` is gone, at most `ms` milliseconds.
    bool gone(pid_t pid, int ms) const
    {
        QElapsedTimer clock;
        clock.start();
        while (ourServer(pid)) {
            if (clock.elapsed() > ms)
                return false;
            QThread::msleep(20);
        }
        return true;
    }
    void stopServer()
    {
        const pid_t pid = m_pid;
        if (m_held && pid > 0)
            ::kill(pid, SIGCONT);
        m_held = false;
        script({"stop", m_serverDir});
        // Should the script leave the server running, it is ended here by its pid.
        if (ourServer(pid)) {
            ::kill(pid, SIGTERM);
            if (!gone(pid, 10000)) {
                ::kill(pid, SIGKILL);
                gone(pid, 10000);
            }
        }
        m_pid = 0;
    }
    void holdServer()
    {
        QVERIFY(::kill(m_pid, SIGSTOP) == 0);
        m_held = true;
    }
    ListLoader::Target target() const
    {
        return {QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(m_db->path()), TestDb::user(), TestDb::password()};
    }

private slots:
    void init()
    {
        m_tmp = std::make_unique<QTemporaryDir>();
        QVERIFY(m_tmp->isValid());
        m_serverDir = m_tmp->path() + "/server";
        m_port = 0;
        m_db = std::make_unique<TestDb>(false); // a copy the server opens; no embedded attachment in this process
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
        QVERIFY(startServer());
    }
    void cleanup()
    {
        ListLoader::setBeforeStatement({});
        stopServer();
        m_db.reset();
        m_tmp.reset();
    }

    // A server stopped and started again between two reads: the next read attaches again and gets its rows. A
    // read while the server is down fails, and the one after the next start works.
    void readsAgainAfterTheServerRestarts()
    {
        ListLoader loader;
        const QList<ListLoader::Statement> count{{countTo(5), {}}};
        Result r = read(loader, target(), count);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.rows, 5);

        stopServer();
        QVERIFY(startServer());
        r = read(loader, target(), count);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.rows, 5);

        stopServer();
        r = read(loader, target(), count);
        QVERIFY(r.finished);
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(r.rows, 0);

        QVERIFY(startServer());
        r = read(loader, target(), count);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.rows, 5);
    }

    // The server stops after a read has sent the rows of its first statement: the read ends with an error (not
    // run again: rows were sent) and the next read, once the server is back, reconnects.
    void aReadCutOffIsAnErrorAndTheNextOneReconnects()
    {
        ListLoader loader;
        QSemaphore held, release;
        std::atomic<int> calls{0};
        ListLoader::setBeforeStatement([&](int statement) {
            if (statement == 1 && calls++ == 0) {
                held.release();
                release.tryAcquire(1, 120000); // a guard against a hang, not a timing
            }
        });
        Result r;
        int load = 0;
        QObject guard;
        connect(&loader, &ListLoader::rowsArrived, &guard, [&](int l, const RowBatch &b) {
            if (l == load)
                r.rows += b.rowCount();
        });
        load = loader.start(target(), {{countTo(3), {}}, {countTo(4), {}}});
        QVERIFY(held.tryAcquire(1, 120000));
        stopServer();
        release.release();
        try {
            loader.wait(load);
        } catch (const DbError &e) {
            r.error = e.text();
        }
        QVERIFY(!r.error.isEmpty());
        QCOMPARE(r.rows, 3); // the first statement's rows, once
        QCOMPARE(calls.load(), 1);

        QVERIFY(startServer());
        const Result next = read(loader, target(), {{countTo(3), {}}, {countTo(4), {}}});
        QVERIFY2(next.error.isEmpty(), qPrintable(next.error));
        QCOMPARE(next.rows, 7);
    }

    // A loader waiting on a server that does not answer (in a statement, or idle so that its detach waits) is
    // destroyed within a few seconds.
    void destroyWhileTheServerIsHeld_data()
    {
        QTest::addColumn<bool>("inStatement");
        QTest::newRow("in a statement") << true;
        QTest::newRow("idle") << false;
    }
    void destroyWhileTheServerIsHeld()
    {
        QFETCH(bool, inStatement);
        auto loader = std::make_unique<ListLoader>();
        const Result first = read(*loader, target(), {{countTo(2), {}}});
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        if (inStatement) {
            QSemaphore running;
            ListLoader::setBeforeStatement([&](int) { running.release(); });
            loader->start(target(), {{endless(), {}}});
            QVERIFY(running.tryAcquire(1, 120000)); // the worker goes on to the server (a guard, not a timing)
        }
        holdServer();
        QElapsedTimer clock;
        qint64 took = 0;
        {
            // A destructor that waits for the server is let go after a minute, to fail rather than hang.
            const pid_t pid = m_pid;
            Watchdog watchdog(std::chrono::seconds(60), [pid] { ::kill(pid, SIGCONT); });
            clock.start();
            loader.reset();
            took = clock.elapsed();
        }
        QVERIFY2(took < 15000, qPrintable(QString("destroyed after %1 ms").arg(took)));
    }
};

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    TstListLoaderServer test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_listloaderserver.moc"
