/*
 * Runs the counter window over a counter::CounterModel, either handing out an order's reserved
 * units or taking back its units on hire. The constructor lays out the scan field, the lines grid,
 * the count and the status line. showRows gives each row spin boxes, plus a condition field on a
 * return, whose signals call the model's setters; showRow writes the model's values back with
 * signals blocked. Codes from the scan field or a ScanDetector reach the model through takeScan.
 * acceptMoves prepares the model, lets the late fee and the deposit settlement change the prepared
 * order, saves once and prints the return act; Run wraps it all in the order's lock.
 */
#include "orders/counter.h"

#include "core/clock.h"
#include "core/session.h"
#include "data/dberror.h"
#include "orders/latereturn.h"
#include "orders/orderlock.h"
#include "orders/pdfdocs.h"
#include "orders/returnactdata.h"
#include "ui/desktop.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

using counter::Mode;

namespace {
// Minutes are the finest unit shown, the same precision prepare() keeps for an order's moments.
const char *const MomentFormat = "dd.MM.yyyy hh:mm";
} // namespace

TCounter::TCounter(const ordersave::EditedOrder &order, Mode mode, QWidget *parent)
    : QDialog(parent), m_model(order, mode)
{
    const bool returning = mode == Mode::Return;
    // The caption is the mode's word from counter::modeText followed by the order number, e.g.
    // "Возврат: заказ № 125" for order 125.
    setWindowTitle(counter::modeText(mode) + QStringLiteral(": заказ № ") + QString::number(order.header.NUM));
    setObjectName(returning ? QStringLiteral("TCounterReturn") : QStringLiteral("TCounterHandOut"));
    auto *top = new QVBoxLayout(this);

    auto *client = new QLabel(QStringLiteral("Клиент: ") + order.client.NAME, this);
    ui::setAccessible(client, client->text());
    top->addWidget(client);

    auto *scanRow = new QHBoxLayout;
    scanEdit = ui::lineEdit(50, this);
    scanRow->addWidget(ui::label(QStringLiteral("Штрих-код:"), scanEdit, this));
    scanRow->addWidget(scanEdit, 1);
    moveAllButton = ui::button(QStringLiteral("Отметить всё"), this);
    scanRow->addWidget(moveAllButton);
    top->addLayout(scanRow);

    linesGrid = new QTableWidget(this);
    // The headers must follow the Column enum: the first five serve both modes, and only a return
    // adds the repair and condition columns at indexes 5 and 6.
    QStringList headers{QStringLiteral("Товар"), QStringLiteral("Штрих-код"), QStringLiteral("Период"),
                        returning ? QStringLiteral("На руках") : QStringLiteral("В резерве"),
                        returning ? QStringLiteral("Возвращено") : QStringLiteral("Выдать")};
    if (returning)
        headers << QStringLiteral("В ремонт") << QStringLiteral("Состояние");
    // The column count comes from the headers, so a hand-out grid has no DamagedColumn or
    // ConditionColumn and damagedBox() and conditionEdit() find no widget there.
    linesGrid->setColumnCount(static_cast<int>(headers.size()));
    linesGrid->setHorizontalHeaderLabels(headers);
    // The text cells are read-only; all editing goes through the cell widgets that showRows() puts
    // in.
    linesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    linesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    linesGrid->horizontalHeader()->setStretchLastSection(true);
    ui::setAccessible(linesGrid, returning ? QStringLiteral("Строки на руках") : QStringLiteral("Строки в резерве"));
    top->addWidget(linesGrid, 1);

    countLabel = new QLabel(this);
    top->addWidget(countLabel);
    statusLine = scanner::statusLine(this);
    statusLine->setWordWrap(true);
    // statusLine and statusLabel are one widget: the ValueLabel type is what scanner::reject
    // takes, the QLabel pointer is what setStatus() and status() use.
    statusLabel = statusLine;
    top->addWidget(statusLabel);

    const dialogparts::AcceptRow buttons = dialogparts::acceptRow(this);
    acceptButton = buttons.save;
    cancelButton = buttons.cancel;
    // Enter belongs to the scan field: a scanner ends every code with it, and it must never accept the window.
    for (QPushButton *b : {moveAllButton, acceptButton, cancelButton}) {
        b->setDefault(false);
        b->setAutoDefault(false);
    }
    // The return act, when the deposit is settled, opens as PDF when ticked.
    actPdfCheck = new QCheckBox(QStringLiteral("Акт возврата в PDF"), this);
    ui::setAccessible(actPdfCheck, actPdfCheck->text());
    pdfdocs::offer(actPdfCheck);
    // The act is only printed after a return's deposit settlement, so a hand-out hides the box.
    actPdfCheck->setVisible(returning);
    buttons.row->insertWidget(0, actPdfCheck);
    top->addLayout(buttons.row);

    connect(scanEdit, &QLineEdit::returnPressed, this, &TCounter::scanCode);
    connect(moveAllButton, &QPushButton::clicked, this, &TCounter::moveAll);
    connect(acceptButton, &QPushButton::clicked, this, &TCounter::acceptMoves);
    dialogparts::tabChain(this, {scanEdit, moveAllButton, linesGrid, acceptButton, cancelButton});
    // showRows() reads the moving column's header text and calls showCount(), so it runs only
    // after the grid headers and countLabel exist.
    showRows();
    // A scanner's code anywhere in the window moves a unit, whichever field has the focus.
    auto *detector = new ScanDetector(this);
    connect(detector, &ScanDetector::scanned, this, &TCounter::takeScan);
    resize(900, 480);
    scanEdit->setFocus();
}

