/*
 * Implements counter::CounterModel and its helpers. readRows() turns the loaded order's goods
 * lines in the mode's source state into rows; the setters and scan() change the marks and clear
 * the prepared flag. prepare() copies the loaded order (m_base) into m_order, moves or splits the
 * marked lines and records in m_movedIndex where each row's moved units landed; returnedLines()
 * and save() read that back. save() checks the moved lines, saves the order and writes condition
 * notes and repair records in one DM unit, then takes the saved order as the new base. splitMoney
 * divides a line's money; the same* comparisons tell which parts of the order changed.
 */
#include "orders/countermodel.h"

#include "core/money.h"
#include "data/counterdata.h"
#include "data/dm.h"
#include "data/repairs.h"

#include <algorithm>

namespace counter {

namespace {

// The values of a goods line's TIP; scan() reports any other value as sold.
constexpr int Reserved = 1, OnHire = 2, Returned = 3;

// A hand-out moves Reserved lines to OnHire, a return moves OnHire lines to Returned.
int sourceState(Mode mode) { return mode == Mode::HandOut ? Reserved : OnHire; }
int targetState(Mode mode) { return mode == Mode::HandOut ? OnHire : Returned; }

} // namespace

QString modeText(Mode mode)
{
    return mode == Mode::HandOut ? QStringLiteral("Выдача") : QStringLiteral("Возврат");
}

Split splitMoney(double amount, int units, int moved)
{
    // With nothing to divide by, or every unit moving, the whole amount, rounded, goes with the
    // moved units.
    if (units <= 0 || moved >= units)
        return {money::round(amount), 0};
    // Example: 100.00 over 3 units with 1 moved is 10000 kopecks, share (20000 + 3) / 6 = 3333, so
    // 33.33 moves and 66.67 stays; 0.05 over 2 units with 1 moved gives (10 + 2) / 4 = 3, so 0.03
    // and 0.02.
    const qint64 total = money::toKopecks(amount);
    // Rounded half away from zero, on whole kopecks, so the two parts are exact.
    const qint64 share = (total * moved * 2 + (total >= 0 ? units : -units)) / (2 * units);
    return {money::fromKopecks(share), money::fromKopecks(total - share)};
}

namespace {

bool sameGoods(const rental::TTovar &a, const rental::TTovar &b)
{
    // Only the listed fields count; other members of the line do not make two lines differ.
    return a.KOD == b.KOD && a.KODTOV == b.KODTOV && a.TIP == b.TIP && a.PEROT == b.PEROT && a.PERDO == b.PERDO
           && a.SUMPROK == b.SUMPROK && a.SKID == b.SKID && a.SUMITOG == b.SUMITOG && a.ZAKCOUNT == b.ZAKCOUNT;
}

bool sameService(const rental::TUslug &a, const rental::TUslug &b)
{
    return a.KOD == b.KOD && a.KODUSL == b.KODUSL && a.DAT == b.DAT && a.SUMUSL == b.SUMUSL && a.SKID == b.SKID
           && a.SUMITOG == b.SUMITOG && a.PRIM == b.PRIM && a.CENA == b.CENA && a.KOL == b.KOL;
}

bool sameCash(const rental::TKASSA &a, const rental::TKASSA &b)
{
    return a.KOD == b.KOD && a.TIP == b.TIP && a.PR == b.PR && a.NAL == b.NAL && a.DAT == b.DAT && a.SUMMA == b.SUMMA
           && a.PRIM == b.PRIM;
}

template <class Entry, class Same>
bool sameEntries(const QVector<Entry> &now, const QVector<Entry> &loaded, Same same)
{
    // The four-iterator std::equal also gives false when the two vectors differ in length.
    return std::equal(now.cbegin(), now.cend(), loaded.cbegin(), loaded.cend(), same);
}

// All but the goods lines as loaded: the client, the header's own fields, the services and the cash rows.
bool onlyGoodsChanged(const ordersave::EditedOrder &o)
{
    const ordersave::Loaded &l = o.loaded;
    const ordersave::Header &h = o.header, &lh = l.header;
    // An order never stored (l.stored false) always fails this test.
    return l.stored && o.KLNT.Kod == l.KLKOD && h.TIP == lh.TIP && h.ARCH == lh.ARCH && h.DAT == lh.DAT
           && h.ZAL == lh.ZAL && h.ZALPRIM == lh.ZALPRIM && h.ZALSUM == lh.ZALSUM && h.ZALDENSOST == lh.ZALDENSOST
           && h.ZALDOCSOST == lh.ZALDOCSOST && sameEntries(o.order.services, l.order.services, sameService)
           && sameEntries(o.order.cash, l.order.cash, sameCash);
}

} // namespace

bool unchanged(const ordersave::EditedOrder &o)
{
    // The goods lines are compared too, so true means the whole order is as loaded.
    return onlyGoodsChanged(o) && sameEntries(o.order.goods, o.loaded.order.goods, sameGoods);
}

CounterModel::CounterModel(const ordersave::EditedOrder &order, Mode mode) : m_mode(mode), m_base(order)
{
    // m_order is left default-constructed until prepare() fills it.
    readRows();
}

void CounterModel::readRows()
{
    m_rows.clear();
    const auto &goods = m_base.order.goods;
    for (int i = 0; i < goods.size(); ++i) {
        const rental::TTovar &l = goods[i];
        // Lines in other states are left out; goodsIndex keeps the line's place in m_base's goods
        // so prepare() can find it in the copy.
        if (l.TIP != sourceState(m_mode))
            continue;
        const ordersave::GoodsText text = m_base.goods.value(l.KODTOV);
        m_rows << Row{i, l.KODTOV, text.NAZV, text.STRIHKOD, l.ZAKCOUNT, l.PEROT, l.PERDO, 0, 0, QString()};
    }
    // One slot per row, -1 until prepare(); a prepared order no longer fits the new rows, so the
    // flag is cleared.
    m_movedIndex.fill(-1, m_rows.size());
    m_prepared = false;
}

int CounterModel::movingUnits() const
{
    int n = 0;
    for (const Row &r : m_rows)
        n += r.moving;
    return n;
}

QString CounterModel::checkRow(int row) const
{
    // A row outside 0..size-1 is refused with a status text instead of touching m_rows.
    return row >= 0 && row < m_rows.size() ? QString() : QStringLiteral("Строка не выбрана.");
}

QString CounterModel::setMoving(int row, int units)
{
    if (QString refused = checkRow(row); !refused.isEmpty())
        return refused;
    Row &r = m_rows[row];
    if (units < 0 || units > r.out)
        return QStringLiteral("По строке «%1» можно отметить от 0 до %2 шт.").arg(r.NAZV).arg(r.out);
    r.moving = units;
    // Keeps damaged at most moving: damaged 3 with moving set to 2 becomes 2.
    r.damaged = std::min(r.damaged, units);
    changed();
    return {};
}

QString CounterModel::setDamaged(int row, int units)
{
    if (QString refused = checkRow(row); !refused.isEmpty())
        return refused;
    Row &r = m_rows[row];
    // A hand-out has no repair column; the row is checked first, so a bad row reports that
    // instead.
    if (m_mode != Mode::Return)
        return QStringLiteral("Повреждённые единицы отмечают при возврате.");
    // The limit is the row's moving units, not its units out.
    if (units < 0 || units > r.moving)
        return QStringLiteral("В ремонт можно отправить не больше возвращаемых единиц (%1 шт.).").arg(r.moving);
    r.damaged = units;
    changed();
    return {};
}

QString CounterModel::setCondition(int row, const QString &note)
{
    if (QString refused = checkRow(row); !refused.isEmpty())
        return refused;
    if (m_mode != Mode::Return)
        return QStringLiteral("Состояние товара отмечают при возврате.");
    // The note is kept as typed; save() trims it and skips it when blank.
    m_rows[row].condition = note;
    changed();
    return {};
}

void CounterModel::moveAll()
{
    for (Row &r : m_rows)
        r.moving = r.out;
    changed();
}

CounterModel::Scan CounterModel::scan(const QString &barcode)
{
    const QString code = barcode.trimmed();
    if (code.isEmpty())
        return {-1, QStringLiteral("Пустой штрих-код.")};
    // Several rows can share a barcode (the item on different lines); full remembers the last
    // matching row with nothing left.
    int full = -1;
    for (int i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].STRIHKOD != code)
            continue;
        // The first matching row with units left takes the scan: with rows of 1 and 2 units and
        // the first already marked, the second goes to 1 of 2.
        if (m_rows[i].moving < m_rows[i].out) {
            // Within the row's range, so this cannot be refused; it also clears the prepared flag.
            setMoving(i, m_rows[i].moving + 1);
            return {i, QStringLiteral("%1: отмечено %2 из %3 шт.")
                           .arg(m_rows[i].NAZV)
                           .arg(m_rows[i].moving)
                           .arg(m_rows[i].out)};
        }
        full = i;
    }
    if (full >= 0)
        return {-1, QStringLiteral("Все единицы товара «%1» по этому заказу уже отмечены (%2 шт.).")
                        .arg(m_rows[full].NAZV)
                        .arg(m_rows[full].out)};
    // The item is on the order in another state: already handed out, already returned, sold.
    for (const rental::TTovar &l : m_base.order.goods) {
        const ordersave::GoodsText text = m_base.goods.value(l.KODTOV);
        if (text.STRIHKOD != code)
            continue;
        const QString name = text.NAZV;
        if (l.TIP == Returned)
            return {-1, QStringLiteral("Товар «%1» по этому заказу уже возвращён.").arg(name)};
        if (l.TIP == OnHire)
            return {-1, QStringLiteral("Товар «%1» по этому заказу уже выдан.").arg(name)};
        if (l.TIP == Reserved)
            return {-1, QStringLiteral("Товар «%1» по этому заказу ещё не выдан.").arg(name)};
        return {-1, QStringLiteral("Товар «%1» по этому заказу продан.").arg(name)};
    }
    // Not on the order at all: a database lookup tells a code known to the goods base from an
    // unknown one.
    if (counterdata::itemExists(code))
        return {-1, QStringLiteral("Товара со штрих-кодом %1 нет в этом заказе.").arg(code)};
    return {-1, QStringLiteral("Штрих-код %1 не найден в базе товаров.").arg(code)};
}

