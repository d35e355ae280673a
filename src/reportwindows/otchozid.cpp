/*
 * Lists goods lines still in the TIP 2 state whose return time falls in a period, or every line
 * already past its return time when "only overdue" is ticked, sorted by return time. It also sends
 * reminder letters. Define adds PROSR, the overdue time computed from PERDO against the current
 * clock. find records whether overdue mode was asked for, and the rowsRead handler turns that into
 * m_overdueFormed, which gates "Напомнить всем". remindAll picks a letter template, takes a run
 * lock shared by all workstations, and groups the rows by client. It then asks about clients
 * already reminded today and sends the letters under a cancellable progress dialog before showing
 * the results.
 */
#include "reportwindows/otchozid.h"

#include "admin/pis.h"
#include "catalogues/tov.h"
#include "core/clock.h"
#include "core/config.h"
#include "core/session.h"
#include "data/dm.h"
#include "mail/sendmes.h"
#include "orders/pdfdocs.h"
#include "documents/wordreport.h"
#include "reportwindows/reminders.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QToolButton>
#include <optional>

using namespace reportwindows;

TOtchOzid::TOtchOzid(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт об ожидаемых возвратах"), QStringLiteral("O_Ozid"),
                    {{"№ заказа", "NUM", 70, Cell::Integer},
                     {"Дата", "DAT", 85, Cell::Date},
                     {"Штрих-код", "STRIHKOD", 110, Cell::Text},
                     {"Товар", "NAZV", 200, Cell::Text},
                     {"Кол-во", "ZAKCOUNT", 60, Cell::Integer},
                     {"Аренда с", "PEROT", 110, Cell::DateTime},
                     {"Аренда по", "PERDO", 110, Cell::DateTime},
                     {"Просрочка", "PROSR", 90, Cell::Text},
                     {"Клиент", "NAME", 180, Cell::Text},
                     {"Телефон", "MOBTEL", 110, Cell::Text}},
                    parent)
{
    Define(data());
    addPeriodFilter(QStringLiteral("Период"), periodFrom, periodTo);
    barcodeEdit = addTextFilter(QStringLiteral("Шрих-код товара"));
    goodsEdit = addTextFilter(QStringLiteral("Название товара"), [this] { pickGoods(); }, &pickGoodsButton);
    overdueCheck = new QCheckBox(QStringLiteral("Только"), this);
    ui::setAccessible(overdueCheck, QStringLiteral("Только просроченные"));
    filterBar->addWidget(overdueCheck);
    filterBar->addWidget(new QLabel(QStringLiteral("просроченные"), this));

    goToOrderButton = addGoToOrder(QStringLiteral("ZKOD"));
    clientInfoButton = addClientInfo(QStringLiteral("KKOD"));
    goodsInfoButton = addGoodsInfo(QStringLiteral("TKOD"));
    letterButton = addLetter([this] { sendLetter(); });
    remindButton = addAction(QStringLiteral("Напомнить всем"), QStringLiteral("mail-send"), [this] { remindAll(); });
    // Stays disabled until an overdue-only search has read its rows.
    remindButton->setEnabled(false);
    attachContractCheck = new QCheckBox(QStringLiteral("Приложить договор (PDF)"), this);
    ui::setAccessible(attachContractCheck, attachContractCheck->text());
    pdfdocs::offer(attachContractCheck);
    actionBar->addWidget(attachContractCheck);
    // "Напомнить всем" once the overdue rows are all read.
    connect(this, &TReportWindow::rowsRead, this, [this] {
        // A read qualifies for reminders only if it came from an overdue-only find and did not
        // fail. Any other read, for example a period search, disables the button again.
        m_overdueFormed = !readFailed() && m_formingOverdue;
        remindButton->setEnabled(m_overdueFormed && !data().isEmpty());
    });
    // The CA file from the program folder's settings goes into mailOptions, which every reminder
    // send uses.
    mailOptions.caFile = config::AppSettings::load(Session::programDir()).caFile;
}

int TOtchOzid::Execute(QWidget *parent)
{
    TOtchOzid w(parent);
    return w.run();
}

QString TOtchOzid::Prosr(const QDateTime &perdo, const QDateTime &now)
{
    // A missing or invalid return time shows no overdue text.
    if (!perdo.isValid())
        return {};
    // Seconds elapsed since the return time. Zero or negative means the line is not yet due, which
    // gives an empty text.
    const qint64 secs = perdo.secsTo(now);
    if (secs <= 0)
        return {};
    // Whole days, then the remaining whole hours: 100000 s is 1 day plus 13600 s, and 13600 / 3600
    // = 3, giving "1д. 3ч.".
    return QStringLiteral("%1д. %2ч.").arg(secs / 86400).arg((secs % 86400) / 3600);
}

