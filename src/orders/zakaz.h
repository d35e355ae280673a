#pragma once
#include "orders/ordereditor.h"
#include "orders/zakusl.h"
#include "ui/pickbar.h"
#include "ui/widgets.h"

#include <QDialog>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTabWidget;
class QTimeEdit;
class ScanDetector;
class HistoryView;
class TSentLetterView;

// "Заказ": the modal editor of one order. The order and its rules are an OrderEditor, which holds the whole order
// in memory and writes it in one unit on "Принять"; "Отмена" or the close box leave the database as it was. This
// window shows it, passes it what the operator types and asks its questions through Messages. The goods-line,
// service-line and cash windows edit single entries of the in-memory order.
class TZakaz : public QDialog, private OrderEditor::Operator {
    Q_OBJECT
public:
    explicit TZakaz(QWidget *parent = nullptr);

    // Opens the editor for a new order; the saved order's key, 0 when it was not saved.
    static int NewOrder(QWidget *parent);
    // Takes the open-order lock (asking when another editor holds it), loads the order, runs the editor, releases
    // this editor's lock; true when it was saved.
    static bool EditOrder(QWidget *parent, int kodZak);

    // Presets: a new order (takes a number from ZAKAZ_ID) or a loaded one. Throw DbError.
    void OpenNew();
    void OpenOrder(const ordersave::EditedOrder &loaded);
    // What happens when the window is shown (Loaded, the payment sort reset), then the window modally.
    int run();

    // Shows the editor's footer: the totals, the header span and the deposit advice; then the client's accumulated
    // discount is refreshed in the database (SkidRefresh).
    void CalcSum();
    // Sorts the cash entries by the remembered column and direction and redraws the payments grid.
    void SortRefresh();
    // A click on the payments grid's header cell.
    void sortPayments(int column);

private:
    // The order and its rules; declared before the names below that refer into it.
    OrderEditor m_editor{*this};

public:
    // The editor's in-memory order with its given names: KLNT is order.KLNT, ZAK/USL/KASSA are
    // order.order.goods/services/cash.
    ordersave::EditedOrder &order = m_editor.order;
    bool &INS = m_editor.INS;
    bool m_counterSaved = false;
    bool Loaded = false;  // the window is shown: the general operation and the period act on the lines
    bool CalcNow = false; // the editor itself sets the period fields from the lines
    int KZ = 0;
    // The order was saved here, or by the counter opened from here.
    bool saved() const { return m_editor.saved() || m_counterSaved; }
    int savedKey() const { return m_editor.savedKey(); }

    // Header
    QLineEdit *numberEdit;        // "№ заказа"
    QDateEdit *orderDate;         // "Дата"
    QTimeEdit *orderTime;         // "Время"
    QRadioButton *reserveRadio;   // "Резервирование"
    QRadioButton *hireRadio;      // "Прокат"
    QRadioButton *returnRadio;    // "Возврат из проката"
    QRadioButton *saleRadio;      // "Продажа"
    QCheckBox *archiveCheck;      // "Архив"
    QDateEdit *periodFromDate;    // "Общие сроки аренды"
    QTimeEdit *periodFromTime;
    QDateEdit *periodToDate;      // "по"
    QTimeEdit *periodToTime;
    QSpinBox *daysSpin;           // "Дней"
    QSpinBox *hoursSpin;          // "Часов"
    QSpinBox *minutesSpin;        // "Минут"
    QPushButton *applyToAllButton; // "Изменить для всех строк"
    // "Информация о клиенте"
    QLineEdit *cardEdit;          // "Код карты"
    QLineEdit *nameEdit;          // "ФИО"
    QLineEdit *addressEdit;       // "Адрес"
    QLineEdit *phoneEdit;         // "Телефон"
    ui::ValueLabel *discountLabel; // "Индивидуальная скидка клиента: N %"
    QLabel *blacklistLabel;       // shown for a client in the blacklist
    QPushButton *chooseClientButton; // "Выбрать клиента"
    QPushButton *clientInfoButton;   // "Инфо о клиенте"
    // "История": the order's history, read when the tab is shown.
    HistoryView *historyView;
    void showHistory();
    // Tabs "Аренда" and "Платежи"
    QTabWidget *tabs;
    TSentLetterView *sentLetters; // "Письма": the letters sent to the client with documents
    QTableWidget *goodsGrid;
    QPushButton *addGoodsButton, *editGoodsButton, *deleteGoodsButton;
    QMenu *goodsGridMenu;         // "Товарный чек", "Товарный чек (PDF)"
    QTableWidget *servicesGrid;
    QPushButton *addServiceButton, *editServiceButton, *deleteServiceButton;
    QTableWidget *paymentsGrid;
    QPushButton *addPaymentButton, *editPaymentButton, *deletePaymentButton;
    // Footer
    QLineEdit *totalEdit;         // "Общая сумма:"
    QLineEdit *toPayEdit;         // "Нужно оплатить:"
    QPushButton *payButton;       // "Оплата"
    QGroupBox *depositGroup;      // caption: the deposit advice
    QLineEdit *depositSumEdit;    // "Сумма залога"
    QRadioButton *depositTakenRadio, *depositReturnedRadio;         // "Взят" / "Отдан"
    QLineEdit *itemDepositEdit;   // "Вещевой залог"
    QLineEdit *itemDepositNoteEdit; // its note
    QRadioButton *itemDepositTakenRadio, *itemDepositReturnedRadio; // "Взят" / "Отдан"
    QPushButton *handOutButton;   // "Выдача": the counter for the stored order's reserved units
    QPushButton *returnButton;    // "Возврат": the counter for its units on hire
    QPushButton *saveButton;      // "Принять"
    QPushButton *cancelButton;    // "Отмена"
    // Scanning: a scanned code adds its goods item (see OrderEditor::scanGoods); the outcome in the status line.
    ScanDetector *scanDetector;
    ui::ValueLabel *scanStatus;

