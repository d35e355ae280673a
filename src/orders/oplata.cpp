/*
 * A cash-operation dialog that is a view over a CashEntry model. A caller builds it and applies
 * one preset: presetOrder for the order editor's in-memory cash array, or presetCashAdd,
 * presetCashEdit or presetOrderPayment for direct mode. Each preset fills the model, then
 * showModel copies it into the controls. The operator's client and purpose choices go straight
 * into the model. On "Принять", takeInput copies the remaining controls back, the model checks the
 * amount text, and the entry is written into the array or through the model's direct save.
 * m_presetting keeps kindChanged from overriding the direction while showModel sets the kind.
 */
#include "orders/oplata.h"

#include "catalogues/inputs.h"
#include "catalogues/klient.h"
#include "core/clock.h"
#include "core/codes.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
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
#include <functional>

namespace {

// A preset or a save refused by the database: a change made elsewhere speaks
// for itself, another failure follows the refusal text.
QString dbErrorText(const QString &refusal, const DbError &e) {
  // A change made elsewhere shows only the database text; any other failure shows the refusal
  // first, then the database text after a blank line.
  return e.elsewhere() ? e.text() : refusal + QStringLiteral("\n\n") + e.text();
}

// Direct mode in one call: the right, the preset (a database error shown, the
// window not opened), then the window modally.
int runDirect(QWidget *parent, bool allowed,
              const std::function<void(TOplata &)> &preset,
              int *savedKod = nullptr) {
  // The right is checked before the window is built; a refusal returns Rejected with nothing
  // shown.
  if (!Messages::CheckRight(allowed))
    return QDialog::Rejected;
  TOplata w(parent);
  try {
    // A preset that throws leaves the window built but never shown.
    preset(w);
  } catch (const DbError &e) {
    Messages::Error(dbErrorText(CashEntry::WrongPresetText, e));
    return QDialog::Rejected;
  }
  const int result = ModalRunner::exec(&w);
  // *savedKod is written only on Accepted, so a caller's value survives a cancel.
  if (savedKod && result == QDialog::Accepted)
    *savedKod = w.kassaKod();
  return result;
}

QString dateFormat(bool withTime) {
  // With time, e.g. 05.03.2024 14:30; without, 05.03.2024.
  return withTime ? QStringLiteral("dd.MM.yyyy hh:mm")
                  : QStringLiteral("dd.MM.yyyy");
}

} // namespace

TOplata::TOplata(QWidget *parent) : QDialog(parent) {
  setWindowTitle(QStringLiteral("Кассовая операция"));

  incomeButton = ui::button(QStringLiteral("Приход"), this);
  expenseButton = ui::button(QStringLiteral("Расход"), this);
  directionGroup = new QButtonGroup(this);
  // Exclusive, so exactly one of "Приход" and "Расход" is checked; income() reads only the first.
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
  // The combo index is the kind number itself: showModel sets it from m.kind and takeInput stores
  // currentIndex back.
  for (int tip = 0; tip <= 2; ++tip)
    kindCombo->addItem(codes::kassaTip(tip));
  // This runs before kindChanged is connected, so the starting index does not change the
  // direction.
  kindCombo->setCurrentIndex(1);
  auto *head = new QFormLayout;
  head->addRow(ui::label(QStringLiteral("Дата"), operationDate, this),
               operationDate);
  head->addRow(ui::label(QStringLiteral("Операция"), kindCombo, this),
               kindCombo);

  clientGroup = new QGroupBox(QStringLiteral("Клиент"), this);
  clientEdit = ui::lineEdit(100, clientGroup);
  // Read-only; only chooseClient and showModel write the client's name.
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
  // Tab leaves the note instead of being typed into it, so the tab chain reaches "Принять".
  noteEdit->setTabChangesFocus(true);
  noteEdit->setMaximumHeight(90);
  catalogues::limitLength(noteEdit, 200);
  auto *noteLabel = ui::label(QStringLiteral("Примечание"), noteEdit, this);

  const dialogparts::AcceptRow buttons = dialogparts::acceptRow(this);
  saveButton = buttons.save;
  cancelButton = buttons.cancel;

  auto *lay = new QVBoxLayout(this);
  lay->addLayout(direction);
  lay->addLayout(head);
  lay->addWidget(clientGroup);
  lay->addWidget(purposeGroup);
  lay->addLayout(amountLay);
  lay->addWidget(noteLabel);
  lay->addWidget(noteEdit);
  lay->addLayout(buttons.row);
  resize(440, 420);

  dialogparts::tabChain(this, {incomeButton, expenseButton, operationDate,
                               kindCombo, chooseClientButton, purposeCombo,
                               amountEdit, nonCashCheck, noteEdit, saveButton,
                               cancelButton});

  // Connected only after the combos are filled, so building the window calls no handler.
  connect(kindCombo, &QComboBox::currentIndexChanged, this,
          &TOplata::kindChanged);
  connect(purposeCombo, &QComboBox::currentIndexChanged, this,
          &TOplata::purposeChanged);
  connect(chooseClientButton, &QToolButton::clicked, this,
          &TOplata::chooseClient);
  connect(saveButton, &QPushButton::clicked, this, &TOplata::saveOperation);

  // Until a preset runs, the date shows without time and holds Clock::now().
  operationDate->setDisplayFormat(dateFormat(false));
  operationDate->setDateTime(Clock::now());
}


