#pragma once
// Rows a test puts into its database copy, and what it reads back.
#include "data/dm.h"
#include "data/ordersave.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

namespace shoprows {

// A client with the card `cardPrefix` + key, no discount, not in the blacklist. Returns the key.
inline int addClient(const QString &name, const QString &cardPrefix)
{
    const int k = DM->NewKod2("KLIENT_ID");
    DM->exec("insert into KLIENT (KOD, NAME, KARTA, SKID, SKIDVAL, BLACKLIST) values (:K, :N, :C, 0, 0, 0)",
             {{"K", k}, {"N", name}, {"C", cardPrefix + QString::number(k)}});
    return k;
}

// A hire order of the client dated at 10:00, nothing paid yet (SUMOST = SUMITOG). Returns the key.
inline int addOrder(int klient, int num, const QDate &date, double sumItog)
{
    const int k = DM->NewKod2("ZAKAZ_ID");
    DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) "
             "values (:K, :N, 2, 0, :D, :KL, :S, :S)",
             {{"K", k}, {"N", num}, {"D", QDateTime(date, QTime(10, 0))}, {"KL", klient}, {"S", sumItog}});
    return k;
}

inline double sumOst(int zakaz)
{
    return DM->scalar("select SUMOST from ZAKAZ where KOD=:K", {{"K", zakaz}}).toDouble();
}

inline int kassaRows()
{
    return DM->scalar("select count(*) from KASSA").toInt();
}

// An order saved as the editor saves it, of one hire line on a new item of `units` units for a new client, from
// `from` for `days` days at `sum`. Rows go through `dm`; the save through the current data module. Returns the key.
struct OneLineOrder {
    QString client = QStringLiteral("Клиент");
    QString item = QStringLiteral("Байдарка");
    int units = 100;
    QDateTime from;
    int days = 1;
    double sum = 500;
};
inline int storedOrder(TDM &dm, const OneLineOrder &order)
{
    int client = 0, item = 0;
    dm.runUnit([&] {
        client = dm.NewKod2("KLIENT_ID");
        dm.exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, :N, 0, 0, 0)",
                {{"K", client}, {"N", order.client}});
        item = dm.NewKod2("TOV_ID");
        dm.exec("insert into TOV (KOD, NAZV, COUNTTOVAR, CEND) values (:K, :N, :C, 500)",
                {{"K", item}, {"N", order.item}, {"C", order.units}});
    });
    ordersave::EditedOrder o = ordersave::newOrder();
    o.KLNT.Kod = client;
    rental::TTovar l;
    l.KODTOV = item;
    l.TIP = 1;
    l.PEROT = order.from;
    l.PERDO = order.from.addDays(order.days);
    l.SUMPROK = l.SUMITOG = order.sum;
    o.order.goods << l;
    return ordersave::save(o).KOD;
}

} // namespace shoprows
