/*
 * Compares an order as it was loaded with the order as it was edited, both to write the history of
 * a save and to settle fields that another workstation changed meanwhile. headerValues,
 * goodsValues, serviceValues and cashValues turn each part of an order into a map of stored
 * columns, and sameValue decides every equality. The field tables give each column its label, its
 * display form and whether it is settled with the operator. recordSave matches rows by KOD and
 * writes the added, removed and changed rows as history records in one batch. changesCompared,
 * conflicts and resolve form a three-way step over the copy that was opened, theirs as stored now,
 * and mine as edited.
 */
#include "data/orderchanges.h"

#include "core/codes.h"
#include "core/money.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "data/history.h"

#include <QHash>
#include <QSet>
#include <functional>

namespace orderchanges {
namespace {

using ordersave::EditedOrder;
using ordersave::Loaded;
using history::Kind;

// How a field's value is shown to the operator.
enum class Shown { Number, Money, Moment, Date, Text, OrderTip, LineTip, DepositState, YesNo };

// One stored column, as the history and the conflict list name it and show it.
struct Field {
    const char *column;
    const char *name;
    Shown shown;
    bool compared; // settled with the operator when both workstations changed it (sums follow the others)
};

// The header fields, in the order their changes are listed. KLKOD is the client code, which
// headerValues takes apart from the header.
const Field kHeaderFields[] = {
    {"NUM", "№ заказа", Shown::Number, true},
    {"DAT", "Дата", Shown::Moment, true},
    {"TIP", "Общая операция", Shown::OrderTip, true},
    {"PEROT", "Начало срока", Shown::Moment, true},
    {"PERDO", "Конец срока", Shown::Moment, true},
    {"KLKOD", "Клиент (код)", Shown::Number, true},
    {"ZALDENSOST", "Денежный залог", Shown::DepositState, true},
    {"ZALSUM", "Сумма залога", Shown::Money, true},
    {"ZALDOCSOST", "Вещевой залог", Shown::DepositState, true},
    {"ZAL", "Вещевой залог, документ", Shown::Text, true},
    {"ZALPRIM", "Примечание к залогу", Shown::Text, true},
    {"ARCH", "Архив", Shown::YesNo, true},
};

// KODTOV and SUMITOG appear in the history but are never offered as conflicts. In resolve, SUMITOG
// is taken from theirs once the other fields agree.
const Field kGoodsFields[] = {
    {"KODTOV", "Товар (код)", Shown::Number, false},
    {"TIP", "Состояние", Shown::LineTip, true},
    {"ZAKCOUNT", "Количество", Shown::Number, true},
    {"PEROT", "Начало срока", Shown::Moment, true},
    {"PERDO", "Конец срока", Shown::Moment, true},
    {"SUMPROK", "Цена", Shown::Money, true},
    {"SKID", "Скидка, %", Shown::Number, true},
    {"SUMITOG", "Сумма", Shown::Money, false},
};

const Field kServiceFields[] = {
    {"KODUSL", "Услуга (код)", Shown::Number, false},
    {"DAT", "Дата", Shown::Date, true},
    {"KOL", "Количество", Shown::Number, true},
    {"CENA", "Цена", Shown::Money, true},
    {"SKID", "Скидка, %", Shown::Number, true},
    {"PRIM", "Примечание", Shown::Text, true},
    {"SUMITOG", "Сумма", Shown::Money, false},
};

// No cash field is compared, and conflicts does not look at cash, so cash rows never produce a
// conflict.
const Field kCashFields[] = {
    {"TIP", "Статья", Shown::Number, false},
    {"NAL", "Расчёт", Shown::Number, false},
    {"DAT", "Дата", Shown::Moment, false},
    {"SUMMA", "Сумма", Shown::Money, false},
    {"PRIM", "Примечание", Shown::Text, false},
};

// A null value is shown as empty text whatever its kind. Numbers keep up to 12 significant digits,
// so 3.0 shows as "3" and 2.5 as "2.5".
QString shownText(const QVariant &v, Shown shown)
{
    if (v.isNull())
        return QString();
    switch (shown) {
    case Shown::Number: return QString::number(v.toDouble(), 'g', 12);
    case Shown::Money: return numbers::moneyText(v);
    case Shown::Moment: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm"));
    case Shown::Date: return v.toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    case Shown::Text: return v.toString();
    case Shown::OrderTip: return codes::zakazTip(v.toInt());
    case Shown::LineTip: return codes::zakTovTip(v.toInt());
    case Shown::DepositState: return codes::zalSost(v.toInt());
    case Shown::YesNo: return v.toInt() ? QStringLiteral("да") : QStringLiteral("нет");
    }
    // Reached only by a Shown value outside the enum.
    return v.toString();
}

// Gives one history change per differing field, in table order. The skip argument leaves one
// column out, which recordRows uses to detect a change of the state column alone.
template <size_t N>
QStringList fieldChanges(const Field (&fields)[N], const QVariantMap &before, const QVariantMap &now,
                         const QString &skip = QString())
{
    QStringList out;
    for (const Field &f : fields) {
        const QString c = QLatin1String(f.column);
        if (c != skip && !sameValue(before.value(c), now.value(c)))
            out << history::change(QString::fromUtf8(f.name), shownText(before.value(c), f.shown),
                                   shownText(now.value(c), f.shown));
    }
    return out;
}

// Falls back to the goods code when the order's goods map has no name, for example «товар 17».
QString goodsName(const EditedOrder &o, const rental::TTovar &l)
{
    const QString name = o.goods.value(l.KODTOV).NAZV;
    return QStringLiteral("«%1»").arg(name.isEmpty() ? QStringLiteral("товар %1").arg(l.KODTOV) : name);
}

QString serviceName(const EditedOrder &o, const rental::TUslug &u)
{
    const QString name = o.services.value(u.KODUSL);
    return QStringLiteral("«%1»").arg(name.isEmpty() ? QStringLiteral("услуга %1").arg(u.KODUSL) : name);
}

QString period(const QDateTime &from, const QDateTime &to)
{
    const QString f = QStringLiteral("dd.MM.yyyy hh:mm");
    return from.toString(f) + QStringLiteral(" – ") + to.toString(f);
}

// How the history names and files the rows of one kind.
template <typename Entry>
struct RowKind {
    // Maps a row to its stored columns, on which the field comparison runs.
    std::function<QVariantMap(const Entry &)> values;
    std::function<QString(const Entry &)> name;           // the row added or removed, with its main values
    std::function<QString(const Entry &)> title;          // the row changed
    std::function<int(const Entry &, bool added)> kind;   // added (true) or removed
    // The history kind for a row changed in more than its state column.
    Kind changedKind;
    QString stateColumn;                                   // a change of this column alone is a state change
};

// Rows are matched by KOD. A row of now with no loaded counterpart is recorded as added, a matched
// row with differing fields as changed, and a loaded row absent from now as removed. Records of
// removed rows follow all the others, in loaded order. With duplicate KODs in before, the hash
// keeps only the last one.
template <typename Entry, size_t N>
void recordRows(const RowKind<Entry> &rk, const Field (&fields)[N], const QVector<Entry> &before,
                const QVector<Entry> &now, const std::function<void(int, const QString &)> &rec)
{
    QHash<int, const Entry *> loaded;
    for (const Entry &e : before)
        loaded.insert(e.KOD, &e);
    QSet<int> kept;
    for (const Entry &e : now) {
        const auto it = loaded.constFind(e.KOD);
        if (it == loaded.cend()) {
            rec(rk.kind(e, true), rk.name(e));
            continue;
        }
        kept.insert(e.KOD);
        const QVariantMap a = rk.values(**it), b = rk.values(e);
        const QStringList changes = fieldChanges(fields, a, b);
        if (changes.isEmpty())
            continue;
        // For example, if only TIP changed, the list without TIP is empty, so the row is filed as
        // Kind::State. If TIP and ZAKCOUNT both changed, it is filed as changedKind, listing both
        // changes.
        const bool stateOnly = !rk.stateColumn.isEmpty() && fieldChanges(fields, a, b, rk.stateColumn).isEmpty();
        rec(static_cast<int>(stateOnly ? Kind::State : rk.changedKind),
            rk.title(e) + QStringLiteral(": ") + changes.join(QStringLiteral("; ")));
    }
    for (const Entry &e : before)
        if (!kept.contains(e.KOD))
            rec(rk.kind(e, false), rk.name(e));
}

// A linear search by KOD in which the first match wins. The overload below returns a row that can
// be modified.
template <typename Entry>
const Entry *findKod(const QVector<Entry> &entries, int kod)
{
    for (const Entry &e : entries)
        if (e.KOD == kod)
            return &e;
    return nullptr;
}

template <typename Entry>
Entry *findKod(QVector<Entry> &entries, int kod)
{
    for (Entry &e : entries)
        if (e.KOD == kod)
            return &e;
    return nullptr;
}

// The fields of one row that both sides changed to different values.
template <size_t N>
void rowConflicts(const Field (&fields)[N], const QVariantMap &opened, const QVariantMap &theirs,
                  const QVariantMap &mine, Difference proto, QVector<Difference> &out)
{
    for (const Field &f : fields) {
        const QString c = QLatin1String(f.column);
        if (!f.compared)
            continue;
        const QVariant o = opened.value(c), t = theirs.value(c), m = mine.value(c);
        // A field conflicts only when all three values differ. If mine or theirs still equals the
        // opened value, only one side changed it; if both sides changed it to the same value,
        // there is nothing to settle. For example, opened 2, theirs 3 and mine 4 conflict, while
        // opened 2, theirs 3 and mine 2 do not.
        if (sameValue(o, m) || sameValue(o, t) || sameValue(t, m))
            continue;
        // proto already carries the row kind, KOD and place; each conflict adds its column and the
        // three values as shown.
        Difference d = proto;
        d.column = c;
        d.field = QString::fromUtf8(f.name);
        d.opened = shownText(o, f.shown);
        d.theirs = shownText(t, f.shown);
        d.mine = shownText(m, f.shown);
        out << d;
    }
}

// True when any compared field differs between a and b. Uncompared fields such as SUMITOG are
// ignored.
template <size_t N>
bool anyCompared(const Field (&fields)[N], const QVariantMap &a, const QVariantMap &b)
{
    for (const Field &f : fields)
        if (f.compared && !sameValue(a.value(QLatin1String(f.column)), b.value(QLatin1String(f.column))))
            return true;
    return false;
}

// Only lines present in both copies count: an added or removed line never counts as a compared
// change.
template <typename Entry, typename Fn, size_t N>
bool linesCompared(const QVector<Entry> &before, const QVector<Entry> &now, Fn values, const Field (&fields)[N])
{
    for (const Entry &e : now)
        if (const Entry *b = findKod(before, e.KOD); b && anyCompared(fields, values(*b), values(e)))
            return true;
    return false;
}

// A line of mine that is missing from the opened copy or from theirs is skipped. Lines added by
// mine, or gone from theirs, therefore never yield a field conflict.
template <typename Entry, typename Fn, size_t N>
void linesConflicts(const QVector<Entry> &opened, const QVector<Entry> &theirs, const QVector<Entry> &mine,
                    Fn values, const Field (&fields)[N], Difference proto,
                    const std::function<QString(const Entry &)> &place, QVector<Difference> &out)
{
    for (const Entry &m : mine) {
        const Entry *o = findKod(opened, m.KOD);
        const Entry *t = findKod(theirs, m.KOD);
        if (!o || !t)
            continue;
        // proto is a copy held by this call; its kod and place are overwritten for each line
        // before that line's conflicts are added.
        proto.kod = m.KOD;
        proto.place = place(m);
        rowConflicts(fields, values(*o), values(*t), values(m), proto, out);
    }
}

// Copies one header column from theirs. KLKOD is not kept in the header, so it goes through klkod;
// an unknown column changes nothing.
void takeHeader(ordersave::Header &h, int &klkod, const ordersave::Header &from, int fromKl, const QString &c)
{
    if (c == QLatin1String("NUM")) h.NUM = from.NUM;
    else if (c == QLatin1String("DAT")) h.DAT = from.DAT;
    else if (c == QLatin1String("TIP")) h.TIP = from.TIP;
    else if (c == QLatin1String("PEROT")) h.PEROT = from.PEROT;
    else if (c == QLatin1String("PERDO")) h.PERDO = from.PERDO;
    else if (c == QLatin1String("KLKOD")) klkod = fromKl;
    else if (c == QLatin1String("ZALDENSOST")) h.ZALDENSOST = from.ZALDENSOST;
    else if (c == QLatin1String("ZALSUM")) h.ZALSUM = from.ZALSUM;
    else if (c == QLatin1String("ZALDOCSOST")) h.ZALDOCSOST = from.ZALDOCSOST;
    else if (c == QLatin1String("ZAL")) h.ZAL = from.ZAL;
    else if (c == QLatin1String("ZALPRIM")) h.ZALPRIM = from.ZALPRIM;
    else if (c == QLatin1String("ARCH")) h.ARCH = from.ARCH;
}

// Only the compared goods columns are copied; KODTOV and SUMITOG are left as they are.
void takeGoods(rental::TTovar &l, const rental::TTovar &from, const QString &c)
{
    if (c == QLatin1String("TIP")) l.TIP = from.TIP;
    else if (c == QLatin1String("ZAKCOUNT")) l.ZAKCOUNT = from.ZAKCOUNT;
    else if (c == QLatin1String("PEROT")) l.PEROT = from.PEROT;
    else if (c == QLatin1String("PERDO")) l.PERDO = from.PERDO;
    else if (c == QLatin1String("SUMPROK")) l.SUMPROK = from.SUMPROK;
    else if (c == QLatin1String("SKID")) l.SKID = from.SKID;
}

// Only the compared service columns are copied; KODUSL and SUMITOG are left as they are.
void takeService(rental::TUslug &u, const rental::TUslug &from, const QString &c)
{
    if (c == QLatin1String("DAT")) u.DAT = from.DAT;
    else if (c == QLatin1String("KOL")) u.KOL = from.KOL;
    else if (c == QLatin1String("CENA")) u.CENA = from.CENA;
    else if (c == QLatin1String("SKID")) u.SKID = from.SKID;
    else if (c == QLatin1String("PRIM")) u.PRIM = from.PRIM;
}

// Theirs for one field of a line: in the loaded copy always, in the editor's when the operator keeps theirs.
template <typename Entry, typename Take>
void takeLine(QVector<Entry> &loaded, QVector<Entry> &edited,
              const QVector<Entry> &theirs, const Difference &d, Take take)
{
    // A line that theirs no longer has stays unchanged in both copies.
    const Entry *t = findKod(theirs, d.kod);
    if (!t)
        return;
    // Once theirs is in the loaded copy, a later comparison against that copy treats theirs as the
    // starting point. A kept value of mine then shows as mine's own change.
    if (Entry *o = findKod(loaded, d.kod))
        take(*o, *t, d.column);
    if (Entry *m = findKod(edited, d.kod); m && !d.keepMine)
        take(*m, *t, d.column);
}

} // namespace

// ---- the stored columns ----

QVariantMap headerValues(const ordersave::Header &h, int klkod)
{
    // PERCH and PERDN are derived from the period by rental::PeriodParts. A null ZALSUM stays a
    // null Double so that it compares as null; any other value is rounded by money::round.
    const rental::Period p = rental::PeriodParts(h.PEROT, h.PERDO);
    return {{QStringLiteral("KOD"), h.KOD},
            {QStringLiteral("NUM"), h.NUM},
            {QStringLiteral("TIP"), h.TIP},
            {QStringLiteral("ARCH"), h.ARCH},
            {QStringLiteral("DAT"), h.DAT},
            {QStringLiteral("PEROT"), h.PEROT},
            {QStringLiteral("PERDO"), h.PERDO},
            {QStringLiteral("PERCH"), p.hours},
            {QStringLiteral("PERDN"), p.days},
            {QStringLiteral("KLKOD"), klkod},
            {QStringLiteral("ZAL"), h.ZAL},
            {QStringLiteral("ZALPRIM"), h.ZALPRIM},
            {QStringLiteral("ZALSUM"), h.ZALSUM.isNull() ? QVariant(QMetaType(QMetaType::Double))
                                                           : QVariant(money::round(h.ZALSUM.toDouble()))},
            {QStringLiteral("ZALDENSOST"), h.ZALDENSOST},
            {QStringLiteral("ZALDOCSOST"), h.ZALDOCSOST}};
}

// Money columns are rounded before any comparison, so sums that differ only below the rounding
// compare equal.
QVariantMap goodsValues(const rental::TTovar &l, int kodZak)
{
    const rental::Period p = rental::PeriodParts(l.PEROT, l.PERDO);
    return {{QStringLiteral("KOD"), l.KOD},
            {QStringLiteral("KODZAK"), kodZak},
            {QStringLiteral("KODTOV"), l.KODTOV},
            {QStringLiteral("TIP"), l.TIP},
            {QStringLiteral("PEROT"), l.PEROT},
            {QStringLiteral("PERDO"), l.PERDO},
            {QStringLiteral("PERCH"), p.hours},
            {QStringLiteral("PERDN"), p.days},
            {QStringLiteral("SUMPROK"), money::round(l.SUMPROK)},
            {QStringLiteral("SKID"), l.SKID},
            {QStringLiteral("SUMITOG"), money::round(l.SUMITOG)},
            {QStringLiteral("ZAKCOUNT"), l.ZAKCOUNT}};
}

QVariantMap serviceValues(const rental::TUslug &u, int kodZak)
{
    return {{QStringLiteral("KOD"), u.KOD},
            {QStringLiteral("KODZAK"), kodZak},
            {QStringLiteral("KODUSL"), u.KODUSL},
            {QStringLiteral("DAT"), u.DAT},
            {QStringLiteral("SUMUSL"), money::round(u.SUMUSL)},
            {QStringLiteral("SKID"), u.SKID},
            {QStringLiteral("SUMITOG"), money::round(u.SUMITOG)},
            {QStringLiteral("PRIM"), u.PRIM},
            {QStringLiteral("CENA"), money::round(u.CENA)},
            {QStringLiteral("KOL"), u.KOL}};
}

// KODKL is the order's client, whatever the entry holds.
QVariantMap cashValues(const rental::TKASSA &k, int kodZak, int klkod)
{
    return {{QStringLiteral("KOD"), k.KOD},
            {QStringLiteral("KODZAK"), kodZak},
            {QStringLiteral("KODKL"), klkod},
            {QStringLiteral("TIP"), k.TIP},
            {QStringLiteral("PR"), k.PR},
            {QStringLiteral("NAL"), k.NAL},
            {QStringLiteral("DAT"), k.DAT},
            {QStringLiteral("SUMMA"), money::round(k.SUMMA)},
            {QStringLiteral("PRIM"), k.PRIM}};
}

// A text compares equal to itself whether null or empty.
bool sameValue(const QVariant &a, const QVariant &b)
{
    // If either side is a QString, both are compared as text: a null text equals "", and the
    // number 5 equals the text "5". Otherwise a null equals only another null, so a null Double
    // and 0.0 differ.
    if (a.typeId() == QMetaType::QString || b.typeId() == QMetaType::QString)
        return a.toString() == b.toString();
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull();
    return a == b;
}

// The columns of `now` whose values differ from `before`.
QVariantMap changed(const QVariantMap &now, const QVariantMap &before)
{
    // A key missing from before always counts as changed. Keys found only in before are not
    // reported.
    QVariantMap out;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (!before.contains(it.key()) || !sameValue(it.value(), before.value(it.key())))
            out.insert(it.key(), it.value());
    return out;
}

// ---- history ----

QString cashText(int tip, int nal, double summa)
{
    // Gives the article, the sum as formatMoney writes it, and the kind of settlement in lower
    // case.
    return codes::kassaTip(tip) + QStringLiteral(": ") + numbers::formatMoney(summa) + QStringLiteral(", ")
           + codes::kassaNal(nal).toLower();
}

// Article 1 is filed as a payment, and every other article as a deposit.
int cashKind(int tip, bool added)
{
    if (tip == 1)
        return static_cast<int>(added ? Kind::PaymentAdded : Kind::PaymentRemoved);
    return static_cast<int>(added ? Kind::DepositAdded : Kind::DepositRemoved);
}

// A newly created order gets a single summary record with its counts and nothing else. For a
// stored order, the header, goods, services and cash are compared with the loaded copy, and all
// the records are written together.
void recordSave(TDM &dm, const EditedOrder &o, bool created)
{
    const int k = o.header.KOD;
    // All the records of the save in one statement.
    QVector<history::Record> records;
    const auto rec = [&](int kind, const QString &what) {
        records << history::orderRecord(k, o.header.NUM, static_cast<Kind>(kind), what);
    };
    if (created) {
        rec(static_cast<int>(Kind::Created),
            QStringLiteral("Заказ №%1, %2: товаров %3, услуг %4, кассовых операций %5")
                .arg(o.header.NUM)
                .arg(codes::zakazTip(o.header.TIP))
                .arg(o.order.goods.size())
                .arg(o.order.services.size())
                .arg(o.order.cash.size()));
        history::write(dm, records);
        return;
    }
    // The loaded KLKOD is compared with the editor's KLNT.Kod, since the client code is held
    // outside the header.
    const QVariantMap before = headerValues(o.loaded.header, o.loaded.KLKOD);
    const QVariantMap now = headerValues(o.header, o.KLNT.Kod);
    const QString tip = QStringLiteral("TIP");
    // TIP is left out of the header record and written as a separate State record.
    if (const QStringList h = fieldChanges(kHeaderFields, before, now, tip); !h.isEmpty())
        rec(static_cast<int>(Kind::Header), h.join(QStringLiteral("; ")));
    if (!sameValue(before.value(tip), now.value(tip)))
        rec(static_cast<int>(Kind::State), history::change(QStringLiteral("Общая операция"),
                                                           codes::zakazTip(o.loaded.header.TIP),
                                                           codes::zakazTip(o.header.TIP)));

    // TIP is the state column of goods, so a line whose only change is its state is filed as
    // Kind::State.
    const RowKind<rental::TTovar> goods{
        [k](const rental::TTovar &l) { return goodsValues(l, k); },
        [&o](const rental::TTovar &l) {
            return goodsName(o, l) + QStringLiteral(", %1 шт., %2, %3, %4")
                                         .arg(l.ZAKCOUNT)
                                         .arg(codes::zakTovTip(l.TIP), period(l.PEROT, l.PERDO),
                                              numbers::formatMoney(l.SUMITOG));
        },
        [&o](const rental::TTovar &l) { return goodsName(o, l); },
        [](const rental::TTovar &, bool added) {
            return static_cast<int>(added ? Kind::GoodsAdded : Kind::GoodsRemoved);
        },
        Kind::GoodsChanged, tip};
    recordRows(goods, kGoodsFields, o.loaded.order.goods, o.order.goods, rec);

    const RowKind<rental::TUslug> services{
        [k](const rental::TUslug &u) { return serviceValues(u, k); },
        [&o](const rental::TUslug &u) {
            return serviceName(o, u) + QStringLiteral(", %1 шт., %2").arg(u.KOL).arg(numbers::formatMoney(u.SUMITOG));
        },
        [&o](const rental::TUslug &u) { return serviceName(o, u); },
        [](const rental::TUslug &, bool added) {
            return static_cast<int>(added ? Kind::ServiceAdded : Kind::ServiceRemoved);
        },
        Kind::ServiceChanged, QString()};
    recordRows(services, kServiceFields, o.loaded.order.services, o.order.services, rec);

    // Both copies of the cash rows get the order's current client. A change of client therefore
    // does not mark every cash row as changed.
    const int kl = o.KLNT.Kod;
    const RowKind<rental::TKASSA> cash{
        [k, kl](const rental::TKASSA &c) { return cashValues(c, k, kl); },
        [](const rental::TKASSA &c) { return cashText(c.TIP, c.NAL, c.SUMMA); },
        [](const rental::TKASSA &c) { return cashText(c.TIP, c.NAL, c.SUMMA); },
        [](const rental::TKASSA &c, bool added) { return cashKind(c.TIP, added); },
        Kind::CashChanged, QString()};
    recordRows(cash, kCashFields, o.loaded.order.cash, o.order.cash, rec);
    // Nothing is written when no change was found.
    if (!records.isEmpty())
        history::write(dm, records);
}

// ---- a field changed on both workstations ----

bool changesCompared(const EditedOrder &mine)
{
    // An order that was never stored has nothing another workstation could have changed.
    if (!mine.loaded.stored)
        return false;
    const int k = mine.header.KOD;
    const auto goods = [k](const rental::TTovar &l) { return goodsValues(l, k); };
    const auto services = [k](const rental::TUslug &u) { return serviceValues(u, k); };
    // True when the operator changed a compared field of the header, or of a goods or service line
    // that both copies hold. Added or removed lines and cash rows do not count.
    return anyCompared(kHeaderFields, headerValues(mine.loaded.header, mine.loaded.KLKOD),
                       headerValues(mine.header, mine.KLNT.Kod))
           || linesCompared(mine.loaded.order.goods, mine.order.goods, goods, kGoodsFields)
           || linesCompared(mine.loaded.order.services, mine.order.services, services, kServiceFields);
}

// Header conflicts come first, placed as «Заказ», then goods lines, then service lines. Each
// conflict holds the opened, theirs and mine values as shown to the operator.
QVector<Difference> conflicts(const EditedOrder &mine, const Loaded &theirs)
{
    QVector<Difference> out;
    const int k = mine.header.KOD;
    Difference proto;
    proto.place = QStringLiteral("Заказ");
    rowConflicts(kHeaderFields, headerValues(mine.loaded.header, mine.loaded.KLKOD),
                 headerValues(theirs.header, theirs.KLKOD), headerValues(mine.header, mine.KLNT.Kod), proto, out);
    proto.row = Difference::Row::Goods;
    linesConflicts<rental::TTovar>(
        mine.loaded.order.goods, theirs.order.goods, mine.order.goods,
        [k](const rental::TTovar &l) { return goodsValues(l, k); }, kGoodsFields, proto,
        [&mine](const rental::TTovar &l) { return QStringLiteral("Товар ") + goodsName(mine, l); }, out);
    proto.row = Difference::Row::Service;
    linesConflicts<rental::TUslug>(
        mine.loaded.order.services, theirs.order.services, mine.order.services,
        [k](const rental::TUslug &u) { return serviceValues(u, k); }, kServiceFields, proto,
        [&mine](const rental::TUslug &u) { return QStringLiteral("Услуга ") + serviceName(mine, u); }, out);
    return out;
}

// For each choice, the loaded copy takes theirs, and mine also takes theirs unless keepMine is
// set. Afterwards the loaded copy matches theirs in every settled field.
void resolve(EditedOrder &mine, const Loaded &theirs, const QVector<Difference> &choices)
{
    for (const Difference &d : choices) {
        switch (d.row) {
        case Difference::Row::Header:
            takeHeader(mine.loaded.header, mine.loaded.KLKOD, theirs.header, theirs.KLKOD, d.column);
            if (!d.keepMine)
                takeHeader(mine.header, mine.KLNT.Kod, theirs.header, theirs.KLKOD, d.column);
            break;
        case Difference::Row::Goods:
            takeLine(mine.loaded.order.goods, mine.order.goods, theirs.order.goods, d, takeGoods);
            break;
        case Difference::Row::Service:
            takeLine(mine.loaded.order.services, mine.order.services, theirs.order.services, d, takeService);
            break;
        }
    }
    // A goods line that now agrees with theirs in every compared field has their sums too.
    const int k = mine.header.KOD;
    // For example, theirs had ZAKCOUNT 3 and SUMITOG 300, and the operator took theirs. The line
    // now agrees in every compared field, so both copies get SUMITOG 300. A line where mine was
    // kept still differs and keeps its own sum.
    for (rental::TTovar &l : mine.order.goods) {
        const rental::TTovar *t = findKod(theirs.order.goods, l.KOD);
        if (t && !anyCompared(kGoodsFields, goodsValues(*t, k), goodsValues(l, k))) {
            l.SUMITOG = t->SUMITOG;
            if (rental::TTovar *o = findKod(mine.loaded.order.goods, l.KOD))
                o->SUMITOG = t->SUMITOG;
        }
    }
}

} // namespace orderchanges
