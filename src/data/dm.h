#pragma once
#include "data/dataset.h"
#include "data/dberror.h"
#include "data/keyset.h"
#include "data/listloader.h"

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <memory>
#include <optional>

// The data module: the one connection and every dataset. Windows never open connections of their own.

class TDM : public QObject {
    Q_OBJECT
public:
    explicit TDM(QObject *parent = nullptr);
    ~TDM() override;

    // Connection. databaseName is a path (embedded engine) or host:path (server). Throws DbError with a text for
    // the operator (a file in use by another program, a file that is no database, refused credentials ...).
    void Connect(const QString &databaseName, const QString &user, const QString &password);
    // Closes the connection. Refused (DbError) while a unit is open: its work would be lost half-way.
    void Disconnect();
    bool Connected() const;
    // Throws DbError "Нет подключения к базе данных." when not connected.
    void requireConnection() const;
    QSqlDatabase DB() const;
    QString DatabaseName() const { return m_databaseName; }

    // The low-level transaction guard under runUnit: commit() makes the work durable, leaving the scope without
    // commit() rolls it back. Nested guards join the outermost one. Windows use runUnit.
    class Transaction {
    public:
        explicit Transaction(TDM &dm);
        Transaction(Transaction &&other) noexcept;
        Transaction(const Transaction &) = delete;
        ~Transaction();
        void commit();

    private:
        TDM *m_dm;
        bool m_open;
        bool m_outer;
    };
    [[nodiscard]] Transaction transaction() { return Transaction(*this); }
    bool inTransaction() const { return m_tranDepth > 0; }

    // Runs one changing unit of work: `work` runs inside one transaction, takes the rows it derives from or
    // depends on first (lockRow, in key order), then writes; a DbError it throws abandons the whole unit. The unit
    // commits when `work` returns. A conflict with another workstation (update conflict, deadlock) rolls the whole
    // unit back and runs `work` again on fresh data, up to UnitAttempts times; after that DbError with
    // ConcurrentChangeText(). A unit started inside another joins it (the outer one retries). No window may open
    // inside `work`: questions and checks come before the unit.
    static constexpr int UnitAttempts = 8;
    void runUnit(const std::function<void()> &work);
    // Units run again after a conflict since this data module was made (a figure for tests and benchmarks).
    int unitRetries() const { return m_unitRetries; }
    int maxUnitAttempt() const { return m_maxUnitAttempt; }
    bool inUnit() const { return inTransaction(); }
    // Runs `action` once the current unit has committed (at once outside a unit); dropped when the unit rolls back.
    // A key makes an action run once per unit however often it is registered (a list refresh after several writes).
    // Once the commit succeeded nothing turns the unit into a failure or a retry: an action that throws is reported
    // (SavedButText) and the actions after it still run.
    void afterCommit(const QString &key, std::function<void()> action);
    // Where the failures of actions after a commit go; the program shows them through Messages. Without one they
    // go to the log.
    void setAfterCommitReporter(std::function<void(const QString &text)> reporter);
    // "The work is stored, but what should follow it failed": the text the operator reads.
    static QString SavedButText(const QString &why);
    // Locks one row for the rest of the unit (select ... with lock) and returns its columns (upper-case names);
    // empty when the row does not exist (any more). Requires an open unit. The table and column names are the
    // program's own, never operator text.
    //
    // The order of locks, in every unit: ZAKAZ, then KLIENT, then TOV, then KASSA; within a table ascending keys. A
    // unit that needs rows of several of these tables takes them in this order (a row it already holds may be
    // locked again at any point), so two units can wait for each other but never deadlock. A lock taken against
    // the order is noted (lockOrderViolation), which the test suite checks after every test.
    QVariantMap lockRow(const QString &table, const QVariant &kod, const QString &columns = QStringLiteral("*"));
    // Notes locks taken by other statements of the data layer (orderstock::lockItems) for the order check.
    void noteLocks(const QString &table, const QList<qlonglong> &keys);
    // The first lock since this data module was made that broke the order above ("" when none).
    QString lockOrderViolation() const { return m_lockOrderViolation; }
    // Whether this connection sees every workstation's attachment in the monitoring tables: the embedded engine
    // (one process), or a server user who is SYSDBA, the database's owner or in the RDB$ADMIN role. Other users
    // see only their own attachments. Read once per connection.
    bool SeesAllAttachments();
    // Where a list loader reads: this database with this connection's user.
    ListLoader::Target loaderTarget();
    // The loader of DataSet::open for datasets read off the window's thread (made on first use).
    ListLoader &listLoader();

