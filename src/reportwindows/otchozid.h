#pragma once
#include "core/smtp.h"
#include "reportwindows/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QLineEdit;
class QToolButton;

// "Отчёт об ожидаемых возвратах": goods on hire whose rental ends in the period (or, with "Только просроченные",
// everything overdue now), with how long each is overdue.
class TOtchOzid : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchOzid(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    struct Filter {
        reportwindows::Period period;
        QString strihkod, nazv;
        bool overdueOnly = false; // rental ended before now, whatever the period's start
    };
    // DM's O_Ozid with the calculated PROSR. Throws DbError.
    static void Define(DataSet &ds);
    static void Open(DataSet &ds, const Filter &f);
    // Overdue time at `now` of a rental ending at perdo: "3д. 2ч.", empty when not overdue.
    static QString Prosr(const QDateTime &perdo, const QDateTime &now);

    QDateEdit *periodFrom, *periodTo; // "Период" с / по
    QLineEdit *barcodeEdit;           // "Шрих-код товара"
    QLineEdit *goodsEdit;             // "Название товара"
    QToolButton *pickGoodsButton;     // "..."
    QCheckBox *overdueCheck;          // "Только" просроченные
    QToolButton *goToOrderButton, *clientInfoButton, *goodsInfoButton, *letterButton;
    QToolButton *remindButton; // "Напомнить всем": enabled when the report holds overdue lines only
    QCheckBox *attachContractCheck; // "Приложить договор (PDF)": each reminder carries the contracts of its orders

    // Extra CA bundle for the mail server (ca_file of the program's settings).
    smtp::Options mailOptions;

    Filter filter() const;
    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickGoods();
    void sendLetter();
    // The letter of the current row's client: the client's goods of this report, in the report's order.
    reportwindows::LetterValues letterValues();
    // "Напомнить всем": a template picked, one letter per client of the report (reminders.h), sent one after
    // another under a progress dialog with "Отмена", then the result list. Refused with a message while another
    // workstation's run goes on.
    void remindAll();

private:
    bool m_overdueFormed = false; // the rows shown were read with "Только просроченные"
    bool m_formingOverdue = false; // the read running is one with "Только просроченные"
};
