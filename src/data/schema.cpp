#include "data/schema.h"

#include "core/passwords.h"
#include "core/secrets.h"
#include "data/dm.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

#include <ibase.h>

namespace schema {

void CreateDatabase(const QString &databaseName, const QString &user, const QString &password)
{
    auto quoted = [](QString s) { return QLatin1Char('\'') + s.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); };
    const QByteArray sql = (QStringLiteral("CREATE DATABASE %1 USER %2 PASSWORD %3 PAGE_SIZE 16384 "
                                           "DEFAULT CHARACTER SET WIN1251")
                                .arg(quoted(databaseName), quoted(user), quoted(password)))
                               .toUtf8();
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    isc_tr_handle tr = 0;
    if (isc_dsql_execute_immediate(status, &db, &tr, 0, sql.constData(), 3, nullptr)) {
        char buf[512];
        QString text;
        const ISC_STATUS *pv = status;
        while (fb_interpret(buf, sizeof buf, &pv))
            text += QString::fromLocal8Bit(buf) + QLatin1Char('\n');
        throw DbError(QStringLiteral("Не удалось создать базу данных %1:\n%2").arg(databaseName, text.trimmed()));
    }
    isc_detach_database(status, &db);
}

QStringList Generators()
{
    return {"ZAKAZ_ID", "ZAKTOV_ID", "ZAKUSL_ID", "KASSA_ID", "LOCKTAB_ID", "HRAN_ID", "FILEHRAN_ID", "DOPRAS_ID",
            "VIDPIS_ID", "KLIENT_ID", "TOV_ID", "USL_ID", "KAT_ID", "KATUSL_ID", "SKID_ID", "DRDOC_ID", "PIS_ID",
            "USR_ID"};
}

