#pragma once
#include <QDialog>

class DataGrid;
class DataSetModel;

// "Сведения об аренде товара": the order lines of one goods item (DM->ZakPoTov), newest rental start first.
// Read-only.
class THistZakTov : public QDialog {
    Q_OBJECT
public:
    explicit THistZakTov(QWidget *parent = nullptr);

    // Reopens DM->ZakPoTov for the goods item and shows the window modally. A database error is shown and the
    // window is not opened.
    static void Execute(QWidget *parent, int kodTov);

    DataGrid *rentalsGrid;
    DataSetModel *Model;
};
