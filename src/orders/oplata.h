#pragma once
#include "core/rental.h"

#include <QDate>
#include <QDialog>
#include <QString>
#include <QVector>
#include <functional>
#include <optional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The order's outstanding amount kept equal to its stored cash rows.
namespace payments {

// SumRefresh: ZAKAZ.SUMOST := SUMITOG less the order payments (kind 1, refunds
// negative) stored in KASSA, in kopecks. Runs as a unit of its own or joins the
// caller's unit (a cash row written or deleted in the same unit); locks the
// order row first. Then the accumulated discount of the order's client is
// refreshed through the installed SkidRefresh (see setSkidRefresh). The orders
// list is refreshed after the commit. Answers the new SUMOST, nothing when the
// order does not exist (any more). Throws DbError.
std::optional<double> SumRefresh(int kodZak);

// The accumulated-discount refresh of a client (SkidRefresh), run inside
// SumRefresh's unit after SUMOST is written. It belongs to the accumulative
// discounts; until their code installs it here, SumRefresh leaves the client's
// discount as it is. An empty function removes it.
using ClientRefresh = std::function<void(int klKod)>;
void setSkidRefresh(ClientRefresh refresh);

} // namespace payments

// "Кассовая операция": one cash operation. Two modes (From_mod):
//   "Zakaz"  order mode: the operation is an entry of the order editor's
//   in-memory cash array; nothing is written
//            to the database (saving the order writes it);
//   "Main"   direct mode: "Принять" writes the KASSA row at once in one unit,
//   with the order's SUMOST.
// The window is made for each use: a caller makes it, applies one preset, runs
// it modally (the static Execute functions do all three).
class TOplata : public QDialog {
  Q_OBJECT
public:
  explicit TOplata(QWidget *parent = nullptr);

  // The order of the editor as the cash window needs it.
  struct OrderContext {
    int kodZak = 0;   // ZAKAZ.KOD of a stored order; 0 for a new one
    QString num;      // "№ заказа" of the editor
    QDate date;       // the order's date
    int klntKod = 0;  // KLNT.Kod
    QString klntName; // the client's name
    QString toPay; // "Нужно оплатить:" as shown (read after DelPr)
    QString depositSum; // "Сумма залога" as shown
  };
  // The presets of order mode: "Добавить", "Оплата" on the payments tab, the
  // three prompts of saving (the outstanding payment, the deposit received by a
  // new order, the deposit given back) and "Редактировать".
  enum class Preset {
    Add,
    Pay,
    PayAtSave,
    DepositReceived,
    DepositReturned,
    Edit
  };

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
  // cash right "Изменение".
  static int ExecuteCash(QWidget *parent, int kassaKod = 0);
  // Debt report: a new operation of the order. Needs the orders right.
  static int ExecuteOrderPayment(QWidget *parent, int kodZak);

  // Window state with its given names.
  QString From_mod;     // "Zakaz" or "Main"
  int KLNT_KOD = 0;     // client
  int ZAKAZ_KOD = 0;    // chosen order, 0 = not yet chosen
  bool INS = false;     // a new operation
  QVector<int> KOD_ZAK; // order keys, parallel to the items of the purpose list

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
  int kassaKod() const { return m_kassaKod; }

  static const QString OrderMode;  // "Zakaz"
  static const QString DirectMode; // "Main"

private:
  enum class Right { None, Cash, Orders };
  void setDirection(bool income);
  void setKind(int tip, bool changeable);
  void setAmount(double amount);
  void useDateTime(bool withTime);
  void kindChanged(int index);
  void purposeChanged(int index);
  void setClient(int klKod, const QString &name);
  void saveOrderEntry(double summa);
  void saveDirect(double summa);

  QButtonGroup *directionGroup;
  QVector<rental::TKASSA> *m_cash = nullptr;
  int m_entry = -1;
  int m_orderKod = 0; // order mode: the order's key for a new entry's KODZAK
  int m_kassaKod = 0; // direct mode: the row edited or written
  int m_storedZakaz =
      0; // direct mode, editing: the order the row belonged to when loaded
  int m_storedClient = 0; // direct mode, editing: the row's client when loaded
  Right m_right = Right::None;
  bool m_presetting = false;
};
