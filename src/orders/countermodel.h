#pragma once
#include "core/clock.h"
#include "data/counterdata.h"
#include "data/ordersave.h"

#include <QDateTime>
#include <QString>
#include <QVector>

// The counter without widgets: the hand-out ("Выдача") of an order's reserved units and the return ("Возврат") of
// its units on hire. The operator marks units of the lines (a count, a tick for the whole line, or one unit per
// scanned barcode); prepare() applies the marks to a copy of the order: a line moved whole changes its state, a
// line moved in part is split into the moved units and the rest, the money divided to the kopeck. A returned line
// ends now and keeps a condition note; its damaged units go to repair. save() writes it all as one
// ordersave::save.
namespace counter {

enum class Mode { HandOut, Return };

// The window's caption for the mode: "Выдача" or "Возврат".
QString modeText(Mode mode);

// A line of the screen: a goods line of the order holding units in the mode's state (reserved for a hand-out, on
// hire for a return).
struct Row {
    int goodsIndex = 0; // the line's index in the loaded order's goods
    int KODTOV = 0;
    QString NAZV, STRIHKOD;
    int out = 0;        // the line's units (ZAKCOUNT)
    QDateTime PEROT, PERDO;
    int moving = 0;     // units marked to move
    int damaged = 0;    // return: of the moving units, those that go to repair
    QString condition;  // return: the condition they came back in (ZAKTOV.SOST)
};

// A line returned by prepare(), for what follows the return (late fees, the deposit settled).
struct ReturnedLine {
    int goodsIndex = 0;  // its index in order().order.goods
    int KODTOV = 0;
    QString NAZV;
    int units = 0;
    QDateTime PEROT;
    QDateTime due;       // the end it was hired until
    QDateTime returned;  // the moment of the return (its new end)
    double dayPrice = 0; // the item's daily price for the days it was hired for (rental::dayRate)
    double SUMITOG = 0;  // the line's money after the split
    QString condition;   // the condition it came back in
};

// A sum of money divided between `moved` of `units` units: moved gets its share rounded to the kopeck, kept the
// rest, so both sum to the amount.
struct Split {
    double moved = 0;
    double kept = 0;
};
Split splitMoney(double amount, int units, int moved);

// The order's entries, client and header (but for the span and totals that the editor works out again) are as
// loaded: a window holding it gives nothing up when the counter saves the stored order.
bool unchanged(const ordersave::EditedOrder &order);

class CounterModel {
public:
    CounterModel(const ordersave::EditedOrder &order, Mode mode);

    Mode mode() const { return m_mode; }
    const ordersave::EditedOrder &loaded() const { return m_base; }
    const QVector<Row> &rows() const { return m_rows; }
    // The units marked on all rows.
    int movingUnits() const;

    // Each change returns the text for the status line when it is refused (nothing changes), empty when done.
    QString setMoving(int row, int units);
    QString setDamaged(int row, int units);
    QString setCondition(int row, const QString &note);
    // Marks every unit of every row.
    void moveAll();

    // One scanned barcode: one more unit of the first row of that item with units left to mark.
    struct Scan {
        int row = -1;  // the row marked, -1 when refused
        QString text;  // the status line: what was marked, or why nothing was
    };
    Scan scan(const QString &barcode);

    // The order with the marks applied at `moment` (again from the loaded order each time): what order() and
    // returnedLines() give until the next change. Late fees and the deposit settlement are added to order() after
    // this, before save().
    void prepare(const QDateTime &moment = Clock::now());
    bool prepared() const { return m_prepared; }
    ordersave::EditedOrder &order() { return m_order; }
    const ordersave::EditedOrder &order() const { return m_order; }
    // The lines returned by prepare() with their due ends, units and day prices (empty for a hand-out).
    QVector<ReturnedLine> returnedLines() const;

    // Writes the prepared order (prepare() first when it is not) in one unit with the condition notes of the
    // returned lines and their damaged units' repair records by `user`; then the order as saved is the loaded one
    // and the marks are cleared. The unit first checks that the lines it moves are stored as loaded: moved or
    // changed on another workstation meanwhile, DbError Changed. Throws DbError, nothing written.
    ordersave::SaveResult save(const QString &user);
    // The order as stored now (loaded again after another workstation changed it): the rows anew, no marks.
    void reload(const ordersave::EditedOrder &order);

private:
    void readRows();
    void changed() { m_prepared = false; }
    QString checkRow(int row) const;
    // The marked rows' lines as loaded, for the check of the save.
    QVector<counterdata::LoadedLine> movingLines() const;

    Mode m_mode;
    ordersave::EditedOrder m_base;
    ordersave::EditedOrder m_order;
    QVector<Row> m_rows;
    QVector<int> m_movedIndex; // per row: the index of its moved line in m_order's goods after prepare(), -1 none
    QDateTime m_moment;
    bool m_prepared = false;
};

} // namespace counter
