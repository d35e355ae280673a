#include "catalogues/mesthran.h"

#include "core/session.h"
#include "catalogues/mesthranrec.h"
#include "data/dm.h"
#include "ui/datagrid.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TMestHran::TMestHran(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справочник мест хранения"));
    using F = DataSetModel::Format;
    placesGrid = new DataGrid(DM->Hran, {{"Название", "NAZV", 200, F::Text}, {"Описание", "PRIM", 300, F::Text}},
                              QStringLiteral("Места хранения"), this);
    HranModel = placesGrid->dataModel();

    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, editButton, deleteButton, refreshButton})
        bar->addWidget(b);
    bar->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(placesGrid, 1);
    lay->addLayout(bar);
    resize(600, 420);

    connect(addButton, &QPushButton::clicked, this, &TMestHran::addPlace);
    connect(editButton, &QPushButton::clicked, this, &TMestHran::editPlace);
    connect(deleteButton, &QPushButton::clicked, this, &TMestHran::deletePlace);
    connect(refreshButton, &QPushButton::clicked, this, &TMestHran::refreshList);
    connect(placesGrid, &DataGrid::openRow, this, &TMestHran::editPlace);

    const QList<QWidget *> order = {placesGrid, addButton, editButton, deleteButton, refreshButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

int TMestHran::Execute(QWidget *parent, const QString &fromMod)
{
    try {
        DM->Hran.close();
        DM->Hran.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    TMestHran w(parent);
    w.From_Mod = fromMod;
    w.showList();
    ModalRunner::exec(&w);
    return CurrentKey();
}

int TMestHran::CurrentKey()
{
    return DM->Hran.isEmpty() ? 0 : DM->Hran.field("KOD").toInt();
}

void TMestHran::showList()
{
    placesGrid->showRows();
}

void TMestHran::addPlace()
{
    if (!Messages::CheckRight(Session::rights().StoragePlacesChange()))
        return;
    TMestHranRec rec(this);
    listwindow::edit(rec, [&] { rec.NewPlace(); }, placesGrid);
}

void TMestHran::editPlace()
{
    if (DM->Hran.isEmpty())
        return;
    TMestHranRec rec(this);
    listwindow::edit(rec, [&] { rec.LoadPlace(); }, placesGrid);
}

void TMestHran::deletePlace()
{
    if (!Messages::CheckRight(Session::rights().StoragePlacesChange()))
        return;
    if (DM->Hran.isEmpty())
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    // Goods stored there keep the key and show no place name.
    try {
        DM->runUnit([&] {
            DM->Hran.deleteRecord(DM->Hran.field("KOD"));
        });
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    listwindow::refresh(placesGrid);
}

void TMestHran::refreshList()
{
    listwindow::refresh(placesGrid);
}
