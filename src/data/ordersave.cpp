#include "data/ordersave.h"

#include "data/connectionmark.h"

#include "core/clock.h"
#include "core/money.h"
#include "data/bookings.h"
#include "data/dm.h"
#include "data/history.h"
#include "data/orderchanges.h"
#include "data/orderstock.h"

#include <QSet>
#include <algorithm>
#include <memory>

namespace ordersave {
namespace {
using orderchanges::cashValues;
using orderchanges::changed;
using orderchanges::goodsValues;
using orderchanges::headerValues;
using orderchanges::serviceValues;

const QString kZakaz = QStringLiteral("ZAKAZ");
const QString kZakTov = QStringLiteral("ZAKTOV");
const QString kZakUsl = QStringLiteral("ZAKUSL");
const QString kKassa = QStringLiteral("KASSA");

QString orderGoneText()
{
    return QStringLiteral("Заказ удалён на другом рабочем месте.\nИзменения не сохранены.");
}

QDateTime toMinute(const QDateTime &t)
{
    if (!t.isValid())
        return t;
    return QDateTime(t.date(), QTime(t.time().hour(), t.time().minute()));
}

// ---- loading ----

Header headerFrom(const QVariantList &r)
{
    Header h;
    h.KOD = r[0].toInt();
    h.NUM = r[1].toInt();
    h.TIP = r[2].toInt();
    h.ARCH = r[3].toInt();
    h.DAT = r[4].toDateTime();
    h.PEROT = r[5].toDateTime();
    h.PERDO = r[6].toDateTime();
    h.PERCH = r[7].toInt();
    h.PERDN = r[8].toInt();
    h.ZAL = r[10].toString();
    h.ZALPRIM = r[11].toString();
    h.ZALSUM = r[12].isNull() ? QVariant() : QVariant(r[12].toDouble());
    h.ZALDENSOST = r[13].toInt();
    h.ZALDOCSOST = r[14].toInt();
    h.SUMITOG = r[15].toDouble();
    h.SUMOST = r[16].toDouble();
    return h;
}

void readHeader(EditedOrder &o, int kodZak)
{
    const auto rows = DM->select(
        QStringLiteral("select z.KOD, z.NUM, z.TIP, z.ARCH, z.DAT, z.PEROT, z.PERDO, z.PERCH, z.PERDN, z.KLKOD, z.ZAL, "
                       "z.ZALPRIM, z.ZALSUM, z.ZALDENSOST, z.ZALDOCSOST, z.SUMITOG, z.SUMOST, k.KARTA, k.NAME, k.ADR, "
                       "k.MOBTEL, k.SKIDVAL, k.BLACKLIST from ZAKAZ z left join KLIENT k on k.KOD=z.KLKOD "
                       "where z.KOD=:KOD"),
        {{QStringLiteral("KOD"), kodZak}});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Заказ не найден: он удалён на другом рабочем месте."), DbError::Kind::Changed);
    const QVariantList &r = rows.first();
    o.header = headerFrom(r);
    o.KLNT.Kod = r[9].toInt();
    o.KLNT.Skidka = r[21].toDouble();
    o.client = {r[17].toString(), r[18].toString(), r[19].toString(), r[20].toString(), r[21].toDouble(),
                r[22].toInt()};
}

void readGoods(EditedOrder &o)
{
    const auto rows = DM->select(
        QStringLiteral("select b.KOD, b.KODTOV, b.TIP, b.PEROT, b.PERDO, b.SUMPROK, b.SKID, b.SUMITOG, b.ZAKCOUNT, "
                       "a.NAZV, a.STRIHKOD, a.CENP from ZAKTOV b left join TOV a on a.KOD=b.KODTOV "
                       "where b.KODZAK=:KODZAK order by b.KOD"),
        {{QStringLiteral("KODZAK"), o.header.KOD}});
    for (const QVariantList &r : rows) {
        rental::TTovar l;
        l.KOD = r[0].toInt();
        l.KODZAK = o.header.KOD;
        l.KODTOV = r[1].toInt();
        l.TIP = r[2].toInt();
        l.PEROT = r[3].toDateTime();
        l.PERDO = r[4].toDateTime();
        l.SUMPROK = r[5].toDouble();
        l.SKID = r[6].toDouble();
        l.SUMITOG = r[7].toDouble();
        l.ZAKCOUNT = r[8].toInt();
        o.order.goods << l;
        o.goods.insert(l.KODTOV, {r[9].toString(), r[10].toString(), r[11].toDouble()});
    }
}

void readServices(EditedOrder &o)
{
    const auto rows = DM->select(
        QStringLiteral("select b.KOD, b.KODUSL, b.DAT, b.SUMUSL, b.SKID, b.SUMITOG, b.PRIM, b.CENA, b.KOL, u.NAZV "
                       "from ZAKUSL b left join USL u on u.KOD=b.KODUSL where b.KODZAK=:KODZAK order by b.KOD"),
        {{QStringLiteral("KODZAK"), o.header.KOD}});
    for (const QVariantList &r : rows) {
        rental::TUslug u;
        u.KOD = r[0].toInt();
        u.KODZAK = o.header.KOD;
        u.KODUSL = r[1].toInt();
        u.DAT = r[2].toDateTime();
        u.SUMUSL = r[3].toDouble();
        u.SKID = r[4].toDouble();
        u.SUMITOG = r[5].toDouble();
        u.PRIM = r[6].toString();
        u.CENA = r[7].toDouble();
        u.KOL = r[8].toInt();
        o.order.services << u;
        o.services.insert(u.KODUSL, r[9].toString());
    }
}

QString purpose(const Header &h)
{
    return QStringLiteral("Заказ №") + QString::number(h.NUM) + QStringLiteral(" от ")
           + h.DAT.toString(QStringLiteral("dd.MM.yyyy"));
}

void readCash(EditedOrder &o)
{
    const auto rows = DM->select(QStringLiteral("select KOD, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM from KASSA "
                                                "where KODZAK=:KODZAK order by DAT desc, KOD desc"),
                                 {{QStringLiteral("KODZAK"), o.header.KOD}});
    const QString nazn = purpose(o.header);
    for (const QVariantList &r : rows) {
        rental::TKASSA k;
        k.KOD = r[0].toInt();
        k.KODZAK = o.header.KOD;
        k.KODKL = r[1].toInt();
        k.TIP = r[2].toInt();
        k.PR = r[3].toInt();
        k.NAL = r[4].toInt();
        k.DAT = r[5].toDateTime();
        k.SUMMA = r[6].toDouble();
        k.PRIM = r[7].toString();
        k.NAZN = nazn;
        o.order.cash << k;
    }
}

// ---- checks before any key is taken ----

void require(bool ok, const QString &text)
{
    if (!ok)
        throw DbError(text);
}

void validate(const EditedOrder &o)
{
    require(o.KLNT.Kod > 0, QStringLiteral("Не выбран клиент!"));
    require(!o.order.goods.isEmpty(), QStringLiteral("Ничего не выбрано для проката!"));
    require(o.header.TIP >= 1 && o.header.TIP <= 4, QStringLiteral("Не выбрана общая операция заказа."));
    for (const rental::TTovar &l : o.order.goods) {
        require(l.KODTOV > 0 && l.TIP >= 1 && l.TIP <= 4, QStringLiteral("Строка заказа без товара или статуса."));
        require(l.ZAKCOUNT >= 1, QStringLiteral("Количество товара в строке заказа должно быть не меньше 1."));
        require(rental::validDiscount(l.SKID), QStringLiteral("Скидка должна быть от 0 до 100 %."));
    }
    for (const rental::TUslug &u : o.order.services) {
        require(u.KODUSL > 0, QStringLiteral("Строка услуги без услуги."));
        require(rental::validDiscount(u.SKID), QStringLiteral("Скидка должна быть от 0 до 100 %."));
    }
    for (const rental::TKASSA &k : o.order.cash)
        require(k.TIP >= 0 && k.TIP <= 2, QStringLiteral("Неизвестный вид кассовой операции."));
}

// Keys of a new order and of new entries, taken once: a repeated save finds them again. An entry copied from
// another one gets a key of its own.
template <typename Entries>
void giveKeys(Entries &entries, const QString &generator)
{
    QSet<int> seen;
    QList<int> keyless;
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].KOD <= 0 || seen.contains(entries[i].KOD))
            keyless << i;
        else
            seen.insert(entries[i].KOD);
    }
    // All the keys in one statement: each generator step outside a transaction is a commit of its own.
    const QList<int> keys = DM->NewKeys(generator, static_cast<int>(keyless.size()));
    for (int i = 0; i < keyless.size(); ++i)
        entries[keyless[i]].KOD = keys[i];
}

