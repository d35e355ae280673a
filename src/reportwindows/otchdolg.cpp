/*
 * Lists the orders whose rounded SUMOST is not zero or whose deposit cash sum is positive, narrows
 * them by client name, and acts on the current row. The constructor attaches the calculated fields
 * through Define before any read, then adds the client filter and the action buttons. find runs
 * Open inside read with the client text. openPayment presets a TOplata window from the row's
 * BALANS and BALZAL and reads the report again afterwards. letterValues fills a letter with the
 * client, the remaining sum and the company data of the order's client.
 */
#include "reportwindows/otchdolg.h"

#include "catalogues/klient.h"
#include "core/config.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "orders/oplata.h"
#include "ui/datagrid.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QComboBox>
#include <QGroupBox>
#include <cmath>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>

using namespace reportwindows;

TOtchDolg::TOtchDolg(QWidget *parent)
    : TReportWindow(QStringLiteral("Отчёт о задолженности"), QStringLiteral("O_Dolg"),
                    {{"№ заказа", "NUM", 70, Cell::Integer},
                     {"Дата", "DAT", 90, Cell::Date},
                     {"Сумма заказа", "SUMITOG", 100, Cell::Money},
                     {"Оплачено", "SUMPLAT", 100, Cell::Money},
                     {"Баланс", "BALANS", 100, Cell::Money},
                     {"Баланс залог", "BALZAL", 100, Cell::Money},
                     {"Клиент", "NAME", 220, Cell::Text},
                     {"Телефон", "MOBTEL", 120, Cell::Text}},
                    parent)
{
    // SUMPLAT and BALANS are not selected by Open, so the calculated fields must be attached
    // before the first read fills the grid.
    Define(data());
    // The client text is the only input of find; pickClientButton is handed out through the
    // pointer and fills the edit from the client catalogue.
    clientEdit = addTextFilter(QStringLiteral("Клиент"), [this] { pickClient(); }, &pickClientButton);
    // The buttons read keys from the current row: KOD is the order key here, KLKOD the client key.
    goToOrderButton = addGoToOrder(QStringLiteral("KOD"));
    clientInfoButton = addClientInfo(QStringLiteral("KLKOD"));
    paymentButton = addAction(QStringLiteral("Открыть окно оплаты"), QStringLiteral("wallet-open"),
                              [this] { openPayment(); });
    letterButton = addLetter([this] { sendLetter(); });
    // Opening a row in the grid does the same as the go-to-order button, on the same KOD column.
    connect(reportGrid, &DataGrid::openRow, this, [this] { goToOrder(QStringLiteral("KOD")); });
}

int TOtchDolg::Execute(QWidget *parent)
{
    TOtchDolg w(parent);
    return w.run();
}

void TOtchDolg::Define(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("SUMPLAT"), [](const DataSet &d, int r) -> QVariant {
        // Paid is the order total minus what is still owed, rounded to money: SUMITOG 1500 and
        // SUMOST 400 give 1100.
        return money::round(d.physValue(r, QStringLiteral("SUMITOG")).toDouble()
                            - d.physValue(r, QStringLiteral("SUMOST")).toDouble());
    });
    // BALANS is SUMOST with its sign turned: a debt of 400 shows as -400, and an overpayment
    // stored as SUMOST -50 shows as 50.
    ds.addCalcField(QStringLiteral("BALANS"), [](const DataSet &d, int r) -> QVariant {
        const double ost = money::round(d.physValue(r, QStringLiteral("SUMOST")).toDouble());
        // Returning a plain 0.0 keeps a zero balance from becoming -0.0 through the negation.
        return ost == 0 ? 0.0 : -ost;
    });
}

void TOtchDolg::Open(DataSet &ds, const QString &clientName)
{
    QVariantMap p;
    // like puts the name parameter into p and returns the condition text appended after the base
    // where clause; trimming keeps stray spaces from narrowing the match.
    const QString name = like(QStringLiteral("kl.NAME"), QStringLiteral("NAME"), clientName.trimmed(), p);
    // The derived table sums each order's cash rows other than TIP 1, rounded to two places. The
    // left join with coalesce gives BALZAL 0 for orders without such rows. An order with no
    // remaining sum but a positive deposit sum still appears through the d.SM>0 branch.
    openSelect(ds,
               QStringLiteral("select z.KOD, z.KLKOD, z.NUM, z.DAT, z.SUMITOG, z.SUMOST, kl.NAME, kl.MOBTEL, "
                              "coalesce(d.SM, 0) as BALZAL "
                              "from ZAKAZ z join KLIENT kl on kl.KOD=z.KLKOD "
                              "left join (select KODZAK, round(sum(SUMMA), 2) as SM from KASSA where TIP<>1 "
                              "group by KODZAK) d on d.KODZAK=z.KOD "
                              "where (round(z.SUMOST, 2)<>0 or d.SM>0)")
                   + name + QStringLiteral(" order by z.NUM desc"),
               p);
}