bool TOplata::income() const { return incomeButton->isChecked(); }

void TOplata::setDirection(bool in) {
  (in ? incomeButton : expenseButton)->setChecked(true);
}

void TOplata::showModel() {
  // m_presetting is true until the function returns. setCurrentIndex(m.kind) therefore does not
  // reset the direction, and the model's income, set just after, stands.
  QScopedValueRollback presetting(m_presetting, true);
  const CashEntry &m = m_model;
  clientEdit->setText(m.clientName);
  showPurposes();
  clientGroup->setEnabled(m.clientChangeable);
  purposeGroup->setEnabled(m.purposeChangeable);
  operationDate->setDisplayFormat(dateFormat(m.withTime));
  operationDate->setDateTime(m.date);
  kindCombo->setCurrentIndex(m.kind);
  kindCombo->setEnabled(m.kindChangeable);
  setDirection(m.income);
  // The amount is shown without its sign, e.g. -150.5 as 150.5 in money format; the direction
  // buttons hold income or expense.
  amountEdit->setText(numbers::formatMoney(std::fabs(money::round(m.amount))));
  nonCashCheck->setChecked(m.nonCash);
  noteEdit->setPlainText(m.note);
}

void TOplata::showPurposes() {
  // Signals are blocked so clearing and refilling do not call choosePurpose with -1 or with
  // passing indices, which would overwrite m_model.purposeIndex.
  const QSignalBlocker block(purposeCombo);
  purposeCombo->clear();
  purposeCombo->addItems(m_model.purposeTexts);
  purposeCombo->setCurrentIndex(m_model.purposeIndex);
}

// The amount is not copied here; saveOperation passes its text to the model's check. Client and
// purpose are already in the model.
void TOplata::takeInput() {
  m_model.income = income();
  m_model.kind = kindCombo->currentIndex();
  m_model.date = operationDate->dateTime();
  m_model.nonCash = nonCashCheck->isChecked();
  m_model.note = noteEdit->toPlainText();
}

// The operator may switch the direction by hand after the kind set it.
void TOplata::kindChanged(int index) {
  // During showModel, or with no item chosen, the direction is left as it is.
  if (m_presetting || index < 0)
    return;
  setDirection(CashEntry::incomeOf(index));
}

void TOplata::purposeChanged(int index) { m_model.choosePurpose(index); }

// If the model throws, the purpose list and its group are left untouched.
void TOplata::loadClientOrders(int klKod) {
  m_model.loadClientOrders(klKod);
  showPurposes();
  purposeGroup->setEnabled(m_model.purposeChangeable);
}

// ---- presets ----

