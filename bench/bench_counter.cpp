// velmora-bench-counter PATH [RUNS]: the counter on a large shop (see velmora-gen-shop).
//   scan: the orders tab's scan of a unit, counterdata::openLines (one query through the barcode's index and the
//         lines' (item, state) index), and the counter's scan of a unit on a loaded order (in memory);
//   return: the return of a 20-line order, all lines, 5 with a condition note and one unit to repair, as one
//         CounterModel::save (one ordersave::save), against bare statements in one transaction, each prepared once:
//         the return alone (the lines' state and end, the items' on-hire counters, the order's totals), and the
//         same change as the counter's (also the five notes, the repair record and counter, a history record per
//         line).
// Each run returns an order of its own, made on hire before it and not timed: run it on a copy. The three run in
// turn, RUNS times (default 21) after a warm-up; min and median in ms; statements counted as in velmora-bench-order,
// with the time spent in the client library's prepare, execute and fetch, and the counter's statements by text.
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

// The return written straight: each line returned now, each item's on-hire counter lowered by its units, the
// order's totals; one transaction, each statement prepared once. With `sameChange` also what the counter's run
// below writes beside that: five condition notes, one unit to repair (its record and the item's repair counter) and
// one history record per line.
void bareReturn(TDM &dm, const ordersave::EditedOrder &o, bool sameChange)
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
    if (sameChange) {
        QSqlQuery note = dm.prepare(QStringLiteral("update ZAKTOV set SOST=:SOST where KOD=:KOD"));
        for (int i = 0; i < 5; ++i) {
            dm.bindAll(note, {{"SOST", QStringLiteral("царапины")}, {"KOD", o.order.goods[i].KOD}});
            dm.execPrepared(note, QStringLiteral("ZAKTOV"));
        }
        const int damaged = o.order.goods[0].KODTOV;
        QSqlQuery repair = dm.prepare(QStringLiteral(
            "insert into REMONT (KOD, KODTOV, KODZAK, KOL, PRIM, DAT, USR, RELEASED) values "
            "(gen_id(REMONT_ID, 1), :KODTOV, :KODZAK, 1, :PRIM, :DAT, :USR, 0)"));
        dm.bindAll(repair, {{"KODTOV", damaged}, {"KODZAK", o.header.KOD}, {"PRIM", QStringLiteral("царапины")},
                            {"DAT", now}, {"USR", QStringLiteral("замер")}});
        dm.execPrepared(repair, QStringLiteral("REMONT"));
        QSqlQuery counter = dm.prepare(QStringLiteral("update TOV set REMONTCOUNT=REMONTCOUNT+1 where KOD=:KOD"));
        dm.bindAll(counter, {{"KOD", damaged}});
        dm.execPrepared(counter, QStringLiteral("TOV"));
        QSqlQuery history = dm.prepare(QStringLiteral(
            "insert into ISTOR (KOD, KODZAK, NUMZAK, KODTOV, DAT, USR, HOST, VID, WHAT) values "
            "(next value for ISTOR_ID, :KODZAK, :NUMZAK, null, :DAT, :USR, :HOST, 3, :WHAT)"));
        for (const rental::TTovar &l : o.order.goods) {
            dm.bindAll(history, {{"KODZAK", o.header.KOD}, {"NUMZAK", o.header.NUM}, {"DAT", now},
                                 {"USR", QStringLiteral("замер")}, {"HOST", QStringLiteral("bench")},
                                 {"WHAT", QStringLiteral("Товар %1: Состояние: на прокате -> возвращён").arg(l.KODTOV)}});
            dm.execPrepared(history, QStringLiteral("ISTOR"));
        }
    }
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
    std::printf("  %-44s %5ld prepares %5ld executes; ms in prepare %.2f, execute %.2f, fetch %.2f\n", what,
                c.prepares, c.executes, c.prepareMs, c.executeMs, c.fetchMs);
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
        const auto prepare = [&](size_t work) { // works 0 and 1 are bare, 2 the model
            const int kod = orderOnHire(stock);
            if (work < 2)
                bareOrder = ordersave::load(kod);
            else
                model = std::make_unique<counter::CounterModel>(ordersave::load(kod), counter::Mode::Return);
        };
        const std::vector<Figures> returns = timing::measureInTurn(
            {[&] { bareReturn(dm, bareOrder, false); }, [&] { bareReturn(dm, bareOrder, true); },
             [&] { returnWithModel(*model); }},
            runs, prepare);
        const Figures &bare = returns[0], &bareSame = returns[1], &unit = returns[2];
        prepare(0);
        const Count bareCount = counted([&] { bareReturn(dm, bareOrder, false); });
        prepare(1);
        const Count bareSameCount = counted([&] { bareReturn(dm, bareOrder, true); });
        prepare(2);
        const Count unitCount = counted([&] { returnWithModel(*model); });
        constexpr int textRuns = 10;
        statements::clearTexts();
        for (int i = 0; i < textRuns; ++i) {
            prepare(2);
            statements::record(true);
            returnWithModel(*model);
            statements::record(false);
        }
        const Figures open = measure([&] { ordersave::load(probe); }, runs);

        std::printf("%-52s %10s %10s\n", "ms", "min", "median");
        std::printf("%-52s %10.3f %10.3f\n", "scan: the order of a unit (counterdata::openLines)", find.min,
                    find.median);
        std::printf("%-52s %10.3f %10.3f\n", "scan: 20 codes on a loaded order (in memory)", inMemory.min,
                    inMemory.median);
        std::printf("%-52s %10.3f %10.3f\n", "open the order for the counter (ordersave::load)", open.min,
                    open.median);
        std::printf("%-52s %10.3f %10.3f\n", "return 20 lines: bare statements", bare.min, bare.median);
        std::printf("%-52s %10.3f %10.3f\n", "  the same with notes, repair, history", bareSame.min,
                    bareSame.median);
        std::printf("%-52s %10.3f %10.3f\n", "return 20 lines: CounterModel::save", unit.min, unit.median);
        std::printf("\nCounterModel::save / bare statements (medians): %.2f; / the same change bare: %.2f\n",
                    unit.median / bare.median, unit.median / bareSame.median);
        std::printf("open lines found for the first code: %d\n\n", static_cast<int>(found.size()));
        std::printf("statements (client library calls, one run):\n");
        printCount("scan: counterdata::openLines", findCount);
        printCount("return 20 lines: bare statements", bareCount);
        printCount("  the same change bare", bareSameCount);
        printCount("return 20 lines: CounterModel::save", unitCount);
        std::printf("\nstatements prepared by CounterModel::save, per run (mean of %d runs): prepares, their ms; "
                    "executions, their ms\n",
                    textRuns);
        for (const auto &[text, p] : statements::texts())
            std::printf("  %4.1f %7.3f ms %5.1f %7.3f ms  %s\n", double(p.times) / textRuns, p.ms / textRuns,
                        double(p.executions) / textRuns, p.executeMs / textRuns, text.substr(0, 110).c_str());
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
