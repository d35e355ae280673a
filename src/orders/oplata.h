#pragma once
#include "core/rental.h"
#include "orders/cashentry.h"

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// "Кассовая операция": one cash operation. The window shows a CashEntry (the
// operation and its rules, see cashentry.h) in one of its two modes (From_mod):
// "Zakaz", an entry of the order editor's in-memory cash array, or "Main", the
// KASSA row written at once. It asks its questions through Messages.
// The window is made for each use: a caller makes it, applies one preset, runs
// it modally (the static Execute functions do all three).
class TOplata : public QDialog {
  Q_OBJECT
  CashEntry m_model; // first: the state names below refer into it

public:
  explicit TOplata(QWidget *parent = nullptr);

  const CashEntry &model() const { return m_model; }

  using OrderContext = CashEntry::OrderContext;
  using Preset = CashEntry::Preset;

  // Order mode. cash is the editor's array, which must outlive the window;
  // entry is the entry to edit (Preset::Edit). False, with the message shown,
  // when the window must not open: an amount of the editor that is no number
  // ("Введены неверные значения"), a new entry beyond the order's limit, an
  // entry that does not exist.
  bool presetOrder(Preset preset, QVector<rental::TKASSA> &cash,
                   const OrderContext &order, int entry = -1);
  // Direct mode, cash register "Добавить": both groups enabled and empty.
  void presetCashAdd();
  // Direct mode, cash register "Редактировать": the stored KASSA row of this
  // key. Throws DbError (also when the row has been deleted meanwhile).
  void presetCashEdit(int kassaKod);
  // Direct mode, a new operation of one order (the debt report): its client and
  // the order chosen. Throws DbError.
  void presetOrderPayment(int kodZak);

  // Order mode in one call: preset, then the window modally. Accepted when the
  // entry was written into cash (a new entry is the last one); the editor then
  // runs its CalcSum and SortRefresh.
  static int ExecuteOrder(QWidget *parent, Preset preset,
                          QVector<rental::TKASSA> &cash,
                          const OrderContext &order, int entry = -1);
  // Cash register: a new operation (kassaKod 0) or the stored one. Needs the
  // cash right "Изменение". When accepted, *savedKod (if given) is the key of
  // the row saved.
  static int ExecuteCash(QWidget *parent, int kassaKod = 0,
                         int *savedKod = nullptr);
  // Debt report: a new operation of the order. Needs the orders right.
  static int ExecuteOrderPayment(QWidget *parent, int kodZak);

  // Window state with its given names, held by the model.
  QString &From_mod = m_model.mode;       // "Zakaz" or "Main"
  int &KLNT_KOD = m_model.clientKod;      // client
  int &ZAKAZ_KOD = m_model.orderKod;      // chosen order, 0 = not yet chosen
  bool &INS = m_model.isNew;              // a new operation
  QVector<int> &KOD_ZAK = m_model.orderKods; // order keys, parallel to the
                                             // items of the purpose list

  QPushButton *incomeButton;       // "Приход"
  QPushButton *expenseButton;      // "Расход"
  QDateTimeEdit *operationDate;    // "Дата"
  QComboBox *kindCombo;            // "Операция"
  QGroupBox *clientGroup;          // "Клиент"
  QLineEdit *clientEdit;           // the client's name, read-only
  QToolButton *chooseClientButton; // "..." (hint "Выбрать клиента")
  QGroupBox *purposeGroup;         // "Назначение"
  QComboBox *purposeCombo;         // the client's orders
  QLineEdit *amountEdit;           // "Сумма"
  QCheckBox *nonCashCheck;         // "Безналичный расчёт"
  QPlainTextEdit *noteEdit;        // "Примечание"
  QPushButton *saveButton;         // "Принять"
  QPushButton *cancelButton;       // "Отмена"

  bool income() const;
  // "Принять": order mode writes the entry, direct mode the KASSA row; the
  // window closes. Refused input or a failed write: the message, nothing
  // written, the window stays open.
  void saveOperation();
  // "...": the clients catalogue in pick mode "Oplata".
  void chooseClient();
  // The client's orders into the purpose list, the first chosen. Throws
  // DbError.
  void loadClientOrders(int klKod);

  // The key of the row written in direct mode (0 before).
  int kassaKod() const { return m_model.kassaKod(); }

private:
  // The model into the controls, after a preset.
  void showModel();
  // The operator's input into the model.
  void takeInput();
  void setDirection(bool income);
  void kindChanged(int index);
  void purposeChanged(int index);
  void showPurposes();
  void saveDirect(double summa);

  QButtonGroup *directionGroup;
  bool m_presetting = false;
};
