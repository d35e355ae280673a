#pragma once
#include "reportwindows/reportwindow.h"

class QCheckBox;
class QLineEdit;
class QToolButton;

// "Отчёт о мат. залоге": the document deposits that orders hold or have returned.
class TOtchZal : public TReportWindow {
    Q_OBJECT
public:
    explicit TOtchZal(QWidget *parent = nullptr);
    static int Execute(QWidget *parent);

    struct Filter {
        QString client, kind, deposit; // "Клиент", "Вид залога", "Залог"
        bool held = true, returned = false;
    };
    // DM's O_Zal with the calculated SOST ("В наличии" / "Возвращён"). Throws DbError.
    static void Define(DataSet &ds);
    static void Open(DataSet &ds, const Filter &f);

    QLineEdit *clientEdit;
    QToolButton *pickClientButton;
    QLineEdit *kindEdit;
    QLineEdit *depositEdit;
    QCheckBox *heldCheck;     // "В наличии"
    QCheckBox *returnedCheck; // "Возвращён"
    QToolButton *goToOrderButton, *clientInfoButton;

    Filter filter() const;
    bool find() override;
    void resetFilters() override;
    void exportReport() override;
    void pickClient();
};