void CounterModel::prepare(const QDateTime &moment)
{
    // Always restarts from the loaded order, so preparing again after a cancelled late-fee dialog
    // does not split lines twice.
    m_order = m_base;
    // Moments of an order are kept to the minute.
    m_moment = QDateTime(moment.date(), QTime(moment.time().hour(), moment.time().minute()));
    m_movedIndex.fill(-1, m_rows.size());
    auto &goods = m_order.order.goods;
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row &r = m_rows[i];
        if (r.moving <= 0)
            continue;
        // goodsIndex points into m_base's goods and the copy has the same order; appends below
        // land at the end, so earlier indexes stay right.
        rental::TTovar &line = goods[r.goodsIndex];
        rental::TTovar moved = line;
        moved.TIP = targetState(m_mode);
        // A returned line ends at the return moment; a handed-out line keeps its hired period.
        if (m_mode == Mode::Return)
            moved.PERDO = m_moment;
        // A whole line changes state in place and keeps its key.
        if (r.moving == line.ZAKCOUNT) {
            line = moved;
            m_movedIndex[i] = r.goodsIndex;
            continue;
        }
        // The moved units become a line of their own; the line keeps its key and the rest.
        const Split sum = splitMoney(line.SUMPROK, line.ZAKCOUNT, r.moving);
        const Split total = splitMoney(line.SUMITOG, line.ZAKCOUNT, r.moving);
        // KOD 0 marks the new line as not yet stored; the save gives it its key.
        moved.KOD = 0;
        moved.ZAKCOUNT = r.moving;
        moved.SUMPROK = sum.moved;
        moved.SUMITOG = total.moved;
        line.ZAKCOUNT -= r.moving;
        line.SUMPROK = sum.kept;
        line.SUMITOG = total.kept;
        goods << moved;
        m_movedIndex[i] = static_cast<int>(goods.size()) - 1;
    }
    m_prepared = true;
}

