#pragma once
#include "ui/pagedlist.h"
#include "core/config.h"
#include "core/session.h"
#include "data/dm.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>

class QAction;
class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTabWidget;
class QTableView;
class QTimer;
class QToolButton;

class BackgroundList;
class DataSetModel;
class TKassaTab;
namespace counter {
enum class Mode;
}

// The main window: menus, the orders tab and the cash tab (its parts: main.cpp, mainmenus.cpp, orderstab.cpp,
// orderactions.cpp).
class TMain : public QMainWindow {
    Q_OBJECT
public:
    // trueCurrentDir: the program's folder ending in "/"; empty: the executable's folder.
    explicit TMain(const QString &trueCurrentDir = QString(), QWidget *parent = nullptr);
    ~TMain() override;

    QString TrueCurrentDir;
    bool GOOD = false;
    QString rr1, rr2, rr3, rr4, kk1, kk2, kk3, kk4;
    QString VSLang_Str;
    config::AppSettings Settings;

    // Start-up: builds the template menus (FormCreate) and runs the start-up sequence (FormShow). FormShow
    // returns false when the program must end (a message has been shown, or the login was cancelled).
    void FormCreate();
    bool FormShow();
    // The part of FormShow before the login: the configuration files, the connection, the database brought up to
    // date. False when the program must end (a message has been shown).
    bool connectDatabase();
    // Shows the window as this workstation's user left it (ui/windowmemory), or the first time at firstPlace() on
    // its screen.
    void showAtRememberedPlace();
    // The first place on a screen with this available area: the size that shows the orders list's columns and
    // some of its rows (within the area), centred.
    QRect firstPlace(const QRect &available);

    // Applies the rights to the menu items and the cash tab.
    void ApplyRights();
    static QString probel(const QString &text);

    // Orders tab.
    QTabWidget *tabs;
    QWidget *ordersTab, *cashTab;
    QLineEdit *orderNumberEdit; // "№ заказа"
    QLineEdit *barcodeEdit;     // "Шрих-код товара"
    QLineEdit *goodsNameEdit;   // "Название товара"
    QLineEdit *cardEdit;        // "Карта клиента"
    QLineEdit *clientEdit;      // "Клиент"
    QToolButton *pickGoodsButton, *pickClientButton, *findButton;
    QCheckBox *archivedCheck; // "Показать архивные"
    // The orders list: a window over its query, a few pages held; its count, anchors, header sort and the row stood
    // on are the list's own.
    PagedList *ordersList;
    PagedGrid *ordersGrid;
    PagedListModel *ZakazModel;
    static const QString &UnsortableHint; // a column the list cannot sort on was clicked
    QLabel *infoLabel;
    QToolButton *addOrderButton, *editOrderButton, *deleteOrderButton;
    QToolButton *archiveOrderButton; // "Убрать в архив", or "Достать из архива" when archived orders are shown
    QToolButton *exportButton, *letterButton, *refreshButton;
    QToolButton *handOutButton, *returnButton; // "Выдача", "Возврат" of the order under the cursor
    QLineEdit *counterScanEdit;                // "Скан": a unit's barcode opens its order's return or hand-out
    QCheckBox *autoRefreshCheck;
    QTimer *autoRefreshTimer;
    // The list's loaders: the count of the orders listed (the scroll range) with the change stamp, and beside it
    // the anchors of jumps (every page's last sort value and key) of the list shown.
    ListLoader *ordersCount;
    ListLoader *ordersAnchors;
    // Until the count of the list being read has come (and a read asked for after a change has run).
    // Also until the order the list was to stand on has been found by the anchors' read (or found not listed).
    void waitForOrders();
    // Until the anchors of jumps of the list shown have come (after waitForOrders; for tests and benchmarks).
    void waitForJumpAnchors();
    // Reads the list again with the filter and sort (the first page at once, the count in the background) and
    // stands on the order with this key, or on this row when it is not listed. False (the error shown, the list
    // shown left as it was) when the first page cannot be read.
    bool readOrders(const QVariant &key, int row);
    // readOrders in its two steps: the first page (false, the error shown, when it cannot be read), then the count
    // and anchors in the background and the order stood on.
    bool readFirstOrders();
    void startOrdersBackground(const QVariant &key, int row);
    // Runs the work once the orders list's background reads (the count and the anchors) have ended: at once when
    // none is running. Work given before that replaces the work waiting.
    void whenOrdersSettled(std::function<void()> work);
    // Stands on the listed order with this key, else on this row. An order beyond the rows read is placed when the
    // anchors' read of the list reaches it (the current row meanwhile: this row among the first ones, or the first).
    void standOn(const QVariant &key, int row);
    // "Перейти к заказу": stands on the order, reading the list first when the filter changed; false when the
    // order is not listed.
    bool locateOrder(int kodZak);
    QMenu *ordersGridMenu;
    // Cash tab: its widget, and its period pickers (the orders export's title shows them).
    TKassaTab *kassaTab;
    QDateTimeEdit *cashPeriodFrom, *cashPeriodTo;
    QMenu *cashTemplatesMenu; // the cash list's menu of documents printed from the cash templates

