#include "catalogues/tov.h"

#include "app/main.h"
#include "catalogues/tovrec.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "orders/histzaktov.h"
#include "reports/export.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>

namespace {

const QString Zakaz = QStringLiteral("Zakaz");

QString money(const QVariant &v)
{
    return v.isNull() ? QString() : numbers::formatMoney(v.toDouble());
}

QString count(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

} // namespace

TTov::TTov(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справочник товаров"));

    cb1 = new QComboBox(this);
    cb2 = new QComboBox(this);
    cb3 = new QComboBox(this);
    for (QComboBox *cb : {cb1, cb2, cb3})
        cb->setMinimumWidth(180);
    e1 = ui::lineEdit(20, this);
    e2 = ui::lineEdit(20, this);
    e3 = ui::lineEdit(20, this);
    BitBtn6 = ui::button(QStringLiteral("Найти"), this);
    BitBtn6->setDefault(true);
    BitBtn8 = ui::button(QStringLiteral("Обновить данные"), this);

    auto *filters = new QGridLayout;
    const QList<QPair<QString, QWidget *>> fields = {
        {QStringLiteral("Категория"), cb1}, {QStringLiteral("Штрих-код"), e1},  {QStringLiteral("Название"), e2},
        {QStringLiteral("Артикул"), e3},    {QStringLiteral("Состояние"), cb2}, {QStringLiteral("Место хранения"), cb3}};
    for (int i = 0; i < fields.size(); ++i) {
        filters->addWidget(ui::label(fields[i].first, fields[i].second, this), i / 3 * 2, i % 3);
        filters->addWidget(fields[i].second, i / 3 * 2 + 1, i % 3);
    }
    filters->addWidget(BitBtn6, 1, 3);
    filters->addWidget(BitBtn8, 3, 3);

    using F = DataSetModel::Format;
    dbg1 = new DataGrid(DM->Tovar,
                        {{"Категория", "KAT", 120, F::Text},
                         {"Название", "NAZV", 200, F::Text},
                         {"Штрих-код", "STRIHKOD", 110, F::Text},
                         {"Артикул", "ART", 90, F::Text},
                         {"Цена час", "CENCH", 75, F::Money},
                         {"Цена день", "CEND", 75, F::Money},
                         {"Цена закупки", "CENZ", 80, F::Money},
                         {"Цена продажи", "CENP", 80, F::Money},
                         {"Место хранения", "HRAN", 120, F::Text},
                         {"Кол-во", "COUNTTOVAR", 55, F::Integer},
                         {"В наличии", "NALICHCOUNT", 65, F::Integer},
                         {"В резерве", "RESERVCOUNT", 65, F::Integer},
                         {"В прокате", "PROCATCOUNT", 65, F::Integer},
                         {"В ремонте", "REMONTCOUNT", 65, F::Integer},
                         {"Списан", "SPISANCOUNT", 55, F::Integer},
                         {"Продан", "PRODANCOUNT", 55, F::Integer}},
                        QStringLiteral("Товары"), this);
    TovModel = dbg1->dataModel();

    BitBtn1 = ui::button(QStringLiteral("Добавить"), this);
    BitBtn2 = ui::button(QStringLiteral("Редактировать"), this);
    BitBtn3 = ui::button(QStringLiteral("Удалить"), this);
    BitBtn5 = ui::button(QStringLiteral("Вывод отчёта"), this);
    b1 = ui::button(QStringLiteral("История заказов"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn5, b1})
        bar->addWidget(b);
    bar->addStretch();

    p2 = new PickBar(this);
    BitBtn7 = p2->button();
    p2->setSource([] { return pick::currentRow(DM->Tovar); });
    connect(p2, &PickBar::picked, this, &QDialog::accept);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(filters);
    lay->addWidget(dbg1, 1);
    lay->addLayout(bar);
    lay->addWidget(p2);
    resize(1100, 600);

    connect(BitBtn6, &QPushButton::clicked, this, &TTov::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TTov::BitBtn8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TTov::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TTov::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TTov::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TTov::BitBtn5Click);
    connect(b1, &QPushButton::clicked, this, &TTov::b1Click);
    connect(dbg1, &DataGrid::openRow, this, &TTov::dbg1DblClick);

    const QList<QWidget *> order = {cb1, e1, e2, e3, cb2, cb3, BitBtn6, BitBtn8, dbg1,
                                    BitBtn1, BitBtn2, BitBtn3, BitBtn5, b1, BitBtn7};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

int TTov::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    // The text filters keep what the operator typed from one opening to the next; the drop-downs start afresh.
    static QString strihkod, nazv, art;
    TTov w(parent);
    w.e1->setText(strihkod);
    w.e2->setText(nazv);
    w.e3->setText(art);
    const auto keep = qScopeGuard([&] {
        strihkod = w.e1->text();
        nazv = w.e2->text();
        art = w.e3->text();
    });
    try {
        w.FillFilters();
        w.SetPickMode(fromMod, std::move(receiver));
        w.Search();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    return ModalRunner::exec(&w);
}

pick::Receiver TTov::AskReserved(pick::Receiver receiver)
{
    return [receiver = std::move(receiver)](const pick::Row &row) {
        if (row.value(QStringLiteral("DOST")).toInt() == 1
            && !Messages::Question(QStringLiteral("Товар находится в резерве!\r\nПроверьте чтобы даты заказов не "
                                                  "перекрывались.\r\nВсёравно добавить товар в заказ?"),
                                   QStringLiteral("Внимание"), Messages::Buttons::YesNo))
            return false;
        return receiver(row);
    };
}

void TTov::FillFilters()
{
    const auto kat = DM->select("select KOD, NAZV from KAT order by NAZV");
    const auto hran = DM->select("select KOD, NAZV from HRAN order by NAZV");
    cb1->clear();
    SL_K.clear();
    cb1->addItem(QStringLiteral("Все"));
    for (const QVariantList &r : kat) {
        cb1->addItem(r[1].toString());
        SL_K << r[0].toString();
    }
    cb3->clear();
    SL_MH.clear();
    cb3->addItem(QStringLiteral("Все"));
    for (const QVariantList &r : hran) {
        cb3->addItem(r[1].toString());
        SL_MH << r[0].toString();
    }
    cb2->clear();
    cb2->addItems({"Все", "Доступные для заказа", "В резерве", "В прокате", "В ремонте", "Списан", "Продан"});
    SL_S = QStringList{"101", "102", "1", "2", "3", "4", "5"};
    cb1->setCurrentIndex(0);
    cb2->setCurrentIndex(0);
    cb3->setCurrentIndex(0);
}

void TTov::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    p2->setMode(fromMod, std::move(receiver));
    cb2->setCurrentIndex(fromMod == Zakaz ? Available : AllStates);
}

TDM::TovarFilter TTov::Filter() const
{
    TDM::TovarFilter f;
    const int k = cb1->currentIndex();
    if (k > 0 && k - 1 < SL_K.size())
        f.kodKat = SL_K[k - 1].toInt();
    const int h = cb3->currentIndex();
    if (h > 0 && h - 1 < SL_MH.size())
        f.kodHran = SL_MH[h - 1].toInt();
    f.state = std::max(0, cb2->currentIndex());
    f.strihkod = e1->text();
    f.nazv = e2->text();
    f.art = e3->text();
    return f;
}

void TTov::Search()
{
    DM->OpenTovar(Filter());
    ShowList();
}

void TTov::ShowList()
{
    dbg1->showRows();
}

void TTov::BitBtn6Click()
{
    try {
        ui::BusyCursor busy;
        Search();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        ShowList();
    }
}

void TTov::BitBtn8Click()
{
    try {
        ui::BusyCursor busy;
        DM->Tovar.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TTov::AfterEdit(int kod)
{
    try {
        DM->OpenTovar(Filter()); // the editor may have used DM->Tovar in its own way
        if (kod > 0)
            DM->Tovar.locate(QStringLiteral("KOD"), kod);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TTov::BitBtn1Click()
{
    if (!Messages::CheckRight(Main->Prv.GoodsChange()))
        return;
    AfterEdit(TTovRec::Execute(this, 0));
}

void TTov::BitBtn2Click()
{
    if (DM->Tovar.isEmpty())
        return;
    const int kod = DM->Tovar.field(QStringLiteral("KOD")).toInt();
    const int saved = TTovRec::Execute(this, kod);
    AfterEdit(saved > 0 ? saved : kod);
}

void TTov::BitBtn3Click()
{
    if (!Messages::CheckRight(Main->Prv.GoodsChange()))
        return;
    if (DM->Tovar.isEmpty())
        return;
    const int kod = DM->Tovar.field(QStringLiteral("KOD")).toInt();
    const QString used = QStringLiteral("Товар указан в заказах и не может быть удалён!");
    try {
        // An order line keeps the item's key: its order would lose the item, its prices and the counters.
        if (DM->scalar("select count(*) from ZAKTOV where KODTOV=:K", {{"K", kod}}).toInt() > 0) {
            Messages::Warning(used, QStringLiteral("Внимание"));
            return;
        }
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить товар?"), QStringLiteral("Внимание")))
        return;
    try {
        auto tr = DM->transaction();
        // Checked again inside the transaction: an order may have taken the item while the question was open.
        if (DM->scalar("select count(*) from ZAKTOV where KODTOV=:K", {{"K", kod}}).toInt() > 0) {
            Messages::Warning(used, QStringLiteral("Внимание"));
            return; // the guard rolls back

        }
        const QVariant kodFil = DM->scalar("select KODFIL from TOV where KOD=:K", {{"K", kod}});
        if (!kodFil.isNull() && kodFil.toInt() > 0)
            DM->DelFileHran(kodFil.toInt()); // the photo
        DM->DelDopRas(kod);
        DM->DelDrDoc(kod);  // the documents' files
        DM->DelDrDoc2(kod); // the documents
        DM->exec("delete from TOV where KOD=:K", {{"K", kod}});
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    try {
        DM->Tovar.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TTov::BitBtn5Click()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Перечень товаров");
    layout.headings = QStringList{"Категория", "Название", "Штрих-код", "Артикул",  "Цена час", "Цена день",
                                  "Цена закуп.", "Цена прод.", "Кол-во",  "В наличии", "В резерве", "В прокате",
                                  "В ремонте", "Списан",     "Продан",   "Место хранения"};
    const DataSet &ds = DM->Tovar;
    int row = 0;
    // The list as filtered and sorted on screen; names, codes and places stay text, prices and counts are numbers.
    reports::ExportList(layout, [&](QStringList &out) {
        if (row >= ds.rowCount())
            return false;
        auto v = [&](const char *f) { return ds.value(row, QString::fromLatin1(f)); };
        auto text = [&](const char *f) { return QLatin1Char('\'') + v(f).toString(); };
        out.clear();
        out << text("KAT") << text("NAZV") << text("STRIHKOD") << text("ART") << money(v("CENCH")) << money(v("CEND"))
            << money(v("CENZ")) << money(v("CENP")) << count(v("COUNTTOVAR")) << count(v("NALICHCOUNT"))
            << count(v("RESERVCOUNT")) << count(v("PROCATCOUNT")) << count(v("REMONTCOUNT"))
            << count(v("SPISANCOUNT")) << count(v("PRODANCOUNT")) << text("HRAN");
        ++row;
        return true;
    });
}

void TTov::b1Click()
{
    if (DM->Tovar.isEmpty())
        return;
    THistZakTov::Execute(this, DM->Tovar.field(QStringLiteral("KOD")).toInt());
}

void TTov::BitBtn7Click()
{
    p2->choose();
}