bool TOtchDolg::find()
{
    // Open runs inside read, and read's result is what find returns.
    return read([this] { Open(data(), clientEdit->text()); });
}

void TOtchDolg::resetFilters()
{
    clientEdit->clear();
}

void TOtchDolg::pickClient()
{
    // The chosen client's NAME is copied into clientEdit.
    pickInto(TKlient::Execute, QStringLiteral("O_Dolg"), {{"NAME", clientEdit}});
}

void TOtchDolg::openPayment()
{
    // Without the right to change orders the payment window is not opened.
    if (!Messages::CheckRight(Session::rights().OrdersChange()))
        return;
    // An empty report has no current row to take the order from.
    if (data().isEmpty())
        return;
    const int kod = current(QStringLiteral("KOD")).toInt();
    const double balans = current(QStringLiteral("BALANS")).toDouble();
    // Rounded to money like BALANS, so the zero test and the sign test below compare whole
    // kopecks.
    const double balZal = money::round(current(QStringLiteral("BALZAL")).toDouble());
    TOplata w(this);
    try {
        // A DbError here stops before any field is preset, and the window is never shown.
        w.presetOrderPayment(kod);
    } catch (const DbError &e) {
        // elsewhere() decides whether the error text stands alone or follows the "wrong values"
        // prefix.
        Messages::Error(e.elsewhere() ? e.text()
                                      : QStringLiteral("Введены неверные значения\n\n") + e.text());
        return;
    }
    // The outstanding balance first; an order listed for its deposit alone settles the deposit.
    double amount = balans;
    // Example: BALANS -400 keeps kind 1 with amount -400. BALANS 0 with BALZAL 300 switches to
    // kind 0 with amount 300, and BALZAL -300 switches to kind 2.
    int kind = 1; // "Оплата заказа"
    if (money::isZero(balans)) {
        amount = balZal;
        kind = balZal < 0 ? 2 : 0; // "Приём денежного залога" / "Возврат денежного залога"
    }
    // The kind, client and purpose controls are enabled explicitly, so the user can still change
    // the preset.
    w.kindCombo->setCurrentIndex(kind);
    w.kindCombo->setEnabled(true);
    w.clientGroup->setEnabled(true);
    w.purposeGroup->setEnabled(true);
    (amount < 0 ? w.incomeButton : w.expenseButton)->setChecked(true);
    // The sign picks the button on the line above: negative checks income, otherwise expense. The
    // field shows the absolute value: -400 is income with 400, and 300 is expense with 300.
    w.amountEdit->setText(numbers::formatMoney(std::abs(money::round(amount))));
    const int kodRow = kod;
    // The report is read again only after the payment window has closed.
    ModalRunner::exec(&w);
    // A payment taken here changes the debt: the report is read again on the same order.
    read([] {}, kodRow);
}

LetterValues TOtchDolg::letterValues()
{
    LetterValues v;
    if (data().isEmpty())
        return v;
    v.ClientName = current(QStringLiteral("NAME")).toString();
    // ZakazDeb uses the raw SUMOST, not the sign-turned BALANS, followed by the rr2 text of the
    // VSet settings read from the program folder.
    v.ZakazDeb = numbers::moneyText(current(QStringLiteral("SUMOST"))) + QLatin1Char(' ')
                 + config::readVSet(Session::programDir() + QStringLiteral("VSet")).rr2;
    // The company part of the letter is filled for the order's client KLKOD.
    fillLetterCompany(v, current(QStringLiteral("KLKOD")).toInt());
    return v;
}

void TOtchDolg::sendLetter()
{
    // The values are passed as a callback instead of being computed here.
    sendLetterWith([this] { return letterValues(); });
}

void TOtchDolg::exportReport()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Отчёт о задолженности");
    exportWith(layout);
}
