#pragma once
#include "core/latefee.h"
#include "core/rental.h"
#include "data/ordersave.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

// The shop's late-fee rules (FEERULE) and the fee of goods brought back late: which rule an item follows, the
// overdue lines of a return with their fee, and the order's service line "Просрочка возврата" that charges it.
// Every value is bound; each write is one unit of the data module.
namespace latefees {

// ---- the rules ----

// The rule of the stored row whose columns `column` gives by name (GRACEMIN, STEP, ...).
latefee::Rule ruleOf(const std::function<QVariant(const QString &column)> &column);
// The stored rule with this key; none when it does not exist (any more). Throws DbError.
std::optional<latefee::Rule> readRule(int kod);

// Stores the rule in one unit (a new one when kod is 0) and returns its key. Refused with DbError (nothing
// written): an invalid rule (latefee::validate), another rule of the same goods category, a rule deleted on
// another workstation meanwhile (Changed). A rule saved as the default takes the flag from the one that had it.
int saveRule(const latefee::Rule &rule);
void deleteRule(int kod);

// The rule of a goods item: its category's rule, else the default rule; none when neither exists. One query.
std::optional<latefee::Rule> ruleFor(int kodTov);
// ruleFor of several items in one query (per 500 keys); items without a rule are missing.
QHash<int, latefee::Rule> rulesFor(const QList<int> &kodTovs);

// ---- the fee of a return ----

// Units of a goods line (an index into order.order.goods) brought back.
struct Returning {
    int line = 0;
    int units = 0;
};
// Every line on hire (TIP 2) with all its units: what comes back when everything does.
QVector<Returning> onHire(const ordersave::EditedOrder &order);

// A line brought back after its due moment (PERDO), with its fee.
struct OverdueLine {
    int line = 0;                        // index into order.order.goods
    int kodTov = 0;
    QString name;                        // TOV.NAZV
    int units = 0;
    QDateTime due;                       // the line's PERDO
    QDateTime returned;                  // the moment of the return
    rental::Period late;                 // days, hours and minutes after the due moment, on the wall clock
    double dayPrice = 0;                 // the item's price of a day for the line's period (rental::dayRate)
    std::optional<latefee::Rule> rule;   // none: the shop has no rule for the item, no fee
    latefee::Fee fee;
};

// The lines of `returning` brought back after their due moment at `moment`, in the order given, with the fee
// of each under its item's rule (also 0 within the grace). Reads the rules and the prices of items the order has
// not loaded in a few queries. Throws DbError.
QVector<OverdueLine> overdueLines(const ordersave::EditedOrder &order, const QVector<Returning> &returning,
                                  const QDateTime &moment);
// The sum of the lines' fees in kopecks.
qint64 totalFee(const QVector<OverdueLine> &lines);

// ---- the service line of the fee ----

inline const QString FeeServiceName = QStringLiteral("Просрочка возврата");
// USL.KOD of the service "Просрочка возврата", made (in a unit of its own) when the shop has none. Throws DbError.
int feeService();

// What the operator charges of the computed fee: the computed amount when charged is none; less (lowered) or 0
// (waived) only with the discounts right and a reason.
struct Charge {
    std::optional<qint64> chargedKopecks;
    QString reason;
};

// Adds one service line "Просрочка возврата" to the order in memory (saved with ordersave::save): the charged
// amount, dated `moment`, its note (ZAKUSL.PRIM) holding the computed and the charged amount, who lowered or waived
// it and why, and how it was computed. Returns a refusal for the operator (nothing added): no fee to charge, more
// than computed or below 0, a lowering without the right or without a reason, a reason too long for the note, an
// order full of service lines. Throws DbError when the service cannot be read or made.
QString addFeeLine(ordersave::EditedOrder &order, const QVector<OverdueLine> &lines, const Charge &charge,
                   const QDateTime &moment);

} // namespace latefees
