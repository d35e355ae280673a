// velmora-test-workstation: one workstation of the multi-workstation tests, in a process of its own.
//   add DATABASE COUNT PREFIX   adds COUNT clients and COUNT goods items through their editors, as an operator
//                               would (new card, type a name, "Принять"), alternating; every message the program
//                               shows is printed and makes the exit code 3
//   orders DATABASE COUNT PREFIX saves COUNT new orders (a client, one hire line of one of the three goods items
//                               whose names start with "Общий", one payment), as the order editor's save does;
//                               prints "saved N" after each; a save refused because another workstation kept
//                               the rows is counted and goes on ("refused N" at the end)
//   hold-unit DATABASE          starts a unit that adds clients and moves the card counter, prints "in unit" and
//                               waits inside it until it is killed
//   hold-reminders DATABASE     takes the lock of the reminders' run ("Напомнить всем"), prints "holding reminders"
//                               (or "reminders busy" when another run holds it) and waits until it is killed
//   backup DATABASE FOLDER      makes a backup of DATABASE (a path) in FOLDER as the program does; prints "writing data"
//                               once it writes the first table's rows and waits there until it is killed
// DATABASE is a path (embedded engine) or host:path (server). Exit codes: 0 done, 2 usage, 3 messages shown,
// 4 a database error.
#include "catalogues/klientrec.h"
#include "core/clock.h"
#include "catalogues/tovrec.h"
#include "core/config.h"
#include "core/session.h"
#include "data/backup.h"
#include "data/dm.h"
#include "data/ordersave.h"
#include "reportwindows/reminders.h"
#include "ui/messages.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <cstdio>

namespace {

class PrintingMessages : public Messages::Handler {
public:
    int shown = 0;
    bool show(Messages::Kind, const QString &caption, const QString &text, Messages::Buttons) override
    {
        ++shown;
        std::fprintf(stderr, "message: %s: %s\n", qPrintable(caption), qPrintable(text));
        return false;
    }
};

int addThroughEditors(int count, const QString &prefix, PrintingMessages &messages)
{
    for (int i = 0; i < count && messages.shown == 0; ++i) {
        TKlientRec client;
        client.NewClient();
        client.nameEdit->setText(QStringLiteral("%1 клиент %2").arg(prefix).arg(i));
        client.saveButton->click();

        TTovRec goods;
        goods.NewTov();
        goods.startEditing();
        goods.nameEdit->setText(QStringLiteral("%1 товар %2").arg(prefix).arg(i));
        goods.saveButton->click();
    }
    return messages.shown == 0 ? 0 : 3;
}

int saveOrders(int count, const QString &prefix)
{
    const auto items = DM->select("select KOD from TOV where NAZV starting with 'Общий' order by KOD");
    const int client = DM->scalar("select min(KOD) from KLIENT").toInt();
    if (items.isEmpty() || client == 0) {
        std::fprintf(stderr, "no shared goods items or client\n");
        return 4;
    }
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        ordersave::EditedOrder order = ordersave::newOrder();
        order.KLNT.Kod = client;
        order.header.ZALPRIM = prefix;
        rental::TTovar line;
        line.KODTOV = items[i % items.size()][0].toInt();
        line.TIP = 2;
        line.PEROT = order.header.PEROT;
        line.PERDO = order.header.PEROT.addDays(1);
        line.SUMPROK = line.SUMITOG = 100;
        order.order.goods << line;
        rental::TKASSA pay;
        pay.KODKL = client;
        pay.DAT = order.header.DAT;
        pay.SUMMA = 40;
        pay.PRIM = prefix;
        order.order.cash << pay;
        try {
            ordersave::save(order);
            std::printf("saved %d\n", i + 1);
            std::fflush(stdout);
        } catch (const DbError &e) {
            if (!e.conflict())
                throw;
            ++refused;
        }
    }
    std::printf("refused %d\n", refused);
    return 0;
}

[[noreturn]] void holdUnit()
{
    DM->runUnit([] {
        for (int i = 0; i < 20; ++i)
            DM->Klient.insertRecord({{"KOD", DM->Klient.NewKey()}, {"NAME", QStringLiteral("Незавершённый %1").arg(i)}});
        DM->lockRow(QStringLiteral("NASTR"), 1);
        DM->exec("update NASTR set KARTA='HALF-DONE' where KOD=1");
        std::printf("in unit\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    });
    std::abort(); // never reached: the process is killed inside the unit
}

[[noreturn]] void holdReminders()
{
    reminders::RunLock lock;
    std::printf(lock.held() ? "holding reminders\n" : "reminders busy\n");
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

[[noreturn]] void backupUntilKilled(const QString &database, const QString &folder,
                                    const config::AppSettings &settings)
{
    backup::makeBackup(database, folder, Clock::now(), settings, [](double done, const QString &) {
        if (done <= 0)
            return;
        std::printf("writing data\n");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    });
    std::fputs("the backup ended before it was killed\n", stderr);
    std::exit(4);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2 || ((args[0] == "add" || args[0] == "orders") && args.size() != 4)
        || (args[0] == "backup" && args.size() != 3)) {
        std::fputs("usage: velmora-test-workstation add|orders DATABASE COUNT PREFIX | hold-unit|hold-reminders DATABASE"
                   " | backup DATABASE FOLDER\n",
                   stderr);
        return 2;
    }
    const auto settings = config::AppSettings::load(QCoreApplication::applicationDirPath() + '/');
    if (args[0] == "backup") {
        try {
            backupUntilKilled(args[1], args[2], settings);
        } catch (const DbError &e) {
            std::fprintf(stderr, "database error: %s\n", qPrintable(e.text()));
            return 4;
        }
    }
    TDM dm;
    DM = &dm;
    PrintingMessages messages;
    Messages::setHandler(&messages);
    TPRAVA all;
    for (const QString &f : TPRAVA::fieldNames())
        *all.field(f) = 2;
    Session::setRights(all);
    try {
        dm.Connect(args[1], settings.dbUser, settings.dbPassword);
        if (args[0] == "add") {
            const int code = addThroughEditors(args[2].toInt(), args[3], messages);
            std::printf("units run again after a conflict: %d, most attempts of one unit: %d\n", dm.unitRetries(),
                        dm.maxUnitAttempt());
            return code;
        }
        if (args[0] == "orders")
            return saveOrders(args[2].toInt(), args[3]);
        if (args[0] == "hold-unit")
            holdUnit();
        if (args[0] == "hold-reminders")
            holdReminders();
    } catch (const DbError &e) {
        std::fprintf(stderr, "database error: %s\n", qPrintable(e.text()));
        return 4;
    }
    return 2;
}
