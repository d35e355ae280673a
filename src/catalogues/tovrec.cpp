#include "catalogues/tovrec.h"

#include "catalogues/counter.h"
#include "catalogues/inputs.h"
#include "catalogues/kat.h"
#include "catalogues/mesthran.h"
#include "catalogues/tovdrdoc.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "documents/wordreport.h"
#include "catalogues/bookingcalendar.h"
#include "ui/desktop.h"
#include "ui/listwindow.h"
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
    categoryCombo = new QComboBox(this);
    placeCombo = new QComboBox(this);
    pickCategoryButton = ui::button(QStringLiteral("..."), this);
    pickPlaceButton = ui::button(QStringLiteral("..."), this);
    ui::setAccessible(pickCategoryButton, QStringLiteral("Категории товаров"));
    ui::setAccessible(pickPlaceButton, QStringLiteral("Места хранения"));
    pickCategoryButton->setToolTip(pickCategoryButton->accessibleName());
    pickPlaceButton->setToolTip(pickPlaceButton->accessibleName());

    struct Text {
        QLineEdit **edit;
        const char *column;
        const char *label;
        int width;
    };
    const Text texts[] = {{&barcodeEdit, "STRIHKOD", "Штрих код", 50},
                          {&articleEdit, "ART", "Артикул", 50},
                          {&nameEdit, "NAZV", "Название", 100},
                          {&yearEdit, "GOD", "Год", 4},
                          {&hourPriceEdit, "CENCH", "Цена час", 10},
                          {&dayPriceEdit, "CEND", "Цена день", 10},
                          {&purchasePriceEdit, "CENZ", "Цена закупки", 10},
                          {&salePriceEdit, "CENP", "Цена продажи", 10},
                          {&countryEdit, "STRANA", "Страна", 20},
                          {&manufacturerEdit, "PROIZV", "Производитель", 30},
                          {&colorEdit, "CVET", "Цвет", 15},
                          {&sizeEdit, "RAZM", "Размер", 15}};
    auto *form = new QGridLayout;
    int row = 0;
    form->addWidget(ui::label(QStringLiteral("Категория"), categoryCombo, this), row, 0);
    form->addWidget(categoryCombo, row, 1);
    form->addWidget(pickCategoryButton, row++, 2);
    tabOrder << categoryCombo << pickCategoryButton;
    for (const Text &t : texts) {
        *t.edit = ui::lineEdit(t.width, this);
        form->addWidget(ui::label(QString::fromUtf8(t.label), *t.edit, this), row, 0);
        form->addWidget(*t.edit, row++, 1, 1, 2);
        m_texts << qMakePair(QString::fromLatin1(t.column), *t.edit);
        tabOrder << *t.edit;
    }
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setTabChangesFocus(true);
    noteEdit->setMaximumHeight(70);
    catalogues::limitLength(noteEdit, 200);
    form->addWidget(ui::label(QStringLiteral("Примечание"), noteEdit, this), row, 0);
    form->addWidget(noteEdit, row++, 1, 1, 2);
    form->addWidget(ui::label(QStringLiteral("Место хранения"), placeCombo, this), row, 0);
    form->addWidget(placeCombo, row, 1);
    form->addWidget(pickPlaceButton, row++, 2);
    tabOrder << noteEdit << placeCombo << pickPlaceButton;

    // Recommended deposit.
    depositBox = new QGroupBox(QStringLiteral("Рекомендуемый залог"), this);
    depositDocumentCheck = new QCheckBox(QStringLiteral("Документ"), depositBox);
    depositSumCheck = new QCheckBox(QStringLiteral("Сумма ="), depositBox);
    ui::setAccessible(depositDocumentCheck, QStringLiteral("Рекомендуемый залог: Документ"));
    ui::setAccessible(depositSumCheck, QStringLiteral("Рекомендуемый залог: Сумма ="));
    depositSumEdit = ui::lineEdit(10, depositBox);
    ui::setAccessible(depositSumEdit, QStringLiteral("Рекомендуемый залог, сумма"));
    depositSumEdit->setText(QStringLiteral("0"));
    depositSumEdit->setEnabled(false);
    auto *zl = new QHBoxLayout(depositBox);
    zl->addWidget(depositDocumentCheck);
    zl->addWidget(depositSumCheck);
    zl->addWidget(depositSumEdit);
    tabOrder << depositDocumentCheck << depositSumCheck << depositSumEdit;

    // Count and states.
    countSpin = spin(1, 10000000, this);
    oneUnitBox = new QGroupBox(QStringLiteral("Доступность"), this);
    inStockRadio = new QRadioButton(QStringLiteral("В наличии"), oneUnitBox);
    reservedRadio = new QRadioButton(QStringLiteral("В резерве"), oneUnitBox);
    rentedRadio = new QRadioButton(QStringLiteral("В прокате"), oneUnitBox);
    repairRadio = new QRadioButton(QStringLiteral("В ремонте"), oneUnitBox);
    writtenOffRadio = new QRadioButton(QStringLiteral("Списан"), oneUnitBox);
    soldRadio = new QRadioButton(QStringLiteral("Продан"), oneUnitBox);
    auto *ol = new QGridLayout(oneUnitBox);
    int i = 0;
    for (QRadioButton *rb : {inStockRadio, reservedRadio, rentedRadio, repairRadio, writtenOffRadio, soldRadio}) {
        ui::setAccessible(rb, rb->text());
        ol->addWidget(rb, i % 3, i / 3);
        tabOrder << rb;
        ++i;
    }
    inStockRadio->setChecked(true);
    manyUnitsBox = new QGroupBox(QStringLiteral("Доступность"), this);
    inStockEdit = new QLineEdit(manyUnitsBox);
    inStockEdit->setReadOnly(true);
    reservedSpin = spin(0, 100000, manyUnitsBox);
    rentedSpin = spin(0, 100000, manyUnitsBox);
    repairSpin = spin(0, 100000, manyUnitsBox);
    writtenOffSpin = spin(0, 100000, manyUnitsBox);
    soldSpin = spin(0, 100000, manyUnitsBox);
    auto *ml = new QFormLayout(manyUnitsBox);
    ml->addRow(ui::label(QStringLiteral("В наличии"), inStockEdit, this), inStockEdit);
    const QPair<const char *, QSpinBox *> states[] = {{"В резерве", reservedSpin}, {"В прокате", rentedSpin},
                                                       {"В ремонте", repairSpin}, {"Списан", writtenOffSpin},
                                                       {"Продан", soldSpin}};
    tabOrder << inStockEdit;
    for (const auto &[label, s] : states) {
        ml->addRow(ui::label(QString::fromUtf8(label), s, this), s);
        tabOrder << s;
    }
    manyUnitsBox->setVisible(false);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(ui::label(QStringLiteral("Кол-во тов."), countSpin, this));
    countRow->addWidget(countSpin);
    countRow->addStretch();
    tabOrder.insert(tabOrder.indexOf(inStockRadio), countSpin);

    // Extra day prices.
    auto *gPrices = new QGroupBox(QStringLiteral("Доп. расценки (за день) "), this);
    extraPricesGrid = table({QStringLiteral("Дней от"), QStringLiteral("Цена")},
                            QStringLiteral("Доп. расценки (за день)"), gPrices);
    addPriceButton = ui::button(QStringLiteral("Добавить"), gPrices);
    deletePriceButton = ui::button(QStringLiteral("Удалить"), gPrices);
    ui::setAccessible(addPriceButton, QStringLiteral("Добавить расценку"));
    ui::setAccessible(deletePriceButton, QStringLiteral("Удалить расценку"));
    auto *pl = new QVBoxLayout(gPrices);
    pl->addWidget(extraPricesGrid);
    auto *pb = new QHBoxLayout;
    pb->addWidget(addPriceButton);
    pb->addWidget(deletePriceButton);
    pl->addLayout(pb);
    tabOrder << extraPricesGrid << addPriceButton << deletePriceButton;

    // Documents.
    auto *gDocs = new QGroupBox(QStringLiteral("Документы"), this);
    documentsGrid = table({QStringLiteral("Документ")}, QStringLiteral("Документы"), gDocs);
    documentsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    documentsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    addDocumentButton = ui::button(QStringLiteral("Добавить"), gDocs);
    deleteDocumentButton = ui::button(QStringLiteral("Удалить"), gDocs);
    openDocumentButton = ui::button(QStringLiteral("Открыть файл"), gDocs);
    ui::setAccessible(addDocumentButton, QStringLiteral("Добавить документ"));
    ui::setAccessible(deleteDocumentButton, QStringLiteral("Удалить документ"));
    auto *dl = new QVBoxLayout(gDocs);
    dl->addWidget(documentsGrid);
    auto *db = new QHBoxLayout;
    db->addWidget(addDocumentButton);
    db->addWidget(deleteDocumentButton);
    db->addWidget(openDocumentButton);
    dl->addLayout(db);
    tabOrder << documentsGrid << addDocumentButton << deleteDocumentButton << openDocumentButton;

    // Photo.
    photoFrame = new catalogues::PhotoFrame(this);
    loadPhotoButton = ui::button(QStringLiteral("Загрузить"), this);
    deletePhotoButton = ui::button(QStringLiteral("Удалить"), this);
    ui::setAccessible(loadPhotoButton, QStringLiteral("Загрузить фото"));
    ui::setAccessible(deletePhotoButton, QStringLiteral("Удалить фото"));
    loadPhotoButton->setToolTip(loadPhotoButton->accessibleName());
    deletePhotoButton->setToolTip(deletePhotoButton->accessibleName());
    tabOrder << loadPhotoButton << deletePhotoButton;

    saveButton = ui::button(QStringLiteral("Принять"), this);
    saveButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);
    calendarButton = ui::button(QStringLiteral("Календарь занятости"), this);
    tabOrder << calendarButton << saveButton << cancelButton;

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(depositBox);
    auto *middle = new QVBoxLayout;
    middle->addLayout(countRow);
    middle->addWidget(oneUnitBox);
    middle->addWidget(manyUnitsBox);
    middle->addWidget(gPrices, 1);
    middle->addWidget(gDocs, 1);
    auto *right = new QVBoxLayout;
    right->addWidget(photoFrame, 1);
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(loadPhotoButton);
    photoButtons->addWidget(deletePhotoButton);
    right->addLayout(photoButtons);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(middle, 1);
    top->addLayout(right);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(calendarButton);
    buttons->addStretch();
    buttons->addWidget(saveButton);
    buttons->addWidget(cancelButton);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    resize(1000, 620);
    for (int k = 0; k + 1 < tabOrder.size(); ++k)
        setTabOrder(tabOrder[k], tabOrder[k + 1]);

    connect(pickCategoryButton, &QPushButton::clicked, this, &TTovRec::pickCategory);
    connect(pickPlaceButton, &QPushButton::clicked, this, &TTovRec::pickPlace);
    connect(depositSumCheck, &QCheckBox::toggled, depositSumEdit, &QWidget::setEnabled);
    connect(countSpin, &QSpinBox::valueChanged, this, &TTovRec::applyCount);
    for (QSpinBox *s : {reservedSpin, rentedSpin, repairSpin, writtenOffSpin, soldSpin})
        connect(s, &QSpinBox::valueChanged, this, [this, s] { applyStateCount(s); });
    connect(addPriceButton, &QPushButton::clicked, this, &TTovRec::addPriceRow);
    connect(deletePriceButton, &QPushButton::clicked, this, &TTovRec::deletePriceRow);
    connect(addDocumentButton, &QPushButton::clicked, this, &TTovRec::addDocument);
    connect(deleteDocumentButton, &QPushButton::clicked, this, &TTovRec::deleteDocument);
    connect(openDocumentButton, &QPushButton::clicked, this, &TTovRec::openDocument);
    connect(documentsGrid, &QTableWidget::cellDoubleClicked, this, [this] { openDocument(); });
    connect(loadPhotoButton, &QPushButton::clicked, this, &TTovRec::loadPhoto);
    connect(deletePhotoButton, &QPushButton::clicked, this, &TTovRec::deletePhoto);
    connect(saveButton, &QPushButton::clicked, this, &TTovRec::saveGoods);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // The calendar of a stored item (a new one has no bookings yet).
    connect(calendarButton, &QPushButton::clicked, this, [this] { TBookingCalendar::Execute(this, m_kod); });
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
    w.startEditing();
    if (ModalRunner::exec(&w) != QDialog::Accepted)
        return 0;
    return w.m_savedKod;
}

