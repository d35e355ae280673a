#include "orders/oplata.h"

#include "catalogues/inputs.h"
#include "catalogues/klient.h"
#include "core/clock.h"
#include "core/codes.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "core/textcodec.h"
#include "data/dm.h"
#include "data/skidka.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QString WrongInputText = QStringLiteral("Введены неверные данные");
const QString WrongPresetText = QStringLiteral("Введены неверные значения");
const QString TooManyText =
    QStringLiteral("Превышено максимально допустимое количество позиций");
// Ten characters of digits hold at most this much; an exponent ("1e300") would
// pass the width but no sense.
constexpr double MaxAmount = 1e10;

payments::ClientRefresh &skidRefresh() {
  static payments::ClientRefresh refresh;
  return refresh;
}

// The purpose text of an order: "Заказ №12 от 05.03.2024".
QString purposeText(const QVariant &num, const QDate &date) {
  return QStringLiteral("Заказ №") + num.toString() + QStringLiteral(" от ") +
         date.toString(QStringLiteral("dd.MM.yyyy"));
}

// The orders list and DM->Zakaz show the new remainder. It runs after the
// commit: a failure to read them again is reported as such, the write stays.
void refreshOrdersList() {
  if (DM->Zakaz.active())
    DM->Zakaz.refresh();
  if (DM->ZakazCDS.active())
    DM->ZakazCDS.assignFrom(DM->Zakaz);
}

} // namespace

