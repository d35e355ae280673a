/*
 * Tests CashEntry, the model of a cash operation, without its window, in two modes. In order mode,
 * presetOrder fills the fields from an order context and from the caller's array of TKASSA
 * entries, or returns a refusal text; saveOrderEntry later writes into that same array. In direct
 * mode, the presetCash and presetOrderPayment calls, loadClientOrders, choosePurpose and
 * saveDirect read and write KASSA rows through DM against a test database, and remainders follow
 * each write. check parses and bounds the typed amount and the note before any save. Clock is
 * pinned to a fixed moment in init and released in cleanup, and a Russian locale is set so that
 * amounts with a comma decimal and blank thousands parse.
 */
#include "core/clock.h"
#include "core/rights.h"
#include "data/dberror.h"
#include "data/dm.h"
#include "orders/cashentry.h"
#include "shoprows.h"
#include "testdb.h"

#include <QtTest>
#include <algorithm>

using Preset = CashEntry::Preset;
using Field = CashEntry::Field;
using EntryWrite = CashEntry::EntryWrite;
// Declared as metatypes so these enums can serve as QTest data columns and be read back with
// QFETCH.
Q_DECLARE_METATYPE(CashEntry::Preset)
Q_DECLARE_METATYPE(CashEntry::Field)
Q_DECLARE_METATYPE(CashEntry::EntryWrite)

// The cash operation without its window: the presets and what they refuse,
// the checks of "Принять", the entry written into the order's array, the rights
// of direct mode and the KASSA row it writes with the remainders that follow.
class TstCashEntry : public QObject {
  Q_OBJECT
  const QDateTime now{QDate(2024, 5, 14), QTime(15, 42, 10)};

  // Order 41, №12 of 05.03.2024, for client 7; toPay and deposit are the raw texts that the Pay
  // and deposit presets parse.
  static CashEntry::OrderContext order(const QString &toPay = {},
                                       const QString &deposit = {}) {
    CashEntry::OrderContext c;
    c.kodZak = 41;
    c.num = "12";
    c.date = QDate(2024, 3, 5);
    c.klntKod = 7;
    c.klntName = "Иванов Иван";
    c.toPay = toPay;
    c.depositSum = deposit;
    return c;
  }
  // PR follows the sign of the sum: 0 for a negative sum, 1 otherwise. NAL is 0, which editPreset
  // shows as nonCash.
  static rental::TKASSA stored(int kod, int tip, double summa) {
    rental::TKASSA e;
    e.KOD = kod;
    e.KODZAK = 41;
    e.KODKL = 7;
    e.TIP = tip;
    e.PR = summa < 0 ? 0 : 1;
    e.NAL = 0;
    e.DAT = QDateTime(QDate(2024, 4, 1), QTime(0, 0));
    e.SUMMA = summa;
    e.PRIM = "с кассы";
    return e;
  }
  // Gives keys 500, 501, … and sums 10, 11, … of kind 1, so tests can tell entries apart by key.
  static QVector<rental::TKASSA> entries(int count) {
    QVector<rental::TKASSA> cash;
    for (int i = 0; i < count; ++i)
      cash << stored(500 + i, 1, 10 + i);
    return cash;
  }

  // ---- a database for direct mode

private slots:
  // Makes "1 234,5" read as 1234.5 and "1,2,3" fail, as the preset and check rows expect.
  void initTestCase() {
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
  }
  // With the clock pinned, a new entry's date equals now exactly.
  void init() { Clock::setNow(now); }
  void cleanup() { Clock::setNow(QDateTime()); }

  // ---- presets of order mode

