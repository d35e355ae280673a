#pragma once
#include <functional>
#include "data/bookings.h"
#include "ui/widgets.h"

#include <QDialog>
#include <QRect>
#include <optional>

class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;

// The strips of a booking calendar: a row per booked line over a range of days, the days along the top, today
// marked, the units free per day along the bottom, a legend. It paints from what it is given and never reads the
// database; hovering a bar shows its order, client and period, a double click asks for its order.
class BookingChart : public QWidget {
    Q_OBJECT
public:
    explicit BookingChart(QWidget *parent = nullptr);

    // The bookings to show over the days first..last, the units free on each of those days, and now.
    void show(const QVector<availability::Booking> &bookings, const QVector<int> &freePerDay, const QDate &first,
              const QDate &last, const QDateTime &now);
    // The index (into the given bookings) of the bar at a point, -1 for none.
    int barAt(const QPoint &p) const;
    // Where a booking's bar is drawn (empty when it is outside the range).
    QRect barRect(int index) const;
    // The text of a bar's tooltip: order, client, state and period.
    QString barText(int index) const;
    // The colour of a booking's bar (by its state; overdue hires have their own).
    static QColor barColor(const availability::Booking &b, const QDateTime &now);

    QSize sizeHint() const override;

signals:
    void bookingActivated(int index);

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    // The bars laid out for the present width (again after a resize, shown or not).
    void layoutBars() const;
    int dayCount() const;
    double dayWidth() const;
    int xOf(const QDateTime &t) const;

    QVector<availability::Booking> m_bookings;
    QVector<int> m_free;
    mutable QVector<QRect> m_bars;
    mutable int m_layoutWidth = -1;
    QDate m_first, m_last;
    QDateTime m_now;
};

// "Календарь занятости": the bookings of one goods item over a week, a month or three months. The item and its
// open lines are read once when the window opens (one query) and again only after an order was opened from it;
// changing the range, moving through it and hovering never query.
class TBookingCalendar : public QDialog {
    Q_OBJECT
public:
    TBookingCalendar(int kodTov, QWidget *parent = nullptr);

    // Reads the item and its lines, shows the window modally. A database error is shown and nothing opens.
    static void Execute(QWidget *parent, int kodTov);

    // Reads the item and its open lines (one query) and shows them. Throws DbError.
    void load();
    // The range: 7, 31 or 92 days from its first day.
    void setRange(int days);
    void moveRange(int direction); // -1 back, +1 forward by the range's length
    void goToday();
    // Opens the order of booking `index` in the order editor, then reads the bookings again.
    void openBooking(int index);

    // How a booking's order is opened: the order editor lives in a library above this one, so the program
    // installs it (app::installWindowHooks). Without one a booking opens nothing.
    using OrderOpener = std::function<void(QWidget *parent, int kodZak)>;
    static void setOrderOpener(OrderOpener opener);

    const std::optional<bookings::Item> &item() const { return m_item; }
    QDate firstDay() const { return m_first; }
    QDate lastDay() const { return m_first.addDays(m_days - 1); }

    QComboBox *rangeCombo;       // "Период": Неделя / Месяц / Три месяца
    QPushButton *previousButton; // "Назад"
    QPushButton *todayButton;    // "Сегодня"
    QPushButton *nextButton;     // "Вперёд"
    ui::ValueLabel *titleLabel;  // the item's name and its units
    BookingChart *chart;
    QListWidget *bookingsList;   // every bar of the range as a list item: order, client, state, period
    QPushButton *closeButton;    // "Закрыть"

private:
    void showRange();

    int m_kodTov;
    int m_days = 31;
    QDate m_first;
    std::optional<bookings::Item> m_item;
    QVector<int> m_shown; // indexes into m_item->lines of the bars and list rows shown
};
