#pragma once
#include "core/rental.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QStringList>
#include <QVector>
#include <functional>
#include <optional>

struct TPRAVA;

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

// One cash operation being entered: what the cash window shows and the rules
// behind it, without widgets. Two modes:
//   order mode  - an entry of the order editor's in-memory cash array; nothing
//                 is written to the database (saving the order writes it);
//   direct mode - the KASSA row is written at once in one unit, with the
//                 order's SUMOST.
// The window copies the fields into its controls after a preset and the
// operator's input back before it checks and saves.
class CashEntry {
public:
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
  // The right that direct mode needs to write.
  enum class Right { None, Cash, Orders };
  // The field a refused input points at.
  enum class Field { None, Amount, Note };
  // The checks of "Принять": the refusal text with its field, or the amount to
  // store (signed by the direction).
  struct Checked {
    QString warning;
    Field field = Field::None;
    double summa = 0;
    bool ok() const { return warning.isEmpty(); }
  };
  // What writing an entry of order mode came to.
  enum class EntryWrite { Written, TooMany, NoEntry };

  static const QString OrderMode;  // "Zakaz"
  static const QString DirectMode; // "Main"
  static const QString WrongInputText;  // "Введены неверные данные"
  static const QString WrongPresetText; // "Введены неверные значения"
  static const QString TooManyText;

  // Kind 0 "Возврат денежного залога" is money going out, the other kinds money
  // coming in.
  static bool incomeOf(int kind) { return kind != 0; }
  // The purpose text of an order: "Заказ №12 от 05.03.2024".
  static QString purposeText(const QVariant &num, const QDate &date);

  // ---- the operation as shown ----
  QString mode;             // OrderMode or DirectMode
  bool isNew = false;       // a new operation
  int clientKod = 0;        // KLIENT.KOD
  QString clientName;
  int orderKod = 0;         // the chosen order, 0 = not yet chosen
  QVector<int> orderKods;   // order keys, parallel to purposeTexts
  QStringList purposeTexts; // the purpose list
  int purposeIndex = -1;    // the purpose chosen
  bool clientChangeable = true;
  bool purposeChangeable = true;
  bool income = true;
  int kind = 1;             // KASSA.TIP, 0..2
  bool kindChangeable = true;
  bool withTime = false;    // direct mode keeps the time of day
  QDateTime date;
  double amount = 0;        // shown without its sign; the direction gives it
  bool nonCash = false;
  QString note;
  Right right = Right::None;

  // ---- presets ----
  // Order mode. cash is the editor's array, which must outlive the entry; entry
  // is the entry to edit (Preset::Edit). The refusal when the window must not
  // open: an empty text for an entry that does not exist, else the message
  // (an amount of the editor that is no number, a new entry beyond the order's
  // limit). Nothing changes on a refusal.
  std::optional<QString> presetOrder(Preset preset,
                                     QVector<rental::TKASSA> &cash,
                                     const OrderContext &order, int entry);
  // Direct mode, a new operation: no client, no order.
  void presetCashAdd();
  // Direct mode, the stored KASSA row of this key. Throws DbError (also when
  // the row has been deleted meanwhile).
  void presetCashEdit(int kassaKod);
  // Direct mode, a new operation of one order (the debt report): its client
  // and the order chosen. Throws DbError.
  void presetOrderPayment(int kodZak);

  // The client's orders into the purpose list, the newest chosen. Throws
  // DbError.
  void loadClientOrders(int klKod);
  // The purpose at index chosen (an index outside the list keeps the order).
  void choosePurpose(int index);

  // ---- "Принять" ----
  // May the operator write in this mode with these rights.
  bool allowed(const TPRAVA &rights) const;
  // The typed amount and the note checked; a negative amount counts as its
  // absolute value.
  Checked check(const QString &amountText) const;
  // Order mode: the entry written into the editor's array (a new one last);
  // an edited entry keeps its key.
  EntryWrite saveOrderEntry(double summa);
  // Direct mode: the KASSA row written in one unit with the remainders of the
  // orders and the paid totals of the clients it touches. False, with nothing
  // written, when no order or client is chosen. Throws DbError.
  bool saveDirect(double summa);

  // The key of the row written in direct mode (0 before).
  int kassaKod() const { return m_kassaKod; }

private:
  void useOrderOf(int klKod, int kodZak);

  QVector<rental::TKASSA> *m_cash = nullptr;
  int m_entry = -1;
  int m_entryOrder = 0; // order mode: the order's key for a new entry's KODZAK
  int m_kassaKod = 0;   // direct mode: the row edited or written
  int m_storedOrder = 0;  // direct mode, editing: the row's order when loaded
  int m_storedClient = 0; // direct mode, editing: the row's client when loaded
};
