#pragma once
#include "reportwindows/reportwindow.h"

class QDateEdit;
class QLineEdit;
class QToolButton;
class PopularityChart;

// "Отчёт о популярности услуг": service lines of the orders of a period grouped by service, most lines first,
// then most money; the top of the ranking drawn as bars beside the grid.
class TOtchPu : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchPu(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    struct Filter {
        reportwindows::Period period; // the order date
        QString nazv;
    };
    // DM's O_Pu: KODUSL, NAZV, CNT (number of lines, not their quantities), SM (money). Throws DbError.
    static void Open(DataSet &ds, const Filter &f);

    QDateEdit *periodFrom, *periodTo; // "Дата договора"
    QLineEdit *serviceEdit;           // "Услуга"
    QToolButton *pickServiceButton;
    QToolButton *serviceInfoButton;
    PopularityChart *chart;

    Filter filter() const;
    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickService();
};
