#pragma once
// Rows a cash test puts into its database copy, and what it reads back.
#include "data/dm.h"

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

} // namespace shoprows
