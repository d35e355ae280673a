/*
 * Edits one goods line of an order: its operation, item, count, rental period and money, and shows
 * how many units are free over the period. Edit builds the dialog and runs it through editLine,
 * then hands back the item's name and barcode. The date and time edits and the day, hour and
 * minute spins are kept in step by periodDatesChanged and periodPartsChanged. The m_quiet flag
 * stops each side's programmatic writes from triggering the other. Each change recomputes the sum,
 * and through sumEdit's textChanged also the total, and refreshes the free-units panel, which may
 * lower the count to the bound in m_bound. saveLine checks the input, writes m_line and accepts.
 */
#include "orders/zaktov.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/orderstock.h"
#include "catalogues/bookingcalendar.h"
#include "orders/zakaz.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QButtonGroup>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace {

const QString NoGoods = QStringLiteral("Товар не выбран!");
const QString NoFreeUnits = QStringLiteral("Нет свободных единиц этого товара!");
const QString ReversedPeriod = QStringLiteral("Окончание аренды раньше её начала!");

const QString PeriodFormat = QStringLiteral("dd.MM.yyyy hh:mm");

constexpr int SpinLimit = 999999;
// The value state() returns for a sale; the operations are numbered 1 to 4 in the order reserve,
// hire, return, sale.
constexpr int SaleState = 4;

// Makes one period part spin, with the same ±SpinLimit range the order header gives its own spins.
QSpinBox *partSpin(QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(-SpinLimit, SpinLimit); // no bounds of their own: the period may be any length
    return s;
}

// Makes a read-only line edit; maxLength goes straight to ui::lineEdit.
QLineEdit *readOnly(int maxLength, QWidget *parent)
{
    QLineEdit *e = ui::lineEdit(maxLength, parent);
    e->setReadOnly(true);
    return e;
}

} // namespace