  void orderPresets_data() {
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<QString>("toPay");
    QTest::addColumn<QString>("deposit");
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("kindChangeable");
    QTest::addColumn<bool>("income");
    QTest::addColumn<double>("amount");
    QTest::newRow("Добавить: payment, any kind")
        << Preset::Add << "" << "" << 1 << true << true << 0.0;
    // Pay parses toPay: "1 234,5" becomes income of 1234.5, while "-250" keeps its sign as the
    // amount and turns the operation into an expense.
    QTest::newRow("Оплата of a debt") << Preset::Pay << "1 234,5" << "" << 1
                                     << false << true << 1234.5;
    QTest::newRow("Оплата of an overpayment goes out")
        << Preset::Pay << "-250" << "" << 1 << false << false << -250.0;
    QTest::newRow("pay at save of nothing comes in")
        << Preset::PayAtSave << "0,00" << "" << 1 << false << true << 0.0;
    // DepositReceived stays income of kind 2 even when the typed deposit is "-500"; the amount
    // keeps the typed sign.
    QTest::newRow("deposit received, none typed")
        << Preset::DepositReceived << "" << "" << 2 << false << true << 0.0;
    QTest::newRow("deposit received, a sum typed")
        << Preset::DepositReceived << "" << "-500" << 2 << false << true
        << -500.0;
    QTest::newRow("deposit returned goes out")
        << Preset::DepositReturned << "" << "500" << 0 << false << false
        << 500.0;
  }
  void orderPresets() {
    QFETCH(Preset, preset);
    QFETCH(QString, toPay);
    QFETCH(QString, deposit);
    QFETCH(int, kind);
    QFETCH(bool, kindChangeable);
    QFETCH(bool, income);
    QFETCH(double, amount);
    QVector<rental::TKASSA> cash = entries(1);
    CashEntry m;
    // An empty optional means the preset was accepted and the window may open.
    QCOMPARE(m.presetOrder(preset, cash, order(toPay, deposit), -1),
             std::optional<QString>());
    QCOMPARE(m.mode, CashEntry::OrderMode);
    QVERIFY(m.isNew);
    QCOMPARE(m.kind, kind);
    QCOMPARE(m.kindChangeable, kindChangeable);
    QCOMPARE(m.income, income);
    QCOMPARE(m.amount, amount);
    QCOMPARE(m.date, now);
    QVERIFY(!m.withTime);
    QCOMPARE(m.clientKod, 7);
    QCOMPARE(m.clientName, QString("Иванов Иван"));
    // In order mode orderKod stays 0; orderEntry shows the written entry taking KODZAK 41 from the
    // context instead.
    QCOMPARE(m.orderKod, 0);
    // The purpose reads "Заказ №" plus the number and the order's date in dd.MM.yyyy.
    QCOMPARE(m.purposeTexts, QStringList{"Заказ №12 от 05.03.2024"});
    QCOMPARE(m.purposeIndex, 0);
    QVERIFY(!m.clientChangeable);
    QVERIFY(!m.purposeChangeable);
    QVERIFY(!m.nonCash);
    QVERIFY(m.note.isEmpty());
    // Presetting only reads the array; it does not add or remove entries.
    QCOMPARE(cash.size(), 1);
  }

