/*
 * Owns one named Qt SQL connection to a Firebird database and the state of the work done on it.
 * Transactions nest by a depth counter: only the outermost Transaction begins, commits or rolls
 * back. A nested one that ends without a commit makes the outer commit roll back and throw.
 * runUnit runs work in such a transaction and repeats it on a conflict, and afterCommit queues
 * actions that run once the outer commit succeeds. Inside a transaction, statements are prepared
 * once per SQL text, and row locks are checked against a fixed table order.
 */
#include "data/dm.h"

// The data module: the connection, transactions and units of work, the order of row locks, and statements.
// The datasets are defined in dmdatasets.cpp, the lists' filters and totals in dmlists.cpp.

#include "core/download.h"
#include "core/numbers.h"
#include "data/usrlogin.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

TDM *DM = nullptr;

// Prefers the database's message and falls back to the driver's. A transliteration failure gets an
// explanation put before the original text.
QString DbErrorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.driverText().trimmed();
    if (t.contains(QLatin1String("Cannot transliterate"), Qt::CaseInsensitive)
        || t.contains(QLatin1String("transliterat"), Qt::CaseInsensitive))
        return QStringLiteral("Текст содержит символы, которые нельзя сохранить в базе данных (кодировка Windows-1251).\n")
               + t;
    return t;
}

// The check runs on both texts joined, so the phrase counts in either of them. Only a Conflict
// error is repeated by runUnit.
DbError SqlFailure(const QSqlError &e)
{
    const QString raw = e.databaseText() + QLatin1Char(' ') + e.driverText();
    // SQLCODE -913 is a deadlock or an update conflict; -901 with "lock conflict" a row held by another
    // transaction of a NO WAIT kind.
    const bool conflict = e.nativeErrorCode() == QLatin1String("-913")
                          || raw.contains(QLatin1String("update conflicts with concurrent update"), Qt::CaseInsensitive)
                          || raw.contains(QLatin1String("deadlock"), Qt::CaseInsensitive)
                          || raw.contains(QLatin1String("lock conflict"), Qt::CaseInsensitive);
    return DbError(DbErrorText(e), conflict ? DbError::Kind::Conflict : DbError::Kind::Other);
}

namespace {
// Looks for known phrases in order, and the first match wins; the raw text is appended to the
// chosen message. An empty raw text gives a generic message that names the database.
QString connectErrorText(const QSqlError &e, const QString &dbName)
{
    const QString raw = DbErrorText(e);
    if (raw.contains(QLatin1String("opened with engine instance")) || raw.contains(QLatin1String("lock\" operation"))
        || raw.contains(QLatin1String("lock time-out")))
        return QStringLiteral("База данных %1 уже открыта другой программой на этом компьютере.\n"
                              "Закройте её или работайте с базой через сервер Firebird (сетевой режим).\n\n%2")
            .arg(dbName, raw);
    // A file shorter than a database header (empty, a short text) fails with "File size is less than expected".
    if (raw.contains(QLatin1String("not a valid database")) || raw.contains(QLatin1String("file is not a valid"))
        || raw.contains(QLatin1String("unsupported on-disk structure"))
        || raw.contains(QLatin1String("File size is less than expected")))
        return QStringLiteral("Файл %1 не является базой данных Firebird.\n\n%2").arg(dbName, raw);
    if (raw.contains(QLatin1String("Unable to complete network request")))
        return QStringLiteral("Нет связи с сервером базы данных (%1).\nПроверьте, что сервер Firebird запущен и адрес "
                              "в файле Connection указан верно.\n\n%2")
            .arg(dbName, raw);
    if (raw.contains(QLatin1String("No such file or directory")))
        return QStringLiteral("Файл базы данных не найден: %1\n\n%2").arg(dbName, raw);
    if (raw.contains(QLatin1String("user name and password")))
        return QStringLiteral("Сервер базы данных отклонил имя пользователя или пароль.\n\n%1").arg(raw);
    return raw.isEmpty() ? QStringLiteral("Не удалось подключиться к базе данных %1.").arg(dbName) : raw;
}
} // namespace

