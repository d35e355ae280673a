/*
 * Maps unit states to their count columns and keeps typed counters consistent. balance clamps the
 * counters around the state the operator changed, singleUnitState reads back a one-unit item's
 * state, and toStore decides what saving writes, including DOST.
 */
#include "core/stock.h"

#include <algorithm>
#include <numeric>

namespace stock {

const char *column(State state)
{
    switch (state) {
    case State::InStock:
        return "NALICHCOUNT";
    case State::Reserved:
        return "RESERVCOUNT";
    case State::Rented:
        return "PROCATCOUNT";
    case State::Repair:
        return "REMONTCOUNT";
    case State::WrittenOff:
        return "SPISANCOUNT";
    case State::Sold:
        return "PRODANCOUNT";
    }
    return "";
}

int Counters::inStates() const
{
    return std::accumulate(inState.begin(), inState.end(), 0);
}

Balance balance(const Counters &typed, State changed)
{
    Counters c = typed;
    c.total = std::max(c.total, 1);
    for (int &n : c.inState)
        n = std::max(n, 0);
    const int others = c.inStates() - c[changed];
    // For example, with a total of 5, Reserved typed as 3 and Rented at 4, the other states hold
    // 4, so Reserved becomes min(3, 1) = 1. With Rented at 7, Reserved becomes 0 and the total
    // rises to 7.
    if (others > c.total) {
        // The changed state has nothing left to give: the total rises to what the other states hold.
        c[changed] = 0;
        c.total = others;
    } else {
        c[changed] = std::min(c[changed], c.total - others);
    }
    Balance b;
    b.counters = c;
    b.free = c.free();
    b.totalMinimum = std::max(c.inStates(), 1);
    b.changedMaximum = c.total - others;
    return b;
}

State singleUnitState(const Counters &loaded)
{
    State state = State::InStock;
    // The later states in CountedStates win, so Sold beats Reserved when both are above zero.
    for (State s : CountedStates)
        if (loaded[s] > 0)
            state = s;
    return state;
}

Record toStore(const Counters &typed, State singleUnit, bool newItem)
{
    Record r;
    r.counters = typed;
    if (typed.total == 1) {
        for (State s : CountedStates)
            r.counters[s] = s == singleUnit ? 1 : 0;
        r.dost = static_cast<int>(singleUnit);
    } else if (newItem) {
        r.dost = 0;
    }
    return r;
}

} // namespace stock