  // What keeps the window closed: an empty refusal opens nothing silently.
  void orderPresetRefusals_data() {
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("toPay");
    QTest::addColumn<QString>("deposit");
    QTest::addColumn<QString>("refusal");
    const QString wrong = CashEntry::WrongPresetText;
    const QString full = CashEntry::TooManyText;
    QTest::newRow("Оплата, letters") << Preset::Pay << 1 << -1 << "сто" << ""
                                     << wrong;
    QTest::newRow("pay at save, empty")
        << Preset::PayAtSave << 1 << -1 << "" << "" << wrong;
    QTest::newRow("deposit returned, two separators")
        << Preset::DepositReturned << 1 << -1 << "" << "1,2,3" << wrong;
    // With MaxEntries entries already present, Pay is refused as full even though "сто" would also
    // fail to parse, so fullness is checked first.
    QTest::newRow("a full order refuses Оплата before its amount")
        << Preset::Pay << rental::MaxEntries << -1 << "сто" << "" << full;
    QTest::newRow("a full order refuses the deposit prompt")
        << Preset::DepositReceived << rental::MaxEntries << -1 << "" << "100"
        << full;
    // Edit with an index equal to the count, or with -1, is refused with an empty text: the window
    // stays closed and no message is shown.
    QTest::newRow("an entry beyond the array")
        << Preset::Edit << 3 << 3 << "" << "" << "";
    QTest::newRow("no entry given") << Preset::Edit << 3 << -1 << "" << ""
                                    << "";
  }
  void orderPresetRefusals() {
    QFETCH(Preset, preset);
    QFETCH(int, count);
    QFETCH(int, entry);
    QFETCH(QString, toPay);
    QFETCH(QString, deposit);
    QFETCH(QString, refusal);
    QVector<rental::TKASSA> cash = entries(count);
    CashEntry m;
    // Direct mode is set first, so a mode still equal to DirectMode proves that a refused preset
    // took nothing from the order.
    m.presetCashAdd();
    QCOMPARE(m.presetOrder(preset, cash, order(toPay, deposit), entry),
             std::optional<QString>(refusal));
    QCOMPARE(m.mode, CashEntry::DirectMode); // nothing taken over
    QCOMPARE(cash.size(), count);
  }

  // An order loaded with more entries than may be added keeps them editable.
  void editPreset_data() {
    QTest::addColumn<int>("tip");
    QTest::addColumn<double>("summa");
    QTest::addColumn<bool>("income");
    QTest::newRow("a refund") << 1 << -300.0 << false;
    QTest::newRow("a deposit received") << 2 << 500.25 << true;
    QTest::newRow("a deposit returned") << 0 << -500.0 << false;
    QTest::newRow("a kind out of range shows the nearest") << 7 << 10.0
                                                          << true;
  }
  void editPreset() {
    QFETCH(int, tip);
    QFETCH(double, summa);
    QFETCH(bool, income);
    // The array is five entries past MaxEntries, and the edited entry sits beyond that limit, so
    // loading it must still work.
    QVector<rental::TKASSA> cash = entries(rental::MaxEntries + 5);
    cash[rental::MaxEntries + 2] = stored(900, tip, summa);
    CashEntry m;
    QCOMPARE(m.presetOrder(Preset::Edit, cash, order(), rental::MaxEntries + 2),
             std::optional<QString>());
    QVERIFY(!m.isNew);
    // Kind is clamped into 0..2: a stored TIP of 7 shows as 2.
    QCOMPARE(m.kind, std::clamp(tip, 0, 2));
    QVERIFY(m.kindChangeable);
    // Direction follows the stored entry rather than the kind: -300 of kind 1 shows as an expense,
    // and 10 of kind 7 as income.
    QCOMPARE(m.income, income);
    QCOMPARE(m.amount, summa);
    QVERIFY(m.nonCash);
    QCOMPARE(m.note, QString("с кассы"));
    QCOMPARE(m.date, QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
  }

  // ---- the kind and the direction

  void kindGivesDirection_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<bool>("income");
    QTest::newRow("Возврат денежного залога") << 0 << false;
    QTest::newRow("Оплата заказа") << 1 << true;
    QTest::newRow("Приём денежного залога") << 2 << true;
  }
  // In these rows only kind 0, the deposit return, is an expense.
  void kindGivesDirection() {
    QFETCH(int, kind);
    QFETCH(bool, income);
    QCOMPARE(CashEntry::incomeOf(kind), income);
  }

  // ---- the checks of "Принять"

