// The orders list (Zakaz), the cash list with its totals (Kassa, ITOGSUMMA) and the order contents
// (ZakTov, ZakUsl, KasZak) on a small fixture of our own.
#include "core/clock.h"
#include "core/codes.h"
#include "testdb.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

// Clients, goods, orders, lines and payments written straight into the tables.
class Fixture {
public:
    explicit Fixture(TDM &dm) : m_dm(dm) {}

    // Removes the demo orders, clients and goods.
    void clear()
    {
        // Dependent tables are emptied first: payments, service lines and goods lines go before
        // the orders they name, and orders go before the clients and goods they point at. Each
        // table is emptied with a plain delete.
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ", "KLIENT", "TOV", "USL"})
            m_dm.exec(QStringLiteral("delete from %1").arg(QLatin1String(t)));
    }

    // Returns the new client's key, drawn from KLIENT_ID. A null karta stores a client without a
    // card, as for Зайцев in baseOrders.
    int klient(const QString &name, const QString &tel, const QVariant &karta)
    {
        const int kod = m_dm.NewKod2("KLIENT_ID");
        m_dm.exec("insert into KLIENT (KOD, NAME, MOBTEL, KARTA) values (:KOD, :NAME, :MOBTEL, :KARTA)",
                  {{"KOD", kod}, {"NAME", name}, {"MOBTEL", tel}, {"KARTA", karta}});
        return kod;
    }
    // Goods are written with DOST 0 and COUNTTOVAR 1. A null strihkod stores goods without a
    // barcode, which the "%" filter rows rely on for order 102.
    int tov(const QString &nazv, const QVariant &strihkod)
    {
        const int kod = m_dm.NewKod2("TOV_ID");
        m_dm.exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR) values (:KOD, :NAZV, :STRIHKOD, 0, 1)",
                  {{"KOD", kod}, {"NAZV", nazv}, {"STRIHKOD", strihkod}});
        return kod;
    }
    // Every order is written with TIP 2 and zero SUMOST, ZALDENSOST and ZALDOCSOST, so only
    // number, client, archive mark, total and date vary. An arch of 1 is what makes order 104
    // archived.
    int zakaz(int num, int klkod, int arch, double sumitog, const QDateTime &dat)
    {
        const int kod = m_dm.NewKod2("ZAKAZ_ID");
        m_dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST, ZALDENSOST, ZALDOCSOST) "
                  "values (:KOD, :NUM, 2, :ARCH, :DAT, :KLKOD, :SUMITOG, 0, 0, 0)",
                  {{"KOD", kod}, {"NUM", num}, {"ARCH", arch}, {"DAT", dat}, {"KLKOD", klkod}, {"SUMITOG", sumitog}});
        return kod;
    }
    // PEROT is always three days before perdo, so only tip and the due moment vary between
    // callers. Each line counts one item (ZAKCOUNT 1).
    int line(int kodzak, int kodtov, int tip, const QDateTime &perdo)
    {
        const int kod = m_dm.NewKod2("ZAKTOV_ID");
        m_dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) "
                  "values (:KOD, :KODZAK, :KODTOV, :TIP, :PEROT, :PERDO, 1)",
                  {{"KOD", kod}, {"KODZAK", kodzak}, {"KODTOV", kodtov}, {"TIP", tip},
                   {"PEROT", perdo.addDays(-3)}, {"PERDO", perdo}});
        return kod;
    }
    // PR follows the sign of summa: 100 gives PR 1, -40 gives PR 0, and 0 gives PR 1. Per the
    // kassaTotals data, nal 1 is cash and 0 is non-cash.
    int kassa(int kodzak, int kodkl, int tip, int nal, double summa, const QDateTime &dat)
    {
        const int kod = m_dm.NewKod2("KASSA_ID");
        m_dm.exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) "
                  "values (:KOD, :KODZAK, :KODKL, :TIP, :PR, :NAL, :DAT, :SUMMA, '')",
                  {{"KOD", kod}, {"KODZAK", kodzak}, {"KODKL", kodkl}, {"TIP", tip}, {"PR", summa >= 0 ? 1 : 0},
                   {"NAL", nal}, {"DAT", dat}, {"SUMMA", summa}});
        return kod;
    }

private:
    // Only a reference is kept, so the data module must outlive the Fixture. Nothing is owned
    // here.
    TDM &m_dm;
};

// The orders of the list tests: numbers 101..105.
//   101 Орлова (card AB-001): two lines, Самокат (XK12345) and Шлем (ZZ999)
//   102 Зайцев (no card):     Ролики детские Ёж (no barcode)
//   103 белкин (card CD-777): no goods lines
//   104 Орлова, archived:     Шлем
//   105 белкин:               Самокат
struct Orders {
    // Client keys of the three clients, kept so payments can name a client.
    int orlova, zaitsev, belkin;
    // Filled in the order the orders are written. Order 103 is mapped too, although it has no
    // lines.
    QHash<int, int> kod; // NUM -> KOD
};

