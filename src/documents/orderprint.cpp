/*
 * Prints a rental order, or a goods receipt, through a Word template. gather reads the order, its
 * client, the company and the goods and service lines into OrderData within one DM unit, and
 * totals sums that data. filling turns the data and totals into a Filling of tag values plus
 * RENTAL and USLUGI record lists. fill loads a Filling into a WordReport, and printOrder chains
 * these steps and writes the file. The receipt path builds its own Filling from a Receipt and the
 * MDAT details.
 */
#include "documents/orderprint.h"

#include "core/amountwords.h"
#include "core/config.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"

#include <QDir>
#include <QFileInfo>

namespace orderprint {

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString MomentFormat = QStringLiteral("dd.MM.yyyy hh:mm");

// NULL columns become empty texts, so the fields of a client missing from the left join print
// blank.
QString text(const QVariant &v) { return v.isNull() ? QString() : v.toString(); }
QDateTime moment(const QVariant &v) { return v.isNull() ? QDateTime() : v.toDateTime(); }
// NULL amounts count as 0; all other amounts are rounded by money::round before any sum is made
// from them.
double amount(const QVariant &v) { return v.isNull() ? 0.0 : money::round(v.toDouble()); }

// A moment as text; a NULL moment prints blank.
QString format(const QDateTime &dt, const QString &fmt) { return dt.isValid() ? dt.toString(fmt) : QString(); }

QString money(double v) { return numbers::formatMoney(v); }

// companyFrom fills Company in exactly this column order, so the two must change together.
const QString CompanyColumns = QStringLiteral("m.GOR, m.NAIM, m.VLICE, m.FAKADR, m.URADR, m.INN, m.RASSCHET, m.BANK, "
                                              "m.KORSCHET, m.BIK, m.TEL, m.FAKS, m.EMAIL");

// The company details from the columns CompanyColumns of a row, starting at `first`.
Company companyFrom(const QVariantList &r, int first)
{
    Company c;
    QString *fields[] = {&c.GOR, &c.NAIM, &c.VLICE, &c.FAKADR, &c.URADR, &c.INN, &c.RASSCHET, &c.BANK, &c.KORSCHET,
                         &c.BIK, &c.TEL, &c.FAKS, &c.EMAIL};
    // QVariantList::value gives an invalid QVariant past the end of the row, and text turns that
    // into an empty string, so a short row leaves the last fields empty.
    for (int i = 0; i < int(std::size(fields)); ++i)
        *fields[i] = text(r.value(first + i));
    return c;
}

} // namespace

Company readCompany()
{
    const auto rows = DM->select(QStringLiteral("select ") + CompanyColumns + QStringLiteral(" from MDAT m where m.KOD=1"));
    // When MDAT has no row with KOD 1, every company field is empty.
    return rows.isEmpty() ? Company() : companyFrom(rows.first(), 0);
}