void assignKeys(EditedOrder &o)
{
    if (o.header.KOD <= 0)
        o.header.KOD = DM->NewKod2(QStringLiteral("ZAKAZ_ID"));
    giveKeys(o.order.goods, QStringLiteral("ZAKTOV_ID"));
    giveKeys(o.order.services, QStringLiteral("ZAKUSL_ID"));
    giveKeys(o.order.cash, QStringLiteral("KASSA_ID"));
}

// ---- writing inside the unit ----

// The keys of the order's stored goods lines, service lines and cash rows.
struct StoredKeys {
    QSet<int> goods, services, cash;
};

// One query for the three tables: a save compiles each statement it sends anew, a few simple ones cost more than
// one that does their work together.
StoredKeys storedKeys(int kodZak)
{
    StoredKeys out;
    QSet<int> *const tables[] = {&out.goods, &out.services, &out.cash};
    for (const QVariantList &r : DM->select(QStringLiteral("select 0, KOD from ZAKTOV where KODZAK=:K union all "
                                                           "select 1, KOD from ZAKUSL where KODZAK=:K union all "
                                                           "select 2, KOD from KASSA where KODZAK=:K"),
                                            {{QStringLiteral("K"), kodZak}}))
        tables[r[0].toInt()]->insert(r[1].toInt());
    return out;
}

