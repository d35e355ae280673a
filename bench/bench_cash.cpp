// velmora-bench-cash PATH [--five-years]: the cash register's list on a large database (see velmora-gen-shop), for the current
// month and for the last five years:
//   (a)  DM.Kassa's select (the rows with their order and client names) fetched to the end through the QIBASE
//        driver, reading every value: the database's own cost of the rows shown;
//   (a0) the KASSA rows of the period alone (no joins, no names);
//   (t)  the seven totals' one query under the same filter;
//   (b1) the same select read into a dataset without calculated fields (the share of holding the rows);
//   (b)  the list as the cash tab loads it: DM->SetKassaFilter, DM->Kassa.open() (rows into memory, the kind and
//        order texts, the totals).
// One warm-up, then five runs; wall-clock min and median and the median CPU time of the measuring thread (the
// embedded engine runs in it). Target: (b) <= 1.5 x (a), compared on the CPU times.
//
// velmora-bench-cash PATH --tab month|year: the cash tab itself (TKassaTab off screen), for the current month or the
// twelve months up to its end, one warm-up and then 7 runs, each on a new tab: "Найти" pressed to the first rows
// painted (first screen), and to the seven totals shown (totals); then the process's peak memory (VmHWM) with the
// list shown. One period per process, so the peak is that period's. Uses only what every version of the tab has.
#include "core/config.h"
#include "data/dm.h"
#include "orders/kassatab.h"
#include "timing.h"
#include "ui/datagrid.h"
#include "ui/pagedgrid.h"

#include <QApplication>
#include <QDate>
#include <QDateTimeEdit>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QFileInfo>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {
using SteadyClock = std::chrono::steady_clock;

struct Figures {
    double min = 0, median = 0, cpu = 0; // wall-clock min and median, median CPU time of this thread (ms)
    long rows = 0;
};

double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

