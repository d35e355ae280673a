#pragma once
#include "ui/datagrid.h"
#include "core/config.h"
#include "core/rights.h"

#include <QMainWindow>
#include <QPointer>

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

class DataSetModel;

// The main window: menus, the orders tab and the cash tab.
class TMain : public QMainWindow {
    Q_OBJECT
public:
    // trueCurrentDir: the program's folder ending in "/"; empty: the executable's folder.
    explicit TMain(const QString &trueCurrentDir = QString(), QWidget *parent = nullptr);
    ~TMain() override;

    QString TrueCurrentDir;
    bool GOOD = false;
    TPRAVA Prv;
    QString rr1, rr2, rr3, rr4, kk1, kk2, kk3, kk4;
    QString VSLang_Str;
    config::AppSettings Settings;

    // Start-up: builds the template menus (FormCreate) and runs the start-up sequence (FormShow). FormShow
    // returns false when the program must end (a message has been shown, or the login was cancelled).
    void FormCreate();
    bool FormShow();

    // Applies the rights to the menu items and the cash tab.
    void ApplyRights();
    static QString probel(const QString &text);

    // Orders tab.
    QTabWidget *PageControl1;
    QWidget *TabOrders, *TabKassa;
    QLineEdit *e1, *e2, *e3, *e4, *e5;
    QToolButton *BitBtn13, *BitBtn14, *BitBtn6;
    QCheckBox *chb1;
    DataGrid *dbg1;
    DataSetModel *ZakazModel;
    QLabel *InfoLabel;
    QToolButton *b1, *b2, *b3, *b4, *b5, *b6, *RefreshButton;
    QCheckBox *AutoRefreshCheckBox;
    QTimer *Timer2;
    QMenu *dbg1Popup;
    // Cash tab (its list comes with the cash window work); the period pickers hold the default filter.
    QDateTimeEdit *d1, *d2;
    QMenu *PopupMenu4;

    // Menus.
    QMenu *N31; // Сервис / Шаблоны документов / Заказы
    QMenu *R1;  // Сервис / Шаблоны документов / Касса
    QHash<QString, QAction *> MenuItems; // caption -> item, for the rights and for tests
    QStringList CashContextEntries() const;

    // Handlers.
    void BitBtn6Click();   // "Найти"
    void BitBtn13Click();  // goods lookup
    void BitBtn14Click();  // client lookup
    void RefreshButtonClick();
    void AutoRefreshCheckBoxClick();
    void Timer2Timer();
    void dbg1TitleClick(int column);
    void dbg1IndicatorClick(int row);
    void dbg1DblClick();
    void b1Click();
    void b2Click();
    void b3Click();
    void b4Click();
    void b5Click();
    void b6Click();
    // Shows the refresh button and the auto-refresh box in the network mode.
    void SetNetworkMode(bool network);
    // Reloads the grid from DM.ZakazCDS keeping the selected order.
    void ShowOrders();

private:
    void buildMenus();
    void buildOrdersTab();
    void buildKassaTab();
    void addTemplateItems(const QString &folder, QMenu *menu, bool cash);
    void openTemplate(const QString &path);
    void startUpdateCheck();
    QStringList m_cashContextEntries;
};

extern TMain *Main;
