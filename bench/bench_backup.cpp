// velmora-bench-backup PATH [RUNS]: the program's backup of a large database (see velmora-gen-shop) against gbak:
//   gbak -b         the file backed up by gbak in a process of its own (embedded engine, as the program opens it);
//   backup step     backup::backupDatabase on a BackupJob, as the menu and the daily backup run it;
//   verification    backup::verifyBackup of that backup (restore into a temporary database, check, delete) on a
//                   BackupJob;
// in turns, RUNS times each (default 3) after a warm-up round. Meanwhile the main thread runs its event loop with a
// 10 ms timer, and the largest gap between two of its ticks is the longest time the loop was blocked (the timer's
// own 10 ms included). The program has no attachment of its own open during the runs, so that gbak, a second
// process, may open the file. Targets: backup step <= 1.5 x gbak -b; no gap > 100 ms.
#include "core/config.h"
#include "data/backup.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// The largest gap between ticks of a 10 ms timer of the main thread's event loop while it runs.
class LoopWatch {
public:
    LoopWatch()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            m_largest = std::max(m_largest, m_sinceTick.restart());
        });
    }
    void start()
    {
        m_largest = 0;
        m_sinceTick.start();
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        return std::max(m_largest, m_sinceTick.elapsed());
    }

private:
    QTimer m_timer;
    QElapsedTimer m_sinceTick;
    qint64 m_largest = 0;
};

struct Run {
    double ms = 0;
    qint64 largestGap = 0;
    QString error;
};

// Runs the work on a BackupJob and the main thread's event loop until it ends; progress is shown as the status bar
// would show it (a text made per line).
Run onJob(const std::function<void(const backup::Progress &)> &work)
{
    BackupJob job;
    QString shown;
    QObject::connect(&job, &BackupJob::progress, [&](double done, const QString &) {
        shown = QStringLiteral("Резервная копия базы данных: %1 %").arg(qRound(done * 100));
    });
    QEventLoop loop;
    Run run;
    QObject::connect(&job, &BackupJob::finished, [&](const QString &error) {
        run.error = error;
        loop.quit();
    });
    LoopWatch watch;
    QElapsedTimer clock;
    watch.start();
    clock.start();
    if (!job.start(work)) {
        run.error = QStringLiteral("another job runs");
        return run;
    }
    loop.exec();
    run.ms = clock.nsecsElapsed() / 1e6;
    run.largestGap = watch.stop();
    return run;
}

Run gbak(const QString &database, const QString &backupFile, const config::AppSettings &settings)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    p.start(QStringLiteral("gbak"), {QStringLiteral("-b"), QStringLiteral("-user"), settings.dbUser,
                                     QStringLiteral("-password"), settings.dbPassword, database, backupFile});
    Run run;
    if (!p.waitForFinished(-1) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        run.error = QString::fromLocal8Bit(p.readAll()) + p.errorString();
    run.ms = clock.nsecsElapsed() / 1e6;
    return run;
}

struct Series {
    explicit Series(const char *seriesName) : name(seriesName) {}
    const char *name;
    std::vector<double> ms;
    qint64 largestGap = 0;
    void add(const Run &r)
    {
        ms.push_back(r.ms);
        largestGap = std::max(largestGap, r.largestGap);
    }
    double min() const { return *std::min_element(ms.begin(), ms.end()); }
    double median() const
    {
        std::vector<double> sorted = ms;
        std::sort(sorted.begin(), sorted.end());
        return sorted[sorted.size() / 2];
    }
};

bool failed(const char *what, const Run &r)
{
    if (r.error.isEmpty())
        return false;
    std::fprintf(stderr, "%s failed: %s\n", what, qPrintable(r.error));
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.isEmpty() || args.size() > 2) {
        std::fputs("usage: velmora-bench-backup PATH [RUNS]\n", stderr);
        return 2;
    }
    const QString database = QFileInfo(args[0]).absoluteFilePath();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 3;
    const config::AppSettings settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    QTemporaryDir dir;
    const QString gbakFile = dir.filePath(QStringLiteral("gbak.fbk"));
    const QString ourFile = dir.filePath(QStringLiteral("ours.fbk"));
    const QString scratch = dir.filePath(QStringLiteral("check.fdb"));

    Series gbakSeries("gbak -b"), backupSeries("backup step"), verifySeries("verification");
    for (int round = 0; round <= runs; ++round) {
        QFile::remove(gbakFile);
        QFile::remove(ourFile);
        const Run g = gbak(database, gbakFile, settings);
        const Run b = onJob([&](const backup::Progress &p) { backup::backupDatabase(database, ourFile, settings, p); });
        const Run v = onJob([&](const backup::Progress &p) { backup::verifyBackup(ourFile, scratch, settings, p); });
        if (failed("gbak -b", g) || failed("backup step", b) || failed("verification", v))
            return 1;
        if (round == 0)
            continue; // warm-up: the file's pages in the system's cache
        gbakSeries.add(g);
        backupSeries.add(b);
        verifySeries.add(v);
    }

    std::printf("%s: %.0f MB, backup %.0f MB, %d runs after a warm-up\n\n", qPrintable(database),
                QFileInfo(database).size() / 1048576.0, QFileInfo(ourFile).size() / 1048576.0, runs);
    std::printf("%-16s %10s %10s %22s\n", "", "min ms", "median ms", "largest loop gap ms");
    for (const Series *s : {&gbakSeries, &backupSeries, &verifySeries}) {
        if (s == &gbakSeries)
            std::printf("%-16s %10.0f %10.0f %22s\n", s->name, s->min(), s->median(), "(another process)");
        else
            std::printf("%-16s %10.0f %10.0f %22lld\n", s->name, s->min(), s->median(),
                        static_cast<long long>(s->largestGap));
    }
    const double ratio = backupSeries.median() / gbakSeries.median();
    const qint64 gap = std::max(backupSeries.largestGap, verifySeries.largestGap);
    std::printf("\nbackup step / gbak -b (medians): %.2f (target <= 1.5)\n", ratio);
    std::printf("largest gap of the main thread's event loop: %lld ms (target <= 100)\n", static_cast<long long>(gap));
    return ratio <= 1.5 && gap <= 100 ? 0 : 3;
}