Figures measure(const std::function<long()> &run, int runs = 11)
{
    run(); // warm-up: pages in the cache
    std::vector<double> ms, cpu;
    long rows = 0;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = SteadyClock::now();
        const double c0 = threadCpuMs();
        rows = run();
        cpu.push_back(threadCpuMs() - c0);
        ms.push_back(std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    std::sort(cpu.begin(), cpu.end());
    return {ms.front(), ms[ms.size() / 2], cpu[cpu.size() / 2], rows};
}

long fetchAll(TDM &dm, const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = dm.prepare(sql);
    dm.bindAll(q, params);
    dm.execPrepared(q, "bare");
    const int n = q.record().count();
    long rows = 0;
    while (q.next()) {
        for (int i = 0; i < n; ++i)
            (void)q.value(i);
        ++rows;
    }
    return rows;
}

void line(const char *what, const Figures &f)
{
    std::printf("%-58s %7ld %9.1f %9.1f %9.1f\n", what, f.rows, f.min, f.median, f.cpu);
}

double sinceMs(SteadyClock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
}

// The cash tab on a period: first screen and totals (min and median of 7 runs after a warm-up), then the peak memory.
int benchTab(QApplication &app, TDM &dm, const QString &period)
{
    const QDate today = QDate::currentDate();
    const QDate first(today.year(), today.month(), 1);
    const QDate to = first.addMonths(1).addDays(-1);
    const QDate from = period == QLatin1String("year") ? first.addMonths(-11) : first;
    const int runs = 7;
    std::vector<double> screen, totals;
    std::unique_ptr<TKassaTab> tab;
    for (int i = 0; i <= runs; ++i) {
        tab.reset();
        dm.Kassa.close(); // a new tab starts with no rows
        tab = std::make_unique<TKassaTab>();
        tab->resize(1200, 800);
        tab->show();
        tab->periodFrom->setDate(from);
        tab->periodTo->setDate(to);
        app.processEvents();
        const auto t0 = SteadyClock::now();
        tab->findOperations();
        while (tab->cashGrid->model()->rowCount() == 0)
            app.processEvents(QEventLoop::WaitForMoreEvents);
        tab->cashGrid->viewport()->repaint();
        const double shown = sinceMs(t0);
        while (tab->balanceEdit->text().isEmpty())
            app.processEvents(QEventLoop::WaitForMoreEvents);
        const double summed = sinceMs(t0);
        if (i > 0) {
            screen.push_back(shown);
            totals.push_back(summed);
        }
    }
    // The list shown, and 15 s for what still runs in the background (the count, the anchors of jumps) to end.
    const QDeadlineTimer settle(15000);
    while (!settle.hasExpired()) {
        app.processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    std::sort(screen.begin(), screen.end());
    std::sort(totals.begin(), totals.end());
    std::printf("cash tab, %s (%s .. %s): %d rows listed\n", qPrintable(period),
                qPrintable(from.toString("dd.MM.yyyy")), qPrintable(to.toString("dd.MM.yyyy")),
                tab->cashGrid->model()->rowCount());
    std::printf("  first screen ms: min %.1f, median %.1f\n", screen.front(), screen[screen.size() / 2]);
    std::printf("  totals ms:       min %.1f, median %.1f  (balance %s)\n", totals.front(), totals[totals.size() / 2],
                qPrintable(tab->balanceEdit->text()));
    std::printf("  memory: VmHWM %ld kB, VmRSS %ld kB with the list shown\n", timing::procStatusKb("VmHWM"),
                timing::procStatusKb("VmRSS"));
    tab.reset();
    return 0;
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-cash PATH [--five-years | --tab month|year]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    bool met = true;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        if (argc > 3 && QByteArray(argv[2]) == "--tab")
            return benchTab(app, dm, QString::fromLatin1(argv[3]));
        const QDate today = QDate::currentDate();
        const QDate first(today.year(), today.month(), 1);
        struct Period {
            const char *name;
            QDate from, to;
        };
        const Period periods[] = {{"current month", first, first.addMonths(1).addDays(-1)},
                                  {"five years", today.addYears(-5), today}};
        const bool onlyFiveYears = argc > 2 && QByteArray(argv[2]) == "--five-years";
        for (const Period &p : periods) {
            if (onlyFiveYears && &p == &periods[0])
                continue;
            TDM::KassaFilter f;
            f.periodFrom = QDateTime(p.from, QTime(0, 0));
            f.periodTo = QDateTime(p.to, QTime(0, 0));
            const QVariantMap params = f.params();
            std::printf("\n%s (%s .. %s)\n", p.name, qPrintable(p.from.toString("dd.MM.yyyy")),
                        qPrintable(p.to.toString("dd.MM.yyyy")));
            std::printf("%-58s %7s %9s %9s %9s\n", "measurement", "rows", "min ms", "median ms", "CPU ms");
            const Figures bare = measure([&] { return fetchAll(dm, dm.Kassa.SelectSQL, params); });
            const Figures alone = measure([&] {
                return fetchAll(dm, "select * from KASSA where DAT>=:D1 and DAT<:D2",
                                {{"D1", params.value("D1")}, {"D2", params.value("D2")}});
            });
            const Figures totals = measure([&] {
                dm.ITOGSUMMA(f);
                return 1L;
            });
            // The same select into a dataset of its own without calculated fields or totals: the share of
            // holding the rows in memory.
            DataSet raw(&dm, QStringLiteral("raw"));
            raw.SelectSQL = dm.Kassa.SelectSQL;
            for (auto it = params.cbegin(); it != params.cend(); ++it)
                raw.setParam(it.key(), it.value());
            const Figures rows = measure([&] {
                raw.open();
                return long(raw.rowCount());
            });
            raw.close();
            const Figures load = measure([&] {
                dm.SetKassaFilter(f);
                dm.Kassa.open();
                return long(dm.Kassa.rowCount());
            });
            line("(a)  DM.Kassa's select with names, fetched", bare);
            line("(a0) the KASSA rows of the period alone, fetched", alone);
            line("(t)  the seven totals, one query", totals);
            line("(b1) the same select held in memory, no calculated fields", rows);
            line("(b)  list + names + totals as the cash tab loads it", load);
            // The engine runs in this thread: the CPU times compare the work itself, whatever else the machine
            // is doing; the wall-clock ratios are printed beside them.
            const double ratio = load.cpu / bare.cpu;
            met = met && ratio <= 1.5;
            std::printf("(b)/(a): CPU median %.2f, wall median %.2f, wall min %.2f   target <= 1.5: %s\n", ratio,
                        load.median / bare.median, load.min / bare.min, ratio <= 1.5 ? "met" : "MISSED");
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return met ? 0 : 3;
}
