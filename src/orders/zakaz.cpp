// The order editor window: shows its OrderEditor and passes it what the operator types and answers; the controls
// are built in zakazlayout.cpp.
#include "orders/zakaz.h"
#include "orders/pdfdocs.h"
#include "orders/sentletterview.h"

#include "catalogues/klient.h"
#include "catalogues/tov.h"
#include "catalogues/tovrec.h"
#include "catalogues/usl.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dberror.h"
#include "orders/counter.h"
#include "orders/oplata.h"
#include "orders/orderlock.h"
#include "orders/printzakaz.h"
#include "orders/zaktov.h"
#include "orders/zakusl.h"
#include "ui/messages.h"
#include "ui/scanner.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

using rental::TKASSA;
using rental::TTovar;
using rental::TUslug;

namespace {

// Title of every question this window asks through Messages::Question, in ask and in runCounter.
const QString Attention = QStringLiteral("Внимание");
const QString DateTimeFormat = QStringLiteral("dd.MM.yyyy hh:mm");

// Turns a line's TIP into its state text by position: 1 gives "Резерв" and 3 gives names[2],
// "Возврат". Any value outside 1..4 gives an empty cell rather than an out-of-range index.
QString stateName(int tip)
{
    static const QStringList names{QStringLiteral("Резерв"), QStringLiteral("Прокат"), QStringLiteral("Возврат"),
                                   QStringLiteral("Продажа")};
    return tip >= 1 && tip <= 4 ? names[tip - 1] : QString();
}

QString money(double v) { return numbers::formatMoney(v); }

// The value is written with QString::number, so a discount of 5 reads "…: 5 %" and 2.5 reads "…:
// 2.5 %".
QString discountText(double skidval)
{
    return QStringLiteral("Индивидуальная скидка клиента: ") + QString::number(skidval) + QStringLiteral(" %");
}

// Rows 0..n-1 of the grid from the entries; an empty grid keeps one empty row.
template <typename Entries, typename Cells>
void fillGrid(QTableWidget *grid, const Entries &entries, Cells cells)
{
    // The current row is taken before clearContents, so the redraw keeps the operator's selection
    // where the entries still reach it.
    const int keep = grid->currentRow();
    // clearContents deletes the items but keeps the row count; setRowCount then trims or extends
    // the grid to the new size.
    grid->clearContents();
    grid->setRowCount(std::max<int>(1, int(entries.size())));
    for (int r = 0; r < entries.size(); ++r) {
        // When a row's list is shorter than the column count, the remaining cells of that row stay
        // empty.
        const QStringList texts = cells(entries[r]);
        for (int c = 0; c < texts.size(); ++c)
            grid->setItem(r, c, new QTableWidgetItem(texts[c]));
    }
    // Clamped into the new size: row 4 of a grid that now holds 3 entries becomes row 2. With no
    // entries the grid has its one empty row, so the selection goes to row 0.
    grid->setCurrentCell(std::clamp(keep, 0, grid->rowCount() - 1), 0);
}

} // namespace

TZakaz::TZakaz(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Заказ"));
    setObjectName(QStringLiteral("Zakaz"));
    // The controls are added from the top down, so their order here is their order on screen, with
    // the scanner's status line last.
    auto *top = new QVBoxLayout(this);
    buildHeader(top);
    buildClient(top);
    buildTabs(top);
    buildFooter(top);
    scanStatus = scanner::statusLine(this);
    top->addWidget(scanStatus);
    // Signals are connected only after the build* calls have created every widget they name.
    connectSignals();
    // Fills the client block from the editor's starting order. OpenNew does not redraw it, so a
    // new order shows what is set here.
    showClient();
    // Installed last, so a scan's keys reach it before the grids' own keys (Enter edits a line).
    scanDetector = new ScanDetector(this);
    connect(scanDetector, &ScanDetector::scanned, this, &TZakaz::scanGoods);
}

