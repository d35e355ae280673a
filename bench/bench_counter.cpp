// velmora-bench-counter PATH [RUNS]: the counter on a large shop (see velmora-gen-shop).
//   scan: the orders tab's scan of a unit, counterdata::openLines (one query through the barcode's index and the
//         lines' (item, state) index), and the counter's scan of a unit on a loaded order (in memory);
//   return: the return of a 20-line order, all lines, 5 with a condition note and one unit to repair, as one
//         CounterModel::save (one ordersave::save), against the bare statements of the same change (the lines'
//         state and end, the items' on-hire counters, the order's totals) in one transaction, prepared once each.
// Each run returns an order of its own, made on hire before it and not timed: run it on a copy. The pairs run in
// turn, RUNS times (default 21) after a warm-up; min and median in ms; statements counted as in velmora-bench-order.
#include "core/clock.h"
#include "core/config.h"
#include "core/money.h"
#include "data/counterdata.h"
#include "data/dm.h"
#include "data/ordersave.h"
#include "data/schema.h"
#include "orders/countermodel.h"
#include "statements.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>

using statements::Count;
using statements::counted;
using timing::Figures;
using timing::measure;
using timing::measurePair;

namespace {

constexpr int Lines = 20;

struct Stock {
    int client = 0;
    QList<int> goods;
    QStringList barcodes;
};

// A stored order of 20 lines on hire since yesterday, due today.
int orderOnHire(const Stock &s)
{
    ordersave::EditedOrder o = ordersave::newOrder();
    o.KLNT.Kod = s.client;
    const QDateTime from = Clock::now().addDays(-1);
    o.header.PEROT = from;
    o.header.PERDO = from.addDays(1);
    for (int i = 0; i < Lines; ++i) {
        rental::TTovar l;
        l.KODTOV = s.goods[i];
        l.TIP = 2;
        l.PEROT = from;
        l.PERDO = from.addDays(1);
        l.SUMPROK = 500.0 + i;
        l.SKID = 5;
        l.SUMITOG = rental::lineTotal(l.SUMPROK, l.SKID);
        l.ZAKCOUNT = 1 + i % 2;
        o.order.goods << l;
    }
    rental::TKASSA k;
    k.TIP = 1;
    k.DAT = from;
    k.SUMMA = 3000;
    o.order.cash << k;
    return ordersave::save(o).KOD;
}

// The same change written straight: each line returned now, each item's on-hire counter lowered by its units, the
// order's totals; one transaction, each statement prepared once.
void bareReturn(TDM &dm, const ordersave::EditedOrder &o)
{
    auto tr = dm.transaction();
    const QDateTime now = Clock::now();
    QSqlQuery line = dm.prepare(QStringLiteral("update ZAKTOV set TIP=3, PERDO=:PERDO where KOD=:KOD"));
    QSqlQuery item = dm.prepare(QStringLiteral("update TOV set PROCATCOUNT=PROCATCOUNT-:N where KOD=:KOD"));
    double total = 0;
    for (const rental::TTovar &l : o.order.goods) {
        dm.bindAll(line, {{"PERDO", now}, {"KOD", l.KOD}});
        dm.execPrepared(line, QStringLiteral("ZAKTOV"));
        dm.bindAll(item, {{"N", l.ZAKCOUNT}, {"KOD", l.KODTOV}});
        dm.execPrepared(item, QStringLiteral("TOV"));
        total = money::sum({total, l.SUMITOG});
    }
    QSqlQuery order = dm.prepare(QStringLiteral("update ZAKAZ set SUMITOG=:S, SUMOST=:O where KOD=:KOD"));
    dm.bindAll(order, {{"S", total}, {"O", money::sum({total, -3000.0})}, {"KOD", o.header.KOD}});
    dm.execPrepared(order, QStringLiteral("ZAKAZ"));
    tr.commit();
}

void returnWithModel(counter::CounterModel &m)
{
    m.moveAll();
    for (int i = 0; i < 5; ++i)
        m.setCondition(i, QStringLiteral("царапины"));
    m.setDamaged(0, 1);
    m.save(QStringLiteral("замер"));
}

void printCount(const char *what, const Count &c)
{
    std::printf("  %-44s %5ld prepares %5ld executes\n", what, c.prepares, c.executes);
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-counter PATH [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 21;
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        schema::UpgradeSchema(dm);
        Stock stock;
        stock.client = dm.scalar(QStringLiteral("select min(KOD) from KLIENT")).toInt();
        for (const QVariantList &r : dm.select(QStringLiteral(
                 "select first 20 KOD, STRIHKOD from TOV where STRIHKOD is not null and STRIHKOD<>'' order by KOD"))) {
            stock.goods << r[0].toInt();
            stock.barcodes << r[1].toString();
        }
        if (stock.client <= 0 || stock.goods.size() < Lines) {
            std::fprintf(stderr, "the database needs a client and 20 goods items with barcodes (velmora-gen-shop)\n");
            return 1;
        }
        dm.runUnit([&] {
            dm.exec(QStringLiteral("update TOV set COUNTTOVAR = COUNTTOVAR + 100000 where KOD <= :LAST"),
                    {{QStringLiteral("LAST"), stock.goods.last()}});
        });
        const int lines = dm.scalar(QStringLiteral("select count(*) from ZAKTOV")).toInt();
        std::printf("%s: %d goods lines, %d runs each\n\n", qPrintable(path), lines, runs);

        // ---- scan ----
        const int probe = orderOnHire(stock);
        const QString code = stock.barcodes.first();
        const Figures find = measure([&] { counterdata::openLines(code); }, std::max(runs, 201));
        const Count findCount = counted([&] { counterdata::openLines(code); });
        const auto found = counterdata::openLines(code);
        counter::CounterModel probeModel(ordersave::load(probe), counter::Mode::Return);
        const Figures inMemory = measure(
            [&] {
                counter::CounterModel m = probeModel;
                for (const QString &c : std::as_const(stock.barcodes))
                    m.scan(c);
            },
            std::max(runs, 201));

        // ---- return of 20 lines ----
        std::unique_ptr<counter::CounterModel> model;
        ordersave::EditedOrder bareOrder;
        bool forBare = true; // measurePair alternates: bare first, then the model
        const auto prepare = [&] {
            const int kod = orderOnHire(stock);
            if (forBare)
                bareOrder = ordersave::load(kod);
            else
                model = std::make_unique<counter::CounterModel>(ordersave::load(kod), counter::Mode::Return);
            forBare = !forBare;
        };
        const auto [bare, unit] = measurePair([&] { bareReturn(dm, bareOrder); }, [&] { returnWithModel(*model); },
                                              runs, prepare);
        forBare = true;
        prepare();
        const Count bareCount = counted([&] { bareReturn(dm, bareOrder); });
        prepare();
        const Count unitCount = counted([&] { returnWithModel(*model); });
        const Figures open = measure([&] { ordersave::load(probe); }, runs);

        std::printf("%-52s %10s %10s\n", "ms", "min", "median");
        std::printf("%-52s %10.3f %10.3f\n", "scan: the order of a unit (counterdata::openLines)", find.min,
                    find.median);
        std::printf("%-52s %10.3f %10.3f\n", "scan: 20 codes on a loaded order (in memory)", inMemory.min,
                    inMemory.median);
        std::printf("%-52s %10.3f %10.3f\n", "open the order for the counter (ordersave::load)", open.min,
                    open.median);
        std::printf("%-52s %10.3f %10.3f\n", "return 20 lines: bare statements", bare.min, bare.median);
        std::printf("%-52s %10.3f %10.3f\n", "return 20 lines: CounterModel::save", unit.min, unit.median);
        std::printf("\nCounterModel::save / bare statements (medians): %.2f\n", unit.median / bare.median);
        std::printf("open lines found for the first code: %d\n\n", static_cast<int>(found.size()));
        std::printf("statements (client library calls, one run):\n");
        printCount("scan: counterdata::openLines", findCount);
        printCount("return 20 lines: bare statements", bareCount);
        printCount("return 20 lines: CounterModel::save", unitCount);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