OrderData gather(int kodZak)
{
    OrderData d;
    DM->runUnit([&] {
        // Starts from empty data each time the lambda runs, so the lines of an earlier run are
        // never added twice.
        d = OrderData();
        const QVariantMap key{{QStringLiteral("KODZAK"), kodZak}};
        // 1. The order row with its client and the company details.
        const auto head = DM->select(
            QStringLiteral("select z.KOD, z.NUM, z.DAT, z.SUMITOG, z.SUMOST, z.ZAL, z.ZALPRIM, z.ZALSUM, "
                           "k.NAME, k.ADR, k.DOCUMENT, k.SER, k.NOM, k.VYD, k.PROP, k.MOBTEL, k.DENROZD, k.DAT, ")
                + CompanyColumns
                + QStringLiteral(" from ZAKAZ z left join KLIENT k on k.KOD=z.KLKOD left join MDAT m on m.KOD=1 "
                                 "where z.KOD=:KODZAK"),
            key);
        if (head.isEmpty())
            throw DbError(QStringLiteral("Заказ не найден (возможно, его удалили на другом рабочем месте)."),
                          DbError::Kind::Changed);
        const QVariantList &h = head.first();
        d.KOD = h[0].toInt();
        d.NUM = h[1].toInt();
        d.DAT = moment(h[2]);
        d.SUMITOG = amount(h[3]);
        d.SUMOST = amount(h[4]);
        d.ZAL = text(h[5]);
        d.ZALPRIM = text(h[6]);
        // ZALSUM stays a QVariant so that pawnText can tell a NULL deposit from a number.
        d.ZALSUM = h[7];
        Client &c = d.client;
        c.NAME = text(h[8]);
        c.ADR = text(h[9]);
        c.DOCUMENT = text(h[10]);
        c.SER = text(h[11]);
        c.NOM = text(h[12]);
        c.VYD = text(h[13]);
        c.PROP = text(h[14]);
        c.MOBTEL = text(h[15]);
        c.DENROZD = moment(h[16]);
        c.DAT = moment(h[17]);

        // The company columns start at index 18, right after the 18 order and client columns.
        d.company = companyFrom(h, 18);

        // 2. The goods lines with their items' names and prices.
        const auto goods = DM->select(
            QStringLiteral("select b.KOD, t.NAZV, t.STRIHKOD, b.ZAKCOUNT, b.PEROT, b.PERDO, b.SUMITOG, b.SKID, "
                           "t.CENZ, t.RECZ_SUMV, t.CENCH, t.CEND "
                           "from ZAKTOV b left join TOV t on t.KOD=b.KODTOV where b.KODZAK=:KODZAK order by b.KOD"),
            key);
        d.goods.reserve(goods.size());
        for (const QVariantList &r : goods) {
            GoodsLine g;
            g.KOD = r[0].toInt();
            g.NAZV = text(r[1]);
            g.STRIHKOD = text(r[2]);
            g.ZAKCOUNT = r[3].toInt();
            g.PEROT = moment(r[4]);
            g.PERDO = moment(r[5]);
            g.SUMITOG = amount(r[6]);
            // SKID is kept as read, without rounding; NULL counts as 0.
            g.SKID = r[7].isNull() ? 0.0 : r[7].toDouble();
            g.CENZ = amount(r[8]);
            g.RECZ_SUMV = amount(r[9]);
            g.CENCH = amount(r[10]);
            g.CEND = amount(r[11]);
            d.goods << g;
        }

        // 3. The service lines with the catalogue's current price of each service.
        const auto services = DM->select(
            QStringLiteral("select b.KOD, u.NAZV, b.KOL, u.CENA, b.SUMUSL, b.SKID, b.SUMITOG "
                           "from ZAKUSL b left join USL u on u.KOD=b.KODUSL where b.KODZAK=:KODZAK order by b.KOD"),
            key);
        d.services.reserve(services.size());
        for (const QVariantList &r : services) {
            ServiceLine s;
            s.KOD = r[0].toInt();
            s.NAZV = text(r[1]);
            s.KOL = r[2].toInt();
            s.CENA = amount(r[3]);
            s.SUMUSL = amount(r[4]);
            s.SKID = r[5].isNull() ? 0.0 : r[5].toDouble();
            s.SUMITOG = amount(r[6]);
            d.services << s;
        }
    });
    return d;
}

Totals totals(const OrderData &d)
{
    Totals t;
    // Each total is collected in a money::Sum and read once at the end, not added up as doubles.
    money::Sum rent, assessed, deposit, services;
    for (const GoodsLine &g : d.goods) {
        t.units += g.ZAKCOUNT;
        rent.add(g.SUMITOG);
        assessed.add(g.CENZ);
        deposit.add(g.RECZ_SUMV);
        // The end is the latest valid PERDO; lines without one are skipped. If no line has one,
        // the end stays invalid and DataEnd, TimeEnd and DatEnd print as spaces.
        if (g.PERDO.isValid() && (!t.end.isValid() || g.PERDO > t.end))
            t.end = g.PERDO;
    }
    for (const ServiceLine &s : d.services)
        services.add(s.SUMITOG);
    t.rent = rent.value();
    t.assessed = assessed.value();
    t.deposit = deposit.value();
    t.services = services.value();
    // Paid is worked out in kopecks: a SUMITOG of 1500.00 and a SUMOST of 400.50 give 150000 −
    // 40050 = 109950 kopecks, that is 1099.50.
    t.paid = money::fromKopecks(money::toKopecks(d.SUMITOG) - money::toKopecks(d.SUMOST));
    return t;
}

QString amountWithWords(double value)
{
    const double v = money::round(value);
    // The value is rounded once and used both for the figure and for the words in brackets.
    return money(v) + QStringLiteral(" (") + SumNumToFull(v) + QLatin1Char(')');
}

