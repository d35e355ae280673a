#pragma once
#include <QDateTime>
#include <QDialog>
#include <QVariant>

class DataGrid;
class DataSet;

// The goods and services of one order (DM->ZakTov and DM->ZakUsl, opened by the caller): read-only. Lines still
// reserved or on hire are marked: due back today underlined, overdue red. A double click opens the goods editor
// or the service card of the line.
class TfmInfoTovUsl : public QDialog {
    Q_OBJECT
public:
    explicit TfmInfoTovUsl(QWidget *parent = nullptr);

    // Shows the lines DM->ZakTov and DM->ZakUsl hold, modally.
    static void Execute(QWidget *parent);

    // The look of a goods line for a role (Qt::FontRole, Qt::ForegroundRole) in a column, at the moment `now`:
    // lines in state 1 or 2 whose PERDO lies on now's calendar day have their period cells underlined; those whose
    // PERDO is before now are red in every cell. Invalid QVariant: the default look.
    enum GoodsColumn { GoodsName, PeriodFrom, PeriodTo, GoodsSum, GoodsState };
    static QVariant goodsLineStyle(int tip, const QDateTime &perdo, int column, int role, const QDateTime &now);

    // Shows the datasets' rows again.
    void showLines();
    // Double click on a goods row: the goods editor of its item; on a service row: the service card.
    void openGoods();
    void openService();

    DataGrid *goodsGrid;    // "Оборудование в прокате (двойной клик откроет карточку товара)"
    DataGrid *servicesGrid; // "Дополнительные услуги (двойной клик откроет карточку услуги)"
};
