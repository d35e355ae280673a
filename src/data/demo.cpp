/*
 * Fills the database with demonstration data inside one transaction. It inserts the reference rows
 * first: categories, storage places, service categories and services, clients and goods. Then it
 * updates the single KOD=1 rows of NASTR and MDAT and adds extra day prices and a late-fee rule.
 * Last come the orders with their goods lines, service lines and cash rows, and then the goods'
 * state counters. Each key is taken from its table's generator. The keys are kept in vectors in
 * insertion order, so that later rows refer to earlier ones by index.
 */
#include "data/demo.h"

#include "core/latefee.h"
#include "core/rental.h"
#include "data/dm.h"

#include <QDateTime>

namespace demo {

void FillDemo(TDM &dm)
{
    // Opened first and committed on the last line. If any statement throws, the transaction object
    // is destroyed without a commit: an outer transaction is rolled back, and an enclosing one is
    // marked as failed. A half-filled demo is therefore never kept.
    auto tr = dm.transaction();
    const QDateTime now = QDateTime::currentDateTime();
    // Midnight of the current day. Order periods are offsets in hours from it, so the orders
    // always sit around the day the demo is created.
    const QDateTime today(now.date(), QTime(0, 0));

    // Keys of the inserted rows in insertion order. The small index fields below (u.kat, t.kat,
    // t.hran, l.tov, o.kl) are positions in these vectors, not keys.
    QVector<int> kat, hran, katUsl, klient, tov, usl;
    for (const char *n : {"Велосипеды", "Лыжи и сноуборды", "Туристическое снаряжение", "Костюмы"}) {
        const int k = dm.NewKod2("KAT_ID");
        dm.exec("insert into KAT (KOD, NAZV) values (:KOD, :NAZV)", {{"KOD", k}, {"NAZV", QString::fromUtf8(n)}});
        kat << k;
    }
    for (const char *n : {"Склад №1", "Торговый зал", "Мастерская"}) {
        const int k = dm.NewKod2("HRAN_ID");
        dm.exec("insert into HRAN (KOD, NAZV, PRIM) values (:KOD, :NAZV, '')", {{"KOD", k}, {"NAZV", QString::fromUtf8(n)}});
        hran << k;
    }
    for (const char *n : {"Доставка", "Обслуживание"}) {
        const int k = dm.NewKod2("KATUSL_ID");
        dm.exec("insert into KATUSL (KOD, NAZV) values (:KOD, :NAZV)", {{"KOD", k}, {"NAZV", QString::fromUtf8(n)}});
        katUsl << k;
    }
    struct U { int kat; const char *nazv; double cena; };
    // u.kat indexes katUsl: the first two services go to the first service category, the other
    // three to the second.
    for (const U &u : {U{0, "Доставка по городу", 500}, U{0, "Доставка за город", 1200}, U{1, "Настройка велосипеда", 300},
                       U{1, "Заточка канта", 450}, U{1, "Химчистка костюма", 700}}) {
        const int k = dm.NewKod2("USL_ID");
        dm.exec("insert into USL (KOD, KODKAT, NAZV, CENA, OPIS) values (:KOD, :KODKAT, :NAZV, :CENA, '')",
                {{"KOD", k}, {"KODKAT", katUsl[u.kat]}, {"NAZV", QString::fromUtf8(u.nazv)}, {"CENA", u.cena}});
        usl << k;
    }
    struct K { const char *name; const char *tel; const char *karta; const char *email; int skid; double val; };
    const K clients[] = {
        {"Иванов Иван Петрович", "+7 912 345-67-01", "000001", "ivanov@example.com", 0, 5},
        {"Петрова Анна Сергеевна", "+7 912 345-67-02", "000002", "petrova@example.com", 1, 3},
        {"Сидоров Алексей", "+7 912 345-67-03", "000003", "", 0, 0},
        {"ООО \"Горизонт\"", "+7 343 222-33-44", "000004", "office@gorizont.example", 0, 10},
        {"Кузнецова Мария", "+7 912 345-67-05", "000005", "", 1, 0},
        {"Смирнов Дмитрий", "+7 912 345-67-06", "000006", "smirnov@example.com", 0, 0},
    };
    for (const K &c : clients) {
        const int k = dm.NewKod2("KLIENT_ID");
        dm.exec("insert into KLIENT (KOD, NAME, MOBTEL, KARTA, EMAIL, SKID, SKIDVAL, BLACKLIST, ADR, PRIM) "
                "values (:KOD, :NAME, :MOBTEL, :KARTA, :EMAIL, :SKID, :SKIDVAL, 0, :ADR, '')",
                {{"KOD", k}, {"NAME", QString::fromUtf8(c.name)}, {"MOBTEL", QString::fromUtf8(c.tel)},
                 {"KARTA", QString::fromUtf8(c.karta)}, {"EMAIL", QString::fromUtf8(c.email)}, {"SKID", c.skid},
                 {"SKIDVAL", c.val}, {"ADR", QStringLiteral("г. Екатеринбург")}});
        klient << k;
    }
    // Set to the card number that follows the six client cards 000001 to 000006.
    dm.exec("update NASTR set KARTA='000007' where KOD=1");
    // The demo shop's own details, so that a printed contract or cash order reads as a real one.
    dm.exec("update MDAT set NAIM=:NAIM, FULLNAIM=:FULLNAIM, URADR=:URADR, FAKADR=:FAKADR, TEL=:TEL, FAKS=:FAKS, "
            "EMAIL=:EMAIL, INN=:INN, OKNOH=:OKNOH, OKPO=:OKPO, RASSCHET=:RASSCHET, BANK=:BANK, KORSCHET=:KORSCHET, "
            "BIK=:BIK, RUK=:RUK, GLBUH=:GLBUH, GOR=:GOR, VLICE=:VLICE where KOD=1",
            {{"NAIM", QStringLiteral("ООО «Прокат-Демо»")},
             {"FULLNAIM", QStringLiteral("Общество с ограниченной ответственностью «Прокат-Демо»")},
             {"URADR", QStringLiteral("620014, г. Екатеринбург, ул. Малышева, д. 51, оф. 12")},
             {"FAKADR", QStringLiteral("620014, г. Екатеринбург, ул. Малышева, д. 51")},
             {"TEL", QStringLiteral("+7 343 200-10-20")},
             {"FAKS", QStringLiteral("+7 343 200-10-21")},
             {"EMAIL", QStringLiteral("info@prokat-demo.example")},
             {"INN", QStringLiteral("6671000000")},
             {"OKNOH", QStringLiteral("77.21")},
             {"OKPO", QStringLiteral("12345678")},
             {"RASSCHET", QStringLiteral("40702810900000000001")},
             {"BANK", QStringLiteral("ПАО «Банк-Демо»")},
             {"KORSCHET", QStringLiteral("30101810500000000674")},
             {"BIK", QStringLiteral("046577674")},
             {"RUK", QStringLiteral("Соколов А. В.")},
             {"GLBUH", QStringLiteral("Белова Е. Н.")},
             {"GOR", QStringLiteral("Екатеринбург")},
             {"VLICE", QStringLiteral("директора Соколова Андрея Викторовича, действующего на основании Устава")}});

    // A category index, a storage index, the name and article, then the four prices CENCH, CEND,
    // CENZ and CENP, and the unit count.
    struct T { int kat; int hran; const char *nazv; const char *art; double cench, cend, cenz, cenp; int count; };
    const T goods[] = {
        {0, 0, "Велосипед горный Stels", "VB-101", 150, 900, 25000, 32000, 3},
        {0, 0, "Велосипед детский", "VB-205", 80, 450, 9000, 12000, 2},
        {1, 0, "Лыжи беговые Fischer", "SK-310", 100, 600, 15000, 19000, 4},
        {1, 1, "Сноуборд Burton", "SB-120", 200, 1200, 30000, 38000, 2},
        {2, 0, "Палатка трёхместная", "TN-003", 60, 500, 12000, 15000, 3},
        {2, 1, "Спальный мешок", "SL-020", 30, 250, 4000, 5500, 6},
        {3, 1, "Костюм Деда Мороза", "KS-001", 120, 1500, 8000, 11000, 2},
        {3, 2, "Костюм пирата", "KS-014", 90, 800, 5000, 7000, 1},
    };
    // Barcodes are numbered from 1 in goods order and padded to ten digits, so the first goods
    // gets 0000000001.
    int barcode = 1;
    for (const T &t : goods) {
        const int k = dm.NewKod2("TOV_ID");
        // RECZ_SUMV gets half of CENZ, so the first goods' 25000 gives 12500.
        dm.exec("insert into TOV (KOD, KODKAT, STRIHKOD, ART, NAZV, GOD, KODHRAN, CENCH, CEND, CENZ, CENP, RECZ_DOC, "
                "RECZ_SUM, RECZ_SUMV, DOST, STRANA, PROIZV, CVET, RAZM, PRIM, COUNTTOVAR) values (:KOD, :KODKAT, "
                ":STRIHKOD, :ART, :NAZV, '2024', :KODHRAN, :CENCH, :CEND, :CENZ, :CENP, 0, 1, :ZAL, 0, 'Россия', '', "
                "'', '', '', :COUNT)",
                {{"KOD", k}, {"KODKAT", kat[t.kat]}, {"STRIHKOD", QStringLiteral("%1").arg(barcode++, 10, 10, QLatin1Char('0'))},
                 {"ART", QString::fromUtf8(t.art)}, {"NAZV", QString::fromUtf8(t.nazv)}, {"KODHRAN", hran[t.hran]},
                 {"CENCH", t.cench}, {"CEND", t.cend}, {"CENZ", t.cenz}, {"CENP", t.cenp},
                 {"ZAL", t.cenz / 2}, {"COUNT", t.count}});
        tov << k;
    }
    // After the loop, barcode is one past the last one used (9 for eight goods), so STRIH stores
    // 0000000009.
    dm.exec(QStringLiteral("update NASTR set STRIH=:S where KOD=1"),
            {{"S", QStringLiteral("%1").arg(barcode, 10, 10, QLatin1Char('0'))}});
    // Extra day prices of the first bicycle: cheaper from the 3rd and the 7th day on.
    for (auto [dnot, cena] : {std::pair{3, 800.0}, std::pair{7, 700.0}})
        dm.exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:KOD, :DNOT, :CENA, :KODTOV)",
                {{"KOD", dm.NewKod2("DOPRAS_ID")}, {"DNOT", dnot}, {"CENA", cena}, {"KODTOV", tov[0]}});

    // The shop's default late-fee rule: an hour's grace, then every started day costs the day price of each unit
    // kept, at most five day prices per unit.
    dm.exec("insert into FEERULE (KOD, NAZV, GRACEMIN, STEP, KIND, AMOUNT, CAPDAYS, ISDEFAULT) values (:KOD, :NAZV, "
            ":GRACEMIN, :STEP, :KIND, :AMOUNT, :CAPDAYS, 1)",
            {{"KOD", dm.NewKod2("FEERULE_ID")}, {"NAZV", QStringLiteral("Посуточно")}, {"GRACEMIN", 60},
             {"STEP", int(latefee::Step::Day)}, {"KIND", int(latefee::Kind::Percent)}, {"AMOUNT", 100.0},
             {"CAPDAYS", 5.0}});

    // Orders: (client, order type, start offset in hours from today 00:00, days, lines (goods, line state),
    // money deposit state, item deposit state, paid share, archived).
    struct Line { int tov; int tip; };
    // zalDen 1 records a money deposit taken, and 2 a deposit taken and later returned; zalDoc
    // non-zero fills the document deposit fields.
    struct O { int kl; int tip; int startH; int days; std::vector<Line> lines; int zalDen; int zalDoc; double paid; int arch; };
    const O orders[] = {
        {0, 2, -72, 3, {{0, 2}, {5, 2}}, 1, 0, 1.0, 0},      // on hire, due back today
        {1, 2, -240, 5, {{2, 2}}, 1, 1, 0.5, 0},             // on hire, overdue, half paid
        {2, 1, 48, 2, {{3, 1}}, 0, 0, 0.0, 0},               // reserved for the day after tomorrow
        {3, 3, -500, 7, {{4, 3}, {5, 3}}, 2, 2, 1.0, 0},     // returned
        {4, 4, -30, 0, {{6, 4}}, 0, 0, 1.0, 0},              // sold
        {5, 2, -20, 1, {{7, 2}}, 1, 0, 1.0, 0},              // on hire, due back later today or tomorrow
        {0, 3, -1500, 2, {{1, 3}}, 2, 0, 1.0, 1},            // archived
        {1, 1, 24, 1, {{0, 1}, {6, 1}}, 0, 1, 0.2, 0},       // reserved for tomorrow, deposit left
    };
    // For each goods key, the number of order lines in state 1, 2 and 4. Lines in state 3 are not
    // counted.
    QHash<int, int> reserv, procat, prodan;
    int n = 0;
    for (const O &o : orders) {
        ++n;
        // NUM and KOD both come from ZAKAZ_ID, so each order uses up two generator values and its
        // number differs from its key.
        const int num = dm.NewKod2("ZAKAZ_ID");
        const int kod = dm.NewKod2("ZAKAZ_ID");
        // Every hire starts at 10:00. A startH of -72 gives three days before today at 10:00, and
        // 48 gives the day after tomorrow at 10:00. The sold order has 0 days, so its end equals
        // its start.
        const QDateTime perot = today.addSecs(qint64(o.startH) * 3600 + 10 * 3600);
        QDateTime perdo = perot.addDays(o.days);
        if (n == 1)
            perdo = QDateTime(now.date(), QTime(20, 0)); // due back this evening
        // The stored days and hours agree with the period, as the order editor shows them.
        const rental::Period parts = rental::PeriodParts(perot, perdo);
        // Orders are taken before the hire starts, never in the future.
        const QDateTime dat = std::min(perot.addSecs(-3600), now.addSecs(-600 * n));
        double total = 0;
        for (const Line &l : o.lines) {
            const double cend = goods[l.tov].cend, cenp = goods[l.tov].cenp;
            // A sold order (tip 4) charges the sale price once; any other order charges the day
            // price for each day, at least one. The second order's line is 600 × 5 = 3000.
            const double sum = o.tip == 4 ? cenp : cend * std::max(1, o.days);
            total += sum;
            dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, PERCH, PERDN, SUMPROK, SKID, SUMITOG, "
                    "ZAKCOUNT) values (:KOD, :KODZAK, :KODTOV, :TIP, :PEROT, :PERDO, :PERCH, :PERDN, :SUM, 0, :SUM, 1)",
                    {{"KOD", dm.NewKod2("ZAKTOV_ID")}, {"KODZAK", kod}, {"KODTOV", tov[l.tov]}, {"TIP", l.tip},
                     {"PEROT", perot}, {"PERDO", perdo}, {"PERCH", parts.hours}, {"PERDN", parts.days}, {"SUM", sum}});
            if (l.tip == 1) reserv[tov[l.tov]]++;
            if (l.tip == 2) procat[tov[l.tov]]++;
            if (l.tip == 4) prodan[tov[l.tov]]++;
        }
        // Only the first two orders get a line for the first service at a flat 500, dated at the
        // hire's start. It adds to the order total.
        if (n == 1 || n == 2) {
            const double sum = 500;
            total += sum;
            dm.exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, DAT, SUMUSL, SKID, SUMITOG, PRIM, CENA, KOL) values "
                    "(:KOD, :KODZAK, :KODUSL, :DAT, :SUM, 0, :SUM, '', :SUM, 1)",
                    {{"KOD", dm.NewKod2("ZAKUSL_ID")}, {"KODZAK", kod}, {"KODUSL", usl[0]}, {"DAT", perot}, {"SUM", sum}});
        }
        // The paid part is rounded to whole units. The second order's 3000 + 500 = 3500 at 0.5
        // gives 1750 paid and 1750 left in SUMOST; the last order's 900 + 1500 = 2400 at 0.2 gives
        // 480 paid.
        const double paid = std::round(total * o.paid);
        const double zalSum = o.zalDen ? 5000 : 0;
        // Inserted after its lines because SUMITOG and SUMOST need the summed total. ZAL and
        // ZALPRIM are filled only when zalDoc is non-zero, and ZALSUM is 5000 only when zalDen is
        // non-zero.
        dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, PERCH, PERDN, KLKOD, ZAL, ZALPRIM, ZALSUM, "
                "ZALDENSOST, ZALDOCSOST, SUMITOG, SUMOST) values (:KOD, :NUM, :TIP, :ARCH, :DAT, :PEROT, :PERDO, :PERCH, "
                ":PERDN, :KLKOD, :ZAL, :ZALPRIM, :ZALSUM, :ZALDEN, :ZALDOC, :SUMITOG, :SUMOST)",
                {{"KOD", kod}, {"NUM", num}, {"TIP", o.tip}, {"ARCH", o.arch}, {"DAT", dat}, {"PEROT", perot},
                 {"PERDO", perdo}, {"PERCH", parts.hours}, {"PERDN", parts.days}, {"KLKOD", klient[o.kl]},
                 {"ZAL", o.zalDoc ? QStringLiteral("Паспорт") : QString()},
                 {"ZALPRIM", o.zalDoc ? QStringLiteral("серия 6501") : QString()}, {"ZALSUM", zalSum},
                 {"ZALDEN", o.zalDen}, {"ZALDOC", o.zalDoc}, {"SUMITOG", total}, {"SUMOST", total - paid}});
        // Captures kod and o by reference, so each call writes a cash row of the current order and
        // its client.
        auto cash = [&](int tip, int pr, int nal, double summa, const QDateTime &when, const QString &prim) {
            dm.exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) values (:KOD, :KODZAK, "
                    ":KODKL, :TIP, :PR, :NAL, :DAT, :SUMMA, :PRIM)",
                    {{"KOD", dm.NewKod2("KASSA_ID")}, {"KODZAK", kod}, {"KODKL", klient[o.kl]}, {"TIP", tip}, {"PR", pr},
                     {"NAL", nal}, {"DAT", when}, {"SUMMA", summa}, {"PRIM", prim}});
        };
        // Unpaid orders get no payment row. NAL is 0 for the third and sixth orders and 1 for all
        // the others.
        if (paid > 0)
            cash(1, 1, n % 3 == 0 ? 0 : 1, paid, dat, QStringLiteral("Оплата заказа"));
        if (o.zalDen >= 1)
            cash(2, 1, 1, zalSum, dat, QStringLiteral("Залог"));
        // A returned deposit is a negative row dated at the period's end, so zalDen 2 leaves two
        // deposit rows that sum to zero.
        if (o.zalDen == 2)
            cash(0, 0, 1, -zalSum, perdo, QStringLiteral("Возврат залога"));
    }
    // Goods without a counted line are left as inserted. QHash::value gives 0 for a state in which
    // the goods has no line.
    for (int k : tov)
        if (reserv.contains(k) || procat.contains(k) || prodan.contains(k))
            dm.UpdStat(k, reserv.value(k), procat.value(k), prodan.value(k));
    tr.commit();
}

} // namespace demo
