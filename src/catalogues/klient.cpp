#include "catalogues/klient.h"

#include "catalogues/klientrec.h"
#include "core/session.h"
#include "data/dm.h"
#include "mail/sendmes.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/modalrunner.h"
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TKlient::TKlient(QWidget *parent) : TListWindow(QStringLiteral("Справочник клиентов"), parent)
{
    nameEdit = ui::lineEdit(20, this);
    cardEdit = ui::lineEdit(20, this);
    findButton = ui::button(QStringLiteral("Найти"), this);
    findButton->setDefault(true); // Enter in a search field searches
    makeRefreshButton();
    auto *search = new QHBoxLayout;
    search->addWidget(ui::label(QStringLiteral("Название (ФИО)"), nameEdit, this));
    search->addWidget(nameEdit, 2);
    search->addWidget(ui::label(QStringLiteral("№ карты"), cardEdit, this));
    search->addWidget(cardEdit, 1);
    search->addWidget(findButton);
    search->addWidget(refreshButton);

    using F = DataSetModel::Format;
    clientsGrid = makeGrid(DM->Klient,
                           {{"№ карты", "KARTA", 90, F::Text},
                            {"Название (ФИО)", "NAME", 220, F::Text},
                            {"Адрес", "ADR", 200, F::Text},
                            {"Моб. тел.", "MOBTEL", 120, F::Text},
                            {"Дом. тел.", "DOMTEL", 110, F::Text},
                            {"E-mail", "EMAIL", 150, F::Text},
                            {"Примечание", "PRIM", 200, F::Text}},
                           QStringLiteral("Клиенты"));
    KlientModel = clientsGrid->dataModel();
    exportButton = ui::button(QStringLiteral("Вывод отчёта"), this);
    letterButton = ui::button(QStringLiteral("Отправить письмо"), this);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(search);
    lay->addWidget(clientsGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, exportButton, letterButton}));
    lay->addWidget(makePickBar());
    scanStatus = scanner::statusLine(this);
    lay->addWidget(scanStatus);
    resize(1000, 560);

    connect(findButton, &QPushButton::clicked, this, &TKlient::findClients);
    connectRows(&TKlient::addClient, &TKlient::editClient, &TKlient::deleteClient);
    connect(exportButton, &QPushButton::clicked, this, &TKlient::exportList);
    connect(letterButton, &QPushButton::clicked, this, &TKlient::sendLetter);
    setTabChain({nameEdit, cardEdit, findButton, refreshButton, clientsGrid, addButton, editButton, deleteButton,
                 exportButton, letterButton, chooseButton});
    scanDetector = new ScanDetector(this);
    connect(scanDetector, &ScanDetector::scanned, this, &TKlient::findScannedCard);
}

void TKlient::OpenClients(const QString &name, const QString &card)
{
    DM->Klient.close();
    DM->Klient.setParam("NAME", name);
    DM->Klient.setParam("KARTA", card);
    DM->Klient.open();
}

int TKlient::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    TKlient w(parent);
    w.SetPickMode(fromMod, std::move(receiver));
    return w.run([] { OpenClients(QStringLiteral("%"), QStringLiteral("%")); }).value_or(QDialog::Rejected);
}

bool TKlient::EditClient(QWidget *parent, int kod)
{
    return listwindow::editByKey(
        DM->Klient, kod, [] { OpenClients(QStringLiteral("%"), QStringLiteral("%")); }, [parent] {
            TKlientRec rec(parent);
            rec.LoadClient();
            ModalRunner::exec(&rec);
        });
}

void TKlient::findClients()
{
    listwindow::read(clientsGrid, [this] {
        OpenClients(QLatin1Char('%') + nameEdit->text().trimmed() + QLatin1Char('%'),
                    QLatin1Char('%') + cardEdit->text().trimmed() + QLatin1Char('%'));
    });
}

void TKlient::addClient()
{
    addWith(Session::rights().ClientsChange(), &TKlientRec::NewClient);
}

void TKlient::editClient()
{
    editWith(&TKlientRec::LoadClient);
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

QString TKlient::DeleteClient(int kod)
{
    QString refusal;
    DM->runUnit([&] {
        // The client's row is locked first: a unit giving the client an order locks it too, so the two cannot
        // both succeed, and the check below sees every order committed before the lock.
        refusal.clear();
        const QVariantMap client = DM->lockRow(QStringLiteral("KLIENT"), kod, QStringLiteral("KODFIL"));
        if (client.isEmpty())
            return; // deleted meanwhile on another workstation
        refusal = DeleteRefusal(kod);
        if (!refusal.isEmpty())
            return;
        const QVariant kodFil = client.value(QStringLiteral("KODFIL"));
        if (!kodFil.isNull() && kodFil.toInt() > 0)
            DM->DelFileHran(kodFil.toInt());
        DM->Klient.deleteRecord(kod);
    });
    return refusal;
}

void TKlient::deleteClient()
{
    deleteCurrent({Session::rights().ClientsChange(), QStringLiteral("Вы действительно хотите удалить клиента?"),
                   DeleteRefusal, DeleteClient, {}});
}

void TKlient::exportList()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Клиенты");
    layout.headings = QStringList{"№ карты", "Название (ФИО)", "Адрес", "Моб. тел.", "Дом. тел.", "E-mail", "Примечание"};
    const DataSet &ds = DM->Klient;
    int row = 0;
    // The list as filtered and sorted on screen. Every column is text ("@" in the sheet): the apostrophe keeps
    // a card number, a phone or a note that looks like a number or a date exactly as typed.
    ui::ExportList(layout, [&](QStringList &out) {
        if (row >= ds.rowCount())
            return false;
        out.clear();
        for (const char *f : {"KARTA", "NAME", "ADR", "MOBTEL", "DOMTEL", "EMAIL", "PRIM"})
            out << QLatin1Char('\'') + ds.value(row, QLatin1String(f)).toString();
        ++row;
        return true;
    });
}

void TKlient::sendLetter()
{
    // "Отправить письмо": the letter window for the current client (the company details come from MDAT).
    if (DM->Klient.isEmpty())
        return;
    letters::Values v;
    v.ClientName = DM->Klient.field("NAME").toString();
    TSendMes::Execute(this, v, DM->Klient.field("EMAIL").toString());
}


void TKlient::findScannedCard(const QString &card)
{
    QVariant kod;
    try {
        kod = DM->scalar(QStringLiteral("select min(KOD) from KLIENT where KARTA=:K"), {{QStringLiteral("K"), card}});
    } catch (const DbError &e) {
        scanner::reject(scanStatus, e.text());
        return;
    }
    if (kod.isNull()) {
        scanner::reject(scanStatus, QStringLiteral("Карта клиента не найдена: ") + card);
        return;
    }
    nameEdit->clear();
    cardEdit->clear();
    listwindow::read(clientsGrid, [&] {
        OpenClients(QStringLiteral("%"), QStringLiteral("%"));
        DM->Klient.locate(QStringLiteral("KOD"), kod);
    });
    scanner::report(scanStatus, QStringLiteral("Найден клиент по карте ") + card);
}