QVector<ReturnedLine> CounterModel::returnedLines() const
{
    QVector<ReturnedLine> out;
    // Empty for a hand-out and whenever a mark changed since the last prepare().
    if (m_mode != Mode::Return || !m_prepared)
        return out;
    for (int i = 0; i < m_rows.size(); ++i) {
        const int index = m_movedIndex[i];
        if (index < 0)
            continue;
        const rental::TTovar &line = m_order.order.goods[index];
        const Row &r = m_rows[i];
        // The day price is looked up for the days of the period as hired, PEROT to the row's
        // original PERDO, not to the return moment.
        const int days = rental::PeriodParts(r.PEROT, r.PERDO).days;
        // due is the row's PERDO from the loaded order; returned is the moved line's new PERDO.
        out << ReturnedLine{index,   line.KODTOV, r.NAZV, line.ZAKCOUNT, line.PEROT, r.PERDO, line.PERDO,
                            rental::dayRate(m_base.items.value(line.KODTOV).prices, days), line.SUMITOG,
                            r.condition};
    }
    return out;
}

QVector<counterdata::LoadedLine> CounterModel::movingLines() const
{
    QVector<counterdata::LoadedLine> out;
    for (const Row &r : m_rows)
        if (r.moving > 0)
            out << counterdata::LoadedLine{m_base.order.goods[r.goodsIndex], r.NAZV};
    return out;
}

