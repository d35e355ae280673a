/*
 * Fills the return-act template from an Act the caller has already assembled; nothing here reads
 * the database. fill declares RETURNED and FEES, adds one record per returned line and per fee
 * line while totalling units and amounts, then sets the single tags for company, order, client and
 * settlement figures. The first print writes a given template into a given path. The second builds
 * the path with orderprint's Tmp/ naming and uses the VSet currency word.
 */
#include "documents/returnact.h"

#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"

#include <QDir>
#include <QFileInfo>

namespace returnact {

const QString TemplateName = QStringLiteral("Акт возврата");
// Each addRecord in fill must list its values in these field orders.
const QStringList ReturnedFields{"num", "name", "shtrihkod", "count", "period", "sum", "SOST"};
const QStringList FeeFields{"name", "note", "sum"};

namespace {

const QString DateFormat = QStringLiteral("dd.MM.yyyy");
const QString MomentFormat = QStringLiteral("dd.MM.yyyy hh:mm");

// An invalid or null date prints as empty text, which fill then turns into one blank.
QString format(const QDateTime &dt, const QString &fmt) { return dt.isValid() ? dt.toString(fmt) : QString(); }
QString money(double v) { return numbers::formatMoney(v); }

QString itemDeposit(const settlement::Figures &f)
{
    // With itemDeposit true and no text, this gives "взят, возвращён Нанимателю"; with itemDeposit
    // false it gives "нет".
    if (!f.itemDeposit)
        return QStringLiteral("нет");
    return (f.itemDepositText.isEmpty() ? QStringLiteral("взят") : f.itemDepositText)
           + QStringLiteral(", возвращён Нанимателю");
}

} // namespace

void fill(WordReport &report, const Act &act, const QString &currencyWord)
{
    // Old single values are cleared first. Declaring a data set again drops its records, so a
    // reused report holds only this act.
    report.clearValues();
    report.addDataSet(QStringLiteral("RETURNED"), ReturnedFields);
    report.addDataSet(QStringLiteral("FEES"), FeeFields);
    int num = 0, units = 0;
    // These collect the line amounts that the returnedsum and feessum tags print.
    money::Sum returnedSum, feeSum;
    for (const ReturnedLine &l : act.lines) {
        // The period field holds two lines joined by "\v", which WordReport writes as a line break
        // inside the cell.
        report.addRecord(QStringLiteral("RETURNED"),
                         QStringList{QString::number(++num), l.NAZV, l.STRIHKOD,
                                     QString::number(l.ZAKCOUNT) + QStringLiteral(" шт."),
                                     QStringLiteral("с: ") + format(l.PEROT, MomentFormat) + QLatin1Char('\v')
                                         + QStringLiteral("по: ") + format(l.PERDO, MomentFormat),
                                     money(l.SUMITOG), l.SOST});
        units += l.ZAKCOUNT;
        returnedSum.add(l.SUMITOG);
    }
    for (const FeeLine &f : act.fees) {
        report.addRecord(QStringLiteral("FEES"), QStringList{f.NAZV, f.PRIM, money(f.SUMITOG)});
        feeSum.add(f.SUMITOG);
    }
    // Settlement amounts carry the currency word, such as "<amount> руб.", while line sums in the
    // records do not.
    const auto withWord = [&](double v) { return money(v) + QLatin1Char(' ') + currencyWord; };
    const settlement::Figures &f = act.figures;
    // Keys are tag names, which WordReport matches ignoring case and surrounding blanks.
    const QList<QPair<const char *, QString>> values{
        {"FullName", act.company.NAIM},
        {"City", act.company.GOR},
        {"MainAdres", act.company.FAKADR},
        {"Tel", act.company.TEL},
        {"Number", QString::number(act.NUM)},
        {"Data", format(act.DAT, DateFormat)},
        {"ReturnDate", format(act.returned, MomentFormat)},
        {"ClientName", act.clientName},
        {"Ktel", act.clientPhone},
        {"returnedcount", QString::number(units)},
        {"returnedsum", money(returnedSum.value())},
        {"feessum", money(feeSum.value())},
        {"OrderSum", withWord(act.orderTotal)},
        {"PaidBefore", withWord(act.paidBefore)},
        {"Owed", withWord(f.owed)},
        {"Deposit", withWord(f.deposit)},
        {"FromDeposit", withWord(f.fromDeposit)},
        {"GivenBack", withWord(f.givenBack)},
        {"StillOwed", withWord(f.stillOwed)},
        {"ItemDeposit", itemDeposit(f)},
    };
    // An empty value prints one blank, as in the order documents.
    for (const auto &[name, value] : values)
        report.setValue(QString::fromLatin1(name), value.isEmpty() ? QStringLiteral(" ") : value);
}

QString templatePath()
{
    // Session::programDir() is joined here without adding a separator.
    return Session::programDir() + QStringLiteral("Resources/Возврат/") + TemplateName + QStringLiteral(".docx");
}

void print(const Act &act, const QString &templatePath, const QString &outputPath, const QString &currencyWord)
{
    WordReport report;
    fill(report, act, currencyWord);
    report.fill(templatePath, outputPath);
}

QString print(const Act &act)
{
    // Uses the same Tmp/ naming as order prints, keyed by the act's template name and the order
    // number.
    const QString output = orderprint::orderOutputPath(TemplateName, act.NUM);
    // The folder is created if needed; if that fails, the failure shows up when the document is
    // written.
    QDir().mkpath(QFileInfo(output).absolutePath());
    print(act, templatePath(), output, orderprint::currencyWord());
    return output;
}

} // namespace returnact
