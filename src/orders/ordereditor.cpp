/*
 * Keeps the order being edited and applies the editor's rules to it, with no window. Every
 * message, question and cash step goes through the Operator `m_op`. Goods lines get their prices
 * through `knowItem`, which loads each item once into `order.items` and feeds `reprice`, `footer`
 * and `freeFor`. `save` runs in this order: checks, `readTyped`, `askPrompts` (which may book cash
 * and rewrite the form's totals), `readTyped` again, `fillHeader`, then `store`. Payments are
 * sorted by the file-wide `g_sortColumn` together with this editor's per-column direction flags.
 */
#include "orders/ordereditor.h"

#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/availability.h"
#include "data/bookings.h"
#include "data/dberror.h"
#include "data/dm.h"
#include "data/orderstock.h"
#include "data/skidka.h"
#include "ui/listwindow.h"
#include "ui/scanner.h"

#include <optional>

using rental::TKASSA;
using rental::TTovar;
using rental::TUslug;

const QString OrderEditor::AllStatusQuestion = QStringLiteral("Изменить статус для всех позиций заказа?");
const QString OrderEditor::PaymentQuestion = QStringLiteral("Совершить операцию оплаты заказа?");
const QString OrderEditor::DepositReceivedQuestion = QStringLiteral("Совершить операцию приёма залога?");
const QString OrderEditor::DepositReturnedQuestion = QStringLiteral("Совершить операцию возврата залога?");
const QString OrderEditor::NoClientText = QStringLiteral("Не выбран клиент!");
const QString OrderEditor::NoGoodsText = QStringLiteral("Ничего не выбрано для проката!");
const QString OrderEditor::InvalidInputText = QStringLiteral("Введены неверные данные! Заказ не сохранён!");
const QString OrderEditor::PeriodReversedText =
    QStringLiteral("Окончание срока аренды не может быть раньше его начала.");
const QString OrderEditor::NoRoomText = QStringLiteral("Превышено максимально допустимое количество позиций");
const QString OrderEditor::ChooseClientFirstText = QStringLiteral("Сначала выберите клиента");
const QString OrderEditor::ChooseClientText = QStringLiteral("Выберите клиента");

// Indexes a fixed list by TIP. Any TIP outside 0..2 gives an empty string, so under column 2 such
// entries compare below every named kind.
QString cashKindName(int tip)
{
    static const QStringList names{QStringLiteral("Возврат денежного залога"), QStringLiteral("Оплата заказа"),
                                   QStringLiteral("Приём денежного залога")};
    return tip >= 0 && tip <= 2 ? names[tip] : QString();
}

namespace {

// The payments' sort column is kept as long as the program runs.
int g_sortColumn = 0;

// Gives a negative, zero or positive result. Column 0 compares calendar dates only, so two
// payments on the same day are equal whatever their times. Column 2 compares the kind names as
// text, not the TIP numbers.
int compareCash(const TKASSA &a, const TKASSA &b, int column)
{
    switch (column) {
    case 0: return a.DAT.date() < b.DAT.date() ? -1 : (a.DAT.date() > b.DAT.date() ? 1 : 0);
    case 1: return a.NAZN.compare(b.NAZN);
    case 2: return cashKindName(a.TIP).compare(cashKindName(b.TIP));
    case 3: return a.SUMMA < b.SUMMA ? -1 : (a.SUMMA > b.SUMMA ? 1 : 0);
    default: return a.PRIM.compare(b.PRIM);
    }
}

// A stored moment is kept as it was when the field shows the same minute (seconds are not shown).
QDateTime keepStored(const QDateTime &shown, const QDateTime &stored)
{
    // The stored moment is rebuilt through the same compose call as the field and compared with
    // it. So an untouched field keeps the stored value, and an edited one replaces it.
    if (stored.isValid() && shown.isValid() && rental::compose(stored.date(), stored.time()) == shown)
        return stored;
    return shown;
}

// An index outside the list, -1 included, removes nothing.
template <typename Entries>
void removeAt(Entries &entries, int index)
{
    if (index >= 0 && index < entries.size())
        entries.removeAt(index);
}

// An index outside the list, -1 as the header uses it, appends the entry; any other index replaces
// that entry.
template <typename Entries, typename Entry>
void putAt(Entries &entries, int index, const Entry &entry)
{
    if (index >= 0 && index < entries.size())
        entries[index] = entry;
    else
        entries.append(entry);
}

} // namespace

