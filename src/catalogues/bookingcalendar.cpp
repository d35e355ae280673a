/*
 * Draws the booking chart of one goods item and runs the dialog around it. TBookingCalendar holds
 * the item read by bookings::read. For the chosen range it keeps only the lines that
 * availability::holds accepts, counts the free units per day, and hands both to
 * BookingChart::show. Bars and list rows are built in one order, and m_shown maps each of them
 * back to an index in m_item->lines; openBooking needs that index. The chart caches its bar
 * rectangles per width in m_bars, and show() and resizes reset that cache. Opening an order goes
 * through a static opener installed with setOrderOpener; after it returns, the item is read again.
 */
#include "catalogues/bookingcalendar.h"

#include "core/clock.h"
#include "data/dm.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int NameWidth = 0;   // the bars start at the left edge: the list beside names them
constexpr int HeaderHeight = 22;
constexpr int RowHeight = 20;
constexpr int FreeRowHeight = 22;
constexpr int LegendHeight = 22;
constexpr int Margin = 4;

const QString PeriodFormat = QStringLiteral("dd.MM.yyyy hh:mm");

} // namespace

// ---- the chart ----

BookingChart::BookingChart(QWidget *parent) : QWidget(parent)
{
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The minimum keeps room for one booking row, the same floor that sizeHint applies to an empty
    // chart.
    setMinimumHeight(HeaderHeight + RowHeight + FreeRowHeight + LegendHeight + 2 * Margin);
    setAccessibleName(QStringLiteral("Календарь занятости"));
}

// Called for every range change; the chart itself never reads data.
void BookingChart::show(const QVector<availability::Booking> &bookings, const QVector<int> &freePerDay,
                        const QDate &first, const QDate &last, const QDateTime &now)
{
    m_bookings = bookings;
    m_free = freePerDay;
    m_first = first;
    m_last = last;
    m_now = now;
    // Resetting the cached width makes the next layoutBars rebuild even when the width and the
    // booking count happen to equal the previous ones.
    m_layoutWidth = -1;
    // The height follows the row count: for 3 bookings it is 22 + 3·20 + 22 + 22 + 2·4 = 134 px.
    setFixedHeight(sizeHint().height());
    updateGeometry();
    update();
}

QSize BookingChart::sizeHint() const
{
    // An empty chart still reserves one row, so the header, free row and legend keep their places.
    const int rows = std::max<int>(1, static_cast<int>(m_bookings.size()));
    return {720, HeaderHeight + rows * RowHeight + FreeRowHeight + LegendHeight + 2 * Margin};
}

int BookingChart::dayCount() const
{
    // The count includes both ends: 1 March to 31 March gives daysTo 30 + 1 = 31. Either date
    // invalid gives 0, and paintEvent then draws only the background.
    return m_first.isValid() && m_last.isValid() ? static_cast<int>(m_first.daysTo(m_last)) + 1 : 0;
}

double BookingChart::dayWidth() const
{
    const int n = dayCount();
    // For a width of 720 and 31 days: (720 − 0 − 8) / 31 ≈ 22.97 px per day.
    return n > 0 ? double(width() - NameWidth - 2 * Margin) / n : 0.0;
}

// The x of a moment: days by the calendar, the part of a day by its hours (a day of 23 or 25 hours included).
int BookingChart::xOf(const QDateTime &t) const
{
    // Moments before the first day clamp to the left edge and moments from the day after the last
    // on clamp to the right edge. Otherwise the x is whole days from m_first plus the elapsed
    // fraction of that day. For 06:00 on the range's third day of 24 hours: part = 0.25, x = 4 +
    // int(2.25 · w).
    const QDateTime start = Clock::dayStart(m_first);
    const QDateTime end = Clock::nextDayStart(m_last);
    if (t <= start)
        return NameWidth + Margin;
    if (t >= end)
        return width() - Margin;
    const QDate d = t.date();
    const QDateTime dayFrom = Clock::dayStart(d), dayTo = Clock::nextDayStart(d);
    // The max with 1 keeps the division defined if a day's start and next start coincide.
    const double part = double(dayFrom.msecsTo(t)) / std::max<qint64>(1, dayFrom.msecsTo(dayTo));
    return NameWidth + Margin + int((m_first.daysTo(d) + part) * dayWidth());
}

