// The late-fee rules in the database and the fee of a return on an order of the demo shop: which rule an item
// follows (its category's, else the default), the rules' save (one per category, one default), the overdue lines
// of a return, and the service line "Просрочка возврата" saved with the order, its note telling who lowered it.
#include "core/money.h"
#include "core/session.h"
#include "data/latefees.h"
#include "data/ordersave.h"
#include "testdb.h"

#include <QtTest>

using latefee::Rule;

namespace {

Rule makeRule(const QString &name, latefee::Step step, latefee::Kind kind, double amount, int kodKat = 0,
              bool isDefault = false)
{
    Rule r;
    r.name = name;
    r.step = step;
    r.kind = kind;
    r.amount = amount;
    r.kodKat = kodKat;
    r.isDefault = isDefault;
    return r;
}

// A demo order with one goods line on hire, of one unit: the order's key and the line's index.
QPair<int, int> orderOnHire()
{
    const int kod = DM->scalar("select first 1 b.KODZAK from ZAKTOV b where b.TIP=2 and b.ZAKCOUNT=1 and not exists "
                               "(select 1 from ZAKTOV c where c.KODZAK=b.KODZAK and c.TIP=2 and c.KOD<>b.KOD) "
                               "order by b.KODZAK")
                        .toInt();
    const ordersave::EditedOrder o = ordersave::load(kod);
    for (int i = 0; i < o.order.goods.size(); ++i)
        if (o.order.goods[i].TIP == 2)
            return {kod, i};
    return {kod, -1};
}

int categoryOf(int kodTov)
{
    return DM->scalar("select KODKAT from TOV where KOD=:K", {{"K", kodTov}}).toInt();
}

TPRAVA rightsWithDiscounts(int level)
{
    TPRAVA r;
    r.ZZ = 1;
    r.SNS = level;
    return r;
}

} // namespace

class TstLateFees : public QObject {
    Q_OBJECT
private slots:
    void init() { Session::logIn({1, QStringLiteral("Кассир Петрова"), QStringLiteral("petrova")}, rightsWithDiscounts(2)); }
    void cleanup() { Session::clear(); }

    void ruleOfCategoryElseDefault();
    void saveRuleRefusals();
    void feeOfReturnSavedWithOrder();
    void lowerOrWaive_data();
    void lowerOrWaive();
    void noFeeEarlyOrWithoutRule();
};

void TstLateFees::ruleOfCategoryElseDefault()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const auto [kodZak, line] = orderOnHire();
    QVERIFY(line >= 0);
    const int kodTov = ordersave::load(kodZak).order.goods[line].KODTOV;
    const int kat = categoryOf(kodTov);
    QVERIFY(kat > 0);
    const int otherTov = DM->scalar("select first 1 KOD from TOV where KODKAT<>:C", {{"C", kat}}).toInt();
    QVERIFY(otherTov > 0);

    // The demo shop's default rule first, then the new default and the category's own.
    QVERIFY(latefees::ruleFor(kodTov) && latefees::ruleFor(kodTov)->isDefault);
    const int def = latefees::saveRule(makeRule("Обычное", latefee::Step::Day, latefee::Kind::Percent, 10, 0, true));
    const int own = latefees::saveRule(makeRule("Своё", latefee::Step::Hour, latefee::Kind::Fixed, 50, kat));
    QCOMPARE(latefees::ruleFor(kodTov)->kod, own);
    QCOMPARE(latefees::ruleFor(otherTov)->kod, def);
    const auto both = latefees::rulesFor({kodTov, otherTov, kodTov});
    QCOMPARE(both.size(), 2);
    QCOMPARE(both.value(kodTov).name, QStringLiteral("Своё"));
    QCOMPARE(both.value(kodTov).step, latefee::Step::Hour);
    QCOMPARE(both.value(otherTov).amount, 10.0);

    latefees::deleteRule(def);
    QCOMPARE(latefees::ruleFor(kodTov)->kod, own);
    QVERIFY(!latefees::ruleFor(otherTov));
}