    // The change stamp of the lists: the newest number of the change log and how many of the newest changes
    // there are. Equal stamps mean no transaction that writes orders, their lines, clients, goods or cash has
    // committed in between (also one that began before the first stamp was read and committed after it).
    struct ListStamp {
        QVariant newest;
        qlonglong recent = -1;
        bool valid() const { return recent >= 0; }
        bool operator==(const ListStamp &o) const { return recent == o.recent && newest == o.newest; }
    };
    static QString ListStampSQL();
    static ListStamp ListStampOf(const QVariantList &row);
    ListStamp ReadListStamp();
    static QString ConcurrentChangeText();

    // Statements with bound parameters. exec() runs a statement returning no rows; select() reads all rows;
    // scalar() the first column of the first row (null when none). All throw DbError.
    void exec(const QString &sql, const QVariantMap &params = {});
    QVector<QVariantList> select(const QString &sql, const QVariantMap &params = {});
    QVariant scalar(const QString &sql, const QVariantMap &params = {});
    // A prepared query for the data layer (forward only). Throws DbError on preparation errors.
    QSqlQuery prepare(const QString &sql);
    static void bindAll(QSqlQuery &q, const QVariantMap &params);
    void execPrepared(QSqlQuery &q, const QString &what);

    int NewKod2(const QString &generator);
    // count new keys of a generator taken in one statement (the generator moves on by count at once): the keys
    // are consecutive, the first returned first. Empty for count <= 0.
    QList<int> NewKeys(const QString &generator, int count);
    bool TableField(const QString &table, const QString &column);
    static QString DelPr(const QString &text);
    // One HTTP request; failures give an empty answer (see core/download.h).
    static bool DownloadString(const QString &url, bool https, QString &answer, const QString &caFile = QString());

    // Width in characters of a text column (0 when not a text column). Values longer than the column are refused
    // before writing.
    int TextWidth(const QString &table, const QString &column);
    void CheckTexts(const QString &table, const QVariantMap &values);

    // Settings and catalogues.
    DataSet Nastr{this, "Nastr"}, MDat{this, "MDat"}, Hran{this, "Hran"}, Skid{this, "Skid"},
        Klient{this, "Klient"}, Filehran{this, "Filehran"}, Kat{this, "Kat"}, KatUsl{this, "KatUsl"},
        Tovar{this, "Tovar"}, DopRas{this, "DopRas"}, DrDoc{this, "DrDoc"}, DrDocHran{this, "DrDocHran"},
        Usl{this, "Usl"}, VidPis{this, "VidPis"}, Pis{this, "Pis"}, Usr{this, "Usr"};
    // Orders, lines and cash.
    DataSet Zakaz{this, "Zakaz"}, ZakTov{this, "ZakTov"}, ZakUsl{this, "ZakUsl"},
        Kassa{this, "Kassa"}, KasZak{this, "KasZak"}, ZakPoTov{this, "ZakPoTov"}, ZakPoKlnt{this, "ZakPoKlnt"},
        KasPoKlnt{this, "KasPoKlnt"}, ZakKlntZal{this, "ZakKlntZal"};

    // The login: the first user by KOD with exactly this login whose stored hash matches the password.
    // Returns the user's row as column -> value, empty when no user matches.
    QVariantMap UsrLogIn(const QString &login, const QString &password);