// The tables are cleared and all five orders are written inside one transaction, committed at the
// end. Every caller therefore starts from the same rows, whatever an earlier row left behind.
Orders baseOrders(TDM &dm)
{
    auto tr = dm.transaction();
    Fixture f(dm);
    f.clear();
    Orders o;
    o.orlova = f.klient("Орлова Вера", "+7 900 000-00-01", "AB-001");
    o.zaitsev = f.klient("Зайцев Пётр", "+7 900 000-00-02", QVariant());
    o.belkin = f.klient("белкин олег", "+7 900 000-00-03", "CD-777");
    const int samokat = f.tov("Самокат Городской", "XK12345");
    const int roliki = f.tov("Ролики детские Ёж", QVariant());
    const int shlem = f.tov("Шлем защитный", "ZZ999");
    // now is read once, so every date is relative to one instant. Lines fall due five days ahead,
    // so by default no order is due today or overdue.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime due = now.addDays(5);
    struct O { int num, kl, arch; double sum; QVector<int> goods; };
    const O orders[] = {{101, o.orlova, 0, 300, {samokat, shlem}}, {102, o.zaitsev, 0, 100, {roliki}},
                        {103, o.belkin, 0, 999, {}},                {104, o.orlova, 1, 200, {shlem}},
                        {105, o.belkin, 0, 50, {samokat}}};
    // The post-decrement dates each order one day later than the one before: 101 is now-10 days,
    // 102 now-9, 103 now-8, 104 now-7, 105 now-6. Newest first therefore lists 105 before 102
    // before 101.
    int age = 10;
    for (const O &x : orders) {
        const int kod = f.zakaz(x.num, x.kl, x.arch, x.sum, now.addDays(-age--));
        // Every line is written as TIP 2 with the same due time. Order 103 gets no line, and none
        // of the filter rows expects it in a list.
        for (int g : x.goods)
            f.line(kod, g, 2, due);
        o.kod.insert(x.num, kod);
    }
    tr.commit();
    return o;
}

// Reads one field from every row in the visible order, converted with toInt, so a null or
// non-numeric value becomes 0.
QList<int> column(const DataSet &ds, const QString &field)
{
    QList<int> v;
    for (int r = 0; r < ds.rowCount(); ++r)
        v << ds.value(r, field).toInt();
    return v;
}

// Sorted, so set comparisons do not depend on the list's current sort.
QList<int> sortedNums(const DataSet &ds)
{
    QList<int> v = column(ds, "NUM");
    std::sort(v.begin(), v.end());
    return v;
}

// Rows in visible order compare as sorted (case-sensitive text, numbers by value).
bool isSorted(const DataSet &ds, const QString &field, bool descending)
{
    // Only adjacent pairs are compared, so an empty or one-row set counts as sorted. The
    // comparison kind is chosen from the earlier row's type alone.
    for (int r = 1; r < ds.rowCount(); ++r) {
        const QVariant a = ds.value(r - 1, field), b = ds.value(r, field);
        int c;
        if (a.typeId() == QMetaType::QString)
            c = QString::compare(a.toString(), b.toString(), Qt::CaseSensitive);
        else
            c = a.toDouble() < b.toDouble() ? -1 : (a.toDouble() > b.toDouble() ? 1 : 0);
        // Equal neighbours pass both directions. A check that the reverse order fails therefore
        // needs at least two distinct values, as the SUMITOG totals 300, 100, 200 and 50 are.
        if (descending ? c < 0 : c > 0)
            return false;
    }
    return true;
}

// Setting arch2 to 1 adds archived orders to the list, per the "archive too" row. A default filter
// lists current orders only.
TDM::ZakazFilter allOrders()
{
    TDM::ZakazFilter f;
    f.arch2 = 1;
    return f;
}

// The cash period of the cash tests: March 2024, "по" 31.03.2024.
TDM::KassaFilter march()
{
    // periodTo is midnight of the last day, yet payments at 31.03 23:59:59 are listed. The period
    // therefore covers the whole of its last day.
    TDM::KassaFilter f;
    f.periodFrom = QDateTime(QDate(2024, 3, 1), QTime(0, 0));
    f.periodTo = QDateTime(QDate(2024, 3, 31), QTime(0, 0));
    return f;
}

// Noon on 15 March lies well inside march(), so control rows dated here are always in the period.
const QDateTime midMarch(QDate(2024, 3, 15), QTime(12, 0));

} // namespace

// Lets QTest data columns and QFETCH carry a ZakazFilter by value.
Q_DECLARE_METATYPE(TDM::ZakazFilter)

class TstOrdersDatasets : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void zakazFilter_data();
    void zakazFilter();
    void zakazValues();
    void zakazDepositTexts_data();
    void zakazDepositTexts();
    void zakazFlags_data();
    void zakazFlags();
    void zakazFlagsAcrossSummerTime_data();
    void zakazFlagsAcrossSummerTime();
    void sortToggles();
    void sortKeptOnRefresh();
    void currentRowKeptByKod();
    void changedOrderShowsInList();

    void kassaPeriod_data();
    void kassaPeriod();
    void kassaPeriodAcrossSummerTime_data();
    void kassaPeriodAcrossSummerTime();
    void kassaTotals_data();
    void kassaTotals();
    void kassaMeansFilter_data();
    void kassaMeansFilter();

    void orderLines_data();
    void orderLines();
    void serviceLines();
    void cashTexts_data();
    void cashTexts();

private:
    // Created in init and destroyed in cleanup. QtTest calls both around each data row, so every
    // row gets a fresh database.
    std::unique_ptr<TestDb> m_db;
};

void TstOrdersDatasets::init()
{
    m_db = std::make_unique<TestDb>();
}

void TstOrdersDatasets::cleanup()
{
    // The clock is cleared before the database is dropped, so a time stood by the flag checks does
    // not carry into later functions.
    Clock::setNow({});
    m_db.reset();
}

