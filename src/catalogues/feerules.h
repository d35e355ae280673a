#pragma once
#include "data/dataset.h"
#include "ui/listwindow.h"

class DataGrid;
class DataSetModel;

// "Правила просрочки": the shop's late-fee rules (FEERULE) with add, edit and delete. Viewing needs any discounts
// right (SNS), changing the right to change discounts. The list's dataset belongs to the window.
class TFeeRules : public TListWindow {
    Q_OBJECT
public:
    explicit TFeeRules(QWidget *parent = nullptr);

    // From the main menu: refused without the discounts right, else the list read and shown modally.
    static void Execute(QWidget *parent);

    DataSet Rules;
    DataGrid *rulesGrid;
    DataSetModel *RulesModel;

    void addRule();
    // The editor on the current row (also Enter or a double click on the grid).
    void editRule();
    void deleteRule();
};