TDM::TDM(QObject *parent) : QObject(parent)
{
    // A name unique to this instance, so two data modules never share an entry in Qt's connection
    // registry. Id128 writes the UUID as 32 hex digits without braces or dashes.
    m_connName = QStringLiteral("velmora_") + QUuid::createUuid().toString(QUuid::Id128);
    defineDatasets();
}

TDM::~TDM()
{
    // The loader and the cached queries are dropped before the connection is closed and removed,
    // because Qt warns when query objects still use a removed connection. An open transaction is
    // rolled back, never committed.
    m_listLoader.reset();
    m_unitStatements.clear();
    if (QSqlDatabase::contains(m_connName)) {
        QSqlDatabase db = DB();
        if (db.isOpen()) {
            if (m_tranDepth > 0)
                db.rollback();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(m_connName);
}

QSqlDatabase TDM::DB() const
{
    // Looks the connection up without opening it.
    return QSqlDatabase::database(m_connName, false);
}

bool TDM::Connected() const
{
    return QSqlDatabase::contains(m_connName) && DB().isOpen();
}

void TDM::Connect(const QString &databaseName, const QString &user, const QString &password)
{
    // Closes any previous connection first, which throws while a transaction is running. An
    // existing registry entry is reused.
    Disconnect();
    QSqlDatabase db = QSqlDatabase::contains(m_connName) ? DB() : QSqlDatabase::addDatabase("QIBASE", m_connName);
    // An invalid handle means Qt could not load the QIBASE driver.
    if (!db.isValid())
        throw DbError(QStringLiteral("Драйвер Firebird для Qt (QIBASE) не установлен."));
    db.setDatabaseName(databaseName);
    db.setUserName(user);
    db.setPassword(password);
    m_databaseName = databaseName;
    if (!db.open())
        throw DbError(connectErrorText(db.lastError(), databaseName));
    // The caches describe the previous database, so they are cleared once the new one has opened.
    m_widths.clear();
    m_widthTables.clear();
    m_charset.clear();
    m_seesAllAttachments.reset();
}

bool TDM::SeesAllAttachments()
{
    // Asked once per connection. The result is 1 when this attachment has no remote protocol, or
    // when its user is SYSDBA, holds the RDB$ADMIN role or owns the database.
    if (!m_seesAllAttachments)
        m_seesAllAttachments =
            scalar(QStringLiteral(
                       "select iif(a.MON$REMOTE_PROTOCOL is null or current_user = 'SYSDBA' "
                       "or current_role = 'RDB$ADMIN' or current_user = (select trim(r.RDB$OWNER_NAME) "
                       "from RDB$RELATIONS r where r.RDB$RELATION_NAME = 'RDB$DATABASE'), 1, 0) "
                       "from MON$ATTACHMENTS a where a.MON$ATTACHMENT_ID = current_connection"))
                .toInt()
            == 1;
    return *m_seesAllAttachments;
}

void TDM::Disconnect()
{
    if (!QSqlDatabase::contains(m_connName))
        return;
    // Refused while any transaction is open, so a running unit is never cut off.
    if (m_tranDepth > 0)
        throw DbError(QStringLiteral("Соединение с базой данных нельзя закрыть, пока выполняется операция."));
    m_listLoader.reset();
    QSqlDatabase db = DB();
    if (db.isOpen())
        db.close();
}

// ---- transactions ----

TDM::Transaction::Transaction(TDM &dm) : m_dm(&dm), m_open(true), m_outer(dm.m_tranDepth == 0)
{
    // Only the outermost transaction starts a database transaction and resets the unit's state:
    // the failure flag, the queued actions and the lock tracking. The depth rises only after a
    // successful begin, so a failed begin leaves it unchanged.
    if (m_outer) {
        QSqlDatabase db = dm.DB();
        if (!db.transaction())
            throw SqlFailure(db.lastError());
        dm.m_innerFailed = false;
        dm.m_afterCommit.clear();
        dm.m_heldLocks.clear();
        dm.m_lockRank = 0;
    }
    ++dm.m_tranDepth;
}

TDM::Transaction::Transaction(Transaction &&o) noexcept : m_dm(o.m_dm), m_open(o.m_open), m_outer(o.m_outer)
{
    // The moved-from object is closed, so only the new one lowers the depth and commits or rolls
    // back.
    o.m_open = false;
}

void TDM::Transaction::commit()
{
    // A second commit, or a commit on a moved-from object, does nothing.
    if (!m_open)
        return;
    m_open = false;
    --m_dm->m_tranDepth;
    // A nested commit only lowers the depth; its work becomes durable with the outer commit.
    if (!m_outer)
        return;
    QSqlDatabase db = m_dm->DB();
    m_dm->m_unitStatements.clear();
    if (m_dm->m_innerFailed) {
        // A part of this unit failed: none of it becomes durable.
        db.rollback();
        m_dm->m_innerFailed = false;
        m_dm->m_afterCommit.clear();
        throw DbError(QStringLiteral("Операция не завершена: изменения отменены."));
    }
    // The error is classified before the rollback, and the queued actions are dropped, so nothing
    // runs for data that was not saved.
    if (!db.commit()) {
        const DbError err = SqlFailure(db.lastError());
        db.rollback();
        m_dm->m_afterCommit.clear();
        throw err;
    }
    // Runs only after a successful commit, with the depth already back at 0.
    m_dm->runAfterCommit();
}

TDM::Transaction::~Transaction()
{
    if (!m_open)
        return;
    --m_dm->m_tranDepth;
    // Reached when a transaction ends without a commit, usually through an exception. An outer one
    // rolls back. A nested one marks the unit as failed, so the outer commit rolls back and throws
    // even if the caller caught the exception.
    if (m_outer) {
        m_dm->m_unitStatements.clear();
        m_dm->DB().rollback();
        m_dm->m_afterCommit.clear();
    } else {
        m_dm->m_innerFailed = true;
    }
}

// ---- units of work ----

QString TDM::ConcurrentChangeText()
{
    return QStringLiteral("Эти данные сейчас изменяет другое рабочее место.\n"
                          "Изменения не сохранены. Повторите операцию через несколько секунд.");
}

void TDM::runUnit(const std::function<void()> &work)
{
    if (inTransaction()) {
        work(); // joins the outer unit, which retries as a whole
        return;
    }
    // Each attempt opens a fresh outer transaction. When work or the commit throws, tr is
    // destroyed before the catch, which rolls the attempt back, so work must be able to run again
    // from the start. A non-conflict error goes straight to the caller. After UnitAttempts
    // conflicting attempts, a conflict with the operator's text is thrown.
    for (int attempt = 1;; ++attempt) {
        try {
            auto tr = transaction();
            work();
            tr.commit();
            return;
        } catch (const DbError &e) {
            if (!e.conflict())
                throw;
            if (attempt >= UnitAttempts)
                throw DbError(ConcurrentChangeText(), DbError::Kind::Conflict);
            // bounded(0, 4) gives 0 to 3, so the pause before the third attempt is 0, 2, 4 or 6
            // ms.
            ++m_unitRetries;
            m_maxUnitAttempt = std::max(m_maxUnitAttempt, attempt + 1);
            // A conflict means the other workstation has just committed and left the rows: the next attempt goes
            // at once, before it comes back. From the third attempt on a short pause of random length keeps two
            // workstations that keep meeting from meeting again at the same moment.
            if (attempt >= 2)
                QThread::msleep(static_cast<unsigned long>(QRandomGenerator::global()->bounded(0, 4) * attempt));
        }
    }
}

// Runs the action at once when no transaction is open; otherwise queues it. If a non-empty key is
// already queued, the new action is dropped, so the first action under a key wins. Empty keys are
// never merged. A rollback empties the queue.
void TDM::afterCommit(const QString &key, std::function<void()> action)
{
    if (!action)
        return;
    if (!inTransaction()) {
        action();
        return;
    }
    for (const auto &a : std::as_const(m_afterCommit))
        if (!key.isEmpty() && a.first == key)
            return;
    m_afterCommit.append({key, std::move(action)});
}

void TDM::setAfterCommitReporter(std::function<void(const QString &)> reporter)
{
    m_afterCommitReporter = std::move(reporter);
}

QString TDM::SavedButText(const QString &why)
{
    return QStringLiteral("Данные сохранены, но список не удалось обновить: ") + why;
}

void TDM::runAfterCommit()
{
    // The queue is emptied before any action runs. An action that throws is reported, and the
    // actions after it still run.
    const auto actions = std::exchange(m_afterCommit, {});
    for (const auto &a : actions) {
        QString why;
        try {
            a.second();
            continue;
        } catch (const DbError &e) {
            why = e.text();
        } catch (const std::exception &e) {
            why = QString::fromLocal8Bit(e.what());
        }
        const QString text = SavedButText(why);
        if (m_afterCommitReporter)
            m_afterCommitReporter(text);
        else
            qWarning("%s", qUtf8Printable(text));
    }
}

ListLoader::Target TDM::loaderTarget()
{
    const QSqlDatabase db = DB();
    // Uses the connection's own database name, user and password, so the loader can open an
    // attachment of its own.
    ListLoader::Target t{m_databaseName, db.userName(), db.password()};
    // A WIN1251 database (the shop's) sends its texts as they are stored: the loader decodes them itself.
    if (m_charset.isEmpty())
        m_charset = scalar(QStringLiteral("select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE")).toString();
    if (m_charset == QLatin1String("WIN1251"))
        t.charset = m_charset;
    return t;
}

void TDM::requireConnection() const
{
    if (!Connected())
        throw DbError(QStringLiteral("Нет подключения к базе данных."));
}

ListLoader &TDM::listLoader()
{
    requireConnection();
    // Created on first use; Disconnect and the destructor drop it.
    if (!m_listLoader)
        m_listLoader = std::make_unique<ListLoader>();
    return *m_listLoader;
}

namespace {
// The place of a table in the order of locks (0: not ordered).
int lockRank(const QString &table)
{
    static const QHash<QString, int> ranks{
        {QStringLiteral("ZAKAZ"), 1}, {QStringLiteral("KLIENT"), 2}, {QStringLiteral("TOV"), 3}, {QStringLiteral("KASSA"), 4}};
    return ranks.value(table, 0);
}
} // namespace

// A new key breaks the order when its table ranks below the highest rank reached, or when it is in
// the same table and below the largest key held. Holding TOV 5 and then locking TOV 3 records "TOV
// 3 locked after TOV". A break is only recorded and warned, and only while no earlier one is
// recorded; the lock still goes ahead.
void TDM::noteLocks(const QString &table, const QList<qlonglong> &keys)
{
    const int rank = lockRank(table);
    if (rank == 0)
        return;
    QSet<qlonglong> &held = m_heldLocks[table];
    for (qlonglong key : keys) {
        if (held.contains(key))
            continue; // held already: locking it again waits for nobody
        const bool laterTable = rank < m_lockRank;
        const bool lowerKey = rank == m_lockRank && !held.isEmpty() && key < *std::max_element(held.cbegin(), held.cend());
        if ((laterTable || lowerKey) && m_lockOrderViolation.isEmpty()) {
            QStringList taken;
            for (auto it = m_heldLocks.cbegin(); it != m_heldLocks.cend(); ++it)
                if (!it.value().isEmpty())
                    taken << it.key();
            taken.sort();
            m_lockOrderViolation = QStringLiteral("%1 %2 locked after %3").arg(table).arg(key).arg(taken.join(','));
            qWarning("lock order broken: %s", qUtf8Printable(m_lockOrderViolation));
        }
        held.insert(key);
        m_lockRank = std::max(m_lockRank, rank);
    }
}

QVariantMap TDM::lockRow(const QString &table, const QVariant &kod, const QString &columns)
{
    // The names are spliced into the SQL text, so they must be upper-case identifiers. Columns may
    // be * or a comma list without spaces, such as NAZV,CENA.
    static const QRegularExpression ident(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    static const QRegularExpression columnList(QStringLiteral("^(\\*|[A-Z][A-Z0-9_]*(,[A-Z][A-Z0-9_]*)*)$"));
    if (!ident.match(table).hasMatch() || !columnList.match(columns).hasMatch())
        throw DbError(QStringLiteral("Неверное имя таблицы или столбца: %1 %2").arg(table, columns));
    // "with lock" holds the row until the transaction ends, so a lock needs an open transaction.
    if (!inTransaction())
        throw DbError(QStringLiteral("Блокировка строки %1 вне операции.").arg(table));
    // Prepared once per unit, like exec(): a unit locks rows of the same table one after another.
    const QString sql = QStringLiteral("select %1 from %2 where KOD=:KOD with lock").arg(columns, table);
    auto it = m_unitStatements.find(sql);
    if (it == m_unitStatements.end())
        it = m_unitStatements.insert(sql, prepare(sql));
    QSqlQuery &q = *it;
    // Recorded before the statement runs, so the order check sees the lock even if taking it then
    // fails.
    noteLocks(table, {kod.toLongLong()});
    bindAll(q, {{QStringLiteral("KOD"), kod}});
    execPrepared(q, table);
    QVariantMap row;
    // Column names come back upper-cased. No row gives an empty map, and a fetch error throws.
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), q.value(i));
    } else if (q.lastError().isValid()) {
        throw SqlFailure(q.lastError());
    }
    // Closes the cursor so that the cached statement can run again within the same unit.
    q.finish();
    return row;
}

