#pragma once
#include "core/rental.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>

class TDM;
namespace orderchanges {
struct Difference;
}

// An order as the order editor loads, keeps and saves it, and the order operations of the orders list, each one
// unit of work of the data module: loading, saving, deleting, archiving, and the open-order lock (LOCKTAB). No
// window and no question runs inside them; the caller asks first and passes the answers in. Every value is bound.
namespace ordersave {

// The ZAKAZ columns the editor shows and writes (the client is EditedOrder::KLNT).
struct Header {
    int KOD = 0;        // 0 for a new order until its first save takes a key from ZAKAZ_ID
    int NUM = 0;
    int TIP = 2;        // general operation 1..4
    int ARCH = 0;
    QDateTime DAT;
    QDateTime PEROT;
    QDateTime PERDO;
    int PERCH = 0;      // as stored; saving writes the parts of PEROT..PERDO
    int PERDN = 0;
    QString ZAL;
    QString ZALPRIM;
    QVariant ZALSUM;    // money deposit, null when none was entered
    int ZALDENSOST = 0;
    int ZALDOCSOST = 0;
    double SUMITOG = 0; // as stored; saving computes both from the stored rows
    double SUMOST = 0;
    bool operator==(const Header &) const = default;
};

// The client's columns the editor shows.
struct Client {
    QString KARTA, NAME, ADR, MOBTEL;
    double SKIDVAL = 0;
    int BLACKLIST = 0;
};

// Name and barcode of a goods item on a line.
struct GoodsText {
    QString NAZV, STRIHKOD;
    double CENP = 0;
};

// What the database held for the order when it was loaded or last saved: the save changes only these rows.
struct Loaded {
    bool stored = false; // the ZAKAZ row exists (an order loaded or saved once)
    Header header;
    int KLKOD = 0;
    rental::Order order; // entries with their KOD
};

// The order the editor works on. Each entry of `order` keeps the KOD it was loaded with (0 for an entry added in
// the editor; saving gives it a key once and keeps it), so that the save updates, deletes and inserts exactly the
// editor's own rows. Entries may be edited in place, added and removed freely.
struct EditedOrder {
    Header header;
    rental::TKLNT KLNT;
    Client client;
    rental::Order order;
    QHash<int, GoodsText> goods;      // by TOV.KOD, for the loaded lines
    QHash<int, QString> services;     // USL.NAZV by USL.KOD, for the loaded lines
    QHash<int, rental::Item> items;   // prices and deposit advice of the loaded lines' items (CalcSum)
    Loaded loaded;
    bool isNew() const { return !loaded.stored; }
};

// ---- loading ----

// A new order: NUM is the next value of ZAKAZ_ID (used up even if the order is never saved), the date and the
// period are now to the minute, the general operation is "Прокат".
EditedOrder newOrder();

// The stored order with its goods lines (by KOD), service lines (by KOD) and cash rows (DAT desc, KOD desc), the
// client, the names of the lines' goods and services and the goods items' prices, in a fixed number of queries read
// in one transaction. DbError (Changed) when the order no longer exists.
EditedOrder load(int kodZak);

// ---- saving ----

struct SaveResult {
    int KOD = 0;
    double SUMITOG = 0;
    double SUMOST = 0;
    // Rows of this order that another workstation added while the editor had it open: kept.
    int keptGoods = 0, keptServices = 0, keptCash = 0;
    // Rows the editor loaded that another workstation deleted meanwhile: not brought back.
    int vanishedGoods = 0, vanishedServices = 0, vanishedCash = 0;
    // A text for the operator about rows kept or not brought back; empty when there were none.
    QString notice() const;
};

// Writes the order in one unit: locks the order row (a stored order that is gone: DbError Changed, nothing
// written), the client row and the goods items of the old and the new lines; writes the header columns the editor
// changed; deletes the loaded lines and cash rows that the editor removed, updates those it changed and inserts its
// new ones (rows added meanwhile elsewhere stay); recomputes the items' stock counters; SUMITOG and SUMOST from the
// stored rows. New entries and a new order get their keys before the unit and keep them, so a save repeated after a
// failure (or a retried unit) writes each entry once. After the commit `order.loaded` is what was stored.
// Throws DbError: a text too long for its column, a missing client or line, a conflict after the retries.
// alsoInUnit is the caller's own work that belongs to the same unit: it runs after the order's rows are written and
// before the items' counters are recounted and checked, with every entry's key given; it runs again when the unit
// is retried. Its DbError abandons the whole save.
//
// A field that the editor changed and another workstation changed too since the order was loaded (a header field, a
// line's count, period, price, discount or state) stops the save before anything is written: the unit rolls back,
// resolveConflicts is asked outside it with the differences (the operator keeps mine or theirs per field; false
// gives the save up), and the unit runs again with the choices, comparing again. Without resolveConflicts, or when
// it gives up, DbError (Changed) names the fields and nothing is written. Fields only one side changed merge.
// A caller that has checked under the order's lock, in its own unit, that every line it changes is as it loaded
// it (the counter) passes Conflicts::CheckedByCaller: the stored order is then not read again for the comparison.
// The save records the order's history in the same unit (orderchanges::recordSave).
using AlsoInUnit = std::function<void(const EditedOrder &)>;
using ResolveConflicts = std::function<bool(QVector<orderchanges::Difference> &differences)>;
enum class Conflicts { Compared, CheckedByCaller };
SaveResult save(EditedOrder &order, const AlsoInUnit &alsoInUnit = {},
                const ResolveConflicts &resolveConflicts = {}, Conflicts conflicts = Conflicts::Compared);

// The text of a save given up over fields changed on both workstations.
QString conflictText(const QVector<orderchanges::Difference> &differences);

// ---- order operations from the list ----

// Deletes the order with its goods lines, service lines and cash rows in one unit and recomputes the counters of its
// items; its history stays, with the record of the delete. resetGoodsStatus is the operator's answer to the goods status question: each item's DOST becomes 1 when
// another order holds it on a line starting after now (InReserv), 0 otherwise. DbError Changed when already gone.
void deleteOrder(int kodZak, bool resetGoodsStatus);

// Archives (ARCH 1) or restores (ARCH 0) the order and records it; changes nothing else. DbError Changed when gone.
void setArchived(int kodZak, bool archived);

// ---- the open-order lock ----

// The question shown when the order is open on another workstation (OK opens it anyway).
inline const QString LockWarningText = QStringLiteral(
    "Эту запись сейчас редактирует другой пользователь.\r\nЕсли открыть её для редактирования, может возникнуть "
    "конфликт в системе!\r\nПродолжить открытие?");

struct OpenLock {
    enum class State {
        Taken,         // this editor's lock row is `kod`
        HeldElsewhere, // another live editor holds the order: ask LockWarningText, then take it anyway or stop
        OrderGone      // the order no longer exists
    };
    State state = State::Taken;
    int kod = 0;          // LOCKTAB.KOD of this editor's row when Taken
    int others = 0;       // live lock rows of other editors
    int staleRemoved = 0; // lock rows of workstations whose connection is gone, removed
    // This connection's user cannot see other workstations' connections (TDM::SeesAllAttachments): no row was
    // taken for stale, every other row counts as live.
    bool unverifiable = false;
};

// Takes the lock of an order in one unit: locks the order row, removes the order's stale lock rows (their
// workstation's connection no longer exists), and inserts this editor's row unless another editor holds the order
// and evenIfHeld is false. Check and insert cannot interleave with another workstation's.
OpenLock takeLock(int kodZak, bool evenIfHeld, TDM &dm);
OpenLock takeLock(int kodZak, bool evenIfHeld = false);

// Removes only this editor's lock row (OpenLock::kod).
void releaseLock(int lockKod, TDM &dm);
void releaseLock(int lockKod);

// Another live editor has the order open (for the warning before deleting it); ownLockKod is not counted. Where
// the connection cannot see other workstations' connections every other lock row counts.
bool heldElsewhere(int kodZak, int ownLockKod = 0);

// Removes every lock row of the order but ownLockKod, live or not: the operator's decision, for a lock left by a
// workstation that is gone when the program cannot check that itself. Returns the rows removed.
int clearLocks(int kodZak, int ownLockKod, TDM &dm);

} // namespace ordersave
