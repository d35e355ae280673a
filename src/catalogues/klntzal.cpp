/*
 * Shows one client's unreturned item deposits, read-only. Execute reopens DM->ZakKlntZal with the
 * client's key and builds the window only when that succeeds. The window's model then reads the
 * already open dataset through four columns.
 */
#include "catalogues/klntzal.h"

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
    // The model sits on the dataset as Execute left it open. Each column pairs a header with a
    // field name, a width in pixels and a display format.
    Model = new DataSetModel(DM->ZakKlntZal,
                             {{"№ заказа", "NUM", 70, F::Integer},
                              {"Дата заказа", "DAT", 90, F::Date},
                              {"Залог", "ZAL", 180, F::Text},
                              {"Описание", "ZALPRIM", 260, F::Text}},
                             this);
    depositsGrid = new QTableView(this);
    depositsGrid->setAccessibleName(windowTitle());
    depositsGrid->setModel(Model);
    depositsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    depositsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    depositsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    depositsGrid->setWordWrap(false);
    // Widths come from the model's own column list, so grid and model stay in step. The stretched
    // last section then takes any width left over.
    for (int i = 0; i < Model->columns().size(); ++i)
        depositsGrid->setColumnWidth(i, Model->columns()[i].width);
    depositsGrid->horizontalHeader()->setStretchLastSection(true);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(depositsGrid);
    resize(660, 320);
}

void TKlntZal::Execute(QWidget *parent, int klKod)
{
    try {
        // The dataset is closed before the KLKOD parameter is set so the open reads this client's
        // rows. On a DbError the window is never built.
        DM->ZakKlntZal.close();
        DM->ZakKlntZal.setParam("KLKOD", klKod);
        DM->ZakKlntZal.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // The window lives on the stack; it is destroyed when ModalRunner::exec returns.
    TKlntZal w(parent);
    ModalRunner::exec(&w);
}