QString pawnText(const OrderData &d, const QString &currencyWord)
{
    // Starts as one space, so an order without a pawn still gives the tag a value. With ZAL empty
    // but ZALPRIM set, the text begins " (".
    QString s = QStringLiteral(" ");
    if (!d.ZAL.isEmpty())
        s = d.ZAL;
    if (!d.ZALPRIM.isEmpty())
        s += QStringLiteral(" (") + d.ZALPRIM + QLatin1Char(')');
    // A money deposit of 0 is none: the order editor stores 0 when no money was taken.
    if (!d.ZALSUM.isNull() && !money::isZero(d.ZALSUM.toDouble()))
        s += QStringLiteral(" Деньги ") + money(money::round(d.ZALSUM.toDouble())) + QLatin1Char(' ')
             + currencyWord;
    return s;
}

// The order must match the 11 texts built for each goods record in filling: number, name, count,
// period, CENZ, SUMITOG, RECZ_SUMV, barcode, SKID, CENCH and CEND.
const QStringList RentalFields{"num", "name", "count", "period", "estimation", "rentalprice",
                               "recommended", "shtrihkod", "sale", "cench", "cend"};
// Matches the 6 texts of each service record, in the same order.
const QStringList UslugiFields{"name", "count", "price", "sumprice", "sale", "sum"};

QString Filling::value(const QString &tag) const
{
    // Tags are matched without regard to case, and the first pair with that name wins. An unknown
    // tag gives an empty text, not a space.
    for (const auto &[name, text] : values)
        if (name.compare(tag, Qt::CaseInsensitive) == 0)
            return text;
    return QString();
}

namespace {
void setAll(Filling &f, const QList<std::pair<const char *, QString>> &values)
{
    for (const auto &[name, value] : values)
        f.values.append({QString::fromLatin1(name), value.isEmpty() ? QStringLiteral(" ") : value});
}
} // namespace

Filling filling(const OrderData &d, const QString &currencyWord)
{
    Filling f;
    const Company &m = d.company;
    const Client &k = d.client;
    // With a valid DAT and an empty VYD, trimming leaves only the date in Kvyd; without DAT, Kvyd
    // is VYD alone. Klgr adds its suffix only to a valid birthday.
    setAll(f, {
        {"City", m.GOR},
        {"Number", QString::number(d.NUM)},
        {"Data", format(d.DAT, DateFormat)},
        {"FullName", m.NAIM},
        {"Lic", m.VLICE},
        {"ClientName", k.NAME},
        {"MainAdres", m.FAKADR},
        {"INN", m.INN},
        {"RC", m.RASSCHET},
        {"Bank", m.BANK},
        {"KC", m.KORSCHET},
        {"BIK", m.BIK},
        {"Tel", m.TEL},
        {"Faks", m.FAKS},
        {"Email", m.EMAIL},
        {"Klgr", k.DENROZD.isValid() ? k.DENROZD.toString(DateFormat) + QStringLiteral(" г.р.") : QString()},
        {"Kadres", k.ADR},
        {"Kdoc", k.DOCUMENT},
        {"Kser", k.SER},
        {"Knum", k.NOM},
        {"Kvyd", k.DAT.isValid() ? (k.VYD + QLatin1Char(' ') + k.DAT.toString(DateFormat)).trimmed() : k.VYD},
        {"Kreg", k.PROP},
        {"Ktel", k.MOBTEL},
    });

    int num = 0;
    // Goods lines are numbered from 1 in ZAKTOV KOD order. The period field holds both moments,
    // separated by a vertical tab.
    for (const GoodsLine &g : d.goods)
        f.rental << QStringList{QString::number(++num), g.NAZV, QString::number(g.ZAKCOUNT) + QStringLiteral(" шт."),
                                QStringLiteral("с: ") + format(g.PEROT, MomentFormat) + QLatin1Char('\v')
                                    + QStringLiteral("по: ") + format(g.PERDO, MomentFormat),
                                money(g.CENZ), money(g.SUMITOG), money(g.RECZ_SUMV), g.STRIHKOD,
                                QString::number(g.SKID), money(g.CENCH), money(g.CEND)};
    for (const ServiceLine &s : d.services)
        f.uslugi << QStringList{s.NAZV, QString::number(s.KOL), money(s.CENA), money(s.SUMUSL), QString::number(s.SKID),
                                money(s.SUMITOG)};

    // The totals are computed once and reused by several tags: Sum and PropItogItog both show the
    // rent, and SumZalog and PropSummaPawnItog both show the deposit.
    const Totals t = totals(d);
    setAll(f, {
        {"rentalsumcount", QString::number(t.units)},
        {"sumrentalprice", money(t.rent)},
        {"sumestimation", money(t.assessed)},
        {"sumrecommended", money(t.deposit)},
        {"Sum", amountWithWords(t.rent)},
        {"SumZalog", amountWithWords(t.deposit)},
        {"PropSaleItog", amountWithWords(t.assessed)},
        {"PropItogItog", amountWithWords(t.rent)},
        {"PropSummaPawnItog", amountWithWords(t.deposit)},
        {"sumitogo", money(t.services)},
        {"ServiseItog", amountWithWords(t.services)},
        {"SumPlat", amountWithWords(t.paid)},
        {"DataBegin", format(d.DAT, MomentFormat)},
        {"SummDolg", money(d.SUMOST) + QLatin1Char(' ') + currencyWord},
        {"Pawn", pawnText(d, currencyWord)},
        {"DataEnd", format(t.end, DateFormat)},
        {"TimeEnd", format(t.end, QStringLiteral("hh:mm"))},
        {"DatEnd", format(t.end, MomentFormat)},
    });
    return f;
}