void TTovRec::fillKat(int selectKod)
{
    DM->Kat.open();
    categoryCombo->clear();
    SL_K.clear();
    for (int r = 0; r < DM->Kat.rowCount(); ++r) {
        categoryCombo->addItem(DM->Kat.value(r, "NAZV").toString());
        SL_K << DM->Kat.value(r, "KOD").toInt();
    }
    categoryCombo->setCurrentIndex(static_cast<int>(SL_K.indexOf(selectKod)));
}

void TTovRec::fillHran(int selectKod)
{
    DM->Hran.open();
    placeCombo->clear();
    SL_MH.clear();
    for (int r = 0; r < DM->Hran.rowCount(); ++r) {
        placeCombo->addItem(DM->Hran.value(r, "NAZV").toString());
        SL_MH << DM->Hran.value(r, "KOD").toInt();
    }
    placeCombo->setCurrentIndex(static_cast<int>(SL_MH.indexOf(selectKod)));
}

void TTovRec::setPriceRows(const QVector<QPair<QString, QString>> &rows)
{
    extraPricesGrid->clearContents();
    extraPricesGrid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        extraPricesGrid->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        extraPricesGrid->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

void TTovRec::showDocs()
{
    const int current = documentsGrid->currentRow();
    documentsGrid->clearContents();
    documentsGrid->setRowCount(std::max(1, DOPRAS_KOL));
    for (int r = 0; r < DOPRAS_KOL; ++r)
        documentsGrid->setItem(r, 0, new QTableWidgetItem(DOPRAS[r].Nazv));
    documentsGrid->setCurrentCell(std::clamp(current, 0, documentsGrid->rowCount() - 1), 0);
}

void TTovRec::NewTov()
{
    INS = true;
    PHOTO.clear();
    m_photo.reset();
    m_kod = 0;
    calendarButton->setEnabled(false);
    m_kodFil = 0;
    m_loaded.clear();
    photoFrame->clear();
    DOPRAS.clear();
    DOPRAS_KOL = 0;
    showDocs();
    setPriceRows({});
    fillKat(-1);
    if (categoryCombo->count() > 0)
        categoryCombo->setCurrentIndex(0);
    fillHran(-1);
    if (placeCombo->count() > 0)
        placeCombo->setCurrentIndex(0);
    {
        const QSignalBlocker b(countSpin);
        countSpin->setValue(1);
    }
    for (QSpinBox *s : {reservedSpin, rentedSpin, repairSpin, writtenOffSpin, soldSpin}) {
        const QSignalBlocker b(s);
        s->setValue(0);
    }
    inStockRadio->setChecked(true);
    DM->Nastr.close();
    DM->Nastr.open();
    m_offeredBarcode = DM->Nastr.field("STRIH").toString();
    barcodeEdit->setText(m_offeredBarcode);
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
                                     "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT", "PRODANCOUNT", "DOST"};
    const auto rows = DM->select(
        QStringLiteral("select %1 from TOV where KOD=:KOD").arg(columns.join(QLatin1Char(','))), {{"KOD", kod}});
    if (rows.isEmpty())
        throw DbError(QStringLiteral("Товар не найден: он мог быть удалён на другом рабочем месте."));
    QVariantMap row;
    for (int k = 0; k < columns.size(); ++k)
        row.insert(columns[k], rows[0][k]);
    m_loaded = row;
    struct Row {
        const QVariantMap &m;
        QVariant field(const char *c) const { return m.value(QString::fromLatin1(c)); }
        QVariant field(const QString &c) const { return m.value(c); }
    } t{row};
    m_kod = kod;
    calendarButton->setEnabled(true);
    fillKat(t.field("KODKAT").isNull() ? -1 : t.field("KODKAT").toInt());
    fillHran(t.field("KODHRAN").isNull() ? -1 : t.field("KODHRAN").toInt());
    for (const auto &[column, edit] : m_texts) {
        const QVariant v = t.field(column);
        const bool number = column.startsWith(QLatin1String("CEN"));
        edit->setText(number ? numText(v) : v.toString());
    }
    depositSumEdit->setText(numText(t.field("RECZ_SUMV")));
    noteEdit->setPlainText(t.field("PRIM").toString());
    depositDocumentCheck->setChecked(t.field("RECZ_DOC").toInt() == 1);
    depositSumCheck->setChecked(t.field("RECZ_SUM").toInt() == 1);
    depositSumEdit->setEnabled(depositSumCheck->isChecked());

    // Stored values as they are; the count handling on showing brings them in line.
    stock::Counters loaded;
    loaded.total = t.field("COUNTTOVAR").toInt();
    for (stock::State state : stock::CountedStates)
        loaded[state] = t.field(stock::column(state)).toInt();
    {
        const QSignalBlocker b(countSpin);
        countSpin->setRange(1, 10000000);
        countSpin->setValue(loaded.total);
    }
    for (stock::State state : stock::CountedStates) {
        QSpinBox *s = stateSpin(state);
        const QSignalBlocker b(s);
        s->setRange(0, 100000);
        s->setValue(loaded[state]);
    }
    inStockRadio->setChecked(true);
    if (loaded.total == 1)
        stateRadio(stock::singleUnitState(loaded))->setChecked(true);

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
    photoFrame->setImage(m_kodFil > 0 ? catalogues::LoadPhoto(m_kodFil) : QImage());
}

