#include "catalogues/klient.h"

#include "ui/datagrid.h"

#include "app/main.h"
#include "catalogues/klientrec.h"
#include "data/dm.h"
#include "reports/export.h"
#include "ui/datasetmodel.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

TKlient::TKlient(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Справочник клиентов"));

    e1 = ui::lineEdit(20, this);
    e2 = ui::lineEdit(20, this);
    BitBtn6 = ui::button(QStringLiteral("Найти"), this);
    BitBtn6->setDefault(true); // Enter in a search field searches
    BitBtn8 = ui::button(QStringLiteral("Обновить данные"), this);
    auto *search = new QHBoxLayout;
    search->addWidget(ui::label(QStringLiteral("Название (ФИО)"), e1, this));
    search->addWidget(e1, 2);
    search->addWidget(ui::label(QStringLiteral("№ карты"), e2, this));
    search->addWidget(e2, 1);
    search->addWidget(BitBtn6);
    search->addWidget(BitBtn8);

    using F = DataSetModel::Format;
    dbg1 = new DataGrid(DM->Klient,
                        {{"№ карты", "KARTA", 90, F::Text},
                         {"Название (ФИО)", "NAME", 220, F::Text},
                         {"Адрес", "ADR", 200, F::Text},
                         {"Моб. тел.", "MOBTEL", 120, F::Text},
                         {"Дом. тел.", "DOMTEL", 110, F::Text},
                         {"E-mail", "EMAIL", 150, F::Text},
                         {"Примечание", "PRIM", 200, F::Text}},
                        QStringLiteral("Клиенты"), this);
    KlientModel = dbg1->dataModel();

    BitBtn1 = ui::button(QStringLiteral("Добавить"), this);
    BitBtn2 = ui::button(QStringLiteral("Редактировать"), this);
    BitBtn3 = ui::button(QStringLiteral("Удалить"), this);
    BitBtn5 = ui::button(QStringLiteral("Вывод отчёта"), this);
    BitBtn4 = ui::button(QStringLiteral("Отправить письмо"), this);
    auto *bar = new QHBoxLayout;
    for (QPushButton *b : {BitBtn1, BitBtn2, BitBtn3, BitBtn5, BitBtn4})
        bar->addWidget(b);
    bar->addStretch();

    p2 = new PickBar(this);
    BitBtn7 = p2->button();
    p2->setSource([] { return pick::currentRow(DM->Klient); });
    connect(p2, &PickBar::picked, this, &QDialog::accept);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(search);
    lay->addWidget(dbg1, 1);
    lay->addLayout(bar);
    lay->addWidget(p2);
    resize(1000, 560);

    connect(BitBtn6, &QPushButton::clicked, this, &TKlient::BitBtn6Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TKlient::BitBtn8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TKlient::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TKlient::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TKlient::BitBtn3Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TKlient::BitBtn5Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TKlient::BitBtn4Click);
    connect(dbg1, &DataGrid::openRow, this, &TKlient::dbg1DblClick);

    const QList<QWidget *> order = {e1, e2, BitBtn6, BitBtn8, dbg1, BitBtn1, BitBtn2, BitBtn3, BitBtn5, BitBtn4, BitBtn7};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);
}

int TKlient::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    try {
        DM->Klient.close();
        DM->Klient.setParam("NAME", QStringLiteral("%"));
        DM->Klient.setParam("KARTA", QStringLiteral("%"));
        DM->Klient.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    TKlient w(parent);
    w.SetPickMode(fromMod, std::move(receiver));
    w.ShowList();
    return ModalRunner::exec(&w);
}

bool TKlient::EditClient(QWidget *parent, int kod)
{
    try {
        DM->Klient.close();
        DM->Klient.setParam("NAME", QStringLiteral("%"));
        DM->Klient.setParam("KARTA", QStringLiteral("%"));
        DM->Klient.open();
        if (!DM->Klient.locate("KOD", kod))
            return false;
        TKlientRec rec(parent);
        rec.LoadClient();
        ModalRunner::exec(&rec);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    return true;
}

void TKlient::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    From_Mod = fromMod;
    p2->setMode(fromMod, std::move(receiver));
}

void TKlient::ShowList()
{
    dbg1->showRows();
}

