/*
 * The order editor's dialog for one additional service of an order: it builds the form, presets it
 * from a new or stored line, keeps sum and total in step with price, count and discount, and on
 * acceptance writes a checked copy of the fields into m_line. Edit creates the dialog and passes
 * it to editLine with ctx.newLine; the caller's line and the name are filled only when that
 * reports acceptance. The presets and recalc share m_quiet: while the dialog fills its own fields,
 * the textChanged signals recompute nothing, so a total stored by hand survives loading.
 */
#include "orders/zakusl.h"

#include "catalogues/inputs.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Shown through mayAccept in saveLine while KodUsl is still 0, i.e. no service has been picked.
const QString NoService = QStringLiteral("Услуга не выбрана!");
// The length limit placed on noteEdit in the constructor.
constexpr int NoteLength = 200; // ZAKUSL.PRIM

} // namespace

TZakUsl::TZakUsl(const Context &ctx, QWidget *parent)
    : LineDialog(QStringLiteral("Услуга из заказа"), parent), m_ctx(ctx)
{
    nameEdit = ui::lineEdit(100, this);
    nameEdit->setReadOnly(true);
    chooseServiceButton = ui::button(QStringLiteral("Выбрать услугу"), this);
    serviceInfoButton = ui::button(QStringLiteral("Инфо об услуге"), this);
    serviceDate = new QDateEdit(this);
    serviceDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    serviceDate->setCalendarPopup(true);
    priceEdit = ui::lineEdit(10, this);
    countSpin = new QSpinBox(this);
    // The minimum of 1 means a line always counts at least one unit, so the spin box can never
    // give a zero count to the sum.
    countSpin->setRange(1, 999999);
    sumEdit = ui::lineEdit(10, this);
    // Read-only because recalc always overwrites it from price times count; it still takes part in
    // the tab chain.
    sumEdit->setReadOnly(true);
    discountEdit = ui::lineEdit(3, this);
    totalEdit = ui::lineEdit(10, this);
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setTabChangesFocus(true);
    noteEdit->setMaximumHeight(90);

    using dialogparts::addField;
    auto *grid = new QGridLayout;
    addField(grid, this, 0, 0, QStringLiteral("Название услуги"), nameEdit, 3);
    auto *serviceButtons = new QHBoxLayout;
    serviceButtons->addWidget(chooseServiceButton);
    serviceButtons->addWidget(serviceInfoButton);
    serviceButtons->addStretch();
    grid->addLayout(serviceButtons, 1, 1, 1, 3);
    addField(grid, this, 2, 0, QStringLiteral("Дата"), serviceDate);
    addField(grid, this, 3, 0, QStringLiteral("Цена"), priceEdit);
    addField(grid, this, 3, 2, QStringLiteral("Кол-во"), countSpin);
    addField(grid, this, 4, 0, QStringLiteral("Сумма"), sumEdit);
    addField(grid, this, 4, 2, QStringLiteral("Скидка,%"), discountEdit);
    addField(grid, this, 5, 0, QStringLiteral("Итого"), totalEdit);
    addField(grid, this, 6, 0, QStringLiteral("Примечание"), noteEdit, 3);
    QHBoxLayout *buttons = makeButtons();

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(grid);
    lay->addLayout(buttons);

    dialogparts::tabChain(this, {nameEdit, chooseServiceButton, serviceInfoButton, serviceDate, priceEdit, countSpin,
                                 sumEdit, discountEdit, totalEdit, noteEdit, saveButton, cancelButton});

    // totalEdit is deliberately not connected, so a total typed by hand stays until price, count
    // or discount change. sumEdit's own signal also reaches recalc, but recalc's m_quiet guard
    // stops that from recursing.
    for (QLineEdit *e : {priceEdit, sumEdit, discountEdit})
        connect(e, &QLineEdit::textChanged, this, &TZakUsl::recalc);
    connect(countSpin, &QSpinBox::valueChanged, this, &TZakUsl::recalc);
    catalogues::limitLength(noteEdit, NoteLength);
    connect(chooseServiceButton, &QPushButton::clicked, this, &TZakUsl::chooseService);
    connect(serviceInfoButton, &QPushButton::clicked, this, &TZakUsl::showServiceInfo);
}

// Returns false both on "Отмена" and when preparing the dialog fails; *name is written only after
// acceptance, so a cancelled edit leaves the caller's name untouched.
bool TZakUsl::Edit(QWidget *parent, rental::TUslug &line, const Context &ctx, QString *name)
{
    TZakUsl dialog(ctx, parent);
    if (!editLine(dialog, line, ctx.newLine))
        return false;
    if (name)
        *name = dialog.nameEdit->text();
    return true;
}

