/*
 * Checks the stock rules of a goods item: each state's column name and counter slot, the free-unit
 * sum, how balance() reconciles what the operator typed, which state a one-unit item is in, and
 * what toStore() writes. Rows are written as flat int lists, total first and then the five counted
 * states, and the helpers counters() and list() convert them to and from stock::Counters. Every
 * data slot adds columns that its paired slot fetches by the same names, so a renamed column must
 * change in both. balanceIsConsistent backs the table rows with invariants checked over a grid of
 * small inputs.
 */
#include "core/stock.h"

#include <QtTest>

using stock::State;

namespace {

// total, then RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT
stock::Counters counters(const QList<int> &v)
{
    // QList::value returns 0 past the end, so a short list leaves the missing states zero: {4}
    // gives a total of 4 and nothing in any state.
    stock::Counters c;
    c.total = v.value(0);
    // Entry i + 1 of the list goes to slot i, skipping the total at entry 0.
    for (int i = 0; i < 5; ++i)
        c.inState[i] = v.value(i + 1);
    return c;
}

QList<int> list(const stock::Counters &c)
{
    // The inverse of counters(): comparing lists makes a failing QCOMPARE print all six numbers at
    // once.
    QList<int> v{c.total};
    for (int n : c.inState)
        v << n;
    return v;
}

} // namespace

