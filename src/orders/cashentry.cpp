/*
 * Holds one cash operation as the cash window shows it, and writes it. A preset fills the fields
 * for its mode: presetOrder for an entry in the order editor's array, and presetCashAdd,
 * presetCashEdit or presetOrderPayment for direct mode. The window edits the fields, check turns
 * the typed amount into a signed sum, and saveOrderEntry writes it into the array. saveDirect
 * instead writes the KASSA row in one DM unit: it locks the orders, the clients and the row,
 * records the order history, recomputes SUMOST through payments::SumRefresh and refreshes the
 * clients' discounts. SumRefresh calls the client hook kept by setSkidRefresh.
 */
#include "orders/cashentry.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/rights.h"
#include "core/textcodec.h"
#include "data/dm.h"
#include "data/history.h"
#include "data/orderchanges.h"
#include "data/skidka.h"

#include <algorithm>
#include <cmath>

namespace {

// Ten characters of digits hold at most this much; an exponent ("1e300") would
// pass the width but no sense.
constexpr double MaxAmount = 1e10;

// A function-local static, so the hook exists on first use whatever the initialisation order; it
// stays empty until setSkidRefresh fills it.
payments::ClientRefresh &skidRefresh() {
  static payments::ClientRefresh refresh;
  return refresh;
}

// The orders list shows the new remainder. It runs after the commit: a
// failure to read it again is reported as such, the write stays.
void refreshOrdersList() {
  if (DM->ZakazReload)
    DM->ZakazReload();
}

// The keys a moved row touches: the one it has now and, when it moves, the one
// it leaves; sorted, so that two workstations lock them in the same order.
QList<int> touchedKeys(int now, int stored, bool isNew) {
  // Examples: (5, 9, false) gives {5, 9}; (5, 5, false) and (5, 0, false) give {5}; a new row
  // gives only {now}.
  QList<int> keys{now};
  if (!isNew && stored != 0 && stored != now)
    keys << stored;
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Locks the rows of table; the row of key wanted must exist.
void lockExisting(const QString &table, const QList<int> &keys, int wanted,
                  const QString &goneText) {
  // A missing row that is not the wanted one, such as the order or client a row leaves, is passed
  // over; only a missing wanted row aborts the unit.
  for (int k : keys)
    if (DM->lockRow(table, k, QStringLiteral("KOD")).isEmpty() && k == wanted)
      throw DbError(goneText, DbError::Kind::Changed);
}

} // namespace

namespace payments {

std::optional<double> SumRefresh(int kodZak) {
  std::optional<double> result;
  DM->runUnit([&] {
    // Cleared first, so only a pass that gets to the end of the body leaves an answer.
    result.reset();
    // The order row is locked before its payments are read. A missing order ends the body with no
    // answer and nothing written.
    const QVariantMap order = DM->lockRow(QStringLiteral("ZAKAZ"), kodZak,
                                          QStringLiteral("KOD,KLKOD,SUMITOG"));
    if (order.isEmpty())
      return;
    money::Sum paid;
    const auto rows = DM->select(
        QStringLiteral(
            "select SUMMA from KASSA where KODZAK=:KODZAK and TIP=1"),
        {{QStringLiteral("KODZAK"), kodZak}});
    for (const QVariantList &r : rows)
      paid.add(r.value(0).toDouble());
    // Computed in kopecks. For example, SUMITOG 1500.00 with payments 1000.00 and -200.00 gives
    // 150000 - 80000 = 70000 kopecks, that is 700.00.
    const double sumOst = money::fromKopecks(
        money::toKopecks(order.value("SUMITOG").toDouble()) - paid.kopecks());
    DM->UpdOst(kodZak, sumOst);
    const QVariant klKod = order.value(QStringLiteral("KLKOD"));
    // Skipped when no hook is installed or the order has no client.
    if (skidRefresh() && !klKod.isNull())
      skidRefresh()(klKod.toInt());
    // Same key as DM->Zakaz's own AfterPost: the list is read again once per
    // unit.
    DM->afterCommit(QStringLiteral("Zakaz.AfterPost"), refreshOrdersList);
    result = sumOst;
  });
  return result;
}

void setSkidRefresh(ClientRefresh refresh) {
  skidRefresh() = std::move(refresh);
}

} // namespace payments

const QString CashEntry::OrderMode = QStringLiteral("Zakaz");
const QString CashEntry::DirectMode = QStringLiteral("Main");
const QString CashEntry::WrongInputText =
    QStringLiteral("Введены неверные данные");
const QString CashEntry::WrongPresetText =
    QStringLiteral("Введены неверные значения");
const QString CashEntry::TooManyText =
    QStringLiteral("Превышено максимально допустимое количество позиций");

QString CashEntry::purposeText(const QVariant &num, const QDate &date) {
  return QStringLiteral("Заказ №") + num.toString() + QStringLiteral(" от ") +
         date.toString(QStringLiteral("dd.MM.yyyy"));
}

// ---- presets ----

std::optional<QString> CashEntry::presetOrder(Preset preset,
                                              QVector<rental::TKASSA> &cash,
                                              const OrderContext &order,
                                              int entry) {
  // Every refusal returns before any member changes. Edit refuses an index outside the array with
  // an empty text; the other presets refuse a full array.
  if (preset == Preset::Edit) {
    if (entry < 0 || entry >= cash.size())
      return QString();
  } else if (cash.size() >= rental::MaxEntries) {
    return TooManyText;
  }
  double presetAmount = 0;
  switch (preset) {
  case Preset::Pay:
  case Preset::PayAtSave: {
    const auto v = numbers::parseNumber(order.toPay);
    if (!v)
      return WrongPresetText;
    presetAmount = *v;
    break;
  }
  case Preset::DepositReceived:
  case Preset::DepositReturned: {
    // No deposit sum typed: the window opens with 0 for the operator to fill.
    if (!numbers::DelPr(order.depositSum).isEmpty()) {
      const auto v = numbers::parseNumber(order.depositSum);
      if (!v)
        return WrongPresetText;
      presetAmount = *v;
    }
    break;
  }
  default:
    break;
  }

  // Reached only once the preset amounts have parsed.
  mode = OrderMode;
  right = Right::None;
  isNew = preset != Preset::Edit;
  m_cash = &cash;
  m_entry = isNew ? -1 : entry;
  m_entryOrder = order.kodZak;
  clientKod = order.klntKod;
  clientName = order.klntName;
  // In order mode the order lives in m_entryOrder and the single purpose; orderKod stays 0.
  orderKod = 0;
  orderKods = {order.kodZak};
  purposeTexts = {purposeText(order.num, order.date)};
  purposeIndex = 0;
  clientChangeable = false;
  purposeChangeable = false;
  withTime = false;
  date = Clock::now();
  nonCash = false;
  note.clear();
  // Only Add and Edit let the operator switch the kind; a save prompt fixes it.
  kindChangeable = preset == Preset::Add || preset == Preset::Edit;
  amount = presetAmount;

  switch (preset) {
  case Preset::Add:
    kind = 1;
    income = true;
    break;
  case Preset::Pay:
  case Preset::PayAtSave:
    kind = 1;
    // A negative amount to pay turns the entry into money going out. For example, "-300" gives
    // income false and amount -300, and check later drops the sign.
    income = money::compare(presetAmount, 0) >= 0;
    break;
  case Preset::DepositReceived:
    kind = 2;
    income = true;
    break;
  case Preset::DepositReturned:
    kind = 0;
    income = false;
    break;
  case Preset::Edit: {
    const rental::TKASSA &e = cash.at(entry);
    // A stored TIP outside 0..2 is shown clamped: 5 shows as 2, and -1 shows as 0.
    kind = std::clamp(e.TIP, 0, 2);
    income = money::compare(e.SUMMA, 0) >= 0;
    if (e.DAT.isValid())
      date = e.DAT;
    amount = e.SUMMA;
    // NAL 0 is non-cash, in both directions of the mapping.
    nonCash = e.NAL == 0;
    note = e.PRIM;
    break;
  }
  }
  return std::nullopt;
}

// Resets every field, including the stored keys, and serves as the base of the other direct
// presets.
void CashEntry::presetCashAdd() {
  mode = DirectMode;
  right = Right::Cash;
  isNew = true;
  m_cash = nullptr;
  m_kassaKod = 0;
  m_storedOrder = 0;
  m_storedClient = 0;
  clientKod = 0;
  clientName.clear();
  orderKod = 0;
  orderKods.clear();
  purposeTexts.clear();
  purposeIndex = -1;
  clientChangeable = true;
  purposeChangeable = true;
  withTime = true;
  date = Clock::now();
  kind = 1;
  kindChangeable = true;
  income = true;
  amount = 0;
  nonCash = false;
  note.clear();
}

void CashEntry::presetCashEdit(int kassaKod) {
  const auto rows =
      DM->select(QStringLiteral("select k.KODKL, k.KODZAK, k.TIP, k.NAL, "
                                "k.DAT, k.SUMMA, k.PRIM, kl.NAME "
                                "from KASSA k left join KLIENT kl on "
                                "kl.KOD=k.KODKL where k.KOD=:KOD"),
                 {{QStringLiteral("KOD"), kassaKod}});
  if (rows.isEmpty())
    throw DbError(
        QStringLiteral("Кассовая операция удалена на другом рабочем месте."),
        DbError::Kind::Changed);
  const QVariantList &r = rows.first();
  const int klKod = r.value(0).toInt();
  const int kodZak = r.value(1).toInt();
  // Called only after the row was found, so a deleted row throws with the entry untouched.
  presetCashAdd();
  isNew = false;
  m_kassaKod = kassaKod;
  m_storedOrder = kodZak;
  m_storedClient = klKod;
  clientName = r.value(7).toString();
  // The row's own order stays chosen even when the client's list does not hold it.
  useOrderOf(klKod, kodZak);
  const double summa = r.value(5).toDouble();
  kind = std::clamp(r.value(2).toInt(), 0, 2);
  income = money::compare(summa, 0) >= 0;
  date = r.value(4).toDateTime();
  amount = summa;
  nonCash = r.value(3).toInt() == 0;
  note = r.value(6).toString();
}

void CashEntry::presetOrderPayment(int kodZak) {
  const auto rows =
      DM->select(QStringLiteral("select z.KLKOD, kl.NAME from ZAKAZ z left "
                                "join KLIENT kl on kl.KOD=z.KLKOD "
                                "where z.KOD=:KOD"),
                 {{QStringLiteral("KOD"), kodZak}});
  if (rows.isEmpty())
    throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте."),
                  DbError::Kind::Changed);
  presetCashAdd();
  // Paying from an order needs the orders right instead of the cash right.
  right = Right::Orders;
  clientName = rows.first().value(1).toString();
  useOrderOf(rows.first().value(0).toInt(), kodZak);
}