TZakTov::TZakTov(const Context &ctx, QWidget *parent)
    : LineDialog(QStringLiteral("Товар из заказа"), parent), m_ctx(ctx)
{
    using dialogparts::addField;

    // "Операция"
    auto *stateBox = new QGroupBox(QStringLiteral("Операция"), this);
    reserveRadio = new QRadioButton(QStringLiteral("Резервирование"), stateBox);
    hireRadio = new QRadioButton(QStringLiteral("Прокат"), stateBox);
    returnRadio = new QRadioButton(QStringLiteral("Возврат из проката"), stateBox);
    saleRadio = new QRadioButton(QStringLiteral("Продажа"), stateBox);
    // Button ids 1 to 4 follow the loop order below, so they are the same numbers state() returns.
    // The group is what makes the four radios exclusive.
    auto *states = new QButtonGroup(this);
    int id = 1;
    auto *stateLay = new QHBoxLayout(stateBox);
    for (QRadioButton *r : {reserveRadio, hireRadio, returnRadio, saleRadio}) {
        ui::setAccessible(r, r->text());
        states->addButton(r, id++);
        stateLay->addWidget(r);
    }

    // "Информация о товаре"
    auto *goodsBox = new QGroupBox(QStringLiteral("Информация о товаре"), this);
    barcodeEdit = readOnly(100, goodsBox);
    articleEdit = readOnly(100, goodsBox);
    nameEdit = readOnly(100, goodsBox);
    chooseGoodsButton = ui::button(QStringLiteral("Выбрать товар"), goodsBox);
    goodsInfoButton = ui::button(QStringLiteral("Инфо о товаре"), goodsBox);
    countSpin = new QSpinBox(goodsBox);
    // The lower limit of 1 means a line can never hold a count of zero.
    countSpin->setRange(1, SpinLimit);
    leftEdit = readOnly(10, goodsBox);
    // Starts at "0", the same value showLeft gives when there is no bound.
    leftEdit->setText(QStringLiteral("0"));
    auto *goodsLay = new QGridLayout(goodsBox);
    addField(goodsLay, goodsBox, 0, 0, QStringLiteral("Штрих-код"), barcodeEdit);
    goodsLay->addWidget(chooseGoodsButton, 0, 2);
    addField(goodsLay, goodsBox, 1, 0, QStringLiteral("Артикул"), articleEdit);
    goodsLay->addWidget(goodsInfoButton, 1, 2);
    addField(goodsLay, goodsBox, 2, 0, QStringLiteral("Название товара"), nameEdit, 2);
    goodsLay->addWidget(ui::label(QStringLiteral("Кол-во товаров"), countSpin, goodsBox), 3, 0);
    auto *countRow = new QHBoxLayout;
    countRow->addWidget(countSpin);
    countRow->addWidget(ui::label(QStringLiteral("Остаток на складе:"), leftEdit, goodsBox));
    countRow->addWidget(leftEdit);
    goodsLay->addLayout(countRow, 3, 1, 1, 2);

    // Period
    periodPanel = new QWidget(this);
    periodFromDate = new QDateEdit(periodPanel);
    periodFromTime = new QTimeEdit(periodPanel);
    periodToDate = new QDateEdit(periodPanel);
    periodToTime = new QTimeEdit(periodPanel);
    for (QDateEdit *d : {periodFromDate, periodToDate}) {
        d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
        d->setCalendarPopup(true);
    }
    for (QTimeEdit *t : {periodFromTime, periodToTime})
        t->setDisplayFormat(QStringLiteral("hh:mm"));
    daysSpin = partSpin(periodPanel);
    hoursSpin = partSpin(periodPanel);
    minutesSpin = partSpin(periodPanel);
    auto *periodLay = new QGridLayout(periodPanel);
    periodLay->setContentsMargins(0, 0, 0, 0);
    addField(periodLay, periodPanel, 0, 0, QStringLiteral("Аренда с"), periodFromDate);
    periodLay->addWidget(periodFromTime, 0, 2);
    addField(periodLay, periodPanel, 0, 3, QStringLiteral("по"), periodToDate);
    periodLay->addWidget(periodToTime, 0, 5);
    ui::setAccessible(periodFromTime, QStringLiteral("Аренда с, время"));
    ui::setAccessible(periodToTime, QStringLiteral("по, время"));
    addField(periodLay, periodPanel, 1, 0, QStringLiteral("Дней"), daysSpin);
    addField(periodLay, periodPanel, 1, 2, QStringLiteral("Часов"), hoursSpin);
    addField(periodLay, periodPanel, 1, 4, QStringLiteral("Минут"), minutesSpin);

    // Money
    sumEdit = ui::lineEdit(10, this);
    discountEdit = ui::lineEdit(3, this);
    totalEdit = readOnly(10, this);
    auto *moneyLay = new QHBoxLayout;
    moneyLay->addWidget(ui::label(QStringLiteral("Сумма"), sumEdit, this));
    moneyLay->addWidget(sumEdit);
    moneyLay->addWidget(ui::label(QStringLiteral("Скидка, %"), discountEdit, this));
    moneyLay->addWidget(discountEdit);
    moneyLay->addWidget(ui::label(QStringLiteral("Итого"), totalEdit, this));
    moneyLay->addWidget(totalEdit);

    // "Дополнительные сведения"
    auto *moreBox = new QGroupBox(QStringLiteral("Дополнительные сведения"), this);
    manufacturerEdit = readOnly(100, moreBox);
    colorEdit = readOnly(100, moreBox);
    sizeEdit = readOnly(100, moreBox);
    photoLabel = new QLabel(moreBox);
    photoLabel->setFixedSize(160, 200);
    photoLabel->setAlignment(Qt::AlignCenter);
    ui::setAccessible(photoLabel, QStringLiteral("Фото товара"));
    auto *moreLay = new QGridLayout(moreBox);
    auto *depositCaption = new QLabel(QStringLiteral("Рекомендованный залог:"), moreBox);
    depositLabel = new ui::ValueLabel(depositCaption->text(), moreBox);
    moreLay->addWidget(depositCaption, 0, 0);
    moreLay->addWidget(depositLabel, 0, 1);
    addField(moreLay, moreBox, 1, 0, QStringLiteral("Производитель"), manufacturerEdit);
    addField(moreLay, moreBox, 2, 0, QStringLiteral("Цвет"), colorEdit);
    addField(moreLay, moreBox, 3, 0, QStringLiteral("Размер"), sizeEdit);
    moreLay->addWidget(photoLabel, 0, 2, 4, 1);

    // "Занятость на период"
    auto *busyBox = new QGroupBox(QStringLiteral("Занятость на период"), this);
    periodFreeLabel = new ui::ValueLabel(QStringLiteral("Свободно на период"), busyBox);
    // Starts with no rows; showPeriodFree fills it. The order key of each row is stored on every
    // cell, and openConflict reads it from column 0.
    conflictsGrid = new QTableWidget(0, 5, busyBox);
    conflictsGrid->setHorizontalHeaderLabels({QStringLiteral("№ заказа"), QStringLiteral("Клиент"),
                                              QStringLiteral("Состояние"), QStringLiteral("Период"),
                                              QStringLiteral("Кол-во")});
    conflictsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    conflictsGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    conflictsGrid->setSelectionMode(QAbstractItemView::SingleSelection);
    conflictsGrid->verticalHeader()->hide();
    conflictsGrid->horizontalHeader()->setStretchLastSection(true);
    conflictsGrid->setMinimumHeight(90);
    conflictsGrid->setMaximumHeight(130);
    ui::setAccessible(conflictsGrid, QStringLiteral("Заказы, занимающие товар на период"));
    calendarButton = ui::button(QStringLiteral("Календарь занятости"), busyBox);
    auto *busyLay = new QGridLayout(busyBox);
    busyLay->addWidget(periodFreeLabel, 0, 0);
    busyLay->addWidget(calendarButton, 0, 1, Qt::AlignRight);
    busyLay->addWidget(conflictsGrid, 1, 0, 1, 2);

    // makeButtons is called before tabChain, which lists saveButton and cancelButton.
    QHBoxLayout *buttons = makeButtons();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(stateBox);
    lay->addWidget(goodsBox);
    lay->addWidget(periodPanel);
    lay->addWidget(busyBox);
    lay->addLayout(moneyLay);
    lay->addWidget(moreBox);
    lay->addLayout(buttons);

    // Read-only fields are in the chain too, so their text can still be reached from the keyboard.
    dialogparts::tabChain(this, {reserveRadio,    hireRadio,      returnRadio,    saleRadio,     barcodeEdit,
                                 chooseGoodsButton, articleEdit,  goodsInfoButton, nameEdit,     countSpin,
                                 leftEdit,        periodFromDate, periodFromTime, periodToDate,  periodToTime,
                                 daysSpin,        hoursSpin,      minutesSpin,    conflictsGrid, calendarButton,
                                 sumEdit,         discountEdit,   totalEdit,      manufacturerEdit, colorEdit,
                                 sizeEdit,        saveButton,     cancelButton});

    // idToggled fires for the button being unchecked as well as the one being checked. Reacting
    // only to checked=true runs stateChanged once per change of operation.
    connect(states, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            stateChanged();
    });
    // Edits to the moments rebuild the parts. Below, edits to the parts rebuild the end moment.
    // Both handlers return at once while m_quiet is set, which prevents a loop between them.
    for (QDateEdit *d : {periodFromDate, periodToDate})
        connect(d, &QDateEdit::dateChanged, this, &TZakTov::periodDatesChanged);
    for (QTimeEdit *t : {periodFromTime, periodToTime})
        connect(t, &QTimeEdit::timeChanged, this, &TZakTov::periodDatesChanged);
    for (QSpinBox *s : {daysSpin, hoursSpin, minutesSpin})
        connect(s, &QSpinBox::valueChanged, this, &TZakTov::periodPartsChanged);
    connect(countSpin, &QSpinBox::valueChanged, this, &TZakTov::countChanged);
    // recalcSum writes sumEdit, so each recomputed sum also refreshes the total through this
    // connection.
    connect(sumEdit, &QLineEdit::textChanged, this, &TZakTov::recalcTotal);
    connect(discountEdit, &QLineEdit::textChanged, this, &TZakTov::recalcTotal);
    connect(chooseGoodsButton, &QPushButton::clicked, this, &TZakTov::chooseGoods);
    connect(goodsInfoButton, &QPushButton::clicked, this, &TZakTov::showGoodsInfo);
    // Double-clicking a conflict row opens the order that occupies the units.
    connect(conflictsGrid, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { openConflict(row); });
    connect(calendarButton, &QPushButton::clicked, this, &TZakTov::showCalendar);
}

