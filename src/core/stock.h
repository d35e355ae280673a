#pragma once
#include <array>
#include <optional>

// The stock counters of one goods item (TOV): how many units it has (COUNTTOVAR) and how many of them are in each
// state. The units in no state are free ("В наличии", NALICHCOUNT). The goods editor keeps them consistent with
// these rules while the operator types and stores what they give.
namespace stock {

// The state of a unit. The number is the item's DOST when it has one unit.
enum class State { InStock = 0, Reserved = 1, Rented = 2, Repair = 3, WrittenOff = 4, Sold = 5 };

// The five counted states, in the order of their columns and of DOST.
inline constexpr std::array<State, 5> CountedStates{State::Reserved, State::Rented, State::Repair, State::WrittenOff,
                                                    State::Sold};

// The TOV column counting the units in a state: "RESERVCOUNT" ... "PRODANCOUNT"; "NALICHCOUNT" for InStock.
const char *column(State state);

struct Counters {
    int total = 1;                // COUNTTOVAR
    std::array<int, 5> inState{}; // RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT

    // The counter of a counted state (not InStock).
    int &operator[](State state) { return inState[static_cast<int>(state) - 1]; }
    int operator[](State state) const { return inState[static_cast<int>(state) - 1]; }
    // The units in the five states together.
    int inStates() const;
    // The free units (NALICHCOUNT); negative when the states hold more units than the item has.
    int free() const { return total - inStates(); }

    bool operator==(const Counters &) const = default;
};

// The counters after the operator typed one state's counter (or the total: the editor then passes Reserved).
struct Balance {
    // The typed counters made consistent: a negative counter is 0; the changed state is lowered until the units
    // fit; when the other states alone hold more than the total, the changed state is 0 and the total rises to
    // their sum. The total is at least 1.
    Counters counters;
    int free = 0;           // counters.free(), never negative
    int totalMinimum = 1;   // the least total the operator may type: the units in the states, at least 1
    int changedMaximum = 0; // the most the changed state may hold: its units and the free ones
};
Balance balance(const Counters &typed, State changed);

// The state a single unit is in by the counters it was loaded with: the last counted state holding a unit,
// InStock when none does.
State singleUnitState(const Counters &loaded);

// What saving writes: the five counters and the total, and DOST when it is to be written.
struct Record {
    Counters counters;
    std::optional<int> dost; // empty: DOST keeps its stored value
};
// One unit: its chosen state sets its counter to 1 and the others to 0, and DOST to the state. More units: the
// counters as typed; DOST is 0 for a new item and left alone otherwise.
Record toStore(const Counters &typed, State singleUnit, bool newItem);

} // namespace stock