// The client with its orders listed, and this order chosen (also when the list
// does not hold it).
void CashEntry::useOrderOf(int klKod, int kodZak) {
  clientKod = klKod;
  loadClientOrders(klKod);
  // -1 when the order is not in the list; orderKod is set all the same.
  purposeIndex = orderKods.indexOf(kodZak);
  orderKod = kodZak;
}

void CashEntry::loadClientOrders(int klKod) {
  // The newest order first: the one a payment is most likely for.
  const auto rows =
      DM->select(QStringLiteral("select KOD, NUM, DAT from ZAKAZ where "
                                "KLKOD=:KLKOD order by DAT desc, KOD desc"),
                 {{QStringLiteral("KLKOD"), klKod}});
  purposeTexts.clear();
  orderKods.clear();
  for (const QVariantList &r : rows) {
    purposeTexts << purposeText(r.value(1), r.value(2).toDate());
    orderKods << r.value(0).toInt();
  }
  // An empty list leaves no purpose chosen and orderKod 0.
  purposeIndex = orderKods.isEmpty() ? -1 : 0;
  orderKod = orderKods.isEmpty() ? 0 : orderKods.first();
  purposeChangeable = true;
}

void CashEntry::choosePurpose(int index) {
  purposeIndex = index;
  // purposeIndex takes any index, but orderKod changes only for one inside the list.
  if (index >= 0 && index < orderKods.size())
    orderKod = orderKods.at(index);
}

