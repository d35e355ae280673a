/*
 * Runs the services list window: a category filter over DM->Usl, a grid of its rows, add, edit and
 * delete through the TUslRec editor, and export of the rows on screen. OpenServices is where
 * DM->Usl gets its category parameters and is reopened; Execute, EditService and findServices all
 * go through it. SL_K must stay in step with categoryCombo, offset by one for the leading "Все"
 * entry, because findServices turns the chosen combo index back into a category key through it.
 */
#include "catalogues/usl.h"

#include "core/session.h"
#include "catalogues/uslrec.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TUsl::TUsl(QWidget *parent) : TListWindow(QStringLiteral("Справочник услуг"), parent)
{
    categoryCombo = new QComboBox(this);
    categoryCombo->setMinimumWidth(220);
    findButton = ui::button(QStringLiteral("Найти"), this);
    findButton->setDefault(true);
    makeRefreshButton();
    auto *search = new QHBoxLayout;
    search->addWidget(ui::label(QStringLiteral("Категория"), categoryCombo, this));
    search->addWidget(categoryCombo, 1);
    search->addWidget(findButton);
    search->addWidget(refreshButton);
    search->addStretch();

    using F = DataSetModel::Format;
    servicesGrid = makeGrid(
        DM->Usl, {{"Услуга", "NAZV", 260, F::Text}, {"Цена", "CENA", 90, F::Money}, {"Описание", "OPIS", 300, F::Text}},
        QStringLiteral("Услуги"));
    UslModel = servicesGrid->dataModel();
    exportButton = ui::button(QStringLiteral("Вывод отчёта"), this);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(search);
    lay->addWidget(servicesGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, exportButton}));
    lay->addWidget(makePickBar());
    resize(760, 500);

    connect(findButton, &QPushButton::clicked, this, &TUsl::findServices);
    connectRows(&TUsl::addService, &TUsl::editService, &TUsl::deleteService);
    connect(exportButton, &QPushButton::clicked, this, &TUsl::exportList);
    setTabChain({categoryCombo, findButton, refreshButton, servicesGrid, addButton, editButton, deleteButton,
                 exportButton, chooseButton});
}

void TUsl::OpenServices(const QVariant &kodKat)
{
    // "Все" lists every service (whatever its category key); one category is both ends of the key range.
    DM->Usl.close();
    // Worked example: key 7 gives ALLKAT 0, KK1 7 and KK2 7; no key gives ALLKAT 1, KK1 0 and KK2
    // 9999.
    DM->Usl.setParam("ALLKAT", kodKat.isValid() ? 0 : 1);
    DM->Usl.setParam("KK1", kodKat.isValid() ? kodKat.toInt() : 0);
    DM->Usl.setParam("KK2", kodKat.isValid() ? kodKat.toInt() : 9999);
    DM->Usl.open();
}

int TUsl::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    TUsl w(parent);
    w.SetPickMode(fromMod, std::move(receiver));
    // The setup lambda reopens DM->Usl for every category before the filter is filled. When run
    // yields no result, Execute returns QDialog::Rejected.
    return w.run([&w] {
                OpenServices();
                w.FillCategories();
            })
        .value_or(QDialog::Rejected);
}

bool TUsl::EditService(QWidget *parent, int kod)
{
    // LoadService reads the current row of DM->Usl, so the editor is only meaningful once
    // editByKey has positioned the dataset on kod after the reopen.
    return listwindow::editByKey(DM->Usl, kod, [] { OpenServices(); }, [parent] {
        TUslRec rec(parent);
        rec.LoadService();
        ModalRunner::exec(&rec);
    });
}

void TUsl::FillCategories()
{
    const auto rows = DM->select("select KOD, NAZV from KATUSL order by NAZV");
    SL_K = listwindow::fillChoices(categoryCombo, rows);
    // Index 0 is the "Все" entry, matching the every-category state that Execute opened.
    categoryCombo->setCurrentIndex(0);
}

void TUsl::findServices()
{
    const int i = categoryCombo->currentIndex();
    // Index 0 ("Все"), no selection (-1) and an index past SL_K all give an invalid QVariant,
    // which means every category. Index 3 takes SL_K[2], because the combo carries one extra
    // leading entry.
    const QVariant kodKat = i <= 0 || i - 1 >= SL_K.size() ? QVariant() : QVariant(SL_K[i - 1].toInt());
    listwindow::read(servicesGrid, [&] { OpenServices(kodKat); });
}

void TUsl::addService()
{
    // The ServicesChange right and the editor's NewService initializer are handed to addWith.
    addWith(Session::rights().ServicesChange(), &TUslRec::NewService);
}

void TUsl::editService()
{
    editWith(&TUslRec::LoadService);
}

void TUsl::deleteService()
{
    // Order lines that name the service keep its key and show no name.
    deleteCurrent({Session::rights().ServicesChange(), QStringLiteral("Вы действительно хотите удалить услугу?"), {},
                   [](int kod) {
                       // The delete runs inside DM->runUnit.
                       DM->runUnit([&] { DM->Usl.deleteRecord(kod); });
                       return QString();
                   },
                   {}});
}

void TUsl::exportList()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Перечень услуг");
    layout.headings = QStringList{"Услуга", "Цена", "Описание"};
    const DataSet &ds = DM->Usl;
    // The callback is called repeatedly and fills one output line per call, reading row by
    // reference. Returning false after the last row ends the export, so an empty dataset exports
    // only the headings.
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