void updateRow(const QString &table, const QVariantMap &values, int kod)
{
    DM->CheckTexts(table, values);
    QStringList sets;
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        if (it.key() != QLatin1String("KOD"))
            sets << it.key() + QStringLiteral("=:") + it.key();
    if (sets.isEmpty())
        return;
    QVariantMap bound = values;
    bound.insert(QStringLiteral("KOD"), kod);
    DM->exec(QStringLiteral("update %1 set %2 where KOD=:KOD").arg(table, sets.join(QLatin1Char(','))), bound);
}

void insertRow(const QString &table, const QVariantMap &values)
{
    DM->CheckTexts(table, values);
    const QStringList columns = values.keys();
    QStringList params;
    for (const QString &c : columns)
        params << QLatin1Char(':') + c;
    DM->exec(QStringLiteral("insert into %1 (%2) values (%3)")
                 .arg(table, columns.join(QLatin1Char(',')), params.join(QLatin1Char(','))),
             values);
}

struct SyncCount {
    int kept = 0;
    int vanished = 0;
};

// Brings the order's rows of one table (their keys `stored`) to the editor's entries: the loaded rows the editor removed are deleted, the
// loaded rows it changed are updated (unless deleted meanwhile), its new entries are inserted (a key of another
// order's row fails on the primary key instead of overwriting it); other rows stay.
SyncCount sync(const QString &table, const QSet<int> &stored, const QHash<int, QVariantMap> &loaded,
               const QList<QVariantMap> &entries)
{
    QSet<int> mine;
    for (const QVariantMap &e : entries)
        mine.insert(e.value(QStringLiteral("KOD")).toInt());
    SyncCount out;
    QList<int> removed;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        if (!mine.contains(it.key()))
            removed << it.key();
    std::sort(removed.begin(), removed.end());
    for (int kod : removed)
        DM->exec(QStringLiteral("delete from %1 where KOD=:KOD").arg(table), {{QStringLiteral("KOD"), kod}});
    for (const QVariantMap &e : entries) {
        const int kod = e.value(QStringLiteral("KOD")).toInt();
        const auto before = loaded.constFind(kod);
        if (before == loaded.cend() && stored.contains(kod))
            updateRow(table, e, kod); // stored by an earlier save whose answer was lost
        else if (before == loaded.cend())
            insertRow(table, e);
        else if (!stored.contains(kod))
            ++out.vanished;
        else
            updateRow(table, changed(e, *before), kod);
    }
    for (int kod : stored)
        if (!mine.contains(kod) && !loaded.contains(kod))
            ++out.kept;
    return out;
}