void TstLateFees::saveRuleRefusals()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const int kat = DM->scalar("select first 1 KOD from KAT order by KOD").toInt();
    const QString katName = DM->scalar("select NAZV from KAT where KOD=:K", {{"K", kat}}).toString();
    const int rulesBefore = DM->scalar("select count(*) from FEERULE").toInt();
    const int first = latefees::saveRule(makeRule("Первое", latefee::Step::Day, latefee::Kind::Percent, 10, kat, true));

    // A second rule of the category is refused, nothing written.
    try {
        latefees::saveRule(makeRule("Второе", latefee::Step::Day, latefee::Kind::Percent, 5, kat));
        QFAIL("a second rule of the category was stored");
    } catch (const DbError &e) {
        QCOMPARE(e.text(), QStringLiteral("Для категории «%1» уже есть правило «Первое».").arg(katName));
    }
    // An invalid rule: the check's text, nothing written.
    Rule bad = makeRule("Плохое", latefee::Step::Day, latefee::Kind::Percent, 5);
    bad.capDays = -1;
    QVERIFY_THROWS_EXCEPTION(DbError, latefees::saveRule(bad));
    QCOMPARE(DM->scalar("select count(*) from FEERULE").toInt(), rulesBefore + 1);

    // A new default takes the flag from the old one; editing the first keeps its category.
    const int second = latefees::saveRule(makeRule("Новое", latefee::Step::Hour, latefee::Kind::Fixed, 20, 0, true));
    QCOMPARE(DM->scalar("select count(*) from FEERULE where ISDEFAULT=1").toInt(), 1);
    QVERIFY(latefees::readRule(second)->isDefault);
    Rule edited = *latefees::readRule(first);
    QVERIFY(!edited.isDefault);
    edited.graceMinutes = 30;
    edited.capDays = 3;
    QCOMPARE(latefees::saveRule(edited), first);
    QCOMPARE(latefees::readRule(first)->graceMinutes, 30);
    QCOMPARE(*latefees::readRule(first)->capDays, 3.0);
    QCOMPARE(latefees::readRule(first)->kodKat, kat);

    // A rule deleted meanwhile is not brought back.
    latefees::deleteRule(first);
    try {
        latefees::saveRule(edited);
        QFAIL("a deleted rule was stored");
    } catch (const DbError &e) {
        QVERIFY(e.elsewhere() && !e.conflict());
    }
    QVERIFY(!latefees::readRule(first));
}