namespace {
QStringList ReminderStatements()
{
    // One row per order of a client written to by "Напомнить всем": when, whom, about which order, and how it went.
    return {"CREATE TABLE REMIND (KOD INTEGER NOT NULL PRIMARY KEY, DAT TIMESTAMP, KODKL INTEGER, KODZAK INTEGER, "
            "RESULT VARCHAR(250))",
            "CREATE SEQUENCE REMIND_ID",
            "CREATE INDEX IX_REMIND_DAT ON REMIND (DAT)",
            "CREATE INDEX IX_REMIND_KODKL ON REMIND (KODKL)",
            "CREATE INDEX IX_REMIND_KODZAK ON REMIND (KODZAK)"};
}

// The letters sent to the client about an order with its documents attached: when, to which address, the subject,
// the documents' names (one a line) and who sent it. SOST is "Отправляется" from before the letter goes out until
// the server has accepted it ("Отправлено"): a letter whose result never got recorded still shows as possibly sent.
QStringList SentLetterStatements()
{
    return {"CREATE TABLE ZAKPIS (KOD INTEGER NOT NULL PRIMARY KEY, KODZAK INTEGER, DAT TIMESTAMP, EMAIL VARCHAR(100), "
            "TEMA VARCHAR(100), DOCS VARCHAR(2000), SOST VARCHAR(50), USR VARCHAR(100))",
            "CREATE SEQUENCE ZAKPIS_ID",
            "CREATE INDEX IX_ZAKPIS_KODZAK ON ZAKPIS (KODZAK)"};
}

// The late-fee rules (core/latefee.h): after GRACEMIN minutes every started hour (STEP 0) or day (STEP 1) costs
// AMOUNT percent of the day price (KIND 0) or AMOUNT money (KIND 1) per unit, at most CAPDAYS day prices per unit
// (null: no cap). At most one rule per goods category (KODKAT) and one default rule (ISDEFAULT 1), which the unique
// indexes keep even against two workstations saving at once (a NULL key repeats freely).
QStringList FeeRuleStatements()
{
    return {"CREATE TABLE FEERULE (KOD INTEGER NOT NULL PRIMARY KEY, NAZV VARCHAR(100), GRACEMIN INTEGER DEFAULT 0 "
            "NOT NULL, STEP INTEGER DEFAULT 1 NOT NULL, KIND INTEGER DEFAULT 0 NOT NULL, AMOUNT DOUBLE PRECISION "
            "DEFAULT 0 NOT NULL, CAPDAYS DOUBLE PRECISION, ISDEFAULT INTEGER DEFAULT 0 NOT NULL, KODKAT INTEGER)",
            "CREATE SEQUENCE FEERULE_ID",
            "CREATE UNIQUE INDEX UX_FEERULE_KODKAT ON FEERULE (KODKAT)",
            "CREATE UNIQUE INDEX UX_FEERULE_DEFAULT ON FEERULE COMPUTED BY (iif(ISDEFAULT = 1, 1, null))"};
}

// The history of orders and goods items: one row per change, written in the unit that makes it (data/history.h):
// when, by whom (USR.LG) and on which workstation (HOST), the kind of change (VID) and what changed (WHAT). An
// order's rows carry its key and number (NUMZAK) and stay when the order is deleted; an item's rows carry KODTOV.
QStringList HistoryStatements()
{
    return {"CREATE TABLE ISTOR (KOD INTEGER NOT NULL PRIMARY KEY, KODZAK INTEGER, NUMZAK INTEGER, KODTOV INTEGER, "
            "DAT TIMESTAMP, USR VARCHAR(100), HOST VARCHAR(100), VID INTEGER, WHAT VARCHAR(1000))",
            "CREATE SEQUENCE ISTOR_ID",
            "CREATE INDEX IX_ISTOR_KODZAK ON ISTOR (KODZAK)",
            "CREATE INDEX IX_ISTOR_NUMZAK ON ISTOR (NUMZAK)",
            "CREATE INDEX IX_ISTOR_KODTOV ON ISTOR (KODTOV)"};
}

// One row (KOD 1): which workstation's run of "Напомнить всем" is going on. HOLDER is that run's number, valid
// only while its connection carries the matching mark (see reportwindows/reminders.h), so a workstation that dies
// mid-run leaves no lock behind.
QStringList ReminderLockStatements()
{
    return {"CREATE TABLE REMINDLOCK (KOD INTEGER NOT NULL PRIMARY KEY, HOLDER INTEGER)"};
}
const char *const kReminderLockRow = "insert into REMINDLOCK (KOD) values (1)";

// The counter: the condition a goods line came back in (ZAKTOV.SOST), and the repair records: units of an item that
// came back damaged from an order (KODZAK), with the note, when and by whom; RELEASED 1 once they are out of repair
// (RELDAT, RELUSR). The item's REMONTCOUNT holds the units of its records not released.
const char *const kConditionColumn = "ALTER TABLE ZAKTOV ADD SOST VARCHAR(200)";
QStringList RepairStatements()
{
    return {"CREATE TABLE REMONT (KOD INTEGER NOT NULL PRIMARY KEY, KODTOV INTEGER, KODZAK INTEGER, "
            "KOL INTEGER DEFAULT 1 NOT NULL, PRIM VARCHAR(200), DAT TIMESTAMP, USR VARCHAR(100), "
            "RELEASED INTEGER DEFAULT 0 NOT NULL, RELDAT TIMESTAMP, RELUSR VARCHAR(100))",
            "CREATE SEQUENCE REMONT_ID",
            "CREATE INDEX IX_REMONT_KODTOV ON REMONT (KODTOV)",
            "CREATE INDEX IX_REMONT_KODZAK ON REMONT (KODZAK)"};
}

// The change log of the lists: every transaction that writes to a table the orders or cash lists show or filter on
// adds one row, once, with the next number of CHANGES_ID. A workstation knows its list is up to date while the
// newest number and the count of the newest rows are what they were when the list was read (see TDM::ListStamp).
const char *const kChangedTables[] = {"ZAKAZ", "ZAKTOV", "KLIENT", "TOV", "KASSA"};

QString ChangeTrigger(const QString &table)
{
    return QStringLiteral("CREATE TRIGGER %1_CHANGED FOR %1 AFTER INSERT OR UPDATE OR DELETE AS "
                          "BEGIN "
                          "IF (RDB$GET_CONTEXT('USER_TRANSACTION', 'VELMORA_CHANGED') IS NULL) THEN "
                          "BEGIN "
                          "INSERT INTO CHANGES (KOD) VALUES (NEXT VALUE FOR CHANGES_ID); "
                          "RDB$SET_CONTEXT('USER_TRANSACTION', 'VELMORA_CHANGED', 1); "
                          "END "
                          "END")
        .arg(table);
}

// The client's name and mobile phone copied onto each order (ZAKAZ.KLNAME, ZAKAZ.KLTEL), so that the orders list sorts
// by them through an index of ZAKAZ as by its own columns. The triggers keep a copy whoever writes: an order written
// takes its client's value when it is new, when its client changes or when the copy itself is written; a client's new
// value goes to all of its orders. A save of an order locks its client's row, so a change of the client on another
// workstation waits for it or retries.
struct ClientCopy {
    const char *column; // on ZAKAZ
    const char *source; // on KLIENT
    const char *type;
};
const ClientCopy kClientCopies[] = {{"KLNAME", "NAME", "VARCHAR(100)"}, {"KLTEL", "MOBTEL", "VARCHAR(50)"}};

QString ClientCopyColumn(const ClientCopy &c)
{
    return QStringLiteral("ALTER TABLE ZAKAZ ADD %1 %2").arg(QLatin1String(c.column), QLatin1String(c.type));
}

QStringList ClientCopyTriggers(const ClientCopy &c)
{
    const QString column = QLatin1String(c.column), source = QLatin1String(c.source);
    return {QStringLiteral("CREATE TRIGGER ZAKAZ_%1 FOR ZAKAZ BEFORE INSERT OR UPDATE AS "
                           "BEGIN "
                           "IF (INSERTING OR NEW.KLKOD IS DISTINCT FROM OLD.KLKOD OR NEW.%1 IS DISTINCT FROM OLD.%1) THEN "
                           "NEW.%1 = (SELECT %2 FROM KLIENT WHERE KOD = NEW.KLKOD); "
                           "END")
                .arg(column, source),
            QStringLiteral("CREATE TRIGGER KLIENT_%1 FOR KLIENT AFTER UPDATE AS "
                           "BEGIN "
                           "IF (NEW.%2 IS DISTINCT FROM OLD.%2) THEN "
                           "UPDATE ZAKAZ SET %1 = NEW.%2 WHERE KLKOD = NEW.KOD; "
                           "END")
                .arg(column, source)};
}

QStringList ClientCopyTriggers()
{
    QStringList s;
    for (const ClientCopy &c : kClientCopies)
        s << ClientCopyTriggers(c);
    return s;
}

// The orders list reads a page at a time in the order of any of its columns of ZAKAZ, the clients list in the order
// of the client's name, card number or mobile phone, the cash list in the order of the date or the amount: an index
// of the column with the key, each way, lets the engine start at a row and read on from there.
QStringList ListIndexStatements()
{
    QStringList s;
    const auto add = [&s](const char *table, const char *column) {
        const QString t = QLatin1String(table), c = QLatin1String(column);
        s << QStringLiteral("CREATE INDEX IXK_%1_%2 ON %1 (%2, KOD)").arg(t, c)
          << QStringLiteral("CREATE DESCENDING INDEX IXKD_%1_%2 ON %1 (%2, KOD)").arg(t, c);
    };
    for (const char *column : {"DAT", "NUM", "PEROT", "PERDO", "SUMITOG", "SUMOST", "ZALSUM", "ZALDENSOST", "ZALDOCSOST",
                               "KLNAME", "KLTEL"})
        add("ZAKAZ", column);
    for (const char *column : {"NAME", "KARTA", "MOBTEL"})
        add("KLIENT", column);
    for (const char *column : {"DAT", "SUMMA"})
        add("KASSA", column);
    return s;
}

// The steps that a save of an order runs on each of its goods items and history records, as procedures: the engine
// compiles a procedure once per connection and keeps it, where a statement the program sends is compiled again in
// every transaction. Each takes its keys or records packed into one text (see orderstock.cpp and history.cpp), so a
// save sends one short call per step whatever the number of lines. The bodies name their variables with a colon,
// so they are run unprepared (runDdl), not through the driver's named parameters.
//
// TOV_LOCK: the goods items of the comma-separated keys (ascending) locked one after another, as "select ... with
// lock" does; returns the keys that exist.
// TOV_RECOUNT: RESERVCOUNT, PROCATCOUNT and PRODANCOUNT of each item of the keys set to the units on the lines of
// all orders in states 1, 2 and 4, a sum per state through the lines' (item, state) index (one sum over the three
// states would read the item's returned lines too, many on a large shop); a row is written only when a counter
// differs.
// ISTOR_ADD: history records at one moment by one user on one workstation; each record is "KODZAK,NUMZAK,KODTOV,VID,
// length," followed by WHAT of that many characters (an empty number is null).
QStringList ProcedureStatements()
{
    return {"CREATE PROCEDURE TOV_LOCK (KEYS VARCHAR(8000) CHARACTER SET ASCII) RETURNS (KOD INTEGER) AS\n"
            "DECLARE FROM_POS INTEGER = 1;\n"
            "DECLARE TO_POS INTEGER;\n"
            "DECLARE ITEM_KEY INTEGER;\n"
            "BEGIN\n"
            "  WHILE (FROM_POS <= CHAR_LENGTH(KEYS)) DO\n"
            "  BEGIN\n"
            "    TO_POS = POSITION(',', KEYS, FROM_POS);\n"
            "    IF (TO_POS = 0) THEN TO_POS = CHAR_LENGTH(KEYS) + 1;\n"
            "    ITEM_KEY = CAST(SUBSTRING(KEYS FROM FROM_POS FOR TO_POS - FROM_POS) AS INTEGER);\n"
            "    FROM_POS = TO_POS + 1;\n"
            "    KOD = NULL;\n"
            "    SELECT KOD FROM TOV WHERE KOD = :ITEM_KEY WITH LOCK INTO :KOD;\n"
            "    IF (KOD IS NOT NULL) THEN SUSPEND;\n"
            "  END\n"
            "END",
            "CREATE PROCEDURE TOV_RECOUNT (KEYS VARCHAR(8000) CHARACTER SET ASCII) AS\n"
            "DECLARE FROM_POS INTEGER = 1;\n"
            "DECLARE TO_POS INTEGER;\n"
            "DECLARE ITEM_KEY INTEGER;\n"
            "DECLARE RESERVED_UNITS INTEGER;\n"
            "DECLARE HIRED_UNITS INTEGER;\n"
            "DECLARE SOLD_UNITS INTEGER;\n"
            "BEGIN\n"
            "  WHILE (FROM_POS <= CHAR_LENGTH(KEYS)) DO\n"
            "  BEGIN\n"
            "    TO_POS = POSITION(',', KEYS, FROM_POS);\n"
            "    IF (TO_POS = 0) THEN TO_POS = CHAR_LENGTH(KEYS) + 1;\n"
            "    ITEM_KEY = CAST(SUBSTRING(KEYS FROM FROM_POS FOR TO_POS - FROM_POS) AS INTEGER);\n"
            "    FROM_POS = TO_POS + 1;\n"
            "    RESERVED_UNITS = (SELECT COALESCE(SUM(ZAKCOUNT), 0) FROM ZAKTOV WHERE KODTOV = :ITEM_KEY AND TIP = 1);\n"
            "    HIRED_UNITS = (SELECT COALESCE(SUM(ZAKCOUNT), 0) FROM ZAKTOV WHERE KODTOV = :ITEM_KEY AND TIP = 2);\n"
            "    SOLD_UNITS = (SELECT COALESCE(SUM(ZAKCOUNT), 0) FROM ZAKTOV WHERE KODTOV = :ITEM_KEY AND TIP = 4);\n"
            "    UPDATE TOV SET RESERVCOUNT = :RESERVED_UNITS, PROCATCOUNT = :HIRED_UNITS, PRODANCOUNT = :SOLD_UNITS\n"
            "      WHERE KOD = :ITEM_KEY AND (RESERVCOUNT IS DISTINCT FROM :RESERVED_UNITS\n"
            "        OR PROCATCOUNT IS DISTINCT FROM :HIRED_UNITS OR PRODANCOUNT IS DISTINCT FROM :SOLD_UNITS);\n"
            "  END\n"
            "END",
            "CREATE PROCEDURE ISTOR_ADD (DAT TIMESTAMP, USR VARCHAR(100), HOST VARCHAR(100), RECS VARCHAR(8000)) AS\n"
            "DECLARE FROM_POS INTEGER = 1;\n"
            "DECLARE TO_POS INTEGER;\n"
            "DECLARE FIELD_NO INTEGER;\n"
            "DECLARE FIELD_VALUE INTEGER;\n"
            "DECLARE ORDER_KEY INTEGER;\n"
            "DECLARE ORDER_NUM INTEGER;\n"
            "DECLARE ITEM_KEY INTEGER;\n"
            "DECLARE KIND INTEGER;\n"
            "DECLARE TEXT_LEN INTEGER;\n"
            "BEGIN\n"
            "  RECORDS: WHILE (FROM_POS <= CHAR_LENGTH(RECS)) DO\n"
            "  BEGIN\n"
            "    FIELD_NO = 1;\n"
            "    WHILE (FIELD_NO <= 5) DO\n"
            "    BEGIN\n"
            "      TO_POS = POSITION(',', RECS, FROM_POS);\n"
            "      IF (TO_POS = 0) THEN LEAVE RECORDS;\n"
            "      FIELD_VALUE = CAST(NULLIF(SUBSTRING(RECS FROM FROM_POS FOR TO_POS - FROM_POS), '') AS INTEGER);\n"
            "      FROM_POS = TO_POS + 1;\n"
            "      IF (FIELD_NO = 1) THEN ORDER_KEY = FIELD_VALUE;\n"
            "      ELSE IF (FIELD_NO = 2) THEN ORDER_NUM = FIELD_VALUE;\n"
            "      ELSE IF (FIELD_NO = 3) THEN ITEM_KEY = FIELD_VALUE;\n"
            "      ELSE IF (FIELD_NO = 4) THEN KIND = FIELD_VALUE;\n"
            "      ELSE TEXT_LEN = FIELD_VALUE;\n"
            "      FIELD_NO = FIELD_NO + 1;\n"
            "    END\n"
            "    INSERT INTO ISTOR (KOD, KODZAK, NUMZAK, KODTOV, DAT, USR, HOST, VID, WHAT)\n"
            "      VALUES (NEXT VALUE FOR ISTOR_ID, :ORDER_KEY, :ORDER_NUM, :ITEM_KEY, :DAT, :USR, :HOST, :KIND,\n"
            "              SUBSTRING(:RECS FROM :FROM_POS FOR :TEXT_LEN));\n"
            "    FROM_POS = FROM_POS + TEXT_LEN;\n"
            "  END\n"
            "END"};
}

QStringList ChangeStatements()
{
    QStringList s{"CREATE TABLE CHANGES (KOD BIGINT NOT NULL PRIMARY KEY)", "CREATE SEQUENCE CHANGES_ID"};
    for (const char *t : kChangedTables)
        s << ChangeTrigger(QLatin1String(t));
    return s;
}

// Runs one DDL statement in a transaction of its own. A procedure's body names its variables with a colon, which
// the driver's named parameters would take for values to bind: it goes to the engine unprepared.
void runDdl(TDM &dm, const QString &st)
{
    if (!st.startsWith(QLatin1String("CREATE PROCEDURE ")) && !st.startsWith(QLatin1String("ALTER PROCEDURE "))) {
        dm.exec(st);
        return;
    }
    dm.requireConnection();
    QSqlQuery q(dm.DB());
    if (!q.exec(st))
        throw SqlFailure(q.lastError());
}

// The body of a procedure as the engine keeps it (RDB$PROCEDURE_SOURCE): what follows "AS".
QString procedureBody(const QString &st)
{
    const qsizetype as = st.indexOf(QLatin1String(" AS\n"));
    return as < 0 ? QString() : st.mid(as + 4).trimmed();
}

// Runs the CREATE statements (table, sequence, index, trigger, procedure) whose object the database lacks, in order;
// returns how many ran. An upgrade interrupted half-way therefore finishes on the next start. A procedure whose
// stored body differs from this program's is altered to it.
int CreateMissing(TDM &dm, const QStringList &statements)
{
    static const QRegularExpression create(
        QStringLiteral("^CREATE (?:UNIQUE |DESCENDING )?(TABLE|SEQUENCE|INDEX|TRIGGER|PROCEDURE) (\\w+)"));
    static const QHash<QString, QString> lookup{
        {QStringLiteral("TABLE"), QStringLiteral("select 1 from RDB$RELATIONS where RDB$RELATION_NAME=:N")},
        {QStringLiteral("SEQUENCE"), QStringLiteral("select 1 from RDB$GENERATORS where RDB$GENERATOR_NAME=:N")},
        {QStringLiteral("INDEX"), QStringLiteral("select 1 from RDB$INDICES where RDB$INDEX_NAME=:N")},
        {QStringLiteral("TRIGGER"), QStringLiteral("select 1 from RDB$TRIGGERS where RDB$TRIGGER_NAME=:N")},
        {QStringLiteral("PROCEDURE"),
         QStringLiteral("select RDB$PROCEDURE_SOURCE from RDB$PROCEDURES where RDB$PROCEDURE_NAME=:N")}};
    int run = 0;
    for (const QString &st : statements) {
        const auto m = create.match(st);
        if (!m.hasMatch())
            throw DbError(QStringLiteral("Не оператор создания: %1").arg(st));
        const auto found = dm.select(lookup.value(m.captured(1)), {{QStringLiteral("N"), m.captured(2)}});
        if (!found.isEmpty()) {
            if (m.captured(1) != QLatin1String("PROCEDURE")
                || found.first().value(0).toString().trimmed() == procedureBody(st))
                continue;
            runDdl(dm, QStringLiteral("ALTER") + st.mid(6));
        } else {
            runDdl(dm, st);
        }
        ++run;
    }
    return run;
}
} // namespace

