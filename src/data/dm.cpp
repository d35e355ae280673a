#include "data/dm.h"


#include "core/clock.h"
#include "core/codes.h"
#include "core/download.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/passwords.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <cstdio>
#include <iterator>
#include <QRandomGenerator>
#include <QThread>
#include <QUuid>

TDM *DM = nullptr;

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
    m_connName = QStringLiteral("velmora_") + QUuid::createUuid().toString(QUuid::Id128);
    defineDatasets();
}

TDM::~TDM()
{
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
    return QSqlDatabase::database(m_connName, false);
}

bool TDM::Connected() const
{
    return QSqlDatabase::contains(m_connName) && DB().isOpen();
}

void TDM::Connect(const QString &databaseName, const QString &user, const QString &password)
{
    Disconnect();
    QSqlDatabase db = QSqlDatabase::contains(m_connName) ? DB() : QSqlDatabase::addDatabase("QIBASE", m_connName);
    if (!db.isValid())
        throw DbError(QStringLiteral("Драйвер Firebird для Qt (QIBASE) не установлен."));
    db.setDatabaseName(databaseName);
    db.setUserName(user);
    db.setPassword(password);
    m_databaseName = databaseName;
    if (!db.open())
        throw DbError(connectErrorText(db.lastError(), databaseName));
    m_widths.clear();
    m_widthTables.clear();
    m_charset.clear();
    m_seesAllAttachments.reset();
}

bool TDM::SeesAllAttachments()
{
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
    o.m_open = false;
}

void TDM::Transaction::commit()
{
    if (!m_open)
        return;
    m_open = false;
    --m_dm->m_tranDepth;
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
    if (!db.commit()) {
        const DbError err = SqlFailure(db.lastError());
        db.rollback();
        m_dm->m_afterCommit.clear();
        throw err;
    }
    m_dm->runAfterCommit();
}

TDM::Transaction::~Transaction()
{
    if (!m_open)
        return;
    --m_dm->m_tranDepth;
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
    ListLoader::Target t{m_databaseName, db.userName(), db.password()};
    // A WIN1251 database (the shop's) sends its texts as they are stored: the loader decodes them itself.
    if (m_charset.isEmpty())
        m_charset = scalar(QStringLiteral("select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE")).toString();
    if (m_charset == QLatin1String("WIN1251"))
        t.charset = m_charset;
    return t;
}

ListLoader &TDM::listLoader()
{
    if (!Connected())
        throw DbError(QStringLiteral("Нет подключения к базе данных."));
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
    static const QRegularExpression ident(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    static const QRegularExpression columnList(QStringLiteral("^(\\*|[A-Z][A-Z0-9_]*(,[A-Z][A-Z0-9_]*)*)$"));
    if (!ident.match(table).hasMatch() || !columnList.match(columns).hasMatch())
        throw DbError(QStringLiteral("Неверное имя таблицы или столбца: %1 %2").arg(table, columns));
    if (!inTransaction())
        throw DbError(QStringLiteral("Блокировка строки %1 вне операции.").arg(table));
    // Prepared once per unit, like exec(): a unit locks rows of the same table one after another.
    const QString sql = QStringLiteral("select %1 from %2 where KOD=:KOD with lock").arg(columns, table);
    auto it = m_unitStatements.find(sql);
    if (it == m_unitStatements.end())
        it = m_unitStatements.insert(sql, prepare(sql));
    QSqlQuery &q = *it;
    noteLocks(table, {kod.toLongLong()});
    bindAll(q, {{QStringLiteral("KOD"), kod}});
    execPrepared(q, table);
    QVariantMap row;
    if (q.next()) {
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), q.value(i));
    } else if (q.lastError().isValid()) {
        throw SqlFailure(q.lastError());
    }
    q.finish();
    return row;
}

// ---- statements ----

QSqlQuery TDM::prepare(const QString &sql)
{
    if (!Connected())
        throw DbError(QStringLiteral("Нет подключения к базе данных."));
    QSqlQuery q(DB());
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
    if (q.lastError().isValid())
        throw SqlFailure(q.lastError());
    return rows;
}

QVariant TDM::scalar(const QString &sql, const QVariantMap &params)
{
    const auto rows = select(sql, params);
    return rows.isEmpty() || rows.first().isEmpty() ? QVariant() : rows.first().first();
}

