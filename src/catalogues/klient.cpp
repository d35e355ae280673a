/*
 * Implements the client list window over a paged keyset query. Clients are read a page at a time,
 * filtered by like-patterns on name and card, and sorted only by indexed columns. The toolbar
 * actions act on the current row's key. Add and edit open TKlientRec. Delete runs a locked
 * check-and-delete unit. Export walks the same query page by page into a sheet. A scanned card
 * re-reads the unfiltered list positioned on its client.
 */
#include "catalogues/klient.h"

#include "catalogues/klientrec.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/keysetwalk.h"
#include "data/likepattern.h"
#include "mail/sendmes.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Same columns in the same order as the export headings, so each exported cell lands under its
// heading.
const char *const ListedColumns[] = {"KARTA", "NAME", "ADR", "MOBTEL", "DOMTEL", "EMAIL", "PRIM"};
} // namespace

TKlient::TKlient(QWidget *parent) : TPagedListWindow(QStringLiteral("Справочник клиентов"), parent)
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
    // Field names here must appear in ClientsQuery's column list, which the list reads.
    clients = makeList(DM->Klient,
                       {{"№ карты", "KARTA", 90, F::Text},
                        {"Название (ФИО)", "NAME", 220, F::Text},
                        {"Адрес", "ADR", 200, F::Text},
                        {"Моб. тел.", "MOBTEL", 120, F::Text},
                        {"Дом. тел.", "DOMTEL", 110, F::Text},
                        {"E-mail", "EMAIL", 150, F::Text},
                        {"Примечание", "PRIM", 200, F::Text}},
                       QStringLiteral("Клиенты"));
    // A header click asks SortClients, and only indexed columns are accepted.
    clients->sorter = &TKlient::SortClients;
    clientsGrid = clients->grid();
    KlientModel = clients->model();
    exportButton = ui::button(QStringLiteral("Вывод отчёта"), this);
    letterButton = ui::button(QStringLiteral("Отправить письмо"), this);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(search);
    lay->addWidget(clientsGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, exportButton, letterButton}));
    // The pick bar reads the whole client row by key when the pick is made, not from the grid's
    // columns.
    lay->addWidget(makePickBar([](const QVariant &key) { return TKlientRec::ClientRow(key.toInt()); }));
    scanStatus = scanner::statusLine(this);
    lay->addWidget(scanStatus);
    resize(1000, 560);

    connect(findButton, &QPushButton::clicked, this, &TKlient::findClients);
    connectRows(&TKlient::addClient, &TKlient::editClient, &TKlient::deleteClient);
    connect(exportButton, &QPushButton::clicked, this, &TKlient::exportList);
    connect(letterButton, &QPushButton::clicked, this, &TKlient::sendLetter);
    // A click on a column that cannot sort is reported in the status line instead of reordering
    // the list.
    connect(clients, &PagedList::unsortable, scanStatus, &ui::ValueLabel::setText);
    setTabChain({nameEdit, cardEdit, findButton, refreshButton, clientsGrid, addButton, editButton, deleteButton,
                 exportButton, letterButton, chooseButton});
    scanDetector = new ScanDetector(this);
    connect(scanDetector, &ScanDetector::scanned, this, &TKlient::findScannedCard);
}

KeysetQuery TKlient::ClientsQuery(const QString &name, const QString &card)
{
    // KOD is the key column, so clients with equal names still get a fixed order for the
    // page-by-page walk.
    KeysetQuery q;
    q.columns = QStringLiteral("KOD, KARTA, NAME, ADR, MOBTEL, DOMTEL, EMAIL, PRIM");
    q.from = QStringLiteral("KLIENT");
    q.keyColumn = q.keyField = QStringLiteral("KOD");
    q.sortColumn = q.sortField = QStringLiteral("NAME");
    q.descending = false;
    // A text searched anywhere in the name or the card cannot use an index: the walk over the sort order's index
    // filters the rows as it goes. A client without a card number is listed: NULL counts as an empty text.
    QStringList where;
    // A pattern that matches everything adds neither a condition nor a parameter. With both fields
    // empty, where stays empty and every client is listed.
    if (!likepattern::matchesAll(name)) {
        where << QStringLiteral("lower(NAME) like lower(cast(:NAME as varchar(120)))");
        q.params.insert(QStringLiteral("NAME"), name);
    }
    if (!likepattern::matchesAll(card)) {
        where << QStringLiteral("lower(coalesce(KARTA,'')) like lower(cast(:KARTA as varchar(120)))");
        q.params.insert(QStringLiteral("KARTA"), card);
    }
    q.where = where.join(QStringLiteral(" and "));
    return q;
}

// Only NAME, KARTA and MOBTEL are accepted, in any letter case. Any other field returns false and
// leaves the query as it was.
bool TKlient::SortClients(KeysetQuery &query, const QString &field, bool descending)
{
    // The columns with an index of (column, KOD) each way (schema: the list indexes).
    const QString f = field.toUpper();
    if (f != QLatin1String("NAME") && f != QLatin1String("KARTA") && f != QLatin1String("MOBTEL"))
        return false;
    query.sortColumn = query.sortField = f;
    query.descending = descending;
    return true;
}

