/*
 * Lists, read-only, the rows of the shared ZakKlntZal dataset for one client: order number, order
 * date, deposit and its description. Execute reopens that dataset with the client key before the
 * dialog is built, so the constructor's model wraps rows that are already fetched. A database
 * error there is shown and no window opens.
 */
#include "orders/klntzal.h"

#include "data/dm.h"
#include "ui/datasetmodel.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

TKlntZal::TKlntZal(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Невозвращённые мат. залоги"));
    using F = DataSetModel::Format;
    // The model reads DM->ZakKlntZal as it stands. Each column spec gives a heading, the dataset
    // field, a width in pixels and a display format.
    Model = new DataSetModel(DM->ZakKlntZal,
                             {{"№ заказа", "NUM", 70, F::Integer},
                              {"Дата заказа", "DAT", 90, F::Date},
                              {"Залог", "ZAL", 180, F::Text},
                              {"Описание", "ZALPRIM", 260, F::Text}},
                             this);
    dbg1 = new QTableView(this);
    dbg1->setAccessibleName(windowTitle());
    dbg1->setModel(Model);
    dbg1->setSelectionBehavior(QAbstractItemView::SelectRows);
    dbg1->setSelectionMode(QAbstractItemView::SingleSelection);
    dbg1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbg1->setWordWrap(false);
    // Widths come from the same column specs as the model, so grid and model stay in step. The
    // stretched last section can still widen the last column past its width.
    for (int i = 0; i < Model->columns().size(); ++i)
        dbg1->setColumnWidth(i, Model->columns()[i].width);
    dbg1->horizontalHeader()->setStretchLastSection(true);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(dbg1);
    resize(660, 320);
}

void TKlntZal::Execute(QWidget *parent, int klKod)
{
    try {
        // The dataset is closed before KLKOD is set and opened after it, so the open fetches the
        // rows of klKod.
        DM->ZakKlntZal.close();
        DM->ZakKlntZal.setParam("KLKOD", klKod);
        DM->ZakKlntZal.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    TKlntZal w(parent);
    ModalRunner::exec(&w);
}