int TDM::NewKod2(const QString &generator)
{
    static const QRegularExpression ident(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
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
    return m_widths.value(t + QLatin1Char('.') + column.toUpper(), 0);
}

void TDM::CheckTexts(const QString &table, const QVariantMap &values)
{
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
    QSqlQuery q = prepare(QStringLiteral("select * from USR where LG=:LG order by KOD"));
    bindAll(q, {{"LG", login}});
    execPrepared(q, "UsrLogIn");
    QVector<QVariantMap> candidates;
    while (q.next()) {
        QVariantMap row;
        const QSqlRecord rec = q.record();
        for (int i = 0; i < rec.count(); ++i)
            row.insert(rec.fieldName(i).toUpper(), q.value(i));
        candidates << row;
    }
    q.finish();
    for (const QVariantMap &row : candidates)
        if (passwords::verify(row.value("PS").toString(), password))
            return row;
    return {};
}

// ---- orders and cash ----

namespace {
// A LIKE pattern that every text matches (the filter fields left empty).
bool matchesAll(const QString &pattern)
{
    for (const QChar c : pattern)
        if (c != QLatin1Char('%'))
            return false;
    return true;
}
} // namespace

QString TDM::ZakazSelect(const ZakazFilter &f)
{
    // "ARCH+0": the archive flag is no index key here, so the engine walks the orders newest first by the
    // descending index on DAT and the first rows come at once.
    QString sql = QStringLiteral(
        "select z.KOD, z.NUM, z.TIP, z.ARCH, z.DAT, z.PEROT, z.PERDO, z.PERCH, z.PERDN, z.KLKOD, z.ZAL, z.ZALPRIM, "
        "z.ZALSUM, z.ZALDENSOST, z.ZALDOCSOST, z.SUMITOG, z.SUMOST, k.NAME as KLNTNAME, k.MOBTEL as KLNTTEL "
        "from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD "
        "where z.ARCH+0>=:ARCH1 and z.ARCH+0<=:ARCH2");
    if (f.num1 != ZakazFilter{}.num1 || f.num2 != ZakazFilter{}.num2)
        sql += QStringLiteral(" and z.NUM>=:NUM1 and z.NUM<=:NUM2");
    if (!matchesAll(f.karta))
        sql += QStringLiteral(" and lower(coalesce(k.KARTA,'')) like lower(cast(:KARTA as varchar(120)))");
    if (!matchesAll(f.name))
        sql += QStringLiteral(" and lower(k.NAME) like lower(cast(:NAME as varchar(120)))");
    // An order is listed when it has a goods line matching the goods filters (any goods line when they are empty).
    QString goods;
    if (!matchesAll(f.strihkod))
        goods += QStringLiteral(" and lower(coalesce(t.STRIHKOD,'')) like lower(cast(:STRIHKOD as varchar(120)))");
    if (!matchesAll(f.nazv))
        goods += QStringLiteral(" and lower(t.NAZV) like lower(cast(:NAZV as varchar(120)))");
    if (goods.isEmpty())
        sql += QStringLiteral(" and exists(select 1 from ZAKTOV zt where zt.KODZAK=z.KOD)");
    else
        sql += QStringLiteral(" and exists(select 1 from ZAKTOV zt join TOV t on t.KOD=zt.KODTOV where zt.KODZAK=z.KOD")
             + goods + QLatin1Char(')');
    return sql + QStringLiteral(" order by z.DAT desc");
}

void TDM::SetZakazFilter(const ZakazFilter &f)
{
    Zakaz.SelectSQL = ZakazSelect(f);
    Zakaz.setParam("NUM1", f.num1);
    Zakaz.setParam("NUM2", f.num2);
    Zakaz.setParam("STRIHKOD", f.strihkod);
    Zakaz.setParam("NAZV", f.nazv);
    Zakaz.setParam("KARTA", f.karta);
    Zakaz.setParam("NAME", f.name);
    Zakaz.setParam("ARCH1", f.arch1);
    Zakaz.setParam("ARCH2", f.arch2);
}

QString TDM::OpenLinesSQL()
{
    // Through the index of this very expression (IX_ZAKTOV_OPEN): only the open lines are read. A line without a
    // return moment colours nothing.
    return QStringLiteral("select KODZAK, PERDO from ZAKTOV where iif(TIP < 3, PERDO, null) >= timestamp '0001-01-01 00:00'");
}

void TDM::AddOpenLines(const RowBatch &batch)
{
    QVariant v[2];
    for (int r = 0; r < batch.rowCount(); ++r) {
        batch.values(r, v);
        m_openLines[v[0].toInt()].append(v[1].toDateTime());
    }
}

void TDM::BeginOpenLines()
{
    // A read superseded before it ended keeps the lines of the last read that succeeded, not its own part.
    if (!m_replacedOpenLines)
        m_replacedOpenLines = std::move(m_openLines);
    m_openLines.clear();
}

void TDM::RestoreOpenLines()
{
    if (!m_replacedOpenLines)
        return;
    m_openLines = std::move(*m_replacedOpenLines);
    m_replacedOpenLines.reset();
}

int TDM::openLinesFlags(const QVariant &kodZak) const
{
    const auto it = m_openLines.constFind(kodZak.toInt());
    if (it == m_openLines.cend())
        return 0;
    int flags = 0;
    for (const QDateTime &perdo : *it) {
        if (perdo >= m_dayStart && perdo < m_dayEnd)
            flags |= 1;
        if (perdo < m_now)
            flags |= 2;
    }
    return flags;
}

void TDM::SetZakazClock()
{
    const QDateTime now = Clock::now();
    m_dayStart = Clock::dayStart(now.date());
    m_dayEnd = Clock::nextDayStart(now.date());
    m_now = now;
}

void TDM::RecomputeZakazFlags()
{
    SetZakazClock();
    // ZakazCDS shares the rows.
    Zakaz.recomputeCalc(QStringLiteral("DUETODAY"));
    Zakaz.recomputeCalc(QStringLiteral("OVERDUE"));
}

QList<ListLoader::Statement> TDM::ZakazLoadStatements() const
{
    return {{ListStampSQL(), {}}, {OpenLinesSQL(), {}}, {Zakaz.SelectSQL, Zakaz.params()}};
}

QString TDM::ListStampSQL()
{
    // The newest change and the count of the thousand numbers below it: a change that took its number before the
    // newest one but committed after it still changes the count.
    return QStringLiteral("select m.NEWEST, (select count(*) from CHANGES c where c.KOD > m.NEWEST - 1000) "
                          "from (select max(KOD) as NEWEST from CHANGES) m");
}

TDM::ListStamp TDM::ListStampOf(const QVariantList &row)
{
    if (row.size() < 2)
        return {};
    return {row[0], row[1].toLongLong()};
}

TDM::ListStamp TDM::ReadListStamp()
{
    const auto rows = select(ListStampSQL());
    return rows.isEmpty() ? ListStamp{} : ListStampOf(rows.first());
}

void TDM::OpenZakaz()
{
    // The copy lets go of the old rows first, so they are freed before the new ones are read; it keeps its sort
    // and comes back to the same order.
    const QVariant key = ZakazCDS.field("KOD");
    ZakazCDS.close();
    Zakaz.open();
    ZakazCDS.assignFrom(Zakaz);
    if (key.isValid())
        ZakazCDS.locate("KOD", key);
    SyncZakazToCDS();
}

void TDM::SyncZakazToCDS()
{
    const QVariant kod = ZakazCDS.field("KOD");
    if (kod.isValid())
        Zakaz.locate("KOD", kod);
}

bool TDM::SortCustomClientDataSet(DataSet &ds, const QString &fieldName)
{
    return ds.sortToggle(fieldName);
}

QVariantMap TDM::KassaFilter::params() const
{
    return {{"D1", periodFrom}, {"D2", Clock::nextDayStart(periodTo.date())}, {"TIP1", tip1}, {"TIP2", tip2}, {"NUM1", num1},
            {"NUM2", num2}, {"NAME", name}, {"NAL1", nal1}, {"NAL2", nal2}};
}

void TDM::SetKassaFilter(const KassaFilter &f)
{
    m_kassaFilter = f;
    const QVariantMap p = f.params();
    for (auto it = p.cbegin(); it != p.cend(); ++it)
        Kassa.setParam(it.key(), it.value());
}

double TDM::KassaTotals::inSum() const
{
    return money::sum({nalIn, beznalIn});
}

double TDM::KassaTotals::outSum() const
{
    return money::sum({nalOut, beznalOut});
}

double TDM::KassaTotals::balance() const
{
    return money::sum({inSum(), outSum()});
}

TDM::KassaTotals TDM::ITOGSUMMA(const KassaFilter &f)
{
    // One query for the four sums instead of four: the same filter, split by means and sign.
    const auto rows = select(QStringLiteral(
        "select "
        "sum(case when kas.NAL=1 and kas.SUMMA>=0 then kas.SUMMA end), "
        "sum(case when kas.NAL=0 and kas.SUMMA>=0 then kas.SUMMA end), "
        "sum(case when kas.NAL=1 and kas.SUMMA<0 then kas.SUMMA end), "
        "sum(case when kas.NAL=0 and kas.SUMMA<0 then kas.SUMMA end) "
        "from KASSA kas, KLIENT kl, ZAKAZ z where kl.KOD=kas.KODKL and z.KOD=kas.KODZAK "
        "and kas.DAT>=:D1 and kas.DAT<:D2 and kas.TIP>=:TIP1 and kas.TIP<=:TIP2 "
        "and z.NUM>=:NUM1 and z.NUM<=:NUM2 and lower(kl.NAME) like lower(cast(:NAME as varchar(120))) "
        "and kas.NAL>=:NAL1 and kas.NAL<=:NAL2"),
                             f.params());
    KassaTotals t;
    if (!rows.isEmpty()) {
        t.nalIn = money::round(rows[0][0].toDouble());
        t.beznalIn = money::round(rows[0][1].toDouble());
        t.nalOut = money::round(rows[0][2].toDouble());
        t.beznalOut = money::round(rows[0][3].toDouble());
    }
    return t;
}

void TDM::OpenOrderLines(int kodZak)
{
    ZakTov.setParam("KODZAK", kodZak);
    ZakTov.open();
    ZakUsl.setParam("KODZAK", kodZak);
    ZakUsl.open();
}

// ---- dataset definitions ----

namespace {
QVariant codeText(const DataSet &ds, int r, const char *field, QString (*fn)(int))
{
    const QVariant v = ds.physValue(r, QLatin1String(field));
    return v.isNull() ? QVariant(QString()) : QVariant(fn(v.toInt()));
}
QStringList cols(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}
} // namespace

QString TDM::TovarSelect()
{
    return QStringLiteral(
        "select a.KOD,a.KODKAT,a.STRIHKOD,a.ART,a.NAZV,a.GOD,a.KODHRAN,a.CENCH,a.CEND,a.CENZ,a.CENP,"
        "a.RECZ_DOC,a.RECZ_SUM,a.RECZ_SUMV,a.DOST,a.STRANA,a.PROIZV,a.CVET,a.RAZM,a.PRIM,a.KODFIL,"
        "a.RESERVCOUNT,a.PROCATCOUNT,a.REMONTCOUNT,a.SPISANCOUNT,a.PRODANCOUNT,a.COUNTTOVAR,"
        "h.NAZV as HRAN, k.NAZV as KAT, "
        "a.COUNTTOVAR-a.RESERVCOUNT-a.PROCATCOUNT-a.REMONTCOUNT-a.SPISANCOUNT-a.PRODANCOUNT as NALICHCOUNT "
        "from TOV a left join HRAN h on h.KOD=a.KODHRAN left join KAT k on k.KOD=a.KODKAT");
}

namespace {
// The goods state filter's conditions by TovarFilter::state.
const char *const TovarStateClause[] = {
    "",
    " and ((a.COUNTTOVAR-a.RESERVCOUNT-a.PROCATCOUNT-a.REMONTCOUNT-a.SPISANCOUNT-a.PRODANCOUNT)>0 or a.RESERVCOUNT>0)",
    " and a.RESERVCOUNT>0",
    " and a.PROCATCOUNT>0",
    " and a.REMONTCOUNT>0",
    " and a.SPISANCOUNT>0",
    " and a.PRODANCOUNT>0",
};
QString likePattern(const QString &text)
{
    return QLatin1Char('%') + text.trimmed() + QLatin1Char('%');
}
} // namespace

QString TDM::TovarFilterSQL(const TovarFilter &f)
{
    QString sql = TovarSelect() + QStringLiteral(" where lower(a.NAZV) like lower(cast(:NAZV as varchar(120)))");
    if (!f.kodKat.isNull())
        sql += QStringLiteral(" and a.KODKAT=:KK");
    if (!f.kodHran.isNull())
        sql += QStringLiteral(" and a.KODHRAN=:KH");
    if (!f.art.trimmed().isEmpty())
        sql += QStringLiteral(" and lower(a.ART) like lower(cast(:ART as varchar(120)))");
    if (f.state > 0 && f.state < int(std::size(TovarStateClause)))
        sql += QLatin1String(TovarStateClause[f.state]);
    if (!f.strihkod.trimmed().isEmpty())
        sql += QStringLiteral(" and lower(a.STRIHKOD) like lower(cast(:STRIHKOD as varchar(120)))");
    return sql + QStringLiteral(" order by a.NAZV");
}

QVariantMap TDM::TovarParams(const TovarFilter &f)
{
    QVariantMap p{{"NAZV", likePattern(f.nazv)}};
    if (!f.kodKat.isNull())
        p.insert("KK", f.kodKat.toInt());
    if (!f.kodHran.isNull())
        p.insert("KH", f.kodHran.toInt());
    if (!f.art.trimmed().isEmpty())
        p.insert("ART", likePattern(f.art));
    if (!f.strihkod.trimmed().isEmpty())
        p.insert("STRIHKOD", likePattern(f.strihkod));
    return p;
}

void TDM::OpenTovar(const TovarFilter &f)
{
    Tovar.close();
    Tovar.SelectSQL = TovarFilterSQL(f);
    Tovar.clearParams();
    const QVariantMap p = TovarParams(f);
    for (auto it = p.begin(); it != p.end(); ++it)
        Tovar.setParam(it.key(), it.value());
    Tovar.open();
}

void TDM::defineDatasets()
{
    const QString klientCols = "KOD,NAME,MOBTEL,ADR,DOMTEL,RABTEL,EMAIL,PRIM,SKID,SKIDVAL,KARTA,BLACKLIST,DOCUMENT,"
                               "SER,NOM,DAT,VYD,PROP,DENROZD,INN,FULLNAIM,KPP,URADR,OGRN,OKNOH,OKVD,OKPO,BIK,BANK,"
                               "RASSCHET,KORSCHET,DIR,GLBUH,KODFIL";
    const QString tovCols = "KOD,KODKAT,STRIHKOD,ART,NAZV,GOD,KODHRAN,CENCH,CEND,CENZ,CENP,RECZ_DOC,RECZ_SUM,"
                            "RECZ_SUMV,DOST,STRANA,PROIZV,CVET,RAZM,PRIM,KODFIL,COUNTTOVAR,RESERVCOUNT,PROCATCOUNT,"
                            "REMONTCOUNT,SPISANCOUNT,PRODANCOUNT";
    const QString usrCols = "KOD,FIO,LG,PS,ZZ,ZK,IO,OZ,OOV,ODT,OVU,OMZ,OS,ODR,OPT,OPU,SOS,SMH,SNS,SK,ST,SDU,SSP,SP,"
                            "NN,SKT,SKU";

    Nastr.SelectSQL = "select * from NASTR where KOD=1";
    Nastr.Table = "NASTR";
    Nastr.ModifyOnly = true;
    Nastr.WriteColumns = cols("KARTA,KARTAN,STRIH,STRIHN,NOMZAK,NDS,VALUTA,HOST,PORT,MLG,MPS,PERIODCHECK");

    MDat.SelectSQL = "select * from MDAT where KOD=1";
    MDat.Table = "MDAT";
    MDat.ModifyOnly = true;
    MDat.WriteColumns = cols("NAIM,URADR,TEL,FULLNAIM,FAKADR,INN,OKNOH,OKPO,FAKS,EMAIL,RASSCHET,BANK,KORSCHET,BIK,"
                             "RUK,GLBUH,GOR,VLICE");

    Hran.SelectSQL = "select * from HRAN order by NAZV";
    Hran.Table = "HRAN";
    Hran.KeyGenerator = "HRAN_ID";
    Hran.WriteColumns = cols("KOD,NAZV,PRIM");

    Skid.SelectSQL = "select * from SKID order by OTS,DOS,PROC";
    Skid.Table = "SKID";
    Skid.KeyGenerator = "SKID_ID";
    Skid.WriteColumns = cols("KOD,OTS,DOS,PROC");

    // A client without a card number is still listed: NULL counts as an empty text.
    Klient.SelectSQL = "select * from KLIENT where lower(NAME) like lower(cast(:NAME as varchar(120))) "
                       "and lower(coalesce(KARTA,'')) like lower(cast(:KARTA as varchar(120))) order by NAME";
    Klient.Table = "KLIENT";
    Klient.KeyGenerator = "KLIENT_ID";
    Klient.WriteColumns = klientCols.split(',');

    Filehran.SelectSQL = "select * from FILEHRAN where KOD=:KOD";
    Filehran.Table = "FILEHRAN";
    Filehran.KeyGenerator = "FILEHRAN_ID";
    Filehran.WriteColumns = cols("KOD,NAZV,RAS,FIL");

    Kat.SelectSQL = "select * from KAT order by NAZV";
    Kat.Table = "KAT";
    Kat.KeyGenerator = "KAT_ID";
    Kat.WriteColumns = cols("KOD,NAZV");

    KatUsl.SelectSQL = "select * from KATUSL order by NAZV";
    KatUsl.Table = "KATUSL";
    KatUsl.KeyGenerator = "KATUSL_ID";
    KatUsl.WriteColumns = cols("KOD,NAZV");

    // Names of the category and storage place, the state text and the free units come from the same select.
    Tovar.SelectSQL = TovarSelect();
    Tovar.Table = "TOV";
    Tovar.KeyGenerator = "TOV_ID";
    Tovar.WriteColumns = tovCols.split(',');
    Tovar.addCalcField("SOST", [](const DataSet &ds, int r) { return codeText(ds, r, "DOST", codes::tovDost); });

    DopRas.SelectSQL = "select * from DOPRAS where KODTOV=:KODTOV order by DNOT";
    DopRas.Table = "DOPRAS";
    DopRas.KeyGenerator = "DOPRAS_ID";
    DopRas.NoModify = true;
    DopRas.WriteColumns = cols("KOD,DNOT,CENA,KODTOV");

    DrDoc.SelectSQL = "select * from DRDOC where KODTOV=:KODTOV";
    DrDoc.Table = "DRDOC";
    DrDoc.KeyGenerator = "DRDOC_ID";
    DrDoc.NoModify = true;
    DrDoc.WriteColumns = cols("KOD,KODTOV,KODFIL");

    DrDocHran.SelectSQL = "select * from FILEHRAN where KOD in (select KODFIL from DRDOC where KODTOV=:KODTOV)";

    Usl.SelectSQL = "select u.*, k.NAZV as KATNAZV from USL u left join KATUSL k on k.KOD=u.KODKAT "
                    "where (cast(:ALLKAT as integer)=1 or (u.KODKAT>=:KK1 and u.KODKAT<=:KK2)) order by u.NAZV";
    // ALLKAT = 1: every service, also those whose category key is NULL or outside the 0..9999 range.
    Usl.Table = "USL";
    Usl.KeyGenerator = "USL_ID";
    Usl.WriteColumns = cols("KOD,KODKAT,NAZV,CENA,OPIS");

    VidPis.SelectSQL = "select * from VIDPIS order by VID";
    VidPis.Table = "VIDPIS";
    VidPis.KeyGenerator = "VIDPIS_ID";
    VidPis.WriteColumns = cols("KOD,VID");

    Pis.SelectSQL = "select p.*, v.VID as VIDPIS from PIS p left join VIDPIS v on v.KOD=p.KODVID "
                    "where p.KODVID>=:KK1 and p.KODVID<=:KK2 order by p.TEMA";
    Pis.Table = "PIS";
    Pis.KeyGenerator = "PIS_ID";
    Pis.WriteColumns = cols("KOD,KODVID,TEMA,PISMO");

    Usr.SelectSQL = "select * from USR order by FIO";
    Usr.Table = "USR";
    Usr.KeyGenerator = "USR_ID";
    Usr.WriteColumns = usrCols.split(',');

    // The orders list: one query gives every value the list shows, the client's name and phone and the two
    // colouring flags included. An order is listed when one of its goods lines matches the goods filters.
    // The goods name compares case-insensitively like the other text filters; a NULL barcode or card counts
    // as an empty text, so such orders are not lost from the list.
    // The orders list: one query gives every value the list shows, the client's name and phone included; the
    // colouring flags come from the open goods lines (DUETODAY, OVERDUE). See ZakazSelect for the filter.
    Zakaz.SelectSQL = ZakazSelect(ZakazFilter{});
    Zakaz.Table = "ZAKAZ";
    Zakaz.KeyGenerator = "ZAKAZ_ID";
    Zakaz.WriteColumns = cols("KOD,NUM,TIP,ARCH,DAT,PEROT,PERDO,PERCH,PERDN,KLKOD,ZAL,ZALPRIM,ZALSUM,ZALDENSOST,"
                              "ZALDOCSOST,SUMITOG,SUMOST");
    Zakaz.addCalcField("ZalDen", [](const DataSet &ds, int r) { return codeText(ds, r, "ZALDENSOST", codes::zalSost); });
    Zakaz.addCalcField("ZalDoc", [](const DataSet &ds, int r) { return codeText(ds, r, "ZALDOCSOST", codes::zalSost); });
    Zakaz.addCalcField("ZalDocPodr", [](const DataSet &ds, int r) {
        return QVariant(ds.physValue(r, "ZAL").toString() + QLatin1Char(' ') + ds.physValue(r, "ZALPRIM").toString());
    });
    Zakaz.addCalcField("DUETODAY", [this](const DataSet &ds, int r) {
        return QVariant(openLinesFlags(ds.physValue(r, 0)) & 1);
    });
    Zakaz.addCalcField("OVERDUE", [this](const DataSet &ds, int r) {
        return QVariant((openLinesFlags(ds.physValue(r, 0)) & 2) >> 1);
    });
    // Read here for a reopen on this thread; the main window's loader reads them with the orders.
    Zakaz.BeforeOpen = [this] {
        SetZakazClock();
        m_openLines.clear();
        for (const auto &line : select(OpenLinesSQL()))
            m_openLines[line[0].toInt()].append(line[1].toDateTime());
    };
    // A changed order shows in the list at once (or as soon as the list's loader has read it again).
    Zakaz.AfterPost = Zakaz.AfterDelete = [this] {
        if (ZakazReload) {
            ZakazReload();
        } else if (ZakazCDS.active()) {
            Zakaz.refresh();
            ZakazCDS.assignFrom(Zakaz);
        }
    };

    ZakTov.SelectSQL = "select b.*, a.CENP, a.NAZV as TOVNAME from ZAKTOV b left join TOV a on a.KOD=b.KODTOV "
                       "where b.KODZAK=:KODZAK order by b.KOD";
    ZakTov.Table = "ZAKTOV";
    ZakTov.KeyGenerator = "ZAKTOV_ID";
    ZakTov.WriteColumns = cols("KOD,KODZAK,KODTOV,TIP,PEROT,PERDO,PERCH,PERDN,SUMPROK,SKID,SUMITOG,ZAKCOUNT");
    ZakTov.addCalcField("Stat", [](const DataSet &ds, int r) { return codeText(ds, r, "TIP", codes::zakTovTip); });

    ZakUsl.SelectSQL = "select b.*, u.NAZV as USLNAZV from ZAKUSL b left join USL u on u.KOD=b.KODUSL "
                       "where b.KODZAK=:KODZAK order by b.KOD";
    ZakUsl.Table = "ZAKUSL";
    ZakUsl.KeyGenerator = "ZAKUSL_ID";
    ZakUsl.WriteColumns = cols("KOD,KODZAK,KODUSL,DAT,SUMUSL,SKID,SUMITOG,PRIM,CENA,KOL");

    // Computed for every row of the cash list (200,000 rows over five years): no text conversions per row.
    const auto zakazText = [](const DataSet &ds, int r) {
        const QVariant num = ds.physValue(r, QStringLiteral("ZAKNUM"));
        if (num.isNull())
            return QVariant(QString());
        const QDate d = ds.physValue(r, QStringLiteral("ZAKDAT")).toDateTime().date();
        char date[16] = "";
        if (d.isValid())
            std::snprintf(date, sizeof date, "%02d.%02d.%04d", d.day(), d.month(), d.year());
        return QVariant(QStringLiteral("Заказ №") + num.toString() + QStringLiteral(" от ") + QLatin1String(date));
    };
    const auto statia = [](const DataSet &ds, int r) {
        static const QString texts[] = {codes::kassaTip(0), codes::kassaTip(1), codes::kassaTip(2)};
        const QVariant v = ds.physValue(r, QStringLiteral("TIP"));
        if (v.isNull())
            return QVariant(QString());
        const int tip = v.toInt();
        return QVariant(tip >= 0 && tip < 3 ? texts[tip] : codes::kassaTip(tip));
    };
    const QString kassaCols = "KOD,KODZAK,KODKL,TIP,PR,NAL,DAT,SUMMA,PRIM";

    Kassa.SelectSQL = "select kas.*, z.NUM as ZAKNUM, z.DAT as ZAKDAT, kl.NAME as KLNTNAME "
                      "from KASSA kas join KLIENT kl on kl.KOD=kas.KODKL join ZAKAZ z on z.KOD=kas.KODZAK "
                      "where kas.DAT>=:D1 and kas.DAT<:D2 and kas.TIP>=:TIP1 and kas.TIP<=:TIP2 "
                      "and z.NUM>=:NUM1 and z.NUM<=:NUM2 and lower(kl.NAME) like lower(cast(:NAME as varchar(120))) "
                      "and kas.NAL>=:NAL1 and kas.NAL<=:NAL2 order by kas.DAT desc, kas.KOD desc";
    Kassa.Table = "KASSA";
    Kassa.KeyGenerator = "KASSA_ID";
    Kassa.WriteColumns = kassaCols.split(',');
    Kassa.addCalcField("Statia", statia);
    Kassa.addCalcField("Zakaz", zakazText);
    // The totals of the rows just read, summed in kopecks: they describe exactly the rows shown and cost no second
    // query. After a write (before the list is read again) the totals query of the filter gives them.
    Kassa.AfterOpen = [this] {
        const int nal = Kassa.fieldIndex(QStringLiteral("NAL"));
        const int summa = Kassa.fieldIndex(QStringLiteral("SUMMA"));
        money::Sum nalIn, beznalIn, nalOut, beznalOut;
        for (int r = 0; r < Kassa.rowCount(); ++r) {
            const double v = Kassa.physValue(r, summa).toDouble();
            const bool cash = Kassa.physValue(r, nal).toInt() == 1;
            (v >= 0 ? (cash ? nalIn : beznalIn) : (cash ? nalOut : beznalOut)).add(v);
        }
        m_totals = {nalIn.value(), beznalIn.value(), nalOut.value(), beznalOut.value()};
        emit KassaTotalsChanged();
    };
    Kassa.AfterPost = Kassa.AfterDelete = [this] {
        m_totals = ITOGSUMMA(m_kassaFilter);
        emit KassaTotalsChanged();
    };

    KasZak.SelectSQL = "select kas.*, z.NUM as ZAKNUM, z.DAT as ZAKDAT, kl.NAME as KLNTNAME "
                       "from KASSA kas left join KLIENT kl on kl.KOD=kas.KODKL left join ZAKAZ z on z.KOD=kas.KODZAK "
                       "where kas.KODZAK=:KODZAK order by kas.DAT desc, kas.KOD desc";
    KasZak.Table = "KASSA";
    KasZak.KeyGenerator = "KASSA_ID";
    KasZak.WriteColumns = kassaCols.split(',');
    KasZak.addCalcField("Statia", statia);
    KasZak.addCalcField("Zakaz", zakazText);

    ZakPoTov.SelectSQL = "select t.PEROT, t.PERDO, t.TIP, z.NUM, z.DAT, k.NAME from ZAKTOV t, ZAKAZ z, KLIENT k "
                         "where t.KODTOV=:KODTOV and z.KOD=t.KODZAK and k.KOD=z.KLKOD order by t.PEROT desc";
    ZakPoTov.addCalcField("Komment", [](const DataSet &ds, int r) {
        return QVariant(ds.physValue(r, "TIP").toInt() == 1 ? QStringLiteral("Зарезервирован") : QString());
    });

    ZakPoKlnt.SelectSQL = "select t.PEROT, t.PERDO, z.NUM, z.DAT, tov.NAZV, tov.ART from ZAKTOV t, ZAKAZ z, TOV tov "
                          "where z.KLKOD=:KLKOD and t.KODZAK=z.KOD and tov.KOD=t.KODTOV order by z.NUM desc";

    KasPoKlnt.SelectSQL = "select kas.*, z.NUM as ZAKNUM, z.DAT as ZAKDAT from KASSA kas "
                          "left join ZAKAZ z on z.KOD=kas.KODZAK where kas.KODKL=:KODKL "
                          "order by kas.DAT desc, kas.KOD desc";
    KasPoKlnt.addCalcField("Statia", statia);
    KasPoKlnt.addCalcField("Zakaz", zakazText);

    ZakKlntZal.SelectSQL = "select * from ZAKAZ where KLKOD=:KLKOD and ZALDOCSOST=1";
}