template <typename Entry, typename Fn>
QHash<int, QVariantMap> byKey(const QVector<Entry> &entries, Fn values)
{
    QHash<int, QVariantMap> out;
    for (const Entry &e : entries)
        out.insert(e.KOD, values(e));
    return out;
}

template <typename Entry, typename Fn>
QList<QVariantMap> valueList(const QVector<Entry> &entries, Fn values)
{
    QList<QVariantMap> out;
    for (const Entry &e : entries)
        out << values(e);
    return out;
}

// Locks the goods items of the old and the new lines (ascending keys) and returns those that exist; an item of the
// editor's lines that no longer exists refuses the save.
QList<int> lockGoods(const EditedOrder &o)
{
    QList<int> keys;
    for (const rental::TTovar &l : o.order.goods)
        keys << l.KODTOV;
    const qsizetype mine = keys.size();
    for (const rental::TTovar &l : o.loaded.order.goods)
        keys << l.KODTOV;
    const QList<int> locked = orderstock::lockItems(keys);
    for (qsizetype i = 0; i < mine; ++i)
        if (!std::binary_search(locked.cbegin(), locked.cend(), keys[i]))
            throw DbError(QStringLiteral("Товар строки заказа удалён на другом рабочем месте.\nЗаказ не сохранён."),
                          DbError::Kind::Changed);
    return locked;
}

// The units each item holds on the lines (reserved, on hire, sold).
QHash<int, int> heldUnits(const QVector<rental::TTovar> &lines)
{
    QHash<int, int> out;
    for (const rental::TTovar &l : lines)
        if (l.TIP == 1 || l.TIP == 2 || l.TIP == 4)
            out[l.KODTOV] += l.ZAKCOUNT;
    return out;
}

// The items on which the order now holds more units than when it was loaded.
QList<int> grownItems(const EditedOrder &o)
{
    const QHash<int, int> before = heldUnits(o.loaded.order.goods);
    const QHash<int, int> now = heldUnits(o.order.goods);
    QList<int> out;
    for (auto it = now.cbegin(); it != now.cend(); ++it)
        if (it.value() > before.value(it.key()))
            out << it.key();
    std::sort(out.begin(), out.end());
    return out;
}

DbError notEnoughUnits(const QString &itemName)
{
    return DbError(QStringLiteral("Свободных единиц товара «%1» не хватает: их заняли в другом заказе.\n"
                                  "Заказ не сохранён.")
                       .arg(itemName),
                   DbError::Kind::Changed);
}

// The counters' rule, after they are recounted: an item must not hold more units on all lines than it has outside
// repair and write-off.
void requireFreeByCounters(const QList<int> &items)
{
    QVariantMap params;
    QStringList names;
    for (int kod : items) {
        const QString name = QStringLiteral("K%1").arg(names.size());
        params.insert(name, kod);
        names << QLatin1Char(':') + name;
    }
    const auto over = DM->select(QStringLiteral("select first 1 NAZV from TOV where KOD in (%1) and RESERVCOUNT + "
                                                "PROCATCOUNT + PRODANCOUNT > COUNTTOVAR - REMONTCOUNT - SPISANCOUNT")
                                     .arg(names.join(QStringLiteral(", "))),
                                 params);
    if (!over.isEmpty())
        throw notEnoughUnits(over.first().value(0).toString());
}

// The period rule: each reserved or on-hire line of the order on the item finds its units free over its own period
// beside the other orders' lines and the order's other lines; the units sold do not exceed the item's.
void requireFreeByPeriod(const EditedOrder &o, const QList<int> &items)
{
    const QDateTime now = Clock::now();
    for (int kodTov : items) {
        const auto item = bookings::read(kodTov, o.header.KOD);
        if (!item)
            continue;
        const QVector<availability::Booking> own = availability::ownLines(o.order.goods, kodTov, o.header.KOD);
        for (int i = 0; i < own.size(); ++i) {
            QVector<availability::Booking> others = own;
            others.remove(i);
            const availability::PeriodFree f =
                availability::freeOver(item->stock, item->lines, others, o.header.KOD, own[i].from, own[i].to, now);
            const bool held = own[i].tip == 1 || own[i].tip == 2;
            if ((held && f.free < own[i].count) || (own[i].tip == 4 && f.total < own[i].count))
                throw notEnoughUnits(item->name);
        }
    }
}

