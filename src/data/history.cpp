#include "data/history.h"

#include "core/clock.h"
#include "core/session.h"
#include "data/dm.h"

#include <QHash>
#include <QSysInfo>

#include <algorithm>

namespace history {
namespace {

QString cut(const QString &text)
{
    if (text.size() <= WhatWidth)
        return text;
    return text.left(WhatWidth - 1) + QChar(0x2026);
}

QString hostName()
{
    static const QString host = QSysInfo::machineHostName().left(100);
    return host;
}

// One insert of up to BatchRows records: a select of bound values per record, joined by "union all". The user,
// the workstation and the moment are the unit's, bound once.
void insertBatch(TDM &dm, const QVector<Record> &records, qsizetype from, qsizetype count)
{
    QStringList rows;
    QVariantMap params{{QStringLiteral("D"), records[from].DAT},
                       {QStringLiteral("U"), records[from].USR},
                       {QStringLiteral("H"), records[from].HOST}};
    for (qsizetype i = 0; i < count; ++i) {
        const Record &r = records[from + i];
        const QString n = QString::number(i);
        rows << QStringLiteral("select next value for ISTOR_ID, cast(:Z%1 as integer), cast(:N%1 as integer), "
                               "cast(:T%1 as integer), cast(:D as timestamp), cast(:U as varchar(100)), "
                               "cast(:H as varchar(100)), cast(:V%1 as integer), cast(:W%1 as varchar(1000)) "
                               "from RDB$DATABASE")
                    .arg(n);
        const auto key = [](int k) { return k > 0 ? QVariant(k) : QVariant(QMetaType(QMetaType::Int)); };
        params.insert(QStringLiteral("Z") + n, key(r.KODZAK));
        params.insert(QStringLiteral("N") + n, r.KODZAK > 0 ? QVariant(r.NUMZAK) : QVariant(QMetaType(QMetaType::Int)));
        params.insert(QStringLiteral("T") + n, key(r.KODTOV));
        params.insert(QStringLiteral("V") + n, r.VID);
        params.insert(QStringLiteral("W") + n, r.WHAT);
    }
    dm.exec(QStringLiteral("insert into ISTOR (KOD, KODZAK, NUMZAK, KODTOV, DAT, USR, HOST, VID, WHAT) ")
                + rows.join(QStringLiteral(" union all ")),
            params);
}

Record stamped(Record r)
{
    QDateTime now = Clock::now();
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
    for (qsizetype from = 0; from < out.size(); from += BatchRows)
        insertBatch(dm, out, from, std::min<qsizetype>(BatchRows, out.size() - from));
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
    return read(dm,
                QStringLiteral("h.KODZAK in (select n.KODZAK from ISTOR n where n.NUMZAK=:N) "
                               "and not exists(select 1 from ZAKAZ z where z.KOD=h.KODZAK)"),
                {{QStringLiteral("N"), numZak}});
}

QString change(const QString &field, const QString &before, const QString &after)
{
    const auto shown = [](const QString &v) { return v.isEmpty() ? QStringLiteral("—") : v; };
    return field + QStringLiteral(": ") + shown(before) + QStringLiteral(" -> ") + shown(after);
}

} // namespace history
