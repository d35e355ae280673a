/*
 * Lists the storage places of DM->Hran in a grid with add, edit, delete and refresh buttons. Add
 * and delete pass the StoragePlacesChange right to the TListWindow helpers, while edit opens
 * TMestHranRec on the current row through editWith. Execute hands the dataset's reopening to run.
 * When the window was shown, Execute reads the key of whichever row the dataset stands on after
 * the modal loop ends.
 */
#include "catalogues/mesthran.h"

#include "catalogues/mesthranrec.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/datagrid.h"

#include <QPushButton>
#include <QVBoxLayout>

TMestHran::TMestHran(QWidget *parent) : TListWindow(QStringLiteral("Справочник мест хранения"), parent)
{
    using F = DataSetModel::Format;
    placesGrid = makeGrid(DM->Hran, {{"Название", "NAZV", 200, F::Text}, {"Описание", "PRIM", 300, F::Text}},
                          QStringLiteral("Места хранения"));
    HranModel = placesGrid->dataModel();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(placesGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, makeRefreshButton()}));
    resize(600, 420);
    connectRows(&TMestHran::addPlace, &TMestHran::editPlace, &TMestHran::deletePlace);
    setTabChain({placesGrid, addButton, editButton, deleteButton, refreshButton});
}

int TMestHran::Execute(QWidget *parent, const QString &fromMod)
{
    TMestHran w(parent);
    w.From_Mod = fromMod;
    // run takes the opening step as a lambda, and has_value tells whether the window got shown at
    // all.
    const bool shown = w.run([] {
                            DM->Hran.close();
                            DM->Hran.open();
                        })
                           .has_value();
    // CurrentKey is read only after the window has closed, so it reflects the row the operator
    // left current.
    return shown ? CurrentKey() : 0;
}

int TMestHran::CurrentKey()
{
    // An empty dataset gives 0 instead of reading KOD from a row that does not exist.
    return DM->Hran.isEmpty() ? 0 : DM->Hran.field("KOD").toInt();
}

void TMestHran::addPlace()
{
    addWith(Session::rights().StoragePlacesChange(), &TMestHranRec::NewPlace);
}

void TMestHran::editPlace()
{
    editWith(&TMestHranRec::LoadPlace);
}

void TMestHran::deletePlace()
{
    // Goods stored there keep the key and show no place name.
    deleteCurrent({Session::rights().StoragePlacesChange(), QStringLiteral("Вы действительно хотите удалить запись?"),
                   {},
                   [](int kod) {
                       // The delete runs as its own database unit and the lambda returns an empty
                       // QString.
                       DM->runUnit([&] { DM->Hran.deleteRecord(kod); });
                       return QString();
                   },
                   {}});
}