void BookingChart::layoutBars() const
{
    // The cache is reused only while both the width and the number of bookings match what it was
    // built for.
    if (m_layoutWidth == width() && m_bars.size() == m_bookings.size())
        return;
    m_layoutWidth = width();
    m_bars.clear();
    // An overdue booking is stretched to a point past the range end. xOf clamps that to the right
    // edge, so the bar runs to the edge whatever its own end is.
    const QDateTime far = Clock::nextDayStart(m_last).addDays(1);
    for (int i = 0; i < m_bookings.size(); ++i) {
        const availability::Booking &b = m_bookings[i];
        const QDateTime end = availability::overdue(b, m_now) ? far : b.to;
        // A bar is at least 3 px wide, so a very short or zero-length booking can still be seen
        // and hovered.
        const int x1 = xOf(b.from), x2 = std::max(xOf(end), x1 + 3);
        // Bar i sits in row i under the header, inset 2 px top and bottom so neighbouring rows
        // stay apart.
        m_bars << QRect(x1, Margin + HeaderHeight + i * RowHeight + 2, x2 - x1, RowHeight - 4);
    }
}

void BookingChart::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // Forces the next layoutBars to rebuild for the new width.
    m_layoutWidth = -1;
}

QColor BookingChart::barColor(const availability::Booking &b, const QDateTime &now)
{
    // Overdue is tested first, so an overdue booking is red whatever its tip. tip 2 is green and
    // anything else is blue. The legend in paintEvent repeats these colours.
    if (availability::overdue(b, now))
        return QColor(0xd3, 0x2f, 0x2f); // overdue: red
    if (b.tip == 2)
        return QColor(0x38, 0x8e, 0x3c); // on hire: green
    return QColor(0x19, 0x76, 0xd2);     // reserved: blue
}

int BookingChart::barAt(const QPoint &p) const
{
    // Laid out here as well as in paint, because tooltip and double-click events can arrive before
    // the first paint after show(). The rows never overlap, so at most one bar matches.
    layoutBars();
    for (int i = 0; i < m_bars.size(); ++i)
        if (m_bars[i].contains(p))
            return i;
    return -1;
}

QRect BookingChart::barRect(int index) const
{
    layoutBars();
    // An index outside the bars gives an empty QRect.
    return index >= 0 && index < m_bars.size() ? m_bars[index] : QRect();
}

QString BookingChart::barText(int index) const
{
    if (index < 0 || index >= m_bookings.size())
        return QString();
    const availability::Booking &b = m_bookings[index];
    // The index refers to the bookings given to show(), not to the item's lines. The first arg
    // fills %1, the multi-argument arg fills %2–%5 in order, and the last fills %6 with the unit
    // count.
    return QStringLiteral("Заказ № %1\n%2\n%3: %4 – %5\n%6 шт.")
        .arg(b.num)
        .arg(b.client, availability::stateText(b, m_now), b.from.toString(PeriodFormat), b.to.toString(PeriodFormat))
        .arg(b.count);
}

