// The order editor's history tab and its difference window, apart from the rest of the editor.
#include "orders/orderdiff.h"
#include "orders/orderhistory.h"
#include "orders/zakaz.h"

#include <QTabWidget>

void TZakaz::buildHistoryTab()
{
    historyView = new HistoryView(tabs);
    tabs->addTab(historyView, QStringLiteral("История"));
    connect(tabs, &QTabWidget::currentChanged, this, [this] {
        if (tabs->currentWidget() == historyView)
            showHistory();
    });
}

void TZakaz::showHistory()
{
    if (order.isNew()) {
        historyView->setRecords({}, QString());
        return;
    }
    historyView->showOrder(order.header.KOD, QStringLiteral("История заказа №%1").arg(order.header.NUM));
}

bool TZakaz::resolveConflicts(QVector<orderchanges::Difference> &differences)
{
    return TOrderDiff::Resolve(this, differences);
}