void TZakaz::connectSignals()
{
    // Parallel to the radio list below: reserve, hire, return and sale become 1..4, the same
    // numbering that showHeader and generalOperation use.
    const int tips[] = {1, 2, 3, 4};
    int i = 0;
    for (QRadioButton *r : {reserveRadio, hireRadio, returnRadio, saleRadio}) {
        const int tip = tips[i++];
        // clicked is emitted only by the operator. The setChecked calls in showHeader therefore
        // never start changeAllStatus.
        connect(r, &QRadioButton::clicked, this, [this, tip] { changeAllStatus(tip); });
    }
    // A changed date or time recomputes the day, hour and minute spins. A changed spin recomputes
    // the end instead, and m_quiet stops each handler from feeding the other.
    for (QDateEdit *d : {periodFromDate, periodToDate})
        connect(d, &QDateEdit::dateChanged, this, &TZakaz::periodDatesChanged);
    for (QTimeEdit *t : {periodFromTime, periodToTime})
        connect(t, &QTimeEdit::timeChanged, this, &TZakaz::periodDatesChanged);
    for (QSpinBox *s : {daysSpin, hoursSpin, minutesSpin})
        connect(s, &QSpinBox::valueChanged, this, &TZakaz::periodPartsChanged);
    connect(applyToAllButton, &QPushButton::clicked, this, &TZakaz::applyPeriodToAll);
    connect(chooseClientButton, &QPushButton::clicked, this, &TZakaz::chooseClient);
    connect(clientInfoButton, &QPushButton::clicked, this, &TZakaz::showClientInfo);
    connect(addGoodsButton, &QPushButton::clicked, this, &TZakaz::addGoods);
    connect(editGoodsButton, &QPushButton::clicked, this, &TZakaz::editGoods);
    connect(deleteGoodsButton, &QPushButton::clicked, this, &TZakaz::deleteGoods);
    connect(goodsGrid, &QTableWidget::cellDoubleClicked, this, &TZakaz::editGoods);
    // The menu is a child of the grid, so Qt deletes it together with the grid.
    goodsGridMenu = new QMenu(goodsGrid);
    connect(goodsGridMenu->addAction(QStringLiteral("Товарный чек")), &QAction::triggered, this,
            [this] { printGoodsReceipt(); });
    QAction *receiptPdf = goodsGridMenu->addAction(QStringLiteral("Товарный чек (PDF)"));
    connect(receiptPdf, &QAction::triggered, this, [this] { printGoodsReceipt(true); });
    pdfdocs::offer(receiptPdf);
    goodsGridMenu->setToolTipsVisible(true);
    goodsGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    // The requested point is in viewport coordinates, so it is mapped through the viewport rather
    // than through the grid with its header.
    connect(goodsGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint &p) { goodsGridMenu->popup(goodsGrid->viewport()->mapToGlobal(p)); });
    connect(addServiceButton, &QPushButton::clicked, this, &TZakaz::addService);
    connect(editServiceButton, &QPushButton::clicked, this, &TZakaz::editService);
    connect(deleteServiceButton, &QPushButton::clicked, this, &TZakaz::deleteService);
    connect(servicesGrid, &QTableWidget::cellDoubleClicked, this, &TZakaz::editService);
    connect(addPaymentButton, &QPushButton::clicked, this, &TZakaz::addPayment);
    connect(editPaymentButton, &QPushButton::clicked, this, &TZakaz::editPayment);
    connect(deletePaymentButton, &QPushButton::clicked, this, &TZakaz::deletePayment);
    connect(paymentsGrid, &QTableWidget::cellDoubleClicked, this, &TZakaz::editPayment);
    // A header click hands the column to the editor, which keeps the column and direction that
    // SortRefresh later reuses.
    connect(paymentsGrid->horizontalHeader(), &QHeaderView::sectionClicked, this, &TZakaz::sortPayments);
    connect(payButton, &QPushButton::clicked, this, &TZakaz::pay);
    connect(saveButton, &QPushButton::clicked, this, &TZakaz::saveOrder);
    connect(handOutButton, &QPushButton::clicked, this, &TZakaz::handOutGoods);
    connect(returnButton, &QPushButton::clicked, this, &TZakaz::returnGoods);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