void BookingChart::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), palette().base());
    const int n = dayCount();
    if (n == 0)
        return;
    layoutBars();
    const double w = dayWidth();
    const int top = Margin + HeaderHeight;
    // This uses the same one-row floor as sizeHint, so the free row is placed where the height
    // reserved it.
    const int rowsHeight = std::max<int>(1, static_cast<int>(m_bookings.size())) * RowHeight;
    const int freeTop = top + rowsHeight;
    const QFontMetrics fm(font());

    // Days: weekends shaded, a line per day, the day of the month above (every day while they fit).
    const int labelEvery = std::max(1, int(std::ceil(fm.horizontalAdvance(QStringLiteral("00.00")) * 1.3 / w)));
    // labelEvery is the number of days one "00.00" label needs at 1.3 times its width. If that
    // text is 30 px wide and w ≈ 22.97, then ceil(39 / 22.97) = 2 and every second day gets a
    // label. At 92 days (w ≈ 7.74) it becomes every 6th day.
    for (int i = 0; i < n; ++i) {
        const QDate d = m_first.addDays(i);
        // x and x2 both come from the same double arithmetic, so each day's right edge is exactly
        // the next day's left edge.
        const int x = NameWidth + Margin + int(i * w);
        const int x2 = NameWidth + Margin + int((i + 1) * w);
        // Qt numbers Monday 1, so 6 and 7 are Saturday and Sunday.
        if (d.dayOfWeek() >= 6)
            p.fillRect(QRect(x, top, x2 - x, rowsHeight), palette().alternateBase());
        p.setPen(palette().mid().color());
        p.drawLine(x, top, x, freeTop + FreeRowHeight);
        if (i % labelEvery == 0) {
            p.setPen(palette().text().color());
            // A label shows the month when its day is among the first labelEvery days of a month,
            // or when it is the first column. So each month's first labelled day reads e.g.
            // "01.04" and the others read just "2", "4"…
            const QString label = d.day() <= labelEvery || i == 0 ? d.toString(QStringLiteral("dd.MM"))
                                                                  : QString::number(d.day());
            // A label's box spans the labelEvery days it stands for.
            p.drawText(QRect(x + 2, Margin, int(w * labelEvery), HeaderHeight), Qt::AlignVCenter | Qt::AlignLeft, label);
        }
        // The units free that day, red when none.
        const int free = i < m_free.size() ? m_free[i] : 0;
        // Days with no free units are marked even between labels, but only inside their own cell.
        // A positive count gets the wider box of its label step.
        if (i % labelEvery == 0 || free <= 0) {
            p.setPen(free <= 0 ? QColor(0xd3, 0x2f, 0x2f) : palette().text().color());
            p.drawText(QRect(x, freeTop, x2 - x + (free <= 0 ? 0 : int(w * (labelEvery - 1))), FreeRowHeight),
                       Qt::AlignCenter, QString::number(free));
        }
    }
    p.setPen(palette().mid().color());
    p.drawLine(NameWidth + Margin, freeTop, width() - Margin, freeTop);

    // The bars, each with its order number when it fits.
    for (int i = 0; i < m_bookings.size(); ++i) {
        // value() yields an empty rectangle if the cache were shorter than the bookings.
        const QRect r = m_bars.value(i);
        const QColor c = barColor(m_bookings[i], m_now);
        p.fillRect(r, c);
        const QString text = QStringLiteral("№ %1 %2").arg(m_bookings[i].num).arg(m_bookings[i].client);
        // The order text is drawn only when a bar is wider than "№ 0000"; longer text is elided to
        // the bar.
        if (fm.horizontalAdvance(QStringLiteral("№ 0000")) < r.width()) {
            p.setPen(Qt::white);
            p.drawText(r.adjusted(3, 0, -2, 0), Qt::AlignVCenter | Qt::AlignLeft,
                       fm.elidedText(text, Qt::ElideRight, r.width() - 5));
        }
    }

    // Today.
    const QDate today = m_now.date();
    // The orange line appears only when today's date lies in the range. Its x uses the current
    // time, not just the date.
    if (today >= m_first && today <= m_last) {
        const int x = xOf(m_now);
        p.setPen(QPen(QColor(0xff, 0x8f, 0x00), 2));
        p.drawLine(x, Margin, x, freeTop + FreeRowHeight);
    }

    // The legend.
    int x = NameWidth + Margin;
    const int y = freeTop + FreeRowHeight + 4;
    // These colours match barColor and the pen of today's line.
    const struct {
        QColor color;
        QString text;
    } legend[] = {{QColor(0x19, 0x76, 0xd2), QStringLiteral("Резерв")},
                  {QColor(0x38, 0x8e, 0x3c), QStringLiteral("Прокат")},
                  {QColor(0xd3, 0x2f, 0x2f), QStringLiteral("Просрочен")},
                  {QColor(0xff, 0x8f, 0x00), QStringLiteral("Сегодня")}};
    for (const auto &l : legend) {
        p.fillRect(QRect(x, y + 3, 12, 12), l.color);
        p.setPen(palette().text().color());
        p.drawText(QPoint(x + 16, y + 3 + fm.ascent()), l.text);
        // Each entry advances by its 12 px box, a 4 px gap, its text and 14 px of spacing.
        x += 16 + fm.horizontalAdvance(l.text) + 14;
    }
    p.drawText(QPoint(x, y + 3 + fm.ascent()), QStringLiteral("Внизу: свободно единиц в день"));
}