// The form's numbers after parsing. An empty optional means the field was blank, and `fillHeader`
// then leaves that header value as it was.
struct OrderEditor::Typed {
    int num = 0;
    std::optional<double> total, toPay, deposit;
};

// ---- opening ----

void OrderEditor::openNew()
{
    // The header documents that this throws DbError, leaving `order` and INS as they were.
    order = ordersave::newOrder();
    INS = true;
}

void OrderEditor::open(const ordersave::EditedOrder &loaded)
{
    order = loaded;
    INS = false;
    // Remembered so that `askPrompts` offers the deposit-return question only when the stored
    // state was 1, "Взят".
    m_storedDeposit = order.header.ZALDENSOST;
}

// ---- client and entries ----

void OrderEditor::setClient(int kod, const ordersave::Client &client)
{
    order.KLNT.Kod = kod;
    // The client's discount is kept here because `scanGoods` gives it to each new scanned line.
    order.KLNT.Skidka = client.SKIDVAL;
    order.client = client;
}

bool OrderEditor::mayAdd(Entries kind)
{
    // Every kind, payments included, needs a client first; only the wording of the warning
    // differs.
    if (order.client.NAME.isEmpty()) {
        m_op.warn(kind == Entries::Payments ? ChooseClientText : ChooseClientFirstText);
        return false;
    }
    // Payments are never limited by MaxEntries. For them the count read here (the services' size)
    // goes unused.
    const qsizetype count = kind == Entries::Goods ? order.order.goods.size() : order.order.services.size();
    if (kind != Entries::Payments && count >= rental::MaxEntries) {
        m_op.warn(NoRoomText);
        return false;
    }
    return true;
}

void OrderEditor::putGoodsLine(int index, const TTovar &line, const QString &name, const QString &barcode)
{
    // Replaces the item's name and barcode but carries over any CENP already held for the item. An
    // item seen for the first time gets CENP from a default-constructed value.
    order.goods.insert(line.KODTOV, {name, barcode, order.goods.value(line.KODTOV).CENP});
    knowItem(line.KODTOV);
    putAt(order.order.goods, index, line);
}

void OrderEditor::putServiceLine(int index, const TUslug &line, const QString &name)
{
    order.services.insert(line.KODUSL, name);
    putAt(order.order.services, index, line);
}

void OrderEditor::removeEntry(Entries kind, int index)
{
    switch (kind) {
    case Entries::Goods: removeAt(order.order.goods, index); break;
    case Entries::Services: removeAt(order.order.services, index); break;
    case Entries::Payments: removeAt(order.order.cash, index); break;
    }
}

// The prices and deposit advice of an item not read yet. False (with the error shown) when it cannot be read.
bool OrderEditor::knowItem(int kodTov)
{
    // Already loaded items are not read again, so each item costs at most one query per editor.
    if (order.items.contains(kodTov))
        return true;
    try {
        order.items.insert(orderstock::readItems({kodTov}));
    } catch (const DbError &e) {
        m_op.error(e.text());
    }
    // After a failed read the item is still absent, so the result is false and the error has
    // already been shown.
    return order.items.contains(kodTov);
}

void OrderEditor::reprice(TTovar &line)
{
    // A line whose item cannot be read keeps its old prices.
    if (knowItem(line.KODTOV))
        rental::reprice(line, order.items.value(line.KODTOV).prices);
}

// ---- totals ----

OrderEditor::Footer OrderEditor::footer() const
{
    // The period and sums are computed for this moment, so the footer can change between two calls
    // with no edit.
    const rental::Totals t = rental::CalcSum(order.order, order.items, Clock::now());
    return {t.periodStart, t.periodEnd, t.SUMITOG <= 0 ? QStringLiteral("0") : numbers::formatMoney(t.SUMITOG),
            numbers::formatMoney(t.SUMOST), t.depositCaption};
}

void OrderEditor::refreshClientDiscount()
{
    // With no client chosen (Kod 0 or less) nothing is written.
    if (order.KLNT.Kod <= 0)
        return;
    try {
        skidka::SkidRefresh(order.KLNT.Kod);
    } catch (const DbError &e) {
        m_op.error(e.text());
    }
}

