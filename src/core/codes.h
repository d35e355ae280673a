#pragma once
#include <QString>

// Status codes of the stored rows and the texts shown for them. A code outside its table gives an empty text.
namespace codes {
QString tovDost(int code);       // TOV.DOST: 0 "В наличии" .. 5 "Продан"
QString zakTovTip(int code);     // ZAKTOV.TIP: 1 "Резерв" .. 4 "Продан"
QString zakazTip(int code);      // ZAKAZ.TIP: 1 "Резервирование" .. 4 "Продажа"
QString zalSost(int code);       // ZALDENSOST / ZALDOCSOST: 0 "Нет", 1 "Взят", 2 "Отдан"
QString kassaTip(int code);      // KASSA.TIP: 0 .. 2
QString kassaPr(int code);       // KASSA.PR: 1 "Приход", 0 "Расход"
QString kassaNal(int code);      // KASSA.NAL: 1 cash, 0 non-cash
QString klientSkid(int code);    // KLIENT.SKID: 0 fixed, 1 accumulative
QString valuta(int code);        // NASTR.VALUTA
QString rightValue(int code, bool ordersRight); // rights columns of USR
} // namespace codes