// A demo order's line on hire comes back two days and an hour late under a rule of 10 % of the day price per
// started day: the fee line is added, saved with the order, and the order's totals include it.
void TstLateFees::feeOfReturnSavedWithOrder()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    latefees::saveRule(makeRule("Обычное", latefee::Step::Day, latefee::Kind::Percent, 10, 0, true));
    const auto [kodZak, line] = orderOnHire();
    QVERIFY(line >= 0);
    ordersave::EditedOrder order = ordersave::load(kodZak);
    const double sumBefore = order.header.SUMITOG;
    const rental::TTovar goods = order.order.goods[line];
    const QDateTime moment = goods.PERDO.addDays(2).addSecs(3600);

    const auto lines = latefees::overdueLines(order, latefees::onHire(order), moment);
    QCOMPARE(lines.size(), 1);
    const latefees::OverdueLine &o = lines.first();
    QCOMPARE(o.line, line);
    QCOMPARE(o.units, 1);
    QCOMPARE(o.late.days, 2);
    QCOMPARE(o.late.hours, 1);
    QCOMPARE(o.name, order.goods.value(goods.KODTOV).NAZV);
    QVERIFY(o.dayPrice > 0);
    QCOMPARE(o.fee.steps, 3);
    const qint64 fee = std::llround(3 * 0.1 * double(money::toKopecks(o.dayPrice)));
    QCOMPARE(o.fee.kopecks, fee);
    QCOMPARE(latefees::totalFee(lines), fee);

    QCOMPARE(latefees::addFeeLine(order, lines, {}, moment), QString());
    const rental::TUslug &u = order.order.services.last();
    QCOMPARE(order.services.value(u.KODUSL), latefees::FeeServiceName);
    QCOMPARE(money::toKopecks(u.SUMITOG), fee);
    QVERIFY(u.PRIM.startsWith(QStringLiteral("Просрочка: начислено ")));
    QVERIFY(u.PRIM.contains(o.fee.explanation));

    ordersave::save(order);
    const ordersave::EditedOrder saved = ordersave::load(kodZak);
    QCOMPARE(money::toKopecks(saved.header.SUMITOG), money::toKopecks(sumBefore) + fee);
    QCOMPARE(saved.order.services.last().PRIM, u.PRIM);
    QCOMPARE(DM->scalar("select count(*) from USL where NAZV=:N", {{"N", latefees::FeeServiceName}}).toInt(), 1);

    // A second fee line uses the same service.
    ordersave::EditedOrder again = ordersave::load(kodZak);
    QCOMPARE(latefees::addFeeLine(again, lines, {}, moment), QString());
    ordersave::save(again);
    QCOMPARE(DM->scalar("select count(*) from USL where NAZV=:N", {{"N", latefees::FeeServiceName}}).toInt(), 1);
    QCOMPARE(money::toKopecks(ordersave::load(kodZak).header.SUMITOG), money::toKopecks(sumBefore) + 2 * fee);
}

void TstLateFees::lowerOrWaive_data()
{
    QTest::addColumn<int>("discountsRight");
    QTest::addColumn<qint64>("charged"); // -1: as computed
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("refusal"); // "%1": the computed amount
    QTest::addColumn<QString>("noteStart");

    QTest::newRow("as computed, any right") << 0 << qint64(-1) << "" << "" << "Просрочка: начислено 150. ";
    QTest::newRow("lowered") << 2 << qint64(10000) << "постоянный клиент" << ""
                             << "Просрочка: рассчитано 150, начислено 100; снизил(а) Кассир Петрова: постоянный клиент.";
    QTest::newRow("waived") << 2 << qint64(0) << "  ошибка   срока " << ""
                            << "Просрочка: рассчитано 150, начислено 0; отменил(а) Кассир Петрова: ошибка срока.";
    QTest::newRow("lowered without the right") << 1 << qint64(10000) << "причина" << RightsRefusedText() << "";
    QTest::newRow("lowered without a reason") << 2 << qint64(10000) << " "
                                              << "Укажите причину снижения платы за просрочку." << "";
    QTest::newRow("waived without a reason") << 2 << qint64(0) << "" << "Укажите причину отмены платы за просрочку."
                                             << "";
    QTest::newRow("more than computed") << 2 << qint64(15001) << "причина"
                                        << "Плата за просрочку не может быть больше рассчитанной (150)." << "";
    QTest::newRow("below zero") << 2 << qint64(-5) << "причина"
                                << "Плата за просрочку не может быть отрицательной." << "";
    QTest::newRow("a reason the database cannot hold") << 2 << qint64(10000) << QStringLiteral("клиент ✓")
                                                       << "Причина содержит символы, которые нельзя сохранить в базе данных."
                                                       << "";
    QTest::newRow("a reason too long for the note") << 2 << qint64(10000) << QString(190, QChar(u'я'))
                                                    << "Причина слишком длинная: сократите её на 59 знаков." << "";
}