  void check_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("income");
    QTest::addColumn<QString>("note");
    QTest::addColumn<Field>("field");
    QTest::addColumn<double>("summa");
    QTest::newRow("income") << "75,5" << true << "" << Field::None << 75.5;
    QTest::newRow("expense is negative")
        << "75,5" << false << "" << Field::None << -75.5;
    // The typed sign is dropped and the direction decides: "-100" as income gives 100, and "75,5"
    // as an expense gives -75.5.
    QTest::newRow("a typed sign gives way to the direction")
        << "-100" << true << "" << Field::None << 100.0;
    // Amounts are rounded to kopecks: 0.005 becomes 0.01.
    QTest::newRow("rounded to kopecks")
        << "0,005" << true << "" << Field::None << 0.01;
    QTest::newRow("thousands blank")
        << "12 345,67" << false << "" << Field::None << -12345.67;
    // 9999999999 is accepted as the upper bound, while "1e10" is refused on the amount.
    QTest::newRow("the largest amount")
        << "9999999999" << true << "" << Field::None << 9999999999.0;
    QTest::newRow("too large") << "1e10" << true << "" << Field::Amount << 0.0;
    QTest::newRow("letters") << "сто" << true << "" << Field::Amount << 0.0;
    QTest::newRow("empty") << "" << true << "" << Field::Amount << 0.0;
    // When both fields are bad, the amount is reported, so it is checked before the note.
    QTest::newRow("amount checked before the note")
        << "x" << true << "😀" << Field::Amount << 0.0;
    QTest::newRow("a note the database cannot hold")
        << "10" << true << "чек 😀" << Field::Note << 0.0;
    QTest::newRow("a Russian note") << "10" << true << "Оплата «чек» №5"
                                    << Field::None << 10.0;
  }
  void check() {
    QFETCH(QString, typed);
    QFETCH(bool, income);
    QFETCH(QString, note);
    QFETCH(Field, field);
    QFETCH(double, summa);
    CashEntry m;
    m.income = income;
    m.note = note;
    const CashEntry::Checked c = m.check(typed);
    QCOMPARE(c.field, field);
    QCOMPARE(c.ok(), field == Field::None);
    if (c.ok()) {
      QCOMPARE(c.summa, summa);
    } else {
      QVERIFY(c.warning.startsWith(CashEntry::WrongInputText));
      // Every warning begins with WrongInputText, and only a note failure mentions "Примечание".
      QCOMPARE(c.warning.contains("Примечание"), field == Field::Note);
    }
  }

  // ---- order mode writes the entry into the editor's array only

  void orderEntry_data() {
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("size");  // the array's size after
    QTest::addColumn<int>("at");    // where the written entry stands
    QTest::addColumn<int>("kod");   // its key
    QTest::newRow("a new entry comes last with no key")
        << Preset::Add << -1 << 4 << 3 << 0;
    QTest::newRow("an edited entry keeps its place and key")
        << Preset::Edit << 1 << 3 << 1 << 501;
  }
  void orderEntry() {
    QFETCH(Preset, preset);
    QFETCH(int, entry);
    QFETCH(int, size);
    QFETCH(int, at);
    QFETCH(int, kod);
    QVector<rental::TKASSA> cash = entries(3);
    CashEntry m;
    QVERIFY(!m.presetOrder(preset, cash, order(), entry));
    // Fields set after the preset override what it filled, and saveOrderEntry writes them with the
    // checked sum it is given.
    m.kind = 2;
    m.income = false;
    m.nonCash = true;
    m.note = "залог";
    m.date = QDateTime(QDate(2024, 5, 13), QTime(18, 5));
    QCOMPARE(m.saveOrderEntry(-40), EntryWrite::Written);
    QCOMPARE(cash.size(), size);
    const rental::TKASSA &e = cash.at(at);
    QCOMPARE(e.KOD, kod);
    QCOMPARE(e.KODZAK, 41);
    QCOMPARE(e.KODKL, 7);
    QCOMPARE(e.TIP, 2);
    // A negative sum is written with PR 0, and nonCash is written as NAL 0.
    QCOMPARE(e.PR, 0);
    QCOMPARE(e.NAL, 0);
    QCOMPARE(e.SUMMA, -40.0);
    // In order mode the time is dropped: 18:05 on 13.05.2024 is stored as midnight.
    QCOMPARE(e.DAT, QDateTime(QDate(2024, 5, 13), QTime(0, 0)));
    QCOMPARE(e.NAZN, QString("Заказ №12 от 05.03.2024"));
    QCOMPARE(e.PRIM, QString("залог"));
    // Entry 0 keeps its sum of 10, so only the targeted slot changes.
    QCOMPARE(cash.first().SUMMA, 10.0);
  }

  // The array changed while the window was open: a full order takes no new
  // entry, a removed entry is not written.
  void orderEntryRefused_data() {
    QTest::addColumn<Preset>("preset");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("change"); // entries added (+) or removed (-)
    QTest::addColumn<EntryWrite>("result");
    QTest::newRow("filled meanwhile") << Preset::Add << -1 << 1
                                      << EntryWrite::TooMany;
    QTest::newRow("the edited entry removed")
        << Preset::Edit << rental::MaxEntries - 2 << -1 << EntryWrite::NoEntry;
  }
  void orderEntryRefused() {
    QFETCH(Preset, preset);
    QFETCH(int, entry);
    QFETCH(int, change);
    QFETCH(EntryWrite, result);
    // One short of full, so Add and Edit of the last entry, index MaxEntries - 2, are both
    // accepted before the array changes.
    QVector<rental::TKASSA> cash = entries(rental::MaxEntries - 1);
    CashEntry m;
    QVERIFY(!m.presetOrder(preset, cash, order(), entry));
    if (change > 0)
      cash << stored(999, 1, 1);
    else
      cash.removeLast();
    const QVector<rental::TKASSA> before = cash;
    QCOMPARE(m.saveOrderEntry(5), result);
    // A refused write leaves the array exactly as it was.
    QCOMPARE(cash.size(), before.size());
    QCOMPARE(cash.last().KOD, before.last().KOD);
  }

  // ---- direct mode

  void rights_data() {
    // ZZ and ZK are the order and cash rights of TPRAVA. The cash register needs ZK of 2, while
    // the debt report, with Right::Orders, is allowed with ZZ of 1 and refused with ZK of 2 alone.
    QTest::addColumn<int>("how"); // 0 order mode, 1 cash register, 2 debt report
    QTest::addColumn<int>("zz");
    QTest::addColumn<int>("zk");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("order mode needs no right of its own") << 0 << 0 << 0
                                                          << true;
    QTest::newRow("cash register: cash change") << 1 << 0 << 2 << true;
    QTest::newRow("cash register: cash view is not enough")
        << 1 << 1 << 1 << false;
    QTest::newRow("debt report: orders change") << 2 << 1 << 0 << true;
    QTest::newRow("debt report: cash change is not enough")
        << 2 << 0 << 2 << false;
  }
  void rights() {
    QFETCH(int, how);
    QFETCH(int, zz);
    QFETCH(int, zk);
    QFETCH(bool, allowed);
    CashEntry m;
    QVector<rental::TKASSA> cash;
    if (how == 0)
      QVERIFY(!m.presetOrder(Preset::Add, cash, order(), -1));
    else
      m.presetCashAdd();
    if (how == 2)
      m.right = CashEntry::Right::Orders;
    TPRAVA p;
    p.ZZ = zz;
    p.ZK = zk;
    QCOMPARE(m.allowed(p), allowed);
  }

  // The client's orders, newest first; a row moved to another order and
  // client leaves both remainders right; nothing is written without an order
  // or a client.
  void directSave() {
    // Only this test uses a database; kassaRows counts the rows the demo already holds, so the
    // later checks compare against that baseline.
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const int ivanov = shoprows::addClient("Иванов Иван", "E");
    const int petrova = shoprows::addClient("Петрова Анна", "E");
    const int lonely = shoprows::addClient("Без Заказов", "E");
    const int older = shoprows::addOrder(ivanov, 12, QDate(2024, 3, 5), 1000);
    const int newer = shoprows::addOrder(ivanov, 15, QDate(2024, 4, 20), 600);
    const int hers = shoprows::addOrder(petrova, 16, QDate(2024, 4, 21), 800);

    const int rowsBefore = shoprows::kassaRows(); // the demo's own
    CashEntry m;
    m.presetCashAdd();
    QCOMPARE(m.date, now);
    QVERIFY(m.withTime);
    // Without a client or an order, saveDirect returns false and the row count stays unchanged.
    QVERIFY(!m.saveDirect(100)); // no client, no order
    m.clientKod = lonely;
    m.loadClientOrders(lonely);
    // A client with no orders leaves no purpose chosen.
    QCOMPARE(m.purposeIndex, -1);
    QVERIFY(!m.saveDirect(100));
    QCOMPARE(shoprows::kassaRows(), rowsBefore);

    m.clientKod = ivanov;
    m.loadClientOrders(ivanov);
    // Orders come newest first: №15 of 20.04 before №12 of 05.03, and the newest is chosen by
    // default.
    QCOMPARE(m.orderKods, (QVector<int>{newer, older}));
    QCOMPARE(m.purposeTexts.first(), QString("Заказ №15 от 20.04.2024"));
    QCOMPARE(m.orderKod, newer);
    m.choosePurpose(1);
    QCOMPARE(m.orderKod, older);
    // An index of -1 arrives when the list is cleared; the chosen order is kept rather than reset.
    m.choosePurpose(-1); // the list cleared: the order stays
    QCOMPARE(m.orderKod, older);
    // Direct mode keeps the time but not milliseconds: 18:05:07.250 is stored as 18:05:07.
    m.date = QDateTime(QDate(2024, 5, 13), QTime(18, 5, 7, 250));
    QVERIFY(m.saveDirect(300));
    const int kod = m.kassaKod();
    QVERIFY(kod > 0);
    QVERIFY(!m.isNew);
    // A payment of 300 against order 1000 leaves a remainder of 700.
    QCOMPARE(shoprows::sumOst(older), 700.0);
    QCOMPARE(DM->scalar("select DAT from KASSA where KOD=:K", {{"K", kod}})
                 .toDateTime(),
             QDateTime(QDate(2024, 5, 13), QTime(18, 5, 7)));

    // Edited from the cash register: moved to Петрова's order.
    CashEntry edit;
    edit.presetCashEdit(kod);
    QCOMPARE(edit.orderKod, older);
    QCOMPARE(edit.clientName, QString("Иванов Иван"));
    QCOMPARE(edit.amount, 300.0);
    edit.clientKod = petrova;
    edit.loadClientOrders(petrova);
    QCOMPARE(edit.orderKod, hers);
    // Moving the same row to Петрова's order updates it under the same key. The older order
    // returns to 1000, hers becomes 800 - 250 = 550, the newer one stays at 600, and only one row
    // was added overall.
    QVERIFY(edit.saveDirect(250));
    QCOMPARE(edit.kassaKod(), kod);
    QCOMPARE(shoprows::kassaRows(), rowsBefore + 1);
    QCOMPARE(shoprows::sumOst(older), 1000.0);
    QCOMPARE(shoprows::sumOst(hers), 550.0);
    QCOMPARE(shoprows::sumOst(newer), 600.0);

    // The debt report's payment: the order's client with the order chosen.
    CashEntry pay;
    pay.presetOrderPayment(older);
    QCOMPARE(pay.right, CashEntry::Right::Orders);
    QCOMPARE(pay.clientKod, ivanov);
    QCOMPARE(pay.orderKod, older);
    // The older order is second in the newest-first list, so its purpose index is 1.
    QCOMPARE(pay.purposeIndex, 1);
    // An order or KASSA key that does not exist throws DbError instead of returning quietly.
    QVERIFY_THROWS_EXCEPTION(DbError, pay.presetOrderPayment(-1));
    QVERIFY_THROWS_EXCEPTION(DbError, pay.presetCashEdit(-1));
  }
};

QTEST_MAIN(TstCashEntry)
#include "tst_cashentry.moc"
