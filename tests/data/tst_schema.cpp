// The database velmora-initdb creates and the upgrade of an older one, checked against Firebird's system tables.
#include "core/passwords.h"
#include "core/secrets.h"
#include "data/history.h"
#include "data/orderstock.h"
#include "data/schema.h"
#include "testdb.h"

#include <QtTest>

namespace {

// Firebird's RDB$FIELD_TYPE codes of the types we use.
QString typeName(int fieldType, int subType)
{
    // Maps the system tables' type code to the SQL spelling used in columnTypes_data. Only the
    // five types the schema uses get names; any other code gives "type N", so a new type shows up
    // as a failed comparison. For BLOB the subtype is appended: code 261 with subtype 0 gives
    // "BLOB SUB_TYPE 0", which is what FILEHRAN.FIL expects.
    switch (fieldType) {
    case 8: return "INTEGER";
    case 27: return "DOUBLE PRECISION";
    case 35: return "TIMESTAMP";
    case 37: return "VARCHAR";
    case 261: return QStringLiteral("BLOB SUB_TYPE %1").arg(subType);
    default: return QStringLiteral("type %1").arg(fieldType);
    }
}

// A column as the tests compare it. The defaulted == lets upgradedMatchesFresh and the upgrade
// tests compare whole column maps, so type, width, nullability and character set must all agree.
struct Column {
    QString type;
    int width = 0; // characters, text columns only
    bool notNull = false;
    // -1 for columns that are not VARCHAR; for VARCHAR it holds the system tables' character set
    // id, which characterSet compares with WIN1251's id.
    int charset = -1;
    bool operator==(const Column &) const = default;
};

// Every column of every user table: "TABLE.COLUMN" -> its description.
QMap<QString, Column> columns(TDM &dm)
{
    // Each relation field is joined to its domain in RDB$FIELDS, which holds the type, the length
    // and the domain's null flag. The coalesce takes the column's own flag first, then the
    // domain's, then 0. trim drops the padding of the stored names. Only relations whose system
    // flag is 0 or null are kept.
    const auto rows = dm.select(
        "select trim(r.RDB$RELATION_NAME), trim(r.RDB$FIELD_NAME), f.RDB$FIELD_TYPE, f.RDB$FIELD_SUB_TYPE, "
        "f.RDB$CHARACTER_LENGTH, coalesce(r.RDB$NULL_FLAG, f.RDB$NULL_FLAG, 0), f.RDB$CHARACTER_SET_ID "
        "from RDB$RELATION_FIELDS r join RDB$FIELDS f on f.RDB$FIELD_NAME = r.RDB$FIELD_SOURCE "
        "join RDB$RELATIONS t on t.RDB$RELATION_NAME = r.RDB$RELATION_NAME "
        "where coalesce(t.RDB$SYSTEM_FLAG, 0) = 0");
    // QMap keeps its keys sorted, so two maps built from different databases can be compared by
    // key list and by value directly.
    QMap<QString, Column> m;
    for (const auto &r : rows) {
        Column c;
        c.type = typeName(r[2].toInt(), r[3].toInt());
        // Width and charset are kept for VARCHAR only, and stay 0 and -1 for every other type.
        // This way a length the system tables report for, say, an INTEGER cannot make two equal
        // columns differ.
        c.width = r[2].toInt() == 37 ? r[4].toInt() : 0;
        c.notNull = r[5].toInt() != 0;
        c.charset = r[2].toInt() == 37 ? r[6].toInt() : -1;
        // The key has the "TABLE.COLUMN" form that the data rows and the index set also use.
        m.insert(r[0].toString() + '.' + r[1].toString(), c);
    }
    return m;
}

// Columns that lead an index: "TABLE.COLUMN".
QSet<QString> indexedColumns(TDM &dm)
{
    // Only segment position 0 counts, so a column that is second in a compound index is not
    // reported as indexed. System indexes are left out by their flag.
    const auto rows = dm.select(
        "select trim(i.RDB$RELATION_NAME), trim(s.RDB$FIELD_NAME) from RDB$INDICES i "
        "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = i.RDB$INDEX_NAME "
        "where s.RDB$FIELD_POSITION = 0 and coalesce(i.RDB$SYSTEM_FLAG, 0) = 0");
    // A set, so a column that leads several indexes is listed once.
    QSet<QString> s;
    for (const auto &r : rows)
        s.insert(r[0].toString() + '.' + r[1].toString());
    return s;
}

// The five state counters on TOV, in the order of DOST 1 to 5 as upgradeCounters_data pairs them.
const char *const kCounters[] = {"RESERVCOUNT", "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT", "PRODANCOUNT"};

// What an older shop database holds: one goods item in each state (DOST 0..5, KOD = DOST + 1), an order line and
// a second user with a Cyrillic plain-text password.
void fillLegacy(TDM &dm)
{
    // All eight inserts go into one transaction, committed at the end.
    auto tr = dm.transaction();
    // Keys start at 1, so a state's item sits at KOD dost + 1. For example, the DOST 3 item, in
    // repair, is KOD 4, and upgradeCounters locates it that way.
    for (int dost = 0; dost <= 5; ++dost)
        dm.exec("insert into TOV (KOD, NAZV, DOST) values (:KOD, :NAZV, :DOST)",
                {{"KOD", dost + 1}, {"NAZV", QStringLiteral("Товар %1").arg(dost)}, {"DOST", dost}});
    // An order line with no ZAKCOUNT, pointing at goods KOD 2 (DOST 1). upgradeLinesAndPasswords
    // expects the upgrade to give it a count of 1.
    dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP) values (1, 1, 2, 1)");
    // The password goes in as plain text. The upgrade must replace it with a hash that still
    // accepts the same Cyrillic password.
    dm.exec("insert into USR (KOD, FIO, LG, PS) values (:KOD, :FIO, :LG, :PS)",
            {{"KOD", 50}, {"FIO", QStringLiteral("Кассир")}, {"LG", "kassir"}, {"PS", QStringLiteral("секрет")}});
    tr.commit();
}

// The stored rows an upgrade touches, for before/after comparisons.
QVector<QVariantList> snapshot(TDM &dm)
{
    // The rows of the three tables are appended one after another, each ordered by KOD. Two
    // snapshots are equal only if every row and value matches in the same order.
    QVector<QVariantList> all;
    for (const char *t : {"TOV", "ZAKTOV", "USR"})
        all += dm.select(QStringLiteral("select * from %1 order by KOD").arg(QLatin1String(t)));
    return all;
}

} // namespace

