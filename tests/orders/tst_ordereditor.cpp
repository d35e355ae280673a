#include "core/clock.h"
#include "core/numbers.h"
#include "core/rights.h"
#include "core/session.h"
#include "data/dm.h"
#include "orders/ordereditor.h"
#include "testdb.h"

#include <QtTest>

using Change = OrderEditor::Change;
using CashStep = OrderEditor::CashStep;
using Entries = OrderEditor::Entries;
using Steps = QList<int>; // CashStep values, in the order the cash window was opened
using Answers = QList<bool>;
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(Entries)

namespace {

// The one at the window: records what the editor says and asks ("ask: ", "warn: ", "error: ", "inform: " and the
// text), answers questions from a script (unscripted: no), and books cash entries the way the cash window does.
class RecordingOperator : public OrderEditor::Operator {
public:
    OrderEditor *editor = nullptr;
    QStringList said;
    Answers answers;
    Steps steps;
    bool acceptCash = true;
    double deposit = 0; // the amount a deposit step books

    bool ask(const QString &question) override
    {
        said << "ask: " + question;
        return answers.isEmpty() ? false : answers.takeFirst();
    }
    void warn(const QString &text) override { said << "warn: " + text; }
    void error(const QString &text) override { said << "error: " + text; }
    void inform(const QString &text) override { said << "inform: " + text; }
    bool bookCash(CashStep step) override
    {
        steps << int(step);
        if (!acceptCash)
            return false;
        rental::TKASSA k;
        k.KODKL = editor->order.KLNT.Kod;
        k.DAT = Clock::now();
        switch (step) {
        case CashStep::Payment:
            k.TIP = 1;
            k.SUMMA = *numbers::parseNumber(editor->footer().toPay);
            break;
        case CashStep::DepositReceived:
            k.TIP = 2;
            k.SUMMA = deposit;
            break;
        case CashStep::DepositReturned:
            k.TIP = 0;
            k.PR = 0;
            k.SUMMA = -deposit;
            break;
        }
        editor->order.order.cash.append(k);
        return true;
    }
};

rental::TTovar line(int kodTov, int tip, const QDateTime &from, const QDateTime &to, double sumItog = 0)
{
    rental::TTovar l;
    l.KODTOV = kodTov;
    l.TIP = tip;
    l.PEROT = from;
    l.PERDO = to;
    l.SUMPROK = l.SUMITOG = sumItog;
    return l;
}

rental::TUslug service(double sumItog)
{
    rental::TUslug u;
    u.KODUSL = 1;
    u.SUMUSL = u.SUMITOG = sumItog;
    return u;
}

rental::TKASSA cash(int tip, double summa, int kodKl = 0)
{
    rental::TKASSA k;
    k.KODKL = kodKl;
    k.TIP = tip;
    k.SUMMA = summa;
    k.DAT = Clock::now();
    return k;
}

} // namespace