// ---- "Принять" ----

bool CashEntry::allowed(const TPRAVA &rights) const {
  // Order mode writes only to memory, so it is always allowed.
  if (mode != DirectMode)
    return true;
  return right == Right::Orders ? rights.OrdersChange() : rights.CashChange();
}

CashEntry::Checked CashEntry::check(const QString &amountText) const {
  const auto typed = numbers::parseNumber(amountText);
  // A text such as "1e300" parses but is refused here; exactly 1e10 is refused as well.
  if (!typed || std::fabs(*typed) >= MaxAmount)
    return {WrongInputText, Field::Amount};
  bool encodable = true;
  // The note must fit cp1251 to be stored.
  textcodec::toCp1251(note, &encodable);
  if (!encodable)
    return {WrongInputText +
                QStringLiteral("\n\nПримечание содержит знаки, которые "
                               "нельзя сохранить в базе данных."),
            Field::Note};
  // A negative amount is taken as its absolute value: the direction gives the
  // sign.
  const qint64 kopecks = std::llabs(money::toKopecks(*typed));
  return {QString(), Field::None,
          money::fromKopecks(income ? kopecks : -kopecks)};
}

CashEntry::EntryWrite CashEntry::saveOrderEntry(double summa) {
  if (!m_cash)
    return EntryWrite::NoEntry;
  // Checked again at saving, as the array may have grown since the preset.
  if (isNew && m_cash->size() >= rental::MaxEntries)
    return EntryWrite::TooMany;
  if (!isNew && (m_entry < 0 || m_entry >= m_cash->size()))
    return EntryWrite::NoEntry;
  // An edited entry keeps its key: saving the order knows the stored row by it.
  rental::TKASSA e = isNew ? rental::TKASSA{} : m_cash->at(m_entry);
  // A new entry carries key 0, with the order set from the preset.
  if (isNew) {
    e.KOD = 0;
    e.KODZAK = m_entryOrder;
  }
  e.KODKL = clientKod;
  e.PR = income ? 1 : 0;
  e.TIP = kind;
  e.NAL = nonCash ? 0 : 1;
  // Order mode stores the date at midnight, dropping the time of day.
  e.DAT = QDateTime(date.date(), QTime(0, 0));
  // With no purpose chosen (-1), value gives an empty text.
  e.NAZN = purposeTexts.value(purposeIndex);
  e.SUMMA = summa;
  e.PRIM = note;
  if (isNew)
    m_cash->append(e);
  else
    (*m_cash)[m_entry] = e;
  return EntryWrite::Written;
}

