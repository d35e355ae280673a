/*
 * Shows the order lines recorded for one goods item in a read-only grid, read through the shared
 * dataset DM->ZakPoTov. Execute reopens that dataset with the item's key before it builds the
 * window, so the grid's model already has its rows when showRows is called. When the reopen fails,
 * the error is shown and no window is created.
 */
#include "catalogues/histzaktov.h"

#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QVBoxLayout>

THistZakTov::THistZakTov(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Сведения об аренде товара"));
    using F = DataSetModel::Format;
    rentalsGrid = new DataGrid(DM->ZakPoTov,
                               {{"№ заказа", "NUM", 70, F::Integer},
                                {"Дата заказа", "DAT", 90, F::Date},
                                {"Аренда с", "PEROT", 120, F::DateTime},
                                {"Аренда по", "PERDO", 120, F::DateTime},
                                {"Клиент", "NAME", 220, F::Text},
                                {"Комментарий", "Komment", 130, F::Text}},
                               windowTitle(), this);
    Model = rentalsGrid->dataModel();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(rentalsGrid);
    resize(800, 360);
}

void THistZakTov::Execute(QWidget *parent, int kodTov)
{
    try {
        // The dataset is closed before its parameter changes, so open() reads it again for this
        // item rather than keeping the rows of the item shown last.
        DM->ZakPoTov.close();
        DM->ZakPoTov.setParam("KODTOV", kodTov);
        DM->ZakPoTov.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // The window is built only after the dataset is open, so the grid created in the constructor
    // takes the rows just read.
    THistZakTov w(parent);
    w.rentalsGrid->showRows();
    ModalRunner::exec(&w);
}