// Two databases are built once in initTestCase and shared by the tests that only read them. Every
// test that changes a schema or needs its own rows builds a private TestDb instead, so the shared
// two stay as initTestCase left them.
class TstSchema : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void tablesAndKeys();
    void columnTypes_data();
    void columnTypes();
    void characterSet();
    void columnDefaults_data();
    void columnDefaults();
    void generators();
    void singleRowTables();
    void adminLogin_data();
    void adminLogin();
    void indexes_data();
    void indexes();
    void referenceColumnsIndexed();
    void tableField_data();
    void tableField();

    void upgradeCounters_data();
    void upgradeCounters();
    void upgradeLinesAndPasswords();
    void upgradedMatchesFresh();
    void upgradeTwiceChangesNothing();
    void upgradeCurrentDatabaseDoesNothing();
    void upgradeAddsMissingIndexes();
    void upgradeAddsReminders_data();
    void upgradeAddsReminders();
    void upgradeAddsReminderLock_data();
    void upgradeAddsReminderLock();
    void upgradeAddsFeeRules_data();
    void upgradeAddsFeeRules();
    void upgradeAddsSentLetters();
    void upgradeAddsUnitProcedures_data();
    void upgradeAddsUnitProcedures();
    void upgradeCopiesClientNames_data();
    void upgradeCopiesClientNames();
    void feeRulesOnePerCategoryAndOneDefault();
    void changeLogRowPerTransaction();
    void upgradeFromCommandLine();
    void upgradeInterruptedAfterAddingAColumn();
    void upgradeFromCommandLineRefuses_data();
    void upgradeFromCommandLineRefuses();

private:
    std::unique_ptr<TestDb> m_fresh;    // velmora-initdb without demo data
    std::unique_ptr<TestDb> m_upgraded; // --legacy, filled, then UpgradeSchema
    // The step count of the first upgrade of m_upgraded. It stays -1 until initTestCase runs;
    // upgradeCounters requires it to be above 0.
    int m_upgradeSteps = -1;
};

void TstSchema::initTestCase()
{
    // The fresh database is the reference. The upgraded one must match its columns, and the
    // property tests read it.
    m_fresh = std::make_unique<TestDb>(TestDb::Source::Empty);
    m_upgraded = std::make_unique<TestDb>(TestDb::Source::Legacy);
    fillLegacy(m_upgraded->dm());
    // Confirms that the legacy database really lacks the counter column before the upgrade. This
    // makes the later checks prove that the upgrade added it.
    QVERIFY(!m_upgraded->dm().TableField("TOV", "COUNTTOVAR"));
    m_upgradeSteps = schema::UpgradeSchema(m_upgraded->dm());
}

