#pragma once
#include "core/clock.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVector>

// The order's rules without windows or SQL: the rental and sale price of a goods item (CenaTovara), the period of a
// line or of the order in days, hours and minutes (PeriodParts) and back, the money of a goods or service line, the
// order's totals and deposit advice (CalcSum), and the units a goods line may take. Every amount is in kopecks.
namespace rental {

// The most goods lines, service lines and cash operations an order takes from the operator; an order loaded with
// more keeps them all, only adding is refused.
inline constexpr int MaxEntries = 50;

// ---- the in-memory order (entries of the order editor; each mirrors its table's row) ----

struct TKLNT {
    int Kod = 0;        // KLIENT.KOD, 0 = no client chosen
    double Skidka = 0;  // KLIENT.SKIDVAL, percent
};

// A goods line (ZAKTOV).
struct TTovar {
    int KOD = 0;
    int KODZAK = 0;
    int KODTOV = 0;
    int TIP = 1;        // 1 reserved, 2 rented, 3 returned, 4 sold
    QDateTime PEROT;
    QDateTime PERDO;
    double SUMPROK = 0; // price before the discount
    double SKID = 0;    // discount, percent
    double SUMITOG = 0; // total after the discount
    int ZAKCOUNT = 1;
};

// A service line (ZAKUSL).
struct TUslug {
    int KOD = 0;
    int KODZAK = 0;
    int KODUSL = 0;
    QDateTime DAT;
    double SUMUSL = 0;  // count x price
    double SKID = 0;
    double SUMITOG = 0;
    QString PRIM;
    double CENA = 0;
    int KOL = 1;
};

// A cash operation of the order (KASSA).
struct TKASSA {
    int KOD = 0;
    int KODZAK = 0;
    int KODKL = 0;
    int TIP = 1;        // 0 deposit returned, 1 order payment, 2 deposit received
    int PR = 1;         // 1 income, 0 expense
    int NAL = 1;        // 1 cash, 0 non-cash
    QDateTime DAT;
    double SUMMA = 0;   // income positive, expense negative
    QString PRIM;
    QString NAZN;       // purpose shown in the payments grid, not stored
};

struct Order {
    QVector<TTovar> goods;
    QVector<TUslug> services;
    QVector<TKASSA> cash;
};

// The line states that hold units of the item (reserved, rented, sold); a returned line holds none.
bool holdsUnits(int tip);

// ---- goods item data used by the rules ----

// A DOPRAS row: from DNOT days on the daily price is CENA.
struct ExtraDayPrice {
    int dnot = 0;
    double cena = 0;
};

// CENCH per hour, CEND per day, CENP for a sale, and the item's extra day prices in any order.
struct Prices {
    double cench = 0;
    double cend = 0;
    double cenp = 0;
    QVector<ExtraDayPrice> extraDays;
};

// The deposit the item advises: RECZ_DOC = 1, RECZ_SUM = 1, RECZ_SUMV.
struct Deposit {
    bool document = false;
    bool money = false;
    double amount = 0;
};

struct Item {
    Prices prices;
    Deposit deposit;
};

// ---- periods ----

// Days, hours and minutes of a period. valid is false when the end lies before the start (the parts are then those
// of the reversed period) or a moment is missing (the parts are 0).
struct Period {
    int days = 0;
    int hours = 0;
    int minutes = 0;
    bool valid = true;
    bool operator==(const Period &) const = default;
};

// A moment from a date field and a time field: the calendar date and the hours and minutes, seconds dropped. A wall
// time that a summer-time change skips is read with the offset before the change (02:30 becomes 03:30).
QDateTime compose(const QDate &date, const QTime &time);

// The whole minutes between two moments on the wall clock, split into days (1440 minutes), hours and minutes: a day
// is from a time of one day to the same time of the next, 23 or 25 hours on a summer-time change. A fraction of a
// minute is dropped.
Period PeriodParts(const QDateTime &start, const QDateTime &end);

// The end of a period of days, hours and minutes (any signs, hours and minutes beyond a day carry over) from the
// start, on the wall clock; PeriodParts(start, periodEnd(start, p)) gives p back unless the end falls into the hour
// a summer-time change skips (read as compose does). An invalid start is returned as is.
QDateTime periodEnd(const QDateTime &start, int days, int hours, int minutes);

// ---- prices ----

// The daily price for a rental of dn days: CENA of the last extra day price with DNOT <= dn, CEND when none.
double dayRate(const Prices &item, int dn);

// The price of one unit: the sale price when prod; else for dn <= 0 days (ch + mn/60) hours at CENCH; else
// (dn + ch/24 + mn/1440) days at the day rate of dn days, so the day rate covers the hours and minutes too.
// Rounded to kopecks.
double CenaTovara(const Prices &item, bool prod, int mn, int ch, int dn);

// A discount the operator may give: 0 to 100 percent.
bool validDiscount(double percent);

// count x unit price ("Сумма" of a goods line, of a service line).
double lineSum(double unitPrice, int count);

// (100 - discount) x sum / 100 ("Итого"); a discount outside 0..100 is taken at the nearest bound.
double lineTotal(double sum, double discount);

// The money of a goods line: SUMPROK = count x CenaTovara, SUMITOG = SUMPROK less the discount.
struct LineMoney {
    double SUMPROK = 0;
    double SUMITOG = 0;
};
LineMoney lineMoney(const Prices &item, bool sale, const Period &period, int count, double discount);

// Prices the line again from its own period, count and discount; a sold line (TIP 4) at the sale price.
void reprice(TTovar &line, const Prices &item);

// ---- deposit texts ----

// The goods-line dialog's "Рекомендованный залог:" text of the item.
QString depositLabel(const Deposit &deposit);
// The caption of the order's deposit group for the advised document and money.
QString depositAdvice(bool document, double money);

// ---- totals ----

struct Totals {
    QDateTime periodStart;     // the header span: the earliest line start and the latest line end, with now inside
    QDateTime periodEnd;
    double goodsTotal = 0;     // sum of the goods lines' SUMITOG
    double servicesTotal = 0;  // sum of the service lines' SUMITOG
    double total = 0;          // goods and services
    double SUMITOG = 0;        // "Общая сумма:": the total, 0 when it is 0 or less
    double paid = 0;           // sum of the order payments (TIP 1), refunds negative
    double SUMOST = 0;         // "Нужно оплатить:": total less paid, negative when more was paid
    bool depositDocument = false;
    double depositMoney = 0;
    QString depositCaption;
};

// The order's totals and deposit advice. items holds the goods items of the lines by key; a line whose item is
// missing advises no deposit. Lines in state 4 (sold) advise none; a money deposit counts once per line.
Totals CalcSum(const Order &order, const QHash<int, Item> &items, const QDateTime &now = Clock::now());

// ---- free units of a goods line ----

// What the database holds for an item: COUNTTOVAR, REMONTCOUNT, SPISANCOUNT and the units of other orders' lines in
// states 1, 2 and 4.
struct ItemUnits {
    int countTovar = 0;
    int remont = 0;
    int spisan = 0;
    int otherOrders = 0;
};

// The units of the item on the order's lines that hold units, except the line at exceptIndex (-1: none).
int unitsOnLines(const QVector<TTovar> &lines, int kodTov, int exceptIndex = -1);

// The bound of a line's count: the item's units less those in repair, written off, on other orders' lines and on
// this order's other lines.
struct CountBound {
    int maximum = 0;
    // No unit is free: the item cannot go on the line.
    bool refused() const { return maximum < 1; }
    // A typed count brought into 1 .. maximum; 0 when refused.
    int apply(int typed) const;
    // "Остаток на складе:" for a count.
    int left(int count) const { return maximum - count; }
};
CountBound countBound(const ItemUnits &item, int thisOrderOtherUnits);

} // namespace rental