void TTovRec::startEditing()
{
    DelTab.clear();
    applyCount();
}

void TTovRec::applyCount()
{
    const bool one = countSpin->value() == 1;
    oneUnitBox->setVisible(one);
    manyUnitsBox->setVisible(!one);
    applyStateCount(reservedSpin);
}

void TTovRec::applyStateCount(QSpinBox *changed)
{
    if (m_counting)
        return;
    m_counting = true;
    stock::State state = stock::State::Reserved;
    for (stock::State s : stock::CountedStates)
        if (stateSpin(s) == changed)
            state = s;
    const stock::Balance b = stock::balance(typedCounters(), state);
    // The other spinners keep their values and limits; the count rises through its minimum when it must (its
    // change shows the right availability box).
    changed->setMaximum(b.changedMaximum);
    changed->setValue(b.counters[state]);
    countSpin->setMinimum(b.totalMinimum);
    inStockEdit->setText(QString::number(b.free));
    m_counting = false;
}

stock::Counters TTovRec::typedCounters() const
{
    stock::Counters c;
    c.total = countSpin->value();
    for (stock::State state : stock::CountedStates)
        c[state] = stateSpin(state)->value();
    return c;
}

stock::State TTovRec::singleUnitState() const
{
    if (inStockRadio->isChecked())
        return stock::State::InStock;
    for (stock::State state : stock::CountedStates)
        if (stateRadio(state)->isChecked())
            return state;
    return stock::State::InStock;
}

