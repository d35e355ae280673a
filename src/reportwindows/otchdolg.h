#pragma once
#include "reportwindows/reportwindow.h"

class QLineEdit;
class QToolButton;

// "Отчёт о задолженности": every order, archived or not, whose client still owes money or has paid more than the
// total, or whose money deposits are still held by the shop; newest order number first.
class TOtchDolg : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchDolg(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    // DM's O_Dolg: the orders of the clients whose name holds the text (empty: every client). One query: the
    // deposit balance BALZAL comes from a grouped derived table of the cash rows. Calculated SUMPLAT (paid) and
    // BALANS (-SUMOST). Amounts compared in kopecks. Throws DbError.
    static void Define(DataSet &ds);
    static void Open(DataSet &ds, const QString &clientName);

    QLineEdit *clientEdit;           // "Клиент"
    QToolButton *pickClientButton;   // "..."
    QToolButton *goToOrderButton;    // "Перейти к заказу"
    QToolButton *clientInfoButton;   // "Показать информацию о клиенте"
    QToolButton *paymentButton;      // "Открыть окно оплаты"
    QToolButton *letterButton;       // "Отправить письмо"

    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickClient();
    // "Открыть окно оплаты": a new cash operation of the current order, preset to settle its balance (or its held
    // deposit); the report is read again afterwards.
    void openPayment();
    void sendLetter();
    reportwindows::LetterValues letterValues();
};
