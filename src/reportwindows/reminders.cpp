/*
 * Runs the e-mail reminders of a report and keeps their trace in REMIND. Group folds the report
 * rows into one Client per client key and ReadAddresses fills in their e-mail. RemindedOn and
 * PossiblyRemindedOn tell who was already reminded on a day, and ContractsAsPdf builds optional
 * attachments. SendAll sends one letter per client and records each result. RunLock claims the
 * single row of REMINDLOCK together with a per-connection mark, so only one run goes on at a time,
 * and TRemindResult shows the list that SendAll returns.
 */
#include "reportwindows/reminders.h"

#include <algorithm>

#include "core/clock.h"
#include "data/connectionmark.h"
#include "data/dm.h"
#include "orders/pdfdocs.h"
#include "orders/printzakaz.h"
#include "ui/widgets.h"

#include <QFileInfo>

#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace reminders {

QString GoodsLine(const QString &nazv, const QDateTime &perot, const QDateTime &perdo)
{
    return letters::GoodsLine(nazv, perot, perdo);
}

// Clients keep the order of their first row, each order key is kept once in the order it is first
// seen, and every row adds one goods line. For example, rows for client 5 (order 10), client 7
// (order 11) and client 5 (order 10) give client 5 with orders [10] and two goods lines, then
// client 7.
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
    // An empty list returns before any statement is run, since an empty "in ()" would not be a
    // valid list.
    if (clients.isEmpty())
        return;
    // One statement per 500 clients: Firebird takes at most 1500 values in one "in" list.
    constexpr int PerList = 500;
    QHash<int, QString> email;
    // Parameter names restart at K0 in each batch; for example, 1200 clients give three statements
    // of 500, 500 and 200 values.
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
    // A client with no KLIENT row, or with no address, gets an empty e-mail, and every later step
    // treats that as having no address.
    for (Client &c : clients)
        c.email = email.value(c.kod);
}

letters::Values LetterValues(const Client &client, const letters::Values &company)
{
    // The company's values are the base; only the client's name and goods list are set, and
    // ZakazDeb is emptied.
    letters::Values v = company;
    v.ClientName = client.name;
    v.SpisTovar = client.spisTovar;
    v.ZakazDeb.clear();
    return v;
}

namespace {
// D1 and D2 (and, for a second condition, D3 and D4): the day's start and the next day's; R "Отправлено", S
// "Отправляется".
QVariantMap dayParams(const QDate &day, bool twice = false)
{
    QVariantMap p{{QStringLiteral("D1"), Clock::dayStart(day)},
                  {QStringLiteral("D2"), Clock::nextDayStart(day)},
                  {QStringLiteral("R"), Sent},
                  {QStringLiteral("S"), Sending}};
    // Each condition of the nested query gets its own pair of names, and both pairs hold the same
    // day bounds.
    if (twice) {
        p.insert(QStringLiteral("D3"), p.value(QStringLiteral("D1")));
        p.insert(QStringLiteral("D4"), p.value(QStringLiteral("D2")));
    }
    return p;
}
} // namespace

QSet<int> RemindedOn(const QDate &day)
{
    QSet<int> out;
    // A client counts as reminded on the day when any of its rows that day holds either a finished
    // send or one still marked as sending.
    for (const auto &r : DM->select(QStringLiteral("select distinct KODKL from REMIND where DAT>=:D1 and DAT<:D2 "
                                                   "and RESULT in (:R, :S)"),
                                    dayParams(day)))
        out.insert(r.value(0).toInt());
    return out;
}

QSet<int> PossiblyRemindedOn(const QDate &day)
{
    QSet<int> out;
    // This finds clients with a row still marked Sending that day and no Sent row that day,
    // meaning a send began but its outcome was never written.
    for (const auto &r : DM->select(QStringLiteral("select distinct r.KODKL from REMIND r where r.DAT>=:D1 and r.DAT<:D2 "
                                                   "and r.RESULT=:S and not exists(select 1 from REMIND s "
                                                   "where s.KODKL=r.KODKL and s.DAT>=:D3 and s.DAT<:D4 and s.RESULT=:R)"),
                                    dayParams(day, true)))
        out.insert(r.value(0).toInt());
    return out;
}