void TZakUsl::NewLine()
{
    INS = true;
    KodUsl = 0;
    m_line = {};
    // The moment is taken once here; m_time keeps its time of day because serviceDate shows only
    // the date, and saveLine reuses that time when the date changes.
    m_line.DAT = Clock::now();
    m_time = m_line.DAT.time();
    // Restored when the function returns, so none of the field writes below triggers recalc.
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    nameEdit->clear();
    serviceDate->setDate(m_line.DAT.date());
    // As the recalculation leaves an empty line: no price is 0, no sum is 0, the total stays empty.
    priceEdit->setText(QStringLiteral("0"));
    countSpin->setValue(1);
    sumEdit->setText(QStringLiteral("0"));
    discountEdit->setText(numbers::formatMoney(m_ctx.clientDiscount));
    totalEdit->clear();
    noteEdit->clear();
}

void TZakUsl::LoadLine(const rental::TUslug &line)
{
    INS = false;
    m_line = line;
    KodUsl = line.KODUSL;
    m_time = line.DAT.time();
    // Runs before any field is touched, so a DbError thrown here leaves the form as the
    // constructor built it.
    const QVariant name = DM->scalar(QStringLiteral("select NAZV from USL where KOD=:KOD"),
                                     {{QStringLiteral("KOD"), line.KODUSL}});
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    nameEdit->setText(name.toString());
    serviceDate->setDate(line.DAT.date());
    priceEdit->setText(numbers::formatMoney(line.CENA));
    countSpin->setValue(line.KOL);
    sumEdit->setText(numbers::formatMoney(line.SUMUSL));
    discountEdit->setText(numbers::formatMoney(line.SKID));
    // Last, so that a total typed by hand shows as it was stored.
    totalEdit->setText(numbers::formatMoney(line.SUMITOG));
    noteEdit->setPlainText(line.PRIM);
}

// Works as a slot for every price, count, sum and discount change, and directly after a catalogue
// pick.
void TZakUsl::recalc()
{
    // Both the presets and the setText calls below emit textChanged; this guard keeps those echoes
    // from recomputing.
    if (m_quiet)
        return;
    const QScopedValueRollback<bool> quiet(m_quiet, true);
    // An erased price or discount counts as zero rather than an error, and the field shows the 0
    // it counts.
    if (priceEdit->text().isEmpty())
        priceEdit->setText(QStringLiteral("0"));
    if (discountEdit->text().isEmpty())
        discountEdit->setText(QStringLiteral("0"));
    const auto price = numbers::parseNumber(priceEdit->text());
    const auto discount = numbers::parseNumber(discountEdit->text());
    // The "0" put in above stays even when the other field is rejected; sum and total are written
    // only when both parse.
    if (!price || !discount) {
        Messages::Error(BadValues);
        return;
    }
    const double sum = rental::lineSum(*price, countSpin->value());
    sumEdit->setText(numbers::formatMoney(sum));
    totalEdit->setText(numbers::formatMoney(rental::lineTotal(sum, *discount)));
}

void TZakUsl::chooseService()
{
    // Without a catalogue in the context the button does nothing.
    if (m_ctx.pickService)
        m_ctx.pickService(this, [this](const pick::Row &row) { return takeService(row); });
}

bool TZakUsl::takeService(const pick::Row &row)
{
    KodUsl = row.value(QStringLiteral("KOD")).toInt();
    nameEdit->setText(row.value(QStringLiteral("NAZV")).toString());
    priceEdit->setText(numbers::formatMoney(row.value(QStringLiteral("CENA")).toDouble()));
    recalc(); // also when the price text stays the same
    return true;
}

void TZakUsl::showServiceInfo()
{
    showCard(Session::rights().ServicesView(), KodUsl, m_ctx.showService);
}

// The checks run in order: a chosen service, then the price, then sum, discount and total. Any
// failure shows a message and leaves the dialog open with m_line unchanged.
void TZakUsl::saveLine()
{
    if (!mayAccept(KodUsl, NoService))
        return;
    const auto price = amount(priceEdit);
    const auto money = typedMoney(sumEdit, discountEdit, totalEdit);
    if (!price || !money) {
        Messages::Error(BadValues);
        return;
    }
    rental::TUslug line = lineToFill(m_line);
    line.KODUSL = KodUsl;
    // An unchanged date keeps the line's moment exactly; another day takes the same time of day.
    if (!line.DAT.isValid() || line.DAT.date() != serviceDate->date())
        line.DAT = rental::compose(serviceDate->date(), m_time.isValid() ? m_time : QTime(0, 0));
    line.CENA = *price;
    line.KOL = countSpin->value();
    line.SUMUSL = money->sum;
    line.SKID = money->discount;
    line.SUMITOG = money->total;
    line.PRIM = noteEdit->toPlainText();
    // m_line is replaced only here, so line() reflects the form only after acceptance.
    m_line = line;
    accept();
}
