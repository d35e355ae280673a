// velmora-bench-pagedlist PATH [RUNS]: the orders list as a window over its query (PagedListModel in a grid shown
// off screen) on a large database (see velmora-gen-shop), each figure beside the engine's own cost of the same
// statements run through the QIBASE driver with every value read:
//   (1) first screen: the query set (newest first) and the rows of one screen painted;
//   (2) jump to the middle: the grid scrolled to the middle of the list and painted;
//   (3) re-sort by the client's name: the query set sorted by KLNTNAME and the first screen painted;
//   (4) the next screen after (1) (a page read on from the one before);
//   (5) the count of the list (read in the background; the scroll range until it comes is the rows read so far).
// One warm-up, then RUNS runs (default 5) of each pair, taken in turn; min and median. Then VmRSS and VmHWM with
// the list shown.
#include "core/config.h"
#include "data/dm.h"
#include "timing.h"
#include "ui/pagedmodel.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTableView>
#include <cstdio>

namespace {

// The statements run through the driver, every value of every row read; returns the rows.
long bare(TDM &dm, const QList<ListLoader::Statement> &statements)
{
    long rows = 0;
    for (const ListLoader::Statement &st : statements) {
        QSqlQuery q = dm.prepare(st.sql);
        dm.bindAll(q, st.params);
        dm.execPrepared(q, QStringLiteral("bare"));
        const int n = q.record().count();
        while (q.next()) {
            for (int i = 0; i < n; ++i)
                (void)q.value(i);
            ++rows;
        }
    }
    return rows;
}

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

        const auto first = timing::measurePair(
            [&] {
                model.setQuery(newest);
                view.scrollToTop();
                paint(view);
            },
            [&] { bare(dm, newest.page(QVariant(), QVariant(), PagedListModel::PageRows)); }, runs);
        line("(1) first screen, newest first", first.first, first.second);

        const int middle = total / 2;
        const auto jump = timing::measurePair(
            [&] {
                view.scrollTo(model.index(middle, 0), QAbstractItemView::PositionAtTop);
                paint(view);
            },
            [&] { bare(dm, {newest.atOffset(middle - middle % PagedListModel::PageRows, PagedListModel::PageRows)}); },
            runs,
            [&] {
                model.setQuery(newest);
                model.setTotal(total);
                view.scrollToTop();
                paint(view);
            });
        line("(2) jump to the middle", jump.first, jump.second);

        const auto resort = timing::measurePair(
            [&] {
                model.setQuery(byName);
                view.scrollToTop();
                paint(view);
            },
            [&] { bare(dm, byName.page(QVariant(), QVariant(), PagedListModel::PageRows)); }, runs);
        line("(3) re-sort by client name, first screen", resort.first, resort.second);

        QVariant lastValue, lastKey;
        const auto next = timing::measurePair(
            [&] {
                view.scrollTo(model.index(PagedListModel::PageRows, 0), QAbstractItemView::PositionAtTop);
                paint(view);
            },
            [&] { bare(dm, newest.page(lastValue, lastKey, PagedListModel::PageRows)); }, runs,
            [&] {
                model.setQuery(newest);
                model.setTotal(total);
                view.scrollToTop();
                paint(view);
                lastValue = model.value(PagedListModel::PageRows - 1, QStringLiteral("DAT"));
                lastKey = model.value(PagedListModel::PageRows - 1, QStringLiteral("KOD"));
            });
        line("(4) next screen (page read on)", next.first, next.second);

        const auto count = timing::measure([&] { bare(dm, {newest.count()}); }, runs);
        std::printf("%-44s %9.1f %9.1f   (background, the engine alone)\n", "(5) count of the list", count.min,
                    count.median);

        // The list shown, scrolled through from top to bottom in steps of a screen at 40 places.
        model.setQuery(newest);
        model.setTotal(total);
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