QList<Client> AlreadyReminded(const QList<Client> &clients, const QSet<int> &remindedToday)
{
    QList<Client> out;
    // Clients without an address are left out, because no letter would be sent to them anyway.
    for (const Client &c : clients)
        if (!c.email.isEmpty() && remindedToday.contains(c.kod))
            out << c;
    return out;
}

QString AskAgainText(int n, int possibly)
{
    if (possibly <= 0)
        return QStringLiteral("Некоторым клиентам уже отправлено напоминание сегодня (%1). Отправить им снова?").arg(n);
    return QStringLiteral("Некоторым клиентам уже отправлено напоминание сегодня (%1). Из них %2 — возможно: отправка "
                          "прервалась, и её результат не записан. Отправить им снова?")
        .arg(n)
        .arg(possibly);
}

QString RefusedText(const QString &reason)
{
    return QStringLiteral("Отказ: ") + reason.simplified();
}

namespace {
QString storedResult(const QString &result)
{
    const int width = DM->TextWidth(QStringLiteral("REMIND"), QStringLiteral("RESULT"));
    // When the column width is known, the text is cut to fit it; for example, a width of 100 keeps
    // the first 100 characters of a longer result, and a width of 0 or less leaves the text whole.
    return width > 0 ? result.left(width) : result;
}

QList<int> insertRows(const Client &client, const QString &result, const QDateTime &when)
{
    const QString stored = storedResult(result);
    QList<int> keys;
    DM->runUnit([&] {
        // The keys are cleared inside the unit so that, if runUnit calls the body again, they hold
        // the keys of one pass only.
        keys.clear();
        // Each order of the client gets one REMIND row with its own key from REMIND_ID; a client
        // with no orders writes nothing and gets an empty list.
        for (const int order : client.orders) {
            const int kod = DM->NewKod2(QStringLiteral("REMIND_ID"));
            DM->exec(QStringLiteral("insert into REMIND (KOD, DAT, KODKL, KODZAK, RESULT) values (:K, :D, :KL, :Z, :R)"),
                     {{QStringLiteral("K"), kod},
                      {QStringLiteral("D"), when},
                      {QStringLiteral("KL"), client.kod},
                      {QStringLiteral("Z"), order},
                      {QStringLiteral("R"), stored}});
            keys << kod;
        }
    });
    return keys;
}
} // namespace

void Record(const Client &client, const QString &result, const QDateTime &when)
{
    insertRows(client, result, when);
}

QList<int> RecordSending(const Client &client, const QDateTime &when)
{
    // The rows start as Sending and their keys are returned for RecordResult, so a send that never
    // finishes stays visible to PossiblyRemindedOn.
    return insertRows(client, Sending, when);
}

void RecordResult(const QList<int> &rows, const QString &result)
{
    const QString stored = storedResult(result);
    DM->runUnit([&] {
        for (const int kod : rows)
            DM->exec(QStringLiteral("update REMIND set RESULT=:R where KOD=:K"),
                     {{QStringLiteral("R"), stored}, {QStringLiteral("K"), kod}});
    });
}

// ---- one run at a time ----

namespace {
// The session variable that marks the connection of run `run`: it lives exactly as long as the connection.
QString markName(int run)
{
    return QStringLiteral("REMINDLOCK.") + QString::number(run);
}

void setMark(TDM &dm, int run, bool on)
{
    connectionmark::set(dm, markName(run), on);
}
} // namespace

RunLock::RunLock() : RunLock(*DM) {}

