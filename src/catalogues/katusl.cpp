#include "catalogues/katusl.h"

#include "app/main.h"
#include "data/dm.h"

TKatUsl::TKatUsl(QWidget *parent)
    : TKatList(QStringLiteral("Категории услуг"), DM->KatUsl, [] { return Main->Prv.ServiceCategoriesChange(); },
               parent)
{
}

int TKatUsl::Execute(QWidget *parent, const QString &fromMod)
{
    TKatUsl w(parent);
    return run(w, fromMod);
}
