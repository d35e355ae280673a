/*
 * Shows the late-fee rules from FEERULE in a list window and sends adding, editing and deleting to
 * the rule editor or to latefees::deleteRule. The query joins KAT for the category name, and two
 * computed columns give each rule's terms as text and its default mark. Execute checks the viewing
 * right, then opens the dataset inside run. Adding needs the discounts-change right before the
 * editor starts with NewRule; editing opens the editor on the current row with LoadRule.
 */
#include "catalogues/feerules.h"

#include "catalogues/feerulerec.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/latefees.h"
#include "ui/datagrid.h"
#include "ui/messages.h"

#include <QVBoxLayout>

TFeeRules::TFeeRules(QWidget *parent)
    : TListWindow(QStringLiteral("Правила просрочки"), parent), Rules(DM, QStringLiteral("FeeRule"))
{
    // Default rules sort first (ISDEFAULT desc), then by name. The left join keeps rules without a
    // category, and their KATNAZV is null.
    Rules.SelectSQL = QStringLiteral("select r.*, k.NAZV as KATNAZV from FEERULE r left join KAT k on k.KOD=r.KODKAT "
                                     "order by r.ISDEFAULT desc, r.NAZV");
    Rules.Table = QStringLiteral("FEERULE");
    // Computed for each row: ruleOf reads every column it needs through physValue of row r, and
    // describe turns that rule into the "Условия" text.
    Rules.addCalcField(QStringLiteral("TERMS"), [](const DataSet &ds, int r) {
        return QVariant(latefee::describe(latefees::ruleOf([&](const QString &c) { return ds.physValue(r, c); })));
    });
    Rules.addCalcField(QStringLiteral("DEFAULTTEXT"), [](const DataSet &ds, int r) {
        // Only ISDEFAULT equal to 1 shows "Да". Any other value leaves the cell empty, and so does
        // null, since toInt gives 0.
        return QVariant(ds.physValue(r, QStringLiteral("ISDEFAULT")).toInt() == 1 ? QStringLiteral("Да") : QString());
    });

    using F = DataSetModel::Format;
    rulesGrid = makeGrid(Rules,
                         {{"Название", "NAZV", 180, F::Text},
                          {"Категория товаров", "KATNAZV", 150, F::Text},
                          {"Условия", "TERMS", 360, F::Text},
                          {"По умолчанию", "DEFAULTTEXT", 100, F::Text}},
                         QStringLiteral("Правила просрочки"));
    RulesModel = rulesGrid->dataModel();
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(rulesGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, makeRefreshButton()}));
    resize(860, 420);
    connectRows(&TFeeRules::addRule, &TFeeRules::editRule, &TFeeRules::deleteRule);
    setTabChain({rulesGrid, addButton, editButton, deleteButton, refreshButton});
}

void TFeeRules::Execute(QWidget *parent)
{
    if (!Messages::CheckRight(TPRAVA::MenuEnabled(Session::rights().SNS)))
        return;
    TFeeRules w(parent);
    // The dataset is opened in the callback given to run, not in the constructor.
    w.run([&w] { w.Rules.open(); });
}

void TFeeRules::addRule()
{
    // Adding needs the discounts-change right. editRule checks no right before it opens the
    // editor.
    if (!Messages::CheckRight(Session::rights().DiscountsChange()))
        return;
    TFeeRuleRec editor(Rules, this);
    listwindow::edit(editor, [&] { editor.NewRule(); }, rulesGrid);
}

void TFeeRules::editRule()
{
    // An empty list opens no editor, so LoadRule always has a current row to read.
    if (Rules.isEmpty())
        return;
    TFeeRuleRec editor(Rules, this);
    listwindow::edit(editor, [&] { editor.LoadRule(); }, rulesGrid);
}

void TFeeRules::deleteRule()
{
    // Passes the discounts-change right and the question. The callback receives the row's key,
    // deletes through latefees::deleteRule and returns an empty string.
    deleteCurrent({Session::rights().DiscountsChange(), QStringLiteral("Вы действительно хотите удалить правило?"), {},
                   [](int kod) {
                       latefees::deleteRule(kod);
                       return QString();
                   },
                   {}});
}
