#pragma once
#include "documents/wordreport.h"

#include <QDate>
#include <QDateTime>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// Order printing: the figures, client, company details and lines of one order gathered in a fixed number of
// queries, and a template filled with them (the single tags, the RENTAL and USLUGI data sets, the totals in figures
// and words). Also the goods receipt ("Товарный чек") of a sold goods line.
namespace orderprint {

// The shop's own details (MDAT).
struct Company {
    QString GOR, NAIM, VLICE, FAKADR, URADR, INN, RASSCHET, BANK, KORSCHET, BIK, TEL, FAKS, EMAIL;
};

// The company details (one statement); empty when the row is missing. Throws DbError.
Company readCompany();

// The client of the order (KLIENT).
struct Client {
    QString NAME, ADR, DOCUMENT, SER, NOM, VYD, PROP, MOBTEL;
    QDateTime DENROZD; // null when not entered
    QDateTime DAT;     // the document's date; null when not entered
};

// One goods line with its item's prices (ZAKTOV joined with TOV).
struct GoodsLine {
    int KOD = 0;
    QString NAZV, STRIHKOD;
    int ZAKCOUNT = 0;
    QDateTime PEROT, PERDO;
    double SUMITOG = 0, SKID = 0;
    double CENZ = 0, RECZ_SUMV = 0, CENCH = 0, CEND = 0;
};

// One service line with the catalogue's current price of the service (ZAKUSL joined with USL).
struct ServiceLine {
    int KOD = 0;
    QString NAZV;
    int KOL = 0;
    double CENA = 0, SUMUSL = 0, SKID = 0, SUMITOG = 0;
};

// Everything a printed order shows, read from the database.
struct OrderData {
    int KOD = 0, NUM = 0;
    QDateTime DAT;
    double SUMITOG = 0, SUMOST = 0;
    QString ZAL, ZALPRIM;
    QVariant ZALSUM; // null when no money deposit was entered
    Client client;
    Company company;
    QVector<GoodsLine> goods;      // in ZAKTOV.KOD order
    QVector<ServiceLine> services; // in ZAKUSL.KOD order
};

// The number of statements gather() runs, whatever the size of the order.
constexpr int GatherQueries = 3;

// Reads the order with its client and the company details, its goods lines with their items and its service
// lines with their services: GatherQueries statements in one transaction. Throws DbError; an order that no longer
// exists gives DbError with "Заказ не найден".
OrderData gather(int kodZak);

// The totals of an order as the templates print them, summed in kopecks.
struct Totals {
    int units = 0;         // Σ ZAKCOUNT
    double rent = 0;       // Σ goods SUMITOG
    double assessed = 0;   // Σ CENZ, once per line
    double deposit = 0;    // Σ RECZ_SUMV, once per line
    double services = 0;   // Σ services SUMITOG
    double paid = 0;       // SUMITOG − SUMOST of the order
    QDateTime end;         // the latest PERDO of the goods lines; null when none has one
};
Totals totals(const OrderData &d);

// An amount in figures followed by its words in parentheses: "1500 (одна тысяча пятьсот рублей 00 копеек)".
QString amountWithWords(double amount);

// The deposit text: ZAL, " (" ZALPRIM ")" when there is a note, " Деньги " ZALSUM " " currency word when a money
// deposit was entered; one blank when there is none of them.
QString pawnText(const OrderData &d, const QString &currencyWord);

// What an order print puts into a template: the single tags with their texts (a value that would be empty is one
// blank) and the records of the data sets RENTAL and USLUGI, fields in the order of RentalFields / UslugiFields.
struct Filling {
    QVector<QPair<QString, QString>> values;
    QVector<QStringList> rental, uslugi;
    QString value(const QString &tag) const; // null when there is no such tag
};
extern const QStringList RentalFields; // num, name, count, period, estimation, rentalprice, recommended, ...
extern const QStringList UslugiFields; // name, count, price, sumprice, sale, sum

// currencyWord is the short rouble word written after figures (VSet's rr2, "руб." by default).
Filling filling(const OrderData &d, const QString &currencyWord);
// Declares the data sets RENTAL and USLUGI with their records and sets every tag on the report.
void fill(WordReport &report, const Filling &f);
void fill(WordReport &report, const OrderData &d, const QString &currencyWord);

// The short rouble word of the VSet file in the program's folder.
QString currencyWord();

// Order templates of a folder: the names of its .docx files without the extension, as the folder lists them by
// name; names beginning with "~" (a word processor's lock file) are left out.
QStringList orderTemplates(const QString &folder);

// Where a filled copy of an order template goes: Tmp/ in the program's folder, named after the template and the
// order number.
QString orderOutputPath(const QString &templateName, int num);

// Gathers the order and fills the template into outputPath. Throws DbError or DocError (naming the file); the
// output appears only complete.
void printOrder(const QString &templatePath, int kodZak, const QString &outputPath);

// ---- goods receipt ----

struct Receipt {
    QDate date;        // the order's date
    QString client;    // the client's name
    QString goods;     // the goods name
    QString barcode;
    int count = 0;
    double sum = 0;    // the line's sum
};

// The file name a receipt is saved under in Export/: "Товарный чек_" + name + "_" + barcode + ".docx", made safe
// for a file name (no path separators, no "..").
QString receiptFileName(const Receipt &r);

// The receipt's tags (company holds NAIM and URADR) and their setting on a report.
Filling receiptFilling(const Receipt &r, const Company &company);
void fillReceipt(WordReport &report, const Receipt &r, const Company &company);

// Reads the company details (one statement) and fills the receipt template into outputPath. Throws DbError or
// DocError.
void printReceipt(const QString &templatePath, const Receipt &r, const QString &outputPath);

} // namespace orderprint