void TstSchema::tablesAndKeys()
{
    TDM &dm = m_fresh->dm();
    QSet<QString> tables;
    // RDB$VIEW_BLR is null leaves out views, so only real tables are counted.
    for (const auto &r : dm.select("select trim(RDB$RELATION_NAME) from RDB$RELATIONS "
                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0 and RDB$VIEW_BLR is null"))
        tables.insert(r[0].toString());
    // The same set is reused below as the set of tables that have a primary key, so every table
    // must have one.
    const QSet<QString> expected{"NASTR", "MDAT",   "KLIENT", "TOV",   "DOPRAS", "DRDOC",  "FILEHRAN",
                                 "KAT",   "KATUSL", "USL",    "HRAN",  "SKID",   "VIDPIS", "PIS",
                                 "USR",   "ZAKAZ",  "ZAKTOV", "ZAKUSL", "KASSA", "LOCKTAB",
                                 "REMIND", "REMINDLOCK", "CHANGES", "FEERULE", "REMONT", "ISTOR",
                                 "ZAKPIS"};
    QCOMPARE(tables, expected);

    // Every table's primary key is KOD alone.
    const auto pk = dm.select("select trim(c.RDB$RELATION_NAME), list(trim(s.RDB$FIELD_NAME)) "
                              "from RDB$RELATION_CONSTRAINTS c "
                              "join RDB$INDEX_SEGMENTS s on s.RDB$INDEX_NAME = c.RDB$INDEX_NAME "
                              "where c.RDB$CONSTRAINT_TYPE = 'PRIMARY KEY' group by 1");
    QSet<QString> withKey;
    for (const auto &r : pk) {
        QCOMPARE(r[1].toString(), QStringLiteral("KOD"));
        withKey.insert(r[0].toString());
    }
    // The loop only checks the keys that exist. This comparison catches a table that has no
    // primary key at all.
    QCOMPARE(withKey, expected);
}

void TstSchema::columnTypes_data()
{
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("type");
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("notNull");

    const QString vc = "VARCHAR", in = "INTEGER", dp = "DOUBLE PRECISION", ts = "TIMESTAMP";
    struct R { const char *col; QString type; int width; bool notNull; };
    // The widths of NASTR.MPS and USR.PS come from the modules' stored-width constants. If one of
    // those constants changes, the schema has to follow or these rows fail.
    const R rows[] = {
        {"KLIENT.NAME", vc, 100, false},   {"KLIENT.EMAIL", vc, 25, false},    {"KLIENT.KARTA", vc, 30, false},
        {"KLIENT.ADR", vc, 200, false},    {"KLIENT.DENROZD", ts, 0, false},   {"KLIENT.SKIDVAL", dp, 0, false},
        {"TOV.GOD", vc, 4, false},         {"TOV.NAZV", vc, 100, false},       {"TOV.STRIHKOD", vc, 50, false},
        {"TOV.CENP", dp, 0, false},        {"TOV.DOST", in, 0, false},         {"TOV.COUNTTOVAR", in, 0, true},
        {"TOV.RESERVCOUNT", in, 0, true},  {"TOV.PROCATCOUNT", in, 0, true},   {"TOV.REMONTCOUNT", in, 0, true},
        {"TOV.SPISANCOUNT", in, 0, true},  {"TOV.PRODANCOUNT", in, 0, true},   {"MDAT.FULLNAIM", vc, 200, false},
        {"MDAT.VLICE", vc, 200, false},    {"NASTR.MPS", vc, secrets::kStoredWidth, false}, {"NASTR.NDS", dp, 0, false},
        {"PIS.PISMO", vc, 3000, false},    {"PIS.TEMA", vc, 100, false},       {"FILEHRAN.RAS", vc, 10, false},
        {"USR.LG", vc, 15, false},         {"ZAKAZ.KOD", in, 0, true},         {"ZAKAZ.DAT", ts, 0, false},
        {"ZAKAZ.PERDO", ts, 0, false},     {"ZAKAZ.ZALPRIM", vc, 200, false},  {"ZAKAZ.SUMITOG", dp, 0, false},
        {"ZAKTOV.PERDO", ts, 0, false},    {"ZAKTOV.ZAKCOUNT", in, 0, true},   {"ZAKUSL.PRIM", vc, 200, false},
        {"KASSA.SUMMA", dp, 0, false},     {"KASSA.DAT", ts, 0, false},        {"LOCKTAB.ZAKID", in, 0, false},
        {"FILEHRAN.FIL", "BLOB SUB_TYPE 0", 0, false},
        {"USR.PS", vc, passwords::kStoredWidth, false},
        {"REMIND.DAT", ts, 0, false},      {"REMIND.KODKL", in, 0, false},     {"REMIND.KODZAK", in, 0, false},
        {"REMIND.RESULT", vc, 250, false},
        {"FEERULE.NAZV", vc, 100, false},  {"FEERULE.GRACEMIN", in, 0, true},  {"FEERULE.STEP", in, 0, true},
        {"FEERULE.KIND", in, 0, true},     {"FEERULE.AMOUNT", dp, 0, true},    {"FEERULE.CAPDAYS", dp, 0, false},
        {"FEERULE.ISDEFAULT", in, 0, true}, {"FEERULE.KODKAT", in, 0, false},
        {"ZAKTOV.SOST", vc, 200, false},   {"REMONT.KODTOV", in, 0, false},    {"REMONT.KOL", in, 0, true},
        {"REMONT.PRIM", vc, 200, false},   {"REMONT.USR", vc, 100, false},     {"REMONT.RELEASED", in, 0, true},
        {"ISTOR.KODZAK", in, 0, false},    {"ISTOR.NUMZAK", in, 0, false},     {"ISTOR.KODTOV", in, 0, false},
        {"ISTOR.DAT", ts, 0, false},       {"ISTOR.USR", vc, 100, false},      {"ISTOR.HOST", vc, 100, false},
        {"ISTOR.VID", in, 0, false},       {"ISTOR.WHAT", vc, 1000, false},
        {"ZAKPIS.KODZAK", in, 0, false},   {"ZAKPIS.DAT", ts, 0, false},       {"ZAKPIS.EMAIL", vc, 100, false},
        {"ZAKPIS.TEMA", vc, 100, false},   {"ZAKPIS.DOCS", vc, 2000, false},   {"ZAKPIS.SOST", vc, 50, false},
        {"ZAKPIS.USR", vc, 100, false},    {"ZAKAZ.KLNAME", vc, 100, false},   {"ZAKAZ.KLTEL", vc, 50, false},
    };
    // Each row is named after its column, so a failure reports which column differs.
    for (const R &r : rows)
        QTest::newRow(r.col) << QString(r.col) << r.type << r.width << r.notNull;
}

void TstSchema::columnTypes()
{
    QFETCH(QString, column);
    QFETCH(QString, type);
    QFETCH(int, width);
    QFETCH(bool, notNull);
    const auto cols = columns(m_fresh->dm());
    // Checked first, so a missing column is reported by name instead of as a mismatch against a
    // default Column.
    QVERIFY2(cols.contains(column), qPrintable(column + " is missing"));
    const Column c = cols.value(column);
    QCOMPARE(c.type, type);
    QCOMPARE(c.width, width);
    QCOMPARE(c.notNull, notNull);
    // The data module's own width lookup (used to refuse long texts) agrees.
    const QStringList tc = column.split('.');
    // The width is 0 for columns that are not text, so TextWidth must also return 0 for them.
    QCOMPARE(m_fresh->dm().TextWidth(tc[0], tc[1]), width);
}

void TstSchema::characterSet()
{
    TDM &dm = m_fresh->dm();
    // The database's default character set must be WIN1251.
    QCOMPARE(dm.scalar("select trim(RDB$CHARACTER_SET_NAME) from RDB$DATABASE").toString(), QStringLiteral("WIN1251"));
    // The id is looked up rather than written in, because Column.charset holds the id and not the
    // name.
    const int win1251 = dm.scalar("select RDB$CHARACTER_SET_ID from RDB$CHARACTER_SETS "
                                  "where RDB$CHARACTER_SET_NAME = 'WIN1251'").toInt();
    QStringList other;
    const auto cols = columns(dm);
    // Every VARCHAR of every table is checked, and all offenders are collected so that one message
    // names them all.
    for (auto it = cols.cbegin(); it != cols.cend(); ++it)
        if (it->type == "VARCHAR" && it->charset != win1251)
            other << it.key();
    QVERIFY2(other.isEmpty(), qPrintable("not WIN1251: " + other.join(", ")));
}

void TstSchema::columnDefaults_data()
{
    QTest::addColumn<bool>("upgraded");
    QTest::newRow("fresh") << false;
    QTest::newRow("upgraded") << true;
}

// Rows written without the counters get 0 in each and a line without ZAKCOUNT counts one unit.
void TstSchema::columnDefaults()
{
    QFETCH(bool, upgraded);
    // The same checks run on both databases, so the upgrade must give added columns the same
    // defaults as a new database does.
    TDM &dm = (upgraded ? m_upgraded : m_fresh)->dm();
    auto tr = dm.transaction(); // rolled back: the databases stay as they are for the other tests
    // Only KOD and NAZV are given, so every counter takes its value from the column default.
    dm.exec("insert into TOV (KOD, NAZV) values (1000, 'Новый')");
    // KODTOV 1000 points at the row just inserted, and ZAKCOUNT is left out to exercise its
    // default.
    dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV) values (1000, 1, 1000)");
    const auto tov = dm.select("select COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT "
                               "from TOV where KOD = 1000");
    QCOMPARE(tov.size(), 1);
    // All six selected counters must be present and equal to 0; a null would mean the column has
    // no default.
    for (const QVariant &v : tov[0]) {
        QVERIFY(!v.isNull());
        QCOMPARE(v.toInt(), 0);
    }
    const QVariant zakCount = dm.scalar("select ZAKCOUNT from ZAKTOV where KOD = 1000");
    QVERIFY(!zakCount.isNull());
    QCOMPARE(zakCount.toInt(), 1);
    // NOT NULL holds: a counter cannot be cleared.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.exec("update TOV set RESERVCOUNT = null where KOD = 1000"));
}

void TstSchema::generators()
{
    TDM &dm = m_fresh->dm();
    QStringList names;
    for (const auto &r : dm.select("select trim(RDB$GENERATOR_NAME) from RDB$GENERATORS "
                                   "where coalesce(RDB$SYSTEM_FLAG, 0) = 0"))
        names << r[0].toString();
    // Both lists are sorted, so the order in which generators were created does not matter.
    names.sort();
    QStringList expected = schema::Generators();
    expected.sort();
    // Pins schema::Generators() at eighteen. A generator added to that list without this test
    // being updated fails here.
    QCOMPARE(expected.size(), 18);
    // The reminders' and the lists' change logs, the late-fee rules, the repair records, the history and the
    // letters sent with an order's documents, beside the shop's own eighteen.
    expected << "REMIND_ID" << "CHANGES_ID" << "FEERULE_ID" << "REMONT_ID" << "ISTOR_ID" << "ZAKPIS_ID";
    expected.sort();
    QCOMPARE(names, expected);
    // The rows the schema writes took their keys from the generators: a new user's key does not clash.
    const int maxUsr = dm.scalar("select max(KOD) from USR").toInt();
    // If the rows the schema inserts had taken literal keys without advancing USR_ID, the next
    // value could equal an existing user's key.
    QVERIFY(dm.NewKod2("USR_ID") > maxUsr);
}

void TstSchema::singleRowTables()
{
    TDM &dm = m_fresh->dm();
    // Each single-row table must hold exactly one row, and its KOD must be 1.
    for (const char *t : {"NASTR", "MDAT", "REMINDLOCK"}) {
        const auto rows = dm.select(QStringLiteral("select KOD from %1").arg(QLatin1String(t)));
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows[0][0].toInt(), 1);
    }
    // The data module reads them by KOD = 1.
    dm.Nastr.open();
    // A row count of 1 confirms that the dataset's selection finds the schema's row.
    QCOMPARE(dm.Nastr.rowCount(), 1);
    dm.MDat.open();
    QCOMPARE(dm.MDat.rowCount(), 1);
}