int TKlient::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    TKlient w(parent);
    w.SetPickMode(fromMod, std::move(receiver));
    // findClients does the first read. When run yields no result, the caller gets
    // QDialog::Rejected.
    return w.run([&w] { return w.findClients(); }).value_or(QDialog::Rejected);
}

bool TKlient::EditClient(QWidget *parent, int kod)
{
    TKlientRec rec(parent);
    try {
        // A missing client returns false quietly here. Without this check, LoadClient would throw
        // its "deleted" error and it would be shown.
        if (TKlientRec::ClientRow(kod).isEmpty())
            return false;
        rec.LoadClient(kod);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    ModalRunner::exec(&rec);
    return true;
}

bool TKlient::findClients()
{
    ui::BusyCursor busy;
    // Typed text is trimmed and wrapped in %: " Ив " searches "%Ив%". The current key is passed so
    // the list stays on that client if it still matches.
    return clients->read(ClientsQuery(QLatin1Char('%') + nameEdit->text().trimmed() + QLatin1Char('%'),
                                      QLatin1Char('%') + cardEdit->text().trimmed() + QLatin1Char('%')),
                         clients->currentKey(), 0);
}

void TKlient::addClient()
{
    // The right is checked before an editor is built, so a user without it never sees an empty
    // card.
    if (!mayChange(Session::rights().ClientsChange()))
        return;
    TKlientRec editor(this);
    runEditor(editor, [&] { editor.NewClient(); });
}

void TKlient::editClient()
{
    const QVariant key = clients->currentKey();
    // With no current row there is nothing to edit.
    if (!key.isValid())
        return;
    TKlientRec editor(this);
    runEditor(editor, [&] { editor.LoadClient(key.toInt()); });
}

QString TKlient::DeleteRefusal(int kod)
{
    // Both counts come back in one single-row select. For example, 2 orders and no cash gives
    // "заказы (2)"; with neither, the text is empty.
    const auto rows = DM->select("select (select count(*) from ZAKAZ where KLKOD=:K1), "
                                 "(select count(*) from KASSA where KODKL=:K2) from RDB$DATABASE",
                                 {{"K1", kod}, {"K2", kod}});
    // An empty result counts as no orders and no cash, so the client may be deleted.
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
        // The stored photo is removed before the row, and only when a positive file key is set.
        const QVariant kodFil = client.value(QStringLiteral("KODFIL"));
        if (!kodFil.isNull() && kodFil.toInt() > 0)
            DM->DelFileHran(kodFil.toInt());
        DM->Klient.deleteRecord(kod);
    });
    return refusal;
}

void TKlient::deleteClient()
{
    // The right, the question, the refusal check and the delete are passed as one description for
    // the base window to run on the current key.
    deleteCurrent({Session::rights().ClientsChange(), QStringLiteral("Вы действительно хотите удалить клиента?"),
                   DeleteRefusal, DeleteClient, {}});
}

void TKlient::exportList()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Клиенты");
    layout.headings = QStringList{"№ карты", "Название (ФИО)", "Адрес", "Моб. тел.", "Дом. тел.", "E-mail", "Примечание"};
    // The list as filtered and sorted on screen, read a page at a time as the sheet is written: the export never
    // holds the list. Every column is text ("@" in the sheet): the apostrophe keeps a card number, a phone or a note
    // that looks like a number or a date exactly as typed.
    KeysetWalk walk(DM->Klient, clients->query());
    try {
        ui::ExportList(layout, [&](QStringList &out) {
            if (!walk.next())
                return false;
            out.clear();
            for (const char *f : ListedColumns)
                out << QLatin1Char('\'') + walk.value(QLatin1String(f)).toString();
            return true;
        });
    } catch (const DbError &e) {
        Messages::Error(QStringLiteral("Список клиентов: ") + e.text());
    }
}

void TKlient::sendLetter()
{
    // "Отправить письмо": the letter window for the current client (the company details come from MDAT).
    if (!clients->currentKey().isValid())
        return;
    letters::Values v;
    v.ClientName = clients->currentValue(QStringLiteral("NAME")).toString();
    TSendMes::Execute(this, v, clients->currentValue(QStringLiteral("EMAIL")).toString());
}

void TKlient::findScannedCard(const QString &card)
{
    QVariant kod;
    try {
        // min(KOD) picks one client when several share the card number. NULL means no client has
        // that card.
        kod = DM->scalar(QStringLiteral("select min(KOD) from KLIENT where KARTA=:K"), {{QStringLiteral("K"), card}});
    } catch (const DbError &e) {
        scanner::reject(scanStatus, e.text());
        return;
    }
    if (kod.isNull()) {
        scanner::reject(scanStatus, QStringLiteral("Карта клиента не найдена: ") + card);
        return;
    }
    // The search fields are cleared and the unfiltered query is read, so the client is found even
    // when the typed filter would have hidden it.
    nameEdit->clear();
    cardEdit->clear();
    clients->read(ClientsQuery(QStringLiteral("%"), QStringLiteral("%")), kod, clientsGrid->currentIndex().row());
    scanner::report(scanStatus, QStringLiteral("Найден клиент по карте ") + card);
}