// ---- statements ----

QSqlQuery TDM::prepare(const QString &sql)
{
    requireConnection();
    QSqlQuery q(DB());
    // Forward-only: each result is read once, from start to end.
    q.setForwardOnly(true);
    if (!q.prepare(sql))
        throw SqlFailure(q.lastError());
    return q;
}

void TDM::bindAll(QSqlQuery &q, const QVariantMap &params)
{
    for (auto it = params.cbegin(); it != params.cend(); ++it)
        q.bindValue(QLatin1Char(':') + it.key(), it.value());
}

void TDM::execPrepared(QSqlQuery &q, const QString &what)
{
    if (!q.exec())
        throw SqlFailure(q.lastError());
}

void TDM::exec(const QString &sql, const QVariantMap &params)
{
    // Outside a unit, each call prepares a new statement. Inside one, statements are cached by
    // their exact text until the unit ends, so texts that differ only in spacing are prepared
    // separately.
    if (!inTransaction()) {
        QSqlQuery q = prepare(sql);
        bindAll(q, params);
        execPrepared(q, sql);
        return;
    }
    // Inside a unit a statement run again (a line of an order after another) is prepared once.
    auto it = m_unitStatements.find(sql);
    if (it == m_unitStatements.end())
        it = m_unitStatements.insert(sql, prepare(sql));
    bindAll(*it, params);
    execPrepared(*it, sql);
}

