// velmora-bench-print PATH [RUNS] [TEMPLATE]: printing an order of 50 goods lines and 20 service lines.
//   engine alone: WordReport::fill of the template with values and records already made;
//   whole print:  orderprint::printOrder (the order gathered from the database, its values made, the same fill);
//   gathering:    orderprint::gather alone, for that order and for an order of one goods and one service line,
//                 and a unit that reads one row (what any gathering pays for its transaction).
// The orders are made once per run with ordersave on existing clients, goods and services (velmora-gen-shop): run
// it on a copy. TEMPLATE defaults to the rental contract beside the executable. The compared pairs run in turn,
// RUNS times (default 21) after one warm-up; min and median in ms. Statements are counted by wrapping the client
// library's prepare and execute calls in this executable, so every statement the data layer runs is seen.
#include "core/clock.h"
#include "core/config.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/ordersave.h"
#include "documents/orderprint.h"
#include "statements.h"
#include "timing.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using statements::Count;
using statements::counted;
using timing::Figures;
using timing::measurePair;

namespace {

QList<int> firstKeys(TDM &dm, const QString &table, int n)
{
    QList<int> out;
    for (const QVariantList &r : dm.select(QStringLiteral("select first %1 KOD from %2 order by KOD").arg(n).arg(table)))
        out << r[0].toInt();
    return out;
}

// A new order of the client with `goods` reserved lines and `services` service lines, saved as the editor saves it.
int makeOrder(int client, const QList<int> &items, const QList<int> &usl, int goods, int services)
{
    ordersave::EditedOrder o = ordersave::newOrder();
    o.KLNT.Kod = client;
    const QDateTime from(Clock::now().date().addDays(1), QTime(10, 0));
    o.header.PEROT = from;
    o.header.PERDO = from.addDays(2);
    o.header.ZAL = QStringLiteral("Паспорт");
    o.header.ZALPRIM = QStringLiteral("серия 4510");
    o.header.ZALSUM = 3000.0;
    for (int i = 0; i < goods; ++i) {
        rental::TTovar l;
        l.KODTOV = items[i % items.size()];
        l.TIP = 1;
        l.PEROT = from;
        l.PERDO = from.addDays(2);
        l.SUMPROK = 500.0 + i;
        l.SKID = 5;
        l.SUMITOG = rental::lineTotal(l.SUMPROK, l.SKID);
        l.ZAKCOUNT = 1;
        o.order.goods << l;
    }
    for (int i = 0; i < services; ++i) {
        rental::TUslug u;
        u.KODUSL = usl[i % usl.size()];
        u.DAT = from;
        u.CENA = 150.0;
        u.KOL = 1 + i % 3;
        u.SUMUSL = rental::lineSum(u.CENA, u.KOL);
        u.SUMITOG = u.SUMUSL;
        o.order.services << u;
    }
    ordersave::save(o);
    return o.header.KOD;
}

void row(const char *what, const Figures &f)
{
    std::printf("  %-44s %9.2f %9.2f\n", what, f.min, f.median);
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-print PATH [RUNS] [TEMPLATE]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 21;
    const QString dir = QCoreApplication::applicationDirPath() + '/';
    Session::setProgramDir(dir);
    const QString templ = argc > 3 ? QString::fromLocal8Bit(argv[3])
                                   : dir + QStringLiteral("Resources/Заказы/Договор проката.docx");
    QTemporaryDir out;
    const QString output = out.filePath(QStringLiteral("printed.docx"));
    const auto settings = config::AppSettings::load(dir);
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        const int client = dm.scalar(QStringLiteral("select min(KOD) from KLIENT")).toInt();
        const QList<int> items = firstKeys(dm, QStringLiteral("TOV"), 50);
        const QList<int> usl = firstKeys(dm, QStringLiteral("USL"), 20);
        if (client <= 0 || items.size() < 50 || usl.isEmpty()) {
            std::fprintf(stderr, "the database needs a client, 50 goods items and a service (velmora-gen-shop)\n");
            return 1;
        }
        dm.runUnit([&] {
            dm.exec(QStringLiteral("update TOV set COUNTTOVAR = COUNTTOVAR + 10 where KOD <= :LAST"),
                    {{QStringLiteral("LAST"), items.last()}});
        });
        const int big = makeOrder(client, items, usl, 50, 20);
        const int small = makeOrder(client, items, usl, 1, 1);
        std::printf("%s, %d runs each, template %s\n", qPrintable(path), runs, qPrintable(templ));
        std::printf("orders: 50/20 KOD %d, 1/1 KOD %d\n\n", big, small);

        const orderprint::Filling filling = orderprint::filling(orderprint::gather(big), orderprint::currencyWord());
        const auto engineAlone = [&] {
            WordReport report;
            orderprint::fill(report, filling);
            report.fill(templ, output);
        };
        const auto wholePrint = [&] { orderprint::printOrder(templ, big, output); };
        const auto [engine, whole] = measurePair(engineAlone, wholePrint, runs);
        const auto [gatherBig, gatherSmall] =
            measurePair([&] { orderprint::gather(big); }, [&] { orderprint::gather(small); }, runs);

        // The fixed part of any gathering: one transaction with one statement of one row.
        const auto [oneRow, oneRowAgain] = measurePair(
            [&] { dm.runUnit([&] { dm.scalar(QStringLiteral("select 1 from RDB$DATABASE")); }); },
            [&] { dm.runUnit([&] { dm.scalar(QStringLiteral("select 1 from RDB$DATABASE")); }); }, runs);
        (void)oneRowAgain;

        std::printf("  %-44s %9s %9s\n", "ms", "min", "median");
        row("engine alone (50/20, values ready)", engine);
        row("whole print: printOrder (50/20)", whole);
        row("gather 50/20", gatherBig);
        row("gather 1/1", gatherSmall);
        row("a unit reading one row (the fixed part)", oneRow);
        std::printf("\n  whole / engine alone (medians): %.2f (target <= 1.5)\n", whole.median / engine.median);
        std::printf("  gather 50/20 / gather 1/1 (medians): %.2f\n\n", gatherBig.median / gatherSmall.median);

        const Count cBig = counted([&] { orderprint::gather(big); });
        const Count cSmall = counted([&] { orderprint::gather(small); });
        const Count cWhole = counted(wholePrint);
        std::printf("  statements: gather 50/20 %ld prepares %ld executes; gather 1/1 %ld / %ld; whole print %ld / %ld\n",
                    cBig.prepares, cBig.executes, cSmall.prepares, cSmall.executes, cWhole.prepares,
                    cWhole.executes);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    } catch (const DocError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