void TstOrdersDatasets::zakazFilter_data()
{
    QTest::addColumn<TDM::ZakazFilter>("filter");
    QTest::addColumn<QList<int>>("nums");

    // Each row starts from a default filter and lets the lambda change only the fields it is
    // about. The generic lambda parameter takes the ZakazFilter by reference.
    auto row = [](const char *name, auto change, QList<int> nums) {
        TDM::ZakazFilter f;
        change(f);
        QTest::newRow(name) << f << nums;
    };
    // 101 has two matching lines and is listed once; 102 has no card and no barcode and is still listed with "%".
    row("default: current orders", [](auto &) {}, {101, 102, 105});
    // Archived 104 joins the list; 103 stays out.
    row("archive too", [](auto &f) { f.arch2 = 1; }, {101, 102, 104, 105});
    row("archive only", [](auto &f) { f.arch1 = f.arch2 = 1; }, {104});
    row("number range", [](auto &f) { f.num1 = 102; f.num2 = 104; f.arch2 = 1; }, {102, 104});
    row("one number", [](auto &f) { f.num1 = f.num2 = 105; }, {105});
    // The lower-case pattern finds XK12345, so barcode matching ignores case. Order 104's helmet
    // line does not match, so only 101 and 105 come back.
    row("barcode part, other case", [](auto &f) { f.strihkod = "%xk123%"; }, {101, 105});
    row("barcode of a second line", [](auto &f) { f.strihkod = "%zz9%"; f.arch2 = 1; }, {101, 104});
    row("goods name part, capitals", [](auto &f) { f.nazv = "%САМОКАТ%"; }, {101, 105});
    // "ёж" finds "Ролики детские Ёж", so case folding also covers Ё.
    row("goods name part, Ё in other case", [](auto &f) { f.nazv = "%ёж%"; }, {102});
    row("goods name part, mixed case", [](auto &f) { f.nazv = "%шЛЕМ%"; f.arch2 = 1; }, {101, 104});
    row("card part, other case", [](auto &f) { f.karta = "%ab-0%"; }, {101});
    // There is no leading %, so this is a prefix match on CD-777. Only 105 comes back because 103,
    // the other белкин order, has no lines.
    row("card part", [](auto &f) { f.karta = "CD%"; }, {105});
    row("client name part, other case", [](auto &f) { f.name = "%ОРЛОВА%"; f.arch2 = 1; }, {101, 104});
    // The name is stored in small letters and searched in capitals.
    row("client name in lower case stored", [](auto &f) { f.name = "БЕЛКИН%"; }, {105});
    // Both conditions must hold at once. 104 is Орлова's but has only the helmet line.
    row("client and goods together", [](auto &f) { f.name = "%орлов%"; f.nazv = "%самокат%"; f.arch2 = 1; }, {101});
    row("no such client", [](auto &f) { f.name = "%Сидоров%"; }, {});
}

void TstOrdersDatasets::zakazFilter()
{
    QFETCH(TDM::ZakazFilter, filter);
    QFETCH(QList<int>, nums);
    baseOrders(*DM);
    DM->SetZakazFilter(filter);
    DM->Zakaz.open();
    // The set is compared sorted, because list order is checked separately by DAT below.
    QCOMPARE(sortedNums(DM->Zakaz), nums);
    // Newest first.
    for (int r = 1; r < DM->Zakaz.rowCount(); ++r)
        QVERIFY(DM->Zakaz.value(r - 1, "DAT").toDateTime() >= DM->Zakaz.value(r, "DAT").toDateTime());
}

void TstOrdersDatasets::zakazValues()
{
    const Orders o = baseOrders(*DM);
    // ZAL and ZALPRIM are set on order 101 only. ZalDocPodr shows them joined by one space.
    DM->exec("update ZAKAZ set ZAL = :ZAL, ZALPRIM = :ZALPRIM where NUM = 101",
             {{"ZAL", QStringLiteral("Паспорт")}, {"ZALPRIM", QStringLiteral("серия 6501 № 123456")}});
    DM->SetZakazFilter(allOrders());
    DM->Zakaz.open();
    DataSet &z = DM->Zakaz;
    struct Expected { int num; const char *name, *tel; };
    // These three are current orders with lines. Archived 104 is listed too but is not checked
    // here.
    for (const Expected &e : {Expected{101, "Орлова Вера", "+7 900 000-00-01"},
                              Expected{102, "Зайцев Пётр", "+7 900 000-00-02"},
                              Expected{105, "белкин олег", "+7 900 000-00-03"}}) {
        QVERIFY(z.locate("NUM", e.num));
        // The list's KOD must be the very key baseOrders drew for that number.
        QCOMPARE(z.field("KOD").toInt(), o.kod.value(e.num));
        QCOMPARE(z.field("KLNTNAME").toString(), QString::fromUtf8(e.name));
        QCOMPARE(z.field("KLNTTEL").toString(), QString::fromUtf8(e.tel));
    }
    QVERIFY(z.locate("NUM", 101));
    QCOMPARE(z.field("ZalDocPodr").toString(), QStringLiteral("Паспорт серия 6501 № 123456"));
}

void TstOrdersDatasets::zakazDepositTexts_data()
{
    QTest::addColumn<int>("zalDen");
    QTest::addColumn<int>("zalDoc");
    QTest::addColumn<QString>("denText");
    QTest::addColumn<QString>("docText");
    // Each row uses a different state for money and document, so a swapped column would show.
    QTest::newRow("none, handed back") << 0 << 2 << "Нет" << "Отдан";
    QTest::newRow("taken, taken") << 1 << 1 << "Взят" << "Взят";
    QTest::newRow("handed back, none") << 2 << 0 << "Отдан" << "Нет";
}

void TstOrdersDatasets::zakazDepositTexts()
{
    QFETCH(int, zalDen);
    QFETCH(int, zalDoc);
    QFETCH(QString, denText);
    QFETCH(QString, docText);
    baseOrders(*DM);
    DM->exec("update ZAKAZ set ZALDENSOST = :D, ZALDOCSOST = :C where NUM = 102", {{"D", zalDen}, {"C", zalDoc}});
    // With a default filter, current order 102 is listed.
    DM->SetZakazFilter({});
    DM->Zakaz.open();
    QVERIFY(DM->Zakaz.locate("NUM", 102));
    QCOMPARE(DM->Zakaz.field("ZalDen").toString(), denText);
    QCOMPARE(DM->Zakaz.field("ZalDoc").toString(), docText);
}