QStringList SchemaStatements(bool legacy)
{
    const QString key = "KOD INTEGER NOT NULL PRIMARY KEY";
    const QString tovCounters = legacy ? QString()
                                       : QString(", COUNTTOVAR INTEGER DEFAULT 0 NOT NULL, RESERVCOUNT INTEGER DEFAULT 0 NOT NULL, "
                                                 "PROCATCOUNT INTEGER DEFAULT 0 NOT NULL, REMONTCOUNT INTEGER DEFAULT 0 NOT NULL, "
                                                 "SPISANCOUNT INTEGER DEFAULT 0 NOT NULL, PRODANCOUNT INTEGER DEFAULT 0 NOT NULL");
    const QString zakCount = legacy ? QString() : QString(", ZAKCOUNT INTEGER DEFAULT 1 NOT NULL");
    const int psWidth = legacy ? 15 : passwords::kStoredWidth;
    QStringList rights;
    for (const char *r : {"ZZ", "ZK", "IO", "OZ", "OOV", "ODT", "OVU", "OMZ", "OS", "ODR", "OPT", "OPU", "SOS", "SMH",
                          "SNS", "SK", "ST", "SDU", "SSP", "SP", "NN", "SKT", "SKU"})
        rights << QString::fromLatin1(r) + " INTEGER";

    QStringList s;
    s << "CREATE TABLE NASTR (" + key + ", KARTA VARCHAR(25), KARTAN INTEGER, STRIH VARCHAR(25), STRIHN INTEGER, "
         "NOMZAK INTEGER, NDS DOUBLE PRECISION, VALUTA INTEGER, HOST VARCHAR(50), PORT INTEGER, MLG VARCHAR(50), "
         "MPS VARCHAR(" + QString::number(legacy ? 50 : secrets::kStoredWidth) + ")"
         + (legacy ? QString() : QString(", PERIODCHECK INTEGER DEFAULT 0 NOT NULL")) + ")";
    s << "CREATE TABLE MDAT (" + key + ", NAIM VARCHAR(100), URADR VARCHAR(100), TEL VARCHAR(50), "
         "FULLNAIM VARCHAR(200), FAKADR VARCHAR(150), INN VARCHAR(25), OKNOH VARCHAR(25), OKPO VARCHAR(25), "
         "FAKS VARCHAR(25), EMAIL VARCHAR(30), RASSCHET VARCHAR(50), BANK VARCHAR(25), KORSCHET VARCHAR(50), "
         "BIK VARCHAR(15), RUK VARCHAR(50), GLBUH VARCHAR(50), GOR VARCHAR(30), VLICE VARCHAR(200))";
    s << "CREATE TABLE KLIENT (" + key + ", NAME VARCHAR(100), MOBTEL VARCHAR(50), ADR VARCHAR(200), "
         "DOMTEL VARCHAR(50), RABTEL VARCHAR(50), EMAIL VARCHAR(25), PRIM VARCHAR(200), SKID INTEGER, "
         "SKIDVAL DOUBLE PRECISION, KARTA VARCHAR(30), BLACKLIST INTEGER, DOCUMENT VARCHAR(15), SER VARCHAR(10), "
         "NOM VARCHAR(10), DAT TIMESTAMP, VYD VARCHAR(100), PROP VARCHAR(100), DENROZD TIMESTAMP, INN VARCHAR(25), "
         "FULLNAIM VARCHAR(200), KPP VARCHAR(25), URADR VARCHAR(100), OGRN VARCHAR(25), OKNOH VARCHAR(25), "
         "OKVD VARCHAR(25), OKPO VARCHAR(25), BIK VARCHAR(15), BANK VARCHAR(50), RASSCHET VARCHAR(50), "
         "KORSCHET VARCHAR(50), DIR VARCHAR(50), GLBUH VARCHAR(50), KODFIL INTEGER)";
    s << "CREATE TABLE TOV (" + key + ", KODKAT INTEGER, STRIHKOD VARCHAR(50), ART VARCHAR(50), NAZV VARCHAR(100), "
         "GOD VARCHAR(4), KODHRAN INTEGER, CENCH DOUBLE PRECISION, CEND DOUBLE PRECISION, CENZ DOUBLE PRECISION, "
         "CENP DOUBLE PRECISION, RECZ_DOC INTEGER, RECZ_SUM INTEGER, RECZ_SUMV DOUBLE PRECISION, DOST INTEGER, "
         "STRANA VARCHAR(20), PROIZV VARCHAR(30), CVET VARCHAR(15), RAZM VARCHAR(15), PRIM VARCHAR(200), "
         "KODFIL INTEGER" + tovCounters + ")";
    s << "CREATE TABLE DOPRAS (" + key + ", DNOT INTEGER, CENA DOUBLE PRECISION, KODTOV INTEGER)";
    s << "CREATE TABLE DRDOC (" + key + ", KODTOV INTEGER, KODFIL INTEGER)";
    s << "CREATE TABLE FILEHRAN (" + key + ", NAZV VARCHAR(100), RAS VARCHAR(10), FIL BLOB SUB_TYPE 0)";
    s << "CREATE TABLE KAT (" + key + ", NAZV VARCHAR(50))";
    s << "CREATE TABLE KATUSL (" + key + ", NAZV VARCHAR(50))";
    s << "CREATE TABLE USL (" + key + ", KODKAT INTEGER, NAZV VARCHAR(100), CENA DOUBLE PRECISION, OPIS VARCHAR(200))";
    s << "CREATE TABLE HRAN (" + key + ", NAZV VARCHAR(50), PRIM VARCHAR(200))";
    s << "CREATE TABLE SKID (" + key + ", OTS DOUBLE PRECISION, DOS DOUBLE PRECISION, PROC DOUBLE PRECISION)";
    s << "CREATE TABLE VIDPIS (" + key + ", VID VARCHAR(50))";
    s << "CREATE TABLE PIS (" + key + ", KODVID INTEGER, TEMA VARCHAR(100), PISMO VARCHAR(3000))";
    s << "CREATE TABLE USR (" + key + ", FIO VARCHAR(100), LG VARCHAR(15), PS VARCHAR(" + QString::number(psWidth)
             + "), " + rights.join(", ") + ")";
    s << "CREATE TABLE ZAKAZ (" + key + ", NUM INTEGER, TIP INTEGER, ARCH INTEGER, DAT TIMESTAMP, PEROT TIMESTAMP, "
         "PERDO TIMESTAMP, PERCH INTEGER, PERDN INTEGER, KLKOD INTEGER, ZAL VARCHAR(50), ZALPRIM VARCHAR(200), "
         "ZALSUM DOUBLE PRECISION, ZALDENSOST INTEGER, ZALDOCSOST INTEGER, SUMITOG DOUBLE PRECISION, "
         "SUMOST DOUBLE PRECISION" + QString(legacy ? "" : ", KLNAME VARCHAR(100), KLTEL VARCHAR(50)") + ")";
    s << "CREATE TABLE ZAKTOV (" + key + ", KODZAK INTEGER, KODTOV INTEGER, TIP INTEGER, PEROT TIMESTAMP, "
         "PERDO TIMESTAMP, PERCH INTEGER, PERDN INTEGER, SUMPROK DOUBLE PRECISION, SKID DOUBLE PRECISION, "
         "SUMITOG DOUBLE PRECISION" + zakCount + ")";
    s << "CREATE TABLE ZAKUSL (" + key + ", KODZAK INTEGER, KODUSL INTEGER, DAT TIMESTAMP, SUMUSL DOUBLE PRECISION, "
         "SKID DOUBLE PRECISION, SUMITOG DOUBLE PRECISION, PRIM VARCHAR(200), CENA DOUBLE PRECISION, KOL INTEGER)";
    s << "CREATE TABLE KASSA (" + key + ", KODZAK INTEGER, KODKL INTEGER, TIP INTEGER, PR INTEGER, NAL INTEGER, "
         "DAT TIMESTAMP, SUMMA DOUBLE PRECISION, PRIM VARCHAR(200))";
    s << "CREATE TABLE LOCKTAB (" + key + ", ZAKID INTEGER)";

    for (const QString &g : Generators())
        s << "CREATE SEQUENCE " + g;

    // Every reference column and every column a list filters or sorts on.
    const char *const indexes[][2] = {
        {"TOV", "KODKAT"},     {"TOV", "KODHRAN"},    {"TOV", "KODFIL"},     {"TOV", "NAZV"},
        {"TOV", "STRIHKOD"},   {"TOV", "DOST"},       {"DOPRAS", "KODTOV"},  {"DRDOC", "KODTOV"},
        {"DRDOC", "KODFIL"},   {"USL", "KODKAT"},     {"USL", "NAZV"},       {"PIS", "KODVID"},
        {"KLIENT", "NAME"},    {"KLIENT", "KODFIL"},  {"KLIENT", "KARTA"},   {"USR", "LG"},
        {"ZAKAZ", "KLKOD"},    {"ZAKAZ", "NUM"},      {"ZAKAZ", "ARCH"},     {"ZAKAZ", "DAT"},
        {"ZAKTOV", "KODZAK"},  {"ZAKTOV", "KODTOV"},  {"ZAKTOV", "PERDO"},   {"ZAKTOV", "PEROT"},
        {"ZAKUSL", "KODZAK"},  {"ZAKUSL", "KODUSL"},  {"ZAKUSL", "DAT"},     {"KASSA", "KODZAK"},
        {"KASSA", "KODKL"},    {"KASSA", "DAT"},      {"LOCKTAB", "ZAKID"},
    };
    for (const auto &ix : indexes)
        s << QStringLiteral("CREATE INDEX IX_%1_%2 ON %1 (%2)").arg(QLatin1String(ix[0]), QLatin1String(ix[1]));
    // The orders and cash lists read newest first.
    s << "CREATE DESCENDING INDEX IXD_ZAKAZ_DAT ON ZAKAZ (DAT)";
    s << "CREATE DESCENDING INDEX IXD_KASSA_DAT ON KASSA (DAT)";
    // The stock counters and the free units sum an item's lines in one state: the open lines are few.
    s << "CREATE INDEX IX_ZAKTOV_KODTOV_TIP ON ZAKTOV (KODTOV, TIP)";
    // The open lines (reserved or on hire) with their return moment, for the orders list's colours: few among
    // many. An index of this expression only, so no other statement's plan changes.
    s << "CREATE INDEX IX_ZAKTOV_OPEN ON ZAKTOV COMPUTED BY (iif(TIP < 3, PERDO, null))";
    if (!legacy)
        s << ReminderStatements() << ReminderLockStatements() << ChangeStatements() << FeeRuleStatements()
          << QLatin1String(kConditionColumn) << RepairStatements() << HistoryStatements()
          << SentLetterStatements() << ClientCopyTriggers() << ListIndexStatements() << ProcedureStatements();
    return s;
}