// After the counters are recounted: the items on which the order now holds more units than when it was loaded must
// still have them free. Another workstation may have taken the last units since the goods line dialog counted them.
void requireFreeUnits(const EditedOrder &o)
{
    const QList<int> items = grownItems(o);
    if (items.isEmpty())
        return;
    if (bookings::periodCheck())
        requireFreeByPeriod(o, items);
    else
        requireFreeByCounters(items);
}

struct Sums {
    double SUMITOG = 0;
    double SUMOST = 0;
};

// The order's total (0 when it is 0 or less) and the amount still to pay, from its stored rows.
Sums storedSums(int kodZak)
{
    const auto rows = DM->select(
        QStringLiteral("select (select coalesce(sum(SUMITOG), 0) from ZAKTOV where KODZAK=:K), "
                       "(select coalesce(sum(SUMITOG), 0) from ZAKUSL where KODZAK=:K), "
                       "(select coalesce(sum(SUMMA), 0) from KASSA where KODZAK=:K and TIP=1) from RDB$DATABASE"),
        {{QStringLiteral("K"), kodZak}});
    const QVariantList &r = rows.first();
    const double total = money::sum({r[0].toDouble(), r[1].toDouble()});
    Sums s;
    s.SUMITOG = total > 0 ? total : 0.0;
    s.SUMOST = money::sum({s.SUMITOG, -r[2].toDouble()});
    return s;
}

void writeHeader(const EditedOrder &o, bool exists, const Sums &sums)
{
    QVariantMap values = headerValues(o.header, o.KLNT.Kod);
    if (exists && o.loaded.stored)
        values = changed(values, headerValues(o.loaded.header, o.loaded.KLKOD));
    values.insert(QStringLiteral("KOD"), o.header.KOD);
    values.insert(QStringLiteral("SUMITOG"), sums.SUMITOG);
    values.insert(QStringLiteral("SUMOST"), sums.SUMOST);
    if (exists)
        DM->Zakaz.modifyRecord(values);
    else
        DM->Zakaz.insertRecord(values);
}

// Fields changed here and on another workstation since the order was loaded: the unit stops before writing.
struct ConflictStop {
    QVector<orderchanges::Difference> differences;
    Loaded theirs;
};

// The order as stored now (the header and the lines the differences compare), read under the order's lock.
Loaded readStored(int kodZak)
{
    EditedOrder now;
    readHeader(now, kodZak);
    readGoods(now);
    readServices(now);
    return {true, now.header, now.KLNT.Kod, now.order};
}

void stopOnConflicts(const EditedOrder &o)
{
    if (!orderchanges::changesCompared(o))
        return;
    Loaded theirs = readStored(o.header.KOD);
    QVector<orderchanges::Difference> d = orderchanges::conflicts(o, theirs);
    if (!d.isEmpty())
        throw ConflictStop{std::move(d), std::move(theirs)};
}

