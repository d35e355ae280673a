// velmora-bench-lists PATH: the client list on a large database (see velmora-gen-shop).
//   (a) the client list's select fetched to the end through the QIBASE driver, reading every value;
//   (b) the list loaded as the program loads it: DM.Klient with "%" in both filters.
// One warm-up, then five runs; min and median. Target: (b) <= 1.5 x (a).
#include "core/config.h"
#include "data/dm.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Figures {
    double min = 0, median = 0;
    long rows = 0;
};

Figures measure(const std::function<long()> &run)
{
    run(); // warm-up: pages in the cache
    std::vector<double> ms;
    long rows = 0;
    for (int i = 0; i < 5; ++i) {
        const auto t0 = Clock::now();
        rows = run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], rows};
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-lists PATH\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        const Figures bare = measure([&] {
            QSqlQuery q = dm.prepare(dm.Klient.SelectSQL);
            dm.bindAll(q, {{"NAME", QString("%")}, {"KARTA", QString("%")}});
            dm.execPrepared(q, "bare");
            const int n = q.record().count();
            long rows = 0;
            while (q.next()) {
                for (int i = 0; i < n; ++i)
                    (void)q.value(i);
                ++rows;
            }
            return rows;
        });
        const Figures load = measure([&] {
            dm.Klient.setParam("NAME", "%");
            dm.Klient.setParam("KARTA", "%");
            dm.Klient.open();
            return long(dm.Klient.rowCount());
        });
        std::printf("%-44s %7s %9s %9s\n", "measurement", "rows", "min ms", "median ms");
        std::printf("%-44s %7ld %9.1f %9.1f\n", "(a) client list select, fetched", bare.rows, bare.min, bare.median);
        std::printf("%-44s %7ld %9.1f %9.1f\n", "(b) DM.Klient loaded as the program does", load.rows, load.min,
                    load.median);
        const double ratio = load.median / bare.median;
        std::printf("(b)/(a): median %.2f, min %.2f   target <= 1.5: %s\n", ratio, load.min / bare.min,
                    ratio <= 1.5 ? "met" : "MISSED");
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