void fill(WordReport &report, const Filling &f)
{
    report.clearValues();
    // Both data sets are declared before any of their records are added.
    report.addDataSet(QStringLiteral("RENTAL"), RentalFields);
    report.addDataSet(QStringLiteral("USLUGI"), UslugiFields);
    for (const QStringList &r : f.rental)
        report.addRecord(QStringLiteral("RENTAL"), r);
    for (const QStringList &r : f.uslugi)
        report.addRecord(QStringLiteral("USLUGI"), r);
    for (const auto &[name, text] : f.values)
        report.setValue(name, text);
}

void fill(WordReport &report, const OrderData &d, const QString &currencyWord)
{
    fill(report, filling(d, currencyWord));
}

QString currencyWord()
{
    // Reads the VSet file in the program folder on every call; its rr2 follows SummDolg and the
    // pawn money.
    return config::readVSet(Session::programDir() + QStringLiteral("VSet")).rr2;
}

QStringList orderTemplates(const QString &folder)
{
    QStringList names;
    // Hidden files are listed too. Names beginning with "~", such as the owner files Word keeps
    // beside open documents, are then dropped.
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.docx")}, QDir::Files | QDir::Hidden, QDir::Name);
    for (const QFileInfo &fi : files) {
        // completeBaseName keeps inner dots, so "Договор.v2.docx" gives "Договор.v2".
        const QString name = fi.completeBaseName();
        if (!name.startsWith(QLatin1Char('~')))
            names << name;
    }
    return names;
}

QString orderOutputPath(const QString &templateName, int num)
{
    // The name joins the template and the order number, so printing the same template for the same
    // order again goes to the same path.
    return Session::programDir() + QStringLiteral("Tmp/")
           + SafeFileName(templateName + QStringLiteral(" — заказ №") + QString::number(num) + QStringLiteral(".docx"));
}

void printOrder(const QString &templatePath, int kodZak, const QString &outputPath)
{
    // The data is gathered before the report is built, so a deleted order throws DbError before
    // any file is written.
    const OrderData d = gather(kodZak);
    WordReport report;
    fill(report, d, currencyWord());
    report.fill(templatePath, outputPath);
}

// ---- goods receipt ----

QString receiptFileName(const Receipt &r)
{
    // Goods name and barcode both go into the name, so receipts for different items get different
    // files.
    return SafeFileName(QStringLiteral("Товарный чек_") + r.goods + QLatin1Char('_') + r.barcode
                        + QStringLiteral(".docx"));
}

Filling receiptFilling(const Receipt &r, const Company &company)
{
    Filling f;
    // The sum is rounded once, and Price, Sum and the words all use that value; the words start
    // with a capital letter.
    const double sum = money::round(r.sum);
    QString words = SumNumToFull(sum);
    if (!words.isEmpty())
        words[0] = words[0].toUpper();
    setAll(f, {
        {"MainName", company.NAIM},
        {"Data", r.date.isValid() ? r.date.toString(DateFormat) : QString()},
        {"MainAdresU", company.URADR},
        {"CliName", r.client},
        {"TowName", r.goods},
        {"Price", money(sum)},
        {"Count", QString::number(r.count)},
        {"Sum", money(sum)},
        {"SumProp", words},
    });
    return f;
}

void fillReceipt(WordReport &report, const Receipt &r, const Company &company)
{
    fill(report, receiptFilling(r, company));
}

void printReceipt(const QString &templatePath, const Receipt &r, const QString &outputPath)
{
    Company company;
    // The company is read in its own DM unit; a missing MDAT row leaves every company tag as one
    // space.
    DM->runUnit([&] { company = readCompany(); });
    WordReport report;
    fillReceipt(report, r, company);
    report.fill(templatePath, outputPath);
}

} // namespace orderprint