// ---- order-wide operations ----

OrderEditor::Change OrderEditor::changeAllStatus(int tip)
{
    // An empty goods list returns before the question is asked.
    if (order.order.goods.isEmpty())
        return Change::Nothing;
    if (!m_op.ask(AllStatusQuestion))
        return Change::Declined;
    for (TTovar &line : order.order.goods) {
        line.TIP = tip;
        reprice(line);
    }
    return Change::Done;
}

OrderEditor::Change OrderEditor::applyPeriodToAll(const QDateTime &from, const QDateTime &to)
{
    if (order.order.goods.isEmpty())
        return Change::Nothing;
    // Unlike the status change, no question is asked; only a reversed period is refused.
    if (!rental::PeriodParts(from, to).valid) {
        m_op.warn(PeriodReversedText);
        return Change::Refused;
    }
    for (TTovar &line : order.order.goods) {
        line.PEROT = from;
        line.PERDO = to;
        reprice(line);
    }
    return Change::Done;
}

// ---- payments' order ----

void OrderEditor::resetPaymentsSort()
{
    // Column 0, the date, starts at flag 1, which `sortCash` reads as descending: newest first.
    const int reset[5] = {1, 0, 0, 0, 0};
    std::copy(std::begin(reset), std::end(reset), m_sortFlags);
}

void OrderEditor::sortPayments(int column)
{
    // A column outside 0..4 would index past `m_sortFlags`, so it is ignored.
    if (column < 0 || column > 4)
        return;
    g_sortColumn = column;
    // Flips the flag between 0 and 1. After a reset, the first click on column 0 makes it 0, so
    // the dates go oldest first.
    m_sortFlags[column] = 1 - m_sortFlags[column];
    sortCash();
}

void OrderEditor::sortCash()
{
    QVector<TKASSA> &c = order.order.cash;
    const int column = g_sortColumn;
    // Flag 1 means descending: a pair is out of order when the first compares below the second.
    const bool descending = m_sortFlags[column] == 1;
    auto outOfOrder = [&](const TKASSA &a, const TKASSA &b) {
        const int cmp = compareCash(a, b, column);
        return descending ? cmp < 0 : cmp > 0;
    };
    // Date and sum use an exchange sort over every pair. The text columns use adjacent swaps
    // repeated until a pass makes none, which keeps equal entries in their existing order.
    if (column == 0 || column == 3) {
        for (int i = 0; i < c.size(); ++i)
            for (int j = i + 1; j < c.size(); ++j)
                if (outOfOrder(c[i], c[j]))
                    std::swap(c[i], c[j]);
    } else {
        for (bool swapped = true; swapped;) {
            swapped = false;
            for (int i = 0; i + 1 < c.size(); ++i)
                if (outOfOrder(c[i], c[i + 1])) {
                    std::swap(c[i], c[i + 1]);
                    swapped = true;
                }
        }
    }
}

// ---- saving ----

// Every number the save takes, read before any question: nothing is booked for an order that cannot be saved.
bool OrderEditor::readTyped(const Form &form, Typed &t) const
{
    bool ok = false;
    // The order number must be a whole number and the date valid, whatever the other fields hold.
    t.num = form.number.trimmed().toInt(&ok);
    if (!ok || !form.date.isValid())
        return false;
    struct Field {
        const QString *text;
        std::optional<double> *value;
    };
    for (const Field &f : {Field{&form.total, &t.total}, Field{&form.toPay, &t.toPay},
                           Field{&form.deposit, &t.deposit}}) {
        *f.value = std::nullopt;
        // A blank field is not an error; it leaves the optional empty.
        if (f.text->trimmed().isEmpty())
            continue;
        *f.value = numbers::parseNumber(*f.text);
        // Text that fails to parse as a number refuses the whole save.
        if (!*f.value)
            return false;
    }
    return true;
}

