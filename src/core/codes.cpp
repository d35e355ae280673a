/*
 * Maps stored status codes to the texts shown for them. pick indexes a list by the code minus the
 * table's first code and gives an empty string outside it. cached does the same for the deposit
 * states but builds each text once into a static array of eight.
 */
#include "core/codes.h"

#include <initializer_list>

namespace codes {
namespace {
QString pick(int code, int first, std::initializer_list<const char *> texts)
{
    const int i = code - first;
    if (i < 0 || i >= static_cast<int>(texts.size()))
        return {};
    return QString::fromUtf8(*(texts.begin() + i));
}

// The deposit texts are needed for every row of the orders list: built once and shared.
const QString &cached(int code, int first, std::initializer_list<const char *> texts, QString (&cache)[8])
{
    static const QString empty;
    const int i = code - first;
    // The bound of 8 keeps the index inside the fixed cache array whatever the list's length.
    if (i < 0 || i >= static_cast<int>(texts.size()) || i >= 8)
        return empty;
    // A null slot is one not built yet. The texts are never empty, so a filled slot never reads as
    // null.
    if (cache[i].isNull())
        cache[i] = QString::fromUtf8(*(texts.begin() + i));
    return cache[i];
}
} // namespace

// Each table starts at the first stored code of its column: zakTovTip(1) is "Резерв", and
// zakTovTip(0) is empty.
QString tovDost(int c) { return pick(c, 0, {"В наличии", "В резерве", "В прокате", "В ремонте", "Списан", "Продан"}); }
QString zakTovTip(int c) { return pick(c, 1, {"Резерв", "Прокат", "Возвращён", "Продан"}); }
QString zakazTip(int c) { return pick(c, 1, {"Резервирование", "Прокат", "Возврат из проката", "Продажа"}); }
QString zalSost(int c)
{
    static QString cache[8];
    return cached(c, 0, {"Нет", "Взят", "Отдан"}, cache);
}
QString kassaTip(int c) { return pick(c, 0, {"Возврат денежного залога", "Оплата заказа", "Приём денежного залога"}); }
QString kassaPr(int c) { return pick(c, 0, {"Расход", "Приход"}); }
QString kassaNal(int c) { return pick(c, 0, {"Безналичный расчёт", "Наличный расчёт"}); }
QString klientSkid(int c) { return pick(c, 0, {"Фиксированная", "Накопительная"}); }
QString valuta(int c) { return pick(c, 0, {"Рубль", "Гривна", "Доллар", "Евро"}); }
QString rightValue(int c, bool ordersRight)
{
    // The orders right has no "Запрещён", so its code 0 is "Просмотр". In every other rights
    // column, 0 is "Запрещён".
    return ordersRight ? pick(c, 0, {"Просмотр", "Изменение"}) : pick(c, 0, {"Запрещён", "Просмотр", "Изменение"});
}
} // namespace codes
