#pragma once
#include "reportwindows/reportwindow.h"

class QDateEdit;
class QLineEdit;
class QToolButton;

// "Отчёт о выполненных услугах": the service lines dated in a period.
class TOtchUsl : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchUsl(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    struct Filter {
        reportwindows::Period period; // the service line's date
        QString service, client;
    };
    // DM's O_Usl with the calculated ZAKNAZV ("Заказ №12 от 05.03.2024"). Throws DbError.
    static void Define(DataSet &ds);
    static void Open(DataSet &ds, const Filter &f);

    QDateEdit *periodFrom, *periodTo; // "За период"
    QLineEdit *clientEdit;            // "Клиент"
    QToolButton *pickClientButton;
    QLineEdit *serviceEdit;           // "Услуга"
    QToolButton *pickServiceButton;
    QToolButton *goToOrderButton, *clientInfoButton, *serviceInfoButton;

    Filter filter() const;
    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickClient();
    void pickService();
};
