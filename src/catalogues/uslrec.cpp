#include "catalogues/uslrec.h"

#include "app/main.h"
#include "catalogues/inputs.h"
#include "core/numbers.h"
#include "data/dm.h"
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
    cb1 = new QComboBox(this);
    e1 = ui::lineEdit(100, this);
    e2 = ui::lineEdit(10, this);
    e3 = new QPlainTextEdit(this);
    e3->setTabChangesFocus(true);
    catalogues::limitLength(e3, 200);
    e3->setMaximumHeight(100);

    auto *form = new QFormLayout;
    form->addRow(ui::label(QStringLiteral("Категория услуг"), cb1, this), cb1);
    form->addRow(ui::label(QStringLiteral("Название услуги"), e1, this), e1);
    form->addRow(ui::label(QStringLiteral("Цена"), e2, this), e2);
    form->addRow(ui::label(QStringLiteral("Примечание"), e3, this), e3);

    BitBtn2 = ui::button(QStringLiteral("Принять"), this);
    BitBtn2->setDefault(true);
    BitBtn3 = ui::button(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(form);
    lay->addLayout(buttons);
    resize(460, 260);

    const QList<QWidget *> order = {cb1, e1, e2, e3, BitBtn2, BitBtn3};
    for (int i = 0; i + 1 < order.size(); ++i)
        setTabOrder(order[i], order[i + 1]);

    connect(BitBtn2, &QPushButton::clicked, this, &TUslRec::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TUslRec::fillCategories()
{
    const auto rows = DM->select("select KOD, NAZV from KATUSL order by NAZV");
    cb1->clear();
    SL_K.clear();
    for (const QVariantList &r : rows) {
        cb1->addItem(r[1].toString());
        SL_K << r[0].toString();
    }
}

void TUslRec::NewService()
{
    INS = true;
    m_kod = 0;
    fillCategories();
    cb1->setCurrentIndex(cb1->count() > 0 ? 0 : -1);
    e1->clear();
    e2->clear();
    e3->clear();
}

void TUslRec::LoadService()
{
    INS = false;
    const DataSet &u = DM->Usl;
    m_kod = u.field("KOD").toInt();
    fillCategories();
    // A service of a deleted (or no) category stands on no entry.
    const QVariant kodKat = u.field("KODKAT");
    cb1->setCurrentIndex(kodKat.isNull() ? -1 : static_cast<int>(SL_K.indexOf(kodKat.toString())));
    e1->setText(u.field("NAZV").toString());
    e2->setText(priceText(u.field("CENA")));
    e3->setPlainText(u.field("OPIS").toString());
}

void TUslRec::BitBtn2Click()
{
    if (!Messages::CheckRight(Main->Prv.ServicesChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");
    if (e2->text().trimmed().isEmpty())
        e2->setText(QStringLiteral("0"));
    const auto cena = numbers::parseNumber(e2->text());
    const int i = cb1->currentIndex();
    if (!cena || i < 0 || i >= SL_K.size()) {
        Messages::Error(bad);
        return;
    }

    int kod = m_kod;
    try {
        auto tr = DM->transaction();
        if (INS)
            kod = DM->Usl.NewKey();
        const QVariantMap v{{"KOD", kod},
                            {"KODKAT", SL_K[i].toInt()},
                            {"NAZV", e1->text()},
                            {"CENA", *cena},
                            {"OPIS", e3->toPlainText()}};
        if (INS)
            DM->Usl.insertRecord(v);
        else
            DM->Usl.modifyRecord(v);
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(bad + QStringLiteral("\n\n") + e.text());
        return;
    }

    m_kod = kod;
    INS = false;
    try {
        const int oldRow = DM->Usl.recNo();
        DM->Usl.refresh();
        if (!DM->Usl.locate("KOD", kod))
            DM->Usl.setRecNo(std::min(oldRow, DM->Usl.rowCount() - 1));
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    accept();
}