// The dialog lives on the stack for the one call. It returns false when editLine returns false,
// and in that case texts is left untouched. texts may be null.
bool TZakTov::Edit(QWidget *parent, rental::TTovar &line, const Context &ctx, ItemTexts *texts)
{
    TZakTov dialog(ctx, parent);
    if (!editLine(dialog, line, ctx.newLine))
        return false;
    if (texts)
        *texts = dialog.itemTexts();
    return true;
}

// ---- presets ----

void TZakTov::NewLine()
{
    // Clears everything that LoadLine or an earlier item could have left behind, so m_bound and
    // m_item are recomputed for the next item.
    INS = true;
    TVR = {};
    m_line = {};
    m_prices = {};
    m_bound.reset();
    m_item.reset();
    m_periodCheck = bookings::periodCheck();
    m_photo = QImage();
    for (QLineEdit *e : {barcodeEdit, articleEdit, nameEdit, manufacturerEdit, colorEdit, sizeEdit})
        e->clear();
    depositLabel->clear();
    photoLabel->clear();
    leftEdit->setText(QStringLiteral("0"));
    {
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        // Done quietly so countChanged does not clamp or recalculate before an item exists.
        countSpin->setValue(1);
    }
    // A new line cannot be a return: it starts as the order's operation, or as a hire on a returning order.
    returnRadio->setEnabled(false);
    setState(m_ctx.generalOperation == 3 ? 2 : m_ctx.generalOperation);
    discountEdit->setText(numbers::formatMoney(m_ctx.clientDiscount));
    // setPeriod is quiet, so the call below has to compute the parts, sum and free panel once from
    // the new moments.
    setPeriod(m_ctx.periodFrom, m_ctx.periodTo);
    periodDatesChanged();
}

