/*
 * Gives the booking calendar a function that opens an order by its key through TZakaz::EditOrder.
 */
#include "app/hooks.h"

#include "catalogues/bookingcalendar.h"
#include "orders/zakaz.h"

namespace app {

void installWindowHooks()
{
    TBookingCalendar::setOrderOpener([](QWidget *parent, int kodZak) { TZakaz::EditOrder(parent, kodZak); });
}

} // namespace app