void TstOrdersDatasets::zakazFlags_data()
{
    // Lines as "TIP:when" separated by commas; when is earlier (today 00:00:30), later (today 23:59:30),
    // yesterday or tomorrow (12:00).
    QTest::addColumn<QString>("lines");
    QTest::addColumn<int>("dueToday");
    QTest::addColumn<int>("overdue");
    QTest::newRow("on hire, due later today") << "2:later" << 1 << 0;
    QTest::newRow("reserved, due later today") << "1:later" << 1 << 0;
    QTest::newRow("on hire, due earlier today") << "2:earlier" << 1 << 1;
    QTest::newRow("on hire, due yesterday") << "2:yesterday" << 0 << 1;
    QTest::newRow("reserved, due yesterday") << "1:yesterday" << 0 << 1;
    QTest::newRow("on hire, due tomorrow") << "2:tomorrow" << 0 << 0;
    QTest::newRow("returned earlier today") << "3:earlier" << 0 << 0;
    QTest::newRow("returned, due yesterday") << "3:yesterday" << 0 << 0;
    QTest::newRow("sold, due yesterday") << "4:yesterday" << 0 << 0;
    QTest::newRow("sold, due later today") << "4:later" << 0 << 0;
    QTest::newRow("returned yesterday, another due later today") << "3:yesterday,2:later" << 1 << 0;
    QTest::newRow("due tomorrow, another overdue") << "2:tomorrow,1:yesterday" << 0 << 1;
}

void TstOrdersDatasets::zakazFlags()
{
    QFETCH(QString, lines);
    QFETCH(int, dueToday);
    QFETCH(int, overdue);
    // The list's "today" and "now" come from the workstation's clock, stood here at noon.
    const QDate today = QDate::currentDate();
    // With now stood at noon, "earlier" (00:00:30) has passed but is still today, giving both
    // flags. "later" (23:59:30) is due today but not yet passed. "yesterday" is only overdue, and
    // "tomorrow" gives neither.
    Clock::setNow(QDateTime(today, QTime(12, 0)));
    const QHash<QString, QDateTime> when{{"earlier", QDateTime(today, QTime(0, 0, 30))},
                                         {"later", QDateTime(today, QTime(23, 59, 30))},
                                         {"yesterday", QDateTime(today.addDays(-1), QTime(12, 0))},
                                         {"tomorrow", QDateTime(today.addDays(1), QTime(12, 0))}};
    {
        auto tr = DM->transaction();
        Fixture f(*DM);
        f.clear();
        const int kl = f.klient("Орлова Вера", "", "AB-001");
        const int tov = f.tov("Самокат", "1");
        // The order's own date comes from the real clock and plays no part in the flags.
        const int kod = f.zakaz(201, kl, 0, 100, QDateTime::currentDateTime().addDays(-3));
        for (const QString &l : lines.split(',')) {
            // An unknown key in the data fails here rather than writing a line with a null due
            // time.
            QVERIFY(when.contains(l.section(':', 1)));
            // For "3:yesterday", section 0 gives TIP 3 and section 1 gives the key "yesterday".
            f.line(kod, tov, l.section(':', 0, 0).toInt(), when.value(l.section(':', 1)));
        }
        tr.commit();
    }
    DM->SetZakazFilter({});
    DM->Zakaz.open();
    // The fixture was cleared, so order 201 is the only row.
    QCOMPARE(DM->Zakaz.rowCount(), 1);
    QCOMPARE(DM->Zakaz.field("DUETODAY").toInt(), dueToday);
    QCOMPARE(DM->Zakaz.field("OVERDUE").toInt(), overdue);
}

// The days of a summer-time change are 23 and 25 hours long where the zone has one (the suite runs a second
// time under TZ=Europe/Berlin); "today" ends where the next calendar day begins.
void TstOrdersDatasets::zakazFlagsAcrossSummerTime_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<QDateTime>("perdo");
    QTest::addColumn<int>("dueToday");
    QTest::addColumn<int>("overdue");
    // Both dates are the last Sundays of March and October 2026.
    const QDate spring(2026, 3, 29), autumn(2026, 10, 25);
    QTest::newRow("23-hour day, due at its end") << QDateTime(spring, QTime(12, 0)) << QDateTime(spring, QTime(23, 30)) << 1 << 0;
    // 00:30 on the next day falls within 24 hours of noon on a 23-hour day, yet it is a new
    // calendar day, so the line is not due today.
    QTest::newRow("23-hour day, due just after it") << QDateTime(spring, QTime(12, 0)) << QDateTime(spring.addDays(1), QTime(0, 30)) << 0 << 0;
    QTest::newRow("25-hour day, due later") << QDateTime(autumn, QTime(23, 30)) << QDateTime(autumn, QTime(23, 45)) << 1 << 0;
    // On the 25-hour day, 23:45 has passed by 23:50 but is still the same calendar day, so both
    // flags are set.
    QTest::newRow("25-hour day, passed") << QDateTime(autumn, QTime(23, 50)) << QDateTime(autumn, QTime(23, 45)) << 1 << 1;
    QTest::newRow("day after, passed yesterday") << QDateTime(autumn.addDays(1), QTime(0, 10)) << QDateTime(autumn, QTime(23, 45)) << 0 << 1;
}