void TstSchema::adminLogin_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("accepted");
    // The schema seeds the admin with this password. The other rows show that the check is
    // case-sensitive, refuses an empty password and needs the exact login.
    QTest::newRow("right") << "admin" << "brisk" << true;
    QTest::newRow("wrong password") << "admin" << "brisk2" << false;
    QTest::newRow("password in capitals") << "admin" << "BRISK" << false;
    QTest::newRow("empty password") << "admin" << "" << false;
    QTest::newRow("unknown login") << "adm" << "brisk" << false;
}

void TstSchema::adminLogin()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, accepted);
    TDM &dm = m_fresh->dm();
    const QVariantMap user = dm.UsrLogIn(login, password);
    // A non-empty map means the login was accepted.
    QCOMPARE(!user.isEmpty(), accepted);
    if (accepted) {
        QCOMPARE(user.value("LG").toString(), login);
        const QString stored = user.value("PS").toString();
        // The stored value must be a hash and must not contain the plain password anywhere.
        QVERIFY(passwords::isHash(stored));
        QVERIFY(!stored.contains(password));
    }
}

void TstSchema::indexes_data()
{
    QTest::addColumn<QString>("column");
    // References between tables, then the columns the lists filter or sort on.
    for (const char *c : {"ZAKTOV.KODZAK", "ZAKTOV.KODTOV", "ZAKUSL.KODZAK", "ZAKUSL.KODUSL", "KASSA.KODZAK",
                          "KASSA.KODKL", "ZAKAZ.KLKOD", "TOV.KODKAT", "TOV.KODHRAN", "TOV.KODFIL", "KLIENT.KODFIL",
                          "DOPRAS.KODTOV", "DRDOC.KODTOV", "DRDOC.KODFIL", "USL.KODKAT", "PIS.KODVID",
                          "LOCKTAB.ZAKID", "ZAKAZ.NUM", "ZAKAZ.ARCH", "ZAKAZ.DAT", "KASSA.DAT", "ZAKTOV.PERDO",
                          "KLIENT.NAME", "KLIENT.KARTA", "TOV.NAZV", "TOV.STRIHKOD", "USR.LG"})
        QTest::newRow(c) << QString(c);
}

void TstSchema::indexes()
{
    QFETCH(QString, column);
    // The index set is queried again for each data row.
    QVERIFY(indexedColumns(m_fresh->dm()).contains(column));
}

// Whatever reference columns the tables have (KOD... or ...KOD, other than the key), each leads an index.
void TstSchema::referenceColumnsIndexed()
{
    const QSet<QString> indexed = indexedColumns(m_fresh->dm());
    QStringList refs, missing;
    for (const QString &c : columns(m_fresh->dm()).keys()) {
        // section('.', 1) keeps the column part of "TABLE.COLUMN".
        const QString name = c.section('.', 1);
        // A name test: any column other than KOD whose name starts or ends with KOD counts as a
        // reference, for example KODZAK or KLKOD.
        if (name != "KOD" && (name.startsWith("KOD") || name.endsWith("KOD")))
            refs << c;
    }
    // Guards the name test itself. If it stopped matching ZAKAZ.KLKOD, the list could shrink and
    // the check below would pass on too little.
    QVERIFY(refs.contains("ZAKAZ.KLKOD"));
    for (const QString &c : refs)
        if (!indexed.contains(c))
            missing << c;
    QVERIFY2(missing.isEmpty(), qPrintable("no index: " + missing.join(", ")));
}

void TstSchema::tableField_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("column");
    QTest::addColumn<bool>("found");
    // The rows show that TableField matches names exactly: a lower-case table or column name is
    // not found. It also reports false for a column of another table and for an unknown table.
    QTest::newRow("TOV.COUNTTOVAR") << "TOV" << "COUNTTOVAR" << true;
    QTest::newRow("ZAKTOV.ZAKCOUNT") << "ZAKTOV" << "ZAKCOUNT" << true;
    QTest::newRow("lower case") << "tov" << "counttovar" << false;
    QTest::newRow("lower case column") << "TOV" << "counttovar" << false;
    QTest::newRow("column of another table") << "KLIENT" << "COUNTTOVAR" << false;
    QTest::newRow("unknown table") << "NOSUCH" << "KOD" << false;
}

