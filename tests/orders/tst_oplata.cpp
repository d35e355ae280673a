/*
 * Drives the TOplata cash operation window through Qt Test slots and checks what it shows, what it
 * writes and what it refuses. Before each test function or data row, init builds a fresh TestDb
 * with three clients and three orders. It also fixes the clock and the session rights, starts a
 * MessageRecorder and routes every modal dialog through a ModalRunner handler to the onCash and
 * onClients lambdas, so a test can answer the window it opened. Order-mode tests pass a QVector of
 * rental::TKASSA and an OrderContext and then inspect the vector. Direct-mode tests inspect the
 * stored KASSA rows and the order's SUMOST through the shoprows helpers. cleanup tears these down
 * in reverse order so that no hook outlives the locals it captures.
 */
#include "catalogues/klient.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/session.h"
#include "orders/oplata.h"
#include "recorder.h"
#include "shoprows.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using shoprows::addOrder;
using shoprows::kassaRows;
using shoprows::sumOst;

using Preset = TOplata::Preset;
// Registers Preset with the meta-type system, which QTest::addColumn<Preset> and QFETCH need
// before Preset can be a data column.
Q_DECLARE_METATYPE(TOplata::Preset)
using Payments = QList<QPair<int, double>>; // kind, amount

// The cash operation window: its presets in the order editor and in the cash
// register, the entry it writes into the in-memory order, the KASSA row it
// writes at once with the order's remainder, and what it refuses.
class TstOplata : public QObject {
  Q_OBJECT
  std::unique_ptr<TestDb> db;
  // Collects every message the code under test shows; tests compare texts() or the entry count,
  // and init replaces it, so each test starts with no entries.
  std::unique_ptr<MessageRecorder> rec;
  // Client keys filled by init; lonely gets no orders, which the refused-input case relies on.
  int ivanov = 0, petrova = 0, lonely = 0;
  // Order keys filled by init: №12 of 05.03.2024 and №15 of 20.04.2024 for ivanov with sums 1000
  // and 600, and №16 for petrova with 800.
  int olderOrder = 0, newerOrder = 0, petrovaOrder = 0;
  // Filled by the ModalRunner handler in the order dialogs are shown, so a test can tell which
  // windows opened and whether any did.
  QStringList opened; // class names of the dialogs shown
  // The test's answer to a modal TOplata, returning the dialog result code; init resets it to a
  // plain rejection.
  std::function<int(TOplata *)> onCash;
  std::function<int(TKlient *)> onClients;
  // Fixed current time: presets are expected to date an operation to this day, and direct add is
  // expected to keep the 15:42 time.
  const QDateTime now{QDate(2024, 5, 14), QTime(15, 42, 10)};

  // Inserts a KASSA row straight into the database, bypassing the window and any remainder
  // recalculation. PR follows the sign, so -300 gives 0 and 50 gives 1. NAL is 1 and PRIM is 'с
  // кассы', which the edit test expects to see loaded. Returns the key taken from the KASSA_ID
  // generator.
  int addCash(int zakaz, int klient, int tip, double summa,
              const QDateTime &dat = QDateTime(QDate(2024, 5, 2),
                                               QTime(9, 30))) {
    const int k = DM->NewKod2("KASSA_ID");
    DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, "
             "PRIM) "
             "values (:K, :Z, :KL, :T, :PR, 1, :D, :S, 'с кассы')",
             {{"K", k},
              {"Z", zakaz},
              {"KL", klient},
              {"T", tip},
              {"PR", summa < 0 ? 0 : 1},
              {"D", dat},
              {"S", summa}});
    return k;
  }
  // Sets SUMOST equal to SUMITOG, so the remainder starts as if nothing were paid; tests then
  // expect a save to recompute it from all stored rows.
  void setSumItog(int zakaz, double sumItog) {
    DM->exec("update ZAKAZ set SUMITOG=:S, SUMOST=:S where KOD=:K",
             {{"S", sumItog}, {"K", zakaz}});
  }
  // Reads one row as a list whose positions the tests index: 0 KODZAK, 1 KODKL, 2 TIP, 3 PR, 4
  // NAL, 5 DAT, 6 SUMMA, 7 PRIM.
  QVariantList kassaRow(int kod) {
    return DM
        ->select("select KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM from "
                 "KASSA where KOD=:K",
                 {{"K", kod}})
        .value(0);
  }
  // The order editor's view of order №12 for ivanov; toPay and deposit are raw editor text, which
  // the window must parse in the Russian locale.
  TOplata::OrderContext context(const QString &toPay = {},
                                const QString &deposit = {}) {
    TOplata::OrderContext c;
    c.kodZak = olderOrder;
    c.num = "12";
    c.date = QDate(2024, 3, 5);
    c.klntKod = ivanov;
    c.klntName = "Иванов Иван";
    c.toPay = toPay;
    c.depositSum = deposit;
    return c;
  }
  // Builds an in-memory cash entry. KODKL is left at 77, so orderEdit can see the window replace
  // it with the context's client. PR follows the sign of summa, as addCash does.
  static rental::TKASSA entry(int kod, int tip, double summa, int nal = 1,
                              const QString &prim = {}) {
    rental::TKASSA e;
    e.KOD = kod;
    e.KODKL = 77;
    e.TIP = tip;
    e.PR = summa < 0 ? 0 : 1;
    e.NAL = nal;
    e.DAT = QDateTime(QDate(2024, 4, 1), QTime(0, 0));
    e.SUMMA = summa;
    e.PRIM = prim;
    e.NAZN = "Заказ №12 от 05.03.2024";
    return e;
  }
  // A second workstation on the same database file.
  std::unique_ptr<TDM> otherWorkstation() {
    // A separate TDM connection with the same credentials, so a delete committed there is
    // invisible to the window's own connection until it saves.
    auto other = std::make_unique<TDM>();
    other->Connect(db->path(), TestDb::user(), TestDb::password());
    return other;
  }