// The order editor's rules without its window: the footer, the status and the period for all lines, what may be
// added, the checks and the questions before saving and what each answer does to the stored order.
class TstOrderEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    RecordingOperator op;
    std::unique_ptr<OrderEditor> editor;
    const QDateTime now{QDate(2026, 3, 1), QTime(12, 0)};
    int client = 0, ski = 0;
    // The item's prices as addTov writes them.
    static constexpr double CENCH = 100, CEND = 500, CENP = 9000, RECZ_SUMV = 500;

    int addClient(const QString &name)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, SKID, SKIDVAL, BLACKLIST) values (:K, :N, :C, 0, 0, 0)",
                 {{"K", k}, {"N", name}, {"C", QString("E%1").arg(k)}});
        return k;
    }
    int addTov()
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, STRIHKOD, ART, NAZV, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV, DOST, "
                 "COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:K, '4600999', "
                 "'A-9', 'Сноуборд', :CH, :CD, :CP, 0, 1, :ZS, 0, 100, 0, 0, 0, 0, 0)",
                 {{"K", k}, {"CH", CENCH}, {"CD", CEND}, {"CP", CENP}, {"ZS", RECZ_SUMV}});
        return k;
    }
    // A stored order of one hire line of ski for a day, with the money deposit in the given state.
    int addOrder(int depositState)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, PERCH, PERDN, KLKOD, SUMITOG, SUMOST, "
                 "ZALDENSOST, ZALSUM, ZALDOCSOST) values (:K, 800, 2, 0, :D, :D, :B, 0, 1, :KL, :S, :S, :ZS, 1000, 0)",
                 {{"K", k}, {"D", now}, {"B", now.addDays(1)}, {"KL", client}, {"S", CEND}, {"ZS", depositState}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, PERCH, PERDN, SUMPROK, SKID, SUMITOG, "
                 "ZAKCOUNT) values (:K, :Z, :T, 2, :A, :B, 0, 1, :S, 0, :S, 1)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", ski}, {"A", now}, {"B", now.addDays(1)},
                  {"S", CEND}});
        return k;
    }
    int count(const QString &sql, const QVariantMap &params = {})
    {
        return DM->select(sql, params).value(0).value(0).toInt();
    }
    // A new order with the client and one day's hire of one ski.
    void newOrderWithLine()
    {
        editor->openNew();
        editor->setClient(client, {"E1", "Петров Пётр", "", "", 0, 0});
        editor->putGoodsLine(-1, line(ski, 2, now, now.addDays(1), CEND), "Сноуборд", "4600999");
    }
    // The window's fields as the window shows the order: the header, the footer and the deposit states given.
    OrderEditor::Form shownForm(int depositState = 0, const QString &deposit = QString())
    {
        const OrderEditor::Footer f = editor->footer();
        OrderEditor::Form form;
        form.number = QString::number(editor->order.header.NUM);
        form.date = editor->order.header.DAT.date();
        form.time = editor->order.header.DAT.time();
        form.operation = editor->order.header.TIP;
        form.periodFrom = editor->order.header.PEROT;
        form.periodTo = editor->order.header.PERDO;
        form.total = f.total;
        form.toPay = f.toPay;
        form.depositState = depositState;
        form.deposit = deposit;
        return form;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(now);
        Session::setRights(TPRAVA{});
        Session::setRight("ZZ", 1);
        client = addClient("Петров Пётр");
        ski = addTov();
        op = RecordingOperator{};
        editor = std::make_unique<OrderEditor>(op);
        op.editor = editor.get();
    }
    void cleanup()
    {
        editor.reset();
        Session::clear();
        Clock::setNow(QDateTime());
        db.reset();
    }

    // The footer: goods and services less the order payments; deposits are no payments; the total is never below 0;
    // the deposit advice of the lines' items, none for a sold line; the header span holds the lines and now.
    void footer_data()
    {
        QTest::addColumn<QList<double>>("goods");      // SUMITOG of hire lines
        QTest::addColumn<QList<double>>("services");   // SUMITOG of service lines
        QTest::addColumn<QList<QPointF>>("payments");  // TIP, SUMMA
        QTest::addColumn<bool>("sold");                // the goods lines are sold (state 4)
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("toPay");
        QTest::addColumn<QString>("caption");
        const QString ski = "Залог (рекомендуется: Сумма: 500)";
        const QString none = "Залог (рекомендуется: Без залога)";
        QTest::newRow("empty order") << QList<double>{} << QList<double>{} << QList<QPointF>{} << false << 0.0 << 0.0
                                     << none;
        QTest::newRow("goods only") << QList<double>{500} << QList<double>{} << QList<QPointF>{} << false << 500.0
                                    << 500.0 << ski;
        QTest::newRow("goods and services less a payment")
            << QList<double>{500, 250.5} << QList<double>{100.25} << QList<QPointF>{{1, 300}} << false << 850.75
            << 550.75 << "Залог (рекомендуется: Сумма: " + numbers::formatMoney(2 * RECZ_SUMV) + ")";
        QTest::newRow("kopecks add up exactly") << QList<double>{0.1} << QList<double>{0.2} << QList<QPointF>{}
                                                << false << 0.3 << 0.3 << ski;
        QTest::newRow("deposits are no payments")
            << QList<double>{500} << QList<double>{} << QList<QPointF>{{2, 1000}, {0, -1000}} << false << 500.0
            << 500.0 << ski;
        QTest::newRow("a refund counts against the payments")
            << QList<double>{500} << QList<double>{} << QList<QPointF>{{1, 500}, {1, -200}} << false << 500.0
            << 200.0 << ski;
        QTest::newRow("overpaid") << QList<double>{500} << QList<double>{} << QList<QPointF>{{1, 700}} << false
                                  << 500.0 << -200.0 << ski;
        QTest::newRow("a credit below zero shows a total of 0")
            << QList<double>{} << QList<double>{-100} << QList<QPointF>{} << false << 0.0 << -100.0 << none;
        QTest::newRow("sold lines advise no deposit")
            << QList<double>{9000} << QList<double>{} << QList<QPointF>{{1, 9000}} << true << 9000.0 << 0.0 << none;
    }
    void footer()
    {
        QFETCH(QList<double>, goods);
        QFETCH(QList<double>, services);
        QFETCH(QList<QPointF>, payments);
        QFETCH(bool, sold);
        QFETCH(double, total);
        QFETCH(double, toPay);
        QFETCH(QString, caption);
        editor->openNew();
        for (int i = 0; i < goods.size(); ++i)
            editor->putGoodsLine(-1, line(ski, sold ? 4 : 2, now.addDays(-i), now.addDays(i + 1), goods[i]), "", "");
        for (double s : services)
            editor->putServiceLine(-1, service(s), "Доставка");
        for (const QPointF &p : payments)
            editor->order.order.cash << cash(int(p.x()), p.y());
        const OrderEditor::Footer f = editor->footer();
        QCOMPARE(f.total, total == 0 ? QString("0") : numbers::formatMoney(total));
        QCOMPARE(f.toPay, numbers::formatMoney(toPay));
        QCOMPARE(f.depositCaption, caption);
        const int lines = int(goods.size());
        QCOMPARE(f.periodStart, lines > 1 ? now.addDays(-(lines - 1)) : now);
        QCOMPARE(f.periodEnd, lines > 0 ? now.addDays(lines) : now);
        QCOMPARE(op.said, QStringList{});
    }

    // The status for all lines: asked once; yes gives every line the state and its price in that state (the sale
    // price when sold), no leaves the lines as they were; an order without lines asks nothing.
    void changeAllStatus_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("yes");
        for (int from = 1; from <= 4; ++from)
            for (int to = 1; to <= 4; ++to)
                for (bool yes : {true, false})
                    QTest::addRow("%d to %d, %s", from, to, yes ? "yes" : "no") << from << to << yes;
    }
    void changeAllStatus()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, yes);
        QCOMPARE(editor->changeAllStatus(to), Change::Nothing);
        QCOMPARE(op.said, QStringList{});

        editor->openNew();
        rental::TTovar a = line(ski, from, now, now.addDays(2), 1), b = line(ski, from, now, now.addDays(1), 1);
        b.ZAKCOUNT = 3;
        b.SKID = 10;
        editor->order.order.goods = {a, b};
        op.answers = {yes};
        QCOMPARE(editor->changeAllStatus(to), yes ? Change::Done : Change::Declined);
        QCOMPARE(op.said, QStringList{"ask: " + OrderEditor::AllStatusQuestion});
        const rental::TTovar &x = editor->order.order.goods[0], &y = editor->order.order.goods[1];
        QCOMPARE(x.TIP, yes ? to : from);
        QCOMPARE(y.TIP, yes ? to : from);
        const bool sale = to == 4;
        QCOMPARE(x.SUMITOG, !yes ? 1.0 : sale ? CENP : 2 * CEND);
        QCOMPARE(y.SUMITOG, !yes ? 1.0 : (sale ? CENP : CEND) * 3 * 0.9);
        QCOMPARE(editor->order.items.contains(ski), yes); // read for the price
    }

    // A line whose item is gone takes the state and keeps its price.
    void changeAllStatusOfAGoneItem()
    {
        editor->openNew();
        editor->order.order.goods = {line(ski + 1000, 2, now, now.addDays(1), 123)};
        op.answers = {true};
        QCOMPARE(editor->changeAllStatus(4), Change::Done);
        QCOMPARE(editor->order.order.goods[0].TIP, 4);
        QCOMPARE(editor->order.order.goods[0].SUMITOG, 123.0);
        QCOMPARE(op.said, QStringList{"ask: " + OrderEditor::AllStatusQuestion});
    }

    // The period for all lines: every line takes it and its price for it (by the hour under a day, less the
    // line's discount); a period ending before it starts is refused and changes nothing.
    void applyPeriodToAll_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("minutes"); // the period's length
        QTest::addColumn<double>("discount");
        QTest::addColumn<Change>("change");
        QTest::addColumn<double>("sumItog"); // each line's total afterwards
        QTest::addColumn<QStringList>("said");
        QTest::newRow("three days") << 2 << 3 * 1440 << 0.0 << Change::Done << 3 * CEND << QStringList{};
        QTest::newRow("five hours") << 1 << 5 * 60 << 0.0 << Change::Done << 5 * CENCH << QStringList{};
        QTest::newRow("a day less 10 %") << 1 << 1440 << 10.0 << Change::Done << CEND * 0.9 << QStringList{};
        QTest::newRow("ends before it starts")
            << 2 << -60 << 0.0 << Change::Refused << 1.0 << QStringList{"warn: " + OrderEditor::PeriodReversedText};
        QTest::newRow("no lines") << 0 << 1440 << 0.0 << Change::Nothing << 0.0 << QStringList{};
    }
    void applyPeriodToAll()
    {
        QFETCH(int, lines);
        QFETCH(int, minutes);
        QFETCH(double, discount);
        QFETCH(Change, change);
        QFETCH(double, sumItog);
        QFETCH(QStringList, said);
        editor->openNew();
        const QDateTime from = now.addDays(2), to = from.addSecs(minutes * 60);
        for (int i = 0; i < lines; ++i) {
            rental::TTovar l = line(ski, 1, now, now.addDays(1), 1);
            l.SKID = discount;
            editor->order.order.goods << l;
        }
        QCOMPARE(editor->applyPeriodToAll(from, to), change);
        QCOMPARE(op.said, said);
        for (const rental::TTovar &l : std::as_const(editor->order.order.goods)) {
            QCOMPARE(l.PEROT, change == Change::Done ? from : now);
            QCOMPARE(l.PERDO, change == Change::Done ? to : now.addDays(1));
            QCOMPARE(l.SUMITOG, sumItog);
        }
    }

    // A new entry needs a client; goods and service lines stop at the limit, payments are the cash window's.
    void mayAdd_data()
    {
        QTest::addColumn<Entries>("kind");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<int>("entries");
        QTest::addColumn<QString>("refusal");
        const int full = rental::MaxEntries;
        QTest::newRow("goods, no client") << Entries::Goods << false << 0 << OrderEditor::ChooseClientFirstText;
        QTest::newRow("services, no client") << Entries::Services << false << 0 << OrderEditor::ChooseClientFirstText;
        QTest::newRow("payments, no client") << Entries::Payments << false << 0 << OrderEditor::ChooseClientText;
        QTest::newRow("goods, room for one more") << Entries::Goods << true << full - 1 << QString();
        QTest::newRow("goods, full") << Entries::Goods << true << full << OrderEditor::NoRoomText;
        QTest::newRow("services, full") << Entries::Services << true << full << OrderEditor::NoRoomText;
        QTest::newRow("payments, many") << Entries::Payments << true << full << QString();
    }
    void mayAdd()
    {
        QFETCH(Entries, kind);
        QFETCH(bool, withClient);
        QFETCH(int, entries);
        QFETCH(QString, refusal);
        editor->openNew();
        if (withClient)
            editor->setClient(client, {"E1", "Петров Пётр", "", "", 5, 0});
        for (int i = 0; i < entries; ++i) {
            editor->order.order.goods << rental::TTovar{};
            editor->order.order.services << rental::TUslug{};
            editor->order.order.cash << rental::TKASSA{};
        }
        QCOMPARE(editor->mayAdd(kind), refusal.isEmpty());
        QCOMPARE(op.said, refusal.isEmpty() ? QStringList{} : QStringList{"warn: " + refusal});
        QCOMPARE(editor->order.KLNT.Kod, withClient ? client : 0);
        QCOMPARE(editor->order.KLNT.Skidka, withClient ? 5.0 : 0.0);
    }

    // The checks before saving, in their order: each refuses with its text before any question, and nothing is
    // written.
    void refusedSave_data()
    {
        QTest::addColumn<bool>("right");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("withGoods");
        QTest::addColumn<QString>("field"); // the form field typed wrong
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("refusal");
        const QString invalid = OrderEditor::InvalidInputText;
        QTest::newRow("no right") << false << false << false << "" << "" << RightsRefusedText();
        QTest::newRow("no client, no goods") << true << false << false << "" << "" << OrderEditor::NoClientText;
        QTest::newRow("no goods") << true << true << false << "" << "" << OrderEditor::NoGoodsText;
        QTest::newRow("number with letters") << true << true << true << "number" << "12а" << invalid;
        QTest::newRow("number beyond 32 bits") << true << true << true << "number" << "99999999999" << invalid;
        QTest::newRow("no number") << true << true << true << "number" << " " << invalid;
        QTest::newRow("no date") << true << true << true << "date" << "" << invalid;
        QTest::newRow("total not a number") << true << true << true << "total" << "5о0" << invalid;
        QTest::newRow("to pay not a number") << true << true << true << "toPay" << "1,2,3" << invalid;
        QTest::newRow("deposit not a number") << true << true << true << "deposit" << "тысяча" << invalid;
    }
    void refusedSave()
    {
        QFETCH(bool, right);
        QFETCH(bool, withClient);
        QFETCH(bool, withGoods);
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(QString, refusal);
        Session::setRight("ZZ", right ? 1 : 0);
        const int orders = count("select count(*) from ZAKAZ");
        newOrderWithLine();
        OrderEditor::Form form = shownForm(1, "1000");
        QCOMPARE(form.toPay, QString("500")); // saved, it would ask for the payment and the deposit
        if (!withClient)
            editor->setClient(0, {});
        if (!withGoods)
            editor->removeEntry(Entries::Goods, 0);
        if (field == "number")
            form.number = typed;
        else if (field == "date")
            form.date = QDate();
        else if (field == "total")
            form.total = typed;
        else if (field == "toPay")
            form.toPay = typed;
        else if (field == "deposit")
            form.deposit = typed;
        op.answers = {true, true};
        QVERIFY(!editor->save(form));
        QCOMPARE(op.said, QStringList{"warn: " + refusal});
        QCOMPARE(op.steps, Steps{});
        QVERIFY(!editor->saved());
        QCOMPARE(count("select count(*) from ZAKAZ"), orders);
    }

    // The questions before saving and what each answer does: the payment when something is left to pay, the
    // deposit received for a new order with the deposit taken, the deposit given back for an order whose stored
    // deposit was taken. Yes opens the cash window; its entry is saved with the order.
    void prompts_data()
    {
        QTest::addColumn<bool>("stored");      // an order loaded from the database, else a new one
        QTest::addColumn<int>("storedDeposit"); // ZALDENSOST as stored
        QTest::addColumn<bool>("unpaid");      // "Нужно оплатить:" shows the line's price, else "0"
        QTest::addColumn<int>("depositState"); // as chosen in the form
        QTest::addColumn<Answers>("answers");
        QTest::addColumn<QStringList>("questions");
        QTest::addColumn<Steps>("steps");      // the cash window opened for
        QTest::addColumn<QList<int>>("kinds"); // TIP of the stored cash rows
        const QString pay = OrderEditor::PaymentQuestion, take = OrderEditor::DepositReceivedQuestion,
                      give = OrderEditor::DepositReturnedQuestion;
        const int payment = int(CashStep::Payment), received = int(CashStep::DepositReceived),
                  returned = int(CashStep::DepositReturned);
        QTest::newRow("new, unpaid, yes") << false << 0 << true << 0 << Answers{true} << QStringList{pay}
                                          << Steps{payment} << QList<int>{1};
        QTest::newRow("new, unpaid, no") << false << 0 << true << 0 << Answers{false} << QStringList{pay} << Steps{}
                                         << QList<int>{};
        QTest::newRow("new, paid") << false << 0 << false << 0 << Answers{} << QStringList{} << Steps{}
                                   << QList<int>{};
        QTest::newRow("new, deposit taken, yes") << false << 0 << false << 1 << Answers{true} << QStringList{take}
                                                 << Steps{received} << QList<int>{2};
        QTest::newRow("new, deposit taken, no") << false << 0 << false << 1 << Answers{false} << QStringList{take}
                                                << Steps{} << QList<int>{};
        QTest::newRow("new, deposit given back") << false << 0 << false << 2 << Answers{} << QStringList{} << Steps{}
                                                 << QList<int>{};
        QTest::newRow("new, unpaid and deposit taken, yes and yes")
            << false << 0 << true << 1 << Answers{true, true} << QStringList{pay, take} << Steps{payment, received}
            << QList<int>{1, 2};
        QTest::newRow("new, unpaid and deposit taken, no and yes")
            << false << 0 << true << 1 << Answers{false, true} << QStringList{pay, take} << Steps{received}
            << QList<int>{2};
        QTest::newRow("stored, deposit given back, yes") << true << 1 << false << 2 << Answers{true}
                                                         << QStringList{give} << Steps{returned} << QList<int>{0};
        QTest::newRow("stored, deposit given back, no") << true << 1 << false << 2 << Answers{false}
                                                        << QStringList{give} << Steps{} << QList<int>{};
        QTest::newRow("stored, deposit given back before") << true << 2 << false << 2 << Answers{} << QStringList{}
                                                           << Steps{} << QList<int>{};
        QTest::newRow("stored, no deposit taken") << true << 0 << false << 2 << Answers{} << QStringList{}
                                                  << Steps{} << QList<int>{};
        QTest::newRow("stored, deposit still taken") << true << 1 << false << 1 << Answers{} << QStringList{}
                                                     << Steps{} << QList<int>{};
        QTest::newRow("stored, unpaid, yes") << true << 0 << true << 0 << Answers{true} << QStringList{pay}
                                             << Steps{payment} << QList<int>{1};
    }
    void prompts()
    {
        QFETCH(bool, stored);
        QFETCH(int, storedDeposit);
        QFETCH(bool, unpaid);
        QFETCH(int, depositState);
        QFETCH(Answers, answers);
        QFETCH(QStringList, questions);
        QFETCH(Steps, steps);
        QFETCH(QList<int>, kinds);
        if (stored)
            editor->open(ordersave::load(addOrder(storedDeposit)));
        else
            newOrderWithLine();
        if (!unpaid)
            editor->order.order.cash << cash(1, CEND, client);
        op.deposit = 1000;
        op.answers = answers;
        OrderEditor::Form form = shownForm(depositState, "1000");
        QCOMPARE(form.toPay, unpaid ? numbers::formatMoney(CEND) : QString("0"));
        QVERIFY(editor->save(form));
        QStringList asked;
        for (const QString &q : std::as_const(questions))
            asked << "ask: " + q;
        QCOMPARE(op.said, asked);
        QCOMPARE(op.steps, steps);
        QVERIFY(editor->saved());
        const int kod = editor->savedKey();
        QCOMPARE(kod, editor->order.header.KOD);
        QList<int> storedKinds;
        for (const QVariantList &r : DM->select("select TIP from KASSA where KODZAK=:K and SUMMA<>:S order by TIP",
                                                 {{"K", kod}, {"S", unpaid ? 0.0 : CEND}}))
            storedKinds << r.value(0).toInt();
        std::sort(kinds.begin(), kinds.end());
        QCOMPARE(storedKinds, kinds);
        const bool paid = !unpaid || steps.contains(int(CashStep::Payment));
        QCOMPARE(DM->select("select KLKOD, ZALDENSOST, SUMITOG, SUMOST from ZAKAZ where KOD=:K", {{"K", kod}})
                     .value(0),
                 (QVariantList{client, depositState, CEND, paid ? 0.0 : CEND}));
    }

    // An accepted deposit entry is not asked for again when the save fails and is repeated; a cancelled cash
    // window is. The failure is shown as the save's error.
    void depositAskedUntilBooked_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::newRow("entry accepted") << true;
        QTest::newRow("cash window cancelled") << false;
    }
    void depositAskedUntilBooked()
    {
        QFETCH(bool, accept);
        newOrderWithLine();
        editor->order.order.cash << cash(1, CEND, client);
        op.acceptCash = accept;
        op.deposit = 1000;
        DM->exec("delete from KLIENT where KOD=:K", {{"K", client}});
        op.answers = {true};
        QVERIFY(!editor->save(shownForm(1, "1000")));
        QCOMPARE(op.said.size(), 2);
        QCOMPARE(op.said[0], "ask: " + OrderEditor::DepositReceivedQuestion);
        QVERIFY(op.said[1].startsWith("error: "));
        QVERIFY(!editor->saved());

        DM->exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Петров Пётр', 0, 0, 0)",
                 {{"K", client}});
        op.said.clear();
        op.steps.clear();
        op.answers = {true};
        op.acceptCash = true;
        QVERIFY(editor->save(shownForm(1, "1000")));
        QCOMPARE(op.said, accept ? QStringList{} : QStringList{"ask: " + OrderEditor::DepositReceivedQuestion});
        QCOMPARE(count("select count(*) from KASSA where KODZAK=:K and TIP=2", {{"K", editor->savedKey()}}), 1);
    }

    // A booked payment changes what the save reads from the footer and the header span: the lines' span to the
    // minute, whatever the form showed before.
    void paymentRefreshesTheForm()
    {
        newOrderWithLine();
        OrderEditor::Form form = shownForm();
        form.periodFrom = now.addDays(-5);
        form.total = "1";
        op.answers = {true};
        QVERIFY(editor->save(form));
        QCOMPARE(op.steps, Steps{int(CashStep::Payment)});
        QCOMPARE(DM->select("select PEROT, PERDO, SUMOST from ZAKAZ where KOD=:K", {{"K", editor->savedKey()}})
                     .value(0),
                 (QVariantList{now, now.addDays(1), 0.0}));
    }

    // The payments sort by the clicked column, each column turning its direction over; shown first newest first.
    void paymentsSort_data()
    {
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QString>("order"); // PRIM of the entries afterwards
        QTest::newRow("as shown first") << QList<int>{} << "bca";
        QTest::newRow("date: oldest first") << QList<int>{0} << "acb";
        QTest::newRow("date twice: newest first") << QList<int>{0, 0} << "bca";
        QTest::newRow("note: descending") << QList<int>{4} << "cba";
        QTest::newRow("note twice: ascending") << QList<int>{4, 4} << "abc";
        QTest::newRow("amount: largest first") << QList<int>{3} << "acb";
        QTest::newRow("a column beyond the grid changes nothing") << QList<int>{5} << "bca";
    }
    void paymentsSort()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(QString, order);
        editor->openNew();
        auto entry = [](int day, double summa, const QString &prim) {
            rental::TKASSA k = cash(1, summa);
            k.DAT = QDateTime(QDate(2026, 2, day), QTime(9, 0));
            k.PRIM = prim;
            return k;
        };
        editor->order.order.cash = {entry(1, 300, "a"), entry(3, 100, "b"), entry(2, 200, "c")};
        editor->resetPaymentsSort();
        editor->sortPayments(0); // the date column, then as first shown
        editor->resetPaymentsSort();
        editor->sortCash();
        for (int c : std::as_const(clicks))
            editor->sortPayments(c);
        QString prims;
        for (const rental::TKASSA &k : std::as_const(editor->order.order.cash))
            prims += k.PRIM;
        QCOMPARE(prims, order);
    }

    // ---- scanning ----

    // An item with this barcode and number of units, priced as addTov.
    int addScannedItem(const QString &barcode, int units)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, STRIHKOD, ART, NAZV, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV, DOST, "
                 "COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:K, :B, 'P-1', "
                 "'Палатка', :CH, :CD, :CP, 0, 0, 0, 0, :N, 0, 0, 0, 0, 0)",
                 {{"K", k}, {"B", barcode}, {"CH", CENCH}, {"CD", CEND}, {"CP", CENP}, {"N", units}});
        return k;
    }
    // Another client's stored order reserving `units` of the item over [from, to).
    void reserveElsewhere(int kodTov, int units, const QDateTime &from, const QDateTime &to)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, PERCH, PERDN, KLKOD, SUMITOG, SUMOST) "
                 "values (:K, 801, 1, 0, :D, :A, :B, 0, 1, :KL, 0, 0)",
                 {{"K", k}, {"D", now}, {"A", from}, {"B", to}, {"KL", addClient("Сидоров")}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, PERCH, PERDN, SUMPROK, SKID, SUMITOG, "
                 "ZAKCOUNT) values (:K, :Z, :T, 1, :A, :B, 0, 1, 0, 0, 0, :N)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", kodTov}, {"A", from}, {"B", to}, {"N", units}});
    }

    // A scan adds a line of the item in the state a new line takes, over the window's period at the client's
    // discount, priced as a line added by hand; the next scan of the item raises that line.
    void scanAddsThenRaises_data()
    {
        QTest::addColumn<int>("operation");
        QTest::addColumn<int>("tip");
        QTest::addColumn<double>("oneUnit"); // the line's total for one unit, 10 % off
        QTest::newRow("reserve") << 1 << 1 << CEND * 0.9;
        QTest::newRow("hire") << 2 << 2 << CEND * 0.9;
        QTest::newRow("return order: a hire") << 3 << 2 << CEND * 0.9;
        QTest::newRow("sale") << 4 << 4 << CENP * 0.9;
    }
    void scanAddsThenRaises()
    {
        QFETCH(int, operation);
        QFETCH(int, tip);
        QFETCH(double, oneUnit);
        addScannedItem("TENT-01", 5);
        editor->openNew();
        editor->setClient(client, {"E1", "Петров Пётр", "", "", 10, 0});
        const QDateTime from = now, to = now.addDays(1);

        OrderEditor::Scan scan = editor->scanGoods("TENT-01", operation, from, to);
        QVERIFY2(scan.taken, qPrintable(scan.text));
        QCOMPARE(scan.line, 0);
        QCOMPARE(scan.text, QStringLiteral("Добавлено: Палатка"));
        QCOMPARE(editor->order.order.goods.size(), 1);
        const rental::TTovar first = editor->order.order.goods[0];
        QCOMPARE(first.TIP, tip);
        QCOMPARE(first.PEROT, from);
        QCOMPARE(first.PERDO, to);
        QCOMPARE(first.SKID, 10.0);
        QCOMPARE(first.ZAKCOUNT, 1);
        QCOMPARE(first.SUMITOG, oneUnit);
        QCOMPARE(editor->order.goods.value(first.KODTOV).STRIHKOD, QStringLiteral("TENT-01"));

        scan = editor->scanGoods("TENT-01", operation, from, to);
        QVERIFY2(scan.taken, qPrintable(scan.text));
        QCOMPARE(scan.line, 0);
        QCOMPARE(scan.text, QStringLiteral("Палатка: 2 шт."));
        QCOMPARE(editor->order.order.goods.size(), 1);
        QCOMPARE(editor->order.order.goods[0].ZAKCOUNT, 2);
        QCOMPARE(editor->order.order.goods[0].SUMITOG, 2 * oneUnit);
        QVERIFY(op.said.isEmpty()); // nothing said in a box
    }

    // A line of the item in another state (reserved, when the order now hires) is left alone: a new line.
    void scanBesideALineInAnotherState()
    {
        const int tent = addScannedItem("TENT-01", 5);
        editor->openNew();
        editor->setClient(client, {"E1", "Петров Пётр", "", "", 0, 0});
        editor->putGoodsLine(-1, line(tent, 1, now, now.addDays(1), CEND), "Палатка", "TENT-01");
        const OrderEditor::Scan scan = editor->scanGoods("TENT-01", 2, now, now.addDays(1));
        QVERIFY2(scan.taken, qPrintable(scan.text));
        QCOMPARE(scan.line, 1);
        QCOMPARE(editor->order.order.goods[0].ZAKCOUNT, 1);
        QCOMPARE(editor->order.order.goods[1].TIP, 2);
    }

    // The count stops at the units free over the line's period beside other orders' lines.
    void scanBoundedByFreeUnits_data()
    {
        QTest::addColumn<int>("units");       // the item's units
        QTest::addColumn<int>("elsewhere");   // reserved on another order
        QTest::addColumn<bool>("overlaps");   // that reservation overlaps the period
        QTest::addColumn<int>("scans");
        QTest::addColumn<int>("count");       // the line's count afterwards (0: no line)
        QTest::newRow("all free") << 3 << 0 << false << 3 << 3;
        QTest::newRow("stops at the free units") << 3 << 1 << true << 4 << 2;
        QTest::newRow("another period does not count") << 3 << 2 << false << 3 << 3;
        QTest::newRow("nothing free: no line") << 2 << 2 << true << 1 << 0;
    }
    void scanBoundedByFreeUnits()
    {
        QFETCH(int, units);
        QFETCH(int, elsewhere);
        QFETCH(bool, overlaps);
        QFETCH(int, scans);
        QFETCH(int, count);
        const int tent = addScannedItem("TENT-01", units);
        const QDateTime from = now.addDays(2), to = now.addDays(4);
        if (elsewhere > 0) {
            const QDateTime at = overlaps ? from.addDays(1) : to;
            reserveElsewhere(tent, elsewhere, at, at.addDays(1));
        }
        editor->openNew();
        editor->setClient(client, {"E1", "Петров Пётр", "", "", 0, 0});
        OrderEditor::Scan last;
        for (int i = 0; i < scans; ++i)
            last = editor->scanGoods("TENT-01", 1, from, to);
        QCOMPARE(editor->order.order.goods.size(), count > 0 ? 1 : 0);
        if (count > 0)
            QCOMPARE(editor->order.order.goods[0].ZAKCOUNT, count);
        QCOMPARE(last.taken, scans == count);
        if (!last.taken)
            QVERIFY2(last.text.startsWith(QStringLiteral("Нет свободных единиц: Палатка")), qPrintable(last.text));
    }

    // A scan that cannot be taken says why in a text for the status line, never in a box.
    void scanRefused_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("withClient");
        QTest::addColumn<bool>("reversed");
        QTest::addColumn<QString>("text");
        QTest::newRow("unknown code") << "000" << true << false << "Штрих-код не найден: 000";
        QTest::newRow("no client") << "TENT-01" << false << false << OrderEditor::ChooseClientFirstText;
        QTest::newRow("period reversed") << "TENT-01" << true << true << OrderEditor::PeriodReversedText;
    }
    void scanRefused()
    {
        QFETCH(QString, code);
        QFETCH(bool, withClient);
        QFETCH(bool, reversed);
        QFETCH(QString, text);
        addScannedItem("TENT-01", 5);
        editor->openNew();
        if (withClient)
            editor->setClient(client, {"E1", "Петров Пётр", "", "", 0, 0});
        const QDateTime to = reversed ? now.addDays(-1) : now.addDays(1);
        const OrderEditor::Scan scan = editor->scanGoods(code, 2, now, to);
        QVERIFY(!scan.taken);
        QCOMPARE(scan.text, text);
        QVERIFY(editor->order.order.goods.isEmpty());
        QVERIFY(op.said.isEmpty());
    }
};

QTEST_MAIN(TstOrderEditor)
#include "tst_ordereditor.moc"