void TstOrdersDatasets::zakazFlagsAcrossSummerTime()
{
    QFETCH(QDateTime, now);
    QFETCH(QDateTime, perdo);
    QFETCH(int, dueToday);
    QFETCH(int, overdue);
    {
        auto tr = DM->transaction();
        Fixture f(*DM);
        f.clear();
        const int kl = f.klient("Орлова Вера", "", "AB-001");
        const int tov = f.tov("Самокат", "1");
        // The order is dated five days before its one on-hire line falls due.
        f.line(f.zakaz(201, kl, 0, 100, perdo.addDays(-5)), tov, 2, perdo);
        tr.commit();
    }
    // The clock is stood before the list is opened, because the flags are worked out when the list
    // is read.
    Clock::setNow(now);
    DM->SetZakazFilter({});
    DM->Zakaz.open();
    QCOMPARE(DM->Zakaz.rowCount(), 1);
    QCOMPARE(DM->Zakaz.field("DUETODAY").toInt(), dueToday);
    QCOMPARE(DM->Zakaz.field("OVERDUE").toInt(), overdue);
}

void TstOrdersDatasets::sortToggles()
{
    baseOrders(*DM);
    DM->SetZakazFilter(allOrders());
    DM->Zakaz.open();
    DataSet &cds = DM->Zakaz;
    // Four rows: 101, 102, 104 and 105. Order 103 has no lines and is not listed.
    QCOMPARE(cds.rowCount(), 4);

    // Repeated calls on the same column flip the direction, starting ascending. The index name's
    // suffix shows the direction: IdxA for ascending, IdxD for descending.
    for (bool descending : {false, true, false, true}) {
        QVERIFY(TDM::SortCustomClientDataSet(cds, "SUMITOG"));
        QCOMPARE(cds.indexName(), QString(descending ? "SUMITOG__IdxD" : "SUMITOG__IdxA"));
        QVERIFY(isSorted(cds, "SUMITOG", descending));
        QVERIFY(!isSorted(cds, "SUMITOG", !descending));
    }
    // Another column starts ascending.
    QVERIFY(TDM::SortCustomClientDataSet(cds, "NUM"));
    QCOMPARE(cds.indexName(), QStringLiteral("NUM__IdxA"));
    QCOMPARE(column(cds, "NUM"), (QList<int>{101, 102, 104, 105}));

    // Text compares case-sensitively: a name written in small letters comes after the capitals.
    QVERIFY(TDM::SortCustomClientDataSet(cds, "KLNTNAME"));
    QVERIFY(isSorted(cds, "KLNTNAME", false));
    // Case-sensitive comparison puts lower-case Cyrillic letters after all the capitals. So
    // "белкин олег" comes last even though Б would sort before З and О.
    QCOMPARE(cds.value(cds.rowCount() - 1, "KLNTNAME").toString(), QStringLiteral("белкин олег"));
    QCOMPARE(cds.value(0, "KLNTNAME").toString(), QStringLiteral("Зайцев Пётр"));

    // An unknown field changes nothing.
    const QList<int> before = column(cds, "NUM");
    // The call returns false, and both the index and the row order stay as they were.
    QVERIFY(!TDM::SortCustomClientDataSet(cds, "NOSUCHFIELD"));
    QCOMPARE(cds.indexName(), QStringLiteral("KLNTNAME__IdxA"));
    QCOMPARE(column(cds, "NUM"), before);
}

void TstOrdersDatasets::sortKeptOnRefresh()
{
    baseOrders(*DM);
    DM->SetZakazFilter(allOrders());
    DM->Zakaz.open();
    DataSet &cds = DM->Zakaz;
    // Two calls on SUMITOG leave the list descending.
    TDM::SortCustomClientDataSet(cds, "SUMITOG");
    TDM::SortCustomClientDataSet(cds, "SUMITOG");
    QCOMPARE(cds.indexName(), QStringLiteral("SUMITOG__IdxD"));
    // Raising 102 to 1000 puts it at the top once the list is reopened with the same descending
    // index.
    DM->exec("update ZAKAZ set SUMITOG = 1000 where NUM = 102");
    DM->Zakaz.open();
    QCOMPARE(cds.indexName(), QStringLiteral("SUMITOG__IdxD"));
    QVERIFY(isSorted(cds, "SUMITOG", true));
    QCOMPARE(cds.value(0, "NUM").toInt(), 102);
    // A narrower filter: the sort stays.
    TDM::ZakazFilter f;
    // A default filter drops archived 104, leaving three rows still sorted descending.
    DM->SetZakazFilter(f);
    DM->Zakaz.open();
    QCOMPARE(cds.rowCount(), 3);
    QVERIFY(isSorted(cds, "SUMITOG", true));
}

void TstOrdersDatasets::currentRowKeptByKod()
{
    const Orders o = baseOrders(*DM);
    DM->SetZakazFilter(allOrders());
    DM->Zakaz.open();
    DataSet &cds = DM->Zakaz;
    const int kod = o.kod.value(102);
    // The current row is put on 102 by key. Both sort flips and a refresh must keep it there, even
    // though its position changes.
    QVERIFY(cds.locate("KOD", kod));
    TDM::SortCustomClientDataSet(cds, "SUMITOG");
    QCOMPARE(cds.field("KOD").toInt(), kod);
    TDM::SortCustomClientDataSet(cds, "SUMITOG");
    QCOMPARE(cds.field("KOD").toInt(), kod);
    DM->Zakaz.refresh();
    QCOMPARE(cds.field("KOD").toInt(), kod);
}