SaveResult saveUnit(const EditedOrder &o, const std::shared_ptr<Loaded> &stored, const AlsoInUnit &alsoInUnit,
                    Conflicts conflicts)
{
    const int k = o.header.KOD;
    const bool exists = !DM->lockRow(kZakaz, k, QStringLiteral("KOD")).isEmpty();
    if (!exists && o.loaded.stored)
        throw DbError(orderGoneText(), DbError::Kind::Changed);
    if (exists && o.loaded.stored && conflicts == Conflicts::Compared)
        stopOnConflicts(o);
    if (DM->lockRow(QStringLiteral("KLIENT"), o.KLNT.Kod, QStringLiteral("KOD")).isEmpty())
        throw DbError(QStringLiteral("Клиент заказа удалён на другом рабочем месте.\nЗаказ не сохранён."),
                      DbError::Kind::Changed);
    const QList<int> items = lockGoods(o);

    const int kl = o.KLNT.Kod;
    const auto goods = [k](const rental::TTovar &l) { return goodsValues(l, k); };
    const auto services = [k](const rental::TUslug &u) { return serviceValues(u, k); };
    const auto cash = [k, kl](const rental::TKASSA &c) { return cashValues(c, k, kl); };
    // An order row that does not exist has no lines: its rows are written in the same unit.
    const StoredKeys keys = exists ? storedKeys(k) : StoredKeys();
    const SyncCount g =
        sync(kZakTov, keys.goods, byKey(o.loaded.order.goods, goods), valueList(o.order.goods, goods));
    const SyncCount s =
        sync(kZakUsl, keys.services, byKey(o.loaded.order.services, services), valueList(o.order.services, services));
    const SyncCount c = sync(kKassa, keys.cash, byKey(o.loaded.order.cash, cash), valueList(o.order.cash, cash));
    if (alsoInUnit)
        alsoInUnit(o);
    orderstock::recountLocked(items);
    requireFreeUnits(o);

    const Sums sums = storedSums(k);
    writeHeader(o, exists, sums);
    // A new order whose earlier save committed unseen (exists, not loaded) has its records already.
    if (o.loaded.stored || !exists)
        orderchanges::recordSave(*DM, o, !exists);

    SaveResult r{k, sums.SUMITOG, sums.SUMOST, g.kept, s.kept, c.kept, g.vanished, s.vanished, c.vanished};
    *stored = {true, o.header, o.KLNT.Kod, o.order};
    stored->header.SUMITOG = sums.SUMITOG;
    stored->header.SUMOST = sums.SUMOST;
    if (!o.header.ZALSUM.isNull())
        stored->header.ZALSUM = money::round(o.header.ZALSUM.toDouble());
    const rental::Period p = rental::PeriodParts(o.header.PEROT, o.header.PERDO);
    stored->header.PERCH = p.hours;
    stored->header.PERDN = p.days;
    return r;
}

// ---- the lock's mark on this workstation's connection ----

// A session variable of the connection that took the lock row: it lives exactly as long as the connection, so a
// lock row without one belongs to a workstation that is gone.
QString markName(int lockKod)
{
    return QStringLiteral("LOCKTAB.") + QString::number(lockKod);
}

void setMark(TDM &dm, int lockKod, bool on)
{
    connectionmark::set(dm, markName(lockKod), on);
}

// "the lock row l has a live connection's mark"
const char *const kLiveMark = "exists(select 1 from MON$CONTEXT_VARIABLES v where v.MON$TRANSACTION_ID is null "
                              "and v.MON$VARIABLE_NAME = 'LOCKTAB.' || l.KOD)";

// The lock rows of an order: all of them, or those with (live) or without (stale) a live connection's mark.
enum class Rows { All, Live, Stale };

QList<int> lockRows(TDM &dm, int kodZak, Rows which)
{
    QList<int> out;
    const QString mark = which == Rows::All    ? QString()
                       : which == Rows::Live   ? QStringLiteral(" and ") + QLatin1String(kLiveMark)
                                               : QStringLiteral(" and not ") + QLatin1String(kLiveMark);
    const QString sql = QStringLiteral("select l.KOD from LOCKTAB l where l.ZAKID=:ZAKID%1 order by l.KOD").arg(mark);
    for (const QVariantList &r : dm.select(sql, {{QStringLiteral("ZAKID"), kodZak}}))
        out << r[0].toInt();
    return out;
}

OpenLock lockUnit(TDM &dm, int kodZak, int kod, bool evenIfHeld)
{
    OpenLock out;
    if (dm.lockRow(kZakaz, kodZak, QStringLiteral("KOD")).isEmpty()) {
        out.state = OpenLock::State::OrderGone;
        return out;
    }
    // A user who sees only their own attachments cannot tell a live workstation's row from a stale one: every
    // row counts as live, and a user with the rights clears them by hand (clearLocks).
    out.unverifiable = !dm.SeesAllAttachments();
    if (!out.unverifiable)
        for (int stale : lockRows(dm, kodZak, Rows::Stale)) {
            dm.exec(QStringLiteral("delete from LOCKTAB where KOD=:KOD"), {{QStringLiteral("KOD"), stale}});
            ++out.staleRemoved;
        }
    out.others = static_cast<int>(lockRows(dm, kodZak, out.unverifiable ? Rows::All : Rows::Live).size());
    if (out.others > 0 && !evenIfHeld) {
        out.state = OpenLock::State::HeldElsewhere;
        return out;
    }
    dm.exec(QStringLiteral("insert into LOCKTAB (KOD, ZAKID) values (:KOD, :ZAKID)"),
            {{QStringLiteral("KOD"), kod}, {QStringLiteral("ZAKID"), kodZak}});
    out.state = OpenLock::State::Taken;
    out.kod = kod;
    return out;
}

} // namespace