    // Menus.
    QMenu *orderTemplatesMenu;      // Сервис / Шаблоны документов / Заказы
    QMenu *cashTemplatesFolderMenu; // Сервис / Шаблоны документов / Касса
    QHash<QString, QAction *> MenuItems; // caption -> item, for the rights and for tests
    QStringList CashContextEntries() const;

    // Orders tab actions.
    void findOrders();
    void pickGoods();  // goods catalogue: the chosen name goes into the goods name filter
    void pickClient(); // clients catalogue: the chosen name goes into the client filter
    void refreshOrders();
    void toggleAutoRefresh();
    void autoRefreshTick();
    // The auto-refresh's work: reads the list again (and the cash list) only when something was written since it
    // was read (one query on the change log); otherwise only the colours that depend on the clock are computed
    // again. Returns whether a read started.
    bool refreshIfChanged();
    void sortOrders(int column);
    void showOrderContents(int row);
    void printOrder(); // "Печать" of the orders grid's menu: the print window for the current order
    void sendOrderDocuments(); // "Отправить клиенту": the print window for the documents to send as PDF
    void addOrder();
    void editOrder();
    void deleteOrder();
    void toggleOrderArchived();
    void exportOrders();
    void sendLetter();
    // The counter for the order under the cursor: its reserved units handed out, or its units on hire returned.
    void handOutOrder();
    void returnOrder();
    // The scan field's Enter: the order holding a unit of the scanned item on hire opens at its return, else one
    // holding it reserved at its hand-out; a code of nothing open is said in the status bar.
    void openCounterByScan();
    // Shows the refresh button and the auto-refresh box in the network mode.
    void setNetworkMode(bool network);
    // Brings the current order into view.
    void showOrders();
    // The archive button's caption for the selected order: "Достать из архива" for an archived one, "Убрать в
    // архив" otherwise (with no order listed, as the last search's "Показать архивные" says).
    void showArchiveAction();

signals:
    // The update check of the start-up has its answer (and has acted on it).
    void updateCheckFinished();

private:
    void openCounter(int kodZak, int row, counter::Mode mode);
    void buildMenus();
    void buildOrdersTab();
    void buildKassaTab();
    void addTemplateItems(const QString &folder, QMenu *menu, bool cash);
    void openTemplate(const QString &path);
    void startUpdateCheck();
    // After an order was changed or deleted: the list (read again when `read`) stands on the order with this key,
    // or, when the order is no longer listed, on the row that took its place `row` (the next order).
    void standOnOrder(int kodZak, int row, bool read);
    // The cash tab's list read again after an order operation changed cash rows.
    void refreshCash();
    void readOrdersLater(); // after a stored change: one read when the change's work is over
    void runIfOrdersSettled();
    QStringList m_cashContextEntries;
    std::function<void()> m_whenSettled; // whenOrdersSettled's work, waiting
    TDM::ZakazFilter m_shownFilter; // the filter of the list shown
    bool m_ordersStale = false; // a stored change waits for the list to be read again
    QDate m_listDay; // the day the list was read on (its due-today flags)
    TDM::ListStamp m_readStamp;  // the change stamp of the orders being read
    TDM::ListStamp m_shownStamp; // the change stamp of the orders shown
};

extern TMain *Main;