// An order saved through Zakaz asks for the list to be read again after the commit: here Zakaz itself, which shows
// it sorted, with the current row kept.
void TstOrdersDatasets::changedOrderShowsInList()
{
    const Orders o = baseOrders(*DM);
    DM->SetZakazFilter({});
    DM->Zakaz.open();
    // A hook the data module calls after the commit. The lambda captures nothing because DM is
    // reached by name, and it is cleared at the end so later functions do not refresh through it.
    DM->ZakazReload = [] { DM->Zakaz.refresh(); };
    DataSet &cds = DM->Zakaz;
    TDM::SortCustomClientDataSet(cds, "SUMITOG");
    TDM::SortCustomClientDataSet(cds, "SUMITOG"); // descending
    QVERIFY(cds.locate("NUM", 102));

    // The key is drawn before the transaction so the goods line can name the order before the
    // order itself is inserted. The order then has a line when the list is read again.
    const int kod = DM->NewKod2("ZAKAZ_ID");
    {
        auto tr = DM->transaction();
        const int tov = DM->scalar("select min(KOD) from TOV").toInt();
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PERDO, ZAKCOUNT) values (:KOD, :KODZAK, :KODTOV, 1, "
                 ":PERDO, 1)",
                 {{"KOD", DM->NewKod2("ZAKTOV_ID")}, {"KODZAK", kod}, {"KODTOV", tov},
                  {"PERDO", QDateTime::currentDateTime().addDays(3)}});
        // Inserted through Zakaz rather than by SQL, so the reload hook runs after the commit.
        DM->Zakaz.insertRecord({{"KOD", kod}, {"NUM", 106}, {"TIP", 1}, {"ARCH", 0},
                                {"DAT", QDateTime::currentDateTime()}, {"KLKOD", o.zaitsev}, {"SUMITOG", 5000.0},
                                {"SUMOST", 5000.0}, {"ZALDENSOST", 0}, {"ZALDOCSOST", 0}});
        tr.commit();
    }
    QCOMPARE(sortedNums(cds), (QList<int>{101, 102, 105, 106}));
    // 106, at 5000, tops the descending list, while the current row stays on 102.
    QCOMPARE(cds.value(0, "NUM").toInt(), 106);
    QCOMPARE(cds.field("NUM").toInt(), 102);

    QVERIFY(DM->Zakaz.locate("KOD", o.kod.value(105)));
    QVariantMap row;
    // Every write column is copied from the current row, so modifyRecord receives a full record in
    // which only SUMITOG changes.
    for (const QString &c : DM->Zakaz.WriteColumns)
        row.insert(c, DM->Zakaz.field(c));
    row["SUMITOG"] = 7000.0;
    DM->runUnit([&] { DM->Zakaz.modifyRecord(row); });
    // 7000 now puts 105 first.
    QCOMPARE(cds.value(0, "NUM").toInt(), 105);
    QCOMPARE(cds.value(0, "SUMITOG").toDouble(), 7000.0);

    // Order 101 is deleted while the current row is on 105, which must stay current after the
    // reload.
    DM->runUnit([&] { DM->Zakaz.deleteRecord(o.kod.value(101)); });
    QCOMPARE(sortedNums(cds), (QList<int>{102, 105, 106}));
    QCOMPARE(cds.field("NUM").toInt(), 105);
    DM->ZakazReload = nullptr;
}

void TstOrdersDatasets::kassaPeriod_data()
{
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<bool>("withClient");
    QTest::addColumn<bool>("withOrder");
    QTest::addColumn<bool>("listed");
    const QDate first(2024, 3, 1), last(2024, 3, 31);
    // The first moment of the first day is inside the period, and the last second before it is
    // outside.
    QTest::newRow("first day 00:00") << QDateTime(first, QTime(0, 0)) << true << true << true;
    QTest::newRow("day before 23:59:59") << QDateTime(first.addDays(-1), QTime(23, 59, 59)) << true << true << false;
    QTest::newRow("last day 23:59") << QDateTime(last, QTime(23, 59)) << true << true << true;
    QTest::newRow("last day 23:59:59") << QDateTime(last, QTime(23, 59, 59)) << true << true << true;
    QTest::newRow("next day 00:00") << QDateTime(last.addDays(1), QTime(0, 0)) << true << true << false;
    QTest::newRow("client missing") << midMarch << false << true << false;
    QTest::newRow("order missing") << midMarch << true << false << false;
}

// A row is listed and counted only in the period, and only with its client and order present.
void TstOrdersDatasets::kassaPeriod()
{
    QFETCH(QDateTime, when);
    QFETCH(bool, withClient);
    QFETCH(bool, withOrder);
    QFETCH(bool, listed);
    const Orders o = baseOrders(*DM);
    const int zak = o.kod.value(101);
    Fixture f(*DM);
    // A 1.00 cash payment is always listed. Totals are 1 without the probe and 101 with it.
    const int control = f.kassa(zak, o.orlova, 1, 1, 1, midMarch);
    // Adding 100000 to a key gives a client or order that does not exist in the fixture. Such a
    // payment is dropped from both the list and the totals.
    const int probe =
        f.kassa(withOrder ? zak : zak + 100000, withClient ? o.orlova : o.orlova + 100000, 1, 1, 100, when);
    DM->SetKassaFilter(march());
    DM->Kassa.open();
    const QList<int> kods = column(DM->Kassa, "KOD");
    QVERIFY(kods.contains(control));
    QCOMPARE(kods.contains(probe), listed);
    // Totals() comes from the opened list, while ITOGSUMMA works from the filter alone. The two
    // must agree.
    QCOMPARE(DM->Totals().nalIn, listed ? 101.0 : 1.0);
    QCOMPARE(DM->ITOGSUMMA(march()).nalIn, listed ? 101.0 : 1.0);
}