bool CashEntry::saveDirect(double summa) {
  // When no order is chosen, the newest of the client's orders is taken.
  if (orderKod == 0 && !orderKods.isEmpty())
    orderKod = orderKods.first();
  if (orderKod == 0 || clientKod == 0)
    return false;
  const int kodZak = orderKod;
  const int klKod = clientKod;
  QDateTime dat = date;
  // Only the milliseconds are dropped; the time to the second is kept.
  dat.setTime(
      QTime(dat.time().hour(), dat.time().minute(), dat.time().second()));
  const QList<int> orders = touchedKeys(kodZak, m_storedOrder, isNew);
  const QList<int> clients = touchedKeys(klKod, m_storedClient, isNew);

  int kod = m_kassaKod;
  DM->runUnit([&] {
    // Orders, then clients, then the row, each in sorted key order, so two workstations saving
    // rows that touch the same keys take their locks in the same order.
    lockExisting(QStringLiteral("ZAKAZ"), orders, kodZak,
                 QStringLiteral("Заказ удалён на другом рабочем месте. "
                                "Кассовая операция не сохранена."));
    lockExisting(QStringLiteral("KLIENT"), clients, klKod,
                 QStringLiteral("Клиент удалён на другом рабочем месте. "
                                "Кассовая операция не сохранена."));
    // The new key is taken inside the unit, so it is spent only with a write that commits.
    if (isNew)
      kod = DM->Kassa.NewKey();
    else
      lockExisting(QStringLiteral("KASSA"), {kod}, kod,
                   QStringLiteral("Кассовая операция удалена на другом "
                                  "рабочем месте. Изменения не сохранены."));
    const QVariantMap v{{"KOD", kod},          {"KODZAK", kodZak},
                        {"KODKL", klKod},      {"TIP", kind},
                        {"PR", income ? 1 : 0}, {"NAL", nonCash ? 0 : 1},
                        {"DAT", dat},          {"SUMMA", summa},
                        {"PRIM", note}};
    if (isNew)
      DM->Kassa.insertRecord(v);
    else
      DM->Kassa.modifyRecord(v);
    const QString what =
        orderchanges::cashText(kind, nonCash ? 0 : 1, summa);
    // A new row is logged under its cash kind, and an edit as CashChanged.
    history::recordOrderEvent(
        *DM, kodZak,
        isNew ? static_cast<history::Kind>(orderchanges::cashKind(kind, true))
              : history::Kind::CashChanged,
        what);
    // Joins this unit. Both the new order and the one the row left get their SUMOST recomputed.
    for (int k : orders)
      payments::SumRefresh(k);
    // The paid totals of the row's client and, when the row moves, of the
    // client it leaves.
    for (int c : clients)
      skidka::SkidRefresh(c);
  });
  // Updated only after the unit committed, so a throw leaves the entry as it was; a second save
  // then modifies this row instead of inserting another.
  m_kassaKod = kod;
  m_storedOrder = kodZak;
  m_storedClient = klKod;
  isNew = false;
  return true;
}
