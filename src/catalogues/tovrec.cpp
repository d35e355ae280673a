/*
 * Edits one goods item: its text fields, category and storage place, deposit, unit counters by
 * state, extra day prices, documents and photo, all held and written by the goods member. NewTov
 * or LoadTov fills the form, and startEditing must follow. It starts goods' editing and runs
 * applyCount, which reconciles the counters that were shown with signals blocked. After that, the
 * counter spinners feed applyStateCount, which rebalances through stock::balance and guards
 * against the valueChanged calls it causes itself. saveGoods gathers every widget into a
 * GoodsInput through input(), asks goods for a refusal, saves through runSave and returns
 * DM->Tovar to the saved row.
 */
#include "catalogues/tovrec.h"
#include "catalogues/repairlist.h"

#include "catalogues/inputs.h"
#include "catalogues/kat.h"
#include "catalogues/mesthran.h"
#include "catalogues/tovdrdoc.h"
#include "core/session.h"
#include "data/dm.h"
#include "catalogues/bookingcalendar.h"
#include "ui/dialogparts.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {

QTableWidget *table(const QStringList &headers, const QString &name, QWidget *parent)
{
    // Starts with one empty row, so there is always a row to type in or select.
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
    // A cell never filled has no item and reads as empty, the same as a blank one.
    const QTableWidgetItem *it = t->item(row, col);
    return it ? it->text().trimmed() : QString();
}

QSpinBox *spin(int min, int max, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(min, max);
    return s;
}

} // namespace