// The charge of a computed fee of 150 (a fixed 50 per started hour, 3 hours late): the refusals leave the order
// as it was; a lowering or a waiver is written into the note with the user and the reason.
void TstLateFees::lowerOrWaive()
{
    QFETCH(int, discountsRight);
    QFETCH(qint64, charged);
    QFETCH(QString, reason);
    QFETCH(QString, refusal);
    QFETCH(QString, noteStart);
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    Session::setRights(rightsWithDiscounts(discountsRight));
    latefees::saveRule(makeRule("Почасовое", latefee::Step::Hour, latefee::Kind::Fixed, 50, 0, true));
    const auto [kodZak, line] = orderOnHire();
    ordersave::EditedOrder order = ordersave::load(kodZak);
    const QDateTime moment = order.order.goods[line].PERDO.addSecs(3 * 3600);
    const auto lines = latefees::overdueLines(order, {{line, 1}}, moment);
    QCOMPARE(latefees::totalFee(lines), qint64(15000));
    const int servicesBefore = order.order.services.size();

    latefees::Charge charge;
    if (charged != -1)
        charge.chargedKopecks = charged;
    charge.reason = reason;
    QCOMPARE(latefees::addFeeLine(order, lines, charge, moment), refusal);
    if (!refusal.isEmpty()) {
        QCOMPARE(order.order.services.size(), servicesBefore);
        return;
    }
    QCOMPARE(order.order.services.size(), servicesBefore + 1);
    const rental::TUslug &u = order.order.services.last();
    QCOMPARE(money::toKopecks(u.SUMITOG), charged >= 0 ? charged : qint64(15000));
    QVERIFY2(u.PRIM.startsWith(noteStart), qPrintable(u.PRIM));
    QVERIFY(u.PRIM.size() <= 200);
    ordersave::save(order);
    QCOMPARE(ordersave::load(kodZak).order.services.last().PRIM, u.PRIM);
}

// Lines back before their due moment or within the grace carry no fee; an item without any rule is listed with no
// fee and says so; a line not on hire is not part of the return.
void TstLateFees::noFeeEarlyOrWithoutRule()
{
    TestDb db;
    QVERIFY2(db.ok(), qPrintable(db.error()));
    const auto [kodZak, line] = orderOnHire();
    const ordersave::EditedOrder order = ordersave::load(kodZak);
    const QDateTime due = order.order.goods[line].PERDO;
    // Without the demo shop's default rule the item has no rule at all.
    latefees::deleteRule(DM->scalar("select KOD from FEERULE where ISDEFAULT=1").toInt());

    QVERIFY(latefees::overdueLines(order, {{line, 1}}, due.addSecs(-60)).isEmpty());
    QVERIFY(latefees::overdueLines(order, {{line, 1}}, due).isEmpty());
    const auto noRule = latefees::overdueLines(order, {{line, 1}}, due.addDays(1));
    QCOMPARE(noRule.size(), 1);
    QVERIFY(!noRule.first().rule);
    QCOMPARE(noRule.first().fee.kopecks, qint64(0));
    QCOMPARE(noRule.first().fee.explanation, QStringLiteral("Правило просрочки не задано"));
    ordersave::EditedOrder copy = order;
    QCOMPARE(latefees::addFeeLine(copy, noRule, {}, due.addDays(1)), QStringLiteral("Платы за просрочку нет."));

    Rule grace = makeRule("С льготой", latefee::Step::Hour, latefee::Kind::Fixed, 50, 0, true);
    grace.graceMinutes = 30;
    latefees::saveRule(grace);
    const auto within = latefees::overdueLines(order, {{line, 1}}, due.addSecs(30 * 60));
    QCOMPARE(within.size(), 1);
    QCOMPARE(within.first().fee.kopecks, qint64(0));
    QCOMPARE(within.first().fee.explanation, QStringLiteral("Возвращено в пределах льготы 30 мин"));
    QCOMPARE(latefees::overdueLines(order, {{line, 1}}, due.addSecs(31 * 60)).first().fee.kopecks, qint64(5000));
    QCOMPARE(latefees::overdueLines(order, {{line, 5}}, due.addSecs(31 * 60)).first().units, 1);
}

QTEST_GUILESS_MAIN(TstLateFees)
#include "tst_latefees.moc"
