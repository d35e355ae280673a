/*
 * Writes and reads the change history in ISTOR. Each record is stamped with the moment to the
 * second, the session's login and the cached host name, and its WHAT is cut to WhatWidth. Records
 * are then packed as text and passed in batches to the procedure ISTOR_ADD. write refuses to run
 * outside a unit of dm; recordOrder and recordItem build one record each and go through it, while
 * recordOrderEvent wraps the number lookup and the write in runUnit. Every read shares one select
 * over ISTOR, newest first, and only the condition differs.
 */
#include "data/history.h"

#include "core/clock.h"
#include "core/session.h"
#include "data/dm.h"

#include <QHash>
#include <QSysInfo>


namespace history {
namespace {

QString cut(const QString &text)
{
    // A text of exactly WhatWidth characters is kept whole. One of 1001 becomes its first 999
    // characters plus the ellipsis, so the result is 1000 long.
    if (text.size() <= WhatWidth)
        return text;
    return text.left(WhatWidth - 1) + QChar(0x2026);
}

QString hostName()
{
    // Read once per process and capped at 100 characters.
    static const QString host = QSysInfo::machineHostName().left(100);
    return host;
}

// A record as the procedure ISTOR_ADD reads it: "KODZAK,NUMZAK,KODTOV,VID,length," and WHAT of that many
// characters, an empty number for a null.
QString packed(const Record &r)
{
    // A key of zero or less packs as an empty field, which the procedure reads as null. NUMZAK is
    // written only with a positive KODZAK. Example: KODZAK 0, KODTOV 7, VID 20, WHAT "ab" gives
    // ",,7,20,2,ab". The length field lets WHAT contain commas.
    const auto key = [](int k) { return k > 0 ? QString::number(k) : QString(); };
    return key(r.KODZAK) + QLatin1Char(',') + (r.KODZAK > 0 ? QString::number(r.NUMZAK) : QString())
           + QLatin1Char(',') + key(r.KODTOV) + QLatin1Char(',') + QString::number(r.VID) + QLatin1Char(',')
           + QString::number(r.WHAT.size()) + QLatin1Char(',') + r.WHAT;
}

// One call of ISTOR_ADD with records packed one after another; the user, the workstation and the moment are the
// unit's, bound once. The procedure is compiled once per connection, the call is short whatever the records.
void insertBatch(TDM &dm, const Record &first, const QString &records)
{
    // The date, user and host bound here come from the batch's first record only; the other
    // records' stamps are not sent.
    dm.exec(QStringLiteral("execute procedure ISTOR_ADD(:D, :U, :H, :R)"),
            {{QStringLiteral("D"), first.DAT},
             {QStringLiteral("U"), first.USR},
             {QStringLiteral("H"), first.HOST},
             {QStringLiteral("R"), records}});
}

Record stamped(Record r)
{
    QDateTime now = Clock::now();
    // Drops the milliseconds, so the stored time is whole seconds.
    now.setTime(QTime(now.time().hour(), now.time().minute(), now.time().second()));
    r.DAT = now;
    r.USR = Session::user().login;
    r.HOST = hostName();
    r.WHAT = cut(r.WHAT);
    return r;
}

QVector<Record> read(TDM &dm, const QString &where, const QVariantMap &params)
{
    QVector<Record> out;
    const auto rows = dm.select(
        QStringLiteral("select h.DAT, h.USR, h.HOST, h.VID, h.WHAT, h.KODZAK, h.NUMZAK, h.KODTOV from ISTOR h where ")
            + where + QStringLiteral(" order by h.DAT desc, h.KOD desc"),
        params);
    out.reserve(rows.size());
    for (const QVariantList &r : rows)
        out.append({r[0].toDateTime(), r[1].toString(), r[2].toString(), r[3].toInt(), r[4].toString(), r[5].toInt(),
                    r[6].toInt(), r[7].toInt()});
    return out;
}

} // namespace

QString kindText(Kind kind)
{
    switch (kind) {
    case Kind::Created: return QStringLiteral("Создан");
    case Kind::Header: return QStringLiteral("Изменён заказ");
    case Kind::GoodsAdded: return QStringLiteral("Добавлен товар");
    case Kind::GoodsRemoved: return QStringLiteral("Удалён товар");
    case Kind::GoodsChanged: return QStringLiteral("Изменён товар");
    case Kind::ServiceAdded: return QStringLiteral("Добавлена услуга");
    case Kind::ServiceRemoved: return QStringLiteral("Удалена услуга");
    case Kind::ServiceChanged: return QStringLiteral("Изменена услуга");
    case Kind::State: return QStringLiteral("Состояние");
    case Kind::PaymentAdded: return QStringLiteral("Оплата");
    case Kind::PaymentRemoved: return QStringLiteral("Оплата удалена");
    case Kind::DepositAdded: return QStringLiteral("Залог");
    case Kind::DepositRemoved: return QStringLiteral("Залог удалён");
    case Kind::CashChanged: return QStringLiteral("Изменена кассовая операция");
    case Kind::Archived: return QStringLiteral("Убран в архив");
    case Kind::Restored: return QStringLiteral("Возвращён из архива");
    case Kind::Deleted: return QStringLiteral("Удалён");
    case Kind::Printed: return QStringLiteral("Напечатан");
    case Kind::Sent: return QStringLiteral("Отправлен");
    case Kind::ItemCounters: return QStringLiteral("Изменены количества");
    }
    return QString();
}

QString kindText(int kind)
{
    // Any value outside 1..20 gives an empty text rather than a cast to a kind the enum does not
    // have.
    return kind >= 1 && kind <= static_cast<int>(Kind::ItemCounters) ? kindText(static_cast<Kind>(kind)) : QString();
}

Record orderRecord(int kodZak, int numZak, Kind kind, const QString &what)
{
    Record r;
    r.KODZAK = kodZak;
    r.NUMZAK = numZak;
    r.VID = static_cast<int>(kind);
    r.WHAT = what;
    return r;
}

void write(TDM &dm, const QVector<Record> &records)
{
    if (!dm.inUnit())
        throw DbError(QStringLiteral("История изменений пишется только внутри единицы работы."));
    QVector<Record> out;
    out.reserve(records.size());
    for (const Record &r : records)
        out.append(stamped(r));
    // As many records in one call as BatchRows and the procedure's text allow.
    QString batch;
    qsizetype first = 0;
    for (qsizetype i = 0; i < out.size(); ++i) {
        const QString one = packed(out[i]);
        // The check i > first puts at least one record in each batch, even one longer than
        // BatchWidth. With 41 short records, the first call carries records 0..39 at i = 40, and
        // record 40 goes alone after the loop.
        if (i > first && (i - first >= BatchRows || batch.size() + one.size() > BatchWidth)) {
            insertBatch(dm, out[first], batch);
            batch.clear();
            first = i;
        }
        batch += one;
    }
    // An empty list of records writes nothing.
    if (!batch.isEmpty())
        insertBatch(dm, out[first], batch);
}

void recordOrder(TDM &dm, int kodZak, int numZak, Kind kind, const QString &what)
{
    write(dm, {orderRecord(kodZak, numZak, kind, what)});
}

void recordItem(TDM &dm, int kodTov, Kind kind, const QString &what)
{
    Record r;
    r.KODTOV = kodTov;
    r.VID = static_cast<int>(kind);
    r.WHAT = what;
    write(dm, {r});
}

void recordOrderEvent(TDM &dm, int kodZak, Kind kind, const QString &what)
{
    dm.runUnit([&] {
        const QVariant num =
            dm.scalar(QStringLiteral("select NUM from ZAKAZ where KOD=:KOD"), {{QStringLiteral("KOD"), kodZak}});
        // When no order has this key, the result is invalid and no record is written.
        if (num.isValid())
            recordOrder(dm, kodZak, num.toInt(), kind, what);
    });
}

QVector<Record> orderHistory(TDM &dm, int kodZak)
{
    return read(dm, QStringLiteral("h.KODZAK=:K"), {{QStringLiteral("K"), kodZak}});
}

QVector<Record> itemHistory(TDM &dm, int kodTov)
{
    return read(dm, QStringLiteral("h.KODTOV=:K"), {{QStringLiteral("K"), kodTov}});
}

QVector<Record> deletedOrderHistory(TDM &dm, int numZak)
{
    // Takes the order keys that ever carried this number in the history, keeping only those with
    // no ZAKAZ row left.
    return read(dm,
                QStringLiteral("h.KODZAK in (select n.KODZAK from ISTOR n where n.NUMZAK=:N) "
                               "and not exists(select 1 from ZAKAZ z where z.KOD=h.KODZAK)"),
                {{QStringLiteral("N"), numZak}});
}

QString change(const QString &field, const QString &before, const QString &after)
{
    // An empty value shows as a dash, so a cleared field still reads as a change.
    const auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    return field + QStringLiteral(": ") + shown(before) + QStringLiteral(" -> ") + shown(after);
}

} // namespace history
