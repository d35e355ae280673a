/*
 * Editor for one late-fee rule, bound to the rules DataSet it was opened from. NewRule or LoadRule
 * fills the inputs, refilling the category list each time. saveRule checks the right, parses and
 * validates the inputs, saves through runSave, and returns with comeBack. The step and fee combos
 * rely on their item order equalling the enum values: indexes are set from int(Step) and
 * int(Kind), and saving maps index 0 to Hour and Percent, anything else to Day and Fixed. The
 * category combo has "Без категории" at index 0, so combo index = key index + 1.
 */
#include "catalogues/feerulerec.h"

#include "core/latefee.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dataset.h"
#include "data/dm.h"
#include "data/latefees.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TFeeRuleRec::TFeeRuleRec(DataSet &rules, QWidget *parent) : RecordEditor(parent), m_rules(rules)
{
    setWindowTitle(QStringLiteral("Правило просрочки"));
    nameEdit = ui::lineEdit(100, this);
    categoryCombo = new QComboBox(this);
    graceEdit = ui::lineEdit(6, this);
    stepCombo = new QComboBox(this);
    stepCombo->addItems({QStringLiteral("за начатый час"), QStringLiteral("за начатые сутки")});
    kindCombo = new QComboBox(this);
    kindCombo->addItems({QStringLiteral("процент цены суток"), QStringLiteral("сумма за шаг и единицу")});
    amountEdit = ui::lineEdit(12, this);
    capEdit = ui::lineEdit(8, this);
    defaultCheck = new QCheckBox(QStringLiteral("Правило по умолчанию"), this);
    defaultCheck->setAccessibleName(defaultCheck->text());

    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Название"), nameEdit, this), nameEdit);
    form->addRow(ui::label(QStringLiteral("Категория товаров"), categoryCombo, this), categoryCombo);
    form->addRow(ui::label(QStringLiteral("Льготное время, мин"), graceEdit, this), graceEdit);
    form->addRow(ui::label(QStringLiteral("Шаг"), stepCombo, this), stepCombo);
    form->addRow(ui::label(QStringLiteral("Плата"), kindCombo, this), kindCombo);
    form->addRow(ui::label(QStringLiteral("Размер"), amountEdit, this), amountEdit);
    form->addRow(ui::label(QStringLiteral("Не более, цен суток"), capEdit, this), capEdit);
    form->addRow(QString(), defaultCheck);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(makeButtons());
    resize(460, 300);

    dialogparts::tabChain(this, {nameEdit, categoryCombo, graceEdit, stepCombo, kindCombo, amountEdit, capEdit,
                                 defaultCheck, saveButton, cancelButton});
    connect(saveButton, &QPushButton::clicked, this, &TFeeRuleRec::saveRule);
}

void TFeeRuleRec::fillCategories()
{
    categoryCombo->clear();
    m_categoryKeys.clear();
    categoryCombo->addItem(QStringLiteral("Без категории"));
    // The keys are kept in a list parallel to the combo items, one position behind because of "Без
    // категории".
    for (const QVariantList &r : DM->select(QStringLiteral("select KOD, NAZV from KAT order by NAZV"))) {
        categoryCombo->addItem(r[1].toString());
        m_categoryKeys << r[0].toString();
    }
}

void TFeeRuleRec::NewRule()
{
    INS = true;
    m_kod = 0;
    fillCategories();
    nameEdit->clear();
    graceEdit->setText(QStringLiteral("0"));
    // A new rule starts as a percent of the daily price per started day.
    stepCombo->setCurrentIndex(int(latefee::Step::Day));
    kindCombo->setCurrentIndex(int(latefee::Kind::Percent));
    amountEdit->clear();
    capEdit->clear();
    defaultCheck->setChecked(false);
}

void TFeeRuleRec::LoadRule()
{
    INS = false;
    // The key comes from the DataSet's current row, but the rule is read again from the database.
    // A missing rule raises DbError of kind Changed.
    m_kod = m_rules.field(QStringLiteral("KOD")).toInt();
    const std::optional<latefee::Rule> rule = latefees::readRule(m_kod);
    if (!rule)
        throw DbError(QStringLiteral("Правило удалено на другом рабочем месте."), DbError::Kind::Changed);
    fillCategories();
    nameEdit->setText(rule->name);
    // A rule of a deleted category shows "Без категории".
    categoryCombo->setCurrentIndex(int(m_categoryKeys.indexOf(QString::number(rule->kodKat))) + 1);
    graceEdit->setText(QString::number(rule->graceMinutes));
    stepCombo->setCurrentIndex(int(rule->step));
    kindCombo->setCurrentIndex(int(rule->kind));
    amountEdit->setText(latefee::numberText(rule->amount));
    // No cap leaves the input empty.
    capEdit->setText(rule->capDays ? latefee::numberText(*rule->capDays) : QString());
    defaultCheck->setChecked(rule->isDefault);
}

void TFeeRuleRec::saveRule()
{
    if (!Messages::CheckRight(Session::rights().DiscountsChange()))
        return;
    latefee::Rule rule;
    rule.kod = m_kod;
    rule.name = nameEdit->text().trimmed();
    bool whole = false;
    // toInt sets whole to false for non-integer text, including empty text, and that rejects the
    // save.
    rule.graceMinutes = numbers::DelPr(graceEdit->text()).toInt(&whole);
    const auto amount = numbers::parseNumber(amountEdit->text());
    const QString capText = numbers::DelPr(capEdit->text());
    const auto cap = numbers::parseNumber(capText);
    // An empty cap is allowed, but a cap that is typed must parse as a number; the amount is
    // required.
    if (!whole || !amount || (!capText.isEmpty() && !cap)) {
        Messages::Error(QStringLiteral("Введены неверные значения! Льготное время — целое число минут, размер и "
                                       "предел — числа (предел можно оставить пустым)."));
        return;
    }
    rule.step = stepCombo->currentIndex() == 0 ? latefee::Step::Hour : latefee::Step::Day;
    rule.kind = kindCombo->currentIndex() == 0 ? latefee::Kind::Percent : latefee::Kind::Fixed;
    rule.amount = *amount;
    if (!capText.isEmpty())
        rule.capDays = *cap;
    rule.isDefault = defaultCheck->isChecked();
    // "Без категории" gives -1 here, which stores kodKat 0.
    const int category = categoryCombo->currentIndex() - 1;
    rule.kodKat = category >= 0 && category < m_categoryKeys.size() ? m_categoryKeys[category].toInt() : 0;
    // A non-empty text from latefee::validate is the reason for refusing the rule.
    const QString refusal = latefee::validate(rule);
    if (!refusal.isEmpty()) {
        Messages::Error(refusal);
        return;
    }
    // Only a successful save returns to the rules list.
    if (runSave([&] { return latefees::saveRule(rule); }))
        comeBack(m_rules);
}