void TKlient::BitBtn6Click()
{
    try {
        ui::BusyCursor busy;
        DM->Klient.close();
        DM->Klient.setParam("NAME", QLatin1Char('%') + e1->text().trimmed() + QLatin1Char('%'));
        DM->Klient.setParam("KARTA", QLatin1Char('%') + e2->text().trimmed() + QLatin1Char('%'));
        DM->Klient.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TKlient::BitBtn8Click()
{
    try {
        ui::BusyCursor busy;
        DM->Klient.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TKlient::BitBtn1Click()
{
    if (!Messages::CheckRight(Main->Prv.ClientsChange()))
        return;
    TKlientRec rec(this);
    try {
        rec.NewClient();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    ModalRunner::exec(&rec);
    ShowList();
}

void TKlient::BitBtn2Click()
{
    if (DM->Klient.isEmpty())
        return;
    TKlientRec rec(this);
    try {
        rec.LoadClient();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    ModalRunner::exec(&rec);
    ShowList();
}

QString TKlient::DeleteRefusal(int kod)
{
    const auto rows = DM->select("select (select count(*) from ZAKAZ where KLKOD=:K1), "
                                 "(select count(*) from KASSA where KODKL=:K2) from RDB$DATABASE",
                                 {{"K1", kod}, {"K2", kod}});
    const int orders = rows.isEmpty() ? 0 : rows[0][0].toInt();
    const int cash = rows.isEmpty() ? 0 : rows[0][1].toInt();
    if (orders == 0 && cash == 0)
        return {};
    QStringList what;
    if (orders > 0)
        what << QStringLiteral("заказы (%1)").arg(orders);
    if (cash > 0)
        what << QStringLiteral("кассовые операции (%1)").arg(cash);
    return QStringLiteral("Клиента нельзя удалить: за ним числятся ") + what.join(QStringLiteral(" и "))
           + QStringLiteral(".\nБез клиента они пропали бы из списков заказов и кассы и из отчётов.");
}

void TKlient::BitBtn3Click()
{
    if (!Messages::CheckRight(Main->Prv.ClientsChange()))
        return;
    if (DM->Klient.isEmpty())
        return;
    const int kod = DM->Klient.field("KOD").toInt();
    try {
        const QString refusal = DeleteRefusal(kod);
        if (!refusal.isEmpty()) {
            Messages::Warning(refusal);
            return;
        }
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!Messages::Question(QStringLiteral("Вы действительно хотите удалить клиента?"), QStringLiteral("Внимание")))
        return;
    try {
        auto tr = DM->transaction();
        // Again inside the deleting transaction: another workstation may have given the client an order meanwhile.
        const QString refusal = DeleteRefusal(kod);
        if (!refusal.isEmpty())
            throw DbError(refusal);
        const QVariant kodFil = DM->scalar("select KODFIL from KLIENT where KOD=:KOD", {{"KOD", kod}});
        if (!kodFil.isNull() && kodFil.toInt() > 0)
            DM->DelFileHran(kodFil.toInt());
        DM->Klient.deleteRecord(kod);
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    try {
        DM->Klient.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    ShowList();
}

void TKlient::BitBtn5Click()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Клиенты");
    layout.headings = QStringList{"№ карты", "Название (ФИО)", "Адрес", "Моб. тел.", "Дом. тел.", "E-mail", "Примечание"};
    const DataSet &ds = DM->Klient;
    int row = 0;
    // The list as filtered and sorted on screen. Every column is text ("@" in the sheet): the apostrophe keeps
    // a card number, a phone or a note that looks like a number or a date exactly as typed.
    reports::ExportList(layout, [&](QStringList &out) {
        if (row >= ds.rowCount())
            return false;
        out.clear();
        for (const char *f : {"KARTA", "NAME", "ADR", "MOBTEL", "DOMTEL", "EMAIL", "PRIM"})
            out << QLatin1Char('\'') + ds.value(row, QLatin1String(f)).toString();
        ++row;
        return true;
    });
}

void TKlient::BitBtn4Click()
{
    // "Отправить письмо": the letter window for the current client (NAME, EMAIL and the company details) comes
    // with the letters work; until then the button does nothing.
}

void TKlient::BitBtn7Click()
{
    p2->choose();
}