void TstSchema::tableField()
{
    QFETCH(QString, table);
    QFETCH(QString, column);
    QFETCH(bool, found);
    QCOMPARE(m_fresh->dm().TableField(table, column), found);
}

void TstSchema::upgradeCounters_data()
{
    QTest::addColumn<int>("dost");
    QTest::addColumn<QString>("counter"); // the counter that becomes 1; empty: none
    QTest::newRow("0 in stock") << 0 << QString();
    QTest::newRow("1 reserved") << 1 << "RESERVCOUNT";
    QTest::newRow("2 on hire") << 2 << "PROCATCOUNT";
    QTest::newRow("3 in repair") << 3 << "REMONTCOUNT";
    QTest::newRow("4 written off") << 4 << "SPISANCOUNT";
    QTest::newRow("5 sold") << 5 << "PRODANCOUNT";
}

void TstSchema::upgradeCounters()
{
    QFETCH(int, dost);
    QFETCH(QString, counter);
    // Makes sure initTestCase's upgrade did work; otherwise the counter checks could pass against
    // an untouched database.
    QVERIFY(m_upgradeSteps > 0);
    // The dataset must be open before locate can search it.
    m_upgraded->dm().Tovar.open();
    DataSet &t = m_upgraded->dm().Tovar;
    // KOD dost + 1, as fillLegacy assigned.
    QVERIFY(t.locate("KOD", dost + 1));
    QCOMPARE(t.field("DOST").toInt(), dost);
    // Every legacy item becomes one unit, whatever its state.
    QCOMPARE(t.field("COUNTTOVAR").toInt(), 1);
    // Exactly the counter paired with DOST is 1. For DOST 0 the counter name is empty and matches
    // none, so all five are 0. For DOST 3, REMONTCOUNT is 1 and the other four are 0.
    for (const char *c : kCounters)
        QCOMPARE(t.field(c).toInt(), counter == QLatin1String(c) ? 1 : 0);
    // One unit, free only when it is in stock.
    QCOMPARE(t.field("NALICHCOUNT").toInt(), dost == 0 ? 1 : 0);
}

void TstSchema::upgradeLinesAndPasswords()
{
    TDM &dm = m_upgraded->dm();
    // fillLegacy wrote this line without ZAKCOUNT; the upgrade must give it 1.
    QCOMPARE(dm.scalar("select ZAKCOUNT from ZAKTOV where KOD = 1").toInt(), 1);
    // USR.PS must be widened to hold a hash.
    QCOMPARE(dm.TextWidth("USR", "PS"), passwords::kStoredWidth);
    const auto users = dm.select("select LG, PS from USR order by KOD");
    // The two users are the seeded admin and fillLegacy's cashier.
    QCOMPARE(users.size(), 2);
    for (const auto &u : users)
        QVERIFY2(passwords::isHash(u[1].toString()), qPrintable(u[0].toString()));
    // Both old passwords still log in after hashing, including the Cyrillic one. The last check
    // shows that the admin's password does not open the cashier's account.
    QVERIFY(!dm.UsrLogIn("admin", "brisk").isEmpty());
    QVERIFY(!dm.UsrLogIn("kassir", QStringLiteral("секрет")).isEmpty());
    QVERIFY(dm.UsrLogIn("kassir", "brisk").isEmpty());
}

// After the upgrade the tables are those of a new database: same columns, types, widths and NOT NULL.
void TstSchema::upgradedMatchesFresh()
{
    const auto fresh = columns(m_fresh->dm());
    const auto upgraded = columns(m_upgraded->dm());
    // The key lists are compared first, so an extra or missing column is reported before any value
    // differences.
    QCOMPARE(upgraded.keys(), fresh.keys());
    for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
        QVERIFY2(upgraded.value(it.key()) == it.value(), qPrintable(it.key()));
}

void TstSchema::upgradeTwiceChangesNothing()
{
    TDM &dm = m_upgraded->dm();
    const auto before = snapshot(dm);
    const auto colsBefore = columns(dm);
    // A second run on the already upgraded database must report 0 steps.
    QCOMPARE(schema::UpgradeSchema(dm), 0);
    QCOMPARE(snapshot(dm), before); // a password hashed again would differ (new salt)
    QVERIFY(columns(dm) == colsBefore);
}

void TstSchema::upgradeCurrentDatabaseDoesNothing()
{
    // A new database is already current, so the upgrade finds nothing to do and changes no rows.
    TestDb db(TestDb::Source::Empty);
    const auto before = snapshot(db.dm());
    QCOMPARE(schema::UpgradeSchema(db.dm()), 0);
    QCOMPARE(snapshot(db.dm()), before);
}