namespace {
// The settings row, the company row and the default administrator of a new database.
void CreateFirstRows(TDM &dm, const QString &adminLogin, const QString &adminPassword, bool legacy);
} // namespace

void CreateSchema(TDM &dm, const QString &adminLogin, const QString &adminPassword, bool legacy)
{
    // Each DDL statement commits on its own: later statements need the tables of earlier ones.
    for (const QString &st : SchemaStatements(legacy))
        runDdl(dm, st);

    dm.runUnit([&] { CreateFirstRows(dm, adminLogin, adminPassword, legacy); });
}

namespace {
void CreateFirstRows(TDM &dm, const QString &adminLogin, const QString &adminPassword, bool legacy)
{
    dm.exec("insert into NASTR (KOD, KARTA, KARTAN, STRIH, STRIHN, NOMZAK, NDS, VALUTA, HOST, PORT, MLG, MPS) "
            "values (1, '000001', 6, '0000000001', 10, 1, 0, 0, '', 587, '', '')");
    dm.exec("insert into MDAT (KOD) values (1)");
    if (!legacy)
        dm.exec(QLatin1String(kReminderLockRow));
    QVariantMap admin{{"KOD", dm.NewKod2("USR_ID")},
                      {"FIO", QStringLiteral("Администратор")},
                      {"LG", adminLogin},
                      {"PS", legacy ? adminPassword : passwords::hash(adminPassword)}};
    QStringList colsList{"KOD", "FIO", "LG", "PS"};
    QStringList params{":KOD", ":FIO", ":LG", ":PS"};
    for (const char *r : {"ZZ", "ZK", "IO", "OZ", "OOV", "ODT", "OVU", "OMZ", "ODR", "OPT", "OPU", "SOS", "SMH",
                          "SNS", "SK", "ST", "SDU", "SSP", "SP", "NN", "SKT", "SKU"}) {
        const QString c = QString::fromLatin1(r);
        colsList << c;
        params << ":" + c;
        // Full rights: "Изменение" everywhere, 1 for the orders right and the reports.
        const bool oneOnly = c == "ZZ" || c == "IO" || c.startsWith('O');
        admin.insert(c, oneOnly ? 1 : 2);
    }
    dm.exec(QStringLiteral("insert into USR (%1) values (%2)").arg(colsList.join(','), params.join(',')), admin);
}
} // namespace