bool TCounter::Run(QWidget *parent, int kodZak, Mode mode, bool lockHeld)
{
    // When the caller holds the lock nothing is taken and lockKod stays 0; otherwise a 0 from
    // orderlock::take means the lock was not had, and Run returns false without loading the order.
    const int lockKod = lockHeld ? 0 : orderlock::take(kodZak);
    if (!lockHeld && lockKod == 0)
        return false;
    bool saved = false;
    try {
        // A DbError from ordersave::load is caught below: saved stays false and the lock is still
        // released.
        TCounter w(ordersave::load(kodZak), mode, parent);
        // With no row in the mode's source state an information box shows instead of the window,
        // and Run returns false since nothing was saved.
        if (w.model().rows().isEmpty())
            Messages::Information(mode == Mode::HandOut ? QStringLiteral("В заказе нет товаров в резерве для выдачи.")
                                                        : QStringLiteral("В заказе нет товаров на руках для возврата."));
        else
            ModalRunner::exec(&w);
        saved = w.saved();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    // Only a lock this call took is released; a lock held by the caller stays the caller's.
    if (!lockHeld)
        orderlock::release(lockKod);
    return saved;
}

QString TCounter::status() const { return statusLabel->text(); }

QSpinBox *TCounter::movingBox(int row) const
{
    return qobject_cast<QSpinBox *>(linesGrid->cellWidget(row, MovingColumn));
}

QSpinBox *TCounter::damagedBox(int row) const
{
    // On a hand-out the grid has no such column, so no spin box comes back; showRow() tests for
    // that.
    return qobject_cast<QSpinBox *>(linesGrid->cellWidget(row, DamagedColumn));
}

QLineEdit *TCounter::conditionEdit(int row) const
{
    return qobject_cast<QLineEdit *>(linesGrid->cellWidget(row, ConditionColumn));
}

void TCounter::showRows()
{
    const auto &rows = m_model.rows();
    const bool returning = m_model.mode() == Mode::Return;
    // The grid is rebuilt from the model each time; setCellWidget replaces the editors of rows
    // that already had them.
    linesGrid->setRowCount(static_cast<int>(rows.size()));
    for (int i = 0; i < rows.size(); ++i) {
        const counter::Row &r = rows[i];
        const QString period = r.PEROT.toString(QLatin1String(MomentFormat)) + QStringLiteral(" – ")
                               + r.PERDO.toString(QLatin1String(MomentFormat));
        const QStringList texts{r.NAZV, r.STRIHKOD, period, QString::number(r.out)};
        for (int c = 0; c < texts.size(); ++c)
            linesGrid->setItem(i, c, new QTableWidgetItem(texts[c]));
        auto *moving = new QSpinBox(linesGrid);
        // The range matches setMoving(), so the box only offers counts the model accepts.
        moving->setRange(0, r.out);
        ui::setAccessible(moving, QStringLiteral("%1: %2").arg(linesGrid->horizontalHeaderItem(MovingColumn)->text(), r.NAZV));
        // The lambda keeps the row index, which names the same model row until the model's rows
        // are read again; reloadOrder() rebuilds the grid after that.
        connect(moving, &QSpinBox::valueChanged, this, [this, i](int units) { moveUnits(i, units); });
        linesGrid->setCellWidget(i, MovingColumn, moving);
        if (!returning)
            continue;
        auto *damaged = new QSpinBox(linesGrid);
        // The box allows up to the line's units, but setDamaged() caps at the units being moved; a
        // larger value is refused in the status line and showRow() sets the box back.
        damaged->setRange(0, r.out);
        ui::setAccessible(damaged, QStringLiteral("В ремонт: ") + r.NAZV);
        connect(damaged, &QSpinBox::valueChanged, this, [this, i](int units) { sendToRepair(i, units); });
        linesGrid->setCellWidget(i, DamagedColumn, damaged);
        auto *condition = ui::lineEdit(200, linesGrid);
        ui::setAccessible(condition, QStringLiteral("Состояние: ") + r.NAZV);
        connect(condition, &QLineEdit::textChanged, this,
                [this, i](const QString &text) { setStatus(m_model.setCondition(i, text)); });
        linesGrid->setCellWidget(i, ConditionColumn, condition);
    }
    linesGrid->resizeColumnsToContents();
    showCount();
}

// The row's editors as the model holds it.
void TCounter::showRow(int row)
{
    const counter::Row &r = m_model.rows()[row];
    {
        // QSignalBlocker keeps setValue from firing valueChanged, which would call moveUnits() or
        // sendToRepair() again with the value just read from the model.
        const QSignalBlocker block(movingBox(row));
        movingBox(row)->setValue(r.moving);
    }
    // Refreshed after a moving change too, since setMoving() may lower the damaged count; absent
    // on a hand-out.
    if (QSpinBox *damaged = damagedBox(row)) {
        const QSignalBlocker block(damaged);
        damaged->setValue(r.damaged);
    }
    showCount();
}

void TCounter::showCount()
{
    // Example: rows with 2 and 3 units out and 4 marked read "Отмечено: 4 из 5 шт.".
    int out = 0;
    for (const counter::Row &r : m_model.rows())
        out += r.out;
    countLabel->setText(QStringLiteral("Отмечено: %1 из %2 шт.").arg(m_model.movingUnits()).arg(out));
    ui::setAccessible(countLabel, countLabel->text());
}

void TCounter::setStatus(const QString &text)
{
    statusLabel->setText(text);
    ui::setAccessible(statusLabel, text);
}

void TCounter::moveUnits(int row, int units)
{
    // The box is reset from the model whether the change was taken or refused, so a refused count
    // snaps back to the model's value.
    setStatus(m_model.setMoving(row, units));
    showRow(row);
}

void TCounter::sendToRepair(int row, int units)
{
    setStatus(m_model.setDamaged(row, units));
    showRow(row);
}

void TCounter::scanCode()
{
    const QString code = scanEdit->text();
    // The field is emptied before the code is handled, so a refusal leaves it ready for the next
    // scan; a blank Enter does nothing and shows no message.
    scanEdit->clear();
    if (!code.trimmed().isEmpty())
        takeScan(code);
}

void TCounter::takeScan(const QString &code)
{
    try {
        // A refused scan comes back with row -1 and its reason; a DbError from the model's lookup
        // of unknown codes is reported the same way.
        const counter::CounterModel::Scan s = m_model.scan(code);
        if (s.row < 0) {
            // Refused: a short sound and the reason, no box that would swallow the next scan.
            scanner::reject(statusLine, s.text);
            return;
        }
        setStatus(s.text);
        showRow(s.row);
        linesGrid->selectRow(s.row);
    } catch (const DbError &e) {
        scanner::reject(statusLine, e.text());
    }
}

void TCounter::moveAll()
{
    m_model.moveAll();
    // Every row is refreshed, since moveAll() changes all moving counts in one go.
    for (int i = 0; i < m_model.rows().size(); ++i)
        showRow(i);
    setStatus(QString());
}

void TCounter::acceptMoves()
{
    // Without the right to change orders nothing is checked or written and the window stays open.
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    if (m_model.movingUnits() == 0) {
        setStatus(QStringLiteral("Ничего не отмечено."));
        return;
    }
    ordersave::SaveResult result;
    std::optional<settlement::Figures> settled;
    QVector<counter::ReturnedLine> returned;
    // One moment serves prepare() and the return act; prepare() keeps it to the minute for the
    // order.
    const QDateTime moment = Clock::now();
    try {
        // The moved lines first, then what is charged for a late return and the deposit settled, all in one save.
        m_model.prepare(moment);
        // Read straight after prepare(), before the late fee and the settlement change the
        // prepared order; empty on a hand-out.
        returned = m_model.returnedLines();
        // The clerk backing out of the late-fee dialog leaves the window open with its marks; the
        // next "Принять" prepares again from the loaded order, so nothing of this attempt carries
        // over.
        if (!chargeLateReturn())
            return;
        // Any settlement is booked into the model's prepared order, so it goes out in the same
        // save as the moved lines.
        settled = settleDeposit();
        ui::BusyCursor busy;
        result = m_model.save(Session::user().fio);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        // When the error comes from a change made elsewhere, the window rereads the order and its
        // marks are dropped; for other errors the marks stay for another try.
        if (e.elsewhere())
            reloadOrder();
        return;
    }
    // Set before the act is printed, so a failed act does not hide that the save happened and
    // Run() still returns true.
    m_saved = true;
    if (!result.notice().isEmpty())
        Messages::Information(result.notice());
    if (settled)
        printReturnAct(*settled, returned, moment);
    accept();
}

void TCounter::reloadOrder()
{
    try {
        // Rereads by the key of the order as loaded; a failed read closes the window, since the
        // rows could not be shown as stored.
        m_model.reload(ordersave::load(m_model.loaded().header.KOD));
    } catch (const DbError &e) {
        Messages::Error(e.text());
        reject();
        return;
    }
    showRows();
    setStatus(QStringLiteral("Заказ загружен заново: отметьте единицы ещё раз."));
}

bool TCounter::chargeLateReturn()
{
    // counter::lateReturns works from the prepared model; no overdue line means nothing to charge
    // and the save goes on.
    const QVector<latefees::OverdueLine> late = counter::lateReturns(m_model);
    if (late.isEmpty())
        return true;
    // prepare() gives every returned line the same end moment, so the first line's returned moment
    // stands for the whole return.
    TLateReturn dialog(m_model.order(), late, m_model.returnedLines().first().returned, this);
    return ModalRunner::exec(&dialog) == QDialog::Accepted;
}

std::optional<settlement::Figures> TCounter::settleDeposit()
{
    if (m_model.mode() != Mode::Return)
        return std::nullopt;
    // Worked out on the prepared order, after the late-return dialog had its turn on it.
    const settlement::Figures figures = settlement::compute(m_model.order());
    if (!figures.allReturned || !figures.settles())
        return std::nullopt;
    const QString question = QStringLiteral("Весь товар возвращён.\n%1\n\nРассчитаться по залогу?")
                                 .arg(settlement::text(figures));
    // A No to the question, or a failed apply, leaves the deposit as it was, and no act is
    // printed.
    if (!Messages::Question(question, Messages::appCaption(), Messages::Buttons::YesNo)
        || !settlement::apply(m_model.order(), figures, Clock::now()))
        return std::nullopt;
    return figures;
}

void TCounter::printReturnAct(const settlement::Figures &figures, const QVector<counter::ReturnedLine> &returned,
                              const QDateTime &moment)
{
    try {
        const QString path = returnactdata::print(m_model.order(), figures, moment,
                                                  counter::conditionsByKey(m_model, returned));
        // When ticked, the act goes through pdfdocs::open; otherwise the desktop opens the file,
        // with a warning naming the path when it cannot.
        if (actPdfCheck->isChecked())
            pdfdocs::open(this, {path});
        else if (!Desktop::openFile(path))
            Messages::Warning(QStringLiteral("Не удалось открыть акт возврата: ") + path);
    } catch (const DbError &e) {
        // The save is done by now, so any failure to fill the act is only a warning and the window
        // still closes.
        Messages::Warning(QStringLiteral("Расчёт сохранён, но акт возврата не заполнен: ") + e.text());
    } catch (const std::exception &e) {
        Messages::Warning(QStringLiteral("Расчёт сохранён, но акт возврата не заполнен: ")
                          + QString::fromLocal8Bit(e.what()));
    }
}