// An older database without the list indexes gets them, once.
void TstSchema::upgradeAddsMissingIndexes()
{
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    // Drops two indexes, the kind an older database would lack.
    dm.exec("DROP INDEX IX_ZAKTOV_KODZAK");
    dm.exec("DROP INDEX IXD_ZAKAZ_DAT");
    // One step per recreated index, so exactly 2.
    QCOMPARE(schema::UpgradeSchema(dm), 2);
    const auto names = dm.select("select trim(RDB$INDEX_NAME) from RDB$INDICES where RDB$INDEX_NAME in "
                                 "('IX_ZAKTOV_KODZAK', 'IXD_ZAKAZ_DAT')");
    QCOMPARE(names.size(), 2);
    // A second run finds both indexes and reports 0.
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

// The reminders' log: an older database gets the table with its indexes and its generator, each when missing
// (an upgrade interrupted between them finishes the rest), once.
void TstSchema::upgradeAddsReminders_data()
{
    QTest::addColumn<bool>("dropTable");
    QTest::addColumn<bool>("dropGenerator");
    QTest::addColumn<int>("steps"); // the table and its three indexes, the generator
    // Dropping both gives 5 steps: the table, its three indexes and the generator. Each other row
    // drops one part, and only that part's steps are counted.
    QTest::newRow("neither") << true << true << 5;
    QTest::newRow("generator only missing") << false << true << 1;
    QTest::newRow("table only missing") << true << false << 4;
}

void TstSchema::upgradeAddsReminders()
{
    QFETCH(bool, dropTable);
    QFETCH(bool, dropGenerator);
    QFETCH(int, steps);
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    // Taken before anything is dropped, so the recreated table must match a new database's
    // definition exactly.
    const auto columnsBefore = columns(dm);
    if (dropTable)
        dm.exec("DROP TABLE REMIND");
    if (dropGenerator)
        dm.exec("DROP SEQUENCE REMIND_ID");
    QCOMPARE(schema::UpgradeSchema(dm), steps);
    QVERIFY(columns(dm) == columnsBefore);
    QVERIFY(indexedColumns(dm).contains("REMIND.KODKL"));
    // A key from the generator, whether it was recreated or survived, followed by an insert with
    // it. This shows the table and the generator work together.
    const int kod = dm.NewKod2("REMIND_ID");
    dm.runUnit([&] {
        dm.exec("insert into REMIND (KOD, DAT, KODKL, KODZAK, RESULT) values (:K, current_timestamp, 1, 1, 'ok')",
                {{"K", kod}});
    });
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

// The letters sent with an order's documents: an older database gets the table, its generator and its index, once.
void TstSchema::upgradeAddsSentLetters()
{
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    const auto columnsBefore = columns(dm);
    dm.exec("DROP TABLE ZAKPIS");
    dm.exec("DROP SEQUENCE ZAKPIS_ID");
    // Three steps: the table, its generator and its index.
    QCOMPARE(schema::UpgradeSchema(dm), 3);
    QVERIFY(columns(dm) == columnsBefore);
    QVERIFY(indexedColumns(dm).contains("ZAKPIS.KODZAK"));
    const int kod = dm.NewKod2("ZAKPIS_ID");
    dm.runUnit([&] {
        dm.exec("insert into ZAKPIS (KOD, KODZAK, DAT, EMAIL, DOCS, SOST) values (:K, 1, current_timestamp, "
                "'a@b.ru', 'Акт.pdf', 'Отправлено')",
                {{"K", kod}});
    });
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

// The procedures of the save's steps: an older database gets those it lacks, and one whose body an older program
// stored is brought to this program's; each then does its work, and a second upgrade finds nothing to do.
void TstSchema::upgradeAddsUnitProcedures_data()
{
    QTest::addColumn<QStringList>("prepare");
    QTest::addColumn<int>("steps");
    // Dropping all three procedures gives 3 steps, and dropping one gives 1. Replacing TOV_RECOUNT
    // with an empty body also counts as one step, because the upgrade restores the body.
    QTest::newRow("none of them") << QStringList{"DROP PROCEDURE TOV_LOCK", "DROP PROCEDURE TOV_RECOUNT",
                                                 "DROP PROCEDURE ISTOR_ADD"}
                                  << 3;
    QTest::newRow("one missing") << QStringList{"DROP PROCEDURE TOV_LOCK"} << 1;
    QTest::newRow("an older body")
        << QStringList{"ALTER PROCEDURE TOV_RECOUNT (KEYS VARCHAR(8000) CHARACTER SET ASCII) AS BEGIN END"} << 1;
}

void TstSchema::upgradeAddsUnitProcedures()
{
    QFETCH(QStringList, prepare);
    QFETCH(int, steps);
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    for (const QString &st : prepare)
        dm.exec(st);
    QCOMPARE(schema::UpgradeSchema(dm), steps);
    // Checked at once, before any data exists, so a restored body is not reported again.
    QCOMPARE(schema::UpgradeSchema(dm), 0);

    dm.runUnit([&] {
        // An item with 5 units, 4 of them marked reserved and 4 on hire. The order line is TIP 2
        // with ZAKCOUNT 3, so the recount has something to correct.
        dm.exec("insert into TOV (KOD, NAZV, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT) values (1, 'Лодка', 5, 4, 4)");
        dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, ZAKCOUNT) values (1, 1, 1, 2, 3)");
    });
    dm.runUnit([&] {
        // Key 2 does not exist, so only item 1 comes back from the lock.
        QCOMPARE(orderstock::lockItems({2, 1}), QList<int>{1});
        // The counters of item 1 must end at 0 reserved, 3 on hire and 0 sold. This is the single
        // TIP 2 line with ZAKCOUNT 3, which proves the restored procedure does the work.
        orderstock::recountLocked({1});
        history::write(dm, {history::orderRecord(1, 7, history::Kind::Printed, QStringLiteral("Напечатан, 2 шт."))});
    });
    const auto counters = dm.select("select RESERVCOUNT, PROCATCOUNT, PRODANCOUNT from TOV where KOD=1");
    // The QVariantList is in parentheses because its commas would otherwise split the macro's
    // arguments.
    QCOMPARE(counters.first(), (QVariantList{0, 3, 0}));
    const auto h = history::orderHistory(dm, 1);
    QCOMPARE(h.size(), 1);
    // The history record reads back with its text and its order number 7.
    QCOMPARE(h[0].WHAT, QStringLiteral("Напечатан, 2 шт."));
    QCOMPARE(h[0].NUMZAK, 7);
}

// The client's name and phone on the orders: an older database gets the column, its triggers and indexes, and every
// order its client's value; an upgrade cut short before the indexes copies the values again.
void TstSchema::upgradeCopiesClientNames_data()
{
    QTest::addColumn<QString>("column"); // on ZAKAZ
    QTest::addColumn<QString>("source"); // on KLIENT
    QTest::addColumn<bool>("dropColumn");
    QTest::addColumn<int>("steps");
    // Six steps when the column is dropped and five when it is kept: adding the column is the one
    // difference.
    QTest::newRow("name, older database") << "KLNAME" << "NAME" << true << 6;
    QTest::newRow("name, cut short after the column") << "KLNAME" << "NAME" << false << 5;
    QTest::newRow("phone, older database") << "KLTEL" << "MOBTEL" << true << 6;
    QTest::newRow("phone, cut short after the column") << "KLTEL" << "MOBTEL" << false << 5;
}

void TstSchema::upgradeCopiesClientNames()
{
    QFETCH(QString, column);
    QFETCH(QString, source);
    QFETCH(bool, dropColumn);
    QFETCH(int, steps);
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    const auto columnsBefore = columns(dm);
    // A null QVariant typed as QString. It is used both as a null parameter and to compare with
    // the null value read back.
    const QVariant none(QMetaType::fromType<QString>());
    dm.runUnit([&] {
        // Client 1 gets a value in the source column; client 2 gets null.
        dm.exec(QStringLiteral("insert into KLIENT (KOD, %1) values (1, :V)").arg(source), {{"V", QStringLiteral("Ёлкина")}});
        dm.exec(QStringLiteral("insert into KLIENT (KOD, %1) values (2, :V)").arg(source), {{"V", none}});
        // Orders 1 and 2 belong to client 1 and order 3 to client 2. After the upgrade, orders 1
        // and 2 must hold client 1's value and order 3 must hold null.
        for (int k = 1; k <= 3; ++k)
            dm.exec("insert into ZAKAZ (KOD, NUM, KLKOD) values (:K, :K, :KL)", {{"K", k}, {"KL", k == 3 ? 2 : 1}});
    });
    // Both indexes and both triggers named after the column are dropped in every row, so the
    // upgrade must recreate them in either case.
    for (const QString &st : {QStringLiteral("DROP INDEX IXK_ZAKAZ_%1"), QStringLiteral("DROP INDEX IXKD_ZAKAZ_%1"),
                              QStringLiteral("DROP TRIGGER ZAKAZ_%1"), QStringLiteral("DROP TRIGGER KLIENT_%1")})
        dm.exec(st.arg(column));
    if (dropColumn)
        dm.exec(QStringLiteral("ALTER TABLE ZAKAZ DROP %1").arg(column));
    else
        dm.runUnit([&] { dm.exec(QStringLiteral("update ZAKAZ set %1 = null").arg(column)); });
    QCOMPARE(schema::UpgradeSchema(dm), steps);
    QVERIFY(columns(dm) == columnsBefore);
    QVERIFY(indexedColumns(dm).contains("ZAKAZ." + column));
    // The values must be copied from each order's own client, including the null for client 2.
    QCOMPARE(dm.select(QStringLiteral("select KOD, %1 from ZAKAZ order by KOD").arg(column)),
             (QList<QVariantList>{{1, QStringLiteral("Ёлкина")}, {2, QStringLiteral("Ёлкина")}, {3, none}}));
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

// The late-fee rules: an older database gets the table with its two unique indexes and the generator, each when
// missing, once.
void TstSchema::upgradeAddsFeeRules_data()
{
    QTest::addColumn<bool>("dropTable");
    QTest::addColumn<bool>("dropGenerator");
    QTest::addColumn<int>("steps");
    // Four steps: the table, its two unique indexes and the generator.
    QTest::newRow("neither") << true << true << 4;
    QTest::newRow("generator only missing") << false << true << 1;
    QTest::newRow("table only missing") << true << false << 3;
}

void TstSchema::upgradeAddsFeeRules()
{
    QFETCH(bool, dropTable);
    QFETCH(bool, dropGenerator);
    QFETCH(int, steps);
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    const auto columnsBefore = columns(dm);
    if (dropTable)
        dm.exec("DROP TABLE FEERULE");
    if (dropGenerator)
        dm.exec("DROP SEQUENCE FEERULE_ID");
    QCOMPARE(schema::UpgradeSchema(dm), steps);
    QVERIFY(columns(dm) == columnsBefore);
    QVERIFY(indexedColumns(dm).contains("FEERULE.KODKAT"));
    // The generator exists again and hands out keys.
    QVERIFY(dm.NewKod2("FEERULE_ID") > 0);
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

// The database itself refuses a second rule of a category and a second default rule; rules without a category and
// not the default repeat freely.
void TstSchema::feeRulesOnePerCategoryAndOneDefault()
{
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    // Each insert runs in its own unit. A refused insert throws DbError out of runUnit, and the
    // rows inserted before it stay.
    const auto insert = [&](int kod, const QVariant &kodKat, int isDefault) {
        dm.runUnit([&] {
            dm.exec("insert into FEERULE (KOD, NAZV, KODKAT, ISDEFAULT) values (:K, 'r', :C, :D)",
                    {{"K", kod}, {"C", kodKat}, {"D", isDefault}});
        });
    };
    // A null QVariant of type Int, so KODKAT and the default flag can be left empty.
    const QVariant none(QMetaType(QMetaType::Int));
    // Category 7 once, one default rule without a category, and two rules with neither. All four
    // must be accepted.
    insert(1, 7, 0);
    insert(2, none, 1);
    insert(3, none, 0);
    insert(4, none, 0);
    // A second rule for category 7 and a second default rule are both refused.
    QVERIFY_THROWS_EXCEPTION(DbError, insert(5, 7, 0));
    QVERIFY_THROWS_EXCEPTION(DbError, insert(6, none, 1));
    // Four rows show that the refused inserts left nothing behind.
    QCOMPARE(dm.scalar("select count(*) from FEERULE").toInt(), 4);
}

// The lock of the reminders' runs: an older database gets the table and its one row, each when missing, once.
void TstSchema::upgradeAddsReminderLock_data()
{
    QTest::addColumn<bool>("dropTable");
    QTest::addColumn<int>("steps");
    // A missing table takes two steps, the table and its row; a missing row alone takes one.
    QTest::newRow("table missing") << true << 2;
    QTest::newRow("row missing") << false << 1;
}

void TstSchema::upgradeAddsReminderLock()
{
    QFETCH(bool, dropTable);
    QFETCH(int, steps);
    TestDb db(TestDb::Source::Empty);
    TDM &dm = db.dm();
    const auto columnsBefore = columns(dm);
    // Either drops the table or only empties it, as the data row chooses.
    dm.exec(dropTable ? "DROP TABLE REMINDLOCK" : "delete from REMINDLOCK");
    QCOMPARE(schema::UpgradeSchema(dm), steps);
    QVERIFY(columns(dm) == columnsBefore);
    const auto rows = dm.select("select KOD, HOLDER from REMINDLOCK");
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0].toInt(), 1);
    // The restored row has KOD 1 and no HOLDER.
    QVERIFY(rows[0][1].isNull());
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

// Each writing transaction adds one row to the change log, whatever it writes; pruning keeps the newest ones
// (never fewer than the thousand the lists compare).
void TstSchema::changeLogRowPerTransaction()
{
    TestDb db;
    TDM &dm = db.dm();
    const auto count = [&] { return dm.scalar("select count(*) from CHANGES").toInt(); };
    const int before = count();
    // Three updates of different tables in one unit must still add just one change-log row.
    dm.runUnit([&] {
        dm.exec("update KLIENT set NAME = NAME");
        dm.exec("update TOV set NAZV = NAZV");
        dm.exec("update ZAKAZ set SUMOST = SUMOST");
    });
    QCOMPARE(count(), before + 1);
    dm.runUnit([&] { dm.exec("update NASTR set NDS = NDS"); }); // a table no list shows
    QCOMPARE(count(), before + 1);
    // 1100 rows are inserted directly, each with the next generator value, so the log exceeds the
    // thousand that pruning keeps.
    for (int i = 0; i < 1100; ++i)
        dm.exec("insert into CHANGES (KOD) values (next value for CHANGES_ID)");
    const qlonglong newest = dm.scalar("select max(KOD) from CHANGES").toLongLong();
    // A positive result means the prune deleted rows.
    QVERIFY(schema::PruneChangeLog(dm, 5) > 0);
    QCOMPARE(dm.scalar("select count(*) from CHANGES").toInt(), 1000);
    // The newest thousand remain. The keys come from one generator in sequence, so the lowest kept
    // key is newest - 999: if newest is 1105, it is 106.
    QCOMPARE(dm.scalar("select min(KOD) from CHANGES").toLongLong(), newest - 999);
    // A second prune finds nothing left to delete.
    QCOMPARE(schema::PruneChangeLog(dm, 5), 0);
}

void TstSchema::upgradeFromCommandLine()
{
    TestDb db(TestDb::Source::Legacy);
    fillLegacy(db.dm());
    // The test's own connection is closed while the command-line tool works on the file, and
    // reopened afterwards to read what the tool committed.
    db.disconnect();
    QString out;
    // Exit code 0 means the upgrade succeeded.
    QCOMPARE(TestDb::runInitdb({"--upgrade", db.path()}, &out), 0);
    db.reconnect();
    TDM &dm = db.dm();
    const auto rows = dm.select("select DOST, COUNTTOVAR, REMONTCOUNT, PRODANCOUNT from TOV where DOST in (3, 5) "
                                "order by DOST");
    QCOMPARE(rows.size(), 2);
    // The DOST 3 item is one unit in repair; the DOST 5 item is one unit sold.
    QCOMPARE(rows[0], (QVariantList{3, 1, 1, 0}));
    QCOMPARE(rows[1], (QVariantList{5, 1, 0, 1}));
    QCOMPARE(dm.scalar("select ZAKCOUNT from ZAKTOV where KOD = 1").toInt(), 1);
    QVERIFY(!dm.UsrLogIn("admin", "brisk").isEmpty());
    const auto after = snapshot(dm);
    db.disconnect();
    // A second command-line upgrade must leave every row as it was; a password hashed again would
    // differ.
    QCOMPARE(TestDb::runInitdb({"--upgrade", db.path()}, &out), 0);
    db.reconnect();
    QCOMPARE(snapshot(db.dm()), after);
}

// A crash right after a column was added (the ALTER is committed, its fill is not): the next upgrade fills the
// rows as a whole upgrade would have, instead of leaving them at a default that would empty the stock.
void TstSchema::upgradeInterruptedAfterAddingAColumn()
{
    TestDb db(TestDb::Source::Legacy);
    fillLegacy(db.dm());
    TDM &dm = db.dm();
    // Adds two columns as nullable and without a default, the state a committed ALTER leaves when
    // its fill never ran. The legacy rows then hold null in both.
    dm.exec("ALTER TABLE TOV ADD COUNTTOVAR INTEGER");
    dm.exec("ALTER TABLE TOV ADD RESERVCOUNT INTEGER");
    // The upgrade runs on a new connection, as it would when the program starts again after a
    // crash.
    db.reconnect();
    QVERIFY(schema::UpgradeSchema(dm) > 0);
    db.reconnect();
    const auto rows = dm.select("select DOST, COUNTTOVAR, RESERVCOUNT from TOV order by DOST");
    QCOMPARE(rows.size(), 6);
    for (const auto &r : rows) {
        // Every item gets COUNTTOVAR 1, and RESERVCOUNT is 1 only for the DOST 1 item. A default
        // of 0 here would have counted every item as out of stock.
        QCOMPARE(r[1].toInt(), 1);
        QCOMPARE(r[2].toInt(), r[0].toInt() == 1 ? 1 : 0);
    }
    // The finished columns are those of a new database: NOT NULL with their default.
    QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] { dm.exec("update TOV set COUNTTOVAR=NULL where KOD=1"); }));
    // A new item written without counters must get 0 in both finished columns.
    dm.runUnit([&] { dm.exec("insert into TOV (KOD, NAZV) values (100, 'Новый')"); });
    QCOMPARE(dm.select("select COUNTTOVAR, RESERVCOUNT from TOV where KOD=100").value(0), (QVariantList{0, 0}));
    QCOMPARE(schema::UpgradeSchema(dm), 0);
}

