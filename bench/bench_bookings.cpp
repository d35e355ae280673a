// velmora-bench-bookings PATH [RUNS]: the units free over a period with their conflicts, and the booking calendar,
// for a busy goods item of the large shop.
//   free over a period: bookings::read (one query) and availability::freeOver, as the goods line dialog does when an
//                       item is chosen, for an item with 200 lines (40 of them open, spread over three months);
//   calendar:           TBookingCalendar on that item for three months: read, laid out and painted once (the window
//                       grabbed to an image), as a person opening it waits for it.
// The database is changed (the lines are added): use a copy.
#include "core/clock.h"
#include "core/config.h"
#include "data/bookings.h"
#include "data/dm.h"
#include "data/schema.h"
#include "catalogues/bookingcalendar.h"
#include "timing.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using timing::Figures;
using timing::measure;

namespace {

// Gives the item 200 lines: the ones it has, then returned lines in the past and 40 open lines (reserved and on
// hire) spread over the next three months, each in an order of its own client.
void makeBusy(TDM &dm, int kodTov)
{
    const int have = dm.scalar(QStringLiteral("select count(*) from ZAKTOV where KODTOV=:T"), {{"T", kodTov}}).toInt();
    const int client = dm.scalar(QStringLiteral("select min(KOD) from KLIENT")).toInt();
    const QDateTime now = Clock::now();
    dm.runUnit([&] {
        int open = static_cast<int>(dm.scalar(QStringLiteral("select count(*) from ZAKTOV where KODTOV=:T and TIP in "
                                                             "(1, 2)"),
                                              {{"T", kodTov}})
                                        .toInt());
        for (int i = have; i < 200; ++i) {
            const bool isOpen = open < 40;
            const QDateTime from = isOpen ? now.addSecs(qint64(open) * 2 * 86400 + 3600) : now.addDays(-400 + i);
            const int zak = dm.NewKod2(QStringLiteral("ZAKAZ_ID"));
            dm.exec(QStringLiteral("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, :K, "
                                   "1, 0, :D, :C, 0, 0)"),
                    {{"K", zak}, {"D", from}, {"C", client}});
            dm.exec(QStringLiteral("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) values "
                                   "(next value for ZAKTOV_ID, :Z, :T, :TIP, :A, :B, 1)"),
                    {{"Z", zak}, {"T", kodTov}, {"TIP", isOpen ? (open % 2 ? 1 : 2) : 3}, {"A", from},
                     {"B", from.addDays(1)}});
            if (isOpen)
                ++open;
        }
        dm.exec(QStringLiteral("update TOV set COUNTTOVAR = COUNTTOVAR + 5 where KOD=:T"), {{"T", kodTov}});
    });
}

} // namespace

int main(int argc, char **argv)
{
    config::PinLocalTimeZone();
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: velmora-bench-bookings PATH [RUNS]\n");
        return 2;
    }
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 51;
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    TDM dm;
    DM = &dm;
    try {
        dm.Connect(path, settings.dbUser, settings.dbPassword);
        schema::UpgradeSchema(dm); // a shop made by an older build gets the columns and indexes it lacks
        // The item with the most lines.
        const int kodTov = dm.scalar(QStringLiteral("select first 1 KODTOV from ZAKTOV group by KODTOV "
                                                    "order by count(*) desc"))
                               .toInt();
        makeBusy(dm, kodTov);
        const int lines =
            dm.scalar(QStringLiteral("select count(*) from ZAKTOV where KODTOV=:T"), {{"T", kodTov}}).toInt();
        const int open = dm.scalar(QStringLiteral("select count(*) from ZAKTOV where KODTOV=:T and TIP in (1, 2)"),
                                   {{"T", kodTov}})
                             .toInt();
        const QDateTime from = Clock::now().addDays(10), to = from.addDays(3);

        int conflicts = 0;
        const Figures free = measure(
            [&] {
                const auto item = bookings::read(kodTov, 0);
                conflicts = static_cast<int>(
                    availability::freeOver(item->stock, item->lines, {}, 0, from, to, Clock::now()).conflicts.size());
            },
            runs);

        const Figures calendar = measure(
            [&] {
                TBookingCalendar w(kodTov);
                w.rangeCombo->setCurrentIndex(2); // three months
                w.resize(1000, 560);
                w.load();
                w.grab(); // laid out and painted once
            },
            std::max(5, runs / 5));

        std::printf("%s: item %d with %d lines (%d open)\n\n", qPrintable(path), kodTov, lines, open);
        std::printf("%-52s %10s %10s\n", "ms", "min", "median");
        std::printf("%-52s %10.3f %10.3f   (%d conflicts)\n", "free over a period: read + freeOver", free.min,
                    free.median, conflicts);
        std::printf("%-52s %10.3f %10.3f\n", "calendar, three months: read, layout, first paint", calendar.min,
                    calendar.median);
    } catch (const DbError &e) {
        std::fprintf(stderr, "%s\n", qPrintable(e.text()));
        return 1;
    }
    return 0;
}
