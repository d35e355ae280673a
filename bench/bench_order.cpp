// velmora-bench-order PATH [RUNS]: opening and saving one order on a large database (see velmora-gen-shop).
//   opening: ordersave::load of an order with 50 goods lines, 20 service lines and 50 cash rows against one with a
//            line of each (a fixed number of queries keeps the ratio near 1, a query per line would make it ~50);
//   free units: orderstock::itemUnits of one goods item of the large order;
//   saving:  ordersave::save of a new 50/20/50 order against the bare inserts of the same rows (ZAKAZ, ZAKTOV,
//            ZAKUSL, KASSA, prepared once each, keys from the generators in the inserts, one transaction); and
//            the two parts of the save apart: the keys it takes one by one, and the unit with the keys given.
// The two orders are made once per run with ordersave on existing clients, goods and services; the saves add new
// orders: run it on a copy. The compared pairs run in turn, RUNS times (default 21) after one warm-up; min and
// median in ms. Statements are counted by wrapping the client library's prepare and execute calls in this
// executable (the SQL driver resolves them here first), so every statement the data layer runs is seen.
#include "core/clock.h"
#include "core/config.h"
#include "core/money.h"
#include "data/dm.h"
#include "data/history.h"
#include "data/schema.h"
#include "data/ordersave.h"
#include "data/orderstock.h"
#include "statements.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using statements::Count;
using statements::counted;
using timing::Figures;
using timing::measure;
using timing::measurePair;