bool BookingChart::event(QEvent *e)
{
    // Tooltips are computed per bar, and the event is consumed either way. Passing the bar's
    // rectangle makes Qt hide the tip once the cursor leaves that bar.
    if (e->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(e);
        const int i = barAt(help->pos());
        if (i >= 0)
            QToolTip::showText(help->globalPos(), barText(i), this, barRect(i));
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(e);
}

void BookingChart::mouseDoubleClickEvent(QMouseEvent *e)
{
    // The emitted index is into the shown bookings; the dialog translates it through m_shown.
    const int i = barAt(e->position().toPoint());
    if (i >= 0)
        emit bookingActivated(i);
}

// ---- the window ----

TBookingCalendar::TBookingCalendar(int kodTov, QWidget *parent) : QDialog(parent), m_kodTov(kodTov)
{
    setWindowTitle(QStringLiteral("Календарь занятости"));
    rangeCombo = new QComboBox(this);
    rangeCombo->addItem(QStringLiteral("Неделя"), 7);
    rangeCombo->addItem(QStringLiteral("Месяц"), 31);
    rangeCombo->addItem(QStringLiteral("Три месяца"), 92);
    // The index is set before the signal is connected, so no setRange runs here; the default
    // m_days of 31 already matches "Месяц".
    rangeCombo->setCurrentIndex(1);
    previousButton = ui::button(QStringLiteral("Назад"), this);
    todayButton = ui::button(QStringLiteral("Сегодня"), this);
    nextButton = ui::button(QStringLiteral("Вперёд"), this);
    titleLabel = new ui::ValueLabel(QString(), this);
    chart = new BookingChart(this);
    bookingsList = new QListWidget(this);
    ui::setAccessible(bookingsList, QStringLiteral("Заказы на период"));
    closeButton = ui::button(QStringLiteral("Закрыть"), this);

    auto *bar = new QHBoxLayout;
    bar->addWidget(ui::label(QStringLiteral("Период"), rangeCombo, this));
    bar->addWidget(rangeCombo);
    bar->addWidget(previousButton);
    bar->addWidget(todayButton);
    bar->addWidget(nextButton);
    bar->addStretch();
    auto *bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(closeButton);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(titleLabel);
    lay->addLayout(bar);
    lay->addWidget(chart);
    lay->addWidget(ui::label(QStringLiteral("Заказы на период"), bookingsList, this));
    lay->addWidget(bookingsList, 1);
    lay->addLayout(bottom);
    resize(860, 480);

    // The range starts three days before today, the same as goToday for ranges longer than a week.
    // Nothing is shown until load() calls showRange.
    m_first = Clock::today().addDays(-3);
    connect(rangeCombo, &QComboBox::currentIndexChanged, this,
            [this] { setRange(rangeCombo->currentData().toInt()); });
    connect(previousButton, &QPushButton::clicked, this, [this] { moveRange(-1); });
    connect(nextButton, &QPushButton::clicked, this, [this] { moveRange(1); });
    connect(todayButton, &QPushButton::clicked, this, &TBookingCalendar::goToday);
    // A chart index beyond m_shown becomes -1, which openBooking ignores.
    connect(chart, &BookingChart::bookingActivated, this, [this](int bar) { openBooking(m_shown.value(bar, -1)); });
    connect(bookingsList, &QListWidget::itemActivated, this,
            [this](QListWidgetItem *it) { openBooking(m_shown.value(bookingsList->row(it), -1)); });
    // List row i and bar i are the same booking, because showRange builds both in one order.
    connect(bookingsList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            chart->setToolTip(chart->barText(row));
    });
    connect(closeButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TBookingCalendar::Execute(QWidget *parent, int kodTov)
{
    // A non-positive item key opens nothing and shows nothing.
    if (kodTov <= 0)
        return;
    TBookingCalendar w(kodTov, parent);
    try {
        // The dialog lives on this stack frame. A database error stops before it is shown.
        w.load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return;
    }
    if (!w.item()) {
        Messages::Warning(QStringLiteral("Товар удалён на другом рабочем месте."));
        return;
    }
    ModalRunner::exec(&w);
}

void TBookingCalendar::load()
{
    // An empty optional means the item is gone; Execute then warns instead of opening.
    m_item = bookings::read(m_kodTov);
    if (m_item) {
        const availability::ItemStock &s = m_item->stock;
        titleLabel->setText(QStringLiteral("%1 — единиц: %2, в ремонте: %3, списано: %4, продано: %5")
                                .arg(m_item->name)
                                .arg(s.count)
                                .arg(s.repair)
                                .arg(s.writtenOff)
                                .arg(s.sold));
    }
    showRange();
}

void TBookingCalendar::setRange(int days)
{
    // A non-positive day count is raised to 1, so lastDay never falls before firstDay.
    m_days = std::max(1, days);
    showRange();
}

void TBookingCalendar::moveRange(int direction)
{
    // The range moves by its whole length: a week with direction -1 starts 7 days earlier.
    m_first = m_first.addDays(direction * m_days);
    showRange();
}

void TBookingCalendar::goToday()
{
    // A week starts today; longer ranges start three days back so the recent past stays visible.
    m_first = Clock::today().addDays(m_days > 7 ? -3 : 0);
    showRange();
}

void TBookingCalendar::showRange()
{
    const QDateTime now = Clock::now();
    const QDate last = lastDay();
    // The window runs from the start of the first day to the start of the day after the last.
    // availability::holds decides which lines fall inside it.
    const QDateTime from = Clock::dayStart(m_first), to = Clock::nextDayStart(last);
    QVector<availability::Booking> shown;
    m_shown.clear();
    bookingsList->clear();
    if (m_item) {
        // m_shown and shown grow together, so position i in either refers to the same line.
        for (int i = 0; i < m_item->lines.size(); ++i)
            if (availability::holds(m_item->lines[i], from, to, now)) {
                m_shown << i;
                shown << m_item->lines[i];
            }
    }
    // With no item the free counts are empty, and the chart then shows 0 in red for every day.
    const QVector<int> free =
        m_item ? availability::freePerDay(m_item->stock, m_item->lines, m_first, last, now) : QVector<int>();
    // This must come before the list is filled, because the list tooltips below read barText from
    // the chart's new bookings.
    chart->show(shown, free, m_first, last, now);
    for (int i = 0; i < shown.size(); ++i) {
        const availability::Booking &b = shown[i];
        auto *it = new QListWidgetItem(availability::conflictText(b, now), bookingsList);
        it->setForeground(BookingChart::barColor(b, now));
        it->setToolTip(chart->barText(i));
    }
    // The back button's tooltip shows the current range's dates.
    previousButton->setToolTip(QStringLiteral("%1 – %2").arg(m_first.toString(QStringLiteral("dd.MM.yyyy")),
                                                            last.toString(QStringLiteral("dd.MM.yyyy"))));
}

namespace {
TBookingCalendar::OrderOpener &orderOpener()
{
    // A function-local static shared by every calendar window; it stays empty until setOrderOpener
    // installs one.
    static TBookingCalendar::OrderOpener opener;
    return opener;
}
} // namespace

void TBookingCalendar::setOrderOpener(OrderOpener opener)
{
    orderOpener() = std::move(opener);
}

void TBookingCalendar::openBooking(int index)
{
    // Nothing happens without an item, for an index outside its lines, or with no opener
    // installed.
    if (!m_item || index < 0 || index >= m_item->lines.size() || !orderOpener())
        return;
    // The opener receives the line's order key. The window then rereads the item, since the order
    // may have changed its bookings; a read error is reported and the window stays open.
    orderOpener()(this, m_item->lines[index].kodZak);
    try {
        load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
}
