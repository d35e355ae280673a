#pragma once
#include "reportwindows/reportwindow.h"

class QDateEdit;
class QLineEdit;
class QRadioButton;
class QToolButton;
class PopularityChart;

// "Отчёт о популярности товаров": goods lines of the orders of a period grouped by goods item, most units first,
// then most money; the top of the ranking drawn as bars beside the grid.
class TOtchPt : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchPt(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    struct Filter {
        reportwindows::Period period; // the order date
        QString art, nazv;
        bool sale = false; // "Продажа": sold lines; "Аренда": reserved, on hire and returned lines
    };
    // DM's O_Pt: KODTOV, ART, NAZV, CNT (units), SM (money) in one grouped query. Throws DbError.
    static void Open(DataSet &ds, const Filter &f);

    QDateEdit *periodFrom, *periodTo; // "Дата договора"
    QLineEdit *goodsEdit;             // "Товар"
    QToolButton *pickGoodsButton;
    QLineEdit *articleEdit;           // "Артикул"
    QRadioButton *rentRadio;          // "Аренда"
    QRadioButton *saleRadio;          // "Продажа"
    QToolButton *goodsInfoButton;
    PopularityChart *chart;

    Filter filter() const;
    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickGoods();
};