QString SaveResult::notice() const
{
    QStringList parts;
    if (keptGoods + keptServices + keptCash > 0)
        parts << QStringLiteral("Пока заказ был открыт, на другом рабочем месте к нему добавлены строки "
                                "(товаров: %1, услуг: %2, платежей: %3). Они сохранены вместе с заказом.")
                     .arg(keptGoods)
                     .arg(keptServices)
                     .arg(keptCash);
    if (vanishedGoods + vanishedServices + vanishedCash > 0)
        parts << QStringLiteral("Пока заказ был открыт, на другом рабочем месте из него удалены строки "
                                "(товаров: %1, услуг: %2, платежей: %3). Они не восстановлены.")
                     .arg(vanishedGoods)
                     .arg(vanishedServices)
                     .arg(vanishedCash);
    return parts.join(QLatin1Char('\n'));
}

EditedOrder newOrder()
{
    EditedOrder o;
    o.header.NUM = DM->NewKod2(QStringLiteral("ZAKAZ_ID"));
    const QDateTime now = toMinute(Clock::now());
    o.header.DAT = o.header.PEROT = o.header.PERDO = now;
    o.header.TIP = 2;
    return o;
}

EditedOrder load(int kodZak)
{
    EditedOrder o;
    DM->runUnit([&] {
        o = EditedOrder();
        readHeader(o, kodZak);
        readGoods(o);
        readServices(o);
        readCash(o);
        QList<int> kodTovs;
        for (const rental::TTovar &l : std::as_const(o.order.goods))
            kodTovs << l.KODTOV;
        o.items = orderstock::readItems(kodTovs);
    });
    o.loaded = {true, o.header, o.KLNT.Kod, o.order};
    return o;
}

QString conflictText(const QVector<orderchanges::Difference> &differences)
{
    QStringList fields;
    for (const orderchanges::Difference &d : differences)
        fields << d.place + QStringLiteral(", ") + d.field;
    return QStringLiteral("Пока заказ был открыт, на другом рабочем месте изменены те же поля:\n%1\n"
                          "Заказ не сохранён.")
        .arg(fields.join(QLatin1Char('\n')));
}

SaveResult save(EditedOrder &o, const AlsoInUnit &alsoInUnit, const ResolveConflicts &resolveConflicts,
                Conflicts conflicts)
{
    validate(o);
    assignKeys(o);
    for (;;) {
        SaveResult result;
        auto stored = std::make_shared<Loaded>();
        try {
            DM->runUnit([&] {
                // Registered first: it runs only once the unit has committed, whatever a later action after the
                // commit does.
                DM->afterCommit(QString(), [&o, stored] {
                    o.loaded = *stored;
                    o.header = stored->header;
                });
                result = saveUnit(o, stored, alsoInUnit, conflicts);
            });
            return result;
        } catch (ConflictStop &stop) {
            // The unit has rolled back: the question is asked outside it, then the unit runs again. A save joined
            // to a caller's open unit cannot ask.
            if (!resolveConflicts || DM->inUnit() || !resolveConflicts(stop.differences))
                throw DbError(conflictText(stop.differences), DbError::Kind::Changed);
            orderchanges::resolve(o, stop.theirs, stop.differences);
        }
    }
}

