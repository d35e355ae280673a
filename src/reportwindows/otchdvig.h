#pragma once
#include "reportwindows/reportwindow.h"

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLineEdit;
class QToolButton;

// "Отчёт о движении товаров": goods lines of the orders of a period by their state, optionally limited to a
// rental period.
class TOtchDvig : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchDvig(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    struct Filter {
        reportwindows::Period period;       // the order date
        bool rentalOn = false;
        reportwindows::Period rental;       // the line's rental: from its start to its end
        QString strihkod, nazv;
        bool states[4] = {true, true, true, true}; // "Резерв", "Прокат", "Возвращён", "Продан"
    };
    // DM's O_Dvig with the calculated SOST (state name). Throws DbError.
    static void Define(DataSet &ds);
    static void Open(DataSet &ds, const Filter &f);

    QDateEdit *periodFrom, *periodTo;   // "Дата договора"
    QLineEdit *barcodeEdit;             // "Штрих-код"
    QLineEdit *goodsEdit;               // "Название товара"
    QToolButton *pickGoodsButton;
    QGroupBox *rentalGroup;             // "Период проката"
    QCheckBox *rentalCheck;             // switches the rental period on
    QDateEdit *rentalFrom, *rentalTo;
    QCheckBox *reservedCheck, *rentedCheck, *returnedCheck, *soldCheck;
    QToolButton *goToOrderButton, *clientInfoButton, *goodsInfoButton;

    Filter filter() const;
    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickGoods();
};
