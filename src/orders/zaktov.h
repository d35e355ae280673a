#pragma once
#include "core/availability.h"
#include "core/rental.h"
#include "data/bookings.h"
#include "orders/linedialog.h"
#include "ui/pickbar.h"
#include "ui/widgets.h"

#include <QImage>
#include <functional>
#include <optional>

class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;
class QTimeEdit;
class QWidget;

// "Товар из заказа": one goods line of the order open in the order editor — which item, how many units, in which
// state, for which period, at which price and discount. The dialog edits a copy; the line changes only on
// "Принять".
class TZakTov : public LineDialog {
    Q_OBJECT
public:
    // What the order editor hands the dialog.
    struct Context {
        int orderKey = 0;                    // ZAKAZ.KOD of the order, 0 for an order not stored yet
        QVector<rental::TTovar> otherLines;  // the order's other goods lines as held in memory
        int generalOperation = 2;            // the header's "Общая операция", 1..4
        QDateTime periodFrom, periodTo;      // the header's period, the start of a new line
        double clientDiscount = 0;           // KLNT.Skidka, the discount of a new line
        bool newLine = true;
        // The goods catalogue in its "Zakaz" pick mode with the reserved-item question, e.g.
        //   [](QWidget *p, pick::Receiver r) { return TTov::Execute(p, "Zakaz", TTov::AskReserved(r)); }
        // (the catalogues link this library, so the editor passes the catalogue in).
        std::function<int(QWidget *, pick::Receiver)> pickGoods;
        // "Инфо о товаре": the goods editor on the item, e.g. TTovRec::Execute(p, kod).
        std::function<void(QWidget *, int)> showGoods;
    };

    // The chosen item and its prices as read when it was chosen.
    struct TTVR {
        int Kod = 0; // TOV.KOD, 0 = none chosen
        double CENCH = 0, CEND = 0, CENP = 0;
    };

    // Texts of the chosen item the editor's grid shows beside the line.
    struct ItemTexts {
        QString NAZV;
        QString STRIHKOD;
    };

    explicit TZakTov(const Context &ctx, QWidget *parent = nullptr);

    // Prepares the dialog for the context (a new line, or `line`), runs it modally and, on "Принять", writes the
    // dialog's values into `line` and the item's texts into *texts. A database error while preparing is shown and
    // nothing opens. True when the line was accepted.
    static bool Edit(QWidget *parent, rental::TTovar &line, const Context &ctx, ItemTexts *texts = nullptr);

    // Presets (throw DbError): a new line from the order's header, or an existing line with its item.
    void NewLine();
    void LoadLine(const rental::TTovar &line);
    // The line as accepted (meaningful after saveLine() accepted the dialog).
    const rental::TTovar &line() const { return m_line; }
    ItemTexts itemTexts() const;
    // The count's upper bound from the free units of the chosen item (none before an item is chosen).
    std::optional<rental::CountBound> bound() const { return m_bound; }
    const QImage &photo() const { return m_photo; }
    // The units free over the dialog's period beside the other orders' lines and this order's other lines (none
    // before an item is chosen).
    const availability::PeriodFree &periodFree() const { return m_periodFree; }

    TTVR TVR;

    // "Операция"
    QRadioButton *reserveRadio;   // "Резервирование"
    QRadioButton *hireRadio;      // "Прокат"
    QRadioButton *returnRadio;    // "Возврат из проката"
    QRadioButton *saleRadio;      // "Продажа"
    // "Информация о товаре"
    QLineEdit *barcodeEdit;       // "Штрих-код"
    QLineEdit *articleEdit;       // "Артикул"
    QLineEdit *nameEdit;          // "Название товара"
    QPushButton *chooseGoodsButton; // "Выбрать товар"
    QPushButton *goodsInfoButton;   // "Инфо о товаре"
    QSpinBox *countSpin;          // "Кол-во товаров"
    QLineEdit *leftEdit;          // "Остаток на складе:"
    // money
    QLineEdit *sumEdit;           // "Сумма"
    QLineEdit *discountEdit;      // "Скидка, %"
    QLineEdit *totalEdit;         // "Итого"
    // "Дополнительные сведения"
    ui::ValueLabel *depositLabel; // "Рекомендованный залог:" text
    QLineEdit *manufacturerEdit;  // "Производитель"
    QLineEdit *colorEdit;         // "Цвет"
    QLineEdit *sizeEdit;          // "Размер"
    QLabel *photoLabel;           // the item's photo
    // period
    QWidget *periodPanel;
    QDateEdit *periodFromDate;    // "Аренда с"
    QTimeEdit *periodFromTime;
    QDateEdit *periodToDate;      // "по"
    QTimeEdit *periodToTime;
    QSpinBox *daysSpin;           // "Дней"
    QSpinBox *hoursSpin;          // "Часов"
    QSpinBox *minutesSpin;        // "Минут"
    // "Занятость на период"
    ui::ValueLabel *periodFreeLabel; // "Свободно на период: N из M"
    QTableWidget *conflictsGrid;  // the other orders' lines holding units over the period; double click opens one
    QPushButton *calendarButton;  // "Календарь занятости"

    // The state chosen by the radio buttons, 1..4.
    int state() const;
    void setState(int tip);

    // "Выбрать товар": the goods catalogue; the chosen item fills the dialog (takeItem), then the count rule.
    void chooseGoods();
    // The catalogue's receiver: refuses an item with no free unit (the catalogue stays open), else takes it.
    bool takeItem(const pick::Row &row);
    // "Инфо о товаре".
    void showGoodsInfo();
    // "Принять": checks, writes the line, closes.
    void saveLine() override;
    // A double click on a conflict: that order in the order editor (under the open-order lock), then the bookings
    // read again.
    void openConflict(int row);
    // "Календарь занятости" of the chosen item.
    void showCalendar();

private:
    void periodDatesChanged();
    void periodPartsChanged();
    void stateChanged();
    void countChanged();
    void showLeft();
    void recalcSum();
    void recalcTotal();
    // Reads prices, free units, texts, deposit and photo of item kod (one row of TOV given or read).
    void readItem(int kod, const QVariantMap &tovRow);
    // The chosen item's stored bookings (one query) and the free figure over the period.
    void readBookings();
    void showPeriodFree();
    // The count's bound by the counters, or by the units free over the period when the shop checks by period.
    rental::CountBound boundFor(int kod, const std::optional<bookings::Item> &item) const;
    void setPeriod(const QDateTime &from, const QDateTime &to);
    void setPartsQuietly(const rental::Period &p);
    rental::Period parts() const;
    QDateTime periodStart() const;
    QDateTime periodEnd() const;

    Context m_ctx;
    rental::TTovar m_line;
    rental::Prices m_prices;
    std::optional<rental::CountBound> m_bound;
    std::optional<bookings::Item> m_item;
    availability::PeriodFree m_periodFree;
    bool m_periodCheck = false; // "Проверять свободные единицы по периоду"
    QImage m_photo;
    bool m_quiet = false; // the dialog itself sets the period fields: their rules do not run
};