    // Client block
    void chooseClient();
    bool takeClient(const pick::Row &row);
    void showClientInfo();
    // Lines and payments
    void addGoods();
    void editGoods();
    void deleteGoods();
    // A scanned code: a goods line added or raised, or the sound and the reason in the status line.
    void scanGoods(const QString &code);
    // "Товарный чек" of the goods grid's menu: the goods receipt of the selected line; "Товарный чек (PDF)" as PDF.
    void printGoodsReceipt(bool asPdf = false);
    void addService();
    void editService();
    void deleteService();
    void addPayment();
    void pay();
    void editPayment();
    void deletePayment();
    // Order-wide operations on the goods lines
    void changeAllStatus(int tip);
    void applyPeriodToAll();
    // "Принять": the editor's checks, questions and save with what the window shows.
    void saveOrder();
    // The counter on the stored order (this window holds its lock); unsaved changes here are given up after the
    // question, and the window shows the order as the counter saved it.
    void handOutGoods();
    void returnGoods();
    void reopenAfterCounter();

    // The general operation chosen, 1..4.
    int generalOperation() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // OrderEditor::Operator: through Messages and the cash window.
    bool ask(const QString &question) override;
    void warn(const QString &text) override;
    void error(const QString &text) override;
    void inform(const QString &text) override;
    bool bookCash(OrderEditor::CashStep step) override;
    bool resolveConflicts(QVector<orderchanges::Difference> &differences) override;
    OrderEditor::Form form() const;

    // What the service-line dialog gets from this order.
    TZakUsl::Context serviceContext(bool newLine) const;
    void buildHeader(class QVBoxLayout *top);
    void buildClient(QVBoxLayout *top);
    void buildTabs(QVBoxLayout *top);
    void buildHistoryTab();
    void buildFooter(QVBoxLayout *top);
    QWidget *gridBox(QTableWidget *grid, QPushButton *&add, QPushButton *&edit, QPushButton *&del);
    void connectSignals();

    void showHeader();
    void showClient();
    void showDeposits();
    void showGoods();
    void showServices();
    void showPayments();
    void periodDatesChanged();
    void periodPartsChanged();
    void setPeriodQuietly(const QDateTime &from, const QDateTime &to);
    QDateTime periodStart() const;
    QDateTime periodEnd() const;
    int currentRow(QTableWidget *grid, int count) const;
    void editGoodsLine(int index);
    void editServiceLine(int index);
    void deleteEntry(OrderEditor::Entries kind, QTableWidget *grid);
    int runCash(int preset, int entry = -1);

    bool m_quiet = false;          // the editor itself sets the period fields
};