namespace payments {

std::optional<double> SumRefresh(int kodZak) {
  std::optional<double> result;
  DM->runUnit([&] {
    result.reset();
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
    const double sumOst = money::fromKopecks(
        money::toKopecks(order.value("SUMITOG").toDouble()) - paid.kopecks());
    DM->UpdOst(kodZak, sumOst);
    const QVariant klKod = order.value(QStringLiteral("KLKOD"));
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

const QString TOplata::OrderMode = QStringLiteral("Zakaz");
const QString TOplata::DirectMode = QStringLiteral("Main");

TOplata::TOplata(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Кассовая операция"));

  incomeButton = ui::button(QStringLiteral("Приход"), this);
  expenseButton = ui::button(QStringLiteral("Расход"), this);
  directionGroup = new QButtonGroup(this);
  directionGroup->setExclusive(true);
  for (QPushButton *b : {incomeButton, expenseButton}) {
    b->setCheckable(true);
    b->setAutoDefault(false); // Enter stays with "Принять"
    directionGroup->addButton(b);
  }
  incomeButton->setChecked(true);
  auto *direction = new QHBoxLayout;
  direction->addWidget(incomeButton);
  direction->addWidget(expenseButton);
  direction->addStretch();

  operationDate = new QDateTimeEdit(this);
  operationDate->setCalendarPopup(true);
  kindCombo = new QComboBox(this);
  for (int tip = 0; tip <= 2; ++tip)
    kindCombo->addItem(codes::kassaTip(tip));
  kindCombo->setCurrentIndex(1);
  auto *head = new QFormLayout;
  head->addRow(ui::label(QStringLiteral("Дата"), operationDate, this),
               operationDate);
  head->addRow(ui::label(QStringLiteral("Операция"), kindCombo, this),
               kindCombo);

  clientGroup = new QGroupBox(QStringLiteral("Клиент"), this);
  clientEdit = ui::lineEdit(100, clientGroup);
  clientEdit->setReadOnly(true);
  ui::setAccessible(clientEdit, QStringLiteral("Клиент"));
  chooseClientButton =
      ui::iconButton(QStringLiteral("Выбрать клиента"), QString(), clientGroup,
                     QStringLiteral("..."));
  auto *clientLay = new QHBoxLayout(clientGroup);
  clientLay->addWidget(clientEdit, 1);
  clientLay->addWidget(chooseClientButton);

  purposeGroup = new QGroupBox(QStringLiteral("Назначение"), this);
  purposeCombo = new QComboBox(purposeGroup);
  ui::setAccessible(purposeCombo, QStringLiteral("Назначение"));
  auto *purposeLay = new QHBoxLayout(purposeGroup);
  purposeLay->addWidget(purposeCombo, 1);

  amountEdit = ui::lineEdit(10, this);
  nonCashCheck = new QCheckBox(QStringLiteral("Безналичный расчёт"), this);
  ui::setAccessible(nonCashCheck, nonCashCheck->text());
  auto *amountLay = new QHBoxLayout;
  amountLay->addWidget(ui::label(QStringLiteral("Сумма"), amountEdit, this));
  amountLay->addWidget(amountEdit, 1);
  amountLay->addWidget(nonCashCheck);

  noteEdit = new QPlainTextEdit(this);
  noteEdit->setTabChangesFocus(true);
  noteEdit->setMaximumHeight(90);
  catalogues::limitLength(noteEdit, 200);
  auto *noteLabel = ui::label(QStringLiteral("Примечание"), noteEdit, this);

  saveButton = ui::button(QStringLiteral("Принять"), this);
  saveButton->setDefault(true);
  cancelButton = ui::button(QStringLiteral("Отмена"), this);
  auto *buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(saveButton);
  buttons->addWidget(cancelButton);

  auto *lay = new QVBoxLayout(this);
  lay->addLayout(direction);
  lay->addLayout(head);
  lay->addWidget(clientGroup);
  lay->addWidget(purposeGroup);
  lay->addLayout(amountLay);
  lay->addWidget(noteLabel);
  lay->addWidget(noteEdit);
  lay->addLayout(buttons);
  resize(440, 420);

  const QList<QWidget *> order = {
      incomeButton,       expenseButton, operationDate, kindCombo,
      chooseClientButton, purposeCombo,  amountEdit,    nonCashCheck,
      noteEdit,           saveButton,    cancelButton};
  for (int i = 0; i + 1 < order.size(); ++i)
    setTabOrder(order[i], order[i + 1]);

  connect(kindCombo, &QComboBox::currentIndexChanged, this,
          &TOplata::kindChanged);
  connect(purposeCombo, &QComboBox::currentIndexChanged, this,
          &TOplata::purposeChanged);
  connect(chooseClientButton, &QToolButton::clicked, this,
          &TOplata::chooseClient);
  connect(saveButton, &QPushButton::clicked, this, &TOplata::saveOperation);
  connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);

  useDateTime(false);
  operationDate->setDateTime(Clock::now());
}

bool TOplata::income() const { return incomeButton->isChecked(); }

void TOplata::setDirection(bool in) {
  (in ? incomeButton : expenseButton)->setChecked(true);
}

void TOplata::setKind(int tip, bool changeable) {
  kindCombo->setCurrentIndex(std::clamp(tip, 0, 2));
  kindCombo->setEnabled(changeable);
}

void TOplata::setAmount(double amount) {
  amountEdit->setText(numbers::formatMoney(std::fabs(money::round(amount))));
}

void TOplata::useDateTime(bool withTime) {
  operationDate->setDisplayFormat(withTime ? QStringLiteral("dd.MM.yyyy hh:mm")
                                           : QStringLiteral("dd.MM.yyyy"));
}

// Kind 0 "Возврат денежного залога" is money going out, the other kinds money
// coming in; the operator may switch the direction by hand afterwards.
void TOplata::kindChanged(int index) {
  if (m_presetting || index < 0)
    return;
  setDirection(index != 0);
}

void TOplata::purposeChanged(int index) {
  if (index >= 0 && index < KOD_ZAK.size())
    ZAKAZ_KOD = KOD_ZAK.at(index);
}

void TOplata::setClient(int klKod, const QString &name) {
  KLNT_KOD = klKod;
  clientEdit->setText(name);
}

void TOplata::loadClientOrders(int klKod) {
  // The newest order first: the one a payment is most likely for.
  const auto rows =
      DM->select(QStringLiteral("select KOD, NUM, DAT from ZAKAZ where "
                                "KLKOD=:KLKOD order by DAT desc, KOD desc"),
                 {{QStringLiteral("KLKOD"), klKod}});
  const QSignalBlocker block(purposeCombo);
  purposeCombo->clear();
  KOD_ZAK.clear();
  for (const QVariantList &r : rows) {
    purposeCombo->addItem(purposeText(r.value(1), r.value(2).toDate()));
    KOD_ZAK << r.value(0).toInt();
  }
  purposeCombo->setCurrentIndex(KOD_ZAK.isEmpty() ? -1 : 0);
  ZAKAZ_KOD = KOD_ZAK.isEmpty() ? 0 : KOD_ZAK.first();
  purposeGroup->setEnabled(true);
}

// ---- presets ----

bool TOplata::presetOrder(Preset preset, QVector<rental::TKASSA> &cash,
                          const OrderContext &order, int entry) {
  if (preset == Preset::Edit) {
    if (entry < 0 || entry >= cash.size())
      return false;
  } else if (cash.size() >= rental::MaxEntries) {
    Messages::Warning(TooManyText);
    return false;
  }
  double amount = 0;
  switch (preset) {
  case Preset::Pay:
  case Preset::PayAtSave: {
    const auto v = numbers::parseNumber(order.toPay);
    if (!v) {
      Messages::Warning(WrongPresetText);
      return false;
    }
    amount = *v;
    break;
  }
  case Preset::DepositReceived:
  case Preset::DepositReturned: {
    // No deposit sum typed: the window opens with 0 for the operator to fill.
    if (!numbers::DelPr(order.depositSum).isEmpty()) {
      const auto v = numbers::parseNumber(order.depositSum);
      if (!v) {
        Messages::Warning(WrongPresetText);
        return false;
      }
      amount = *v;
    }
    break;
  }
  default:
    break;
  }

  QScopedValueRollback presetting(m_presetting, true);
  From_mod = OrderMode;
  m_right = Right::None;
  INS = preset != Preset::Edit;
  m_cash = &cash;
  m_entry = INS ? -1 : entry;
  m_orderKod = order.kodZak;
  setClient(order.klntKod, order.klntName);
  ZAKAZ_KOD = 0;
  {
    const QSignalBlocker block(purposeCombo);
    purposeCombo->clear();
    purposeCombo->addItem(purposeText(order.num, order.date));
    purposeCombo->setCurrentIndex(0);
  }
  KOD_ZAK = {order.kodZak};
  clientGroup->setEnabled(false);
  purposeGroup->setEnabled(false);
  useDateTime(false);
  operationDate->setDateTime(Clock::now());
  nonCashCheck->setChecked(false);
  noteEdit->clear();

  switch (preset) {
  case Preset::Add:
    setKind(1, true);
    setDirection(true);
    setAmount(0);
    break;
  case Preset::Pay:
  case Preset::PayAtSave:
    setKind(1, false);
    setDirection(money::compare(amount, 0) >= 0);
    setAmount(amount);
    break;
  case Preset::DepositReceived:
    setKind(2, false);
    setDirection(true);
    setAmount(amount);
    break;
  case Preset::DepositReturned:
    setKind(0, false);
    setDirection(false);
    setAmount(amount);
    break;
  case Preset::Edit: {
    const rental::TKASSA &e = cash.at(entry);
    setKind(e.TIP, true);
    setDirection(money::compare(e.SUMMA, 0) >= 0);
    if (e.DAT.isValid())
      operationDate->setDateTime(e.DAT);
    setAmount(e.SUMMA);
    nonCashCheck->setChecked(e.NAL == 0);
    noteEdit->setPlainText(e.PRIM);
    break;
  }
  }
  return true;
}

void TOplata::presetCashAdd() {
  QScopedValueRollback presetting(m_presetting, true);
  From_mod = DirectMode;
  m_right = Right::Cash;
  INS = true;
  m_cash = nullptr;
  m_kassaKod = 0;
  m_storedZakaz = 0;
  m_storedClient = 0;
  setClient(0, QString());
  ZAKAZ_KOD = 0;
  KOD_ZAK.clear();
  purposeCombo->clear();
  clientGroup->setEnabled(true);
  purposeGroup->setEnabled(true);
  useDateTime(true);
  operationDate->setDateTime(Clock::now());
  setKind(1, true);
  setDirection(true);
  setAmount(0);
  nonCashCheck->setChecked(false);
  noteEdit->clear();
}

void TOplata::presetCashEdit(int kassaKod) {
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
  presetCashAdd();
  QScopedValueRollback presetting(m_presetting, true);
  INS = false;
  m_kassaKod = kassaKod;
  m_storedZakaz = kodZak;
  m_storedClient = klKod;
  setClient(klKod, r.value(7).toString());
  loadClientOrders(klKod);
  const int at = KOD_ZAK.indexOf(kodZak);
  {
    const QSignalBlocker block(purposeCombo);
    purposeCombo->setCurrentIndex(at);
  }
  ZAKAZ_KOD = kodZak;
  const double summa = r.value(5).toDouble();
  setKind(r.value(2).toInt(), true);
  setDirection(money::compare(summa, 0) >= 0);
  operationDate->setDateTime(r.value(4).toDateTime());
  setAmount(summa);
  nonCashCheck->setChecked(r.value(3).toInt() == 0);
  noteEdit->setPlainText(r.value(6).toString());
}

void TOplata::presetOrderPayment(int kodZak) {
  const auto rows =
      DM->select(QStringLiteral("select z.KLKOD, kl.NAME from ZAKAZ z left "
                                "join KLIENT kl on kl.KOD=z.KLKOD "
                                "where z.KOD=:KOD"),
                 {{QStringLiteral("KOD"), kodZak}});
  if (rows.isEmpty())
    throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте."),
                  DbError::Kind::Changed);
  presetCashAdd();
  m_right = Right::Orders;
  const int klKod = rows.first().value(0).toInt();
  setClient(klKod, rows.first().value(1).toString());
  loadClientOrders(klKod);
  const QSignalBlocker block(purposeCombo);
  purposeCombo->setCurrentIndex(KOD_ZAK.indexOf(kodZak));
  ZAKAZ_KOD = kodZak;
}

// ---- running ----

int TOplata::ExecuteOrder(QWidget *parent, Preset preset,
                          QVector<rental::TKASSA> &cash,
                          const OrderContext &order, int entry) {
  TOplata w(parent);
  if (!w.presetOrder(preset, cash, order, entry))
    return QDialog::Rejected;
  return ModalRunner::exec(&w);
}

int TOplata::ExecuteCash(QWidget *parent, int kassaKod) {
  if (!Messages::CheckRight(Session::rights().CashChange()))
    return QDialog::Rejected;
  TOplata w(parent);
  try {
    if (kassaKod)
      w.presetCashEdit(kassaKod);
    else
      w.presetCashAdd();
  } catch (const DbError &e) {
    Messages::Error(e.elsewhere()
                        ? e.text()
                        : WrongPresetText + QStringLiteral("\n\n") + e.text());
    return QDialog::Rejected;
  }
  return ModalRunner::exec(&w);
}

int TOplata::ExecuteOrderPayment(QWidget *parent, int kodZak) {
  if (!Messages::CheckRight(Session::rights().OrdersChange()))
    return QDialog::Rejected;
  TOplata w(parent);
  try {
    w.presetOrderPayment(kodZak);
  } catch (const DbError &e) {
    Messages::Error(e.elsewhere()
                        ? e.text()
                        : WrongPresetText + QStringLiteral("\n\n") + e.text());
    return QDialog::Rejected;
  }
  return ModalRunner::exec(&w);
}

// ---- handlers ----

void TOplata::chooseClient() {
  TKlient::Execute(
      this, QStringLiteral("Oplata"), [this](const pick::Row &row) {
        const int kod = row.value(QStringLiteral("KOD")).toInt();
        try {
          loadClientOrders(kod);
        } catch (const DbError &e) {
          Messages::Error(e.text());
          return false;
        }
        setClient(kod, row.value(QStringLiteral("NAME")).toString());
        return true;
      });
}

void TOplata::saveOperation() {
  if (From_mod == DirectMode) {
    const TPRAVA &p = Session::rights();
    const bool allowed =
        m_right == Right::Orders ? p.OrdersChange() : p.CashChange();
    if (!Messages::CheckRight(allowed))
      return;
  }
  const auto typed = numbers::parseNumber(amountEdit->text());
  if (!typed || std::fabs(*typed) >= MaxAmount) {
    Messages::Warning(WrongInputText);
    amountEdit->setFocus();
    return;
  }
  bool encodable = true;
  textcodec::toCp1251(noteEdit->toPlainText(), &encodable);
  if (!encodable) {
    Messages::Warning(WrongInputText +
                      QStringLiteral("\n\nПримечание содержит знаки, которые "
                                     "нельзя сохранить в базе данных."));
    noteEdit->setFocus();
    return;
  }
  // A negative amount is taken as its absolute value: the direction gives the
  // sign.
  const qint64 kopecks = std::llabs(money::toKopecks(*typed));
  const double summa = money::fromKopecks(income() ? kopecks : -kopecks);
  if (From_mod == OrderMode)
    saveOrderEntry(summa);
  else
    saveDirect(summa);
}

void TOplata::saveOrderEntry(double summa) {
  if (!m_cash)
    return;
  if (INS && m_cash->size() >= rental::MaxEntries) {
    Messages::Warning(TooManyText);
    return;
  }
  if (!INS && (m_entry < 0 || m_entry >= m_cash->size()))
    return;
  // An edited entry keeps its key: saving the order knows the stored row by it.
  rental::TKASSA e = INS ? rental::TKASSA{} : m_cash->at(m_entry);
  if (INS) {
    e.KOD = 0;
    e.KODZAK = m_orderKod;
  }
  e.KODKL = KLNT_KOD;
  e.PR = income() ? 1 : 0;
  e.TIP = kindCombo->currentIndex();
  e.NAL = nonCashCheck->isChecked() ? 0 : 1;
  e.DAT = QDateTime(operationDate->date(), QTime(0, 0));
  e.NAZN = purposeCombo->currentText();
  e.SUMMA = summa;
  e.PRIM = noteEdit->toPlainText();
  if (INS)
    m_cash->append(e);
  else
    (*m_cash)[m_entry] = e;
  accept();
}

void TOplata::saveDirect(double summa) {
  if (ZAKAZ_KOD == 0 && !KOD_ZAK.isEmpty())
    ZAKAZ_KOD = KOD_ZAK.first();
  if (ZAKAZ_KOD == 0 || KLNT_KOD == 0) {
    Messages::Warning(WrongInputText);
    return;
  }
  const int kodZak = ZAKAZ_KOD;
  const int klKod = KLNT_KOD;
  QDateTime dat = operationDate->dateTime();
  dat.setTime(
      QTime(dat.time().hour(), dat.time().minute(), dat.time().second()));
  // The orders whose remainder follows: the chosen one and, when the row moves,
  // the one it leaves.
  QList<int> orders{kodZak};
  if (!INS && m_storedZakaz != 0 && m_storedZakaz != kodZak)
    orders << m_storedZakaz;
  std::sort(orders.begin(), orders.end());
  QList<int> clients{klKod};
  if (!INS && m_storedClient != 0 && m_storedClient != klKod)
    clients << m_storedClient;
  std::sort(clients.begin(), clients.end());

  int kod = m_kassaKod;
  try {
    DM->runUnit([&] {
      for (int k : orders)
        if (DM->lockRow(QStringLiteral("ZAKAZ"), k, QStringLiteral("KOD"))
                .isEmpty() &&
            k == kodZak)
          throw DbError(QStringLiteral("Заказ удалён на другом рабочем месте. "
                                       "Кассовая операция не сохранена."),
                        DbError::Kind::Changed);
      for (int c : clients)
        if (DM->lockRow(QStringLiteral("KLIENT"), c, QStringLiteral("KOD"))
                .isEmpty() &&
            c == klKod)
          throw DbError(QStringLiteral("Клиент удалён на другом рабочем месте. "
                                       "Кассовая операция не сохранена."),
                        DbError::Kind::Changed);
      if (INS)
        kod = DM->Kassa.NewKey();
      else if (DM->lockRow(QStringLiteral("KASSA"), kod, QStringLiteral("KOD"))
                   .isEmpty())
        throw DbError(QStringLiteral("Кассовая операция удалена на другом "
                                     "рабочем месте. Изменения не сохранены."),
                      DbError::Kind::Changed);
      const QVariantMap v{{"KOD", kod},
                          {"KODZAK", kodZak},
                          {"KODKL", klKod},
                          {"TIP", kindCombo->currentIndex()},
                          {"PR", income() ? 1 : 0},
                          {"NAL", nonCashCheck->isChecked() ? 0 : 1},
                          {"DAT", dat},
                          {"SUMMA", summa},
                          {"PRIM", noteEdit->toPlainText()}};
      if (INS)
        DM->Kassa.insertRecord(v);
      else
        DM->Kassa.modifyRecord(v);
      for (int k : orders)
        payments::SumRefresh(k);
      // The paid totals of the row's client and, when the row moves, of the
      // client it leaves.
      for (int c : clients)
        skidka::SkidRefresh(c);
    });
  } catch (const DbError &e) {
    Messages::Error(e.elsewhere()
                        ? e.text()
                        : WrongInputText + QStringLiteral("\n\n") + e.text());
    return;
  }
  m_kassaKod = kod;
  m_storedZakaz = kodZak;
  m_storedClient = klKod;
  INS = false;
  // The cash register shows the row (and its totals follow the list).
  if (DM->Kassa.active()) {
    try {
      const int oldRow = DM->Kassa.recNo();
      if (!listwindow::reopenAt(DM->Kassa, kod))
        DM->Kassa.setRecNo(std::min(oldRow, DM->Kassa.rowCount() - 1));
    } catch (const DbError &e) {
      Messages::Warning(TDM::SavedButText(e.text()));
    }
  }
  accept();
}
