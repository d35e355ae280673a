#include "catalogues/usl.h"

#include "app/main.h"
#include "catalogues/uslrec.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "reports/export.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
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

    cb1 = new QComboBox(this);
    cb1->setMinimumWidth(220);
    BitBtn6 = ui::button(QStringLiteral("Найти"), this);
    BitBtn6->setDefault(true);
    BitBtn8 = ui::button(QStringLiteral("Обновить данные"), this);
    auto *search = new QHBoxLayout;
    search->addWidget(ui::label(QStringLiteral("Категория"), cb1, this));
    search->addWidget(cb1, 1);
    search->addWidget(BitBtn6);
    search->addWidget(BitBtn8);
    search->addStretch();

    using F = DataSetModel::Format;
    dbg1 = new DataGrid(DM->Usl,
                        {{"Услуга", "NAZV", 260, F::Text}, {"Цена", "CENA", 90, F::Money}, {"Описание", "OPIS", 300, F::Text}},
                        QStringLiteral("Услуги"), this);
    UslModel = dbg1->dataModel();

    BitBtn1 = ui::button(QStringLiteral("Добавить"), this);
    BitBtn2 = ui::button(QStringLiteral("Редактировать"), this);
    BitBtn3 = ui::button(QStringLiteral("Удалить"), this);
    BitBtn5 = ui::button(QStringLiteral("Вывод отчёта"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn5})
        bar->addWidget(b);
    bar->addStretch();

    p2 = new PickBar(this);
    BitBtn7 = p2->button();
    p2->setSource([] { return pick::currentRow(DM->Usl); });
    connect(p2, &PickBar::picked, this, &QDialog::accept);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(search);
    lay->addWidget(dbg1, 1);
    lay->addLayout(bar);
    lay->addWidget(p2);
    resize(760, 500);

    connect(BitBtn6, &QPushButton::clicked, this, &TUsl::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TUsl::BitBtn8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TUsl::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TUsl::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TUsl::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TUsl::BitBtn5Click);
    connect(dbg1, &DataGrid::openRow, this, &TUsl::dbg1DblClick);

    const QList<QWidget *> order = {cb1, BitBtn6, BitBtn8, dbg1, BitBtn1, BitBtn2, BitBtn3, BitBtn5, BitBtn7};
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
    w.ShowList();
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
    p2->setMode(fromMod, std::move(receiver));
}

void TUsl::FillCategories()
{
    const auto rows = DM->select("select KOD, NAZV from KATUSL order by NAZV");
    cb1->clear();
    SL_K.clear();
    cb1->addItem(QStringLiteral("Все"));
    for (const QVariantList &r : rows) {
        cb1->addItem(r[1].toString());
        SL_K << r[0].toString();
    }
    cb1->setCurrentIndex(0);
}

void TUsl::ShowList()
{
    dbg1->showRows();
}

void TUsl::BitBtn6Click()
{
    const int i = cb1->currentIndex();
    try {
        ui::BusyCursor busy;
        OpenServices(i <= 0 || i - 1 >= SL_K.size() ? QVariant() : QVariant(SL_K[i - 1].toInt()));
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TUsl::BitBtn8Click()
{
    try {
        ui::BusyCursor busy;
        DM->Usl.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TUsl::BitBtn1Click()
{
    if (!Messages::CheckRight(Main->Prv.ServicesChange()))
        return;
    TUslRec rec(this);
    try {
        rec.NewService();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    ModalRunner::exec(&rec);
    ShowList();
}

void TUsl::BitBtn2Click()
{
    if (DM->Usl.isEmpty())
        return;
    TUslRec rec(this);
    try {
        rec.LoadService();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    ModalRunner::exec(&rec);
    ShowList();
}

void TUsl::BitBtn3Click()
{
    if (!Messages::CheckRight(Main->Prv.ServicesChange()))
        return;
    if (DM->Usl.isEmpty())
        return;
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить услугу?"), QStringLiteral("Внимание")))
        return;
    // Order lines that name the service keep its key and show no name.
    try {
        auto tr = DM->transaction();
        DM->Usl.deleteRecord(DM->Usl.field("KOD"));
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    try {
        DM->Usl.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TUsl::BitBtn5Click()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Перечень услуг");
    layout.headings = QStringList{"Услуга", "Цена", "Описание"};
    const DataSet &ds = DM->Usl;
    int row = 0;
    // The list as filtered on screen; names and descriptions stay text, the price is a number.
    reports::ExportList(layout, [&](QStringList &out) {
        if (row >= ds.rowCount())
            return false;
        out.clear();
        const QVariant cena = ds.value(row, QStringLiteral("CENA"));
        out << QLatin1Char('\'') + ds.value(row, QStringLiteral("NAZV")).toString()
            << (cena.isNull() ? QString() : numbers::formatMoney(cena.toDouble()))
            << QLatin1Char('\'') + ds.value(row, QStringLiteral("OPIS")).toString();
        ++row;
        return true;
    });
}

void TUsl::BitBtn7Click()
{
    p2->choose();
}