namespace {

// Existing rows of the shop the orders are made of.
struct Stock {
    int client = 0;
    QList<int> goods, services;
};

QList<int> firstKeys(TDM &dm, const QString &table, int n)
{
    QList<int> out;
    for (const QVariantList &r : dm.select(QStringLiteral("select first %1 KOD from %2 order by KOD").arg(n).arg(table)))
        out << r[0].toInt();
    return out;
}

// The shape of an order: goods lines reserved for a day from tomorrow, service lines, payments.
rental::Order orderContents(const Stock &s, int goods, int services, int cash)
{
    rental::Order o;
    const QDateTime now = Clock::now();
    const QDateTime from(now.date().addDays(1), QTime(10, 0));
    for (int i = 0; i < goods; ++i) {
        rental::TTovar l;
        l.KODTOV = s.goods[i % s.goods.size()];
        l.TIP = 1;
        l.PEROT = from;
        l.PERDO = from.addDays(1);
        l.SUMPROK = 500.0 + i;
        l.SKID = 5;
        l.SUMITOG = rental::lineTotal(l.SUMPROK, l.SKID);
        l.ZAKCOUNT = 1;
        o.goods << l;
    }
    for (int i = 0; i < services; ++i) {
        rental::TUslug u;
        u.KODUSL = s.services[i % s.services.size()];
        u.DAT = QDateTime(now.date(), QTime(12, 0));
        u.CENA = 150.0;
        u.KOL = 1 + i % 3;
        u.SUMUSL = rental::lineSum(u.CENA, u.KOL);
        u.SKID = 0;
        u.SUMITOG = u.SUMUSL;
        u.PRIM = QStringLiteral("замер");
        o.services << u;
    }
    for (int i = 0; i < cash; ++i) {
        rental::TKASSA k;
        k.KODKL = s.client;
        k.TIP = 1;
        k.PR = 1;
        k.NAL = i % 2;
        k.DAT = QDateTime(now.date(), QTime(9, 0)).addSecs(60 * i);
        k.SUMMA = 100.0;
        k.PRIM = QStringLiteral("оплата");
        o.cash << k;
    }
    return o;
}

ordersave::EditedOrder newEditedOrder(const Stock &s, int goods, int services, int cash)
{
    ordersave::EditedOrder o = ordersave::newOrder();
    o.KLNT.Kod = s.client;
    o.header.PEROT = QDateTime(Clock::now().date().addDays(1), QTime(10, 0));
    o.header.PERDO = o.header.PEROT.addDays(1);
    o.order = orderContents(s, goods, services, cash);
    return o;
}

// The same rows as ordersave writes for the order, inserted straight: prepared once each, keys from the
// generators inside the inserts, totals computed here.
void bareInsert(TDM &dm, const ordersave::EditedOrder &o)
{
    auto tr = dm.transaction();
    double goodsSum = 0, servicesSum = 0, paid = 0;
    for (const rental::TTovar &l : o.order.goods)
        goodsSum = money::sum({goodsSum, l.SUMITOG});
    for (const rental::TUslug &u : o.order.services)
        servicesSum = money::sum({servicesSum, u.SUMITOG});
    for (const rental::TKASSA &k : o.order.cash)
        if (k.TIP == 1)
            paid = money::sum({paid, k.SUMMA});
    const double total = money::sum({goodsSum, servicesSum});

    const int kodZak = dm.scalar(QStringLiteral("select next value for ZAKAZ_ID from RDB$DATABASE")).toInt();
    const ordersave::Header &h = o.header;
    const rental::Period hp = rental::PeriodParts(h.PEROT, h.PERDO);
    QSqlQuery zakaz = dm.prepare(QStringLiteral(
        "insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, PERCH, PERDN, KLKOD, ZAL, ZALPRIM, ZALSUM, "
        "ZALDENSOST, ZALDOCSOST, SUMITOG, SUMOST) values (:KOD, :NUM, :TIP, :ARCH, :DAT, :PEROT, :PERDO, :PERCH, "
        ":PERDN, :KLKOD, :ZAL, :ZALPRIM, :ZALSUM, :ZALDENSOST, :ZALDOCSOST, :SUMITOG, :SUMOST)"));
    dm.bindAll(zakaz, {{"KOD", kodZak}, {"NUM", h.NUM}, {"TIP", h.TIP}, {"ARCH", h.ARCH}, {"DAT", h.DAT},
                       {"PEROT", h.PEROT}, {"PERDO", h.PERDO}, {"PERCH", hp.hours}, {"PERDN", hp.days},
                       {"KLKOD", o.KLNT.Kod}, {"ZAL", h.ZAL}, {"ZALPRIM", h.ZALPRIM},
                       {"ZALSUM", QVariant(QMetaType(QMetaType::Double))}, {"ZALDENSOST", h.ZALDENSOST},
                       {"ZALDOCSOST", h.ZALDOCSOST}, {"SUMITOG", total > 0 ? total : 0.0},
                       {"SUMOST", money::sum({total > 0 ? total : 0.0, -paid})}});
    dm.execPrepared(zakaz, QStringLiteral("ZAKAZ"));

    QSqlQuery goods = dm.prepare(QStringLiteral(
        "insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, PERCH, PERDN, SUMPROK, SKID, SUMITOG, ZAKCOUNT) "
        "values (next value for ZAKTOV_ID, :KODZAK, :KODTOV, :TIP, :PEROT, :PERDO, :PERCH, :PERDN, :SUMPROK, :SKID, "
        ":SUMITOG, :ZAKCOUNT)"));
    for (const rental::TTovar &l : o.order.goods) {
        const rental::Period p = rental::PeriodParts(l.PEROT, l.PERDO);
        dm.bindAll(goods, {{"KODZAK", kodZak}, {"KODTOV", l.KODTOV}, {"TIP", l.TIP}, {"PEROT", l.PEROT},
                           {"PERDO", l.PERDO}, {"PERCH", p.hours}, {"PERDN", p.days}, {"SUMPROK", l.SUMPROK},
                           {"SKID", l.SKID}, {"SUMITOG", l.SUMITOG}, {"ZAKCOUNT", l.ZAKCOUNT}});
        dm.execPrepared(goods, QStringLiteral("ZAKTOV"));
    }
    QSqlQuery services = dm.prepare(QStringLiteral(
        "insert into ZAKUSL (KOD, KODZAK, KODUSL, DAT, SUMUSL, SKID, SUMITOG, PRIM, CENA, KOL) values "
        "(next value for ZAKUSL_ID, :KODZAK, :KODUSL, :DAT, :SUMUSL, :SKID, :SUMITOG, :PRIM, :CENA, :KOL)"));
    for (const rental::TUslug &u : o.order.services) {
        dm.bindAll(services, {{"KODZAK", kodZak}, {"KODUSL", u.KODUSL}, {"DAT", u.DAT}, {"SUMUSL", u.SUMUSL},
                              {"SKID", u.SKID}, {"SUMITOG", u.SUMITOG}, {"PRIM", u.PRIM}, {"CENA", u.CENA},
                              {"KOL", u.KOL}});
        dm.execPrepared(services, QStringLiteral("ZAKUSL"));
    }
    QSqlQuery cash = dm.prepare(QStringLiteral(
        "insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) values "
        "(next value for KASSA_ID, :KODZAK, :KODKL, :TIP, :PR, :NAL, :DAT, :SUMMA, :PRIM)"));
    for (const rental::TKASSA &k : o.order.cash) {
        dm.bindAll(cash, {{"KODZAK", kodZak}, {"KODKL", o.KLNT.Kod}, {"TIP", k.TIP}, {"PR", k.PR}, {"NAL", k.NAL},
                          {"DAT", k.DAT}, {"SUMMA", k.SUMMA}, {"PRIM", k.PRIM}});
        dm.execPrepared(cash, QStringLiteral("KASSA"));
    }
    tr.commit();
}

void printCount(const char *what, const Count &c)
{
    std::printf("  %-38s %5ld prepares %5ld executes\n", what, c.prepares, c.executes);
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-order PATH [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 21;
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        schema::UpgradeSchema(dm); // a shop made by an older build gets the columns and indexes it lacks
        Stock stock;
        stock.client = dm.scalar(QStringLiteral("select min(KOD) from KLIENT")).toInt();
        stock.goods = firstKeys(dm, QStringLiteral("TOV"), 50);
        stock.services = firstKeys(dm, QStringLiteral("USL"), 20);
        if (stock.client <= 0 || stock.goods.size() < 50 || stock.services.isEmpty()) {
            std::fprintf(stderr, "the database needs a client, 50 goods items and a service (velmora-gen-shop)\n");
            return 1;
        }
        // Every save reserves a unit of each item: give the items enough units for all the runs, so that no save
        // is refused for want of free units.
        dm.runUnit([&] {
            dm.exec(QStringLiteral("update TOV set COUNTTOVAR = COUNTTOVAR + 100000 where KOD <= :LAST"),
                    {{QStringLiteral("LAST"), stock.goods.last()}});
        });

        // The two orders to open, made as the editor makes them.
        ordersave::EditedOrder big = newEditedOrder(stock, 50, 20, 50);
        const Count bigSave = counted([&] { ordersave::save(big); });
        ordersave::EditedOrder small = newEditedOrder(stock, 1, 1, 1);
        ordersave::save(small);
        const int bigKod = big.header.KOD, smallKod = small.header.KOD;

        std::printf("%s, %d runs each\n", qPrintable(path), runs);
        std::printf("orders: 50/20/50 KOD %d, 1/1/1 KOD %d\n\n", bigKod, smallKod);

        // ---- opening ----
        const auto loadBig = [&] {
            const auto o = ordersave::load(bigKod);
            if (o.order.goods.size() != 50 || o.order.services.size() != 20 || o.order.cash.size() != 50)
                throw DbError(QStringLiteral("the large order did not load whole"));
        };
        const auto loadSmall = [&] { ordersave::load(smallKod); };
        const auto [openBig, openSmall] = measurePair(loadBig, loadSmall, runs);
        const Count countBig = counted(loadBig), countSmall = counted(loadSmall);

        // ---- free units ----
        const int kodTov = stock.goods.first();
        const Figures units = measure([&] { orderstock::itemUnits(kodTov, bigKod); }, std::max(runs, 201));
        const Count countUnits = counted([&] { orderstock::itemUnits(kodTov, bigKod); });

        // ---- saving ----
        ordersave::EditedOrder next;
        const auto prepareNext = [&] { next = newEditedOrder(stock, 50, 20, 50); };
        const auto unitSave = [&] { ordersave::save(next); };
        const auto bareSave = [&] { bareInsert(dm, next); };
        const auto [bare, unit] = measurePair(bareSave, unitSave, runs, prepareNext);
        // Its two parts: the keys of the order and its entries, which save takes before the unit (one statement
        // per generator), and the unit with the keys already given (save keeps a key an entry has).
        const auto takeKeys = [&] {
            next.header.KOD = dm.NewKod2(QStringLiteral("ZAKAZ_ID"));
            const auto give = [&](auto &entries, const char *generator) {
                const QList<int> keys = dm.NewKeys(QLatin1String(generator), static_cast<int>(entries.size()));
                for (qsizetype i = 0; i < entries.size(); ++i)
                    entries[i].KOD = keys[i];
            };
            give(next.order.goods, "ZAKTOV_ID");
            give(next.order.services, "ZAKUSL_ID");
            give(next.order.cash, "KASSA_ID");
        };
        const auto keysThenUnit = [&] {
            prepareNext();
            takeKeys();
        };
        bool forKeys = true; // measurePair alternates: the keys of a fresh order, then the unit of one with keys
        const auto [keys, unitOnly] = measurePair(takeKeys, unitSave, runs, [&] {
            if (forKeys)
                prepareNext();
            else
                keysThenUnit();
            forKeys = !forKeys;
        });
        // ---- an edited order and its history ----
        // Every goods line's count and every service line's note changed: 70 history records in the one unit.
        ordersave::EditedOrder edited = ordersave::load(bigKod);
        int round = 0;
        const auto editSave = [&] {
            ++round;
            for (auto &l : edited.order.goods)
                l.ZAKCOUNT = 1 + round % 2;
            for (auto &u : edited.order.services)
                u.PRIM = QStringLiteral("правка %1").arg(round);
            ordersave::save(edited);
        };
        const Figures editFigures = measure(editSave, runs);
        // The history of one order of 1,000 records, read as the editor's tab reads it.
        const int historyKod = bigKod;
        dm.runUnit([&] {
            const int have = dm.scalar(QStringLiteral("select count(*) from ISTOR where KODZAK=:K"),
                                       {{QStringLiteral("K"), historyKod}}).toInt();
            for (int i = have; i < 1000; ++i)
                history::recordOrder(dm, historyKod, big.header.NUM, history::Kind::Printed,
                                     QStringLiteral("Договор проката %1").arg(i));
        });
        const Figures historyFigures = measure([&] {
            if (history::orderHistory(dm, historyKod).size() < 1000)
                throw DbError(QStringLiteral("the history did not load whole"));
        }, runs);

        prepareNext();
        const Count countBare = counted(bareSave);
        prepareNext();
        statements::clearTexts();
        statements::record(true);
        const Count countUnit = counted(unitSave);
        statements::record(false);

        std::printf("%-44s %10s %10s\n", "ms", "min", "median");
        std::printf("%-44s %10.3f %10.3f\n", "open 50/20/50 (ordersave::load)", openBig.min, openBig.median);
        std::printf("%-44s %10.3f %10.3f\n", "open 1/1/1 (ordersave::load)", openSmall.min, openSmall.median);
        std::printf("%-44s %10.3f %10.3f\n", "free units (orderstock::itemUnits)", units.min, units.median);
        std::printf("%-44s %10.3f %10.3f\n", "save new 50/20/50: bare inserts", bare.min, bare.median);
        std::printf("%-44s %10.3f %10.3f\n", "save new 50/20/50: ordersave::save", unit.min, unit.median);
        std::printf("%-44s %10.3f %10.3f\n", "  its keys alone (4 statements)", keys.min, keys.median);
        std::printf("%-44s %10.3f %10.3f\n", "  its unit alone (keys given)", unitOnly.min, unitOnly.median);
        std::printf("%-44s %10.3f %10.3f\n", "save edited 50/20/50 (70 lines changed)", editFigures.min,
                    editFigures.median);
        std::printf("%-44s %10.3f %10.3f\n", "history of 1,000 records (orderHistory)", historyFigures.min,
                    historyFigures.median);
        std::printf("\nopen 50/20/50 / open 1/1/1 (medians): %.2f\n", openBig.median / openSmall.median);
        std::printf("ordersave::save / bare inserts (medians): %.2f\n\n", unit.median / bare.median);
        std::printf("statements (client library calls, one run):\n");
        printCount("open 50/20/50", countBig);
        printCount("open 1/1/1", countSmall);
        printCount("free units", countUnits);
        printCount("save new 50/20/50: bare inserts", countBare);
        printCount("save new 50/20/50: ordersave::save", countUnit);
        printCount("first save in this process", bigSave);
        std::printf("\nstatements of ordersave::save of a new 50/20/50 order, by text:\n");
        std::vector<std::pair<int, std::string>> texts;
        for (const auto &[text, p] : statements::texts())
            texts.emplace_back(p.times, text);
        std::sort(texts.begin(), texts.end(), [](const auto &a, const auto &b) { return a.first > b.first; });
        for (const auto &[n, text] : texts)
            std::printf("  %5d  %.110s\n", n, text.c_str());
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
