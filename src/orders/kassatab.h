#pragma once
#include "data/dm.h"

#include <QWidget>
#include <functional>
#include <optional>

class BackgroundList;
class DataGrid;
class DataSetModel;
class QCheckBox;
class QComboBox;
class QDateTimeEdit;
class QLineEdit;
class QAction;
class QMenu;
class QToolButton;

// The cash register tab "КАССА" of the main window: the cash operations of DM->Kassa under a filter (period,
// kind, order number, client, cash / non-cash), the seven totals of the rows shown, add / edit / delete through
// the cash operation window in direct mode, the export to a spreadsheet and the cash documents of the grid's
// context menu.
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
    DataGrid *cashGrid;
    // Reads DM->Kassa in the background; the rows shown stay until the new ones are in.
    BackgroundList *kassaLoad;
    DataSetModel *KassaModel;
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

    // "Найти": the list and its totals under the filter of the controls. Refused input: a warning, and the list
    // stays as it was (its totals with it).
    void findOperations();
    // "...": the clients catalogue in pick mode "MainFind2"; the chosen name goes into the client filter.
    void pickClient();
    void addOperation();
    // The cash operation window on the current row (also Enter or a double click on the grid).
    void editOperation();
    void deleteOperation();
    // "Вывод отчёта": "Кассовые операции (с … по …)".
    void exportList();
    // A cash document of the context menu for the current operation, shown and kept in Export/; with asPdf its PDF
    // (beside it in Export/) is shown.
    void printDocument(const QString &entry, bool asPdf = false);
    // The grid and the totals from DM->Kassa as it is now.
    void showList();
    // The list read again with the filter last applied (after a change elsewhere).
    void refreshList();
    // Reads the list with the filter set in the data module (the start-up's current month).
    void readList();

private:
    // While a read with a new filter runs: the filter before it, which comes back when the read fails.
    std::optional<TDM::KassaFilter> m_filterBefore;
    void afterChange(const QVariant &savedKod = QVariant());
    void showTotals(); // the seven totals of the rows shown
};