void TstOrdersDatasets::kassaPeriodAcrossSummerTime_data()
{
    QTest::addColumn<QDate>("lastDay");
    QTest::addColumn<QDateTime>("when");
    QTest::addColumn<bool>("listed");
    const QDate spring(2026, 3, 29), autumn(2026, 10, 25);
    QTest::newRow("23-hour last day, its last minute") << spring << QDateTime(spring, QTime(23, 59)) << true;
    QTest::newRow("23-hour last day, next day 00:00") << spring << QDateTime(spring.addDays(1), QTime(0, 0)) << false;
    QTest::newRow("23-hour last day, next day 00:30") << spring << QDateTime(spring.addDays(1), QTime(0, 30)) << false;
    QTest::newRow("25-hour last day, 23:30") << autumn << QDateTime(autumn, QTime(23, 30)) << true;
    QTest::newRow("day before a 25-hour day, its 00:00") << autumn.addDays(-1) << QDateTime(autumn, QTime(0, 0)) << false;
}

void TstOrdersDatasets::kassaPeriodAcrossSummerTime()
{
    QFETCH(QDate, lastDay);
    QFETCH(QDateTime, when);
    QFETCH(bool, listed);
    const Orders o = baseOrders(*DM);
    Fixture f(*DM);
    const int probe = f.kassa(o.kod.value(101), o.orlova, 1, 1, 100, when);
    TDM::KassaFilter filter = march();
    // The period runs from the first of lastDay's month to lastDay. For the day before the autumn
    // change it is 1 to 24 October, so 25 October 00:00 falls outside it.
    filter.periodFrom = QDateTime(QDate(lastDay.year(), lastDay.month(), 1), QTime(0, 0));
    filter.periodTo = QDateTime(lastDay, QTime(0, 0));
    DM->SetKassaFilter(filter);
    DM->Kassa.open();
    QCOMPARE(column(DM->Kassa, "KOD").contains(probe), listed);
    // There is no control row here, so an unlisted probe leaves the total at 0.
    QCOMPARE(DM->ITOGSUMMA(filter).nalIn, listed ? 100.0 : 0.0);
}

void TstOrdersDatasets::kassaTotals_data()
{
    // Payments as "NAL:SUMMA" separated by semicolons; the four sums: cash in, non-cash in, cash out, non-cash out.
    QTest::addColumn<QString>("payments");
    QTest::addColumn<QList<double>>("sums");
    QTest::newRow("no rows") << "" << QList<double>{0, 0, 0, 0};
    QTest::newRow("cash in") << "1:100" << QList<double>{100, 0, 0, 0};
    QTest::newRow("non-cash in") << "0:250.5" << QList<double>{0, 250.5, 0, 0};
    QTest::newRow("cash out") << "1:-40" << QList<double>{0, 0, -40, 0};
    QTest::newRow("non-cash out") << "0:-60" << QList<double>{0, 0, 0, -60};
    QTest::newRow("zero") << "1:0" << QList<double>{0, 0, 0, 0};
    QTest::newRow("all kinds, several each") << "1:100;1:50;0:200;1:-30;0:-20;0:-5"
                                             << QList<double>{150, 200, -30, -25};
}

void TstOrdersDatasets::kassaTotals()
{
    QFETCH(QString, payments);
    QFETCH(QList<double>, sums);
    const Orders o = baseOrders(*DM);
    Fixture f(*DM);
    // SkipEmptyParts turns "" into no payments. "0:-20" becomes NAL 0 with SUMMA -20. In the mixed
    // row, cash in is 100+50=150 and non-cash out is -20-5=-25.
    for (const QString &p : payments.split(';', Qt::SkipEmptyParts))
        f.kassa(o.kod.value(101), o.orlova, 1, p.section(':', 0, 0).toInt(), p.section(':', 1).toDouble(), midMarch);
    // The spy is attached before the filter is set, so it counts exactly one KassaTotalsChanged
    // for one open.
    QSignalSpy changed(DM, &TDM::KassaTotalsChanged);
    DM->SetKassaFilter(march());
    DM->Kassa.open();
    QCOMPARE(changed.count(), 1);
    // The same four sums are expected from the list's totals and from ITOGSUMMA.
    for (const TDM::KassaTotals &t : {DM->Totals(), DM->ITOGSUMMA(march())}) {
        QCOMPARE(t.nalIn, sums[0]);
        QCOMPARE(t.beznalIn, sums[1]);
        QCOMPARE(t.nalOut, sums[2]);
        QCOMPARE(t.beznalOut, sums[3]);
    }
}

void TstOrdersDatasets::kassaMeansFilter_data()
{
    QTest::addColumn<int>("nal1");
    QTest::addColumn<int>("nal2");
    QTest::addColumn<int>("rows");
    // NAL must lie between nal1 and nal2 inclusive. 0..1 keeps all three payments, 1..1 keeps the
    // two cash ones (300 and -70), and 0..0 keeps the 120 non-cash one.
    QTest::newRow("both") << 0 << 1 << 3;
    QTest::newRow("cash") << 1 << 1 << 2;
    QTest::newRow("non-cash") << 0 << 0 << 1;
}

// The means filter limits the list and the totals alike: the totals are the sums of the listed rows.
void TstOrdersDatasets::kassaMeansFilter()
{
    QFETCH(int, nal1);
    QFETCH(int, nal2);
    QFETCH(int, rows);
    const Orders o = baseOrders(*DM);
    Fixture f(*DM);
    f.kassa(o.kod.value(101), o.orlova, 1, 1, 300, midMarch);
    f.kassa(o.kod.value(101), o.orlova, 0, 1, -70, midMarch.addDays(1));
    f.kassa(o.kod.value(102), o.zaitsev, 1, 0, 120, midMarch.addDays(2));
    TDM::KassaFilter filter = march();
    filter.nal1 = nal1;
    filter.nal2 = nal2;
    DM->SetKassaFilter(filter);
    DM->Kassa.open();
    DataSet &k = DM->Kassa;
    QCOMPARE(k.rowCount(), rows);
    double in = 0, out = 0;
    for (int r = 0; r < k.rowCount(); ++r) {
        const int nal = k.value(r, "NAL").toInt();
        QVERIFY(nal >= nal1 && nal <= nal2);
        const double s = k.value(r, "SUMMA").toDouble();
        (s >= 0 ? in : out) += s;
    }
    // Listed sums are split by sign with zero counted as income. They must equal inSum and outSum:
    // for cash only, 300 and -70.
    const TDM::KassaTotals t = DM->Totals();
    QCOMPARE(t.inSum(), in);
    QCOMPARE(t.outSum(), out);
    // With cash only, both non-cash totals must be zero, and the reverse holds below.
    if (nal1 == 1)
        QCOMPARE(t.beznalIn + t.beznalOut, 0.0);
    if (nal2 == 0)
        QCOMPARE(t.nalIn + t.nalOut, 0.0);
}