private slots:
  // Runs once for the whole class; every expected amount text such as "1234,5" or "12 345,67"
  // depends on this locale.
  void initTestCase() {
    // A Russian workstation: decimal comma, blanks between thousands.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  }
  void init() {
    // A fresh database per test keeps row counts and remainders independent of the test that ran
    // before.
    db = std::make_unique<TestDb>();
    Clock::setNow(now);
    ivanov = shoprows::addClient("Иванов Иван", "T");
    petrova = shoprows::addClient("Петрова Анна", "T");
    lonely = shoprows::addClient("Без Заказов", "T");
    olderOrder = addOrder(ivanov, 12, QDate(2024, 3, 5), 1000);
    newerOrder = addOrder(ivanov, 15, QDate(2024, 4, 20), 600);
    petrovaOrder = addOrder(petrova, 16, QDate(2024, 4, 21), 800);
    // Starts from no rights, then grants what the tests need. Lowering ZK to 1 refuses the cash
    // register window, and lowering ZZ to 0 refuses the order payment window.
    Session::setRights(TPRAVA{});
    Session::setRight("ZK", 2);
    Session::setRight("ZZ", 1);
    Session::setRight("SK", 2);
    rec = std::make_unique<MessageRecorder>();
    opened.clear();
    onCash = [](TOplata *) { return int(QDialog::Rejected); };
    onClients = [](TKlient *) { return int(QDialog::Rejected); };
    // Every modal dialog goes here instead of running an event loop. Its class name is recorded,
    // TOplata goes to onCash, TKlient goes to onClients, and anything else is rejected at once.
    ModalRunner::setHandler([this](QDialog *d) {
      opened << d->metaObject()->className();
      if (auto *w = qobject_cast<TOplata *>(d))
        return onCash(w);
      if (auto *k = qobject_cast<TKlient *>(d))
        return onClients(k);
      return int(QDialog::Rejected);
    });
  }
  // The handler is cleared first and the discount hook is cleared too, because both hold lambdas
  // that capture this test's locals by reference; the database goes last.
  void cleanup() {
    ModalRunner::setHandler({});
    rec.reset();
    Session::clear();
    payments::setSkidRefresh({});
    Clock::setNow(QDateTime());
    db.reset();
  }

  // ---- order mode: presets

  void orderPresets_data() {
    // Columns for what a preset must leave in the controls: direction, kind index, whether the
    // kind can be changed, and the amount text.
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<QString>("toPay");
    QTest::addColumn<QString>("deposit");
    QTest::addColumn<bool>("income");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("kindChangeable");
    QTest::addColumn<QString>("amount");
    // Добавить starts at 0 with kind 1 (Оплата заказа), and the operator may change the kind.
    QTest::newRow("Добавить") << Preset::Add << ""
                              << "" << true << 1 << true << "0";
    // The editor's thousands blank and comma are parsed, and the amount is shown again without
    // grouping and without the trailing zero.
    QTest::newRow("Оплата, thousands blank")
        << Preset::Pay << "1 234,5"
        << "" << true << 1 << false << "1234,5";
    // A negative amount to pay becomes Расход with the absolute value shown, so the amount field
    // never holds a sign.
    QTest::newRow("Оплата of a refund: Расход, amount positive")
        << Preset::Pay << "-250"
        << "" << false << 1 << false << "250";
    QTest::newRow("pay at save, kopecks") << Preset::PayAtSave << "0,30"
                                          << "" << true << 1 << false << "0,3";
    // A point separator is accepted here as well and zero is shown as "0".
    QTest::newRow("pay at save of 0.00") << Preset::PayAtSave << "0.00"
                                         << "" << true << 1 << false << "0";
    // The deposit is taken as an absolute value and always preset as Приход of kind 2, whatever
    // sign was typed.
    QTest::newRow("deposit received, absolute value")
        << Preset::DepositReceived << ""
        << "-500" << true << 2 << false << "500";
    QTest::newRow("deposit received, none typed")
        << Preset::DepositReceived << ""
        << "" << true << 2 << false << "0";
    // A deposit return is kind 0 and Расход.
    QTest::newRow("deposit returned") << Preset::DepositReturned << ""
                                      << "500" << false << 0 << false << "500";
  }
  // Calls presetOrder without showing the window, so no message may appear and the vector must
  // stay as it was.
  void orderPresets() {
    QFETCH(Preset, preset);
    QFETCH(QString, toPay);
    QFETCH(QString, deposit);
    QFETCH(bool, income);
    QFETCH(int, kind);
    QFETCH(bool, kindChangeable);
    QFETCH(QString, amount);
    // One existing entry, so the checks do not depend on an empty vector.
    QVector<rental::TKASSA> cash{entry(501, 1, 100)};
    TOplata w;
    QVERIFY(w.presetOrder(preset, cash, context(toPay, deposit)));
    QCOMPARE(w.windowTitle(), QString("Кассовая операция"));
    QCOMPARE(w.From_mod, QString("Zakaz"));
    QVERIFY(w.INS);
    QCOMPARE(w.income(), income);
    QCOMPARE(w.expenseButton->isChecked(), !income);
    QCOMPARE(w.kindCombo->currentIndex(), kind);
    QCOMPARE(w.kindCombo->isEnabled(), kindChangeable);
    QCOMPARE(w.amountEdit->text(), amount);
    QCOMPARE(w.operationDate->date(), now.date());
    QCOMPARE(w.clientEdit->text(), QString("Иванов Иван"));
    QCOMPARE(w.KLNT_KOD, ivanov);
    // In order mode ZAKAZ_KOD stays 0; the order travels in the context's kodZak, which
    // orderAccept sees in KODZAK.
    QCOMPARE(w.ZAKAZ_KOD, 0);
    // Only the context's order is offered, and both the client group and the purpose group are
    // locked.
    QCOMPARE(w.purposeCombo->count(), 1);
    QCOMPARE(w.purposeCombo->currentText(), QString("Заказ №12 от 05.03.2024"));
    QVERIFY(!w.clientGroup->isEnabled());
    QVERIFY(!w.purposeGroup->isEnabled());
    QVERIFY(!w.nonCashCheck->isChecked());
    QVERIFY(w.noteEdit->toPlainText().isEmpty());
    QVERIFY(rec->entries.isEmpty());
    QCOMPARE(cash.size(), 1); // a preset changes nothing
  }

  void editPreset_data() {
    // Stored TIP, signed SUMMA and NAL, against the direction and the unsigned amount text the
    // window must show.
    QTest::addColumn<int>("tip");
    QTest::addColumn<double>("summa");
    QTest::addColumn<int>("nal");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QString>("amount");
    QTest::newRow("a refund: Расход, non-cash")
        << 1 << -300.0 << 0 << false << "300";
    QTest::newRow("a deposit received in cash")
        << 2 << 500.25 << 1 << true << "500,25";
    QTest::newRow("a deposit returned") << 0 << -500.0 << 1 << false << "500";
  }
  void editPreset() {
    QFETCH(int, tip);
    QFETCH(double, summa);
    QFETCH(int, nal);
    QFETCH(bool, income);
    QFETCH(QString, amount);
    // The edited entry sits at index 1, so the preset must pick the entry by the index passed, not
    // take the first one.
    QVector<rental::TKASSA> cash{
        entry(501, 1, 100),
        entry(502, tip, summa, nal, "примечание \"в кавычках\"")};
    TOplata w;
    QVERIFY(w.presetOrder(Preset::Edit, cash, context(), 1));
    QVERIFY(!w.INS);
    QCOMPARE(w.kindCombo->currentIndex(), tip);
    QVERIFY(w.kindCombo->isEnabled());
    QCOMPARE(w.income(), income);
    QCOMPARE(w.amountEdit->text(), amount);
    // NAL 0 is shown as the non-cash box checked.
    QCOMPARE(w.nonCashCheck->isChecked(), nal == 0);
    QCOMPARE(w.noteEdit->toPlainText(), QString("примечание \"в кавычках\""));
    // Editing keeps the entry's own date instead of the clock's.
    QCOMPARE(w.operationDate->date(), QDate(2024, 4, 1));
    QVERIFY(!w.clientGroup->isEnabled());
  }

  // An amount of the editor that is no number: the message, and the window does
  // not open.
  void presetAmountNotANumber_data() {
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<QString>("toPay");
    QTest::addColumn<QString>("deposit");
    // Each row's amount text cannot be parsed as a number, so the preset must fail before any
    // window appears.
    QTest::newRow("Оплата, letters") << Preset::Pay << "сто"
                                     << "";
    QTest::newRow("Оплата, empty") << Preset::Pay << ""
                                   << "";
    QTest::newRow("pay at save, two signs") << Preset::PayAtSave << "--5"
                                            << "";
    QTest::newRow("deposit received, letters") << Preset::DepositReceived << ""
                                               << "5O0";
    QTest::newRow("deposit returned, two separators")
        << Preset::DepositReturned << ""
        << "1,2,3";
  }
  // The preset fails inside ExecuteOrder, so Rejected comes back without the handler being called
  // and opened stays empty.
  void presetAmountNotANumber() {
    QFETCH(Preset, preset);
    QFETCH(QString, toPay);
    QFETCH(QString, deposit);
    QVector<rental::TKASSA> cash;
    QCOMPARE(
        TOplata::ExecuteOrder(nullptr, preset, cash, context(toPay, deposit)),
        int(QDialog::Rejected));
    // Order mode uses this wording; direct mode refuses input with "Введены неверные данные".
    QCOMPARE(rec->texts(), QStringList{"Введены неверные значения"});
    QVERIFY(opened.isEmpty());
    QVERIFY(cash.isEmpty());
  }

  // ---- order mode: accepting writes the in-memory entry only

  void orderAccept_data() {
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<QString>("toPay");
    QTest::addColumn<QString>("typed"); // "" keeps the preset's amount
    QTest::addColumn<int>("kind");      // -1 keeps the preset's kind
    QTest::addColumn<int>("direction"); // 0 keep, 1 Приход, -1 Расход (by hand)
    QTest::addColumn<bool>("nonCash");
    QTest::addColumn<double>("summa");
    QTest::addColumn<int>("pr");
    QTest::addColumn<int>("tip");
    // The sign typed is ignored and the direction buttons decide it: "-100" with Приход is stored
    // as +100 with PR 1.
    QTest::newRow("-100 typed with Приход stores +100")
        << Preset::Add << ""
        << "-100" << -1 << 0 << false << 100.0 << 1 << 1;
    // The Pay preset of -250 sets Расход, so the entry is stored as -250 with PR 0.
    QTest::newRow("Оплата of -250 is a refund")
        << Preset::Pay << "-250"
        << "" << -1 << 0 << false << -250.0 << 0 << 1;
    QTest::newRow("Расход by hand")
        << Preset::Add << ""
        << "75,5" << -1 << -1 << false << -75.5 << 0 << 1;
    // Choosing kind 0 switches to Расход, so 40 is stored as -40 with TIP 0.
    QTest::newRow("deposit return chosen: Расход")
        << Preset::Add << ""
        << "40" << 0 << 0 << false << -40.0 << 0 << 0;
    QTest::newRow("non-cash") << Preset::Add << ""
                              << "10" << -1 << 0 << true << 10.0 << 1 << 1;
    // The amount is rounded to kopecks: 0,005 becomes 0.01.
    QTest::newRow("rounded to kopecks")
        << Preset::Add << ""
        << "0,005" << -1 << 0 << false << 0.01 << 1 << 1;
    QTest::newRow("thousands blank")
        << Preset::Add << ""
        << "12 345,67" << -1 << 0 << false << 12345.67 << 1 << 1;
  }
  void orderAccept() {
    QFETCH(Preset, preset);
    QFETCH(QString, toPay);
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(int, direction);
    QFETCH(bool, nonCash);
    QFETCH(double, summa);
    QFETCH(int, pr);
    QFETCH(int, tip);
    const int rowsBefore = kassaRows();
    QVector<rental::TKASSA> cash{entry(501, 1, 100)};
    // Sets kind before direction on purpose: choosing a kind resets the direction, so a hand click
    // made first would be lost.
    onCash = [&](TOplata *w) {
      if (!typed.isEmpty())
        w->amountEdit->setText(typed);
      if (kind >= 0)
        w->kindCombo->setCurrentIndex(kind);
      if (direction)
        (direction > 0 ? w->incomeButton : w->expenseButton)->click();
      w->nonCashCheck->setChecked(nonCash);
      w->noteEdit->setPlainText("Оплата наличными, «чек»");
      // A time is set, but DAT must keep only the calendar date, 13.05.2024 00:00.
      w->operationDate->setDateTime(
          QDateTime(QDate(2024, 5, 13), QTime(18, 5)));
      w->saveButton->click();
      return w->result();
    };
    QCOMPARE(TOplata::ExecuteOrder(nullptr, preset, cash, context(toPay)),
             int(QDialog::Accepted));
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    QCOMPARE(cash.size(), 2);
    // The new entry is appended after the existing one with KOD 0, since no KASSA row is written
    // for it.
    const rental::TKASSA &e = cash.last();
    QCOMPARE(e.KOD, 0);
    QCOMPARE(e.KODZAK, olderOrder);
    QCOMPARE(e.KODKL, ivanov);
    QCOMPARE(e.SUMMA, summa);
    QCOMPARE(e.PR, pr);
    QCOMPARE(e.TIP, tip);
    QCOMPARE(e.NAL, nonCash ? 0 : 1);
    QCOMPARE(e.DAT, QDateTime(QDate(2024, 5, 13),
                              QTime(0, 0))); // the calendar date only
    QCOMPARE(e.NAZN, QString("Заказ №12 от 05.03.2024"));
    QCOMPARE(e.PRIM, QString("Оплата наличными, «чек»"));
    QCOMPARE(cash.first().SUMMA, 100.0);
    // Nothing reaches the database before the order is saved.
    QCOMPARE(kassaRows(), rowsBefore);
    // Neither a KASSA row nor the order's remainder changed.
    QCOMPARE(sumOst(olderOrder), 1000.0);
  }

  // Editing an entry changes that entry only and keeps its key; cancelling
  // changes nothing.
  void orderEdit() {
    // Three entries with distinct keys, so an edit can be checked to touch only its own position.
    QVector<rental::TKASSA> cash{entry(501, 1, 100), entry(502, 1, 200),
                                 entry(503, 2, 300)};
    onCash = [](TOplata *w) {
      w->kindCombo->setCurrentIndex(2);
      w->amountEdit->setText("80");
      w->saveButton->click();
      return w->result();
    };
    QCOMPARE(TOplata::ExecuteOrder(nullptr, Preset::Edit, cash, context(), 1),
             int(QDialog::Accepted));
    QCOMPARE(cash.size(), 3);
    QCOMPARE(cash[1].KOD, 502);
    QCOMPARE(cash[1].TIP, 2);
    QCOMPARE(cash[1].SUMMA, 80.0);
    // KODKL was 77 in the vector and now holds the context's client.
    QCOMPARE(cash[1].KODKL, ivanov);
    QCOMPARE(cash[0].SUMMA, 100.0);
    QCOMPARE(cash[2].SUMMA, 300.0);
    QCOMPARE(cash[2].KOD, 503);

    // The second run opens entry 0 and cancels; the typed 999 must not reach the vector.
    onCash = [](TOplata *w) {
      w->amountEdit->setText("999");
      w->cancelButton->click();
      return w->result();
    };
    QCOMPARE(TOplata::ExecuteOrder(nullptr, Preset::Edit, cash, context(), 0),
             int(QDialog::Rejected));
    QCOMPARE(cash[0].SUMMA, 100.0);
    // An entry that is not there opens nothing.
    QVERIFY(!TOplata(nullptr).presetOrder(Preset::Edit, cash, context(), 3));
  }

  // The order takes 50 cash operations from the operator; an order loaded with
  // more keeps them all and its entries stay editable.
  void entryLimit_data() {
    QTest::addColumn<int>("entries");
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<int>("entry");
    QTest::addColumn<bool>("opens");
    QTest::newRow("49: one more may be added")
        << 49 << Preset::Add << -1 << true;
    QTest::newRow("50: Добавить refused") << 50 << Preset::Add << -1 << false;
    QTest::newRow("50: Оплата refused") << 50 << Preset::Pay << -1 << false;
    QTest::newRow("50: the deposit prompt refused")
        << 50 << Preset::DepositReceived << -1 << false;
    QTest::newRow("70 loaded: the 66th edited")
        << 70 << Preset::Edit << 65 << true;
  }
  void entryLimit() {
    QFETCH(int, entries);
    QFETCH(Preset, preset);
    QFETCH(int, entry);
    QFETCH(bool, opens);
    QVector<rental::TKASSA> cash;
    // Keys 1000+i let the test check after the edit that entry i kept its key and position.
    for (int i = 0; i < entries; ++i)
      cash << TstOplata::entry(1000 + i, 1, 10 + i);
    onCash = [](TOplata *w) {
      w->amountEdit->setText("5");
      w->saveButton->click();
      return w->result();
    };
    // Valid amount and deposit texts, so a refusal can only come from the entry count.
    const int result = TOplata::ExecuteOrder(nullptr, preset, cash,
                                             context("100", "100"), entry);
    QCOMPARE(result, int(opens ? QDialog::Accepted : QDialog::Rejected));
    QCOMPARE(opened.size(), opens ? 1 : 0);
    // Adding presets append one entry when the window opens, and an edit changes an entry in
    // place: 49 with Add gives 50, 50 with Add stays 50, and 70 with Edit stays 70.
    const int expected = entries + (opens && preset != Preset::Edit ? 1 : 0);
    QCOMPARE(cash.size(), expected);
    if (!opens)
      QCOMPARE(
          rec->texts(),
          QStringList{"Превышено максимально допустимое количество позиций"});
    if (preset == Preset::Edit) {
      QCOMPARE(cash[entry].SUMMA, 5.0);
      QCOMPARE(cash[entry].KOD, 1000 + entry);
      // The last key is unchanged, so nothing was appended or reordered.
      QCOMPARE(cash.last().KOD, 1000 + entries - 1);
    }
  }

  // The kind sets the direction; the operator may still switch it by hand, and
  // exactly one is down.
  void kindSetsDirection() {
    TOplata w;
    // The direct-mode add preset starts at kind 1, Приход.
    w.presetCashAdd();
    QVERIFY(w.income());
    // Kind 0 means Расход, and kinds 1 and 2 mean Приход; going from 0 to 2 checks that kind 2
    // sets Приход rather than keeping the previous direction.
    w.kindCombo->setCurrentIndex(0);
    QVERIFY(!w.income());
    QVERIFY(w.expenseButton->isChecked());
    w.kindCombo->setCurrentIndex(1);
    QVERIFY(w.income());
    w.kindCombo->setCurrentIndex(0);
    w.kindCombo->setCurrentIndex(2);
    QVERIFY(w.income());
    // A hand switch after the kind is kept, and the kind stays as chosen.
    w.expenseButton->click();
    QVERIFY(!w.income());
    QVERIFY(!w.incomeButton->isChecked());
    // Clicking the button that is already down does not release it, so one direction is always
    // selected.
    w.expenseButton->click(); // a down button stays down
    QVERIFY(w.expenseButton->isChecked());
    QCOMPARE(w.kindCombo->currentIndex(), 2);
    QCOMPARE(w.kindCombo->itemText(0), QString("Возврат денежного залога"));
    QCOMPARE(w.kindCombo->itemText(1), QString("Оплата заказа"));
    QCOMPARE(w.kindCombo->itemText(2), QString("Приём денежного залога"));
  }

  // ---- direct mode

  // Cash register "Добавить": the client picked from the catalogue, one of its
  // orders chosen; the row is written at once with the time of entry and the
  // order's remainder follows (the cash tab then reads its list and stands on
  // the row).
  void directAdd() {
    // A May 2024 filter that covers the clock's 14 May, so the filter totals must count the new
    // row.
    TDM::KassaFilter f;
    f.periodFrom = QDateTime(QDate(2024, 5, 1), QTime(0, 0));
    f.periodTo = QDateTime(QDate(2024, 5, 31), QTime(0, 0));
    DM->SetKassaFilter(f);
    DM->Kassa.open();
    // The orders list is open (an order is listed with a goods line) and
    // follows the new remainder.
    DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, "
             "SUMITOG, ZAKCOUNT) "
             "values (:K, :Z, (select min(KOD) from TOV), 3, :A, :B, 1000, 1)",
             {{"K", DM->NewKod2("ZAKTOV_ID")},
              {"Z", olderOrder},
              {"A", QDateTime(QDate(2024, 3, 5), QTime(12, 0))},
              {"B", QDateTime(QDate(2024, 3, 6), QTime(12, 0))}});
    // Before the payment, the order's row in the list shows the full 1000.
    QCOMPARE(DM->ZakazRow(olderOrder).value("SUMOST").toDouble(), 1000.0);
    // The orders list is asked to read itself again once the cash is saved.
    int listReads = 0;
    // Counts the requests to reread the orders list; it must be called once per save.
    DM->ZakazReload = [&] { ++listReads; };
    const int rowsBefore = kassaRows();
    // Taken before the save, so the check at the end measures only this payment.
    const double nalInBefore = DM->ITOGSUMMA(DM->kassaFilter()).nalIn;
    QStringList purposes;
    // QVERIFY inside an immediately called lambda returns from that lambda only, because the
    // handler itself must return an int.
    onClients = [&](TKlient *k) {
      [&] { QVERIFY(k->standOnKey(ivanov)); }();
      k->showList();
      k->chooseButton->click();
      return k->result();
    };
    // First checks the empty state of a direct add, then chooses a client and an order.
    onCash = [&](TOplata *w) {
      [&] {
        QCOMPARE(w->From_mod, QString("Main"));
        QVERIFY(w->clientGroup->isEnabled());
        QVERIFY(w->purposeGroup->isEnabled());
        QVERIFY(w->clientEdit->text().isEmpty());
        QCOMPARE(w->purposeCombo->count(), 0);
        QCOMPARE(w->amountEdit->text(), QString("0"));
        QCOMPARE(w->kindCombo->currentIndex(), 1);
        QVERIFY(w->kindCombo->isEnabled());
        QCOMPARE(w->operationDate->dateTime().toString("dd.MM.yyyy hh:mm"),
                 QString("14.05.2024 15:42"));
      }();
      // Choosing a client opens TKlient through the same ModalRunner handler, which puts "TKlient"
      // after "TOplata" in opened.
      w->chooseClientButton->click();
      [&] {
        QCOMPARE(w->clientEdit->text(), QString("Иванов Иван"));
        QCOMPARE(w->KLNT_KOD, ivanov);
      }();
      for (int i = 0; i < w->purposeCombo->count(); ++i)
        purposes << w->purposeCombo->itemText(i);
      // After a client is chosen, the window must stand on the first listed order, the newer №15.
      // Otherwise the dialog is rejected, and the test fails on the result.
      if (w->ZAKAZ_KOD != newerOrder) // the newest order comes first
        return int(QDialog::Rejected);
      // Index 1 is order №12, because the list puts the newest order first.
      w->purposeCombo->setCurrentIndex(1);
      w->amountEdit->setText("300");
      w->noteEdit->setPlainText("аванс");
      w->saveButton->click();
      return w->result();
    };
    int saved = 0;
    // The third argument receives the key of the row written, which is compared with the stored
    // row below.
    QCOMPARE(TOplata::ExecuteCash(nullptr, 0, &saved), int(QDialog::Accepted));
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    QCOMPARE(opened, (QStringList{"TOplata", "TKlient"}));
    QCOMPARE(purposes, (QStringList{"Заказ №15 от 20.04.2024",
                                    "Заказ №12 от 05.03.2024"}));
    QCOMPARE(kassaRows(), rowsBefore + 1);
    // Only this save writes a row for order №12, so the largest key for it is the new row.
    const int kod = DM->scalar("select max(KOD) from KASSA where KODZAK=:Z",
                               {{"Z", olderOrder}})
                        .toInt();
    const QVariantList r = kassaRow(kod);
    QCOMPARE(r.value(0).toInt(), olderOrder);
    QCOMPARE(r.value(1).toInt(), ivanov);
    QCOMPARE(r.value(2).toInt(), 1);
    QCOMPARE(r.value(3).toInt(), 1);
    QCOMPARE(r.value(4).toInt(), 1);
    // Direct mode keeps the time of entry, unlike order mode, which drops it.
    QCOMPARE(r.value(5).toDateTime().toString("dd.MM.yyyy hh:mm"),
             QString("14.05.2024 15:42")); // time kept
    QCOMPARE(r.value(6).toDouble(), 300.0);
    QCOMPARE(r.value(7).toString(), QString("аванс"));
    // 1000 - 300 = 700 for order №12, and order №15 is untouched.
    QCOMPARE(sumOst(olderOrder), 700.0);
    QCOMPARE(sumOst(newerOrder), 600.0);
    // Cleared before the count is checked, since the hook captures listReads, a local of this
    // test.
    DM->ZakazReload = nullptr;
    QCOMPARE(listReads, 1);
    QCOMPARE(DM->ZakazRow(olderOrder).value("SUMOST").toDouble(), 700.0);
    QCOMPARE(saved, kod);
    // money::sum subtracts the two totals without leaving a binary residue, so an exact 300 is
    // expected.
    QCOMPARE(money::sum({DM->ITOGSUMMA(DM->kassaFilter()).nalIn, -nalInBefore}),
             300.0); // the totals of the filter count it
  }

  // The payment is committed but the orders list cannot be read again
  // afterwards: the operator reads that it was saved, the window closes, and
  // the payment is stored once.
  void directSaveWhoseRefreshFails() {
    // The reread after the commit fails with a DbError.
    DM->ZakazReload = [] { throw DbError(QStringLiteral("список недоступен")); };
    const int rowsBefore = kassaRows();
    int saves = 0;
    onCash = [&](TOplata *w) {
      w->KLNT_KOD = ivanov;
      w->clientEdit->setText("Иванов Иван");
      w->loadClientOrders(ivanov);
      w->purposeCombo->setCurrentIndex(w->KOD_ZAK.indexOf(olderOrder));
      w->amountEdit->setText("300");
      // A clerk who reads an error presses "Принять" once more.
      for (int i = 0; i < 2 && w->result() != QDialog::Accepted; ++i) {
        ++saves;
        w->saveButton->click();
      }
      return w->result();
    };
    QCOMPARE(TOplata::ExecuteCash(nullptr), int(QDialog::Accepted));
    QCOMPARE(saves, 1);
    QCOMPARE(kassaRows(), rowsBefore + 1);
    QCOMPARE(sumOst(olderOrder), 700.0);
    QCOMPARE(rec->entries.size(), 1);
    // The message is composed by TDM::SavedButText around the reread error, telling the operator
    // the payment was stored.
    QCOMPARE(rec->texts().first(),
             TDM::SavedButText(QStringLiteral("список недоступен")));
    DM->ZakazReload = nullptr;
  }

  // SUMOST is SUMITOG less the stored order payments, in kopecks; deposits do
  // not count.
  void directRemainder_data() {
    QTest::addColumn<double>("sumItog");
    QTest::addColumn<Payments>("stored");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("expense");
    QTest::addColumn<double>("expected");
    using P = Payments;
    // In doubles, 0.3 - 0.1 - 0.2 leaves a tiny nonzero residue; counted in kopecks, 30 - 10 - 20
    // gives exactly 0.
    QTest::newRow("0.1 paid, 0.2 now, of 0.3: exactly 0")
        << 0.3 << P{{1, 0.1}} << "0,2" << 1 << false << 0.0;
    // Ten stored payments of 0.1 pay off 1, and a further 0.01 leaves an overpayment shown as
    // -0.01.
    QTest::newRow("ten times 0.1 of 1, then 0.01")
        << 1.0 << P(10, {1, 0.1}) << "0,01" << 1 << false << -0.01;
    QTest::newRow("a deposit does not count")
        << 1000.0 << P{{2, 500.0}} << "300" << 1 << false << 700.0;
    // A refund is an expense of kind 1: 1000 - 1000 + 250 = 250.
    QTest::newRow("a refund raises the remainder")
        << 1000.0 << P{{1, 1000.0}} << "250" << 1 << true << 250.0;
    // Deposit rows of kind 2 or 0 leave the remainder at SUMITOG.
    QTest::newRow("a deposit received changes nothing")
        << 1000.0 << P{} << "400" << 2 << false << 1000.0;
    QTest::newRow("a deposit returned changes nothing")
        << 1000.0 << P{{2, 400.0}} << "400" << 0 << true << 1000.0;
  }
  void directRemainder() {
    QFETCH(double, sumItog);
    QFETCH(Payments, stored);
    QFETCH(QString, typed);
    QFETCH(int, kind);
    QFETCH(bool, expense);
    QFETCH(double, expected);
    setSumItog(olderOrder, sumItog);
    // Rows stored this way do not touch SUMOST, and setSumItog has reset it, so the expected value
    // shows that the save recomputes from every stored row.
    for (const auto &[tip, summa] : stored)
      addCash(olderOrder, ivanov, tip, summa);
    QList<int> refreshed;
    // Records which client's discount the save refreshes.
    payments::setSkidRefresh([&](int klKod) { refreshed << klKod; });
    TOplata w;
    // Direct mode fixed to the given order, as the debt report opens it.
    w.presetOrderPayment(olderOrder);
    QCOMPARE(w.ZAKAZ_KOD, olderOrder);
    QCOMPARE(w.purposeCombo->currentText(), QString("Заказ №12 от 05.03.2024"));
    // Kind first, then the hand switch to Расход, because choosing the kind resets the direction.
    w.kindCombo->setCurrentIndex(kind);
    if (expense)
      w.expenseButton->click();
    w.amountEdit->setText(typed);
    w.saveButton->click();
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    const double got = sumOst(olderOrder);
    // Exact comparison instead of QCOMPARE, whose double comparison is fuzzy; on failure it prints
    // 17 significant digits to show any residue.
    QVERIFY2(got == expected, qPrintable(QString::number(
                                  got, 'g', 17))); // no residue of binary sums
    QCOMPARE(
        refreshed,
        QList<int>{
            ivanov}); // the client's accumulated discount is refreshed with it
  }

  // Cash register "Редактировать": the stored row; moving it to another order
  // recomputes both remainders.
  void directEdit() {
    // A stored refund of 300 on order №12, with a fixed date and time.
    const int kod = addCash(olderOrder, ivanov, 1, -300,
                            QDateTime(QDate(2024, 5, 2), QTime(9, 30)));
    const int rowsBefore = kassaRows();
    onCash = [&](TOplata *w) {
      [&] {
        QVERIFY(!w->INS);
        QCOMPARE(w->clientEdit->text(), QString("Иванов Иван"));
        QCOMPARE(w->purposeCombo->currentText(),
                 QString("Заказ №12 от 05.03.2024"));
        QCOMPARE(w->ZAKAZ_KOD, olderOrder);
        QVERIFY(!w->income());
        QCOMPARE(w->amountEdit->text(), QString("300"));
        QCOMPARE(w->noteEdit->toPlainText(), QString("с кассы"));
        QCOMPARE(w->operationDate->dateTime(),
                 QDateTime(QDate(2024, 5, 2), QTime(9, 30)));
      }();
      // Index 0 is order №15, since the newest order is listed first.
      w->purposeCombo->setCurrentIndex(0); // the newer order
      w->incomeButton->click();
      w->amountEdit->setText("120");
      w->nonCashCheck->setChecked(true);
      w->saveButton->click();
      return w->result();
    };
    QCOMPARE(TOplata::ExecuteCash(nullptr, kod), int(QDialog::Accepted));
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    // The row count is unchanged, so the row was updated in place rather than copied.
    QCOMPARE(kassaRows(), rowsBefore);
    const QVariantList r = kassaRow(kod);
    QCOMPARE(r.value(0).toInt(), newerOrder);
    // PR 1 after switching to Приход, and NAL 0 for non-cash.
    QCOMPARE(r.value(3).toInt(), 1);
    QCOMPARE(r.value(4).toInt(), 0);
    // The stored date and time are kept and not replaced by the clock.
    QCOMPARE(r.value(5).toDateTime(),
             QDateTime(QDate(2024, 5, 2), QTime(9, 30)));
    QCOMPARE(r.value(6).toDouble(), 120.0);
    // addCash left SUMOST at 1000, and after the row moves, order №12 has no payments, so it stays
    // 1000; order №15 is 600 - 120 = 480.
    QCOMPARE(sumOst(olderOrder), 1000.0); // the refund left it
    QCOMPARE(sumOst(newerOrder), 480.0);
  }

  // Input "Принять" refuses: the message, nothing written, the window stays
  // open.
  void directRefusedInput_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("lonelyClient");
    QTest::newRow("letters") << "сто" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("two separators") << "1,2,3" << false;
    QTest::newRow("two signs") << "--5" << false;
    QTest::newRow("1,5,0") << "1,5,0" << false;
    // The character typed here is U+2212, not a hyphen.
    QTest::newRow("a minus sign alone") << "−" << false;
    QTest::newRow("an exponent beyond any till") << "1e300" << false;
    // A valid amount, but the chosen client has no orders to pay, so the list of orders is empty
    // and saving is refused.
    QTest::newRow("a client with no orders") << "100" << true;
  }
  void directRefusedInput() {
    QFETCH(QString, typed);
    QFETCH(bool, lonelyClient);
    const int rowsBefore = kassaRows();
    // The window is used directly, but its client button still opens TKlient modally through the
    // handler.
    TOplata w;
    w.presetCashAdd();
    onClients = [&](TKlient *k) {
      k->standOnKey(lonelyClient ? lonely : petrova);
      k->chooseButton->click();
      return k->result();
    };
    w.chooseClientButton->click();
    QCOMPARE(w.KOD_ZAK.isEmpty(), lonelyClient);
    w.amountEdit->setText(typed);
    w.saveButton->click();
    QCOMPARE(rec->texts(), QStringList{"Введены неверные данные"});
    QCOMPARE(w.result(), int(QDialog::Rejected));
    // The rejected text stays in the field for the operator to correct.
    QCOMPARE(w.amountEdit->text(), typed); // what was typed stays
    QCOMPARE(kassaRows(), rowsBefore);
    // Petrova's order keeps its full remainder of 800.
    QCOMPARE(sumOst(petrovaOrder), 800.0);
  }

  // The row, the order's remainder and the client's discount are one unit: a
  // failure in the discount refresh stores nothing, and "Принять" pressed again
  // books the payment once.
  void directPaymentIsOneUnit() {
    const int rowsBefore = kassaRows();
    bool fail = true;
    // Throws while fail is true, in the same unit as the row and the remainder.
    payments::setSkidRefresh([&](int) {
      if (fail)
        throw DbError(QStringLiteral("сбой при пересчёте скидки"));
    });
    TOplata w;
    w.presetOrderPayment(petrovaOrder);
    w.amountEdit->setText("300");
    w.saveButton->click();
    QCOMPARE(rec->entries.size(), 1);
    QVERIFY(rec->last().contains("сбой при пересчёте скидки"));
    QCOMPARE(w.result(), int(QDialog::Rejected));
    // Nothing is stored after the failure: no new row, and the remainder stays 800.
    QCOMPARE(kassaRows(), rowsBefore);
    QCOMPARE(sumOst(petrovaOrder), 800.0);
    fail = false;
    rec->clear();
    // The second press after the failure books the payment once: one more row and 800 - 300 = 500.
    w.saveButton->click();
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(kassaRows(), rowsBefore + 1);
    QCOMPARE(sumOst(petrovaOrder), 500.0);
  }

  // The widths of the stored columns bound what can be typed; a note WIN1251
  // cannot hold is refused.
  void lengthsAndCharacters() {
    TOplata w;
    w.presetOrderPayment(petrovaOrder);
    // Eleven digits are cut to the field's ten characters.
    w.amountEdit->setText("12345678901");
    QCOMPARE(w.amountEdit->text(), QString("1234567890"));
    QCOMPARE(w.clientEdit->maxLength(), 100);
    w.noteEdit->setFocus();
    // Inserted as if typed; of 250 characters, only 200 are kept.
    w.noteEdit->insertPlainText(QString(250, QChar(u'ж')));
    QCOMPARE(w.noteEdit->toPlainText().size(), 200);
    const int rowsBefore = kassaRows();
    w.amountEdit->setText("10");
    // The check mark has no WIN1251 code, so saving is refused even though the amount is valid.
    w.noteEdit->setPlainText("подпись ✓");
    w.saveButton->click();
    QCOMPARE(rec->entries.size(), 1);
    QVERIFY(rec->last().startsWith("Введены неверные данные"));
    QCOMPARE(kassaRows(), rowsBefore);
    // Cyrillic and quotes are stored as typed.
    rec->clear();
    w.noteEdit->setPlainText("Оплата «наличными» 'касса'");
    w.saveButton->click();
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    // kassaKod gives the key of the row just saved, whose PRIM must hold the typed text.
    QCOMPARE(kassaRow(w.kassaKod()).value(7).toString(),
             QString("Оплата «наличными» 'касса'"));
  }

  // Another workstation deletes the order, the client or the row while the
  // window is open: a clear message, nothing written.
  void deletedElsewhere_data() {
    QTest::addColumn<bool>("editRow");
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("message");
    // Each row names the table deleted from on the other connection and the message the window
    // must give.
    QTest::newRow("new operation, order deleted")
        << false << "ZAKAZ"
        << "Заказ удалён на другом рабочем месте. Кассовая операция не "
           "сохранена.";
    QTest::newRow("new operation, client deleted")
        << false << "KLIENT"
        << "Клиент удалён на другом рабочем месте. Кассовая операция не "
           "сохранена.";
    QTest::newRow("edited row, order deleted")
        << true << "ZAKAZ"
        << "Заказ удалён на другом рабочем месте. Кассовая операция не "
           "сохранена.";
    QTest::newRow("edited row deleted")
        << true << "KASSA"
        << "Кассовая операция удалена на другом рабочем месте. Изменения не "
           "сохранены.";
  }
  void deletedElsewhere() {
    QFETCH(bool, editRow);
    QFETCH(QString, deleted);
    QFETCH(QString, message);
    // A stored row on Petrova's order, needed for edit mode and as the target when KASSA is the
    // table deleted from.
    const int kod = addCash(petrovaOrder, petrova, 1, 50);
    TOplata w;
    if (editRow)
      w.presetCashEdit(kod);
    else
      w.presetOrderPayment(petrovaOrder);
    std::unique_ptr<TDM> other = otherWorkstation();
    // Picks the key that matches the table deleted from.
    const QVariant key = deleted == "ZAKAZ"    ? petrovaOrder
                         : deleted == "KLIENT" ? petrova
                                               : kod;
    // Runs the delete as a unit on the other connection, so it is committed before the window
    // saves.
    other->runUnit([&] {
      other->exec(QString("delete from %1 where KOD=:K").arg(deleted),
                  {{"K", key}});
    });
    const int rowsBefore = kassaRows();
    w.amountEdit->setText("100");
    w.saveButton->click();
    QCOMPARE(rec->texts(), QStringList{message});
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(kassaRows(), rowsBefore);
    // No row holds 100: neither a new row nor the edited one was written.
    QCOMPARE(DM->scalar("select count(*) from KASSA where SUMMA=100").toInt(),
             0);
    // Skipped when the order itself is gone; otherwise its remainder stays at 800, which addCash
    // left unchanged.
    if (deleted != "ZAKAZ")
      QCOMPARE(sumOst(petrovaOrder), 800.0);
  }

  // Direct mode needs the right of its opener, checked on opening and again on
  // "Принять"; order mode writes no row and needs none.
  void rights() {
    const int kod = addCash(petrovaOrder, petrova, 1, 50);
    const int rowsBefore = kassaRows();
    const QString refused = "Недостаточно прав для совершения данной операции!";
    // With ZK at 1, both the add and the edit of the cash register are refused; with ZZ at 0, the
    // order payment is refused as well. That makes three messages and no window.
    Session::setRight("ZK", 1);
    QCOMPARE(TOplata::ExecuteCash(nullptr), int(QDialog::Rejected));
    QCOMPARE(TOplata::ExecuteCash(nullptr, kod), int(QDialog::Rejected));
    Session::setRight("ZZ", 0);
    QCOMPARE(TOplata::ExecuteOrderPayment(nullptr, petrovaOrder),
             int(QDialog::Rejected));
    QCOMPARE(rec->texts(), (QStringList{refused, refused, refused}));
    QVERIFY(opened.isEmpty());

    // The right taken away while the window is open.
    rec->clear();
    // The right is granted to open the edit and taken away before "Принять", so the save must
    // check it again.
    Session::setRight("ZK", 2);
    TOplata w;
    w.presetCashEdit(kod);
    Session::setRight("ZK", 1);
    w.amountEdit->setText("75");
    w.saveButton->click();
    QCOMPARE(rec->texts(), QStringList{refused});
    QCOMPARE(kassaRow(kod).value(6).toDouble(), 50.0);
    QCOMPARE(kassaRows(), rowsBefore);

    // The debt report's window goes by the orders right, not the cash right.
    rec->clear();
    // Only ZZ is granted, and the debt report's payment is stored.
    Session::setRights(TPRAVA{});
    Session::setRight("ZZ", 1);
    TOplata debt;
    debt.presetOrderPayment(petrovaOrder);
    debt.amountEdit->setText("75");
    debt.saveButton->click();
    QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('|')));
    QCOMPARE(kassaRows(), rowsBefore + 1);

    // Order mode with no right at all: the entry is kept in memory.
    Session::setRights(TPRAVA{});
    QVector<rental::TKASSA> cash;
    onCash = [](TOplata *o) {
      o->amountEdit->setText("5");
      o->saveButton->click();
      return o->result();
    };
    QCOMPARE(TOplata::ExecuteOrder(nullptr, Preset::Add, cash, context()),
             int(QDialog::Accepted));
    QCOMPARE(cash.size(), 1);
  }

  // A row that was deleted before "Редактировать" opened: a clear message, no
  // window.
  void editOfMissingRow() {
    // No row has this key, so ExecuteCash refuses before any window opens.
    QCOMPARE(TOplata::ExecuteCash(nullptr, 999999), int(QDialog::Rejected));
    QCOMPARE(rec->texts(),
             QStringList{"Кассовая операция удалена на другом рабочем месте."});
    QVERIFY(opened.isEmpty());
  }

  // Every control speaks its name; Enter is "Принять", Escape cancels.
  void keyboardAndNames() {
    TOplata w;
    QVector<rental::TKASSA> cash;
    QVERIFY(w.presetOrder(Preset::Add, cash, context()));
    const QList<QPair<QWidget *, QString>> names{
        {w.incomeButton, "Приход"},
        {w.expenseButton, "Расход"},
        {w.operationDate, "Дата"},
        {w.kindCombo, "Операция"},
        {w.clientEdit, "Клиент"},
        {w.chooseClientButton, "Выбрать клиента"},
        {w.purposeCombo, "Назначение"},
        {w.amountEdit, "Сумма"},
        {w.nonCashCheck, "Безналичный расчёт"},
        {w.noteEdit, "Примечание"},
        {w.saveButton, "Принять"},
        {w.cancelButton, "Отмена"}};
    // Each control must carry the accessible name paired with it.
    for (const auto &[widget, name] : names)
      QCOMPARE(widget->accessibleName(), name);
    QCOMPARE(w.clientGroup->title(), QString("Клиент"));
    QCOMPARE(w.purposeGroup->title(), QString("Назначение"));
    // The default button is the one Return triggers in a dialog.
    QVERIFY(w.saveButton->isDefault());

    // Shown and exposed, so that key events reach the focused field.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.amountEdit->setFocus();
    w.amountEdit->setText("42");
    // Return in the amount field presses "Принять", and the entry of 42 is appended.
    QTest::keyClick(w.amountEdit, Qt::Key_Return);
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(cash.size(), 1);
    QCOMPARE(cash[0].SUMMA, 42.0);

    TOplata esc;
    // Opens the 42 entry for editing; Escape must close it without saving, leaving 42 in the
    // vector.
    QVERIFY(esc.presetOrder(Preset::Edit, cash, context(), 0));
    esc.show();
    QVERIFY(QTest::qWaitForWindowExposed(&esc));
    esc.amountEdit->setFocus();
    esc.amountEdit->setText("1");
    QTest::keyClick(esc.amountEdit, Qt::Key_Escape);
    QCOMPARE(esc.result(), int(QDialog::Rejected));
    QVERIFY(!esc.isVisible());
    QCOMPARE(cash[0].SUMMA, 42.0);
  }

  // SumRefresh on its own (the cash register's delete calls it): from the
  // stored rows, nothing for a missing order.
  void sumRefresh() {
    // Two payments of 0.1 and 0.2, a deposit of 999 that must be ignored, and a payment on another
    // order.
    addCash(olderOrder, ivanov, 1, 0.1);
    addCash(olderOrder, ivanov, 1, 0.2);
    addCash(olderOrder, ivanov, 2, 999);
    addCash(newerOrder, ivanov, 1, 5);
    setSumItog(olderOrder, 0.3);
    std::optional<double> got;
    // Called inside a DM unit, as a caller would run it; with SUMITOG 0.3, the result must be
    // exactly 0.
    DM->runUnit([&] { got = payments::SumRefresh(olderOrder); });
    QVERIFY(got.has_value());
    QVERIFY(*got == 0.0);
    QVERIFY(sumOst(olderOrder) == 0.0);
    QCOMPARE(sumOst(newerOrder), 600.0); // other orders untouched
    // An order key with no order gives an empty optional.
    QVERIFY(!payments::SumRefresh(999999).has_value());
  }
};

// QTEST_MAIN creates the application and runs the private slots; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TstOplata)
#include "tst_oplata.moc"
