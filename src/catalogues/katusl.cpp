/*
 * Service categories: the shared category list bound to DM->KatUsl and the service-categories
 * change right, run through the same TKatList::run as goods categories.
 */
#include "catalogues/katusl.h"

#include "core/session.h"
#include "data/dm.h"

TKatUsl::TKatUsl(QWidget *parent)
    : TKatList(QStringLiteral("Категории услуг"), DM->KatUsl, [] { return Session::rights().ServiceCategoriesChange(); },
               parent)
{
}

int TKatUsl::Execute(QWidget *parent, const QString &fromMod)
{
    TKatUsl w(parent);
    return run(w, fromMod);
}