TTovRec::TTovRec(QWidget *parent) : RecordEditor(parent)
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

    // Each text column names the edit to create, its TOV column and its label; makeTextInput
    // records each column and edit pair in m_texts, which showLoaded and input() walk.
    const catalogues::TextColumn texts[] = {{&barcodeEdit, "STRIHKOD", "Штрих код", 50},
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
    for (const catalogues::TextColumn &t : texts) {
        form->addWidget(catalogues::makeTextInput(t, m_texts, this), row, 0);
        form->addWidget(*t.edit, row++, 1, 1, 2);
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
    // The sum starts at 0 and stays disabled until "Сумма =" is checked (connected below).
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
    // i % 3 and i / 3 lay the six radios out in three rows of two columns: in stock, reserved and
    // rented in the first column, repair, written off and sold in the second.
    for (QRadioButton *rb : {inStockRadio, reservedRadio, rentedRadio, repairRadio, writtenOffRadio, soldRadio}) {
        ui::setAccessible(rb, rb->text());
        ol->addWidget(rb, i % 3, i / 3);
        tabOrder << rb;
        ++i;
    }
    // One-unit mode is the default; manyUnitsBox replaces oneUnitBox once applyCount sees a count
    // other than 1.
    inStockRadio->setChecked(true);
    manyUnitsBox = new QGroupBox(QStringLiteral("Доступность"), this);
    inStockEdit = new QLineEdit(manyUnitsBox);
    // In stock is never typed: applyStateCount writes the free remainder here.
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
    // The count goes into the tab order just before the first radio, so it comes before both
    // availability boxes.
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
    QVBoxLayout *right = catalogues::makePhotoColumn(this, &photoFrame, &loadPhotoButton, &deletePhotoButton);
    tabOrder << loadPhotoButton << deletePhotoButton;

    // The calendar and repairs buttons are put in front of the buttons makeButtons creates.
    QHBoxLayout *buttons = makeButtons();
    calendarButton = ui::button(QStringLiteral("Календарь занятости"), this);
    buttons->insertWidget(0, calendarButton);
    repairsButton = ui::button(QStringLiteral("Ремонт"), this);
    buttons->insertWidget(1, repairsButton);
    tabOrder << calendarButton << repairsButton << saveButton << cancelButton;

    auto *left = new QVBoxLayout;
    left->addLayout(form);
    left->addWidget(depositBox);
    auto *middle = new QVBoxLayout;
    middle->addLayout(countRow);
    middle->addWidget(oneUnitBox);
    middle->addWidget(manyUnitsBox);
    middle->addWidget(gPrices, 1);
    middle->addWidget(gDocs, 1);
    catalogues::layOutCard(this, {{left, 1}, {middle, 1}, {right, 0}}, buttons);
    resize(1000, 620);
    dialogparts::tabChain(this, tabOrder);

    connect(pickCategoryButton, &QPushButton::clicked, this, &TTovRec::pickCategory);
    connect(pickPlaceButton, &QPushButton::clicked, this, &TTovRec::pickPlace);
    connect(depositSumCheck, &QCheckBox::toggled, depositSumEdit, &QWidget::setEnabled);
    // A count change switches between the two availability boxes and rebalances; a state spinner
    // change rebalances around that spinner.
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
    // The calendar of a stored item (a new one has no bookings yet).
    connect(calendarButton, &QPushButton::clicked, this, [this] { TBookingCalendar::Execute(this, m_kod); });
    connect(repairsButton, &QPushButton::clicked, this, &TTovRec::showRepairs);
}

void TTovRec::showRepairs()
{
    // Execute returns how many units were released while the list was open; none leaves the form
    // as it is.
    const int released = TRepairList::Execute(this, m_kod, nameEdit->text());
    if (released <= 0)
        return;
    try {
        // goods reloads its counters from the database; on failure the repair spinner is left
        // unchanged.
        goods.reloadCounters();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    // The typed repair count drops by the released units, but not below 0: 3 in repair with 2
    // released gives 1. The value change runs applyStateCount, which updates the in-stock figure.
    repairSpin->setValue(std::max(0, repairSpin->value() - released));
}

int TTovRec::Execute(QWidget *parent, int kod)
{
    TTovRec w(parent);
    try {
        // A load failure is reported and returns 0 without showing the dialog.
        if (kod > 0)
            w.LoadTov(kod);
        else
            w.NewTov();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    w.startEditing();
    // Cancelling also gives 0; otherwise the result is the saved item's key.
    if (ModalRunner::exec(&w) != QDialog::Accepted)
        return 0;
    return w.Kod();
}

void TTovRec::fillKat(int selectKod)
{
    // DM->Kat is reopened each time, so categories added or renamed in TKat show up; SL_K keeps
    // the integer keys parallel to the combo entries.
    DM->Kat.open();
    categoryCombo->clear();
    SL_K.clear();
    for (int r = 0; r < DM->Kat.rowCount(); ++r) {
        categoryCombo->addItem(DM->Kat.value(r, "NAZV").toString());
        SL_K << DM->Kat.value(r, "KOD").toInt();
    }
    // indexOf gives -1 for a key not in the list, such as -1 for a null category, which leaves the
    // combo with no selection; input() then sets no category.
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
    // Same rule as fillKat: a key not in the list leaves no place selected.
    placeCombo->setCurrentIndex(static_cast<int>(SL_MH.indexOf(selectKod)));
}

void TTovRec::setPriceRows(const QVector<QPair<QString, QString>> &rows)
{
    // clearContents keeps the rows, so the row count is set afterwards. At least one row stays for
    // typing: no stored prices gives one empty row, three give three.
    extraPricesGrid->clearContents();
    extraPricesGrid->setRowCount(std::max<int>(1, static_cast<int>(rows.size())));
    for (int r = 0; r < rows.size(); ++r) {
        extraPricesGrid->setItem(r, 0, new QTableWidgetItem(rows[r].first));
        extraPricesGrid->setItem(r, 1, new QTableWidgetItem(rows[r].second));
    }
}

void TTovRec::showDocs()
{
    // The current row is remembered and clamped into the new row count: with the last of three
    // documents current, deleting it leaves two rows with row 1 current. No documents still shows
    // one empty row.
    const int current = documentsGrid->currentRow();
    documentsGrid->clearContents();
    documentsGrid->setRowCount(std::max(1, goods.DOPRAS_KOL));
    for (int r = 0; r < goods.DOPRAS_KOL; ++r)
        documentsGrid->setItem(r, 0, new QTableWidgetItem(goods.DOPRAS[r].Nazv));
    documentsGrid->setCurrentCell(std::clamp(current, 0, documentsGrid->rowCount() - 1), 0);
}

void TTovRec::NewTov()
{
    goods.startNew();
    INS = true;
    m_kod = 0;
    // A new item has no key yet, so the calendar and the repair list stay off until an item is
    // loaded.
    calendarButton->setEnabled(false);
    repairsButton->setEnabled(false);
    photoFrame->clear();
    showDocs();
    setPriceRows({});
    // -1 matches no key, so the first entry is chosen explicitly when there is one.
    fillKat(-1);
    if (categoryCombo->count() > 0)
        categoryCombo->setCurrentIndex(0);
    fillHran(-1);
    if (placeCombo->count() > 0)
        placeCombo->setCurrentIndex(0);
    // Default counters are shown with signals blocked; startEditing then applies them.
    showCounters(stock::Counters{});
    inStockRadio->setChecked(true);
    // The barcode field starts with the code goods offers for a new item.
    barcodeEdit->setText(goods.offeredBarcode());
}

void TTovRec::LoadTov(int kod)
{
    // goods.load runs first, so a DbError leaves the form, INS and m_kod as they were.
    goods.load(kod);
    INS = false;
    m_kod = kod;
    calendarButton->setEnabled(true);
    repairsButton->setEnabled(true);
    showLoaded();
    setPriceRows(goods.loadedExtraPrices());
    showDocs();
    photoFrame->setImage(goods.photo.storedImage());
}

void TTovRec::showLoaded()
{
    const QVariantMap &row = goods.loaded();
    // A null key becomes -1, which no combo entry carries.
    auto key = [&row](const char *column) {
        const QVariant v = row.value(QString::fromLatin1(column));
        return v.isNull() ? -1 : v.toInt();
    };
    fillKat(key("KODKAT"));
    fillHran(key("KODHRAN"));
    for (const auto &[column, edit] : m_texts) {
        const QVariant v = row.value(column);
        // Columns starting with CEN are prices and go through storedNumberText; input() splits the
        // columns on the same prefix.
        const bool number = column.startsWith(QLatin1String("CEN"));
        edit->setText(number ? catalogues::storedNumberText(v) : v.toString());
    }
    depositSumEdit->setText(catalogues::storedNumberText(row.value("RECZ_SUMV")));
    noteEdit->setPlainText(row.value("PRIM").toString());
    depositDocumentCheck->setChecked(row.value("RECZ_DOC").toInt() == 1);
    depositSumCheck->setChecked(row.value("RECZ_SUM").toInt() == 1);
    depositSumEdit->setEnabled(depositSumCheck->isChecked());

    // Stored values as they are; the count handling on showing brings them in line.
    const stock::Counters loaded = goods.loadedCounters();
    showCounters(loaded);
    inStockRadio->setChecked(true);
    // Only a single unit is shown with radios, its state taken from stock::singleUnitState over
    // the stored counters; any other count leaves in stock checked in the hidden box.
    if (loaded.total == 1)
        stateRadio(stock::singleUnitState(loaded))->setChecked(true);
}

void TTovRec::showCounters(const stock::Counters &counters)
{
    {
        // Signals are blocked so that neither applyCount nor applyStateCount runs on a half-filled
        // form. The range is reset first because an earlier balance may have raised the count's
        // minimum or lowered a spinner's maximum, which would clamp the stored value.
        const QSignalBlocker b(countSpin);
        countSpin->setRange(1, 10000000);
        countSpin->setValue(counters.total);
    }
    for (stock::State state : stock::CountedStates) {
        QSpinBox *s = stateSpin(state);
        const QSignalBlocker b(s);
        s->setRange(0, 100000);
        s->setValue(counters[state]);
    }
}

void TTovRec::startEditing()
{
    goods.startEditing();
    // applyCount picks the availability box for the count and rebalances, bringing the limits in
    // line with the values showCounters set.
    applyCount();
}

void TTovRec::applyCount()
{
    const bool one = countSpin->value() == 1;
    oneUnitBox->setVisible(one);
    manyUnitsBox->setVisible(!one);
    // reservedSpin is passed only to trigger a rebalance; applyStateCount maps it to
    // stock::State::Reserved.
    applyStateCount(reservedSpin);
}

void TTovRec::applyStateCount(QSpinBox *changed)
{
    // Set while balancing, because setValue and setMinimum below emit valueChanged and their
    // handlers would re-enter here. A count raised through its minimum still runs applyCount and
    // switches the box, but its rebalance returns at once.
    if (m_counting)
        return;
    m_counting = true;
    // The changed spinner is looked up among the counted states; Reserved is the fallback when
    // none matches.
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
    // In stock wins when it is checked; with no radio checked the result is also InStock.
    if (inStockRadio->isChecked())
        return stock::State::InStock;
    for (stock::State state : stock::CountedStates)
        if (stateRadio(state)->isChecked())
            return state;
    return stock::State::InStock;
}

QSpinBox *TTovRec::stateSpin(stock::State state) const
{
    // InStock has no spinner and gives nullptr; its number is only the free remainder shown in
    // inStockEdit.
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
    // Every enumerator has a case above, so this return is reached only by a value outside the
    // enum.
    return inStockRadio;
}

void TTovRec::pickCategory()
{
    // Opening the category catalogue needs its view right; without it the combo stays as it is.
    if (!Messages::CheckRight(Session::rights().GoodsCategoriesView()))
        return;
    // The current key is remembered first, and QList::value gives 0 for an index outside SL_K. The
    // list is then refilled on the chosen key, or on the remembered one when nothing was chosen
    // (kod <= 0).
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
    // Same as pickCategory, for storage places and their own view right.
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
    // The last row's day and price must both be non-blank before a new row is added after it; the
    // new row then becomes current.
    if (cell(extraPricesGrid, last, 0).isEmpty() || cell(extraPricesGrid, last, 1).isEmpty()) {
        Messages::Warning(QStringLiteral("Заполните все поля"));
        return;
    }
    extraPricesGrid->insertRow(last + 1);
    extraPricesGrid->setCurrentCell(last + 1, 0);
}

void TTovRec::deletePriceRow()
{
    // Without a current row the last one is taken. The only remaining row is emptied instead of
    // removed, keeping one row to type in.
    const int r = extraPricesGrid->currentRow() >= 0 ? extraPricesGrid->currentRow() : extraPricesGrid->rowCount() - 1;
    if (extraPricesGrid->rowCount() <= 1) {
        extraPricesGrid->clearContents();
        return;
    }
    extraPricesGrid->removeRow(r);
}

void TTovRec::addDocument()
{
    // goods decides the document limit; once it is reached the dialog does not open.
    if (!goods.canAddDocument()) {
        Messages::Warning(catalogues::GoodsItem::tooManyDocumentsText());
        return;
    }
    TTovDrDoc d(this);
    d.Clear();
    if (ModalRunner::exec(&d) != QDialog::Accepted)
        return;
    // The document goes to goods with its trimmed title; showDocs redraws the list and the new
    // last row becomes current.
    goods.addDocument(d.titleEdit->text().trimmed(), d.pathEdit->text());
    showDocs();
    documentsGrid->setCurrentCell(goods.DOPRAS_KOL - 1, 0);
}

void TTovRec::deleteDocument()
{
    if (goods.DOPRAS_KOL < 1)
        return;
    // The current row is clamped into the document range, so with no row current the first
    // document is removed.
    goods.removeDocument(std::clamp(documentsGrid->currentRow(), 0, goods.DOPRAS_KOL - 1));
    showDocs();
}

void TTovRec::openDocument()
{
    const int r = documentsGrid->currentRow();
    // No current row, or the placeholder row of an empty list, opens nothing.
    if (r < 0 || r >= goods.DOPRAS_KOL)
        return;
    catalogues::GoodsItem::FileToOpen file;
    try {
        // documentFile may throw on the database or return an error text; only a file without an
        // error reaches Desktop::openFile, and its failure is reported as no program for the file.
        file = goods.documentFile(r);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!file.error.isEmpty()) {
        Messages::Error(file.error);
        return;
    }
    if (!Desktop::openFile(file.path))
        Messages::Warning(QStringLiteral("Не удалось открыть файл: на этом компьютере нет программы для него."));
}

void TTovRec::loadPhoto()
{
    // The frame changes only when choose reports a chosen file.
    if (goods.photo.choose(this))
        photoFrame->setImage(goods.photo.chosenImage());
}

void TTovRec::deletePhoto()
{
    goods.photo.remove();
    photoFrame->clear();
}

catalogues::GoodsInput TTovRec::input() const
{
    catalogues::GoodsInput in;
    for (const auto &[column, edit] : m_texts)
        (column.startsWith(QLatin1String("CEN")) ? in.prices : in.texts).insert(column, edit->text());
    in.texts.insert(QStringLiteral("PRIM"), noteEdit->toPlainText());
    in.prices.insert(QStringLiteral("RECZ_SUMV"), depositSumEdit->text());
    // Every price row is passed as a pair of trimmed texts, empty rows included.
    for (int r = 0; r < extraPricesGrid->rowCount(); ++r)
        in.extraPrices << qMakePair(cell(extraPricesGrid, r, 0), cell(extraPricesGrid, r, 1));
    const int category = categoryCombo->currentIndex(), place = placeCombo->currentIndex();
    // An index of -1, or one outside the key list, leaves the category or place unset.
    if (category >= 0 && category < SL_K.size())
        in.category = SL_K[category];
    if (place >= 0 && place < SL_MH.size())
        in.place = SL_MH[place];
    in.depositDocument = depositDocumentCheck->isChecked();
    in.depositSum = depositSumCheck->isChecked();
    in.counters = typedCounters();
    in.singleUnit = singleUnitState();
    return in;
}

void TTovRec::showEmptyPricesAsZero()
{
    // Only the screen changes: blank price fields show 0.
    for (QLineEdit *e : {depositSumEdit, hourPriceEdit, dayPriceEdit, purchasePriceEdit, salePriceEdit})
        if (e->text().trimmed().isEmpty())
            e->setText(QStringLiteral("0"));
}

void TTovRec::saveGoods()
{
    if (!Messages::CheckRight(Session::rights().GoodsChange()))
        return;
    // Every input is read and checked before anything is written.
    const catalogues::GoodsInput in = input();
    const std::optional<catalogues::Refusal> refused = goods.refusal(in);
    // A warning refusal returns with the fields as typed; any other refusal first shows empty
    // prices as 0, then reports an error. in was read before that, so the zeros are not part of
    // what goods checked.
    if (refused && refused->warning) {
        Messages::Warning(refused->text);
        return;
    }
    showEmptyPricesAsZero();
    if (refused) {
        Messages::Error(refused->text);
        return;
    }
    const bool wasNew = goods.isNew();
    try {
        // When runSave returns false, nothing more happens and the list is not revisited; an
        // unreadable document file is reported through its own exception.
        if (!runSave([&] { return goods.save(in); }))
            return;
    } catch (const catalogues::GoodsItem::DocumentUnreadable &e) {
        Messages::Error(e.text);
        return;
    }
    // The goods list shows DM->Tovar: reopened with its filter, on the saved item.
    comeBack(DM->Tovar, recordeditor::Return::SameRowIfOpen, [wasNew] {
        if (wasNew)
            DM->Nastr.open();
    });
}