// The goods item's stock counters: what the editor shows while the operator types, and what saving stores.
class TstStock : public QObject {
    Q_OBJECT

private slots:
    void columns_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("column");
        QTest::newRow("in stock") << int(State::InStock) << "NALICHCOUNT";
        QTest::newRow("reserved") << int(State::Reserved) << "RESERVCOUNT";
        QTest::newRow("rented") << int(State::Rented) << "PROCATCOUNT";
        QTest::newRow("repair") << int(State::Repair) << "REMONTCOUNT";
        QTest::newRow("written off") << int(State::WrittenOff) << "SPISANCOUNT";
        QTest::newRow("sold") << int(State::Sold) << "PRODANCOUNT";
    }
    void columns()
    {
        QFETCH(int, state);
        QFETCH(QString, column);
        QCOMPARE(QString::fromLatin1(stock::column(State(state))), column);
        // NALICHCOUNT has no counter slot, so only the five counted states are checked against
        // inState, whose slot is the state's value minus one: Reserved goes to slot 0.
        if (State(state) != State::InStock) {
            // The counter of a state is its column's place among the five.
            stock::Counters c;
            // Writing through operator[] must land in that slot and be the only value summed by
            // inStates().
            c[State(state)] = 7;
            QCOMPARE(c.inState[state - 1], 7);
            QCOMPARE(c.inStates(), 7);
            QCOMPARE(stock::CountedStates[state - 1], State(state));
        }
    }

    void freeUnits_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<int>("inStates");
        QTest::addColumn<int>("free");
        // free() is the total less the sum of the five states; in the second row 9 - 6 = 3.
        QTest::newRow("nothing in a state") << QList<int>{4, 0, 0, 0, 0, 0} << 0 << 4;
        QTest::newRow("some in each state") << QList<int>{9, 1, 2, 1, 1, 1} << 6 << 3;
        QTest::newRow("all taken") << QList<int>{5, 1, 1, 1, 1, 1} << 5 << 0;
        // free() is not clamped: 3 - 4 gives -1. Keeping it at zero or above is balance()'s job.
        QTest::newRow("states hold more than the total") << QList<int>{3, 2, 2, 0, 0, 0} << 4 << -1;
    }
    void freeUnits()
    {
        QFETCH(QList<int>, stored);
        QFETCH(int, inStates);
        QFETCH(int, free);
        QCOMPARE(counters(stored).inStates(), inStates);
        QCOMPARE(counters(stored).free(), free);
    }

    void balance_data()
    {
        QTest::addColumn<QList<int>>("typed");
        QTest::addColumn<int>("changed");
        QTest::addColumn<QList<int>>("expected");
        // free, the total's minimum, the changed state's maximum
        QTest::addColumn<QList<int>>("limits");
        // changed is the state the operator is editing; only that state is ever lowered to fit,
        // the others are only raised from negatives to 0, and the total is raised to hold them.
        const int reserve = int(State::Reserved), rental = int(State::Rented), sold = int(State::Sold);
        // With nothing in a state the total's minimum is still 1, and the changed maximum is 0 +
        // free = 5.
        QTest::newRow("nothing in a state: minimum 1")
            << QList<int>{5, 0, 0, 0, 0, 0} << reserve << QList<int>{5, 0, 0, 0, 0, 0} << QList<int>{5, 1, 5};
        QTest::newRow("reserve raised to the free units")
            << QList<int>{5, 3, 2, 0, 0, 0} << reserve << QList<int>{5, 3, 2, 0, 0, 0} << QList<int>{0, 5, 3};
        // The reserve may hold at most the total minus the other states, 5 - 2 = 3, so the typed 4
        // becomes 3.
        QTest::newRow("reserve beyond the free units is lowered")
            << QList<int>{5, 4, 2, 0, 0, 0} << reserve << QList<int>{5, 3, 2, 0, 0, 0} << QList<int>{0, 5, 3};
        // The same rule for rental: 5 - 2 leaves room for 3 of the typed 9.
        QTest::newRow("rental far too high comes down until it fits")
            << QList<int>{5, 2, 9, 0, 0, 0} << rental << QList<int>{5, 2, 3, 0, 0, 0} << QList<int>{0, 5, 3};
        QTest::newRow("reserve lowered to zero")
            << QList<int>{5, 0, 2, 0, 0, 0} << reserve << QList<int>{5, 0, 2, 0, 0, 0} << QList<int>{3, 2, 3};
        // Here the free units are 8 - 4 = 4, the total cannot go below the 4 units in states, and
        // the reserve could go up to 2 + 4 = 6.
        QTest::newRow("total raised frees units")
            << QList<int>{8, 2, 2, 0, 0, 0} << reserve << QList<int>{8, 2, 2, 0, 0, 0} << QList<int>{4, 4, 6};
        QTest::newRow("every state full")
            << QList<int>{5, 1, 1, 1, 1, 1} << int(State::WrittenOff) << QList<int>{5, 1, 1, 1, 1, 1}
            << QList<int>{0, 5, 1};
        // The other four states hold 4, so sold is cut from 9 to 10 - 4 = 6.
        QTest::newRow("last state lowered past the others")
            << QList<int>{10, 1, 1, 1, 1, 9} << sold << QList<int>{10, 1, 1, 1, 1, 6} << QList<int>{0, 10, 6};
        QTest::newRow("one unit reserved")
            << QList<int>{1, 1, 0, 0, 0, 0} << reserve << QList<int>{1, 1, 0, 0, 0, 0} << QList<int>{0, 1, 1};
        QTest::newRow("negative typed becomes 0")
            << QList<int>{5, -3, 2, 0, 0, 0} << reserve << QList<int>{5, 0, 2, 0, 0, 0} << QList<int>{3, 2, 3};
        QTest::newRow("negative in another state becomes 0")
            << QList<int>{5, 1, -4, 0, 0, 0} << reserve << QList<int>{5, 1, 0, 0, 0, 0} << QList<int>{4, 1, 5};
        // A total below 1 becomes 1, which leaves one free unit when nothing is in a state.
        QTest::newRow("zero total is one unit")
            << QList<int>{0, 0, 0, 0, 0, 0} << reserve << QList<int>{1, 0, 0, 0, 0, 0} << QList<int>{1, 1, 1};
        // The total first becomes 1, then the typed reserve of 2 is cut to 1 - 0 = 1.
        QTest::newRow("negative total is one unit")
            << QList<int>{-5, 2, 0, 0, 0, 0} << reserve << QList<int>{1, 1, 0, 0, 0, 0} << QList<int>{0, 1, 1};
        // Stored counters that exceed the total, as the editor first shows them.
        QTest::newRow("stored too many: the changed state lowered")
            << QList<int>{3, 2, 2, 0, 0, 0} << reserve << QList<int>{3, 1, 2, 0, 0, 0} << QList<int>{0, 3, 1};
        // Rental alone holds 5, more than the total 3; the total rises to 5 and the reserve, the
        // changed state, drops to 5 - 5 = 0.
        QTest::newRow("other states alone exceed the total: it rises to them")
            << QList<int>{3, 1, 5, 0, 0, 0} << reserve << QList<int>{5, 0, 5, 0, 0, 0} << QList<int>{0, 5, 0};
        // The reserve of 5 is not the changed state, so it stays and the total rises from 4 to 5
        // instead; rental has no room left.
        QTest::newRow("an untouched state is never lowered")
            << QList<int>{4, 5, 0, 0, 0, 0} << rental << QList<int>{5, 5, 0, 0, 0, 0} << QList<int>{0, 5, 0};
    }
    void balance()
    {
        QFETCH(QList<int>, typed);
        QFETCH(int, changed);
        QFETCH(QList<int>, expected);
        QFETCH(QList<int>, limits);
        const stock::Balance b = stock::balance(counters(typed), State(changed));
        QCOMPARE(list(b.counters), expected);
        QCOMPARE((QList<int>{b.free, b.totalMinimum, b.changedMaximum}), limits);
        // The reported free count must agree with the balanced counters themselves, not only with
        // the table.
        QCOMPARE(b.free, b.counters.free());
    }

    // Over every small combination: what the editor shows is consistent and stays as it is when shown again.
    void balanceIsConsistent()
    {
        // The ranges run below zero and above the total so every clamping path is taken: 6 totals
        // x 5 states x 9 typed values x 7 values of the next state, 1890 cases.
        for (int total = -1; total <= 4; ++total)
            for (int changed = 1; changed <= 5; ++changed)
                for (int mine = -2; mine <= 6; ++mine)
                    for (int other = -1; other <= 5; ++other) {
                        stock::Counters typed;
                        typed.total = total;
                        typed[State(changed)] = mine;
                        typed[State(changed % 5 + 1)] = other; // the next state, the last one wraps to reserve
                        const stock::Balance b = stock::balance(typed, State(changed));
                        // Names the case in every failure message so a failing combination can be
                        // rerun by hand.
                        const QString at = QString("total %1, state %2 = %3, state %4 = %5")
                                               .arg(total)
                                               .arg(changed)
                                               .arg(mine)
                                               .arg(changed % 5 + 1)
                                               .arg(other);
                        // free stays non-negative after balancing, even though free() alone can go
                        // below zero.
                        QVERIFY2(b.free >= 0, qPrintable(at));
                        // The total never drops below its reported minimum, which is at least 1.
                        QVERIFY2(b.counters.total >= b.totalMinimum && b.totalMinimum >= 1, qPrintable(at));
                        // The changed state can grow by exactly the free units.
                        QVERIFY2(b.changedMaximum == b.counters[State(changed)] + b.free, qPrintable(at));
                        // The state the operator did not touch is only clamped at 0, never
                        // lowered.
                        QVERIFY2(b.counters[State(changed % 5 + 1)] == std::max(other, 0), qPrintable(at));
                        // The changed state is never raised above what was typed, or above 0 when
                        // a negative was typed.
                        QVERIFY2(b.counters[State(changed)] <= std::max(mine, 0), qPrintable(at));
                        // Balancing is idempotent: feeding the result back changes nothing, so the
                        // editor redisplaying its own values never moves them.
                        const stock::Balance again = stock::balance(b.counters, State(changed));
                        QVERIFY2(again.counters == b.counters && again.free == b.free
                                     && again.totalMinimum == b.totalMinimum
                                     && again.changedMaximum == b.changedMaximum,
                                 qPrintable(at));
                    }
    }

    void singleUnitState_data()
    {
        QTest::addColumn<QList<int>>("loaded");
        QTest::addColumn<int>("state");
        // A one-unit item's state is read from which counter holds the unit; when none does, it is
        // InStock.
        QTest::newRow("free") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::InStock);
        QTest::newRow("reserved") << QList<int>{1, 1, 0, 0, 0, 0} << int(State::Reserved);
        QTest::newRow("rented") << QList<int>{1, 0, 1, 0, 0, 0} << int(State::Rented);
        QTest::newRow("repair") << QList<int>{1, 0, 0, 1, 0, 0} << int(State::Repair);
        QTest::newRow("written off") << QList<int>{1, 0, 0, 0, 1, 0} << int(State::WrittenOff);
        QTest::newRow("sold") << QList<int>{1, 0, 0, 0, 0, 1} << int(State::Sold);
        // Reserve and repair both hold the unit; the one later in slot order, repair, wins.
        QTest::newRow("two states stored: the last one") << QList<int>{1, 1, 0, 1, 0, 0} << int(State::Repair);
        // Only a positive counter holds the unit, so -1 in reserve leaves it in stock.
        QTest::newRow("a negative counter holds no unit") << QList<int>{1, -1, 0, 0, 0, 0} << int(State::InStock);
        QTest::newRow("zero total, nothing held") << QList<int>{0, 0, 0, 0, 0, 0} << int(State::InStock);
    }
    void singleUnitState()
    {
        QFETCH(QList<int>, loaded);
        QFETCH(int, state);
        QCOMPARE(int(stock::singleUnitState(counters(loaded))), state);
    }

    void toStore_data()
    {
        QTest::addColumn<QList<int>>("typed");
        QTest::addColumn<int>("singleUnit");
        QTest::addColumn<bool>("newItem");
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<int>("dost"); // -1: DOST is not written
        // With a total of 1 the stored counters come from the chosen state alone: 1 in its slot, 0
        // elsewhere, and DOST set to the state's place, 0 for in stock up to 5 for sold.
        QTest::newRow("one unit in stock") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::InStock) << false
                                           << QList<int>{1, 0, 0, 0, 0, 0} << 0;
        QTest::newRow("one unit reserved") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::Reserved) << false
                                           << QList<int>{1, 1, 0, 0, 0, 0} << 1;
        QTest::newRow("one unit rented") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::Rented) << true
                                         << QList<int>{1, 0, 1, 0, 0, 0} << 2;
        QTest::newRow("one unit in repair") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::Repair) << false
                                            << QList<int>{1, 0, 0, 1, 0, 0} << 3;
        QTest::newRow("one unit written off") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::WrittenOff) << false
                                              << QList<int>{1, 0, 0, 0, 1, 0} << 4;
        QTest::newRow("one unit sold") << QList<int>{1, 0, 0, 0, 0, 0} << int(State::Sold) << false
                                       << QList<int>{1, 0, 0, 0, 0, 1} << 5;
        // The typed reserve of 1 and written-off 3 are dropped; sold gets the unit.
        QTest::newRow("one unit: the state decides, not the counters")
            << QList<int>{1, 1, 0, 0, 3, 0} << int(State::Sold) << false << QList<int>{1, 0, 0, 0, 0, 1} << 5;
        // With more than one unit the typed counters are stored as they are and the state is
        // ignored; a new item gets DOST 0.
        QTest::newRow("several units of a new item") << QList<int>{5, 1, 2, 0, 0, 0} << int(State::Sold) << true
                                                     << QList<int>{5, 1, 2, 0, 0, 0} << 0;
        // An existing item with several units leaves DOST out of the record.
        QTest::newRow("several units edited: DOST kept") << QList<int>{5, 1, 2, 0, 0, 0} << int(State::Rented)
                                                         << false << QList<int>{5, 1, 2, 0, 0, 0} << -1;
        QTest::newRow("several units, nothing in a state") << QList<int>{3, 0, 0, 0, 0, 0} << int(State::InStock)
                                                           << false << QList<int>{3, 0, 0, 0, 0, 0} << -1;
    }
    void toStore()
    {
        QFETCH(QList<int>, typed);
        QFETCH(int, singleUnit);
        QFETCH(bool, newItem);
        QFETCH(QList<int>, stored);
        QFETCH(int, dost);
        const stock::Record r = stock::toStore(counters(typed), State(singleUnit), newItem);
        QCOMPARE(list(r.counters), stored);
        // value_or(-1) turns an unset DOST into the row's -1 marker.
        QCOMPARE(r.dost.value_or(-1), dost);
    }
};

QTEST_MAIN(TstStock)
#include "tst_stock.moc"
