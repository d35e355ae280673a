#pragma once
#include "core/rental.h"
#include "orders/linedialog.h"
#include "ui/pickbar.h"

#include <QTime>
#include <functional>

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QWidget;

// "Услуга из заказа": one additional service of the order open in the order editor — which service, when, at
// which unit price, how many, with which discount, and a note. The dialog edits a copy; the line changes only on
// "Принять".
class TZakUsl : public LineDialog {
    Q_OBJECT
public:
    // What the order editor hands the dialog.
    struct Context {
        double clientDiscount = 0;  // KLNT.Skidka, the discount of a new line
        bool newLine = true;
        // The services catalogue in its "Main" pick mode, e.g.
        //   [](QWidget *p, pick::Receiver r) { return TUsl::Execute(p, "Main", r); }
        // (the catalogues link this library, so the editor passes the catalogue in).
        std::function<int(QWidget *, pick::Receiver)> pickService;
        // "Инфо об услуге": the service card, e.g. TUsl::EditService(p, kod).
        std::function<void(QWidget *, int)> showService;
    };

    explicit TZakUsl(const Context &ctx, QWidget *parent = nullptr);

    // Prepares the dialog for the context (a new line, or `line`), runs it modally and, on "Принять", writes the
    // dialog's values into `line` and the service's name into *name. A database error while preparing is shown
    // and nothing opens. True when the line was accepted.
    static bool Edit(QWidget *parent, rental::TUslug &line, const Context &ctx, QString *name = nullptr);

    // Presets (LoadLine throws DbError): a new line (date now, count 1, the client's discount), or `line`.
    void NewLine();
    void LoadLine(const rental::TUslug &line);
    // The line as accepted (meaningful after saveLine() accepted the dialog).
    const rental::TUslug &line() const { return m_line; }

    int KodUsl = 0; // USL.KOD of the chosen service, 0 = none

    QLineEdit *nameEdit;            // "Название услуги"
    QPushButton *chooseServiceButton; // "Выбрать услугу"
    QPushButton *serviceInfoButton;   // "Инфо об услуге"
    QDateEdit *serviceDate;         // "Дата"
    QLineEdit *priceEdit;           // "Цена"
    QSpinBox *countSpin;            // "Кол-во"
    QLineEdit *sumEdit;             // "Сумма" (count x price, not editable)
    QLineEdit *discountEdit;        // "Скидка,%"
    QLineEdit *totalEdit;           // "Итого" (editable: a total typed by hand is kept)
    QPlainTextEdit *noteEdit;       // "Примечание"

    // "Выбрать услугу": the services catalogue; the chosen service gives the name and the price.
    void chooseService();
    // The catalogue's receiver.
    bool takeService(const pick::Row &row);
    // "Инфо об услуге".
    void showServiceInfo();
    // "Принять": checks, writes the line, closes.
    void saveLine() override;

private:
    // Sum and total from the price, count and discount; a price or discount that is no number is reported and
    // the sums keep their last values.
    void recalc();

    Context m_ctx;
    rental::TUslug m_line;
    QTime m_time;          // the time of day of the line's moment, which the date field does not show
    bool m_quiet = false;  // the dialog itself sets the fields: no recalculation
};
