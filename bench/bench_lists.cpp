// velmora-bench-lists PATH: the client and goods lists on a large database (see velmora-gen-shop).
//   (a) the client list's select fetched to the end through the QIBASE driver, reading every value;
//   (b) the list loaded as the program loads it: DM.Klient with "%" in both filters.
// The goods list for each state filter:
//   (a) the goods list's select for the filter fetched to the end, reading every value;
//   (b) the same rows loaded as the goods window loads them: DM.OpenTovar with the filter.
// One warm-up, then five runs (eleven for the goods list, whose small filters take a few ms); min and median. Target: (b) <= 1.5 x (a).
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
#include <iterator>
#include <vector>

namespace {
using Clock = std::chrono::steady_clock;

struct Figures {
    double min = 0, median = 0;
    long rows = 0;
};

Figures measure(const std::function<long()> &run, int runs = 5)
{
    run(); // warm-up: pages in the cache
    std::vector<double> ms;
    long rows = 0;
    for (int i = 0; i < runs; ++i) {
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

        std::printf("\n%-44s %7s %9s %9s %9s\n", "goods list, state filter", "rows", "bare ms", "loaded ms", "ratio");
        const char *const states[] = {"Все", "Доступные для заказа", "В резерве", "В прокате", "В ремонте", "Списан",
                                      "Продан"};
        bool met = true;
        for (int s = 0; s < int(std::size(states)); ++s) {
            TDM::TovarFilter f;
            f.state = s;
            const Figures goodsBare = measure([&] {
                QSqlQuery q = dm.prepare(TDM::TovarFilterSQL(f));
                dm.bindAll(q, TDM::TovarParams(f));
                dm.execPrepared(q, "bare");
                const int n = q.record().count();
                long rows = 0;
                while (q.next()) {
                    for (int i = 0; i < n; ++i)
                        (void)q.value(i);
                    ++rows;
                }
                return rows;
            }, 11);
            const Figures goodsLoad = measure([&] {
                dm.OpenTovar(f);
                return long(dm.Tovar.rowCount());
            }, 11);
            const double r = goodsLoad.median / goodsBare.median;
            met = met && r <= 1.5;
            std::printf("%s %7ld %9.1f %9.1f %9.2f\n",
                        QString::fromUtf8(states[s]).leftJustified(44).toLocal8Bit().constData(),
                        goodsLoad.rows, goodsBare.median, goodsLoad.median, r);
        }
        std::printf("goods (loaded)/(bare) medians, target <= 1.5: %s\n", met ? "met" : "MISSED");
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