void TstOrdersDatasets::orderLines_data()
{
    QTest::addColumn<int>("tip");
    QTest::addColumn<QString>("stat");
    QTest::newRow("1") << 1 << "Резерв";
    QTest::newRow("2") << 2 << "Прокат";
    QTest::newRow("3") << 3 << "Возвращён";
    QTest::newRow("4") << 4 << "Продан";
}

void TstOrdersDatasets::orderLines()
{
    QFETCH(int, tip);
    QFETCH(QString, stat);
    const Orders o = baseOrders(*DM);
    const int kod = o.kod.value(101);
    // All of order 101's lines get the same TIP, so each row must show the same Stat.
    DM->exec("update ZAKTOV set TIP = :TIP where KODZAK = :KODZAK", {{"TIP", tip}, {"KODZAK", kod}});
    DM->OpenOrderLines(kod);
    DataSet &zt = DM->ZakTov;
    // Order 101 has two lines, both in order 101.
    QCOMPARE(zt.rowCount(), 2);
    QStringList names;
    for (int r = 0; r < zt.rowCount(); ++r) {
        QCOMPARE(zt.value(r, "KODZAK").toInt(), kod);
        QCOMPARE(zt.value(r, "Stat").toString(), stat);
        names << zt.value(r, "TOVNAME").toString();
    }
    // The names are expected in the order the lines were written: Самокат, then Шлем.
    QCOMPARE(names, (QStringList{"Самокат Городской", "Шлем защитный"}));
}

// A service line shows its service's name; a line whose service is gone is still listed, without a name.
void TstOrdersDatasets::serviceLines()
{
    const Orders o = baseOrders(*DM);
    const int kod = o.kod.value(102);
    const int usl = DM->NewKod2("USL_ID");
    DM->exec("insert into USL (KOD, NAZV, CENA) values (:KOD, :NAZV, 500)",
             {{"KOD", usl}, {"NAZV", QStringLiteral("Доставка по городу")}});
    // usl+1000 names a service key with no USL row, standing for a deleted service.
    for (int kodusl : {usl, usl + 1000})
        DM->exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, SUMITOG) values (:KOD, :KODZAK, :KODUSL, 500)",
                 {{"KOD", DM->NewKod2("ZAKUSL_ID")}, {"KODZAK", kod}, {"KODUSL", kodusl}});
    DM->OpenOrderLines(kod);
    DataSet &zu = DM->ZakUsl;
    QCOMPARE(zu.rowCount(), 2);
    QCOMPARE(zu.value(0, "USLNAZV").toString(), QStringLiteral("Доставка по городу"));
    // The line with a missing service is still listed, but its name is empty.
    QVERIFY(zu.value(1, "USLNAZV").toString().isEmpty());
    // Opening the lines for 102 also fills ZakTov with its one goods line.
    QCOMPARE(DM->ZakTov.rowCount(), 1);
}

void TstOrdersDatasets::cashTexts_data()
{
    QTest::addColumn<int>("tip");
    QTest::addColumn<QString>("statia");
    QTest::newRow("0") << 0 << "Возврат денежного залога";
    QTest::newRow("1") << 1 << "Оплата заказа";
    QTest::newRow("2") << 2 << "Приём денежного залога";
}

// The cash list and an order's payments name the article and the order alike.
void TstOrdersDatasets::cashTexts()
{
    QFETCH(int, tip);
    QFETCH(QString, statia);
    const Orders o = baseOrders(*DM);
    const int zak = o.kod.value(101);
    // The order is dated 5 March at 23:30. The text shows the date alone as 05.03.2024, with no
    // time.
    DM->exec("update ZAKAZ set DAT = :DAT where KOD = :KOD",
             {{"DAT", QDateTime(QDate(2024, 3, 5), QTime(23, 30))}, {"KOD", zak}});
    // Article 0 is written with a negative sum and the others with a positive one.
    const int kas = Fixture(*DM).kassa(zak, o.orlova, tip, 1, tip == 0 ? -500 : 500, midMarch);

    DM->SetKassaFilter(march());
    DM->Kassa.open();
    // KasZak is opened for order 101 by its KODZAK parameter, which must be set before open.
    DM->KasZak.setParam("KODZAK", zak);
    DM->KasZak.open();
    // Both lists must show the same article, order text and client for the same payment.
    for (DataSet *ds : {&DM->Kassa, &DM->KasZak}) {
        QVERIFY(ds->locate("KOD", kas));
        QCOMPARE(ds->field("Statia").toString(), statia);
        QCOMPARE(ds->field("Zakaz").toString(), QStringLiteral("Заказ №101 от 05.03.2024"));
        QCOMPARE(ds->field("KLNTNAME").toString(), QStringLiteral("Орлова Вера"));
    }
}

// Runs the slots with a non-GUI application object.
QTEST_GUILESS_MAIN(TstOrdersDatasets)
#include "tst_orders_datasets.moc"