void TOtchOzid::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("PROSR"), [](const DataSet &d, int r) -> QVariant {
        // Each evaluation takes Clock::now(), not the time of the query.
        return Prosr(d.physValue(r, QStringLiteral("PERDO")).toDateTime(), Clock::now());
    });
}

void TOtchOzid::Open(DataSet &ds, const Filter &f)
{
    QVariantMap p;
    // Both modes keep only TIP 2 lines and bound PERDO from above by D2.
    QString where = QStringLiteral("where zt.TIP=2 and zt.PERDO<:D2");
    if (f.overdueOnly) {
        // Overdue mode has no lower bound and sets D2 to now, so every line past its return time
        // is listed and the period widgets are ignored.
        p.insert(QStringLiteral("D2"), Clock::now());
    } else {
        where += QStringLiteral(" and zt.PERDO>=:D1");
        // Period mode takes return times from D1 up to, but excluding, D2.
        p.insert(QStringLiteral("D1"), f.period.D1());
        p.insert(QStringLiteral("D2"), f.period.D2());
    }
    where += goodsLike(f.strihkod, f.nazv, p);
    // The earliest return time comes first, and KOD orders lines with equal PERDO. goodsLike's
    // conditions are already in where.
    openSelect(ds,
               QStringLiteral("select zt.KOD as ZTKOD, zt.PEROT, zt.PERDO, z.KOD as ZKOD, z.NUM, z.DAT, k.KOD as KKOD, "
                              "k.NAME, k.MOBTEL, t.KOD as TKOD, t.NAZV, t.STRIHKOD, zt.ZAKCOUNT ")
                   + GoodsLinesFrom + where + QStringLiteral(" order by zt.PERDO, zt.KOD"),
               p);
}

TOtchOzid::Filter TOtchOzid::filter() const
{
    Filter f;
    f.period = {periodFrom->date(), periodTo->date()};
    f.strihkod = barcodeEdit->text();
    f.nazv = goodsEdit->text();
    f.overdueOnly = overdueCheck->isChecked();
    return f;
}

bool TOtchOzid::find()
{
    const Filter f = filter();
    // In overdue mode the period is neither used nor checked.
    if (!f.overdueOnly && !checkPeriod(f.period))
        return false;
    // The flag and the button are cleared before the read; only the rowsRead handler can set them
    // again.
    m_overdueFormed = false;
    remindButton->setEnabled(false);
    // Set before read, so the rowsRead handler sees the mode of this search.
    m_formingOverdue = f.overdueOnly;
    return read([this, f] { Open(data(), f); });
}

void TOtchOzid::resetFilters()
{
    resetPeriod(periodFrom, periodTo);
    barcodeEdit->clear();
    goodsEdit->clear();
    overdueCheck->setChecked(false);
}

void TOtchOzid::pickGoods()
{
    pickInto(TTov::Execute, QStringLiteral("O_Ozid"), {{"STRIHKOD", barcodeEdit}, {"NAZV", goodsEdit}});
}

LetterValues TOtchOzid::letterValues()
{
    LetterValues v;
    const DataSet &ds = data();
    if (ds.isEmpty())
        return v;
    // Every row of the current row's client KKOD adds one GoodsLine to SpisTovar, in grid order; a
    // client with three lines in the report gets three goods lines.
    const QVariant client = current(QStringLiteral("KKOD"));
    v.ClientName = current(QStringLiteral("NAME")).toString();
    for (int r = 0; r < ds.rowCount(); ++r) {
        if (ds.physValue(r, QStringLiteral("KKOD")) != client)
            continue;
        v.SpisTovar += reminders::GoodsLine(ds.physValue(r, QStringLiteral("NAZV")).toString(),
                                            ds.physValue(r, QStringLiteral("PEROT")).toDateTime(),
                                            ds.physValue(r, QStringLiteral("PERDO")).toDateTime());
    }
    // The company part is filled for that same client.
    fillLetterCompany(v, client.toInt());
    return v;
}

void TOtchOzid::sendLetter()
{
    sendLetterWith([this] { return letterValues(); });
}