void TZakTov::LoadLine(const rental::TTovar &line)
{
    // readItem comes first so m_item and m_bound exist before the stored count is passed through
    // the bound.
    INS = false;
    m_line = line;
    m_bound.reset();
    m_item.reset();
    m_periodCheck = bookings::periodCheck();
    readItem(line.KODTOV, {});
    returnRadio->setEnabled(true);
    setState(line.TIP);
    setPeriod(line.PEROT, line.PERDO);
    {
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        int count = line.ZAKCOUNT;
        if (m_bound && !m_bound->refused())
            count = m_bound->apply(count);
        countSpin->setValue(count);
    }
    // Only the discount is loaded. The sum is recomputed from the item's current prices by
    // periodDatesChanged below, not read from line.SUMPROK.
    discountEdit->setText(numbers::formatMoney(line.SKID));
    // The stored period stays as it is: the parts follow the moments, never the other way round here.
    periodDatesChanged();
    showLeft();
}

// Fills the item fields from tovRow, or from TOV when tovRow is empty. takeItem passes the
// picker's row, while LoadLine passes an empty map. m_item and m_bound are reused when already
// set: takeItem sets both before calling, and NewLine and LoadLine reset them so they are computed
// here.
void TZakTov::readItem(int kod, const QVariantMap &tovRow)
{
    QVariantMap row = tovRow;
    if (row.isEmpty()) {
        const auto rows = DM->select(QStringLiteral("select STRIHKOD, ART, NAZV, PROIZV, CVET, RAZM, KODFIL "
                                                    "from TOV where KOD=:KOD"),
                                     {{QStringLiteral("KOD"), kod}});
        if (!rows.isEmpty()) {
            // The names follow the column order of the select, so values are read by position.
            const QStringList names = {"STRIHKOD", "ART", "NAZV", "PROIZV", "CVET", "RAZM", "KODFIL"};
            for (int i = 0; i < names.size(); ++i)
                row.insert(names[i], rows.first().value(i));
        }
    }
    TVR = {};
    TVR.Kod = kod;
    const auto items = orderstock::readItems({kod});
    const rental::Item item = items.value(kod);
    m_prices = item.prices;
    TVR.CENCH = item.prices.cench;
    TVR.CEND = item.prices.cend;
    TVR.CENP = item.prices.cenp;
    // Bookings are read again only when none are held or they belong to another item.
    if (!m_item || m_item->kod != kod)
        m_item = bookings::read(kod, m_ctx.orderKey);
    if (!m_bound)
        m_bound = boundFor(kod, m_item);

    barcodeEdit->setText(row.value(QStringLiteral("STRIHKOD")).toString());
    articleEdit->setText(row.value(QStringLiteral("ART")).toString());
    nameEdit->setText(row.value(QStringLiteral("NAZV")).toString());
    manufacturerEdit->setText(row.value(QStringLiteral("PROIZV")).toString());
    colorEdit->setText(row.value(QStringLiteral("CVET")).toString());
    sizeEdit->setText(row.value(QStringLiteral("RAZM")).toString());
    // The deposit label is empty when readItems returned nothing for this code.
    depositLabel->setText(items.contains(kod) ? rental::depositLabel(item.deposit) : QString());

    m_photo = QImage();
    const QVariant kodFil = row.value(QStringLiteral("KODFIL"));
    // A missing, zero or negative file key leaves m_photo null, and so does data QImage cannot
    // decode. Either way the label is cleared below.
    if (!kodFil.isNull() && kodFil.toInt() > 0) {
        const QVariant bytes = DM->scalar(QStringLiteral("select FIL from FILEHRAN where KOD=:KOD"),
                                          {{QStringLiteral("KOD"), kodFil.toInt()}});
        m_photo = QImage::fromData(bytes.toByteArray());
    }
    if (m_photo.isNull())
        photoLabel->clear();
    else
        photoLabel->setPixmap(QPixmap::fromImage(
            m_photo.scaled(photoLabel->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

TZakTov::ItemTexts TZakTov::itemTexts() const
{
    return {nameEdit->text(), barcodeEdit->text()};
}

// ---- state and period ----

int TZakTov::state() const
{
    // Hire is the fallback when no radio is checked. For example, before the first setState,
    // state() returns 2.
    if (reserveRadio->isChecked())
        return 1;
    if (returnRadio->isChecked())
        return 3;
    if (saleRadio->isChecked())
        return SaleState;
    return 2;
}

void TZakTov::setState(int tip)
{
    // Any tip other than 1, 3 or SaleState selects hire.
    QRadioButton *r = tip == 1 ? reserveRadio : tip == 3 ? returnRadio : tip == SaleState ? saleRadio : hireRadio;
    // Checking an already checked radio emits no toggle, so stateChanged is called directly to
    // still refresh the panel, sum and free units.
    if (r->isChecked())
        stateChanged();
    else
        r->setChecked(true);
}

void TZakTov::stateChanged()
{
    // Hiding the panel for a sale keeps the widgets' values; saveLine still writes them into the
    // line.
    periodPanel->setVisible(state() != SaleState);
    recalcSum();
    showPeriodFree();
}

QDateTime TZakTov::periodStart() const
{
    return rental::compose(periodFromDate->date(), periodFromTime->time());
}

QDateTime TZakTov::periodEnd() const
{
    return rental::compose(periodToDate->date(), periodToTime->time());
}

rental::Period TZakTov::parts() const
{
    return {daysSpin->value(), hoursSpin->value(), minutesSpin->value(), true};
}

void TZakTov::setPeriod(const QDateTime &from, const QDateTime &to)
{
    // None of the four edits' change signals reach periodDatesChanged, so callers must recompute
    // the parts themselves.
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    periodFromDate->setDate(from.date());
    periodFromTime->setTime(from.time());
    periodToDate->setDate(to.date());
    periodToTime->setTime(to.time());
}

void TZakTov::setPartsQuietly(const rental::Period &p)
{
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    daysSpin->setValue(p.days);
    hoursSpin->setValue(p.hours);
    minutesSpin->setValue(p.minutes);
}

void TZakTov::periodDatesChanged()
{
    if (m_quiet)
        return;
    // The end follows the moments here: the parts are derived from start and end and written
    // quietly, so periodPartsChanged does not move the end back.
    setPartsQuietly(rental::PeriodParts(periodStart(), periodEnd()));
    recalcSum();
    showPeriodFree();
}

void TZakTov::periodPartsChanged()
{
    if (m_quiet)
        return;
    {
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        const QDateTime start = periodStart();
        if (start.isValid()) {
            const QDateTime end = rental::periodEnd(start, daysSpin->value(), hoursSpin->value(), minutesSpin->value());
            periodToDate->setDate(end.date());
            periodToTime->setTime(end.time());
        } else {
            periodToDate->setDate(periodFromDate->date());
            periodToTime->setTime(periodFromTime->time());
        }
    }
    recalcSum();
    showPeriodFree();
}

// ---- count and money ----

void TZakTov::countChanged()
{
    if (m_quiet)
        return;
    // A refused bound does not clamp the count; saveLine deals with it instead.
    if (m_bound && !m_bound->refused() && countSpin->value() > m_bound->maximum) {
        // A count typed above the free units becomes the bound.
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        countSpin->setValue(m_bound->maximum);
    }
    showLeft();
    // Recomputes the end, sum and free panel with the new count. The parts themselves are
    // unchanged, so the end stays where it was.
    periodPartsChanged();
}

void TZakTov::showLeft()
{
    // Shows 0 when no bound is known, as after NewLine.
    leftEdit->setText(QString::number(m_bound ? m_bound->left(countSpin->value()) : 0));
}

void TZakTov::recalcSum()
{
    if (m_quiet)
        return;
    // The sale flag switches the pricing. While no item is chosen (TVR.Kod is 0), the sum shown is
    // 0.
    const rental::LineMoney m = rental::lineMoney(m_prices, state() == SaleState, parts(), countSpin->value(), 0);
    sumEdit->setText(numbers::formatMoney(TVR.Kod > 0 ? m.SUMPROK : 0.0));
}

void TZakTov::recalcTotal()
{
    // For example, an empty discount while the sum is being typed leaves the total as it was.
    // Unparseable text such as "1a" in either field sets the total to "0".
    if (sumEdit->text().trimmed().isEmpty() || discountEdit->text().trimmed().isEmpty())
        return; // the total keeps its last value
    const auto sum = numbers::parseNumber(sumEdit->text());
    const auto discount = numbers::parseNumber(discountEdit->text());
    if (!sum || !discount) {
        totalEdit->setText(QStringLiteral("0"));
        return;
    }
    totalEdit->setText(numbers::formatMoney(rental::lineTotal(*sum, *discount)));
}

// ---- the goods item ----

void TZakTov::chooseGoods()
{
    if (!m_ctx.pickGoods)
        return;
    // The picker calls takeItem for each row it offers, and takeItem's bool tells it whether the
    // row was taken.
    m_ctx.pickGoods(this, [this](const pick::Row &row) { return takeItem(row); });
    // Runs whenever any item is set, including one kept from before the picker. It re-applies the
    // bound and refreshes the sum and free panel.
    if (TVR.Kod > 0)
        countChanged();
}

bool TZakTov::takeItem(const pick::Row &row)
{
    const int kod = row.value(QStringLiteral("KOD")).toInt();
    try {
        // The bookings and bound are computed into locals first, so a refused item or a database
        // error leaves the previous item and its members untouched.
        const auto item = bookings::read(kod, m_ctx.orderKey);
        const rental::CountBound bound = boundFor(kod, item);
        // boundFor uses the dialog's current operation and period, so the same item can be refused
        // under one operation and accepted under another.
        if (bound.refused()) {
            Messages::Warning(NoFreeUnits);
            return false;
        }
        // m_bound and m_item are set before readItem so it reuses them instead of reading them
        // again.
        m_bound = bound;
        m_item = item;
        readItem(kod, row);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    {
        const QScopedValueRollback<bool> quiet(m_quiet, true);
        // The count goes back to 1 quietly; the sum and free panel are then refreshed once below.
        countSpin->setValue(1);
    }
    recalcSum();
    showPeriodFree();
    return true;
}

void TZakTov::showGoodsInfo()
{
    showCard(Session::rights().GoodsView(), TVR.Kod, m_ctx.showGoods);
}

// ---- "Принять" ----

void TZakTov::saveLine()
{
    // The checks run in order: item chosen, money parsed, period order (skipped for a sale), free
    // units for operations that hold units, and then conflicts over the period. The first failure
    // returns and the dialog stays open.
    if (!mayAccept(TVR.Kod, NoGoods))
        return;
    const auto money = typedMoney(sumEdit, discountEdit, totalEdit);
    if (!money) {
        Messages::Error(BadValues);
        return;
    }
    const int tip = state();
    const QDateTime from = periodStart();
    const QDateTime to = periodEnd();
    if (tip != SaleState && !rental::PeriodParts(from, to).valid) {
        Messages::Error(ReversedPeriod);
        return;
    }
    if (rental::holdsUnits(tip) && m_bound && m_bound->refused()) {
        Messages::Warning(NoFreeUnits);
        return;
    }
    // Only reserve and hire are checked against the period. Going over asks the operator instead
    // of refusing.
    if ((tip == 1 || tip == 2) && m_item && countSpin->value() > m_periodFree.free) {
        // Taken by other orders over the period: the operator may still go on (the counters allow it).
        QStringList conflicts;
        for (const availability::Booking &b : std::as_const(m_periodFree.conflicts))
            conflicts << availability::conflictText(b, Clock::now());
        QString text = QStringLiteral("На этот период свободно единиц товара: %1 из %2, а в строке %3.")
                           .arg(qMax(0, m_periodFree.free))
                           .arg(m_periodFree.total)
                           .arg(countSpin->value());
        if (!conflicts.isEmpty())
            text += QStringLiteral("\nТовар занят в заказах:\n") + conflicts.join(QLatin1Char('\n'));
        if (!Messages::Question(text + QStringLiteral("\n\nВсё равно принять строку?"), QStringLiteral("Внимание")))
            return;
    }
    // lineToFill starts from the loaded line, so fields not set below carry over unchanged.
    rental::TTovar line = lineToFill(m_line);
    line.KODTOV = TVR.Kod;
    line.TIP = tip;
    line.PEROT = from;
    line.PERDO = to;
    line.SUMPROK = money->sum;
    line.SKID = money->discount;
    line.SUMITOG = money->total;
    line.ZAKCOUNT = countSpin->value();
    m_line = line;
    accept();
}

// ---- the units over the period ----

rental::CountBound TZakTov::boundFor(int kod, const std::optional<bookings::Item> &item) const
{
    // With the period check on, loaded bookings and a reserve or hire operation, the bound is what
    // is free over the period. Otherwise it comes from the item's unit counters, with empty units
    // when none are read, against the units on the order's other lines.
    const int tip = state();
    if (m_periodCheck && item && (tip == 1 || tip == 2)) {
        const availability::PeriodFree f =
            availability::freeOver(item->stock, item->lines, availability::ownLines(m_ctx.otherLines, kod, m_ctx.orderKey),
                                   m_ctx.orderKey, periodStart(), periodEnd(), Clock::now());
        return {f.free};
    }
    const auto units = orderstock::itemUnits(kod, m_ctx.orderKey);
    return rental::countBound(units.value_or(rental::ItemUnits{}), rental::unitsOnLines(m_ctx.otherLines, kod));
}

void TZakTov::readBookings()
{
    // Rereads bookings after another window may have changed them. On a database error the message
    // is shown, the old m_item is kept and the panel is still refreshed.
    if (TVR.Kod <= 0)
        return;
    try {
        m_item = bookings::read(TVR.Kod, m_ctx.orderKey);
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    showPeriodFree();
}

void TZakTov::showPeriodFree()
{
    // Cleared first so stale rows never stay when the item, operation or period no longer applies.
    conflictsGrid->setRowCount(0);
    const int tip = state();
    // With no item, or for a sale or a return, no free figure is computed. The label shows a dash
    // when an item is loaded and stays empty otherwise, and the calendar is enabled only for a
    // chosen item.
    if (!m_item || TVR.Kod <= 0 || tip == SaleState || tip == 3) {
        m_periodFree = {};
        periodFreeLabel->setText(m_item && TVR.Kod > 0 ? QStringLiteral("Свободно на период: —") : QString());
        calendarButton->setEnabled(TVR.Kod > 0);
        return;
    }
    calendarButton->setEnabled(true);
    const QDateTime now = Clock::now();
    m_periodFree = availability::freeOver(m_item->stock, m_item->lines,
                                          availability::ownLines(m_ctx.otherLines, TVR.Kod, m_ctx.orderKey),
                                          m_ctx.orderKey, periodStart(), periodEnd(), now);
    periodFreeLabel->setText(availability::freeText(m_periodFree));
    // The label turns red when the count is above the free figure.
    periodFreeLabel->setStyleSheet(countSpin->value() > m_periodFree.free ? QStringLiteral("color: #c62828;")
                                                                          : QString());
    conflictsGrid->setRowCount(static_cast<int>(m_periodFree.conflicts.size()));
    for (int r = 0; r < m_periodFree.conflicts.size(); ++r) {
        const availability::Booking &b = m_periodFree.conflicts[r];
        const QStringList cells = {QString::number(b.num), b.client, availability::stateText(b, now),
                                   b.from.toString(PeriodFormat) + QStringLiteral(" – ") + b.to.toString(PeriodFormat),
                                   QString::number(b.count)};
        for (int c = 0; c < cells.size(); ++c) {
            auto *it = new QTableWidgetItem(cells[c]);
            it->setData(Qt::UserRole, b.kodZak);
            conflictsGrid->setItem(r, c, it);
        }
    }
    conflictsGrid->resizeColumnsToContents();
    // With the period check on, the period's free figure replaces the counter bound. A count above
    // it is lowered quietly, so countChanged does not run and recalcSum has to be called here.
    if (m_periodCheck && (tip == 1 || tip == 2)) {
        // The period figure bounds the count instead of the counters.
        m_bound = rental::CountBound{m_periodFree.free};
        if (!m_bound->refused() && countSpin->value() > m_bound->maximum) {
            {
                const QScopedValueRollback<bool> quiet(m_quiet, true);
                countSpin->setValue(m_bound->maximum);
            }
            recalcSum();
        }
        showLeft();
    }
}

void TZakTov::openConflict(int row)
{
    // Rows are filled cell by cell, so column 0 can be missing; in that case nothing opens.
    const QTableWidgetItem *it = conflictsGrid->item(row, 0);
    if (!it)
        return;
    TZakaz::EditOrder(this, it->data(Qt::UserRole).toInt());
    // The other order may have been changed, so bookings and the free panel are read again.
    readBookings();
}

void TZakTov::showCalendar()
{
    if (TVR.Kod <= 0)
        return;
    // Bookings are reread afterwards for the same reason as in openConflict.
    TBookingCalendar::Execute(this, TVR.Kod);
    readBookings();
}
