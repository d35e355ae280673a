/*
 * Computes late-return fees at the counter and lets the operator charge them. lateReturns copies
 * the model's order and sets TIP and PERDO on each returned goods line. latefees::overdueLines
 * then prices that copy at the moment of the first returned line, and only fees above zero are
 * kept. TLateReturn shows those lines with their total and lets the amount be lowered down to
 * zero. On "Начислить" it hands the result to latefees::addFeeLine, which refuses with a text or
 * changes the order held by reference. conditionsByKey maps each returned line's goods key to its
 * condition note.
 */
#include "orders/latereturn.h"

#include "core/money.h"
#include "data/dberror.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace counter {

QVector<latefees::OverdueLine> lateReturns(const CounterModel &model)
{
    // With nothing returned, nothing is computed and the order is not copied.
    const QVector<ReturnedLine> returned = model.returnedLines();
    if (returned.isEmpty())
        return {};
    // The returned lines as they stood before the return: on hire until their due end.
    ordersave::EditedOrder before = model.order();
    QVector<latefees::Returning> returning;
    for (const ReturnedLine &r : returned) {
        rental::TTovar &line = before.order.goods[r.goodsIndex];
        line.TIP = 2;
        line.PERDO = r.due;
        returning << latefees::Returning{r.goodsIndex, r.units};
    }
    // returned is not empty here, so first() is valid; the moment of the first returned line
    // serves for all of them.
    QVector<latefees::OverdueLine> late = latefees::overdueLines(before, returning, returned.first().returned);
    // A line within the grace has a fee of 0 kopecks and is dropped. An empty result therefore
    // means there is nothing to charge.
    late.erase(std::remove_if(late.begin(), late.end(), [](const auto &l) { return l.fee.kopecks <= 0; }), late.end());
    return late;
}

// Indices past the order's goods are skipped. Two returned lines with the same goods key leave the
// later one's condition, because QHash::insert replaces.
QHash<int, QString> conditionsByKey(const CounterModel &model, const QVector<ReturnedLine> &returned)
{
    QHash<int, QString> out;
    const ordersave::EditedOrder &order = model.order();
    for (const ReturnedLine &r : returned)
        if (r.goodsIndex < order.order.goods.size())
            out.insert(order.order.goods[r.goodsIndex].KOD, r.condition);
    return out;
}

} // namespace counter

TLateReturn::TLateReturn(ordersave::EditedOrder &order, const QVector<latefees::OverdueLine> &lines,
                         const QDateTime &moment, QWidget *parent)
    : QDialog(parent), m_order(order), m_lines(lines), m_moment(moment), m_computed(latefees::totalFee(lines))
{
    setWindowTitle(latefees::FeeServiceName);
    QStringList texts;
    for (const latefees::OverdueLine &l : lines)
        texts << QStringLiteral("%1 (%2 шт.): %3").arg(l.name).arg(l.units).arg(l.fee.explanation);
    // The total is shown in roubles with two decimals, e.g. 15000 kopecks as 150.00.
    texts << QStringLiteral("Всего: %1 руб.").arg(money::fromKopecks(m_computed), 0, 'f', 2);
    linesLabel = new QLabel(texts.join(QLatin1Char('\n')), this);
    linesLabel->setWordWrap(true);
    chargedEdit = new QDoubleSpinBox(this);
    // The upper bound is the computed total, so the charge can be lowered or waived but not
    // raised.
    chargedEdit->setRange(0, money::fromKopecks(m_computed));
    chargedEdit->setDecimals(2);
    chargedEdit->setValue(money::fromKopecks(m_computed));
    reasonEdit = new QLineEdit(this);
    reasonEdit->setPlaceholderText(QStringLiteral("когда начислено меньше"));

    auto *grid = new QGridLayout;
    dialogparts::addField(grid, this, 0, 0, QStringLiteral("Начислить, руб."), chargedEdit);
    dialogparts::addField(grid, this, 1, 0, QStringLiteral("Причина снижения"), reasonEdit);
    const dialogparts::AcceptRow row = dialogparts::acceptRow(this, QStringLiteral("Начислить"));
    chargeButton = row.save;
    cancelButton = row.cancel;
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(linesLabel);
    lay->addLayout(grid);
    lay->addLayout(row.row);
    dialogparts::tabChain(this, {chargedEdit, reasonEdit, chargeButton, cancelButton});
    connect(chargeButton, &QPushButton::clicked, this, &TLateReturn::charge);
    chargedEdit->setFocus();
}

void TLateReturn::charge()
{
    latefees::Charge c;
    const qint64 charged = money::toKopecks(chargedEdit->value());
    // chargedKopecks is set only when the amount was changed. E.g. computed 15000 with 150.00 left
    // in the box gives 15000, and the field keeps Charge's default.
    if (charged != m_computed)
        c.chargedKopecks = charged;
    c.reason = reasonEdit->text().trimmed();
    QString refusal;
    try {
        // A DbError or a non-empty refusal leaves the dialog open and the order unchanged here.
        // Only success accepts.
        refusal = latefees::addFeeLine(m_order, m_lines, c, m_moment);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!refusal.isEmpty()) {
        Messages::Warning(refusal);
        return;
    }
    accept();
}