namespace {
// Lets one workstation at a time run the upgrade: the company row (MDAT, KOD 1, which the upgrade never changes)
// locked by a transaction on a connection of its own for as long as the upgrade runs. A second workstation
// opening the same older database waits here, then finds every step done. The lock is let go by rolling back
// (a waiter would meet an update conflict after a commit); the engine rolls back the transaction of a connection
// that is gone, so a workstation that dies mid-upgrade does not hold the others up.
class UpgradeLock {
public:
    explicit UpgradeLock(TDM &dm)
    {
        static std::atomic<int> serial{0};
        m_name = QStringLiteral("velmora-upgrade-lock-%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QIBASE"), m_name);
        db.setDatabaseName(dm.DatabaseName());
        db.setUserName(dm.DB().userName());
        db.setPassword(dm.DB().password());
        if (!db.open()) {
            const QSqlError e = db.lastError();
            release();
            throw DbError(DbErrorText(e));
        }
        // Another workstation may change the company details meanwhile: its commit ends our wait with an update
        // conflict, and the lock is asked for again.
        for (int attempt = 1;; ++attempt) {
            if (!db.transaction()) {
                const QSqlError e = db.lastError();
                release();
                throw SqlFailure(e);
            }
            QSqlQuery q(db);
            q.setForwardOnly(true);
            if (q.exec(QStringLiteral("select KOD from MDAT where KOD=1 with lock"))) {
                q.next(); // the row is locked as it is fetched
                if (!q.lastError().isValid())
                    return;
            }
            const DbError error = SqlFailure(q.lastError());
            q = QSqlQuery();
            db.rollback();
            if (!error.conflict() || attempt >= TDM::UnitAttempts) {
                release();
                throw error;
            }
        }
    }
    UpgradeLock(const UpgradeLock &) = delete;
    UpgradeLock &operator=(const UpgradeLock &) = delete;
    ~UpgradeLock() { release(); }

private:
    void release()
    {
        if (m_name.isEmpty())
            return;
        {
            QSqlDatabase db = QSqlDatabase::database(m_name, false);
            if (db.isOpen()) {
                db.rollback();
                db.close();
            }
        }
        QSqlDatabase::removeDatabase(m_name);
        m_name.clear();
    }
    QString m_name;
};