// An accepted cash entry changes the totals: the window then shows the footer again (the header period to the
// minute too), and the save reads them from there.
bool OrderEditor::book(CashStep step, Form &form)
{
    // If no cash entry was accepted, the form is left untouched.
    if (!m_op.bookCash(step))
        return false;
    const Footer f = footer();
    // The period is composed again from the footer's date and time so it matches what the window's
    // fields would show.
    form.periodFrom = rental::compose(f.periodStart.date(), f.periodStart.time());
    form.periodTo = rental::compose(f.periodEnd.date(), f.periodEnd.time());
    form.total = f.total;
    form.toPay = f.toPay;
    return true;
}

void OrderEditor::askPrompts(Form &form)
{
    const QString toPay = form.toPay.trimmed();
    // Asked only when something is to be paid, so a blank or "0" skips it. Whether the cash step
    // was accepted does not matter here.
    if (!toPay.isEmpty() && toPay != QStringLiteral("0") && m_op.ask(PaymentQuestion))
        book(CashStep::Payment, form);
    // Once a deposit entry has been accepted, no deposit question is asked again, even when a
    // later save fails.
    if (m_depositBooked)
        return;
    // A new order with the deposit "Взят" is offered a receipt. A loaded order that was stored
    // "Взят" and is now "Отдан" is offered a return. Nothing else is asked.
    if (INS && form.depositState == 1 && m_op.ask(DepositReceivedQuestion))
        m_depositBooked = book(CashStep::DepositReceived, form);
    else if (!INS && form.depositState == 2 && m_storedDeposit == 1 && m_op.ask(DepositReturnedQuestion))
        m_depositBooked = book(CashStep::DepositReturned, form);
}

void OrderEditor::fillHeader(const Form &form, const Typed &t)
{
    ordersave::Header &h = order.header;
    const ordersave::Header &stored = order.loaded.header;
    h.NUM = t.num;
    h.TIP = form.operation;
    h.ARCH = form.archived ? 1 : 0;
    // Date and time are joined into one moment before comparison with the stored one.
    h.DAT = keepStored(rental::compose(form.date, form.time), stored.DAT);
    h.PEROT = keepStored(form.periodFrom, stored.PEROT);
    h.PERDO = keepStored(form.periodTo, stored.PERDO);
    // Days and hours are derived from the kept moments, so they agree with PEROT and PERDO as
    // stored.
    const rental::Period p = rental::PeriodParts(h.PEROT, h.PERDO);
    h.PERDN = p.days;
    h.PERCH = p.hours;
    h.ZALDENSOST = form.depositState;
    // The deposit sum is written only while the money deposit is "Взят" and a sum was typed;
    // otherwise the previous ZALSUM stays.
    if (h.ZALDENSOST == 1 && t.deposit)
        h.ZALSUM = *t.deposit;
    h.ZALDOCSOST = form.itemDepositState;
    h.ZAL = form.itemDeposit;
    h.ZALPRIM = form.itemDepositNote;
    if (t.total)
        h.SUMITOG = *t.total;
    if (t.toPay)
        h.SUMOST = *t.toPay;
}

bool OrderEditor::store()
{
    try {
        // The conflict callback hands any differences to the operator; a false answer gives the
        // save up.
        const ordersave::SaveResult r = ordersave::save(
            order, {}, [this](QVector<orderchanges::Difference> &d) { return m_op.resolveConflicts(d); });
        // The key returned by the save is kept for `savedKey()`, which matters for a new order
        // that had none.
        m_savedKey = r.KOD;
        if (!r.notice().isEmpty())
            m_op.inform(r.notice());
        return true;
    } catch (const DbError &e) {
        m_op.error(listwindow::saveFailedText(e));
        return false;
    }
}

// `form` is taken by value, so the totals that `book` writes into it stay inside this save.
bool OrderEditor::save(Form form)
{
    if (!Session::rights().OrdersChange()) {
        m_op.warn(RightsRefusedText());
        return false;
    }
    if (order.KLNT.Kod == 0) {
        m_op.warn(NoClientText);
        return false;
    }
    if (order.order.goods.isEmpty()) {
        m_op.warn(NoGoodsText);
        return false;
    }
    Typed typed;
    // This first parse comes before any question, so invalid input books no cash.
    if (!readTyped(form, typed)) {
        m_op.warn(InvalidInputText);
        return false;
    }
    askPrompts(form);
    if (!readTyped(form, typed)) { // an accepted cash entry changed the totals
        m_op.warn(InvalidInputText);
        return false;
    }
    // The header is filled only after both parses succeed.
    fillHeader(form, typed);
    if (!store())
        return false;
    m_saved = true;
    return true;
}

