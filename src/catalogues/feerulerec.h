#pragma once
#include "ui/recordeditor.h"

#include <QStringList>

class DataSet;
class QCheckBox;
class QComboBox;
class QLineEdit;

// "Правило просрочки": one late-fee rule, new (NewRule) or the list's current row (LoadRule). "Принять" checks the
// right and the inputs (a refusal is shown, nothing written), saves the rule in one unit (latefees::saveRule: one
// rule per category, one default) and comes back to it in the list.
class TFeeRuleRec : public RecordEditor {
    Q_OBJECT
public:
    TFeeRuleRec(DataSet &rules, QWidget *parent = nullptr);

    void NewRule();
    // Reads the current row's rule again; DbError when it was deleted meanwhile.
    void LoadRule();

    QLineEdit *nameEdit;         // "Название"
    QComboBox *categoryCombo;    // "Категория товаров": "Без категории", then the categories
    QLineEdit *graceEdit;        // "Льготное время, мин"
    QComboBox *stepCombo;        // "Шаг": a started hour or day
    QComboBox *kindCombo;        // "Плата": percent of the day price or an amount
    QLineEdit *amountEdit;       // "Размер"
    QLineEdit *capEdit;          // "Не более, цен суток": empty for no cap
    QCheckBox *defaultCheck;     // "Правило по умолчанию"

    // "Принять".
    void saveRule();

private:
    void fillCategories();
    DataSet &m_rules;
    QStringList m_categoryKeys; // parallel to categoryCombo after "Без категории"
};
