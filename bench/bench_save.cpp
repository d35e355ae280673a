// velmora-bench-save PATH: the cost of running a save as a unit (locks first, retry on conflict) against the same
// writes in a bare transaction, on a large database (see velmora-gen-shop). Each save is what the editors write:
//   new client:  a key, the card counter of NASTR moved, the client row;
//   new item:    a key, the barcode counter moved, the goods row, its extra day prices replaced;
//   edited item: the goods row (and, as a unit, the row locked and its stock compared first).
// (a) bare: one transaction, statements as the editors ran them before units; (b) unit: DM.runUnit with the row
// locks of the editors. One warm-up, then RUNS saves of each; min and median per save in ms.
#include "catalogues/counter.h"
#include "core/config.h"
#include "data/dm.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <utility>
#include <vector>

namespace {
using SteadyClock = std::chrono::steady_clock;

struct Figures {
    double min = 0, median = 0;
};

// The two saves in turn, so that a drift of the machine (cache, other load) favours neither.
std::pair<Figures, Figures> measurePair(const std::function<void()> &a, const std::function<void()> &b, int runs)
{
    a(); // warm-up
    b();
    std::vector<double> msA, msB;
    const auto timed = [](const std::function<void()> &save) {
        const auto t0 = SteadyClock::now();
        save();
        return std::chrono::duration<double, std::milli>(SteadyClock::now() - t0).count();
    };
    for (int i = 0; i < runs; ++i) {
        msA.push_back(timed(a));
        msB.push_back(timed(b));
    }
    const auto figures = [](std::vector<double> &ms) {
        std::sort(ms.begin(), ms.end());
        return Figures{ms.front(), ms[ms.size() / 2]};
    };
    return {figures(msA), figures(msB)};
}

QVariantMap clientRow(TDM &dm, int kod, const QString &karta)
{
    return {{"KOD", kod}, {"NAME", QStringLiteral("Замеров Клиент")}, {"MOBTEL", QStringLiteral("+7 900 000-00-00")},
            {"KARTA", karta}, {"SKID", 0}, {"SKIDVAL", 0.0}, {"BLACKLIST", 0}};
}

QVariantMap goodsRow(int kod, const QString &strih)
{
    return {{"KOD", kod}, {"NAZV", QStringLiteral("Замерный товар")}, {"STRIHKOD", strih}, {"CEND", 300.0},
            {"COUNTTOVAR", 1}, {"RESERVCOUNT", 0}, {"PROCATCOUNT", 0}, {"REMONTCOUNT", 0}, {"SPISANCOUNT", 0},
            {"PRODANCOUNT", 0}, {"DOST", 0}};
}

void replaceExtraPrices(TDM &dm, int kod)
{
    dm.DelDopRas(kod);
    for (int days : {3, 7})
        dm.DopRas.insertRecord({{"KOD", dm.DopRas.NewKey()}, {"DNOT", days}, {"CENA", 250.0}, {"KODTOV", kod}});
}

// The counter moved as the editors did before units: read, then written, no lock.
QString bareCounter(TDM &dm, const char *column, const char *digits)
{
    const auto nastr = dm.select(QStringLiteral("select %1, %2 from NASTR where KOD=1").arg(column, digits));
    const QString current = nastr.value(0).value(0).toString();
    if (const auto next = catalogues::NextCounter(current, nastr.value(0).value(1).toInt()))
        dm.Nastr.modifyRecord({{QString::fromLatin1(column), *next}});
    return current;
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-save PATH [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 201;
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        const int editedKod = dm.scalar("select min(KOD) from TOV").toInt();
        const QVariantMap edited{{"KOD", editedKod}, {"PRIM", QStringLiteral("замер")}, {"CEND", 310.0}};

        struct Case {
            const char *name;
            std::function<void()> bare, unit;
        };
        const Case cases[] = {
            {"new client",
             [&] {
                 auto tr = dm.transaction();
                 const int kod = dm.Klient.NewKey();
                 dm.Klient.insertRecord(clientRow(dm, kod, bareCounter(dm, "KARTA", "KARTAN")));
                 tr.commit();
             },
             [&] {
                 dm.runUnit([&] {
                     const QString karta = catalogues::TakeCounter("KARTA", "KARTAN", "", "");
                     dm.Klient.insertRecord(clientRow(dm, dm.Klient.NewKey(), karta));
                 });
             }},
            {"new goods item",
             [&] {
                 auto tr = dm.transaction();
                 const int kod = dm.Tovar.NewKey();
                 dm.Tovar.insertRecord(goodsRow(kod, bareCounter(dm, "STRIH", "STRIHN")));
                 replaceExtraPrices(dm, kod);
                 tr.commit();
             },
             [&] {
                 dm.runUnit([&] {
                     const QString strih = catalogues::TakeCounter("STRIH", "STRIHN", "", "");
                     const int kod = dm.Tovar.NewKey();
                     dm.Tovar.insertRecord(goodsRow(kod, strih));
                     replaceExtraPrices(dm, kod);
                 });
             }},
            {"edited goods item",
             [&] {
                 auto tr = dm.transaction();
                 dm.Tovar.modifyRecord(edited);
                 replaceExtraPrices(dm, editedKod);
                 tr.commit();
             },
             [&] {
                 dm.runUnit([&] {
                     dm.lockRow("TOV", editedKod,
                                "COUNTTOVAR,RESERVCOUNT,PROCATCOUNT,REMONTCOUNT,SPISANCOUNT,PRODANCOUNT,DOST");
                     dm.Tovar.modifyRecord(edited);
                     replaceExtraPrices(dm, editedKod);
                 });
             }},
        };
        std::printf("%d saves each on %s\n", runs, qPrintable(path));
        std::printf("%-20s %10s %10s %10s %10s %8s\n", "save", "bare min", "bare med", "unit min", "unit med",
                    "unit/bare");
        for (const Case &c : cases) {
            const auto [bare, unit] = measurePair(c.bare, c.unit, runs);
            std::printf("%-20s %10.3f %10.3f %10.3f %10.3f %8.2f\n", c.name, bare.min, bare.median, unit.min,
                        unit.median, unit.median / bare.median);
        }
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