    // Commands.
    // The goods select of DM->Tovar without conditions or order: every item with its category and storage
    // place names and the free units (NALICHCOUNT). The goods list appends its filter to it.
    static QString TovarSelect();
    // The goods list's filter. A null key or state 0 ("Все") adds no condition, so every item is listed, also one
    // whose category or storage place key is NULL or unknown; empty texts add no condition except the name,
    // whose pattern is always there ("%%" when empty). State: 1 free or reserved units, 2 reserved, 3 rented,
    // 4 in repair, 5 written off, 6 sold (the counters, not DOST).
    struct TovarFilter {
        QVariant kodKat;
        QVariant kodHran;
        int state = 0;
        QString strihkod, nazv, art; // parts of the texts, matched in any case
    };
    // The select of the filter: fixed fragments only, the values go in as parameters (see TovarParams).
    static QString TovarFilterSQL(const TovarFilter &f);
    static QVariantMap TovarParams(const TovarFilter &f);
    // Reopens DM->Tovar with the filter, by name. Throws DbError.
    void OpenTovar(const TovarFilter &f);

    void DelDopRas(int kodTov) { exec("delete from DOPRAS where KODTOV=:KODTOV", {{"KODTOV", kodTov}}); }
    void DelDrDoc(int kodTov)
    {
        exec("delete from FILEHRAN where KOD in (select KODFIL from DRDOC where KODTOV=:KODTOV)", {{"KODTOV", kodTov}});
    }
    void DelDrDoc2(int kodTov) { exec("delete from DRDOC where KODTOV=:KODTOV", {{"KODTOV", kodTov}}); }
    void DelFileHran(int kod) { exec("delete from FILEHRAN where KOD = :KOD", {{"KOD", kod}}); }
    void DelDrDocOne(int kodFil) { exec("delete from DRDOC where KODFIL=:KODFIL", {{"KODFIL", kodFil}}); }
    void DelZakTov(int kodZak) { exec("delete from ZAKTOV where KODZAK=:KODZAK", {{"KODZAK", kodZak}}); }
    void DelZakUsl(int kodZak) { exec("delete from ZAKUSL where KODZAK=:KODZAK", {{"KODZAK", kodZak}}); }
    void DelKassa(int kodZak) { exec("delete from KASSA where KODZAK=:KODZAK", {{"KODZAK", kodZak}}); }
    void UpdOst(int kod, double sumOst)
    {
        exec("update ZAKAZ set SUMOST=:SUMOST where KOD=:KOD", {{"SUMOST", sumOst}, {"KOD", kod}});
    }
    void UpdSkid(int kod, double skidVal)
    {
        exec("update KLIENT set SKIDVAL=:SKIDVAL where KOD=:KOD and SKID=1", {{"SKIDVAL", skidVal}, {"KOD", kod}});
    }
    void UpdStat(int kod, int reserv, int procat, int prodan)
    {
        exec("update TOV set RESERVCOUNT=:RESERVCOUNT, PROCATCOUNT=:PROCATCOUNT, PRODANCOUNT=:PRODANCOUNT where KOD=:KOD",
             {{"RESERVCOUNT", reserv}, {"PROCATCOUNT", procat}, {"PRODANCOUNT", prodan}, {"KOD", kod}});
    }

