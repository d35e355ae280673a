#pragma once
#include "data/dm.h"

#include <QWidget>
#include <functional>
#include <optional>

class ListLoader;
class PagedGrid;
class PagedList;
class PagedListModel;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QAction;
class QMenu;
class QToolButton;
class RowBatch;
namespace ui {
class ValueLabel;
}

// The cash register tab "КАССА" of the main window: the cash operations under a filter (period, kind, order
// number, client, cash / non-cash), the seven totals of the rows listed, add / edit / delete through the cash
// operation window in direct mode, the export to a spreadsheet and the cash documents of the grid's context menu.
// The list is a window over its query (PagedList, kassalist::query): it reads the rows on screen and around them,
// whatever the period; the totals come from one aggregate select over the same filter, read in the background.
// Everything the tab does acts on the current row by key.
class TKassaTab : public QWidget {
    Q_OBJECT
public:
    explicit TKassaTab(QWidget *parent = nullptr);

    QDateTimeEdit *periodFrom, *periodTo; // "Период" "с" … "по"
    QComboBox *kindCombo;                 // "Статья": empty item, then the three kinds
    QLineEdit *orderNumberEdit;           // "№ заказа"
    QLineEdit *clientEdit;                // "Клиент"
    QToolButton *pickClientButton;        // "..." (hint "Выбрать клиента")
    QCheckBox *cashCheck;                 // "Наличный расчёт"
    QCheckBox *nonCashCheck;              // "Безналичный расчёт"
    QToolButton *findButton;              // hint "Найти"
    PagedList *cashList;
    PagedGrid *cashGrid;
    PagedListModel *KassaModel;
    ui::ValueLabel *sortStatus; // says so when a column the list cannot sort on is clicked, until the next read
    QToolButton *addButton, *editButton, *deleteButton; // "Добавить", "Редактировать", "Удалить"
    QToolButton *exportButton;                          // "Вывод отчёта"
    // "Итого поступление": "Нал.", "Безнал.", "Итого"; "Итого расход": the same; "Баланс". Read-only.
    QLineEdit *cashInEdit, *nonCashInEdit, *inTotalEdit;
    QLineEdit *cashOutEdit, *nonCashOutEdit, *outTotalEdit;
    QLineEdit *balanceEdit;
    // The grid's context menu: one item per cash template (filled by the main window at start-up); a click fills
    // the document for the current operation.
    QMenu *templatesMenu;
    QMenu *cashGridMenu;
    QAction *deletedHistoryAction; // "История удалённых заказов"
    QMenu *pdfMenu; // "PDF" in the grid's menu: its entries made PDF

    // Runs after an operation here changed an order's remainder (the main window shows its orders list again).
    std::function<void()> ordersChanged;

    // The period pickers on the month of the day given (first to last day).
    void setMonth(const QDate &day);
    // The filter the controls hold; nothing (with the reason in *why) when the order number is not a whole number
    // or the period ends before it begins.
    std::optional<TDM::KassaFilter> filterFromControls(QString *why = nullptr) const;

    // "Найти": the list and its totals under the filter of the controls. Refused input (also a client name the
    // database cannot take): a message, and the list stays as it was (its totals with it).
    void findOperations();
    // "...": the clients catalogue in pick mode "MainFind2"; the chosen name goes into the client filter.
    void pickClient();
    void addOperation();
    // The cash operation window on the current row (also Enter or a double click on the grid).
    void editOperation();
    void deleteOperation();
    // "Вывод отчёта": "Кассовые операции (с … по …)", the list as shown (its filter and its sort), read a page at a
    // time as the sheet is written.
    void exportList();
    // A cash document of the context menu for the current operation, shown and kept in Export/; with asPdf its PDF
    // (beside it in Export/) is shown.
    void printDocument(const QString &entry, bool asPdf = false);
    // The list read again with the filter last applied (after a change elsewhere), on the current row by key; nothing
    // before the list was first read.
    void refreshList();
    // Reads the list with the filter set in the data module (the start-up's current month) and its totals, standing
    // on the row with this key (on this row number when the filter leaves it out).
    void readList(const QVariant &key = QVariant(), int row = 0);
    // Until the count of the list and its totals have come (tests, benchmarks).
    void waitForList();
    bool totalsShown() const { return m_totalsShown; }

signals:
    // The totals of the list read last are shown.
    void totalsArrived();

protected:
    // The list is first read when the tab is first shown: the start-up shows the orders list without waiting for it.
    void showEvent(QShowEvent *event) override;

private:
    ListLoader *totalsLoad;
    int m_totalsLoad = 0;
    QVariantList m_totalsRow;
    bool m_listRead = false;
    bool m_totalsShown = false;
    void readTotals(const TDM::KassaFilter &f);
    void totalsRowArrived(int load, const RowBatch &batch);
    void totalsFinished(int load, const QString &error);
    // The seven fields: these totals, or empty ones.
    void showTotals(const std::optional<TDM::KassaTotals> &t);
    void afterChange(const QVariant &savedKod = QVariant());
};
