// velmora-bench-lists PATH: the client and goods lists on a large database (see velmora-gen-shop).
//   (a) the client list's select fetched to the end through the QIBASE driver, reading every value;
//   (b) the list loaded as the program loads it: DM.Klient with "%" in both filters.
// The goods list for each state filter:
//   (a) the goods list's select for the filter fetched to the end, reading every value;
//   (b) the same rows loaded as the goods window loads them: DM.OpenTovar with the filter.
// One warm-up, then five runs (eleven for the goods list, whose small filters take a few ms); min and median. Target: (b) <= 1.5 x (a).
// Then the clients window as the program shows it now (TKlient off screen, a window over its query), each figure
// beside the engine's own cost of the same statements (every value read):
//   (1) first screen: the list read by name and its rows painted (the count then runs in the background);
//   (2) the count and the anchors of jumps read in the background, beside the engine's count;
//   (3) jump to the middle with the anchors: the grid scrolled there and painted;
//   (4) re-sort by the card number (a header click, ascending and descending in turn), first screen;
//   (5) search by name "иван" (the walk over the name index filters), first screen;
//   (6) search for one card number inside the text (few rows match: the walk reads the whole index), first screen;
//   (7) the export's walk over the whole list, a page of 1000 at a time (no sheet written), beside the list's select
//       fetched whole.
// With --window only the clients window is measured: the process never holds the whole list, and its VmHWM is the
// window's peak memory.
#include "catalogues/klient.h"
#include "core/config.h"
#include "data/dm.h"
#include "data/keysetwalk.h"
#include "data/schema.h"
#include "enginecost.h"
#include "timing.h"
#include "ui/backgroundlist.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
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
using enginecost::bare;

void line(const char *what, const timing::Figures &mine, const timing::Figures &engine)
{
    std::printf("%-52s %9.1f %9.1f %9.1f %9.1f %7.2f\n", what, mine.min, mine.median, engine.min, engine.median,
                mine.median / std::max(engine.median, 0.001));
}