// The client's name and phone on the orders of an older database: for each, the column, the triggers that keep it
// from now on (whoever writes meanwhile), the copy of every order's value, then its indexes. The indexes come last:
// while they are missing the copy is not known to be whole, so an upgrade cut short copies again.
int UpgradeClientCopies(TDM &dm)
{
    int run = 0;
    for (const ClientCopy &c : kClientCopies) {
        const QString column = QLatin1String(c.column);
        if (!dm.TableField(QStringLiteral("ZAKAZ"), column)) {
            dm.exec(ClientCopyColumn(c));
            ++run;
        }
        run += CreateMissing(dm, ClientCopyTriggers(c));
        const bool indexed = dm.scalar(QStringLiteral("select count(*) from RDB$INDICES where RDB$INDEX_NAME in "
                                                      "(:ASC, :DESC)"),
                                       {{"ASC", QStringLiteral("IXK_ZAKAZ_") + column},
                                        {"DESC", QStringLiteral("IXKD_ZAKAZ_") + column}})
                                 .toInt() == 2;
        if (!indexed) {
            dm.runUnit([&] {
                dm.exec(QStringLiteral("update ZAKAZ z set z.%1 = (select k.%2 from KLIENT k where k.KOD = z.KLKOD)")
                            .arg(column, QLatin1String(c.source)));
            });
            ++run;
        }
    }
    return run;
}