    // The orders list filter (parameters of Zakaz) and the default one set at start-up.
    struct ZakazFilter {
        int num1 = 0, num2 = 1000000;
        QString strihkod = "%", nazv = "%", karta = "%", name = "%";
        int arch1 = 0, arch2 = 0;
        bool operator==(const ZakazFilter &) const = default;
    };
    // Sets Zakaz's select and parameters: a filter text that matches everything ("%", "%%") adds no condition.
    void SetZakazFilter(const ZakazFilter &f);
    static QString ZakazSelect(const ZakazFilter &f);
    // The same list read a page at a time (newest first until sorted otherwise), and its sort by one of the
    // list's fields (false when the field is not one the list sorts on).
    static KeysetQuery ZakazKeyset(const ZakazFilter &f);
    static bool SortZakazKeyset(KeysetQuery &q, const QString &field, bool descending);
    ZakazFilter zakazFilter() const { return m_zakazFilter; }
    // The due-today (1) and overdue (2) flags of an order from its open goods lines' earliest return (OPENPERDO)
    // and earliest return from the start of the day the row was read (DUEPERDO), for the workstation's clock as
    // SetZakazClock last set it.
    int ZakazFlags(const QVariant &openPerdo, const QVariant &duePerdo) const;
    void SetZakazClock();
    void RecomputeZakazFlags();
    // When set, a stored change of an order asks for the orders list to be read again this way.
    std::function<void()> ZakazReload;
    // The values of one order as the orders list shows them (calculated fields included), by its key; empty when
    // there is no such order. Throws DbError.
    QVariantMap ZakazRow(const QVariant &kod);
    // SortCustomClientDataSet: toggles the sort of a client dataset by one field.
    static bool SortCustomClientDataSet(DataSet &ds, const QString &fieldName);

    // The cash filter (parameters of Kassa and of the totals) and the seven totals.
    struct KassaFilter {
        QDateTime periodFrom, periodTo; // periodTo is the "по" date: the period ends where the calendar day after it begins
        int tip1 = 0, tip2 = 9999;
        int num1 = 0, num2 = 1000000;
        QString name = "%";
        int nal1 = 0, nal2 = 1;
        QVariantMap params() const;
    };
    struct KassaTotals {
        double nalIn = 0, beznalIn = 0, nalOut = 0, beznalOut = 0;
        // Sums in whole kopecks.
        double inSum() const;
        double outSum() const;
        double balance() const;
    };
    void SetKassaFilter(const KassaFilter &f);
    KassaFilter kassaFilter() const { return m_kassaFilter; }
    KassaTotals ITOGSUMMA(const KassaFilter &f);
    KassaTotals Totals() const { return m_totals; }

    // Opens ZakTov and ZakUsl for one order (the order's contents).
    void OpenOrderLines(int kodZak);

signals:
    void KassaTotalsChanged();

private:
    void defineDatasets();
    void defineCatalogues();
    void defineOrders();
    void defineCash();
    void defineInformation();
    QString m_connName;
    std::unique_ptr<ListLoader> m_listLoader;
    QString m_charset; // the database's character set, read on first need
    std::optional<bool> m_seesAllAttachments; // read on first need
    QDateTime m_dayStart, m_dayEnd, m_now; // the flags' clock
    ZakazFilter m_zakazFilter;
    QString m_databaseName;
    void runAfterCommit();
    int m_tranDepth = 0;
    int m_unitRetries = 0;
    int m_maxUnitAttempt = 1;
    bool m_innerFailed = false;
    QList<QPair<QString, std::function<void()>>> m_afterCommit;
    std::function<void(const QString &)> m_afterCommitReporter;
    // The rows of the ordered tables the open unit holds (table -> keys) and the rank of the last table locked.
    QHash<QString, QSet<qlonglong>> m_heldLocks;
    int m_lockRank = 0;
    QString m_lockOrderViolation;
    QHash<QString, QSqlQuery> m_unitStatements; // statements prepared in the open unit, by text
    QHash<QString, int> m_widths; // "TABLE.COLUMN" -> characters; tables loaded on demand
    QSet<QString> m_widthTables;
    KassaFilter m_kassaFilter;
    KassaTotals m_totals;
};

// The one data module of the program.
extern TDM *DM;

// Text of a failed SQL statement for the operator.
QString DbErrorText(const class QSqlError &e);
// The DbError of a failed statement; a conflict with another workstation is marked as such.
DbError SqlFailure(const class QSqlError &e);