void deleteOrder(int kodZak, bool resetGoodsStatus)
{
    DM->runUnit([&] {
        const QVariantMap order = DM->lockRow(kZakaz, kodZak, QStringLiteral("KOD,KLKOD,NUM"));
        if (order.isEmpty())
            throw DbError(QStringLiteral("Заказ уже удалён на другом рабочем месте."), DbError::Kind::Changed);
        // The client before the goods, as a save takes them: the client's discount follows the delete.
        if (!order.value(QStringLiteral("KLKOD")).isNull())
            DM->lockRow(QStringLiteral("KLIENT"), order.value(QStringLiteral("KLKOD")), QStringLiteral("KOD"));
        QList<int> items;
        for (const QVariantList &r : DM->select(QStringLiteral("select distinct KODTOV from ZAKTOV "
                                                               "where KODZAK=:KODZAK and KODTOV is not null"),
                                                {{QStringLiteral("KODZAK"), kodZak}}))
            items << r[0].toInt();
        const QList<int> locked = orderstock::lockItems(items);
        if (resetGoodsStatus)
            for (int kodTov : std::as_const(items))
                DM->exec(QStringLiteral("update TOV set DOST=:DOST where KOD=:KOD"),
                         {{QStringLiteral("DOST"), orderstock::InReserv(kodZak, kodTov) ? 1 : 0},
                          {QStringLiteral("KOD"), kodTov}});
        DM->DelZakTov(kodZak);
        DM->DelZakUsl(kodZak);
        DM->DelKassa(kodZak);
        DM->Zakaz.deleteRecord(kodZak);
        orderstock::recountLocked(locked);
        history::recordOrder(*DM, kodZak, order.value(QStringLiteral("NUM")).toInt(), history::Kind::Deleted,
                             QStringLiteral("Заказ №%1 удалён").arg(order.value(QStringLiteral("NUM")).toInt()));
    });
}

void setArchived(int kodZak, bool archived)
{
    DM->runUnit([&] {
        const QVariantMap order = DM->lockRow(kZakaz, kodZak, QStringLiteral("KOD,NUM,ARCH"));
        if (order.isEmpty())
            throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте."), DbError::Kind::Changed);
        DM->Zakaz.modifyRecord({{QStringLiteral("KOD"), kodZak}, {QStringLiteral("ARCH"), archived ? 1 : 0}});
        if ((order.value(QStringLiteral("ARCH")).toInt() == 1) != archived)
            history::recordOrder(*DM, kodZak, order.value(QStringLiteral("NUM")).toInt(),
                                 archived ? history::Kind::Archived : history::Kind::Restored, QString());
    });
}

OpenLock takeLock(int kodZak, bool evenIfHeld, TDM &dm)
{
    // One key however often the unit runs, and its mark set before the row commits.
    const int kod = dm.NewKod2(QStringLiteral("LOCKTAB_ID"));
    OpenLock out;
    try {
        setMark(dm, kod, true);
        dm.runUnit([&] { out = lockUnit(dm, kodZak, kod, evenIfHeld); });
    } catch (...) {
        try {
            setMark(dm, kod, false);
        } catch (const DbError &) {
            // the connection is gone, and the mark with it
        }
        throw;
    }
    if (out.state != OpenLock::State::Taken)
        setMark(dm, kod, false);
    return out;
}

OpenLock takeLock(int kodZak, bool evenIfHeld)
{
    return takeLock(kodZak, evenIfHeld, *DM);
}

void releaseLock(int lockKod, TDM &dm)
{
    if (lockKod <= 0)
        return;
    dm.runUnit([&] {
        dm.exec(QStringLiteral("delete from LOCKTAB where KOD=:KOD"), {{QStringLiteral("KOD"), lockKod}});
    });
    setMark(dm, lockKod, false);
}

void releaseLock(int lockKod)
{
    releaseLock(lockKod, *DM);
}

bool heldElsewhere(int kodZak, int ownLockKod)
{
    const QString live = DM->SeesAllAttachments() ? QStringLiteral(" and ") + QLatin1String(kLiveMark) : QString();
    const QString sql =
        QStringLiteral("select count(*) from LOCKTAB l where l.ZAKID=:ZAKID and l.KOD<>:OWN%1").arg(live);
    return DM->scalar(sql, {{QStringLiteral("ZAKID"), kodZak}, {QStringLiteral("OWN"), ownLockKod}}).toInt() > 0;
}

int clearLocks(int kodZak, int ownLockKod, TDM &dm)
{
    int removed = 0;
    dm.runUnit([&] {
        removed = 0;
        if (dm.lockRow(kZakaz, kodZak, QStringLiteral("KOD")).isEmpty())
            return;
        for (int kod : lockRows(dm, kodZak, Rows::All))
            if (kod != ownLockKod) {
                dm.exec(QStringLiteral("delete from LOCKTAB where KOD=:KOD"), {{QStringLiteral("KOD"), kod}});
                ++removed;
            }
    });
    return removed;
}

} // namespace ordersave