void TOtchOzid::remindAll()
{
    // Works only after an overdue-only read that returned rows.
    if (!m_overdueFormed || data().isEmpty())
        return;
    QString subject, text;
    bool picked = false;
    // The callback copies the chosen template's TEMA and PISMO. If it is never called, or gets an
    // empty row, picked stays false and nothing is sent.
    TPis::Execute(this, QStringLiteral("Remind"), [&](const pick::Row &row) {
        subject = row.value(QStringLiteral("TEMA")).toString();
        text = row.value(QStringLiteral("PISMO")).toString();
        picked = !row.isEmpty();
        return true;
    });
    if (!picked)
        return;

    // One run at a time over all workstations: held from the question of a second run until the last letter.
    std::optional<reminders::RunLock> lock;
    try {
        // Taking the lock may throw a DbError, in which case nothing is sent.
        lock.emplace();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // When the lock is not held and its holder can't be verified, a user with the users-change
    // right may clear the holder and try once more.
    if (!lock->held() && lock->unverifiable() && Session::rights().UsersChange()
        && Messages::Question(reminders::ClearBusyQuestion, Messages::appCaption(), Messages::Buttons::YesNo)) {
        try {
            reminders::RunLock::clearHolder(*DM);
            // The old lock object is destroyed before the new one is built.
            lock.reset();
            lock.emplace();
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return;
        }
    }
    // If the lock is still not held, another run is under way and nothing is sent.
    if (!lock->held()) {
        Messages::Warning(reminders::BusyText);
        return;
    }

    reminders::Run run;
    run.subject = subject;
    run.text = text;
    // The rows are grouped into one entry per client.
    QList<reminders::Client> clients = reminders::Group(data());
    try {
        reminders::ReadAddresses(clients);
        // Clients with a reminder already recorded today are collected. possiblyAgain counts those
        // that also appear in the possibly-reminded set.
        const QList<reminders::Client> again =
            reminders::AlreadyReminded(clients, reminders::RemindedOn(Clock::today()));
        const QSet<int> possibly = reminders::PossiblyRemindedOn(Clock::today());
        int possiblyAgain = 0;
        for (const reminders::Client &c : again)
            possiblyAgain += possibly.contains(c.kod) ? 1 : 0;
        // Answering No puts every already-reminded client into run.skip, and those also possibly
        // reminded into run.possibly. Answering Yes sends to all of them again.
        if (!again.isEmpty()
            && !Messages::Question(reminders::AskAgainText(int(again.size()), possiblyAgain), Messages::appCaption(),
                                   Messages::Buttons::YesNo))
            for (const reminders::Client &c : again) {
                run.skip.insert(c.kod);
                if (possibly.contains(c.kod))
                    run.possibly.insert(c.kod);
            }
        LetterValues company;
        // Filled with client key 0, and only the four Main fields are copied into the run.
        fillLetterCompany(company, 0);
        run.company.MainName = company.MainName;
        run.company.MainAddress = company.MainAddress;
        run.company.MainTel = company.MainTel;
        run.company.MainFax = company.MainFax;
        QString error;
        run.mailbox = MailboxLetter(&error);
        // A non-empty error stops the run before any letter is sent.
        if (!error.isEmpty()) {
            Messages::Error(QStringLiteral("Ошибка: ") + error);
            return;
        }
        if (attachContractCheck->isChecked()) {
            // run.skip is passed along when the contracts are made PDF. A DocError here cancels
            // the whole run.
            run.attachments = reminders::ContractsAsPdf(this, clients, run.skip);
            run.attachmentLimit = TSendMes::attachmentLimit();
        }
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    } catch (const DocError &e) {
        Messages::Error(QStringLiteral("Договоры не сделаны PDF, напоминания не отправлены.\n") + e.text());
        return;
    }

    // The maximum starts at the client count; the progress callback may change it.
    QProgressDialog progress(QStringLiteral("Отправка напоминаний..."), QStringLiteral("Отмена"), 0,
                             int(clients.size()), this);
    progress.setWindowTitle(QStringLiteral("Напомнить всем"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    // With auto close and auto reset off, the dialog stays on screen until it is closed after
    // SendAll.
    progress.setAutoClose(false);
    progress.setAutoReset(false);
    progress.show();
    // Each letter is sent through smtp::SendWaiting with the window's mailOptions. The progress
    // callback returns false once Cancel has been pressed.
    const QList<reminders::Result> results = reminders::SendAll(
        clients, run, [this](const smtp::Letter &l) { return smtp::SendWaiting(l, mailOptions); },
        [&progress](int done, int total, const QString &client) {
            progress.setMaximum(total);
            progress.setValue(done);
            if (!client.isEmpty())
                progress.setLabelText(QStringLiteral("Отправка напоминаний: ") + client);
            return !progress.wasCanceled();
        });
    progress.close();
    // The lock is released after sending and before any message is shown.
    lock->release();
    // Only the first result carrying a record error is reported, and the results window follows in
    // every case.
    for (const reminders::Result &r : results)
        if (!r.recordError.isEmpty()) {
            Messages::Error(QStringLiteral("Не удалось записать результат в базу данных, рассылка остановлена "
                                           "(клиент %1).\n%2")
                                .arg(r.name, r.recordError));
            break;
        }
    TRemindResult result(results, this);
    ModalRunner::exec(&result);
}

void TOtchOzid::exportReport()
{
    reports::ExportLayout layout;
    // The title shows the period widgets even when overdue mode ignored them.
    layout.title =
        QStringLiteral("Отчёт об ожидаемых возвратах ") + periodText(periodFrom->date(), periodTo->date());
    exportWith(layout);
}