void CounterModel::reload(const ordersave::EditedOrder &order)
{
    m_base = order;
    readRows();
}

ordersave::SaveResult CounterModel::save(const QString &user)
{
    // Prepared at the current moment when no prepare() follows the last mark.
    if (!m_prepared)
        prepare();
    // The moved lines by their index in the order: their keys are given by the save, before its unit.
    QVector<QPair<int, Row>> returned;
    // Pairs are collected only on a return; a hand-out writes no notes and no repairs.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_movedIndex[i] >= 0 && m_mode == Mode::Return)
            returned << qMakePair(m_movedIndex[i], m_rows[i]);
    const int kodZak = m_order.header.KOD;
    const QDateTime moment = m_moment;
    const QVector<counterdata::LoadedLine> moving = movingLines();
    ordersave::SaveResult result;
    // The lines are checked under the order's lock in the unit of the save: another workstation that moved them
    // since this screen loaded them has its save kept, and this one writes nothing. When only the moved lines
    // changed (no late fee, no deposit settled) that check stands for the save's own comparison of fields.
    const ordersave::Conflicts conflicts =
        onlyGoodsChanged(m_order) ? ordersave::Conflicts::CheckedByCaller : ordersave::Conflicts::Compared;
    // A DbError from the check, the save or the callback leaves save() before the lines below, so
    // m_base and the marks stay as they were.
    DM->runUnit([&] {
        counterdata::requireLinesAsLoaded(kodZak, moving);
        result = ordersave::save(m_order, [&](const ordersave::EditedOrder &o) {
            // The callback runs inside the order's save, where o's goods lines carry their stored
            // keys; notes are keyed by those, blank conditions skipped.
            QHash<int, QString> notes;
            QVector<repairs::Damage> damages;
            for (const auto &[index, row] : returned) {
                if (!row.condition.trimmed().isEmpty())
                    notes.insert(o.order.goods[index].KOD, row.condition.trimmed());
                if (row.damaged > 0)
                    damages << repairs::Damage{row.KODTOV, kodZak, row.damaged, row.condition.trimmed()};
            }
            counterdata::writeConditions(notes);
            repairs::sendToRepair(damages, moment, user);
        }, {}, conflicts);
    });
    // The saved copy becomes the base; readRows() then lists only what is still in the source
    // state, with no marks.
    m_base = m_order;
    readRows();
    return result;
}

} // namespace counter