bool ColumnNullable(TDM &dm, const QString &table, const QString &column)
{
    const QVariant flag = dm.scalar("select RDB$NULL_FLAG from RDB$RELATION_FIELDS "
                                    "where RDB$RELATION_NAME=:T and RDB$FIELD_NAME=:C",
                                    {{"T", table}, {"C", column}});
    return flag.isNull() || flag.toInt() == 0;
}
} // namespace

int UpgradeSchema(TDM &dm)
{
    const UpgradeLock oneAtATime(dm);

    // Columns an older database lacks: each is added nullable, filled for the rows already there in one unit, then
    // given its default and NOT NULL. The engine makes a new column usable only after the ALTER commits, so the
    // fill cannot share its transaction; instead every phase is repeated while unfinished: a crash after the ALTER
    // leaves NULLs, which the next upgrade fills, never a counter of 0 for every item.
    struct Step {
        const char *table;
        const char *column;
        const char *fill; // the value of the rows already there
        int defaultValue;
    };
    const QList<Step> steps = {
        {"TOV", "COUNTTOVAR", "1", 0},
        {"TOV", "RESERVCOUNT", "iif(DOST=1, 1, 0)", 0},
        {"TOV", "PROCATCOUNT", "iif(DOST=2, 1, 0)", 0},
        {"TOV", "REMONTCOUNT", "iif(DOST=3, 1, 0)", 0},
        {"TOV", "SPISANCOUNT", "iif(DOST=4, 1, 0)", 0},
        {"TOV", "PRODANCOUNT", "iif(DOST=5, 1, 0)", 0},
        {"ZAKTOV", "ZAKCOUNT", "1", 1},
        {"NASTR", "PERIODCHECK", "0", 0},
    };
    int run = 0;
    for (const Step &st : steps) {
        const QString table = QLatin1String(st.table), column = QLatin1String(st.column);
        bool touched = false;
        if (!dm.TableField(table, column)) {
            dm.exec(QStringLiteral("ALTER TABLE %1 ADD %2 INTEGER").arg(table, column));
            touched = true;
        }
        if (ColumnNullable(dm, table, column)) {
            dm.runUnit([&] {
                dm.exec(QStringLiteral("update %1 set %2=%3 where %2 is null").arg(table, column, QLatin1String(st.fill)));
            });
            dm.exec(QStringLiteral("ALTER TABLE %1 ALTER %2 SET DEFAULT %3").arg(table, column).arg(st.defaultValue));
            dm.exec(QStringLiteral("ALTER TABLE %1 ALTER %2 SET NOT NULL").arg(table, column));
            touched = true;
        }
        if (touched)
            ++run;
    }

    // The tables added since the first schema, with their generators, indexes and triggers, each when missing.
    run += CreateMissing(dm, ReminderStatements());
    run += CreateMissing(dm, ReminderLockStatements());
    if (!dm.scalar("select 1 from REMINDLOCK where KOD=1").isValid()) {
        dm.runUnit([&] { dm.exec(QLatin1String(kReminderLockRow)); });
        ++run;
    }
    if (!dm.TableField(QStringLiteral("ZAKTOV"), QStringLiteral("SOST"))) {
        dm.exec(QLatin1String(kConditionColumn));
        ++run;
    }
    run += CreateMissing(dm, RepairStatements());
    run += CreateMissing(dm, ChangeStatements());
    run += CreateMissing(dm, FeeRuleStatements());
    run += CreateMissing(dm, HistoryStatements());
    run += CreateMissing(dm, SentLetterStatements());
    run += UpgradeClientCopies(dm);
    run += CreateMissing(dm, ListIndexStatements());
    run += CreateMissing(dm, ProcedureStatements());

    // Indexes of the lists and references that an older database may lack.
    QSet<QString> existing;
    for (const auto &r : dm.select("select trim(RDB$INDEX_NAME) from RDB$INDICES"))
        existing.insert(r[0].toString().trimmed());
    for (const QString &st : SchemaStatements(false)) {
        static const QRegularExpression ix(QStringLiteral("^CREATE (?:DESCENDING )?INDEX (\\w+) "));
        const auto m = ix.match(st);
        if (m.hasMatch() && !existing.contains(m.captured(1))) {
            dm.exec(st);
            ++run;
        }
    }

    // Passwords: widen USR.PS for hashes and hash every password still stored in plain text, once.
    const int width = dm.TextWidth("USR", "PS");
    if (width > 0 && width < passwords::kStoredWidth) {
        dm.exec(QStringLiteral("ALTER TABLE USR ALTER PS TYPE VARCHAR(%1)").arg(passwords::kStoredWidth));
        dm.Connect(dm.DatabaseName(), dm.DB().userName(), dm.DB().password()); // forget cached widths and metadata
        ++run;
    }
    // The mailbox password is stored sealed (core/secrets.h), which needs a wider column.
    const int mpsWidth = dm.TextWidth("NASTR", "MPS");
    if (mpsWidth > 0 && mpsWidth < secrets::kStoredWidth) {
        dm.exec(QStringLiteral("ALTER TABLE NASTR ALTER MPS TYPE VARCHAR(%1)").arg(secrets::kStoredWidth));
        dm.Connect(dm.DatabaseName(), dm.DB().userName(), dm.DB().password());
        ++run;
    }
    const auto users = dm.select("select KOD, PS from USR");
    QVector<QPair<int, QString>> plain;
    for (const auto &u : users)
        if (!passwords::isHash(u[1].toString()))
            plain.append({u[0].toInt(), u[1].toString()});
    if (!plain.isEmpty()) {
        dm.runUnit([&] {
            for (const auto &[kod, ps] : plain)
                dm.exec("update USR set PS=:PS where KOD=:KOD", {{"PS", passwords::hash(ps)}, {"KOD", kod}});
        });
        if (width >= passwords::kStoredWidth)
            ++run;
    }
    return run;
}

int PruneChangeLog(TDM &dm, int keep)
{
    int deleted = 0;
    dm.runUnit([&] {
        const QVariant newest = dm.scalar(QStringLiteral("select max(KOD) from CHANGES"));
        if (newest.isNull())
            return;
        const QVariantMap below{{QStringLiteral("B"), newest.toLongLong() - std::max(keep, 1000)}};
        deleted = dm.scalar(QStringLiteral("select count(*) from CHANGES where KOD <= :B"), below).toInt();
        if (deleted > 0)
            dm.exec(QStringLiteral("delete from CHANGES where KOD <= :B"), below);
    });
    return deleted;
}

} // namespace schema