QVector<QVariantList> TDM::select(const QString &sql, const QVariantMap &params)
{
    QSqlQuery q = prepare(sql);
    bindAll(q, params);
    execPrepared(q, sql);
    QVector<QVariantList> rows;
    const int n = q.record().count();
    while (q.next()) {
        QVariantList r;
        r.reserve(n);
        for (int i = 0; i < n; ++i)
            r << q.value(i);
        rows << r;
    }
    // An error while fetching throws instead of returning the rows read so far.
    if (q.lastError().isValid())
        throw SqlFailure(q.lastError());
    return rows;
}

QVariant TDM::scalar(const QString &sql, const QVariantMap &params)
{
    const auto rows = select(sql, params);
    // Null when the select returns no rows or no columns.
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

int TDM::NewKod2(const QString &generator)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    // The generator name is spliced into the SQL text, so it is checked first. A value taken by
    // GEN_ID is not given back when the unit rolls back.
    if (!ident.match(generator).hasMatch())
        throw DbError(QStringLiteral("Неверное имя генератора: %1").arg(generator));
    return scalar(QStringLiteral("SELECT GEN_ID(%1, 1) as ID FROM RDB$DATABASE").arg(generator)).toInt();
}

QList<int> TDM::NewKeys(const QString &generator, int count)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    if (!ident.match(generator).hasMatch())
        throw DbError(QStringLiteral("Неверное имя генератора: %1").arg(generator));
    QList<int> keys;
    if (count <= 0)
        return keys;
    // One increment by count reserves the whole range: count 3 with a result of 12 gives 10, 11
    // and 12. A count of 0 or less takes nothing.
    const int last = scalar(QStringLiteral("SELECT GEN_ID(%1, %2) FROM RDB$DATABASE").arg(generator).arg(count)).toInt();
    for (int k = last - count + 1; k <= last; ++k)
        keys << k;
    return keys;
}