bool TOplata::presetOrder(Preset preset, QVector<rental::TKASSA> &cash,
                          const OrderContext &order, int entry) {
  // A returned value means refused: a non-empty text is shown, an empty one refuses silently. No
  // value means the preset took, and the controls are filled.
  if (const auto refusal = m_model.presetOrder(preset, cash, order, entry)) {
    if (!refusal->isEmpty())
      Messages::Warning(*refusal);
    return false;
  }
  showModel();
  return true;
}

void TOplata::presetCashAdd() {
  m_model.presetCashAdd();
  showModel();
}

void TOplata::presetCashEdit(int kassaKod) {
  m_model.presetCashEdit(kassaKod);
  showModel();
}

void TOplata::presetOrderPayment(int kodZak) {
  m_model.presetOrderPayment(kodZak);
  showModel();
}

// ---- running ----

int TOplata::ExecuteOrder(QWidget *parent, Preset preset,
                          QVector<rental::TKASSA> &cash,
                          const OrderContext &order, int entry) {
  // A refused preset returns Rejected without showing the window.
  TOplata w(parent);
  if (!w.presetOrder(preset, cash, order, entry))
    return QDialog::Rejected;
  return ModalRunner::exec(&w);
}

// kassaKod 0 adds a new row; any other key edits that stored row.
int TOplata::ExecuteCash(QWidget *parent, int kassaKod, int *savedKod) {
  return runDirect(
      parent, Session::rights().CashChange(),
      [&](TOplata &w) {
        if (kassaKod)
          w.presetCashEdit(kassaKod);
        else
          w.presetCashAdd();
      },
      savedKod);
}

int TOplata::ExecuteOrderPayment(QWidget *parent, int kodZak) {
  return runDirect(parent, Session::rights().OrdersChange(),
                   [&](TOplata &w) { w.presetOrderPayment(kodZak); });
}

// ---- handlers ----

void TOplata::chooseClient() {
  // The client's orders are loaded first. When that fails, KLNT_KOD and the shown name keep their
  // old values and the callback returns false.
  TKlient::Execute(
      this, QStringLiteral("Oplata"), [this](const pick::Row &row) {
        const int kod = row.value(QStringLiteral("KOD")).toInt();
        try {
          loadClientOrders(kod);
        } catch (const DbError &e) {
          Messages::Error(e.text());
          return false;
        }
        KLNT_KOD = kod;
        m_model.clientName = row.value(QStringLiteral("NAME")).toString();
        clientEdit->setText(m_model.clientName);
        return true;
      });
}

void TOplata::saveOperation() {
  // The model decides which right applies to its mode.
  if (!Messages::CheckRight(m_model.allowed(Session::rights())))
    return;
  takeInput();
  // check parses the amount text. On failure, field names the control to focus: the note, or
  // otherwise the amount.
  const CashEntry::Checked checked = m_model.check(amountEdit->text());
  if (!checked.ok()) {
    Messages::Warning(checked.warning);
    (checked.field == CashEntry::Field::Note
         ? static_cast<QWidget *>(noteEdit)
         : amountEdit)
        ->setFocus();
    return;
  }
  // In order mode, TooMany warns and the window stays open; any other result but Written also
  // leaves it open, with no message.
  if (From_mod == CashEntry::OrderMode) {
    const CashEntry::EntryWrite written = m_model.saveOrderEntry(checked.summa);
    if (written == CashEntry::EntryWrite::TooMany)
      Messages::Warning(CashEntry::TooManyText);
    if (written == CashEntry::EntryWrite::Written)
      accept();
  } else {
    saveDirect(checked.summa);
  }
}

// A refused save warns with the wrong-input text; a DbError adds the database text. In both cases
// the window stays open.
void TOplata::saveDirect(double summa) {
  try {
    if (!m_model.saveDirect(summa)) {
      Messages::Warning(CashEntry::WrongInputText);
      return;
    }
  } catch (const DbError &e) {
    Messages::Error(dbErrorText(CashEntry::WrongInputText, e));
    return;
  }
  // The cash register reads its list once the window has closed and stands on
  // the saved row (ExecuteCash gives its key).
  accept();
}
