// Fields changed by the editor and by another workstation since the order was loaded: the model that finds them and
// takes the operator's choices, and the save that stops before writing, asks outside its unit and goes on with the
// choice. Fields only one side changed merge without a question.
#include "core/clock.h"
#include "data/orderchanges.h"
#include "data/ordersave.h"
#include "shoprows.h"
#include "testdb.h"

#include <QtTest>
#include <functional>

using orderchanges::Difference;
using ordersave::EditedOrder;
using ordersave::Loaded;

namespace {

const QDateTime kStart(QDate(2025, 6, 11), QTime(10, 0));

// An order as loaded: one goods line (KOD 11), one service line (KOD 21).
EditedOrder opened()
{
    EditedOrder o;
    o.header.KOD = 5;
    o.header.NUM = 5;
    o.header.TIP = 1;
    o.header.DAT = kStart;
    o.header.PEROT = kStart;
    o.header.PERDO = kStart.addDays(2);
    o.KLNT.Kod = 9;
    rental::TTovar l;
    l.KOD = 11;
    l.KODTOV = 3;
    l.TIP = 1;
    l.ZAKCOUNT = 1;
    l.PEROT = kStart;
    l.PERDO = kStart.addDays(2);
    l.SUMPROK = l.SUMITOG = 1000;
    o.order.goods << l;
    rental::TUslug u;
    u.KOD = 21;
    u.KODUSL = 4;
    u.DAT = kStart;
    u.KOL = 1;
    u.CENA = u.SUMUSL = u.SUMITOG = 300;
    o.order.services << u;
    o.goods.insert(3, {QStringLiteral("Байдарка"), QString(), 0});
    o.services.insert(4, QStringLiteral("Доставка"));
    o.loaded = {true, o.header, o.KLNT.Kod, o.order};
    return o;
}

using Change = std::function<void(EditedOrder &)>;

Loaded theirsAfter(const Change &change)
{
    EditedOrder t = opened();
    change(t);
    return {true, t.header, t.KLNT.Kod, t.order};
}

void none(EditedOrder &) {}

// The global data module is this workstation's for the scope.
// A stored order of one line on an item of 100 units.
int storedOrder(TDM &dm)
{
    return shoprows::storedOrder(dm, {.from = kStart, .days = 2, .sum = 1000});
}

} // namespace

class TstOrderChanges : public QObject {
    Q_OBJECT

private slots:
    // Which changes make a difference to settle: the same field changed to different values on both sides.
    void conflicts_data()
    {
        QTest::addColumn<Change>("mine");
        QTest::addColumn<Change>("theirs");
        QTest::addColumn<QString>("found"); // "place / field / opened / theirs / mine", "" for none

        const auto count = [](int n) { return Change([n](EditedOrder &o) { o.order.goods[0].ZAKCOUNT = n; }); };
        const auto note = [](const char *t) { return Change([t](EditedOrder &o) { o.header.ZALPRIM = t; }); };
        QTest::newRow("only mine") << note("мой") << Change(none) << "";
        QTest::newRow("only theirs") << Change(none) << note("их") << "";
        QTest::newRow("both to the same value") << note("тот же") << note("тот же") << "";
        QTest::newRow("different fields of a line")
            << count(2) << Change([](EditedOrder &o) { o.order.goods[0].SKID = 10; }) << "";
        QTest::newRow("a sum follows the others")
            << Change([](EditedOrder &o) { o.order.goods[0].SUMITOG = 1; })
            << Change([](EditedOrder &o) { o.order.goods[0].SUMITOG = 2; }) << "";
        QTest::newRow("header field") << note("мой") << note("их") << "Заказ / Примечание к залогу /  / их / мой";
        QTest::newRow("order state") << Change([](EditedOrder &o) { o.header.TIP = 2; })
                                     << Change([](EditedOrder &o) { o.header.TIP = 4; })
                                     << "Заказ / Общая операция / Резервирование / Продажа / Прокат";
        QTest::newRow("line count") << count(2) << count(3) << "Товар «Байдарка» / Количество / 1 / 3 / 2";
        QTest::newRow("line period") << Change([](EditedOrder &o) { o.order.goods[0].PERDO = kStart.addDays(3); })
                                     << Change([](EditedOrder &o) { o.order.goods[0].PERDO = kStart.addDays(4); })
                                     << "Товар «Байдарка» / Конец срока / 13.06.2025 10:00 / 15.06.2025 10:00 / "
                                        "14.06.2025 10:00";
        QTest::newRow("line price") << Change([](EditedOrder &o) { o.order.goods[0].SUMPROK = 1200; })
                                    << Change([](EditedOrder &o) { o.order.goods[0].SUMPROK = 900.5; })
                                    << "Товар «Байдарка» / Цена / 1000 / 900.5 / 1200";
        QTest::newRow("line discount") << Change([](EditedOrder &o) { o.order.goods[0].SKID = 5; })
                                       << Change([](EditedOrder &o) { o.order.goods[0].SKID = 7; })
                                       << "Товар «Байдарка» / Скидка, % / 0 / 7 / 5";
        QTest::newRow("line state") << Change([](EditedOrder &o) { o.order.goods[0].TIP = 2; })
                                    << Change([](EditedOrder &o) { o.order.goods[0].TIP = 3; })
                                    << "Товар «Байдарка» / Состояние / Резерв / Возвращён / Прокат";
        QTest::newRow("service count") << Change([](EditedOrder &o) { o.order.services[0].KOL = 2; })
                                       << Change([](EditedOrder &o) { o.order.services[0].KOL = 3; })
                                       << "Услуга «Доставка» / Количество / 1 / 3 / 2";
        QTest::newRow("a line removed there") << count(2)
                                              << Change([](EditedOrder &o) { o.order.goods.clear(); }) << "";
    }
    void conflicts()
    {
        QFETCH(Change, mine);
        QFETCH(Change, theirs);
        QFETCH(QString, found);
        EditedOrder m = opened();
        mine(m);
        const QVector<Difference> d = orderchanges::conflicts(m, theirsAfter(theirs));
        QStringList got;
        for (const Difference &x : d)
            got << QStringList{x.place, x.field, x.opened, x.theirs, x.mine}.join(" / ");
        QCOMPARE(got.join('\n'), found);
    }

