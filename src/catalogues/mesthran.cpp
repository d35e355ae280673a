#include "catalogues/mesthran.h"

#include "app/main.h"
#include "catalogues/mesthranrec.h"
#include "data/dm.h"
#include "ui/datagrid.h"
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
    dbg1 = new DataGrid(DM->Hran, {{"Название", "NAZV", 200, F::Text}, {"Описание", "PRIM", 300, F::Text}},
                        QStringLiteral("Места хранения"), this);
    HranModel = dbg1->dataModel();

    BitBtn1 = ui::button(QStringLiteral("Добавить"), this);
    BitBtn2 = ui::button(QStringLiteral("Редактировать"), this);
    BitBtn3 = ui::button(QStringLiteral("Удалить"), this);
    BitBtn4 = ui::button(QStringLiteral("Обновить данные"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn4})
        bar->addWidget(b);
    bar->addStretch();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(dbg1, 1);
    lay->addLayout(bar);
    resize(600, 420);

    connect(BitBtn1, &QPushButton::clicked, this, &TMestHran::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TMestHran::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TMestHran::BitBtn3Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TMestHran::BitBtn4Click);
    connect(dbg1, &DataGrid::openRow, this, &TMestHran::dbg1DblClick);

    const QList<QWidget *> order = {dbg1, BitBtn1, BitBtn2, BitBtn3, BitBtn4};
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
    w.ShowList();
    ModalRunner::exec(&w);
    return CurrentKey();
}

int TMestHran::CurrentKey()
{
    return DM->Hran.isEmpty() ? 0 : DM->Hran.field("KOD").toInt();
}

void TMestHran::ShowList()
{
    dbg1->showRows();
}

void TMestHran::BitBtn1Click()
{
    if (!Messages::CheckRight(Main->Prv.StoragePlacesChange()))
        return;
    TMestHranRec rec(this);
    rec.NewPlace();
    ModalRunner::exec(&rec);
    ShowList();
}

void TMestHran::BitBtn2Click()
{
    if (DM->Hran.isEmpty())
        return;
    TMestHranRec rec(this);
    rec.LoadPlace();
    ModalRunner::exec(&rec);
    ShowList();
}

void TMestHran::BitBtn3Click()
{
    if (!Messages::CheckRight(Main->Prv.StoragePlacesChange()))
        return;
    if (DM->Hran.isEmpty())
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить запись?"), QStringLiteral("Внимание")))
        return;
    // Goods stored there keep the key and show no place name.
    try {
        auto tr = DM->transaction();
        DM->Hran.deleteRecord(DM->Hran.field("KOD"));
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    try {
        DM->Hran.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TMestHran::BitBtn4Click()
{
    try {
        ui::BusyCursor busy;
        DM->Hran.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}
