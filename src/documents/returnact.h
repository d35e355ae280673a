#pragma once
#include "data/settlement.h"
#include "documents/orderprint.h"
#include "documents/wordreport.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// The return act ("Акт возврата"): the goods lines that came back with their condition, the fee lines and the
// deposit settled, filled into the template Resources/Возврат/Акт возврата.docx. The act's data comes in whole;
// nothing here reads the database.
namespace returnact {

extern const QString TemplateName; // "Акт возврата"

// A goods line that came back.
struct ReturnedLine {
    QString NAZV, STRIHKOD;
    int ZAKCOUNT = 0;
    QDateTime PEROT, PERDO;
    double SUMITOG = 0;
    QString SOST; // the condition noted at the return
};

// A fee line of the order (a service line): its name, amount and how it was computed.
struct FeeLine {
    QString NAZV;
    double SUMITOG = 0;
    QString PRIM;
};

struct Act {
    int NUM = 0;         // the order's number and date
    QDateTime DAT;
    QDateTime returned;  // the moment of the return
    QString clientName, clientPhone;
    orderprint::Company company;
    QVector<ReturnedLine> lines;
    QVector<FeeLine> fees;
    double orderTotal = 0; // the order's total (goods and services)
    double paidBefore = 0; // order payments before the settlement
    settlement::Figures figures;
};

// The data sets' fields, in record order.
extern const QStringList ReturnedFields; // num, name, shtrihkod, count, period, sum, SOST
extern const QStringList FeeFields;      // name, note, sum

// Declares RETURNED and FEES with their records and sets every tag of the act on the report. currencyWord follows
// amounts in the figures (VSet's short rouble word).
void fill(WordReport &report, const Act &act, const QString &currencyWord);

// The shipped template in the program's (data) folder.
QString templatePath();

// Fills templatePath into outputPath. Throws DocError (naming the file); the output appears only complete.
void print(const Act &act, const QString &templatePath, const QString &outputPath, const QString &currencyWord);
// Fills the shipped template into Tmp/ of the program's folder, named after the act and the order number, with the
// VSet currency word; returns the file written.
QString print(const Act &act);

} // namespace returnact