    // The choice taken: the field counts as loaded with their value; mine stays or becomes theirs; comparing again
    // finds nothing. A line that agrees with theirs again takes their sum.
    void resolve_data()
    {
        QTest::addColumn<bool>("keepMine");
        QTest::newRow("mine") << true;
        QTest::newRow("theirs") << false;
    }
    void resolve()
    {
        QFETCH(bool, keepMine);
        EditedOrder m = opened();
        m.order.goods[0].ZAKCOUNT = 2;
        m.order.goods[0].SUMITOG = 2000;
        m.header.ZALPRIM = QStringLiteral("мой");
        const Loaded t = theirsAfter([](EditedOrder &o) {
            o.order.goods[0].ZAKCOUNT = 3;
            o.order.goods[0].SUMITOG = 3000;
            o.header.ZALPRIM = QStringLiteral("их");
        });
        QVector<Difference> d = orderchanges::conflicts(m, t);
        QCOMPARE(d.size(), 2);
        for (Difference &x : d)
            x.keepMine = keepMine;
        orderchanges::resolve(m, t, d);
        QCOMPARE(m.order.goods[0].ZAKCOUNT, keepMine ? 2 : 3);
        QCOMPARE(m.order.goods[0].SUMITOG, keepMine ? 2000.0 : 3000.0);
        QCOMPARE(m.header.ZALPRIM, keepMine ? QStringLiteral("мой") : QStringLiteral("их"));
        QCOMPARE(m.loaded.order.goods[0].ZAKCOUNT, 3);
        QCOMPARE(m.loaded.header.ZALPRIM, QStringLiteral("их"));
        QVERIFY(orderchanges::conflicts(m, t).isEmpty());
        QCOMPARE(orderchanges::changesCompared(m), keepMine);
    }

    // Two workstations on one order: the second save stops before writing, asks outside its unit with the three
    // values, and stores the value chosen; without an answer nothing is written; a field only one side changed
    // merges without a question.
    void saveStopsAsksAndGoesOn_data()
    {
        QTest::addColumn<int>("answer"); // 0 keep mine, 1 keep theirs, 2 give up, 3 nobody to ask
        QTest::newRow("keep mine") << 0;
        QTest::newRow("keep theirs") << 1;
        QTest::newRow("give up") << 2;
        QTest::newRow("nobody to ask") << 3;
    }
    void saveStopsAsksAndGoesOn()
    {
        QFETCH(int, answer);
        TestDb db;
        QVERIFY2(db.ok(), qPrintable(db.error()));
        TDM other;
        other.Connect(db.path(), TestDb::user(), TestDb::password());
        const int kod = storedOrder(db.dm());

        EditedOrder a = ordersave::load(kod);
        EditedOrder b;
        {
            Workstation w(other);
            b = ordersave::load(kod);
        }
        a.order.goods[0].ZAKCOUNT = 2;
        a.header.ZAL = QStringLiteral("паспорт");
        ordersave::save(a);

        b.order.goods[0].ZAKCOUNT = 3;
        b.header.ZALPRIM = QStringLiteral("от второго");
        QVector<Difference> shown;
        bool askedInUnit = false;
        const ordersave::ResolveConflicts ask = [&](QVector<Difference> &d) {
            askedInUnit = askedInUnit || DM->inUnit();
            shown = d;
            for (Difference &x : d)
                x.keepMine = answer == 0;
            return answer < 2;
        };
        {
            Workstation w(other);
            if (answer < 2) {
                ordersave::save(b, {}, answer == 3 ? ordersave::ResolveConflicts() : ask);
            } else {
                QVERIFY_THROWS_EXCEPTION(DbError, ordersave::save(b, {}, answer == 3 ? ordersave::ResolveConflicts()
                                                                                     : ask));
            }
        }
        if (answer == 3)
            QVERIFY(shown.isEmpty());
        else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(shown[0].field, QStringLiteral("Количество"));
            QCOMPARE(shown[0].opened + "/" + shown[0].theirs + "/" + shown[0].mine, QStringLiteral("1/2/3"));
            QVERIFY(!askedInUnit);
        }
        const EditedOrder stored = ordersave::load(kod);
        QCOMPARE(stored.order.goods[0].ZAKCOUNT, answer == 0 ? 3 : 2);
        QCOMPARE(stored.header.ZAL, QStringLiteral("паспорт"));
        QCOMPARE(stored.header.ZALPRIM, answer < 2 ? QStringLiteral("от второго") : QString());
        if (answer < 2)
            QCOMPARE(b.order.goods[0].ZAKCOUNT, answer == 0 ? 3 : 2); // the editor holds what was stored
    }
};

QTEST_GUILESS_MAIN(TstOrderChanges)
#include "tst_orderchanges.moc"