bool TDM::TableField(const QString &table, const QString &column)
{
    const auto rows = select(QStringLiteral("select R.RDB$RELATION_NAME, R.RDB$FIELD_NAME\n"
                                            "from RDB$FIELDS F, RDB$RELATION_FIELDS R\n"
                                            "where R.RDB$RELATION_NAME=:tb and R.RDB$FIELD_NAME=:fd\n"
                                            "GROUP BY 1,2"),
                             {{"tb", table}, {"fd", column}});
    return !rows.isEmpty();
}

QString TDM::DelPr(const QString &text)
{
    return numbers::DelPr(text);
}

bool TDM::DownloadString(const QString &url, bool https, QString &answer, const QString &caFile)
{
    return ::DownloadString(url, https, answer, caFile);
}

int TDM::TextWidth(const QString &table, const QString &column)
{
    const QString t = table.toUpper();
    // A table's text widths are read once and cached under "TABLE.COLUMN". Connect clears the
    // cache.
    if (!m_widthTables.contains(t)) {
        const auto rows = select(QStringLiteral(
                                     "select trim(R.RDB$FIELD_NAME), F.RDB$CHARACTER_LENGTH from RDB$RELATION_FIELDS R "
                                     "join RDB$FIELDS F on F.RDB$FIELD_NAME = R.RDB$FIELD_SOURCE "
                                     "where R.RDB$RELATION_NAME = :tb and F.RDB$FIELD_TYPE in (14, 37)"),
                                 {{"tb", t}});
        for (const auto &r : rows)
            m_widths.insert(t + QLatin1Char('.') + r[0].toString().trimmed(), r[1].toInt());
        m_widthTables.insert(t);
    }
    // 0 when the column is unknown or is not one of the selected field types.
    return m_widths.value(t + QLatin1Char('.') + column.toUpper(), 0);
}

void TDM::CheckTexts(const QString &table, const QVariantMap &values)
{
    // Only string values are checked, and a width of 0 means no limit. With a width of 40, a
    // 41-character value throws with the field's name.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.value().typeId() != QMetaType::QString)
            continue;
        const int w = TextWidth(table, it.key());
        if (w > 0 && it.value().toString().size() > w)
            throw DbError(QStringLiteral("Текст поля %1 длиннее допустимого (не более %2 символов).").arg(it.key()).arg(w));
    }
}

QVariantMap TDM::UsrLogIn(const QString &login, const QString &password)
{
    return usrlogin::firstMatch(usrlogin::candidates(*this, login), password);
}