QSpinBox *TTovRec::stateSpin(stock::State state) const
{
    switch (state) {
    case stock::State::Reserved:
        return reservedSpin;
    case stock::State::Rented:
        return rentedSpin;
    case stock::State::Repair:
        return repairSpin;
    case stock::State::WrittenOff:
        return writtenOffSpin;
    case stock::State::Sold:
        return soldSpin;
    case stock::State::InStock:
        break;
    }
    return nullptr;
}

QRadioButton *TTovRec::stateRadio(stock::State state) const
{
    switch (state) {
    case stock::State::InStock:
        return inStockRadio;
    case stock::State::Reserved:
        return reservedRadio;
    case stock::State::Rented:
        return rentedRadio;
    case stock::State::Repair:
        return repairRadio;
    case stock::State::WrittenOff:
        return writtenOffRadio;
    case stock::State::Sold:
        return soldRadio;
    }
    return inStockRadio;
}

void TTovRec::pickCategory()
{
    if (!Messages::CheckRight(Session::rights().GoodsCategoriesView()))
        return;
    const int current = categoryCombo->currentIndex() >= 0 ? SL_K.value(categoryCombo->currentIndex()) : -1;
    const int kod = TKat::Execute(this, QStringLiteral("TovRec"));
    try {
        fillKat(kod > 0 ? kod : current);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

void TTovRec::pickPlace()
{
    if (!Messages::CheckRight(Session::rights().StoragePlacesView()))
        return;
    const int current = placeCombo->currentIndex() >= 0 ? SL_MH.value(placeCombo->currentIndex()) : -1;
    const int kod = TMestHran::Execute(this, QStringLiteral("TovRec"));
    try {
        fillHran(kod > 0 ? kod : current);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}

void TTovRec::addPriceRow()
{
    const int last = extraPricesGrid->rowCount() - 1;
    if (cell(extraPricesGrid, last, 0).isEmpty() || cell(extraPricesGrid, last, 1).isEmpty()) {
        Messages::Warning(QStringLiteral("Заполните все поля"));
        return;
    }
    extraPricesGrid->insertRow(last + 1);
    extraPricesGrid->setCurrentCell(last + 1, 0);
}

void TTovRec::deletePriceRow()
{
    const int r = extraPricesGrid->currentRow() >= 0 ? extraPricesGrid->currentRow() : extraPricesGrid->rowCount() - 1;
    if (extraPricesGrid->rowCount() <= 1) {
        extraPricesGrid->clearContents();
        return;
    }
    extraPricesGrid->removeRow(r);
}

void TTovRec::addDocument()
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
    DOPRAS << TDopDoc{0, d.titleEdit->text().trimmed(), d.pathEdit->text(), true};
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
    showDocs();
    documentsGrid->setCurrentCell(DOPRAS_KOL - 1, 0);
}

void TTovRec::deleteDocument()
{
    if (DOPRAS_KOL < 1)
        return;
    const int r = std::clamp(documentsGrid->currentRow(), 0, DOPRAS_KOL - 1);
    if (!DOPRAS[r].New)
        DelTab << QString::number(DOPRAS[r].Kod);
    DOPRAS.remove(r);
    DOPRAS_KOL = static_cast<int>(DOPRAS.size());
    showDocs();
}

void TTovRec::openDocument()
{
    if (DOPRAS_KOL < 1)
        return;
    const int r = documentsGrid->currentRow();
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
        const QString dir = Session::programDir() + QStringLiteral("Tmp/");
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

void TTovRec::loadPhoto()
{
    // Read and checked now: what is shown is what is stored, even if the file goes away before "Принять".
    auto photo = catalogues::ChooseJpeg(this);
    if (!photo)
        return;
    m_photo = std::move(photo);
    PHOTO = m_photo->path;
    photoFrame->setImage(m_photo->image);
}

void TTovRec::deletePhoto()
{
    PHOTO = QStringLiteral("delete");
    m_photo.reset();
    photoFrame->clear();
}

void TTovRec::saveGoods()
{
    if (!Messages::CheckRight(Session::rights().GoodsChange()))
        return;
    if (nameEdit->text().trimmed().isEmpty()) {
        Messages::Warning(QStringLiteral("Пожалуйста, заполните поле \"Название\" !"));
        return;
    }
    for (QLineEdit *e : {depositSumEdit, hourPriceEdit, dayPriceEdit, purchasePriceEdit, salePriceEdit})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
    const QString bad = QString::fromUtf8(kBadValues);

    // Every input is read and checked before anything is written.
    QVariantMap v;
    const QPair<const char *, QLineEdit *> prices[] = {
        {"CENCH", hourPriceEdit}, {"CEND", dayPriceEdit},          {"CENZ", purchasePriceEdit},
        {"CENP", salePriceEdit},  {"RECZ_SUMV", depositSumEdit}};
    for (const auto &[column, edit] : prices) {
        const auto n = numbers::parseNumber(edit->text().trimmed());
        if (!n) {
            Messages::Error(bad);
            return;
        }
        v.insert(QString::fromLatin1(column), money::round(*n)); // prices are kept in whole kopecks
    }
    QVector<PriceRow> extra;
    for (int r = 0; r < extraPricesGrid->rowCount(); ++r) {
        const QString days = cell(extraPricesGrid, r, 0), cena = cell(extraPricesGrid, r, 1);
        if (days.isEmpty() || cena.isEmpty())
            continue; // a row with an empty cell is not saved
        bool ok = false;
        const int d = days.toInt(&ok);
        const auto c = numbers::parseNumber(cena);
        if (!ok || !c) {
            Messages::Error(bad);
            return;
        }
        extra << PriceRow{d, money::round(*c)};
    }
    const int category = categoryCombo->currentIndex(), place = placeCombo->currentIndex();
    if (category < 0 || category >= SL_K.size() || place < 0 || place >= SL_MH.size()) {
        Messages::Error(bad);
        return;
    }
    const bool newPhoto = !PHOTO.isEmpty() && PHOTO != QLatin1String("delete");
    if (newPhoto && !m_photo) {
        Messages::Error(QStringLiteral("Фото не загружено. Загрузите его снова или удалите."));
        return;
    }

    v.insert("KODKAT", SL_K[category]);
    v.insert("KODHRAN", SL_MH[place]);
    // A text left empty keeps a NULL it had; a new item's empty texts are stored empty.
    auto text = [&](const QString &column, const QString &t) {
        const bool keepNull = !INS && t.isEmpty() && m_loaded.contains(column) && m_loaded.value(column).isNull();
        v.insert(column, keepNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(t));
    };
    for (const auto &[column, edit] : m_texts)
        if (!column.startsWith(QLatin1String("CEN")))
            text(column, edit->text());
    text(QStringLiteral("PRIM"), noteEdit->toPlainText());
    v.insert("RECZ_DOC", depositDocumentCheck->isChecked() ? 1 : 0);
    v.insert("RECZ_SUM", depositSumCheck->isChecked() ? 1 : 0);
    // The counters and DOST change with the orders on every workstation: they are written only when the operator
    // changed them, and then only over the values this editor loaded.
    const stock::Record counters = stock::toStore(typedCounters(), singleUnitState(), INS);
    const bool countersChanged = INS || counters.counters != loadedCounters()
                                 || (counters.dost && *counters.dost != m_loaded.value("DOST").toInt());
    if (countersChanged) {
        v.insert("COUNTTOVAR", counters.counters.total);
        for (stock::State state : stock::CountedStates)
            v.insert(QString::fromLatin1(stock::column(state)), counters.counters[state]);
        if (counters.dost)
            v.insert("DOST", *counters.dost);
    }

    int kod = m_kod;
    try {
        DM->runUnit([&] {
            if (INS) {
                v.insert("STRIHKOD", catalogues::TakeCounter(QStringLiteral("STRIH"), QStringLiteral("STRIHN"),
                                                             m_offeredBarcode, barcodeEdit->text()));
                kod = DM->Tovar.NewKey();
            } else {
                lockLoadedRow(countersChanged);
            }
            writeGoods(kod, v, extra);
        });
    } catch (const DocFileError &e) {
        Messages::Error(e.text);
        return;
    } catch (const DbError &e) {
        Messages::Error(listwindow::saveFailedText(e));
        return;
    }
    finishSave(kod);
}

void TTovRec::lockLoadedRow(bool countersChanged)
{
    static const QStringList columns{"COUNTTOVAR", "RESERVCOUNT", "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT",
                                     "PRODANCOUNT", "DOST"};
    const QVariantMap stored = DM->lockRow(QStringLiteral("TOV"), m_kod, columns.join(QLatin1Char(',')));
    if (stored.isEmpty())
        throw DbError(QStringLiteral("Товар удалён на другом рабочем месте. Изменения не сохранены."),
                      DbError::Kind::Changed);
    if (!countersChanged)
        return; // the stored counters are not written, whatever they are now
    for (const QString &c : columns)
        if (stored.value(c).toInt() != m_loaded.value(c).toInt())
            throw DbError(QStringLiteral("Количество или состояние товара изменено на другом рабочем месте после "
                                         "открытия карточки. Ничего не сохранено: закройте карточку и откройте её "
                                         "снова."),
                          DbError::Kind::Changed);
}

stock::Counters TTovRec::loadedCounters() const
{
    stock::Counters c;
    c.total = m_loaded.value("COUNTTOVAR").toInt();
    for (stock::State state : stock::CountedStates)
        c[state] = m_loaded.value(QString::fromLatin1(stock::column(state))).toInt();
    return c;
}

void TTovRec::writeGoods(int kod, QVariantMap v, const QVector<PriceRow> &extra)
{
    bool writePhoto = false;
    const QVariant kodFil = catalogues::ApplyPhotoChoice(PHOTO, m_photo, m_kodFil, INS, &writePhoto);
    if (writePhoto)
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
}

void TTovRec::finishSave(int kod)
{
    m_savedKod = kod;
    try {
        // The goods list shows DM->Tovar: reopened with its filter, on the saved item.
        if (DM->Tovar.active())
            listwindow::reopenAt(DM->Tovar, kod);
        if (INS)
            DM->Nastr.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    m_kod = kod;
    INS = false;
    accept();
}
