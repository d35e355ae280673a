#include "catalogues/tovrec.h"

#include "app/main.h"
#include "catalogues/counter.h"
#include "catalogues/inputs.h"
#include "catalogues/kat.h"
#include "catalogues/mesthran.h"
#include "catalogues/tovdrdoc.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "documents/wordreport.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

const char *const kBadValues = "Введены неверные значения!";

// A stored number in full, with the workstation's decimal separator; empty for NULL.
QString numText(const QVariant &v)
{
    if (v.isNull())
        return QString();
    QString s = QString::number(v.toDouble(), 'g', 15);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QTableWidget *table(const QStringList &headers, const QString &name, QWidget *parent)
{
    auto *t = new QTableWidget(1, static_cast<int>(headers.size()), parent);
    t->setHorizontalHeaderLabels(headers);
    t->setAccessibleName(name);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setVisible(false);
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

QString cell(const QTableWidget *t, int row, int col)
{
    const QTableWidgetItem *it = t->item(row, col);
    return it ? it->text().trimmed() : QString();
}

QSpinBox *spin(int min, int max, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(min, max);
    return s;
}

// A document file that cannot be read while saving: the whole save is undone.
struct DocFileError {
    QString text;
};

} // namespace

TTovRec::TTovRec(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Товар"));
    QList<QWidget *> tabOrder;

    // Category and storage place with their catalogues.
    cb1 = new QComboBox(this);
    cb2 = new QComboBox(this);
    BitBtn1 = ui::button(QStringLiteral("..."), this);
    BitBtn11 = ui::button(QStringLiteral("..."), this);
    ui::setAccessible(BitBtn1, QStringLiteral("Категории товаров"));
    ui::setAccessible(BitBtn11, QStringLiteral("Места хранения"));
    BitBtn1->setToolTip(BitBtn1->accessibleName());
    BitBtn11->setToolTip(BitBtn11->accessibleName());

    struct Text {
        QLineEdit **edit;
        const char *column;
        const char *label;
        int width;
    };
    const Text texts[] = {{&e1, "STRIHKOD", "Штрих код", 50}, {&e2, "ART", "Артикул", 50},
                          {&e4, "NAZV", "Название", 100},     {&e3, "GOD", "Год", 4},
                          {&e5, "CENCH", "Цена час", 10},     {&e6, "CEND", "Цена день", 10},
                          {&e7, "CENZ", "Цена закупки", 10},  {&e8, "CENP", "Цена продажи", 10},
                          {&e10, "STRANA", "Страна", 20},     {&e11, "PROIZV", "Производитель", 30},
                          {&e12, "CVET", "Цвет", 15},         {&e13, "RAZM", "Размер", 15}};
    auto *form = new QGridLayout;
    int row = 0;
    form->addWidget(ui::label(QStringLiteral("Категория"), cb1, this), row, 0);
    form->addWidget(cb1, row, 1);
    form->addWidget(BitBtn1, row++, 2);
    tabOrder << cb1 << BitBtn1;
    for (const Text &t : texts) {
        *t.edit = ui::lineEdit(t.width, this);
        form->addWidget(ui::label(QString::fromUtf8(t.label), *t.edit, this), row, 0);
        form->addWidget(*t.edit, row++, 1, 1, 2);
        m_texts << qMakePair(QString::fromLatin1(t.column), *t.edit);
        tabOrder << *t.edit;
    }
    e14 = new QPlainTextEdit(this);
    e14->setTabChangesFocus(true);
    e14->setMaximumHeight(70);
    catalogues::limitLength(e14, 200);
    form->addWidget(ui::label(QStringLiteral("Примечание"), e14, this), row, 0);
    form->addWidget(e14, row++, 1, 1, 2);
    form->addWidget(ui::label(QStringLiteral("Место хранения"), cb2, this), row, 0);
    form->addWidget(cb2, row, 1);
    form->addWidget(BitBtn11, row++, 2);
    tabOrder << e14 << cb2 << BitBtn11;

    // Recommended deposit.
    GroupBoxZal = new QGroupBox(QStringLiteral("Рекомендуемый залог"), this);
    chb1 = new QCheckBox(QStringLiteral("Документ"), GroupBoxZal);
    chb2 = new QCheckBox(QStringLiteral("Сумма ="), GroupBoxZal);
    ui::setAccessible(chb1, QStringLiteral("Рекомендуемый залог: Документ"));
    ui::setAccessible(chb2, QStringLiteral("Рекомендуемый залог: Сумма ="));
    e9 = ui::lineEdit(10, GroupBoxZal);
    ui::setAccessible(e9, QStringLiteral("Рекомендуемый залог, сумма"));
    e9->setText(QStringLiteral("0"));
    e9->setEnabled(false);
    auto *zl = new QHBoxLayout(GroupBoxZal);
    zl->addWidget(chb1);
    zl->addWidget(chb2);
    zl->addWidget(e9);
    tabOrder << chb1 << chb2 << e9;

    // Count and states.
    spCount = spin(1, 10000000, this);
    GroupBoxOne = new QGroupBox(QStringLiteral("Доступность"), this);
    rb1 = new QRadioButton(QStringLiteral("В наличии"), GroupBoxOne);
    rb2 = new QRadioButton(QStringLiteral("В резерве"), GroupBoxOne);
    rb3 = new QRadioButton(QStringLiteral("В прокате"), GroupBoxOne);
    rb4 = new QRadioButton(QStringLiteral("В ремонте"), GroupBoxOne);
    rb5 = new QRadioButton(QStringLiteral("Списан"), GroupBoxOne);
    rb6 = new QRadioButton(QStringLiteral("Продан"), GroupBoxOne);
    auto *ol = new QGridLayout(GroupBoxOne);
    int i = 0;
    for (QRadioButton *rb : {rb1, rb2, rb3, rb4, rb5, rb6}) {
        ui::setAccessible(rb, rb->text());
        ol->addWidget(rb, i % 3, i / 3);
        tabOrder << rb;
        ++i;
    }
    rb1->setChecked(true);
    GroupBoxMany = new QGroupBox(QStringLiteral("Доступность"), this);
    spnalich = new QLineEdit(GroupBoxMany);
    spnalich->setReadOnly(true);
    spReserve = spin(0, 100000, GroupBoxMany);
    spProcat = spin(0, 100000, GroupBoxMany);
    spRemont = spin(0, 100000, GroupBoxMany);
    spSpisan = spin(0, 100000, GroupBoxMany);
    spProdan = spin(0, 100000, GroupBoxMany);
    auto *ml = new QFormLayout(GroupBoxMany);
    ml->addRow(ui::label(QStringLiteral("В наличии"), spnalich, this), spnalich);
    const QPair<const char *, QSpinBox *> states[] = {{"В резерве", spReserve}, {"В прокате", spProcat},
                                                       {"В ремонте", spRemont}, {"Списан", spSpisan},
                                                       {"Продан", spProdan}};
    tabOrder << spnalich;
    for (const auto &[label, s] : states) {
        ml->addRow(ui::label(QString::fromUtf8(label), s, this), s);
        tabOrder << s;
    }
    GroupBoxMany->setVisible(false);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(ui::label(QStringLiteral("Кол-во тов."), spCount, this));
    countRow->addWidget(spCount);
    countRow->addStretch();
    tabOrder.insert(tabOrder.indexOf(rb1), spCount);

    // Extra day prices.
    auto *gPrices = new QGroupBox(QStringLiteral("Доп. расценки (за день) "), this);
    sg1 = table({QStringLiteral("Дней от"), QStringLiteral("Цена")}, QStringLiteral("Доп. расценки (за день)"), gPrices);
    BitBtn2 = ui::button(QStringLiteral("Добавить"), gPrices);
    BitBtn6 = ui::button(QStringLiteral("Удалить"), gPrices);
    ui::setAccessible(BitBtn2, QStringLiteral("Добавить расценку"));
    ui::setAccessible(BitBtn6, QStringLiteral("Удалить расценку"));
    auto *pl = new QVBoxLayout(gPrices);
    pl->addWidget(sg1);
    auto *pb = new QHBoxLayout;
    pb->addWidget(BitBtn2);
    pb->addWidget(BitBtn6);
    pl->addLayout(pb);
    tabOrder << sg1 << BitBtn2 << BitBtn6;

    // Documents.
    auto *gDocs = new QGroupBox(QStringLiteral("Документы"), this);
    sg2 = table({QStringLiteral("Документ")}, QStringLiteral("Документы"), gDocs);
    sg2->setEditTriggers(QAbstractItemView::NoEditTriggers);
    sg2->setSelectionBehavior(QAbstractItemView::SelectRows);
    BitBtn3 = ui::button(QStringLiteral("Добавить"), gDocs);
    BitBtn7 = ui::button(QStringLiteral("Удалить"), gDocs);
    BitBtn8 = ui::button(QStringLiteral("Открыть файл"), gDocs);
    ui::setAccessible(BitBtn3, QStringLiteral("Добавить документ"));
    ui::setAccessible(BitBtn7, QStringLiteral("Удалить документ"));
    auto *dl = new QVBoxLayout(gDocs);
    dl->addWidget(sg2);
    auto *db = new QHBoxLayout;
    db->addWidget(BitBtn3);
    db->addWidget(BitBtn7);
    db->addWidget(BitBtn8);
    dl->addLayout(db);
    tabOrder << sg2 << BitBtn3 << BitBtn7 << BitBtn8;

    // Photo.
    Image1 = new catalogues::PhotoFrame(this);
    BitBtn4 = ui::button(QStringLiteral("Загрузить"), this);
    BitBtn5 = ui::button(QStringLiteral("Удалить"), this);
    ui::setAccessible(BitBtn4, QStringLiteral("Загрузить фото"));
    ui::setAccessible(BitBtn5, QStringLiteral("Удалить фото"));
    BitBtn4->setToolTip(BitBtn4->accessibleName());
    BitBtn5->setToolTip(BitBtn5->accessibleName());
    tabOrder << BitBtn4 << BitBtn5;

    BitBtn9 = ui::button(QStringLiteral("Принять"), this);
    BitBtn9->setDefault(true);
    BitBtn10 = ui::button(QStringLiteral("Отмена"), this);
    tabOrder << BitBtn9 << BitBtn10;

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(GroupBoxZal);
    auto *middle = new QVBoxLayout;
    middle->addLayout(countRow);
    middle->addWidget(GroupBoxOne);
    middle->addWidget(GroupBoxMany);
    middle->addWidget(gPrices, 1);
    middle->addWidget(gDocs, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(Image1, 1);
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(BitBtn4);
    photoButtons->addWidget(BitBtn5);
    right->addLayout(photoButtons);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(middle, 1);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn9);
    buttons->addWidget(BitBtn10);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    resize(1000, 620);
    for (int k = 0; k + 1 < tabOrder.size(); ++k)
        setTabOrder(tabOrder[k], tabOrder[k + 1]);

    connect(BitBtn1, &QPushButton::clicked, this, &TTovRec::BitBtn1Click);
    connect(BitBtn11, &QPushButton::clicked, this, &TTovRec::BitBtn11Click);
    connect(chb2, &QCheckBox::toggled, e9, &QWidget::setEnabled);
    connect(spCount, &QSpinBox::valueChanged, this, &TTovRec::spCountChange);
    for (QSpinBox *s : {spReserve, spProcat, spRemont, spSpisan, spProdan})
        connect(s, &QSpinBox::valueChanged, this, [this, s] { StateChange(s); });
    connect(BitBtn2, &QPushButton::clicked, this, &TTovRec::BitBtn2Click);
    connect(BitBtn6, &QPushButton::clicked, this, &TTovRec::BitBtn6Click);
    connect(BitBtn3, &QPushButton::clicked, this, &TTovRec::BitBtn3Click);
    connect(BitBtn7, &QPushButton::clicked, this, &TTovRec::BitBtn7Click);
    connect(BitBtn8, &QPushButton::clicked, this, &TTovRec::BitBtn8Click);
    connect(sg2, &QTableWidget::cellDoubleClicked, this, [this] { BitBtn8Click(); });
    connect(BitBtn4, &QPushButton::clicked, this, &TTovRec::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TTovRec::BitBtn5Click);
    connect(BitBtn9, &QPushButton::clicked, this, &TTovRec::BitBtn9Click);
    connect(BitBtn10, &QPushButton::clicked, this, &QDialog::reject);
}

int TTovRec::Execute(QWidget *parent, int kod)
{
    TTovRec w(parent);
    try {
        if (kod > 0)
            w.LoadTov(kod);
        else
            w.NewTov();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    w.FormShow();
    if (ModalRunner::exec(&w) != QDialog::Accepted)
        return 0;
    return w.m_savedKod;
}

void TTovRec::fillKat(int selectKod)
{
    DM->Kat.open();
    cb1->clear();
    SL_K.clear();
    for (int r = 0; r < DM->Kat.rowCount(); ++r) {
        cb1->addItem(DM->Kat.value(r, "NAZV").toString());
        SL_K << DM->Kat.value(r, "KOD").toInt();
    }
    cb1->setCurrentIndex(static_cast<int>(SL_K.indexOf(selectKod)));
}

void TTovRec::fillHran(int selectKod)
{
    DM->Hran.open();
    cb2->clear();
    SL_MH.clear();
    for (int r = 0; r < DM->Hran.rowCount(); ++r) {
        cb2->addItem(DM->Hran.value(r, "NAZV").toString());
        SL_MH << DM->Hran.value(r, "KOD").toInt();
    }
    cb2->setCurrentIndex(static_cast<int>(SL_MH.indexOf(selectKod)));
}

void TTovRec::setPriceRows(const QVector<QPair<QString, QString>> &rows)
{
    sg1->clearContents();
    sg1->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        sg1->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        sg1->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

void TTovRec::showDocs()
{
    const int current = sg2->currentRow();
    sg2->clearContents();
    sg2->setRowCount(std::max(1, DOPRAS_KOL));
    for (int r = 0; r < DOPRAS_KOL; ++r)
        sg2->setItem(r, 0, new QTableWidgetItem(DOPRAS[r].Nazv));
    sg2->setCurrentCell(std::clamp(current, 0, sg2->rowCount() - 1), 0);
}

void TTovRec::NewTov()
{
    INS = true;
    PHOTO.clear();
    m_photo.reset();
    m_kod = 0;
    m_kodFil = 0;
    m_loaded.clear();
    Image1->clear();
    DOPRAS.clear();
    DOPRAS_KOL = 0;
    showDocs();
    setPriceRows({});
    fillKat(-1);
    if (cb1->count() > 0)
        cb1->setCurrentIndex(0);
    fillHran(-1);
    if (cb2->count() > 0)
        cb2->setCurrentIndex(0);
    {
        const QSignalBlocker b(spCount);
        spCount->setValue(1);
    }
    for (QSpinBox *s : {spReserve, spProcat, spRemont, spSpisan, spProdan}) {
        const QSignalBlocker b(s);
        s->setValue(0);
    }
    rb1->setChecked(true);
    DM->Nastr.close();
    DM->Nastr.open();
    e1->setText(DM->Nastr.field("STRIH").toString());
}

void TTovRec::LoadTov(int kod)
{
    INS = false;
    PHOTO.clear();
    m_photo.reset();
    // The item by its key, whatever filter the goods list has.
    static const QStringList columns{"KODKAT", "STRIHKOD", "ART", "NAZV", "GOD", "KODHRAN", "CENCH", "CEND",
                                     "CENZ", "CENP", "RECZ_DOC", "RECZ_SUM", "RECZ_SUMV", "STRANA", "PROIZV",
                                     "CVET", "RAZM", "PRIM", "KODFIL", "COUNTTOVAR", "RESERVCOUNT",
                                     "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT", "PRODANCOUNT"};
    const auto rows = DM->select(QStringLiteral("select %1, COUNTTOVAR-RESERVCOUNT-PROCATCOUNT-REMONTCOUNT-"
                                                "SPISANCOUNT-PRODANCOUNT from TOV where KOD=:KOD")
                                     .arg(columns.join(QLatin1Char(','))),
                                 {{"KOD", kod}});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Товар не найден: он мог быть удалён на другом рабочем месте."));
    QVariantMap row;
    for (int k = 0; k < columns.size(); ++k)
        row.insert(columns[k], rows[0][k]);
    row.insert("NALICHCOUNT", rows[0][columns.size()]);
    m_loaded = row;
    struct Row {
        const QVariantMap &m;
        QVariant field(const char *c) const { return m.value(QString::fromLatin1(c)); }
        QVariant field(const QString &c) const { return m.value(c); }
    } t{row};
    m_kod = kod;
    fillKat(t.field("KODKAT").isNull() ? -1 : t.field("KODKAT").toInt());
    fillHran(t.field("KODHRAN").isNull() ? -1 : t.field("KODHRAN").toInt());
    for (const auto &[column, edit] : m_texts) {
        const QVariant v = t.field(column);
        const bool number = column.startsWith(QLatin1String("CEN"));
        edit->setText(number ? numText(v) : v.toString());
    }
    e9->setText(numText(t.field("RECZ_SUMV")));
    e14->setPlainText(t.field("PRIM").toString());
    chb1->setChecked(t.field("RECZ_DOC").toInt() == 1);
    chb2->setChecked(t.field("RECZ_SUM").toInt() == 1);
    e9->setEnabled(chb2->isChecked());

    // Stored values as they are; the count handling on showing brings them in line.
    for (QSpinBox *s : {spCount, spReserve, spProcat, spRemont, spSpisan, spProdan}) {
        const QSignalBlocker b(s);
        s->setMaximum(s == spCount ? 10000000 : 100000);
    }
    const QPair<QSpinBox *, const char *> counters[] = {{spCount, "COUNTTOVAR"},   {spReserve, "RESERVCOUNT"},
                                                        {spProcat, "PROCATCOUNT"}, {spRemont, "REMONTCOUNT"},
                                                        {spSpisan, "SPISANCOUNT"}, {spProdan, "PRODANCOUNT"}};
    for (const auto &[s, column] : counters) {
        const QSignalBlocker b(s);
        s->setMinimum(s == spCount ? 1 : 0);
        s->setValue(t.field(column).toInt());
    }
    rb1->setChecked(true);
    if (t.field("COUNTTOVAR").toInt() == 1) {
        const QPair<QRadioButton *, const char *> radios[] = {{rb1, "NALICHCOUNT"}, {rb2, "RESERVCOUNT"},
                                                              {rb3, "PROCATCOUNT"}, {rb4, "REMONTCOUNT"},
                                                              {rb5, "SPISANCOUNT"}, {rb6, "PRODANCOUNT"}};
        for (const auto &[rb, column] : radios)
            if (t.field(column).toInt() > 0)
                rb->setChecked(true);
    }

    DM->DopRas.close();
    DM->DopRas.setParam("KODTOV", kod);
    DM->DopRas.open();
    QVector<QPair<QString, QString>> prices;
    for (int r = 0; r < DM->DopRas.rowCount(); ++r)
        prices << qMakePair(DM->DopRas.value(r, "DNOT").toString(), numText(DM->DopRas.value(r, "CENA")));
    setPriceRows(prices);

    DM->DrDocHran.close();
    DM->DrDocHran.setParam("KODTOV", kod);
    DM->DrDocHran.open();
    DOPRAS.clear();
    // Every stored document is listed, even beyond the limit for adding: none is lost by editing.
    for (int r = 0; r < DM->DrDocHran.rowCount(); ++r)
        DOPRAS << TDopDoc{DM->DrDocHran.value(r, "KOD").toInt(), DM->DrDocHran.value(r, "NAZV").toString(), QString(),
                          false};
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
    showDocs();

    const QVariant kodFil = t.field("KODFIL");
    m_kodFil = !kodFil.isNull() && kodFil.toInt() > 0 ? kodFil.toInt() : 0;
    Image1->setImage(m_kodFil > 0 ? catalogues::LoadPhoto(m_kodFil) : QImage());
}

void TTovRec::FormShow()
{
    DelTab.clear();
    spCountChange();
}

void TTovRec::spCountChange()
{
    const bool one = spCount->value() == 1;
    GroupBoxOne->setVisible(one);
    GroupBoxMany->setVisible(!one);
    StateChange(spReserve);
}

void TTovRec::StateChange(QSpinBox *s)
{
    if (m_counting)
        return;
    m_counting = true;
    // Lowering S by one runs the same steps again until the units fit.
    for (;;) {
        if (s->value() < 0)
            s->setValue(0);
        const int sum = spReserve->value() + spProcat->value() + spRemont->value() + spSpisan->value() +
                        spProdan->value();
        const int stock = spCount->value() - sum;
        if (stock >= 0) {
            spCount->setMinimum(sum == 0 ? 1 : sum);
            s->setMaximum(s->value() + stock);
            spnalich->setText(QString::number(stock));
            break;
        }
        if (s->value() == 0) {
            // S has nothing left to give (the other states alone exceed the count): the count rises to their
            // sum through its minimum, and nothing is in stock.
            spCount->setMinimum(sum);
            s->setMaximum(0);
            spnalich->setText(QString::number(spCount->value() - sum));
            break;
        }
        const int v = s->value();
        s->setMaximum(v - 1);
        s->setValue(v - 1);
    }
    m_counting = false;
}

void TTovRec::BitBtn1Click()
{
    if (!Messages::CheckRight(Main->Prv.GoodsCategoriesView()))
        return;
    const int current = cb1->currentIndex() >= 0 ? SL_K.value(cb1->currentIndex()) : -1;
    const int kod = TKat::Execute(this, QStringLiteral("TovRec"));
    try {
        fillKat(kod > 0 ? kod : current);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

void TTovRec::BitBtn11Click()
{
    if (!Messages::CheckRight(Main->Prv.StoragePlacesView()))
        return;
    const int current = cb2->currentIndex() >= 0 ? SL_MH.value(cb2->currentIndex()) : -1;
    const int kod = TMestHran::Execute(this, QStringLiteral("TovRec"));
    try {
        fillHran(kod > 0 ? kod : current);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

void TTovRec::BitBtn2Click()
{
    const int last = sg1->rowCount() - 1;
    if (cell(sg1, last, 0).isEmpty() || cell(sg1, last, 1).isEmpty()) {
        Messages::Warning(QStringLiteral("Заполните все поля"));
        return;
    }
    sg1->insertRow(last + 1);
    sg1->setCurrentCell(last + 1, 0);
}

void TTovRec::BitBtn6Click()
{
    const int r = sg1->currentRow() >= 0 ? sg1->currentRow() : sg1->rowCount() - 1;
    if (sg1->rowCount() <= 1) {
        sg1->clearContents();
        return;
    }
    sg1->removeRow(r);
}

void TTovRec::BitBtn3Click()
{
    if (DOPRAS_KOL >= MaxDocs) {
        Messages::Warning(QStringLiteral("К товару можно прикрепить не более %1 документов. Удалите ненужный "
                                         "документ, чтобы добавить новый.")
                              .arg(MaxDocs));
        return;
    }
    TTovDrDoc d(this);
    d.Clear();
    if (ModalRunner::exec(&d) != QDialog::Accepted)
        return;
    DOPRAS.resize(DOPRAS_KOL);
    DOPRAS << TDopDoc{0, d.e1->text().trimmed(), d.e2->text(), true};
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
    showDocs();
    sg2->setCurrentCell(DOPRAS_KOL - 1, 0);
}

void TTovRec::BitBtn7Click()
{
    if (DOPRAS_KOL < 1)
        return;
    const int r = std::clamp(sg2->currentRow(), 0, DOPRAS_KOL - 1);
    if (!DOPRAS[r].New)
        DelTab << QString::number(DOPRAS[r].Kod);
    DOPRAS.remove(r);
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
    showDocs();
}

void TTovRec::BitBtn8Click()
{
    if (DOPRAS_KOL < 1)
        return;
    const int r = sg2->currentRow();
    if (r < 0 || r >= DOPRAS_KOL)
        return;
    const TDopDoc &doc = DOPRAS[r];
    if (doc.New) {
        if (!Desktop::openFile(doc.Path))
            Messages::Warning(QStringLiteral("Не удалось открыть файл: на этом компьютере нет программы для него."));
        return;
    }
    QString path;
    try {
        DM->Filehran.close();
        DM->Filehran.setParam("KOD", doc.Kod);
        DM->Filehran.open();
        if (DM->Filehran.isEmpty()) {
            Messages::Error(QStringLiteral("Документ не найден: он мог быть удалён на другом рабочем месте."));
            return;
        }
        // The stored extension is data: it never leads the file out of Tmp/.
        const QString dir = Main->TrueCurrentDir + QStringLiteral("Tmp/");
        QDir().mkpath(dir);
        path = dir + SafeFileName(QStringLiteral("tmp") + DM->Filehran.field("RAS").toString());
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            f.write(DM->Filehran.field("FIL").toByteArray()) < 0 || !f.flush()) {
            Messages::Error(QStringLiteral("Закройте ранее открытый из программы документ!"));
            return;
        }
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!Desktop::openFile(path))
        Messages::Warning(QStringLiteral("Не удалось открыть файл: на этом компьютере нет программы для него."));
}

void TTovRec::BitBtn4Click()
{
    // Read and checked now: what is shown is what is stored, even if the file goes away before "Принять".
    auto photo = catalogues::ChooseJpeg(this);
    if (!photo)
        return;
    m_photo = std::move(photo);
    PHOTO = m_photo->path;
    Image1->setImage(m_photo->image);
}

void TTovRec::BitBtn5Click()
{
    PHOTO = QStringLiteral("delete");
    m_photo.reset();
    Image1->clear();
}

void TTovRec::BitBtn9Click()
{
    if (!Messages::CheckRight(Main->Prv.GoodsChange()))
        return;
    if (e4->text().trimmed().isEmpty()) {
        Messages::Warning(QStringLiteral("Пожалуйста, заполните поле \"Название\" !"));
        return;
    }
    for (QLineEdit *e : {e9, e5, e6, e7, e8})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    const QString bad = QString::fromUtf8(kBadValues);

    // Every input is read and checked before anything is written.
    QVariantMap v;
    const QPair<const char *, QLineEdit *> prices[] = {
        {"CENCH", e5}, {"CEND", e6}, {"CENZ", e7}, {"CENP", e8}, {"RECZ_SUMV", e9}};
    for (const auto &[column, edit] : prices) {
        const auto n = numbers::parseNumber(edit->text().trimmed());
        if (!n) {
            Messages::Error(bad);
            return;
        }
        v.insert(QString::fromLatin1(column), *n);
    }
    struct PriceRow {
        int days;
        double cena;
    };
    QVector<PriceRow> extra;
    for (int r = 0; r < sg1->rowCount(); ++r) {
        const QString days = cell(sg1, r, 0), cena = cell(sg1, r, 1);
        if (days.isEmpty() || cena.isEmpty())
            continue; // a row with an empty cell is not saved
        bool ok = false;
        const int d = days.toInt(&ok);
        const auto c = numbers::parseNumber(cena);
        if (!ok || !c) {
            Messages::Error(bad);
            return;
        }
        extra << PriceRow{d, *c};
    }
    if (cb1->currentIndex() < 0 || cb1->currentIndex() >= SL_K.size() || cb2->currentIndex() < 0 ||
        cb2->currentIndex() >= SL_MH.size()) {
        Messages::Error(bad);
        return;
    }
    const bool newPhoto = !PHOTO.isEmpty() && PHOTO != QLatin1String("delete");
    if (newPhoto && !m_photo) {
        Messages::Error(QStringLiteral("Фото не загружено. Загрузите его снова или удалите."));
        return;
    }

    v.insert("KODKAT", SL_K[cb1->currentIndex()]);
    v.insert("KODHRAN", SL_MH[cb2->currentIndex()]);
    // A text left empty keeps a NULL it had; a new item's empty texts are stored empty.
    auto text = [&](const QString &column, const QString &t) {
        const bool keepNull = !INS && t.isEmpty() && m_loaded.contains(column) && m_loaded.value(column).isNull();
        v.insert(column, keepNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(t));
    };
    for (const auto &[column, edit] : m_texts)
        if (!column.startsWith(QLatin1String("CEN")))
            text(column, edit->text());
    text(QStringLiteral("PRIM"), e14->toPlainText());
    v.insert("RECZ_DOC", chb1->isChecked() ? 1 : 0);
    v.insert("RECZ_SUM", chb2->isChecked() ? 1 : 0);
    const int count = spCount->value();
    v.insert("COUNTTOVAR", count);
    if (count == 1) {
        const QPair<QRadioButton *, const char *> radios[] = {{rb2, "RESERVCOUNT"}, {rb3, "PROCATCOUNT"},
                                                              {rb4, "REMONTCOUNT"}, {rb5, "SPISANCOUNT"},
                                                              {rb6, "PRODANCOUNT"}};
        int dost = 0;
        for (int k = 0; k < 5; ++k) {
            const bool on = radios[k].first->isChecked();
            v.insert(QString::fromLatin1(radios[k].second), on ? 1 : 0);
            if (on)
                dost = k + 1;
        }
        v.insert("DOST", dost);
    } else {
        v.insert("RESERVCOUNT", spReserve->value());
        v.insert("PROCATCOUNT", spProcat->value());
        v.insert("REMONTCOUNT", spRemont->value());
        v.insert("SPISANCOUNT", spSpisan->value());
        v.insert("PRODANCOUNT", spProdan->value());
        if (INS)
            v.insert("DOST", 0);
    }

    int kod = m_kod;
    try {
        auto tr = DM->transaction();
        if (INS) {
            kod = DM->Tovar.NewKey();
            // The barcode counter advances once per new item, whatever barcode the item was given.
            const auto nastr = DM->select("select STRIH, STRIHN from NASTR where KOD=1");
            if (!nastr.isEmpty())
                if (const auto next = catalogues::NextCounter(nastr[0][0].toString(), nastr[0][1].toInt()))
                    DM->Nastr.modifyRecord({{"STRIH", *next}});
        }
        QVariant kodFil = m_kodFil > 0 ? QVariant(m_kodFil) : QVariant(QMetaType::fromType<int>());
        if (PHOTO == QLatin1String("delete")) {
            if (m_kodFil > 0)
                DM->DelFileHran(m_kodFil);
            kodFil = QVariant(QMetaType::fromType<int>());
        } else if (newPhoto) {
            kodFil = catalogues::StorePhoto(*m_photo, m_kodFil);
        }
        if (INS || !PHOTO.isEmpty())
            v.insert("KODFIL", kodFil);
        v.insert("KOD", kod);
        if (INS)
            DM->Tovar.insertRecord(v);
        else
            DM->Tovar.modifyRecord(v);

        DM->DelDopRas(kod);
        for (const PriceRow &p : extra)
            DM->DopRas.insertRecord(
                {{"KOD", DM->DopRas.NewKey()}, {"DNOT", p.days}, {"CENA", p.cena}, {"KODTOV", kod}});

        for (int k = 0; k < DOPRAS_KOL; ++k) {
            const TDopDoc &doc = DOPRAS[k];
            if (!doc.New)
                continue;
            // Read now, inside the transaction: a file gone since it was chosen undoes the whole save.
            QFile f(doc.Path);
            if (!f.open(QIODevice::ReadOnly))
                throw DocFileError{QStringLiteral("Файл документа «%1» не удаётся прочитать (%2): %3\n"
                                                  "Ничего не сохранено. Удалите документ из списка или "
                                                  "выберите файл заново.")
                                       .arg(doc.Nazv, QDir::toNativeSeparators(doc.Path), f.errorString())};
            const QByteArray bytes = f.readAll();
            if (f.error() != QFileDevice::NoError)
                throw DocFileError{QStringLiteral("Файл документа «%1» не удаётся прочитать (%2): %3\n"
                                                  "Ничего не сохранено.")
                                       .arg(doc.Nazv, QDir::toNativeSeparators(doc.Path), f.errorString())};
            const QString suffix = QFileInfo(doc.Path).suffix();
            const QString ras = suffix.isEmpty() ? QString() : (QStringLiteral(".") + suffix).left(10);
            const int kodFile = DM->Filehran.NewKey();
            DM->Filehran.insertRecord({{"KOD", kodFile}, {"NAZV", doc.Nazv}, {"RAS", ras}, {"FIL", bytes}});
            DM->DrDoc.insertRecord({{"KOD", DM->DrDoc.NewKey()}, {"KODTOV", kod}, {"KODFIL", kodFile}});
        }
        for (const QString &k : DelTab) {
            DM->DelFileHran(k.toInt());
            DM->DelDrDocOne(k.toInt());
        }
        tr.commit();
    } catch (const DocFileError &e) {
        Messages::Error(e.text);
        return;
    } catch (const DbError &e) {
        Messages::Error(bad + QStringLiteral("\n\n") + e.text());
        return;
    }

    m_savedKod = kod;
    try {
        // The goods list shows DM->Tovar: reopened with its filter, on the saved item.
        if (DM->Tovar.active()) {
            const int oldRow = DM->Tovar.recNo();
            DM->Tovar.open();
            if (!DM->Tovar.locate("KOD", kod) && !INS)
                DM->Tovar.setRecNo(oldRow);
        }
        if (INS)
            DM->Nastr.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    m_kod = kod;
    INS = false;
    accept();
}
