#pragma once
#include "data/ordersave.h"

#include <QVariantMap>
#include <QVector>

class TDM;

// What a save changes in an order, field by field: the stored columns of its rows, the history records of a save,
// and the fields that another workstation changed too since the editor loaded the order (the difference the
// operator settles before the save goes on). No window and no SQL of its own beyond the history records.
namespace orderchanges {

// ---- the stored columns of the rows, as the save writes them ----

QVariantMap headerValues(const ordersave::Header &h, int klkod);
QVariantMap goodsValues(const rental::TTovar &l, int kodZak);
QVariantMap serviceValues(const rental::TUslug &u, int kodZak);
// KODKL is the order's client, whatever the entry holds.
QVariantMap cashValues(const rental::TKASSA &k, int kodZak, int klkod);
// A text compares equal to itself whether null or empty.
bool sameValue(const QVariant &a, const QVariant &b);
// The columns of `now` whose values differ from `before`.
QVariantMap changed(const QVariantMap &now, const QVariantMap &before);

// ---- history ----

// Records what the save of `o` changes against what it loaded (o.loaded), in the open unit: created (a new order),
// the header fields, the order's state, each goods and service line added, removed or changed, each cash row
// added, removed or changed. One record per row touched; the header's fields together in one.
void recordSave(TDM &dm, const ordersave::EditedOrder &o, bool created);

// "Оплата заказа: 500, наличный расчёт" — a cash row as the history names it.
QString cashText(int tip, int nal, double summa);
// The history kind of a cash row added or removed (payment or deposit).
int cashKind(int tip, bool added);

// ---- a field changed on both workstations ----

struct Difference {
    enum class Row { Header, Goods, Service };
    Row row = Row::Header;
    int kod = 0;          // the line's KOD (0 for the header)
    QString column;       // the stored column
    QString place;        // "Заказ", "Товар «…»", "Услуга «…»"
    QString field;        // the field's name for the operator
    QString opened, theirs, mine; // the values as shown: when the editor loaded it, stored now, the editor's
    bool keepMine = true; // the operator's choice
};

// Whether the editor changed any field that another workstation may have changed too (header, a line's count,
// period, price, discount, state). No need to read the stored order when it did not.
bool changesCompared(const ordersave::EditedOrder &mine);
// The fields that both the editor (against mine.loaded) and the stored order `theirs` changed, to different values.
// Lines matched by KOD; lines on one side only are not differences (they merge as rows added or removed).
QVector<Difference> conflicts(const ordersave::EditedOrder &mine, const ordersave::Loaded &theirs);
// Takes the operator's choices: every field of `choices` counts as loaded with their value (so the save writes it
// only when mine is kept), and a field where theirs is kept takes their value in the editor. A goods line whose
// compared fields all end up as theirs takes their sums as well.
void resolve(ordersave::EditedOrder &mine, const ordersave::Loaded &theirs, const QVector<Difference> &choices);

} // namespace orderchanges