RunLock::RunLock(TDM &dm) : m_dm(dm)
{
    // The number is taken and the mark set before the row naming the run commits.
    m_run = dm.NewKod2(QStringLiteral("REMIND_ID"));
    bool busy = false;
    bool unverifiable = false;
    try {
        setMark(dm, m_run, true);
        // The unit locks row 1 of REMINDLOCK; if the row does not exist yet, this run inserts it
        // with itself as holder.
        dm.runUnit([&] {
            busy = false;
            const QVariantMap row = dm.lockRow(QStringLiteral("REMINDLOCK"), 1, QStringLiteral("HOLDER"));
            if (row.isEmpty()) {
                dm.exec(QStringLiteral("insert into REMINDLOCK (KOD, HOLDER) values (1, :H)"), {{QStringLiteral("H"), m_run}});
                return;
            }
            const QVariant holder = row.value(QStringLiteral("HOLDER"));
            // A holder counts only while its connection mark is live; a holder whose mark is gone
            // is replaced by the update below.
            if (!holder.isNull() && connectionmark::live(dm, markName(holder.toInt()))) {
                busy = true;
                // When the connection cannot see all attachments, the busy answer is flagged as
                // unverifiable.
                unverifiable = !dm.SeesAllAttachments();
                return;
            }
            dm.exec(QStringLiteral("update REMINDLOCK set HOLDER=:H where KOD=1"), {{QStringLiteral("H"), m_run}});
        });
    } catch (...) {
        // On any failure, the mark just set is cleared before the error is rethrown, so no mark
        // outlives a failed claim.
        try {
            setMark(dm, m_run, false);
        } catch (const DbError &) {
            // the connection is gone, and the mark with it
        }
        throw;
    }
    // A refused run clears its own mark at once, and m_held=false then tells release there is
    // nothing to undo.
    if (busy)
        setMark(dm, m_run, false);
    m_held = !busy;
    m_unverifiable = unverifiable;
}

void RunLock::clearHolder(TDM &dm)
{
    // Clears the holder whoever it is, unlike release, which clears only its own run.
    dm.runUnit([&] { dm.exec(QStringLiteral("update REMINDLOCK set HOLDER=null where KOD=1")); });
}

RunLock::~RunLock()
{
    release();
}

void RunLock::release()
{
    if (!m_held)
        return;
    // m_held is cleared first, so a second release, or the destructor after a release, does
    // nothing.
    m_held = false;
    // The mark alone makes the lock live: once it is cleared (or the connection is gone) the row names nobody.
    try {
        m_dm.runUnit([&] {
            // The HOLDER=:H condition leaves the row alone if it already names another run.
            m_dm.exec(QStringLiteral("update REMINDLOCK set HOLDER=null where KOD=1 and HOLDER=:H"),
                      {{QStringLiteral("H"), m_run}});
        });
    } catch (const DbError &) {
        // the mark below is what counts
    }
    try {
        setMark(m_dm, m_run, false);
    } catch (const DbError &) {
        // the connection is gone, and the mark with it
    }
}

namespace {
// The refusal of a letter whose attachments exceed the run's limit; empty when they fit.
QString AttachmentsTooLarge(const Run &run, int client)
{
    const qint64 bytes = smtp::AttachmentBytes(run.attachments.value(client));
    // A limit of 0 or less means there is no limit. For example, 13107200 bytes against a limit of
    // 10485760 gives "вложения 12.5 МБ больше предела 10.0 МБ".
    if (run.attachmentLimit <= 0 || bytes <= run.attachmentLimit)
        return {};
    return QStringLiteral("вложения %1 МБ больше предела %2 МБ")
        .arg(QString::number(double(bytes) / (1024 * 1024), 'f', 1),
             QString::number(double(run.attachmentLimit) / (1024 * 1024), 'f', 1));
}
} // namespace