// The clients window (see the head of this file).
void clientsWindow(TDM &dm)
{
    const auto upgradeStart = Clock::now();
    const int steps = schema::UpgradeSchema(dm);
    std::printf("\nclients window: schema upgrade %d steps, %.1f s\n", steps,
                std::chrono::duration<double>(Clock::now() - upgradeStart).count());
    const int runs = 5;
    TKlient w;
    w.resize(1000, 560);
    w.show();
    QCoreApplication::processEvents();
    const auto paint = [&] { w.clientsGrid->viewport()->repaint(); };
    const KeysetQuery all = TKlient::ClientsQuery(QStringLiteral("%"), QStringLiteral("%"));
    const int total = dm.scalar(all.count().sql, all.count().params).toInt();
    std::printf("clients listed: %d, page %d rows, at most %d pages held\n", total, PagedListModel::PageRows,
                PagedListModel::MaxPages);
    std::printf("%-52s %9s %9s %9s %9s %7s\n", "measurement (ms)", "min", "median", "eng min", "eng med", "ratio");
    const auto firstPage = [&](const KeysetQuery &q) { return q.page(QVariant(), QVariant(), PagedListModel::PageRows); };
    const auto search = [&](const QString &name, const QString &card) {
        w.nameEdit->setText(name);
        w.cardEdit->setText(card);
    };
    // Each measured call starts with no background read running (the one before has ended).
    const auto settled = [&] { w.clients->waitForCount(); };

    search(QString(), QString());
    const auto first = timing::measurePair([&] { w.findClients(); paint(); }, [&] { bare(dm, firstPage(all)); }, runs,
                                           settled);
    line("(1) first screen, by name", first.first, first.second);

    const auto count = timing::measurePair([&] { w.findClients(); settled(); }, [&] { bare(dm, {all.count()}); }, runs,
                                           settled);
    line("(2) count and anchors (background)", count.first, count.second);
    std::printf("    anchors: %d for %d rows\n", w.KlientModel->anchors().count(), w.KlientModel->anchors().rows());

    QList<ListLoader::Statement> middlePage;
    int jumpsMissed = 0;
    const auto jump = timing::measurePair(
        [&] {
            w.clientsGrid->scrollTo(w.KlientModel->index(total / 2, 0), QAbstractItemView::PositionAtTop);
            paint();
            jumpsMissed += w.clientsGrid->rowAt(0) != total / 2;
        },
        [&] { bare(dm, middlePage); }, runs,
        [&] {
            w.findClients();
            settled();
            const KeysetAnchors::Anchor *a = w.KlientModel->anchors().at(total / 2 / PagedListModel::PageRows - 1);
            middlePage = a ? all.page(a->value, a->key, PagedListModel::PageRows) : QList<ListLoader::Statement>{};
        });
    line("(3) jump to the middle, anchors read", jump.first, jump.second);
    if (jumpsMissed > 0)
        std::printf("    jumps that did not reach the middle: %d\n", jumpsMissed);

    KeysetQuery byCard = all;
    TKlient::SortClients(byCard, QStringLiteral("KARTA"), false);
    const auto resort = timing::measurePair(
        [&] {
            emit w.clientsGrid->horizontalHeader()->sectionClicked(0);
            paint();
        },
        [&] { bare(dm, firstPage(byCard)); }, runs, settled);
    line("(4) re-sort by card (header click), first screen", resort.first, resort.second);
    // Back to the order by name.
    while (w.clients->sortField() != QLatin1String("NAME") || w.clients->sortDescending())
        emit w.clientsGrid->horizontalHeader()->sectionClicked(1);
    settled();

    const auto byNameSearch = [&](const QString &name, const QString &card, const char *what) {
        const KeysetQuery q = TKlient::ClientsQuery('%' + name + '%', '%' + card + '%');
        const auto f = timing::measurePair(
            [&] {
                search(name, card);
                w.findClients();
                paint();
            },
            [&] { bare(dm, firstPage(q)); }, runs, settled);
        line(what, f.first, f.second);
        std::printf("    rows: %d\n", w.KlientModel->rowCount());
    };
    byNameSearch(QStringLiteral("иван"), QString(), "(5) search by name \"иван\", first screen");
    const QString oneCard = dm.scalar(QStringLiteral("select max(KARTA) from KLIENT")).toString().mid(1);
    byNameSearch(QString(), oneCard, "(6) search inside the card numbers, few rows");
    search(QString(), QString());
    w.findClients();
    settled();

    const auto walk = timing::measurePair(
        [&] {
            KeysetWalk k(dm.Klient, all);
            while (k.next())
                for (const char *f : {"KARTA", "NAME", "ADR", "MOBTEL", "DOMTEL", "EMAIL", "PRIM"})
                    (void)k.value(QLatin1String(f));
        },
        [&] {
            bare(dm, {{QStringLiteral("select %1 from KLIENT order by NAME, KOD").arg(all.columns), {}}});
        },
        1);
    line("(7) export walk, the whole list by pages", walk.first, walk.second);

    // The list shown, scrolled through from top to bottom at 40 places.
    for (int i = 0; i <= 40; ++i) {
        w.clientsGrid->scrollTo(w.KlientModel->index(int(qint64(total - 1) * i / 40), 0), QAbstractItemView::PositionAtTop);
        paint();
    }
    std::printf("memory: VmRSS %ld kB with the window shown and scrolled through; VmHWM %ld kB; pages held %d\n",
                timing::procStatusKb("VmRSS"), timing::procStatusKb("VmHWM"), w.KlientModel->pagesHeld());
    if (!w.KlientModel->readError().isEmpty())
        std::printf("read error: %s\n", qPrintable(w.KlientModel->readError()));
}
} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone(); // as the program does
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-lists PATH [--window]\n");
        return 2;
    }
    const bool windowOnly = argc > 2 && QByteArray(argv[2]) == "--window";
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        if (windowOnly) {
            clientsWindow(dm);
            return 0;
        }
        long listRows = 0, loadedRows = 0;
        const timing::Figures bareList = timing::measure(
            [&] { listRows = bare(dm, {{dm.Klient.SelectSQL, {{"NAME", QString("%")}, {"KARTA", QString("%")}}}}); }, 5);
        const timing::Figures load = timing::measure(
            [&] {
                dm.Klient.setParam("NAME", "%");
                dm.Klient.setParam("KARTA", "%");
                dm.Klient.open();
                loadedRows = dm.Klient.rowCount();
            },
            5);
        std::printf("%-44s %7s %9s %9s\n", "measurement", "rows", "min ms", "median ms");
        std::printf("%-44s %7ld %9.1f %9.1f\n", "(a) client list select, fetched", listRows, bareList.min,
                    bareList.median);
        std::printf("%-44s %7ld %9.1f %9.1f\n", "(b) DM.Klient loaded as the program does", loadedRows, load.min,
                    load.median);
        const double ratio = load.median / bareList.median;
        std::printf("(b)/(a): median %.2f, min %.2f   target <= 1.5: %s\n", ratio, load.min / bareList.min,
                    ratio <= 1.5 ? "met" : "MISSED");

        std::printf("\n%-44s %7s %9s %9s %9s\n", "goods list, state filter", "rows", "bare ms", "loaded ms", "ratio");
        const char *const states[] = {"Все", "Доступные для заказа", "В резерве", "В прокате", "В ремонте", "Списан",
                                      "Продан"};
        bool met = true;
        for (int s = 0; s < int(std::size(states)); ++s) {
            TDM::TovarFilter f;
            f.state = s;
            long goodsRows = 0;
            const timing::Figures goodsBare =
                timing::measure([&] { bare(dm, {{TDM::TovarFilterSQL(f), TDM::TovarParams(f)}}); }, 11);
            const timing::Figures goodsLoad = timing::measure(
                [&] {
                    dm.OpenTovar(f);
                    goodsRows = dm.Tovar.rowCount();
                },
                11);
            const double r = goodsLoad.median / goodsBare.median;
            met = met && r <= 1.5;
            std::printf("%s %7ld %9.1f %9.1f %9.2f\n",
                        QString::fromUtf8(states[s]).leftJustified(44).toLocal8Bit().constData(),
                        goodsRows, goodsBare.median, goodsLoad.median, r);
        }
        std::printf("goods (loaded)/(bare) medians, target <= 1.5: %s\n", met ? "met" : "MISSED");
        dm.Klient.close();
        dm.Tovar.close();
        clientsWindow(dm);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
