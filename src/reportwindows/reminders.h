#pragma once
#include "admin/letters.h"
#include "core/smtp.h"
#include "data/dataset.h"

#include <QDate>
#include <QDateTime>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <functional>

class QPushButton;
class QTableWidget;

class TDM;

// "Напомнить всем" of the expected returns report: one letter per overdue client, each listing only that client's
// goods of the report, sent one after another; every attempt is kept in REMIND (one row per order of the client),
// so a second run on the same day can leave out the clients already reminded. A letter's rows are committed as
// "Отправляется" before it goes out and get its result after, so a letter whose result never got recorded (a
// crash, a failed write) still counts as possibly sent. One run at a time over all workstations (RunLock).
namespace reminders {

// One goods line of a letter's list ("#SpisTovar#"): "Палатка (с 01.05.24 09:00 по 10.05.24 18:30)" and a line
// break, the same text as the report's own letter.
QString GoodsLine(const QString &nazv, const QDateTime &perot, const QDateTime &perdo);

// A client of the report with the goods to remind of.
struct Client {
    int kod = 0;
    QString name;
    QString email;      // KLIENT.EMAIL, trimmed; empty: no address
    QList<int> orders;  // the client's orders in the report, each once, in the report's order
    QString spisTovar;  // the client's goods lines, in the report's order
};

// The report's rows (KKOD, NAME, ZKOD, NAZV, PEROT, PERDO) grouped by client, clients in the order of their
// first row. E-mail addresses are not filled (see ReadAddresses).
QList<Client> Group(const DataSet &report);
// Fills each client's e-mail from KLIENT, in one query. Throws DbError.
void ReadAddresses(QList<Client> &clients);

// The letter's values of a client: the client's name and goods; the shop's values from company.
letters::Values LetterValues(const Client &client, const letters::Values &company);

// The clients written to on this day, surely or possibly: REMIND rows with the result "Отправлено", or still
// "Отправляется" (the letter may have gone out). Throws DbError.
QSet<int> RemindedOn(const QDate &day);
// Of those, the clients only possibly written to: a letter of the day still "Отправляется" and none "Отправлено".
// Throws DbError.
QSet<int> PossiblyRemindedOn(const QDate &day);
// Of these clients, those with an address that were already reminded on this day.
QList<Client> AlreadyReminded(const QList<Client> &clients, const QSet<int> &remindedToday);
// The question of a second run on the same day, for n clients, `possibly` of them only possibly reminded.
QString AskAgainText(int n, int possibly = 0);

// Result texts of the result list.
inline const QString Sent = QStringLiteral("Отправлено");
inline const QString NoAddress = QStringLiteral("Нет адреса");
inline const QString AlreadySent = QStringLiteral("Уже отправлено сегодня");
inline const QString PossiblySent = QStringLiteral("Возможно, уже отправлено сегодня");
inline const QString Cancelled = QStringLiteral("Отменено");
// The rest of a run stopped by a failed write to the database.
inline const QString NotSent = QStringLiteral("Не отправлено");
// Stored while a letter goes out; replaced by its result once the server answered.
inline const QString Sending = QStringLiteral("Отправляется");
// Added to a result that could not be written to the database.
inline const QString NotRecordedMark = QStringLiteral(" (не записано в базу)");
// "Отказ: " + the server's or the sender's reason.
QString RefusedText(const QString &reason);

// One attempt per order of the client in REMIND, at `when`, in one unit. The result is cut to its column.
// Throws DbError.
void Record(const Client &client, const QString &result, const QDateTime &when);
// The client's rows "Отправляется" at `when`, one per order, committed in one unit before the letter goes out.
// Returns their keys. Throws DbError.
QList<int> RecordSending(const Client &client, const QDateTime &when);
// The letter's result into its rows "Отправляется", in one unit. The result is cut to its column. Throws DbError.
void RecordResult(const QList<int> &rows, const QString &result);

struct Result {
    int kod = 0;
    QString name, address, result;
    QString recordError; // why the result could not be written to the database; empty when it was
};

// Text of the one run of "Напомнить всем" refused while another is going on.
inline const QString BusyText = QStringLiteral("Напоминания сейчас рассылаются с другого рабочего места.\n"
                                               "Дождитесь окончания рассылки и повторите.");
// Asked of an administrator when the program cannot check the other workstation's run itself.
inline const QString ClearBusyQuestion = QStringLiteral(
    "Программа не может проверить, идёт ли рассылка на другом рабочем месте на самом деле: у пользователя базы "
    "данных нет прав видеть чужие подключения.\nСнять отметку о рассылке? Отвечайте «Да», только если на других "
    "рабочих местах рассылка точно не идёт.");

// One run of "Напомнить всем" at a time over all workstations. The lock is REMINDLOCK's row naming the run, valid
// while the connection that took it carries the run's mark (a session variable): the mark ends with the
// connection, so a workstation that dies mid-run holds nobody up. Taking it locks the row, so two workstations
// cannot both take it.
class RunLock {
public:
    // Takes the lock on dm's connection unless another live run holds it (held() false). Throws DbError.
    explicit RunLock(TDM &dm);
    RunLock();
    RunLock(const RunLock &) = delete;
    RunLock &operator=(const RunLock &) = delete;
    ~RunLock();
    bool held() const { return m_held; }
    // Not held, and this connection cannot see whether the holder's connection still lives (a database user who
    // sees only its own connections): the holder counts as live until cleared by hand.
    bool unverifiable() const { return m_unverifiable; }
    // Forgets the run holding the lock, live or not: the operator's decision (see unverifiable()).
    static void clearHolder(TDM &dm);
    // Lets go of the lock (at once when not held); never throws.
    void release();

private:
    TDM &m_dm;
    int m_run = 0;
    bool m_held = false;
    bool m_unverifiable = false;
};

// Sends a letter; returns the error text, empty when the server accepted it.
using Sender = std::function<QString(const smtp::Letter &letter)>;
// Called before each letter with how many are done and the next client; false stops before that letter.
using Progress = std::function<bool(int done, int total, const QString &client)>;

struct Run {
    QString subject;          // the template's subject
    QString text;             // the template's text with its placeholders
    smtp::Letter mailbox;     // server, port, login, password and sender of the settings
    letters::Values company;  // MainName, MainAddress, MainTel, MainFax
    QSet<int> skip;           // clients left out ("Уже отправлено сегодня")
    QSet<int> possibly;       // of those, the ones only possibly reminded ("Возможно, уже отправлено сегодня")
    QHash<int, QList<smtp::Attachment>> attachments; // by client: the files sent with the client's letter
    qint64 attachmentLimit = 0; // the largest attachments of one letter, in bytes; 0: no limit
};

// The template of the order's contract among the order templates.
inline const QString ContractTemplate = QStringLiteral("Договор проката");
// The contract of every order of the clients with an address (skipped ones left out), filled into Tmp/ and made PDF
// in one run of the converter under a wait window over parent; the PDFs by client. Throws DbError or DocError.
QHash<int, QList<smtp::Attachment>> ContractsAsPdf(QWidget *parent, const QList<Client> &clients,
                                                  const QSet<int> &skip);

// Walks the clients in order: a skipped client is listed as already sent, one without an address is recorded as
// "Нет адреса", every other gets its letter: recorded as "Отправляется" first, then as "Отправлено" or
// "Отказ: ..." (also, without sending, a letter whose attachments exceed the limit). After a stop the remaining clients are listed as "Отменено" and not recorded. A failed write to
// the database ends the run without losing the list: its client's result gets NotRecordedMark and recordError (a
// letter whose "Отправляется" could not be written is not sent: "Не отправлено"), the remaining clients are
// listed as "Не отправлено".
QList<Result> SendAll(const QList<Client> &clients, const Run &run, const Sender &send, const Progress &progress);

} // namespace reminders

// The result list of a reminders run: client, address, result.
class TRemindResult : public QDialog {
    Q_OBJECT
public:
    explicit TRemindResult(const QList<reminders::Result> &results, QWidget *parent = nullptr);

    QTableWidget *resultsGrid; // "Клиент", "E-mail", "Результат"
    QPushButton *closeButton;  // "Закрыть"
};
