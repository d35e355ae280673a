#include "catalogues/uslrec.h"

#include "core/session.h"
#include "catalogues/inputs.h"
#include "core/money.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A stored price in full (no rounding), with the workstation's decimal separator.
QString priceText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    QString s = QString::number(v.toDouble(), 'g', 15);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

} // namespace

TUslRec::TUslRec(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Услуга"));
    categoryCombo = new QComboBox(this);
    nameEdit = ui::lineEdit(100, this);
    priceEdit = ui::lineEdit(10, this);
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setTabChangesFocus(true);
    catalogues::limitLength(noteEdit, 200);
    noteEdit->setMaximumHeight(100);

    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Категория услуг"), categoryCombo, this), categoryCombo);
    form->addRow(ui::label(QStringLiteral("Название услуги"), nameEdit, this), nameEdit);
    form->addRow(ui::label(QStringLiteral("Цена"), priceEdit, this), priceEdit);
    form->addRow(ui::label(QStringLiteral("Примечание"), noteEdit, this), noteEdit);

    saveButton = ui::button(QStringLiteral("Принять"), this);
    saveButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(460, 260);

    const QList<QWidget *> order = {categoryCombo, nameEdit, priceEdit, noteEdit, saveButton, cancelButton};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(saveButton, &QPushButton::clicked, this, &TUslRec::saveService);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TUslRec::fillCategories()
{
    const auto rows = DM->select("select KOD, NAZV from KATUSL order by NAZV");
    categoryCombo->clear();
    SL_K.clear();
    for (const QVariantList &r : rows) {
        categoryCombo->addItem(r[1].toString());
        SL_K << r[0].toString();
    }
}

void TUslRec::NewService()
{
    INS = true;
    m_kod = 0;
    fillCategories();
    categoryCombo->setCurrentIndex(categoryCombo->count() > 0 ? 0 : -1);
    nameEdit->clear();
    priceEdit->clear();
    noteEdit->clear();
}

void TUslRec::LoadService()
{
    INS = false;
    const DataSet &u = DM->Usl;
    m_kod = u.field("KOD").toInt();
    fillCategories();
    // A service of a deleted (or no) category stands on no entry.
    const QVariant kodKat = u.field("KODKAT");
    categoryCombo->setCurrentIndex(kodKat.isNull() ? -1 : static_cast<int>(SL_K.indexOf(kodKat.toString())));
    nameEdit->setText(u.field("NAZV").toString());
    priceEdit->setText(priceText(u.field("CENA")));
    noteEdit->setPlainText(u.field("OPIS").toString());
}

void TUslRec::saveService()
{
    if (!Messages::CheckRight(Session::rights().ServicesChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");
    if (priceEdit->text().trimmed().isEmpty())
        priceEdit->setText(QStringLiteral("0"));
    const auto cena = numbers::parseNumber(priceEdit->text());
    const int i = categoryCombo->currentIndex();
    if (!cena || i < 0 || i >= SL_K.size()) {
        Messages::Error(bad);
        return;
    }

    int kod = m_kod;
    try {
        DM->runUnit([&] {
            if (INS)
                kod = DM->Usl.NewKey();
            const QVariantMap v{{"KOD", kod},
                                {"KODKAT", SL_K[i].toInt()},
                                {"NAZV", nameEdit->text()},
                                {"CENA", money::round(*cena)},
                                {"OPIS", noteEdit->toPlainText()}};
            if (INS)
                DM->Usl.insertRecord(v);
            else if (DM->lockRow(QStringLiteral("USL"), kod, QStringLiteral("KOD")).isEmpty())
                throw DbError(QStringLiteral("Услуга удалена на другом рабочем месте. Изменения не сохранены."),
                              DbError::Kind::Changed);
            else
                DM->Usl.modifyRecord(v);
        });
    } catch (const DbError &e) {
        Messages::Error(listwindow::saveFailedText(e));
        return;
    }

    m_kod = kod;
    INS = false;
    try {
        const int oldRow = DM->Usl.recNo();
        if (!listwindow::reopenAt(DM->Usl, kod))
            DM->Usl.setRecNo(std::min(oldRow, DM->Usl.rowCount() - 1));
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    accept();
}