void TstSchema::upgradeFromCommandLineRefuses_data()
{
    QTest::addColumn<QByteArray>("content"); // of the file at the path; null: no file
    QTest::addColumn<QString>("message");
    // The empty expected message makes contains("") true, so this row checks only that the output
    // names the path.
    QTest::newRow("missing file") << QByteArray() << QString();
    // 64 KiB of 'x', a file that exists but is not a database.
    QTest::newRow("not a database") << QByteArray(65536, 'x') << "не является базой данных Firebird";
}

void TstSchema::upgradeFromCommandLineRefuses()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, message);
    QTemporaryDir dir;
    // The temporary directory and everything in it are removed when dir goes out of scope.
    const QString path = dir.filePath("VELMORA.FDB");
    // A null array means no file is created. A non-null one is written as the file's content.
    if (!content.isNull()) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QString out;
    // Exit code 1 means the tool refused.
    QCOMPARE(TestDb::runInitdb({"--upgrade", path}, &out), 1);
    QVERIFY2(out.contains(message) && out.contains(path), qPrintable(out));
    if (content.isNull()) {
        QVERIFY(!QFile::exists(path)); // nothing is created in its place
    } else {
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The refused file must be left byte for byte as it was.
        QCOMPARE(f.readAll(), content);
    }
}

// Runs the test class without a GUI application object.
QTEST_GUILESS_MAIN(TstSchema)
#include "tst_schema.moc"