QHash<int, QList<smtp::Attachment>> ContractsAsPdf(QWidget *parent, const QList<Client> &clients,
                                                  const QSet<int> &skip)
{
    QStringList documents;
    QList<int> owners; // the client of each document
    // Only clients who will get a letter get documents: those with an address who are not skipped.
    // Each of their orders adds one contract, and owners records that client at the same index.
    for (const Client &c : clients) {
        if (c.email.isEmpty() || skip.contains(c.kod))
            continue;
        for (const int order : c.orders) {
            documents << TfmPrintZakaz::fillTemplate(ContractTemplate, orderprint::gather(order));
            owners << c.kod;
        }
    }
    QHash<int, QList<smtp::Attachment>> out;
    if (documents.isEmpty())
        return out;
    // All the PDFs are made in one call, with QFileInfo's absolute path of the first document as
    // the base path; file i then goes to the client of document i.
    const QList<smtp::Attachment> files =
        pdfdocs::asAttachments(pdfdocs::make(parent, documents, QFileInfo(documents.first()).absolutePath()));
    for (int i = 0; i < files.size(); ++i)
        out[owners[i]] << files[i];
    return out;
}

QList<Result> SendAll(const QList<Client> &clients, const Run &run, const Sender &send, const Progress &progress)
{
    QList<Result> out;
    bool stopped = false; // by the operator
    bool failed = false;  // by a failed write to the database
    // Keeps the list whatever the database does: the result gets its mark and the run ends.
    const auto recorded = [&](Result &r, const std::function<void()> &write) {
        try {
            write();
            return true;
        } catch (const DbError &e) {
            r.result += NotRecordedMark;
            r.recordError = e.text();
            failed = true;
            return false;
        }
    };
    for (int i = 0; i < clients.size(); ++i) {
        const Client &c = clients[i];
        Result r{c.kod, c.name, c.email, QString(), QString()};
        // The checks run in this order, so a failed write or a stop outranks everything else. The
        // progress callback is asked only for clients that have an address, are not skipped, and
        // come before any stop or failure.
        if (failed) {
            r.result = NotSent;
        } else if (stopped) {
            r.result = Cancelled;
        } else if (run.skip.contains(c.kod)) {
            r.result = run.possibly.contains(c.kod) ? PossiblySent : AlreadySent;
        } else if (c.email.isEmpty()) {
            r.result = NoAddress;
            recorded(r, [&] { Record(c, NoAddress, Clock::now()); });
        } else if (progress && !progress(i, int(clients.size()), c.name)) {
            stopped = true;
            r.result = Cancelled;
        } else if (const QString tooLarge = AttachmentsTooLarge(run, c.kod); !tooLarge.isEmpty()) {
            r.result = RefusedText(tooLarge);
            recorded(r, [&] { Record(c, r.result, Clock::now()); });
        } else {
            QList<int> rows;
            // NotSent stands until the letter is sent; if the Sending rows cannot be written, no
            // letter goes out and the result stays NotSent with the mark appended.
            r.result = NotSent;
            if (recorded(r, [&] { rows = RecordSending(c, Clock::now()); })) {
                smtp::Letter letter = run.mailbox;
                letter.recipients = c.email;
                letter.subject = run.subject;
                letter.body = letters::Fill(run.text, LetterValues(c, run.company));
                letter.attachments = run.attachments.value(c.kod);
                const QString error = send(letter);
                // An empty error means the letter was accepted; any other text becomes a refusal:
                // "Отказ: " followed by the error with its whitespace simplified.
                r.result = error.isEmpty() ? Sent : RefusedText(error);
                const QString result = r.result;
                recorded(r, [&] { RecordResult(rows, result); });
            }
        }
        out << r;
    }
    // The closing call, with the index equal to the count, comes only after a run that was neither
    // stopped nor cut short by a failed write.
    if (progress && !stopped && !failed)
        progress(int(clients.size()), int(clients.size()), QString());
    return out;
}

} // namespace reminders

TRemindResult::TRemindResult(const QList<reminders::Result> &results, QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Результаты напоминаний"));
    // Each result gets one read-only row, in the order given (client, address, result).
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
