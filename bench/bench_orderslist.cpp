// velmora-bench-orderslist PATH [RUNS]: the orders list of the main window read in the background on a large
// database (see velmora-gen-shop), in a grid shown off screen, against the engine's own cost of the same values:
//   (e)  engine: the statements of a read (change stamp, open goods lines, the orders with their clients) run
//        inside the engine by one `execute block` each, every column of every row taken into a variable; nothing
//        crosses to the client but a count;
//   (b)  full load: from the start of a read to the whole list on screen (BackgroundList, stream mode);
//   (f)  first screen: from the start of the same read to the first 50 rows on screen;
//   (g)  a refresh when nothing changed: the change stamp read and compared, the clock's colours computed again;
//   (h)  a refresh after one order changed: the order written in a unit, the stamp seen to differ, the list read
//        again in swap mode until it is on screen.
// One warm-up, then RUNS runs (default 7); wall-clock min and median. Peak memory: --memory PATH reads the list once
// in a fresh process and prints VmRSS and VmHWM.
#include "core/config.h"
#include "data/dm.h"
#include "data/schema.h"
#include "timing.h"
#include "ui/backgroundlist.h"
#include "ui/datagrid.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using SteadyClock = std::chrono::steady_clock;

double msBetween(SteadyClock::time_point a, SteadyClock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// A select run to the end inside the engine: each row taken into the declared variables, only the count returned.
QString countBlock(const QString &select, const QString &declare, const QString &into)
{
    return QStringLiteral("execute block returns (N integer) as %1begin N = 0; for %2 into %3 do N = N + 1; "
                          "suspend; end")
        .arg(declare, select, into);
}

// The orders' select turned into an execute block that reads every column of every row into variables of the
// columns' own types and returns only the count.
QString engineBlock(const QString &select, const QVariantMap &params)
{
    static const QList<QPair<QString, QString>> columns = {
        {"KOD", "ZAKAZ.KOD"},         {"NUM", "ZAKAZ.NUM"},       {"TIP", "ZAKAZ.TIP"},
        {"ARCH", "ZAKAZ.ARCH"},       {"DAT", "ZAKAZ.DAT"},       {"PEROT", "ZAKAZ.PEROT"},
        {"PERDO", "ZAKAZ.PERDO"},     {"PERCH", "ZAKAZ.PERCH"},   {"PERDN", "ZAKAZ.PERDN"},
        {"KLKOD", "ZAKAZ.KLKOD"},     {"ZAL", "ZAKAZ.ZAL"},       {"ZALPRIM", "ZAKAZ.ZALPRIM"},
        {"ZALSUM", "ZAKAZ.ZALSUM"},   {"ZALDENSOST", "ZAKAZ.ZALDENSOST"}, {"ZALDOCSOST", "ZAKAZ.ZALDOCSOST"},
        {"SUMITOG", "ZAKAZ.SUMITOG"}, {"SUMOST", "ZAKAZ.SUMOST"}, {"KLNTNAME", "KLIENT.NAME"},
        {"KLNTTEL", "KLIENT.MOBTEL"}};
    QString declare, into;
    for (const auto &[name, column] : columns) {
        declare += QStringLiteral("declare V%1 type of column %2; ").arg(name, column);
        into += (into.isEmpty() ? QString() : QStringLiteral(", ")) + QStringLiteral(":V") + name;
    }
    // The parameters become literals of the block (the default filter: numbers only).
    QString sql = select;
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        sql.replace(QLatin1Char(':') + it.key(), it.value().toString());
    return countBlock(sql, declare, into);
}


struct Read {
    double first = 0, full = 0;
    double windowCpu = 0, processCpu = 0; // CPU time of the window's thread and of the whole process (ms)
    int rows = 0;
};

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// One read of the list in the given mode, waited for in an event loop (the grid paints meanwhile).
Read readList(BackgroundList &load, DataGrid &grid, BackgroundList::Mode mode)
{
    Read r;
    const double w0 = cpuMs(CLOCK_THREAD_CPUTIME_ID), p0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
    const auto t0 = SteadyClock::now();
    QMetaObject::Connection first = QObject::connect(&load, &BackgroundList::firstRowsShown, [&] {
        grid.viewport()->repaint();
        r.first = msBetween(t0, SteadyClock::now());
    });
    QEventLoop loop;
    QMetaObject::Connection done = QObject::connect(&load, &BackgroundList::loaded, [&] {
        grid.viewport()->repaint();
        r.full = msBetween(t0, SteadyClock::now());
        loop.quit();
    });
    QObject::connect(&load, &BackgroundList::failed, &loop, [&](const QString &e) {
        std::fprintf(stderr, "read failed: %s\n", qPrintable(e));
        loop.quit();
    });
    load.start(mode);
    loop.exec();
    QObject::disconnect(first);
    QObject::disconnect(done);
    r.windowCpu = cpuMs(CLOCK_THREAD_CPUTIME_ID) - w0;
    r.processCpu = cpuMs(CLOCK_PROCESS_CPUTIME_ID) - p0;
    r.rows = DM->ZakazCDS.rowCount();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    config::KeepListMemory();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const bool memoryOnly = args.removeAll(QStringLiteral("--memory")) > 0;
    if (args.isEmpty()) {
        std::fputs("usage: velmora-bench-orderslist [--memory] PATH [RUNS]\n", stderr);
        return 2;
    }
    const QString path = QFileInfo(args[0]).absoluteFilePath();
    const int runs = args.size() > 1 ? std::max(1, args[1].toInt()) : 7;
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + '/';
    const config::AppSettings settings = config::AppSettings::load(dir);
    try {
        TDM dm;
        DM = &dm;
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        schema::UpgradeSchema(dm); // an older shop gets the change log and the open lines' index
        dm.SetZakazFilter(TDM::ZakazFilter{});

        using F = DataSetModel::Format;
        DataGrid grid(dm.ZakazCDS,
                      {{"№", "NUM", 59, F::Integer},     {"Дата", "DAT", 88, F::Date},
                       {"Клиент", "KLNTNAME", 227, F::Text}, {"Телефон", "KLNTTEL", 123, F::Text},
                       {"Аренда с", "PEROT", 105, F::DateTime}, {"Аренда по", "PERDO", 103, F::DateTime},
                       {"Сумма", "SUMITOG", 79, F::Money}, {"Долг", "SUMOST", 71, F::Money},
                       {"Ден. залог", "ZALDEN", -1, F::Text}, {"Взято", "ZALSUM", 64, F::Money},
                       {"Вещ. залог", "ZALDOC", 64, F::Text}, {"Заложен", "ZALDOCPODR", 223, F::Text}},
                      QStringLiteral("Заказы"));
        grid.resize(1280, 800);
        grid.show();
        BackgroundList load(dm.Zakaz, &grid);
        TDM::ListStamp readStamp, shownStamp;
        load.statements = [&] { return dm.ZakazLoadStatements(); };
        load.beforeRead = [&] { dm.SetZakazClock(); };
        load.sideStarts = [&](int st) {
            if (st == 1)
                dm.ClearOpenLines();
        };
        load.sideRows = [&](int st, const RowBatch &b) {
            if (st == 1) {
                dm.AddOpenLines(b);
            } else if (b.rowCount() > 0) {
                QVariant v[2];
                b.values(0, v);
                readStamp = TDM::ListStampOf({v[0], v[1]});
            }
        };
        QObject::connect(&load, &BackgroundList::loaded, [&] { shownStamp = readStamp; });

        if (memoryOnly) {
            const long rss0 = timing::procStatusKb("VmRSS");
            const Read r = readList(load, grid, BackgroundList::Mode::Stream);
            std::printf("orders list read once: %d rows in %.0f ms\n  VmRSS %ld kB before, %ld kB after (+%ld kB, "
                        "%.0f bytes a row, engine page cache included)\n  VmHWM (peak) %ld kB\n",
                        r.rows, r.full, rss0, timing::procStatusKb("VmRSS"), timing::procStatusKb("VmRSS") - rss0,
                        r.rows ? (timing::procStatusKb("VmRSS") - rss0) * 1024.0 / r.rows : 0.0, timing::procStatusKb("VmHWM"));
            DM = nullptr;
            return 0;
        }

        // (e) the engine's cost of the same statements.
        const QString ordersBlock = engineBlock(dm.Zakaz.SelectSQL, dm.Zakaz.params());
        const QString linesBlock = countBlock(TDM::OpenLinesSQL(),
                                              QStringLiteral("declare K integer; declare P timestamp; "),
                                              QStringLiteral(":K, :P"));
        const QString stampBlock = countBlock(TDM::ListStampSQL(),
                                              QStringLiteral("declare A bigint; declare B bigint; "),
                                              QStringLiteral(":A, :B"));
        long engineRows = 0;
        const auto engine = [&] {
            dm.scalar(stampBlock);
            dm.scalar(linesBlock);
            engineRows = dm.scalar(ordersBlock).toLongLong();
        };

        // (b) and (f) from the same reads, in turns with (e).
        std::vector<double> full, first, windowCpu, processCpu;
        Read last;
        const auto stream = [&] {
            last = readList(load, grid, BackgroundList::Mode::Stream);
            full.push_back(last.full);
            first.push_back(last.first);
            windowCpu.push_back(last.windowCpu);
            processCpu.push_back(last.processCpu);
        };
        const auto [e, b] = timing::measurePair(engine, stream, runs);
        full.erase(full.begin()); // the warm-up
        first.erase(first.begin());
        windowCpu.erase(windowCpu.begin());
        processCpu.erase(processCpu.begin());
        const timing::Figures bf = timing::figures(full), ff = timing::figures(first);
        const timing::Figures wc = timing::figures(windowCpu), pc = timing::figures(processCpu);

        // (g) nothing changed: one stamp query and the colours of the clock.
        const timing::Figures g = timing::measure(
            [&] {
                if (!(dm.ReadListStamp() == shownStamp))
                    std::fprintf(stderr, "warning: the stamp changed with nothing written\n");
                dm.RecomputeZakazFlags();
                grid.viewport()->repaint();
            },
            runs);
        const timing::Figures stampOnly = timing::measure([&] { dm.scalar(stampBlock); }, runs);

        // (h) one order changed: written, seen, read again (swap) until on screen.
        const QVariant kod = dm.Zakaz.value(dm.Zakaz.rowCount() / 2, "KOD");
        int bump = 0;
        const timing::Figures h = timing::measure(
            [&] {
                dm.runUnit([&] {
                    dm.exec("update ZAKAZ set ZALPRIM=:P where KOD=:K",
                            {{"P", QStringLiteral("bench %1").arg(++bump)}, {"K", kod}});
                });
                if (dm.ReadListStamp() == shownStamp)
                    std::fprintf(stderr, "warning: the stamp did not change after a write\n");
                readList(load, grid, BackgroundList::Mode::Swap);
            },
            runs);

        std::printf("orders list of %s: %d rows on screen (engine counted %ld)\n", qPrintable(path), last.rows,
                    engineRows);
        std::printf("%-58s %9s %9s\n", "ms", "min", "median");
        std::printf("%-58s %9.1f %9.1f\n", "(e) engine: stamp + open lines + orders, in-engine", e.min, e.median);
        std::printf("%-58s %9.1f %9.1f\n", "(b) full load, stream, to the whole list on screen", bf.min, bf.median);
        std::printf("%-58s %9.1f %9.1f\n", "    CPU of the window's thread during (b)", wc.min, wc.median);
        std::printf("%-58s %9.1f %9.1f\n", "    CPU of the process during (b)", pc.min, pc.median);
        std::printf("%-58s %9.1f %9.1f\n", "(f) first 50 rows on screen", ff.min, ff.median);
        std::printf("%-58s %9.1f %9.1f\n", "(g) refresh, nothing changed (stamp + colours)", g.min, g.median);
        std::printf("%-58s %9.1f %9.1f\n", "    its stamp query in-engine", stampOnly.min, stampOnly.median);
        std::printf("%-58s %9.1f %9.1f\n", "(h) refresh after one order changed (write + swap read)", h.min, h.median);
        std::printf("(b)/(e): median %.2f, min %.2f   target <= 1.5\n", bf.median / e.median, bf.min / e.min);
        std::printf("(h)/(e): median %.2f\n", h.median / e.median);
        DM = nullptr;
        return 0;
    } catch (const DbError &ex) {
        std::fprintf(stderr, "velmora-bench-orderslist: %s\n", qPrintable(ex.text()));
        DM = nullptr;
        return 1;
    }
}
