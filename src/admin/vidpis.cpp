/*
 * Sets up the letter-kinds list over DM->VidPis as a TNameList, passing the LettersChange right as
 * a function rather than a value. kindsGrid is the base's namesGrid.
 */
#include "admin/vidpis.h"

#include "core/session.h"
#include "data/dm.h"

TVidPis::TVidPis(QWidget *parent)
    : TNameList({QStringLiteral("Виды писем"), QStringLiteral("VID"), QStringLiteral("Вид письма"), false, false, true,
                 QStringLiteral("Виды писем не сохранены.\n")},
                DM->VidPis, [] { return Session::rights().LettersChange(); }, parent),
      kindsGrid(namesGrid)
{
    resize(380, 360);
}
