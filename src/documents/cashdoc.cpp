/*
 * Builds one filled cash document. ReadOperation and ReadCompany fetch the KASSA row with its
 * order and the MDAT names. TemplateName picks the .docx in Resources/Касса from the entry and the
 * sign of the amount. TagValues turns both into tag texts, and Fill hands them to WordReport,
 * which writes the result under Export. Each text tag that may be missing passes through blank, so
 * it is written as one space.
 */
#include "documents/cashdoc.h"

#include "core/amountwords.h"
#include "core/money.h"
#include "data/dm.h"
#include "documents/wordreport.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>

namespace cashdoc {

const QString CashOrderEntry = QStringLiteral("Кассовый ордер");
const QString ReceiptTemplate = QStringLiteral("Приходный кассовый ордер");
const QString ExpenseTemplate = QStringLiteral("Расходный кассовый ордер");

namespace {

QString blank(const QString &text)
{
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

} // namespace

QString TemplateName(const QString &entry, double summa)
{
    if (entry != CashOrderEntry)
        return entry;
    // A zero amount, or one that rounds to 0 kopecks, takes the expense order.
    return money::toKopecks(summa) > 0 ? ReceiptTemplate : ExpenseTemplate;
}

QList<QPair<QString, QString>> TagValues(const Operation &op, const Company &company,
                                         const config::CurrencyWords &words)
{
    // One value in kopecks for the figures, the roubles and kopecks and the words.
    const qint64 kopecks = std::llabs(money::toKopecks(op.summa));
    const qint64 roubles = kopecks / 100;
    const int cents = int(kopecks % 100);
    const QString dec = QLocale().decimalPoint();
    // Kopecks are padded to two digits, so 7 kopecks print as "07".
    const QString figures = QString::number(roubles) + dec + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0'));
    const QString inRoubles = QString::number(roubles) + QLatin1Char(' ') + words.rr2 + QLatin1Char(' ')
                            + QStringLiteral("%1").arg(cents, 2, 10, QLatin1Char('0')) + QLatin1Char(' ') + words.kk2;
    // The words come from the unsigned kopeck value turned back into an amount, so they agree with
    // the figures.
    QString inWords = SumNumToFull(money::fromKopecks(kopecks)).trimmed();
    if (!inWords.isEmpty())
        inWords[0] = inWords[0].toUpper();
    const QDateTime dat = op.dat.toDateTime();
    // A NULL or unconvertible DAT gives an empty date, which blank then turns into a space.
    const QString date = op.dat.isNull() || !dat.isValid() ? QString() : dat.toString(QStringLiteral("dd.MM.yyyy"));
    return {
        {QStringLiteral("MainName"), blank(company.naim)},
        {QStringLiteral("Obux"), blank(company.glbuh)},
        {QStringLiteral("Ruk"), blank(company.ruk)},
        {QStringLiteral("Knds"), QStringLiteral("без налога (НДС).")},
        {QStringLiteral("Kdata"), blank(date)},
        {QStringLiteral("Oosn"), blank(op.zakaz)},
        {QStringLiteral("Osumma"), figures},
        {QStringLiteral("Ksumma"), inRoubles},
        {QStringLiteral("KsummaP"), blank(inWords)},
    };
}

Operation ReadOperation(TDM &dm, int kassaKod)
{
    const auto rows = dm.select(QStringLiteral("select kas.DAT, kas.SUMMA, z.NUM, z.DAT from KASSA kas "
                                               "left join ZAKAZ z on z.KOD=kas.KODZAK where kas.KOD=:KOD"),
                                {{QStringLiteral("KOD"), kassaKod}});
    // No row means the key no longer exists; this is reported as a DbError of kind Changed.
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Кассовая операция удалена на другом рабочем месте."), DbError::Kind::Changed);
    const QVariantList &r = rows.first();
    Operation op;
    op.dat = r.value(0);
    op.summa = r.value(1).toDouble();
    // The left join leaves NUM NULL for an operation with no order, and zakaz then stays empty.
    if (!r.value(2).isNull())
        op.zakaz = QStringLiteral("Заказ №") + r.value(2).toString() + QStringLiteral(" от ")
                 + r.value(3).toDateTime().toString(QStringLiteral("dd.MM.yyyy"));
    return op;
}

Company ReadCompany(TDM &dm)
{
    const auto rows = dm.select(QStringLiteral("select NAIM, GLBUH, RUK from MDAT where KOD=1"));
    Company c;
    // When MDAT has no row with KOD 1, the names stay empty and print as spaces.
    if (!rows.isEmpty()) {
        c.naim = rows.first().value(0).toString();
        c.glbuh = rows.first().value(1).toString();
        c.ruk = rows.first().value(2).toString();
    }
    return c;
}

QString Fill(TDM &dm, const QString &programDir, const QString &entry, int kassaKod,
             const config::CurrencyWords &words)
{
    // Both reads come before any folder or file work, so a database error leaves Export untouched.
    const Operation op = ReadOperation(dm, kassaKod);
    const Company company = ReadCompany(dm);
    const QString templatePath =
        programDir + QStringLiteral("Resources/Касса/") + TemplateName(entry, op.summa) + QStringLiteral(".docx");
    const QString exportDir = programDir + QStringLiteral("Export");
    if (!QDir().mkpath(exportDir))
        throw DocError(QStringLiteral("Не удалось создать папку %1").arg(QDir::toNativeSeparators(exportDir)));
    // The output name comes from the entry, not from the template, so a receipt order and an
    // expense order both go to the same path.
    const QString output = exportDir + QLatin1Char('/') + SafeFileName(entry + QStringLiteral(".docx"));
    WordReport report;
    for (const auto &[tag, value] : TagValues(op, company, words))
        report.setValue(tag, value);
    report.fill(templatePath, output);
    return output;
}

} // namespace cashdoc
