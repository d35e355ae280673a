/*
 * Builds the category list windows on the shared name-list window, each bound to its own dataset
 * and change-right check. run gives both goods and service categories the same modal flow: reopen
 * the dataset, show the window, return the key it stood on.
 */
#include "catalogues/kat.h"

#include "core/session.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

TKatList::TKatList(const QString &caption, DataSet &ds, std::function<bool()> canChange, QWidget *parent)
    : TNameList({caption, QStringLiteral("NAZV"), QStringLiteral("Название"), true, true, false, QString()}, ds,
                std::move(canChange), parent),
      categoriesGrid(namesGrid)
{
    resize(440, 420);
}

int TKatList::run(TKatList &w, const QString &fromMod)
{
    w.From_Mod = fromMod;
    try {
        // A dataset that cannot be opened shows its error and returns 0 before the window is
        // shown.
        w.Reopen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    ModalRunner::exec(&w);
    return w.CurrentKey();
}

TKat::TKat(QWidget *parent)
    : TKatList(QStringLiteral("Категории товаров"), DM->Kat, [] { return Session::rights().GoodsCategoriesChange(); }, parent)
{
}

int TKat::Execute(QWidget *parent, const QString &fromMod)
{
    TKat w(parent);
    return run(w, fromMod);
}
