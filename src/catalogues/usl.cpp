#include "catalogues/usl.h"

#include "core/session.h"
#include "catalogues/uslrec.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TUsl::TUsl(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справочник услуг"));

    categoryCombo = new QComboBox(this);
    categoryCombo->setMinimumWidth(220);
    findButton = ui::button(QStringLiteral("Найти"), this);
    findButton->setDefault(true);
    refreshButton = ui::button(QStringLiteral("Обновить данные"), this);
    auto *search = new QHBoxLayout;
    search->addWidget(ui::label(QStringLiteral("Категория"), categoryCombo, this));
    search->addWidget(categoryCombo, 1);
    search->addWidget(findButton);
    search->addWidget(refreshButton);
    search->addStretch();

    using F = DataSetModel::Format;
    servicesGrid = new DataGrid(DM->Usl,
                                {{"Услуга", "NAZV", 260, F::Text}, {"Цена", "CENA", 90, F::Money}, {"Описание", "OPIS", 300, F::Text}},
                                QStringLiteral("Услуги"), this);
    UslModel = servicesGrid->dataModel();

    addButton = ui::button(QStringLiteral("Добавить"), this);
    editButton = ui::button(QStringLiteral("Редактировать"), this);
    deleteButton = ui::button(QStringLiteral("Удалить"), this);
    exportButton = ui::button(QStringLiteral("Вывод отчёта"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {addButton, editButton, deleteButton, exportButton})
        bar->addWidget(b);
    bar->addStretch();

    pickBar = new PickBar(this);
    chooseButton = pickBar->button();
    pickBar->setSource([] { return pick::currentRow(DM->Usl); });
    connect(pickBar, &PickBar::picked, this, &QDialog::accept);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(search);
    lay->addWidget(servicesGrid, 1);
    lay->addLayout(bar);
    lay->addWidget(pickBar);
    resize(760, 500);

    connect(findButton, &QPushButton::clicked, this, &TUsl::findServices);
    connect(refreshButton, &QPushButton::clicked, this, &TUsl::refreshList);
    connect(addButton, &QPushButton::clicked, this, &TUsl::addService);
    connect(editButton, &QPushButton::clicked, this, &TUsl::editService);
    connect(deleteButton, &QPushButton::clicked, this, &TUsl::deleteService);
    connect(exportButton, &QPushButton::clicked, this, &TUsl::exportList);
    connect(servicesGrid, &DataGrid::openRow, this, &TUsl::editService);

    const QList<QWidget *> order = {categoryCombo, findButton, refreshButton, servicesGrid, addButton,
                                    editButton, deleteButton, exportButton, chooseButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

void TUsl::OpenServices(const QVariant &kodKat)
{
    // "Все" lists every service (whatever its category key); one category is both ends of the key range.
    DM->Usl.close();
    DM->Usl.setParam("ALLKAT", kodKat.isValid() ? 0 : 1);
    DM->Usl.setParam("KK1", kodKat.isValid() ? kodKat.toInt() : 0);
    DM->Usl.setParam("KK2", kodKat.isValid() ? kodKat.toInt() : 9999);
    DM->Usl.open();
}

int TUsl::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    TUsl w(parent);
    try {
        OpenServices();
        w.FillCategories();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    w.SetPickMode(fromMod, std::move(receiver));
    w.showList();
    return ModalRunner::exec(&w);
}

bool TUsl::EditService(QWidget *parent, int kod)
{
    try {
        OpenServices();
        if (!DM->Usl.locate("KOD", kod))
            return false;
        TUslRec rec(parent);
        rec.LoadService();
        ModalRunner::exec(&rec);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    return true;
}

void TUsl::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    pickBar->setMode(fromMod, std::move(receiver));
}

void TUsl::FillCategories()
{
    const auto rows = DM->select("select KOD, NAZV from KATUSL order by NAZV");
    categoryCombo->clear();
    SL_K.clear();
    categoryCombo->addItem(QStringLiteral("Все"));
    for (const QVariantList &r : rows) {
        categoryCombo->addItem(r[1].toString());
        SL_K << r[0].toString();
    }
    categoryCombo->setCurrentIndex(0);
}

void TUsl::showList()
{
    servicesGrid->showRows();
}

void TUsl::findServices()
{
    const int i = categoryCombo->currentIndex();
    const QVariant kodKat = i <= 0 || i - 1 >= SL_K.size() ? QVariant() : QVariant(SL_K[i - 1].toInt());
    listwindow::read(servicesGrid, [&] { OpenServices(kodKat); });
}

void TUsl::refreshList()
{
    listwindow::refresh(servicesGrid);
}

void TUsl::addService()
{
    if (!Messages::CheckRight(Session::rights().ServicesChange()))
        return;
    TUslRec rec(this);
    listwindow::edit(rec, [&] { rec.NewService(); }, servicesGrid);
}

void TUsl::editService()
{
    if (DM->Usl.isEmpty())
        return;
    TUslRec rec(this);
    listwindow::edit(rec, [&] { rec.LoadService(); }, servicesGrid);
}

void TUsl::deleteService()
{
    if (!Messages::CheckRight(Session::rights().ServicesChange()))
        return;
    if (DM->Usl.isEmpty())
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить услугу?"), QStringLiteral("Внимание")))
        return;
    // Order lines that name the service keep its key and show no name.
    try {
        DM->runUnit([&] {
            DM->Usl.deleteRecord(DM->Usl.field("KOD"));
        });
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    listwindow::refresh(servicesGrid);
}

void TUsl::exportList()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Перечень услуг");
    layout.headings = QStringList{"Услуга", "Цена", "Описание"};
    const DataSet &ds = DM->Usl;
    int row = 0;
    // The list as filtered on screen; names and descriptions stay text, the price is a number.
    ui::ExportList(layout, [&](QStringList &out) {
        if (row >= ds.rowCount())
            return false;
        out.clear();
        out << QLatin1Char('\'') + ds.value(row, QStringLiteral("NAZV")).toString()
            << numbers::moneyText(ds.value(row, QStringLiteral("CENA")))
            << QLatin1Char('\'') + ds.value(row, QStringLiteral("OPIS")).toString();
        ++row;
        return true;
    });
}

void TUsl::choose()
{
    pickBar->choose();
}