// ---- scanning ----

OrderEditor::Scan OrderEditor::scanGoods(const QString &code, int generalOperation, const QDateTime &from,
                                         const QDateTime &to)
{
    if (order.client.NAME.isEmpty())
        return {false, -1, ChooseClientFirstText};
    // A reversed period is refused before any query runs.
    if (to < from)
        return {false, -1, PeriodReversedText};
    try {
        // The lowest KOD wins when several items share the barcode.
        const auto rows = DM->select(QStringLiteral("select KOD, NAZV, STRIHKOD from TOV where STRIHKOD=:S order by KOD"),
                                     {{QStringLiteral("S"), code}});
        if (rows.isEmpty())
            return {false, -1, scanner::unknownCodeText(code)};
        const int kod = rows.first().value(0).toInt();
        const QString name = rows.first().value(1).toString();
        // The item's prices read here, so that a failure is a refusal in the status line rather than a box.
        if (!order.items.contains(kod))
            order.items.insert(orderstock::readItems({kod}));
        // A new line cannot be a return: it starts as the order's operation, or as a hire on a returning order.
        const int tip = generalOperation == 3 ? 2 : generalOperation;
        // Scans from the last line back, so the most recent line with the same item and state gets
        // the extra unit.
        for (int i = int(order.order.goods.size()) - 1; i >= 0; --i) {
            const TTovar &line = order.order.goods[i];
            if (line.KODTOV == kod && line.TIP == tip)
                return raiseScanned(i, name);
        }
        TTovar line;
        line.KODTOV = kod;
        line.TIP = tip;
        line.PEROT = from;
        line.PERDO = to;
        // A new line starts at the client's discount with one unit ordered.
        line.SKID = order.KLNT.Skidka;
        line.ZAKCOUNT = 1;
        return addScanned(line, name, rows.first().value(2).toString());
    } catch (const DbError &e) {
        // A failed read of the barcode or the prices ends up here as status text, not as a box.
        return {false, -1, e.text()};
    }
}

OrderEditor::Scan OrderEditor::raiseScanned(int index, const QString &name)
{
    TTovar line = order.order.goods[index];
    // The line itself is left out of the count, so `free` is what this line may hold in total. For
    // example, 2 ordered with 2 free refuses a third unit.
    const int free = freeFor(line, index);
    if (line.ZAKCOUNT + 1 > free)
        return {false, index, QStringLiteral("Нет свободных единиц: %1 (свободно %2)").arg(name).arg(std::max(free, 0))};
    ++line.ZAKCOUNT;
    reprice(line);
    order.order.goods[index] = line;
    return {true, index, QStringLiteral("%1: %2 шт.").arg(name).arg(line.ZAKCOUNT)};
}

OrderEditor::Scan OrderEditor::addScanned(const TTovar &scanned, const QString &name, const QString &barcode)
{
    // This is checked before availability, so a full order never triggers the availability read.
    if (order.order.goods.size() >= rental::MaxEntries)
        return {false, -1, NoRoomText};
    if (freeFor(scanned, -1) < 1)
        return {false, -1, QStringLiteral("Нет свободных единиц: ") + name};
    TTovar line = scanned;
    reprice(line);
    putGoodsLine(-1, line, name, barcode);
    // `putGoodsLine` with -1 appends, so the new line's index is the last one.
    return {true, int(order.order.goods.size()) - 1, QStringLiteral("Добавлено: ") + name};
}

int OrderEditor::freeFor(const TTovar &line, int index)
{
    const int kodZak = order.header.KOD;
    // Units booked on other orders are read with this order's own key. An item that cannot be read
    // counts as none free.
    const auto item = bookings::read(line.KODTOV, kodZak);
    if (!item)
        return 0;
    // A copy, so the line at `index` is left out without touching the order.
    QVector<TTovar> others = order.order.goods;
    if (index >= 0)
        others.removeAt(index);
    return availability::freeOver(item->stock, item->lines, availability::ownLines(others, line.KODTOV, kodZak),
                                  kodZak, line.PEROT, line.PERDO, Clock::now())
        .free;
}
