// velmora-bench-pagedlist PATH [RUNS]: the orders list as a window over its query (PagedListModel in a grid shown
// off screen) on a large database (see velmora-gen-shop; brought up to date first), each figure beside the engine's
// own cost of the same statements run through the QIBASE driver with every value read:
//   (1) first screen: the query set (newest first) and the rows of one screen painted;
//   (2) the next screen after (1) (a page read on from the one before);
//   (3) the anchors read in the background (ListLoader, every sort value and key of the list, an anchor kept every
//       page): the time until the count and the anchors are there, beside the engine's count alone;
//   (4) jump to the middle with the anchors: the grid scrolled to the middle of the list and painted;
//   (5) jump to the middle before the anchors have come (a step over the rows before it);
//   (6) re-sort by the client's name: the query set sorted by KLNTNAME and the first screen painted;
//   (7) jump to the middle of the list sorted by name, with its anchors.
// One warm-up, then RUNS runs (default 5) of each pair, taken in turn; min and median. Then VmRSS and VmHWM with
// the list shown and scrolled through.
#include "core/config.h"
#include "data/dm.h"
#include "data/schema.h"
#include "enginecost.h"
#include "timing.h"
#include "ui/pagedmodel.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <chrono>
#include <cstdio>

namespace {
using enginecost::bare;

// Paints the rows the grid shows now (as a repaint asks every visible cell for its text and colours).
void paint(QTableView &view)
{
    view.viewport()->repaint();
}

void line(const char *what, const timing::Figures &mine, const timing::Figures &engine)
{
    std::printf("%-44s %9.1f %9.1f %9.1f %9.1f %7.2f\n", what, mine.min, mine.median, engine.min, engine.median,
                mine.median / std::max(engine.median, 0.001));
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-pagedlist PATH [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        const long rssStart = timing::procStatusKb("VmRSS");
        PagedListModel model(dm.Zakaz, {{"№", "NUM", 59, DataSetModel::Format::Integer},
                                        {"Дата", "DAT", 88, DataSetModel::Format::Date},
                                        {"Клиент", "KLNTNAME", 227, DataSetModel::Format::Text},
                                        {"Телефон", "KLNTTEL", 123, DataSetModel::Format::Text},
                                        {"Аренда с", "PEROT", 105, DataSetModel::Format::DateTime},
                                        {"Аренда по", "PERDO", 103, DataSetModel::Format::DateTime},
                                        {"Сумма", "SUMITOG", 79, DataSetModel::Format::Money},
                                        {"Долг", "SUMOST", 71, DataSetModel::Format::Money}});
        QTableView view;
        view.setModel(&model);
        view.resize(1200, 800);
        view.show();
        QCoreApplication::processEvents();

        const auto upgradeStart = std::chrono::steady_clock::now();
        const int steps = schema::UpgradeSchema(dm);
        std::printf("schema upgrade: %d steps, %.1f s\n", steps,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - upgradeStart).count());

        const KeysetQuery newest = TDM::ZakazKeyset(TDM::ZakazFilter{});
        KeysetQuery byName = newest;
        TDM::SortZakazKeyset(byName, QStringLiteral("KLNTNAME"), false);
        const int total = dm.scalar(newest.count().sql, newest.count().params).toInt();
        const int screen = view.verticalHeader()->defaultSectionSize() > 0
                               ? view.viewport()->height() / view.verticalHeader()->defaultSectionSize() + 1
                               : 40;
        std::printf("orders listed: %d, rows on a screen: %d, page %d rows, at most %d pages held\n\n", total, screen,
                    PagedListModel::PageRows, PagedListModel::MaxPages);
        std::printf("%-44s %9s %9s %9s %9s %7s\n", "measurement (ms)", "min", "median", "eng min", "eng med", "ratio");

        // The query set afresh and shown at its top; with `anchored`, the anchors read as the owner reads them.
        ListLoader loader;
        QObject::connect(&loader, &ListLoader::rowsArrived, &model,
                         [&](int, const RowBatch &batch) { model.addAnchorRows(batch); });
        const auto show = [&](const KeysetQuery &q, bool anchored) {
            model.setQuery(q);
            view.scrollToTop();
            paint(view);
            if (anchored) {
                loader.wait(loader.start(dm.loaderTarget(), {model.anchorStatement()}));
                model.anchorsDone();
            } else {
                model.setTotal(total);
            }
            QCoreApplication::processEvents(); // the grid lays out the new row count
        };
        int jumpsMissed = 0; // jumps after which the grid's top row is not the middle one
        const auto jumpToMiddle = [&] {
            view.scrollTo(model.index(total / 2, 0), QAbstractItemView::PositionAtTop);
            paint(view);
            jumpsMissed += view.rowAt(0) != total / 2;
        };
        // The page the middle row is on, read on from the anchor before it.
        const auto anchorPage = [&](const KeysetQuery &q) {
            const int page = total / 2 / PagedListModel::PageRows;
            const KeysetAnchors::Anchor *a = model.anchors().at(page - 1);
            return a ? q.page(a->value, a->key, PagedListModel::PageRows) : QList<ListLoader::Statement>{};
        };

        const auto first = timing::measurePair(
            [&] {
                model.setQuery(newest);
                view.scrollToTop();
                paint(view);
            },
            [&] { bare(dm, newest.page(QVariant(), QVariant(), PagedListModel::PageRows)); }, runs);
        line("(1) first screen, newest first", first.first, first.second);

        QVariant lastValue, lastKey;
        const auto next = timing::measurePair(
            [&] {
                view.scrollTo(model.index(PagedListModel::PageRows, 0), QAbstractItemView::PositionAtTop);
                paint(view);
            },
            [&] { bare(dm, newest.page(lastValue, lastKey, PagedListModel::PageRows)); }, runs,
            [&] {
                show(newest, false);
                lastValue = model.value(PagedListModel::PageRows - 1, QStringLiteral("DAT"));
                lastKey = model.value(PagedListModel::PageRows - 1, QStringLiteral("KOD"));
            });
        line("(2) next screen (page read on)", next.first, next.second);

        const auto anchors = timing::measurePair([&] { show(newest, true); }, [&] { bare(dm, {newest.count()}); }, runs);
        line("(3) count and anchors (background)", anchors.first, anchors.second);
        std::printf("    anchors: %d for %d rows\n", model.anchors().count(), model.anchors().rows());

        QList<ListLoader::Statement> middlePage;
        const auto jump = timing::measurePair(jumpToMiddle, [&] { bare(dm, middlePage); }, runs, [&] {
            show(newest, true);
            middlePage = anchorPage(newest);
        });
        line("(4) jump to the middle, anchors read", jump.first, jump.second);

        const auto stepJump = timing::measurePair(
            jumpToMiddle,
            [&] {
                const int middle = total / 2;
                bare(dm, {newest.atOffset(middle - middle % PagedListModel::PageRows, PagedListModel::PageRows)});
            },
            runs, [&] { show(newest, false); });
        line("(5) jump to the middle, before the anchors", stepJump.first, stepJump.second);


        const auto resort = timing::measurePair(
            [&] {
                model.setQuery(byName);
                view.scrollToTop();
                paint(view);
            },
            [&] { bare(dm, byName.page(QVariant(), QVariant(), PagedListModel::PageRows)); }, runs);
        line("(6) re-sort by client name, first screen", resort.first, resort.second);

        const auto nameAnchors = timing::measure([&] { show(byName, true); }, runs);
        std::printf("%-44s %9.1f %9.1f\n", "    count and anchors by name (background)", nameAnchors.min,
                    nameAnchors.median);
        const auto nameJump = timing::measurePair(jumpToMiddle, [&] { bare(dm, middlePage); }, runs, [&] {
            show(byName, true);
            middlePage = anchorPage(byName);
        });
        line("(7) jump to the middle by name, anchors read", nameJump.first, nameJump.second);
        if (jumpsMissed > 0)
            std::printf("jumps that did not reach the middle: %d\n", jumpsMissed);

        // The list shown with its anchors, scrolled through from top to bottom in steps of a screen at 40 places.
        show(newest, true);
        for (int i = 0; i <= 40; ++i) {
            view.scrollTo(model.index(int(qint64(total - 1) * i / 40), 0), QAbstractItemView::PositionAtTop);
            paint(view);
        }
        std::printf("\nmemory: VmRSS %ld kB after connecting, %ld kB with the list shown; VmHWM %ld kB; pages held %d\n",
                    rssStart, timing::procStatusKb("VmRSS"), timing::procStatusKb("VmHWM"), model.pagesHeld());
        if (!model.readError().isEmpty())
            std::printf("read error: %s\n", qPrintable(model.readError()));
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
