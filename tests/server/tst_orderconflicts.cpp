// Two workstations on one order through the suite's Firebird server: each changes the same field (a goods line's
// count) 200 times in turn, the one that saves second always with the other's change unseen. Both workstations are
// data modules of their own on the server, driven from this process one after the other, so that every round meets
// the other's committed change: no update is lost without the difference shown, the stored value is the chosen one
// every time, and each save that changed the order is on record with its workstation's user.
#include "core/config.h"
#include "core/session.h"
#include "data/history.h"
#include "data/orderchanges.h"
#include "data/ordersave.h"
#include "shoprows.h"
#include "testdb.h"
#include "testserver.h"

#include <QtTest>

using ordersave::EditedOrder;

namespace {

// A workstation of the two, with its operator logged in.
class LoggedIn : public Workstation {
public:
    LoggedIn(TDM &dm, const QString &login) : Workstation(dm) { Session::logIn({1, login, login}, TPRAVA()); }
};

int storedOrder(TDM &dm)
{
    return shoprows::storedOrder(dm, {.client = QStringLiteral("Общий клиент"),
                                      .item = QStringLiteral("Общий товар"),
                                      .units = 1000,
                                      .from = QDateTime(QDate(2030, 1, 10), QTime(10, 0))});
}

} // namespace

class TstOrderConflicts : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { Session::clear(); }

    void sameFieldInTurn()
    {
        QString why;
        const QString host = testserver::host(&why);
        QVERIFY2(!host.isEmpty(), qPrintable(why));
        TestDb db(TestDb::Source::Template, false);
        QVERIFY(db.ok());
        const QString database = host + ':' + db.path();
        const auto settings = config::AppSettings::load(db.dir());
        TDM dmA, dmB;
        dmA.Connect(database, settings.dbUser, settings.dbPassword);
        dmB.Connect(database, settings.dbUser, settings.dbPassword);
        int kod = 0;
        {
            LoggedIn w(dmA, QStringLiteral("wsA"));
            kod = storedOrder(dmA);
        }

        const int rounds = 200;
        int keptMine = 0;
        for (int i = 0; i < rounds; ++i) {
            // The workstations take turns at saving first.
            TDM &firstDm = i % 2 ? dmB : dmA, &secondDm = i % 2 ? dmA : dmB;
            const QString firstUser = i % 2 ? "wsB" : "wsA", secondUser = i % 2 ? "wsA" : "wsB";
            EditedOrder first, second;
            {
                LoggedIn w(firstDm, firstUser);
                first = ordersave::load(kod);
            }
            {
                LoggedIn w(secondDm, secondUser);
                second = ordersave::load(kod);
            }
            const int opened = first.order.goods[0].ZAKCOUNT;
            const int theirs = opened % 20 + 1, mine = opened % 20 + 2;
            {
                LoggedIn w(firstDm, firstUser);
                first.order.goods[0].ZAKCOUNT = theirs;
                ordersave::save(first); // nothing changed since it loaded: no question
            }
            const bool keepMine = i % 3 != 0;
            QVector<orderchanges::Difference> shown;
            {
                LoggedIn w(secondDm, secondUser);
                second.order.goods[0].ZAKCOUNT = mine;
                ordersave::save(second, {}, [&](QVector<orderchanges::Difference> &d) {
                    shown = d;
                    for (auto &x : d)
                        x.keepMine = keepMine;
                    return true;
                });
            }
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].field, QStringLiteral("Количество"));
            QCOMPARE(shown[0].opened, QString::number(opened));
            QCOMPARE(shown[0].theirs, QString::number(theirs));
            QCOMPARE(shown[0].mine, QString::number(mine));
            const int stored =
                dmA.scalar("select ZAKCOUNT from ZAKTOV where KODZAK=:K", {{"K", kod}}).toInt();
            QCOMPARE(stored, keepMine ? mine : theirs);
            const auto newest = history::orderHistory(dmA, kod).first();
            QCOMPARE(newest.USR, keepMine ? secondUser : firstUser);
            QVERIFY(newest.WHAT.endsWith(QStringLiteral("Количество: %1 -> %2")
                                             .arg(keepMine ? theirs : opened)
                                             .arg(keepMine ? mine : theirs)));
            keptMine += keepMine ? 1 : 0;
        }
        // One record for the order made, one per first save, one per second save that kept its value.
        QCOMPARE(history::orderHistory(dmA, kod).size(), 1 + rounds + keptMine);
        qInfo("rounds: %d, units run again after a conflict: %d and %d", rounds, dmA.unitRetries(),
              dmB.unitRetries());
    }
};

QTEST_GUILESS_MAIN(TstOrderConflicts)
#include "tst_orderconflicts.moc"
