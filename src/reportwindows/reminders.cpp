#include "reportwindows/reminders.h"

#include <algorithm>

#include "core/clock.h"
#include "data/dm.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace reminders {

QString GoodsLine(const QString &nazv, const QDateTime &perot, const QDateTime &perdo)
{
    const QString fmt = QStringLiteral("dd.MM.yy hh:mm");
    return nazv + QStringLiteral(" (с ") + perot.toString(fmt) + QStringLiteral(" по ") + perdo.toString(fmt)
           + QStringLiteral(")\n");
}

QList<Client> Group(const DataSet &report)
{
    QList<Client> clients;
    QHash<int, qsizetype> at; // client key -> index in clients
    for (int r = 0; r < report.rowCount(); ++r) {
        const int kod = report.physValue(r, QStringLiteral("KKOD")).toInt();
        auto it = at.find(kod);
        if (it == at.end()) {
            Client c;
            c.kod = kod;
            c.name = report.physValue(r, QStringLiteral("NAME")).toString();
            clients << c;
            it = at.insert(kod, clients.size() - 1);
        }
        Client &c = clients[*it];
        const int order = report.physValue(r, QStringLiteral("ZKOD")).toInt();
        if (!c.orders.contains(order))
            c.orders << order;
        c.spisTovar += GoodsLine(report.physValue(r, QStringLiteral("NAZV")).toString(),
                                 report.physValue(r, QStringLiteral("PEROT")).toDateTime(),
                                 report.physValue(r, QStringLiteral("PERDO")).toDateTime());
    }
    return clients;
}

void ReadAddresses(QList<Client> &clients)
{
    if (clients.isEmpty())
        return;
    // One statement per 500 clients: Firebird takes at most 1500 values in one "in" list.
    constexpr int PerList = 500;
    QHash<int, QString> email;
    for (qsizetype first = 0; first < clients.size(); first += PerList) {
        QStringList marks;
        QVariantMap params;
        for (qsizetype i = first; i < std::min<qsizetype>(first + PerList, clients.size()); ++i) {
            const QString p = QStringLiteral("K%1").arg(i - first);
            marks << QLatin1Char(':') + p;
            params.insert(p, clients[i].kod);
        }
        for (const auto &r : DM->select(
                 QStringLiteral("select KOD, EMAIL from KLIENT where KOD in (%1)").arg(marks.join(',')), params))
            email.insert(r.value(0).toInt(), r.value(1).toString().trimmed());
    }
    for (Client &c : clients)
        c.email = email.value(c.kod);
}

letters::Values LetterValues(const Client &client, const letters::Values &company)
{
    letters::Values v = company;
    v.ClientName = client.name;
    v.SpisTovar = client.spisTovar;
    v.ZakazDeb.clear();
    return v;
}

QSet<int> RemindedOn(const QDate &day)
{
    QSet<int> out;
    for (const auto &r : DM->select(QStringLiteral("select distinct KODKL from REMIND where DAT>=:D1 and DAT<:D2 "
                                                   "and RESULT=:R"),
                                    {{QStringLiteral("D1"), Clock::dayStart(day)},
                                     {QStringLiteral("D2"), Clock::nextDayStart(day)},
                                     {QStringLiteral("R"), Sent}}))
        out.insert(r.value(0).toInt());
    return out;
}

QList<Client> AlreadyReminded(const QList<Client> &clients, const QSet<int> &remindedToday)
{
    QList<Client> out;
    for (const Client &c : clients)
        if (!c.email.isEmpty() && remindedToday.contains(c.kod))
            out << c;
    return out;
}

QString AskAgainText(int n)
{
    return QStringLiteral("Некоторым клиентам уже отправлено напоминание сегодня (%1). Отправить им снова?").arg(n);
}

QString RefusedText(const QString &reason)
{
    return QStringLiteral("Отказ: ") + reason.simplified();
}

void Record(const Client &client, const QString &result, const QDateTime &when)
{
    const int width = DM->TextWidth(QStringLiteral("REMIND"), QStringLiteral("RESULT"));
    const QString stored = width > 0 ? result.left(width) : result;
    DM->runUnit([&] {
        for (const int order : client.orders)
            DM->exec(QStringLiteral("insert into REMIND (KOD, DAT, KODKL, KODZAK, RESULT) values (:K, :D, :KL, :Z, :R)"),
                     {{QStringLiteral("K"), DM->NewKod2(QStringLiteral("REMIND_ID"))},
                      {QStringLiteral("D"), when},
                      {QStringLiteral("KL"), client.kod},
                      {QStringLiteral("Z"), order},
                      {QStringLiteral("R"), stored}});
    });
}

QList<Result> SendAll(const QList<Client> &clients, const Run &run, const Sender &send, const Progress &progress)
{
    QList<Result> out;
    bool stopped = false;
    for (int i = 0; i < clients.size(); ++i) {
        const Client &c = clients[i];
        Result r{c.kod, c.name, c.email, QString()};
        if (stopped) {
            r.result = Cancelled;
        } else if (run.skip.contains(c.kod)) {
            r.result = AlreadySent;
        } else if (c.email.isEmpty()) {
            r.result = NoAddress;
            Record(c, r.result, Clock::now());
        } else if (progress && !progress(i, int(clients.size()), c.name)) {
            stopped = true;
            r.result = Cancelled;
        } else {
            smtp::Letter letter = run.mailbox;
            letter.recipients = c.email;
            letter.subject = run.subject;
            letter.body = letters::Fill(run.text, LetterValues(c, run.company));
            const QString error = send(letter);
            r.result = error.isEmpty() ? Sent : RefusedText(error);
            Record(c, r.result, Clock::now());
        }
        out << r;
    }
    if (progress && !stopped)
        progress(int(clients.size()), int(clients.size()), QString());
    return out;
}

} // namespace reminders

TRemindResult::TRemindResult(const QList<reminders::Result> &results, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Результаты напоминаний"));
    resultsGrid = new QTableWidget(int(results.size()), 3, this);
    resultsGrid->setHorizontalHeaderLabels({QStringLiteral("Клиент"), QStringLiteral("E-mail"), QStringLiteral("Результат")});
    resultsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    resultsGrid->verticalHeader()->hide();
    resultsGrid->horizontalHeader()->setStretchLastSection(true);
    ui::setAccessible(resultsGrid, QStringLiteral("Результаты напоминаний"));
    for (int i = 0; i < results.size(); ++i) {
        const QStringList cells{results[i].name, results[i].address, results[i].result};
        for (int c = 0; c < cells.size(); ++c)
            resultsGrid->setItem(i, c, new QTableWidgetItem(cells[c]));
    }
    resultsGrid->resizeColumnsToContents();

    closeButton = ui::button(QStringLiteral("Закрыть"), this);
    closeButton->setDefault(true);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(closeButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(resultsGrid);
    layout->addLayout(buttons);
    resize(640, 400);
}
