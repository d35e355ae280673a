#pragma once
#include "core/config.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

class TDM;

// Cash documents: a template of Resources/Касса filled for one cash operation (KASSA row). The two cash orders
// "Приходный кассовый ордер" and "Расходный кассовый ордер" are one entry, "Кассовый ордер", which takes the
// receipt order for money coming in and the expense order otherwise.
namespace cashdoc {

// The context-menu entry that stands for both cash orders.
extern const QString CashOrderEntry;   // "Кассовый ордер"
extern const QString ReceiptTemplate;  // "Приходный кассовый ордер"
extern const QString ExpenseTemplate;  // "Расходный кассовый ордер"

// What a cash document shows of one operation.
struct Operation {
    QVariant dat;  // KASSA.DAT (NULL prints blank)
    QString zakaz; // the order it belongs to, "Заказ №12 от 05.03.2024"; empty when it has none
    double summa = 0;
};
// The shop's own names (MDAT).
struct Company {
    QString naim, glbuh, ruk;
};

// The template's name (without folder and extension) for an entry of the cash context menu: the entry itself,
// or for "Кассовый ордер" the receipt order when the amount is above 0 (in kopecks), the expense order otherwise.
QString TemplateName(const QString &entry, double summa);

// The tags of a cash document with their values, each through the blank rule (empty becomes " "). The amount is
// rounded to kopecks once, halves away from zero, and taken without its sign; the figures (Osumma, "0.00" with
// the workstation's decimal separator), the roubles and kopecks (Ksumma, with the short currency words) and the
// words (KsummaP, first letter capital) all come from that one value.
QList<QPair<QString, QString>> TagValues(const Operation &op, const Company &company,
                                         const config::CurrencyWords &words);

// One operation by its key (with its order's number and date), the company names. Throw DbError; an operation
// that no longer exists is a DbError too.
Operation ReadOperation(TDM &dm, int kassaKod);
Company ReadCompany(TDM &dm);

// Fills the template for the entry with the operation and writes the document to
// programDir + "Export/" + entry + ".docx" (made safe as a file name): the file appears complete or not at all.
// Returns the path written. Throws DocError (template missing or damaged, Export/ not writable) and DbError.
QString Fill(TDM &dm, const QString &programDir, const QString &entry, int kassaKod,
             const config::CurrencyWords &words);

} // namespace cashdoc