// Insert and Delete on a grid add and delete; Enter edits the selected entry.
bool TZakaz::eventFilter(QObject *watched, QEvent *event)
{
    // Only key presses are looked at; every other event gets the dialog's default filtering.
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    // Member-function pointers let a single loop serve all three grids with their own add, edit
    // and delete.
    struct Actions {
        QTableWidget *grid;
        void (TZakaz::*add)();
        void (TZakaz::*edit)();
        void (TZakaz::*del)();
    };
    const Actions all[] = {{goodsGrid, &TZakaz::addGoods, &TZakaz::editGoods, &TZakaz::deleteGoods},
                           {servicesGrid, &TZakaz::addService, &TZakaz::editService, &TZakaz::deleteService},
                           {paymentsGrid, &TZakaz::addPayment, &TZakaz::editPayment, &TZakaz::deletePayment}};
    for (const Actions &a : all) {
        if (watched != a.grid)
            continue;
        if (key == Qt::Key_Insert)
            (this->*a.add)();
        else if (key == Qt::Key_Delete)
            (this->*a.del)();
        else if (key == Qt::Key_Return || key == Qt::Key_Enter)
            (this->*a.edit)();
        else
            break;
        // A handled key is consumed, so the grid does not also act on it, for example by opening
        // an in-cell editor on Enter.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// ---- opening ----

int TZakaz::NewOrder(QWidget *parent)
{
    // The window lives on the stack. When OpenNew throws, the error is shown and 0 is returned
    // without ever showing the window.
    TZakaz w(parent);
    try {
        w.OpenNew();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return 0;
    }
    w.run();
    // Only a save made in this window or by the counter counts; the key comes from the editor.
    return w.saved() ? w.savedKey() : 0;
}


bool TZakaz::EditOrder(QWidget *parent, int kodZak)
{
    // A zero lock key means the lock was not taken, and the order is not opened.
    const int lockKod = orderlock::take(kodZak);
    if (lockKod == 0)
        return false;
    bool saved = false;
    {
        TZakaz w(parent);
        try {
            w.OpenOrder(ordersave::load(kodZak));
            w.run();
            saved = w.saved();
        } catch (const DbError &e) {
            Messages::Error(e.text());
        }
    }
    orderlock::release(lockKod);
    return saved;
}

void TZakaz::OpenNew()
{
    m_editor.openNew();
    // KZ stays 0 and Loaded stays false until run, so a click on an operation radio does not act
    // on the lines yet.
    KZ = 0;
    CalcNow = false;
    Loaded = false;
    // Return from hire cannot be chosen for a new order; OpenOrder enables it again.
    returnRadio->setEnabled(false);
    showHeader();
    showGoods();
    showServices();
    showPayments();
}

void TZakaz::OpenOrder(const ordersave::EditedOrder &loaded)
{
    // CalcNow is held true while the fields are filled, so a period change made by the filling
    // does not show applyToAllButton.
    m_editor.open(loaded);
    KZ = order.header.KOD;
    CalcNow = true;
    returnRadio->setEnabled(true);
    // The archive check is shown only for an order stored as archived, where ARCH is 1.
    archiveCheck->setVisible(order.header.ARCH == 1);
    showHeader();
    showClient();
    // The totals come from the stored SUMITOG and SUMOST and are not recomputed until the first
    // CalcSum.
    totalEdit->setText(money(order.header.SUMITOG));
    toPayEdit->setText(money(order.header.SUMOST));
    showDeposits();
    showGoods();
    showServices();
    showPayments();
    sentLetters->load(KZ);
    CalcNow = false;
}

int TZakaz::run()
{
    // Loaded is set before the modal loop, so from here on the operation radios and "apply to all"
    // act on the lines.
    Loaded = true;
    // The payments start in their default order on each showing; SortRefresh then sorts them and
    // redraws the grid.
    m_editor.resetPaymentsSort();
    SortRefresh();
    // Returns the modal result from ModalRunner::exec.
    return ModalRunner::exec(this);
}

void TZakaz::showHeader()
{
    const ordersave::Header &h = order.header;
    numberEdit->setText(QString::number(h.NUM));
    orderDate->setDate(h.DAT.date());
    orderTime->setTime(h.DAT.time());
    QRadioButton *ops[] = {reserveRadio, hireRadio, returnRadio, saleRadio};
    // A TIP outside 1..4 leaves the radios as they already were.
    if (h.TIP >= 1 && h.TIP <= 4)
        ops[h.TIP - 1]->setChecked(true);
    archiveCheck->setChecked(h.ARCH == 1);
    // Written quietly, so loading the header neither recomputes the end nor shows
    // applyToAllButton.
    setPeriodQuietly(h.PEROT, h.PERDO);
}

void TZakaz::showClient()
{
    const ordersave::Client &c = order.client;
    cardEdit->setText(c.KARTA);
    nameEdit->setText(c.NAME);
    addressEdit->setText(c.ADR);
    phoneEdit->setText(c.MOBTEL);
    discountLabel->setText(discountText(c.SKIDVAL));
    blacklistLabel->setVisible(c.BLACKLIST != 0);
}

// Both deposit states use 1 for taken and 2 for returned; form() maps the radios back the same
// way, with 0 when neither is checked.
void TZakaz::showDeposits()
{
    const ordersave::Header &h = order.header;
    depositTakenRadio->setChecked(h.ZALDENSOST == 1);
    depositReturnedRadio->setChecked(h.ZALDENSOST == 2);
    depositSumEdit->setText(numbers::moneyText(h.ZALSUM));
    itemDepositTakenRadio->setChecked(h.ZALDOCSOST == 1);
    itemDepositReturnedRadio->setChecked(h.ZALDOCSOST == 2);
    itemDepositEdit->setText(h.ZAL);
    itemDepositNoteEdit->setText(h.ZALPRIM);
}

void TZakaz::showGoods()
{
    fillGrid(goodsGrid, order.order.goods, [this](const TTovar &l) {
        // Names and barcodes come from the editor's goods texts, keyed by KODTOV; a missing key
        // gives default, empty texts.
        const ordersave::GoodsText t = order.goods.value(l.KODTOV);
        return QStringList{t.NAZV, t.STRIHKOD, l.PEROT.toString(DateTimeFormat), l.PERDO.toString(DateTimeFormat),
                           QString::number(l.ZAKCOUNT), QString::number(l.SKID), money(l.SUMITOG),
                           stateName(l.TIP)};
    });
}

void TZakaz::showServices()
{
    fillGrid(servicesGrid, order.order.services, [this](const TUslug &u) {
        return QStringList{u.DAT.toString(DateTimeFormat), order.services.value(u.KODUSL), QString::number(u.KOL),
                           QString::number(u.SKID), money(u.SUMITOG), u.PRIM};
    });
}

void TZakaz::showPayments()
{
    fillGrid(paymentsGrid, order.order.cash, [](const TKASSA &k) {
        // Payments show their date only, while goods and services use the date and time format.
        return QStringList{k.DAT.toString(QStringLiteral("dd.MM.yyyy")), k.NAZN, cashKindName(k.TIP), money(k.SUMMA),
                           k.PRIM};
    });
}

void TZakaz::printGoodsReceipt(bool asPdf)
{
    const int row = goodsGrid->currentRow();
    // With no goods the grid still shows one empty row, or nothing may be selected; both cases
    // print nothing.
    if (row < 0 || row >= int(order.order.goods.size()))
        return;
    const TTovar &l = order.order.goods[row];
    const ordersave::GoodsText t = order.goods.value(l.KODTOV);
    // The receipt uses the date and client name as the window shows them now, saved or not,
    // together with the line's own state TIP.
    TfmPrintZakaz::PrintGoodsReceipt({orderDate->date(), nameEdit->text(), t.NAZV, t.STRIHKOD, l.ZAKCOUNT, l.SUMITOG},
                                     l.TIP, asPdf, this);
}

// ---- header period ----

QDateTime TZakaz::periodStart() const { return rental::compose(periodFromDate->date(), periodFromTime->time()); }
QDateTime TZakaz::periodEnd() const { return rental::compose(periodToDate->date(), periodToTime->time()); }

void TZakaz::setPeriodQuietly(const QDateTime &from, const QDateTime &to)
{
    // The setters below emit dateChanged, timeChanged and valueChanged. With m_quiet set,
    // periodDatesChanged and periodPartsChanged return at once.
    m_quiet = true;
    periodFromDate->setDate(from.date());
    // Seconds are dropped, so 10:15:42 is shown as 10:15. The spins below are then computed from
    // the trimmed times.
    periodFromTime->setTime(QTime(from.time().hour(), from.time().minute()));
    periodToDate->setDate(to.date());
    periodToTime->setTime(QTime(to.time().hour(), to.time().minute()));
    const rental::Period p = rental::PeriodParts(periodStart(), periodEnd());
    daysSpin->setValue(p.days);
    hoursSpin->setValue(p.hours);
    minutesSpin->setValue(p.minutes);
    m_quiet = false;
}

void TZakaz::periodDatesChanged()
{
    if (m_quiet)
        return;
    // Reads the edits back through setPeriodQuietly only to recompute the spins from them; the
    // dates themselves stay as typed.
    setPeriodQuietly(periodStart(), periodEnd());
    // The button appears only for changes the operator made, not while CalcSum writes the period
    // taken from the lines.
    if (!CalcNow)
        applyToAllButton->show();
}

void TZakaz::periodPartsChanged()
{
    if (m_quiet)
        return;
    const QDateTime start = periodStart();
    // Quiet while the end is written, so the date and time handlers do not recompute the spins the
    // operator is still editing.
    m_quiet = true;
    if (start.isValid()) {
        // The end is the start plus the spins' days, hours and minutes. Seconds are dropped as in
        // setPeriodQuietly.
        const QDateTime end = rental::periodEnd(start, daysSpin->value(), hoursSpin->value(), minutesSpin->value());
        periodToDate->setDate(end.date());
        periodToTime->setTime(QTime(end.time().hour(), end.time().minute()));
    } else {
        // When the start is invalid, the end is simply set equal to it.
        periodToDate->setDate(periodFromDate->date());
        periodToTime->setTime(periodFromTime->time());
    }
    m_quiet = false;
    if (!CalcNow)
        applyToAllButton->show();
}

// ---- totals and sorting ----

void TZakaz::CalcSum()
{
    // The editor computes the footer: the period taken from the lines, the deposit caption, and
    // the total and amount to pay as text.
    const OrderEditor::Footer f = m_editor.footer();
    CalcNow = true;
    setPeriodQuietly(f.periodStart, f.periodEnd);
    CalcNow = false;
    depositGroup->setTitle(f.depositCaption);
    totalEdit->setText(f.total);
    toPayEdit->setText(f.toPay);
    // The discount refresh runs after the fields are shown, on every recalculation.
    m_editor.refreshClientDiscount();
}

void TZakaz::sortPayments(int column)
{
    m_editor.sortPayments(column);
    showPayments();
}

void TZakaz::SortRefresh()
{
    m_editor.sortCash();
    showPayments();
}

// ---- client ----

void TZakaz::chooseClient()
{
    // takeClient is handed to the client list to receive the chosen row.
    TKlient::Execute(this, QStringLiteral("Zakaz"), [this](const pick::Row &row) { return takeClient(row); });
}

bool TZakaz::takeClient(const pick::Row &row)
{
    // Each field is read from the row by its column name. The client's key and its shown fields go
    // to the editor in a single call.
    m_editor.setClient(row.value(QStringLiteral("KOD")).toInt(),
                       {row.value(QStringLiteral("KARTA")).toString(), row.value(QStringLiteral("NAME")).toString(),
                        row.value(QStringLiteral("ADR")).toString(), row.value(QStringLiteral("MOBTEL")).toString(),
                        row.value(QStringLiteral("SKIDVAL")).toDouble(), row.value(QStringLiteral("BLACKLIST")).toInt()});
    showClient();
    // Every row is taken, so the choice is always accepted.
    return true;
}

void TZakaz::showClientInfo()
{
    // Without the SK right, Messages::CheckRight decides what happens, and nothing opens.
    if (!Messages::CheckRight(Session::rights().SK != 0))
        return;
    // Only a chosen client has a positive key; an order without a client opens nothing.
    if (order.KLNT.Kod > 0)
        TKlient::EditClient(this, order.KLNT.Kod);
}

// ---- lines ----

int TZakaz::currentRow(QTableWidget *grid, int count) const
{
    // Returns -1 only when there are no entries. Otherwise the row is clamped, so with no
    // selection (row -1) Edit and Delete act on entry 0, and row 5 of 3 entries becomes 2.
    if (count == 0)
        return -1;
    return std::clamp(grid->currentRow(), 0, count - 1);
}

int TZakaz::generalOperation() const
{
    if (reserveRadio->isChecked())
        return 1;
    if (returnRadio->isChecked())
        return 3;
    if (saleRadio->isChecked())
        return 4;
    // Hire is the fallback when no other radio is checked.
    return 2;
}

// The goods-line dialog on the line at index (-1: a new line); an accepted line goes into the order.
void TZakaz::editGoodsLine(int index)
{
    // The dialog edits a copy, so a cancelled dialog leaves the order untouched.
    TTovar line = index >= 0 ? order.order.goods[index] : TTovar{};
    TZakTov::Context ctx;
    ctx.orderKey = order.header.KOD;
    // The dialog sees every other line of the order, but not the one being edited.
    ctx.otherLines = order.order.goods;
    if (index >= 0)
        ctx.otherLines.removeAt(index);
    ctx.generalOperation = generalOperation();
    ctx.periodFrom = periodStart();
    ctx.periodTo = periodEnd();
    ctx.clientDiscount = order.KLNT.Skidka;
    ctx.newLine = index < 0;
    // The goods and service pickers and viewers are passed in as callbacks, so the line dialog
    // works through them rather than calling those windows itself.
    ctx.pickGoods = [](QWidget *p, pick::Receiver r) { return TTov::Execute(p, "Zakaz", TTov::AskReserved(r)); };
    ctx.showGoods = [](QWidget *p, int kod) { TTovRec::Execute(p, kod); };
    TZakTov::ItemTexts texts;
    if (!TZakTov::Edit(this, line, ctx, &texts))
        return;
    m_editor.putGoodsLine(index, line, texts.NAZV, texts.STRIHKOD);
    showGoods();
    // A new line is selected by moving to the last row of the grid.
    if (index < 0)
        goodsGrid->setCurrentCell(int(order.order.goods.size()) - 1, 0);
    CalcSum();
}

void TZakaz::addGoods()
{
    // The editor decides whether a line may be added, and answers the operator when it may not.
    if (m_editor.mayAdd(OrderEditor::Entries::Goods))
        editGoodsLine(-1);
}

void TZakaz::scanGoods(const QString &code)
{
    // The editor applies the scanned code with the current operation and period, and reports
    // whether it took it, which line it took it into, and a message.
    const OrderEditor::Scan scan = m_editor.scanGoods(code, generalOperation(), periodStart(), periodEnd());
    if (!scan.taken) {
        scanner::reject(scanStatus, scan.text);
        return;
    }
    scanner::report(scanStatus, scan.text);
    showGoods();
    // The line the scan added or raised is selected.
    goodsGrid->setCurrentCell(scan.line, 0);
    CalcSum();
}

void TZakaz::editGoods()
{
    const int row = currentRow(goodsGrid, int(order.order.goods.size()));
    if (row >= 0)
        editGoodsLine(row);
}

void TZakaz::deleteEntry(OrderEditor::Entries kind, QTableWidget *grid)
{
    using E = OrderEditor::Entries;
    // The entry count of the chosen list; currentRow checks the grid's selection against it.
    const qsizetype count = kind == E::Goods ? order.order.goods.size()
                            : kind == E::Services ? order.order.services.size() : order.order.cash.size();
    const int row = currentRow(grid, int(count));
    if (row < 0)
        return;
    m_editor.removeEntry(kind, row);
    (this->*(kind == E::Goods ? &TZakaz::showGoods : kind == E::Services ? &TZakaz::showServices
                                                                        : &TZakaz::showPayments))();
    CalcSum();
}

void TZakaz::deleteGoods() { deleteEntry(OrderEditor::Entries::Goods, goodsGrid); }

TZakUsl::Context TZakaz::serviceContext(bool newLine) const
{
    TZakUsl::Context ctx;
    // The service dialog gets the client's discount and its own pickers; unlike goods lines, it
    // gets no period and no other lines.
    ctx.clientDiscount = order.KLNT.Skidka;
    ctx.newLine = newLine;
    ctx.pickService = [](QWidget *p, pick::Receiver r) { return TUsl::Execute(p, "Main", r); };
    ctx.showService = [](QWidget *p, int kod) { TUsl::EditService(p, kod); };
    return ctx;
}

// The service-line dialog on the line at index (-1: a new line); an accepted line goes into the order.
void TZakaz::editServiceLine(int index)
{
    TUslug line = index >= 0 ? order.order.services[index] : TUslug{};
    QString name;
    if (!TZakUsl::Edit(this, line, serviceContext(index < 0), &name))
        return;
    // index -1 means the editor adds a new line; any other index replaces that line.
    m_editor.putServiceLine(index, line, name);
    showServices();
    if (index < 0)
        servicesGrid->setCurrentCell(int(order.order.services.size()) - 1, 0);
    CalcSum();
}

void TZakaz::addService()
{
    if (m_editor.mayAdd(OrderEditor::Entries::Services))
        editServiceLine(-1);
}

void TZakaz::editService()
{
    const int row = currentRow(servicesGrid, int(order.order.services.size()));
    if (row >= 0)
        editServiceLine(row);
}

void TZakaz::deleteService() { deleteEntry(OrderEditor::Entries::Services, servicesGrid); }

// ---- payments ----

int TZakaz::runCash(int preset, int entry)
{
    TOplata::OrderContext ctx;
    ctx.kodZak = order.header.KOD;
    // The cash window gets the number, date, client name and amounts as text, as the window shows
    // them now.
    ctx.num = numberEdit->text();
    ctx.date = orderDate->date();
    ctx.klntKod = order.KLNT.Kod;
    ctx.klntName = nameEdit->text();
    ctx.toPay = toPayEdit->text();
    ctx.depositSum = depositSumEdit->text();
    const int result =
        TOplata::ExecuteOrder(this, static_cast<TOplata::Preset>(preset), order.order.cash, ctx, entry);
    if (result == QDialog::Accepted) {
        // After an accepted entry the totals are recomputed, and the payments are sorted again so
        // the entry lands in its sorted place.
        CalcSum();
        SortRefresh();
    }
    return result;
}

void TZakaz::addPayment()
{
    if (m_editor.mayAdd(OrderEditor::Entries::Payments))
        runCash(int(TOplata::Preset::Add));
}

void TZakaz::pay()
{
    if (m_editor.mayAdd(OrderEditor::Entries::Payments))
        runCash(int(TOplata::Preset::Pay));
}

void TZakaz::editPayment()
{
    const int row = currentRow(paymentsGrid, int(order.order.cash.size()));
    if (row >= 0)
        runCash(int(TOplata::Preset::Edit), row);
}

void TZakaz::deletePayment() { deleteEntry(OrderEditor::Entries::Payments, paymentsGrid); }

// ---- order-wide operations ----

void TZakaz::changeAllStatus(int tip)
{
    // Ignored until run has set Loaded, and while reopenAfterCounter reloads.
    if (!Loaded)
        return;
    const OrderEditor::Change change = m_editor.changeAllStatus(tip);
    // Nothing means no change at all. Done also redraws the goods, and any other result only
    // recomputes the footer.
    if (change == OrderEditor::Change::Nothing)
        return;
    if (change == OrderEditor::Change::Done)
        showGoods();
    CalcSum();
}

void TZakaz::applyPeriodToAll()
{
    // The button stays visible unless the editor reports Done.
    if (!Loaded || m_editor.applyPeriodToAll(periodStart(), periodEnd()) != OrderEditor::Change::Done)
        return;
    showGoods();
    CalcSum();
    applyToAllButton->hide();
}

// ---- saving ----

OrderEditor::Form TZakaz::form() const
{
    // The deposit state is 1 for taken, 2 for returned and 0 for neither, matching the numbers
    // showDeposits reads.
    auto state = [](const QRadioButton *taken, const QRadioButton *returned) {
        return taken->isChecked() ? 1 : (returned->isChecked() ? 2 : 0);
    };
    OrderEditor::Form f;
    f.number = numberEdit->text();
    f.date = orderDate->date();
    f.time = orderTime->time();
    f.operation = generalOperation();
    f.archived = archiveCheck->isChecked();
    f.periodFrom = periodStart();
    f.periodTo = periodEnd();
    f.total = totalEdit->text();
    f.toPay = toPayEdit->text();
    f.depositState = state(depositTakenRadio, depositReturnedRadio);
    f.deposit = depositSumEdit->text();
    f.itemDepositState = state(itemDepositTakenRadio, itemDepositReturnedRadio);
    f.itemDeposit = itemDepositEdit->text();
    f.itemDepositNote = itemDepositNoteEdit->text();
    return f;
}

void TZakaz::saveOrder()
{
    // The window closes only when the editor's checks, questions and save all succeed; otherwise
    // it stays open with its changes.
    if (m_editor.save(form()))
        accept();
}

// The OrderEditor::Operator hooks route the editor's questions and messages to Messages.
bool TZakaz::ask(const QString &question) { return Messages::Question(question, Attention); }
void TZakaz::warn(const QString &text) { Messages::Warning(text); }
void TZakaz::error(const QString &text) { Messages::Error(text); }
void TZakaz::inform(const QString &text) { Messages::Information(text); }

bool TZakaz::bookCash(OrderEditor::CashStep step)
{
    // The array is indexed by the step's integer value, so its order must follow the order of
    // OrderEditor::CashStep.
    static const TOplata::Preset presets[] = {TOplata::Preset::PayAtSave, TOplata::Preset::DepositReceived,
                                              TOplata::Preset::DepositReturned};
    // A step counts as booked only when the cash window was accepted.
    return runCash(int(presets[int(step)])) == QDialog::Accepted;
}

namespace {
// Opens the counter on the editor's stored order; true when it saved.
bool runCounter(TZakaz *editor, counter::Mode mode)
{
    // The counter works on the stored order, so a new order must be saved first.
    if (editor->order.isNew()) {
        Messages::Information(QStringLiteral("Сначала сохраните заказ."));
        return false;
    }
    // When the order has changes since it was loaded, the operator must agree to give them up,
    // because the reload afterwards replaces them.
    if (!counter::unchanged(editor->order)
        && !Messages::Question(QStringLiteral("Изменения заказа в этом окне не сохранены и будут отменены.\r\n"
                                              "Продолжить?"),
                               Attention))
        return false;
    // The window itself is the counter's parent, and the stored key tells the counter which order
    // to use.
    return TCounter::Run(editor, editor->order.header.KOD, mode, true);
}
} // namespace

void TZakaz::handOutGoods()
{
    if (runCounter(this, counter::Mode::HandOut))
        reopenAfterCounter();
}

void TZakaz::returnGoods()
{
    if (runCounter(this, counter::Mode::Return))
        reopenAfterCounter();
}

void TZakaz::reopenAfterCounter()
{
    // The counter's save counts as this window's save, so NewOrder and EditOrder report it even
    // after "Отмена".
    m_counterSaved = true;
    try {
        // Shown as at opening: the general operation and the period do not act on the lines meanwhile.
        Loaded = false;
        // The order is reloaded by its stored key, since the counter changed it in the database.
        OpenOrder(ordersave::load(order.header.KOD));
        Loaded = true;
        // The payments are sorted by the remembered column again, as run does on showing.
        SortRefresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}
