#include "catalogues/tov.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/bookings.h"
#include "catalogues/bookingcalendar.h"
#include "orders/zakaz.h"
#include "orders/zaktov.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QAccessible>
#include <QBuffer>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimeEdit>
#include <QtTest>

using rental::TTovar;

// The goods-line dialog on goods items and orders made here; the goods catalogue is the real one in its "Zakaz"
// pick mode, driven through its pick bar.
class TstZakTov : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    int ski = 0;      // 3 units, one reserved by another order; prices 100/500/9000, extra days 3 -> 400, 7 -> 300
    int bike = 0;     // 1 unit, hired out by another order, counters not brought up to date
    int otherOrder = 0, thisOrder = 0;
    int pickKod = 0;  // what the catalogue handler chooses
    bool catalogueShown = false;
    int catalogueResult = -1;
    const QDateTime from{QDate(2026, 3, 2), QTime(10, 0)};

    int addTov(const QString &name, const QString &barcode, int count, int dost, int kodFil)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, STRIHKOD, ART, NAZV, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV, DOST, "
                 "PROIZV, CVET, RAZM, KODFIL, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, "
                 "PRODANCOUNT) values (:K, :B, 'A-7', :N, 100, 500, 9000, 1, 1, 500, :D, 'Fischer', 'синий', '170', "
                 ":F, :C, 0, 0, 0, 0, 0)",
                 {{"K", k}, {"B", barcode}, {"N", name}, {"D", dost}, {"F", kodFil > 0 ? QVariant(kodFil) : QVariant()},
                  {"C", count}});
        return k;
    }
    int addOrder(int num)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT) values (:K, :N, 1, 0, :D)",
                 {{"K", k}, {"N", num}, {"D", from}});
        return k;
    }
    void addLine(int kodZak, int kodTov, int tip, int count)
    {
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT) values (:K, :Z, :T, :TIP, "
                 ":A, :B, :C)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", kodZak}, {"T", kodTov}, {"TIP", tip}, {"A", from},
                  {"B", from.addDays(1)}, {"C", count}});
    }
    static QByteArray jpeg()
    {
        QImage img(8, 8, QImage::Format_RGB32);
        img.fill(Qt::blue);
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG");
        return bytes;
    }

    TZakTov::Context newLineContext()
    {
        TZakTov::Context ctx;
        ctx.orderKey = thisOrder;
        ctx.generalOperation = 2;
        ctx.periodFrom = from;
        ctx.periodTo = from.addSecs(36 * 3600); // 1 day 12 hours
        ctx.clientDiscount = 10;
        ctx.newLine = true;
        ctx.pickGoods = [](QWidget *p, pick::Receiver r) {
            return TTov::Execute(p, "Zakaz", TTov::AskReserved(std::move(r)));
        };
        return ctx;
    }
    // The catalogue handler picks pickKod through the pick bar.
    void pickThroughCatalogue(TZakTov &d, int kod)
    {
        pickKod = kod;
        catalogueShown = false;
        catalogueResult = -1;
        d.chooseGoodsButton->click();
    }
    std::unique_ptr<TZakTov> newDialog(const TZakTov::Context &ctx)
    {
        auto d = std::make_unique<TZakTov>(ctx);
        d->NewLine();
        return d;
    }
    void setParts(TZakTov &d, int days, int hours, int minutes)
    {
        d.daysSpin->setValue(days);
        d.hoursSpin->setValue(hours);
        d.minutesSpin->setValue(minutes);
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
        const int f = DM->NewKod2("FILEHRAN_ID");
        DM->exec("insert into FILEHRAN (KOD, NAZV, RAS, FIL) values (:K, 'лыжи', '.jpg', :F)",
                 {{"K", f}, {"F", jpeg()}});
        ski = addTov("Лыжи беговые", "4600777", 3, 0, f);
        DM->exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:K, 7, 300, :T)",
                 {{"K", DM->NewKod2("DOPRAS_ID")}, {"T", ski}});
        DM->exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:K, 3, 400, :T)",
                 {{"K", DM->NewKod2("DOPRAS_ID")}, {"T", ski}});
        bike = addTov("Велосипед горный", "4600888", 1, 0, 0);
        otherOrder = addOrder(901);
        thisOrder = addOrder(902);
        addLine(otherOrder, ski, 1, 1);
        addLine(otherOrder, bike, 2, 1);
        DM->exec("update TOV set RESERVCOUNT=1 where KOD=:K", {{"K", ski}});
        Session::setRights(TPRAVA{});
        Session::setRight("ZZ", 1);
        Session::setRight("ST", 1);
        rec = std::make_unique<MessageRecorder>();
        ModalRunner::setHandler([this](QDialog *dlg) {
            auto *list = qobject_cast<TTov *>(dlg);
            if (!list)
                return int(QDialog::Rejected);
            catalogueShown = true;
            if (DM->Tovar.locate("KOD", pickKod)) {
                list->showList();
                list->chooseButton->click();
            }
            catalogueResult = list->result();
            return catalogueResult;
        });
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
        Clock::setNow(QDateTime());
    }

    // A new line starts from the order's header; picking an item fills the item's fields and prices the line.
    void newLineAndPick()
    {
        auto d = newDialog(newLineContext());
        QCOMPARE(d->windowTitle(), QString("Товар из заказа"));
        QVERIFY(d->INS);
        QVERIFY(d->hireRadio->isChecked());
        QVERIFY(!d->returnRadio->isEnabled());
        QCOMPARE(d->discountEdit->text(), QString("10"));
        QCOMPARE(d->sumEdit->text(), QString("0"));
        QCOMPARE(d->daysSpin->value(), 1);
        QCOMPARE(d->hoursSpin->value(), 12);
        QCOMPARE(d->minutesSpin->value(), 0);

        pickThroughCatalogue(*d, ski);
        QVERIFY(catalogueShown);
        QCOMPARE(catalogueResult, int(QDialog::Accepted));
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(d->TVR.Kod, ski);
        QCOMPARE(d->TVR.CENP, 9000.0);
        QCOMPARE(d->barcodeEdit->text(), QString("4600777"));
        QCOMPARE(d->articleEdit->text(), QString("A-7"));
        QCOMPARE(d->nameEdit->text(), QString("Лыжи беговые"));
        QCOMPARE(d->manufacturerEdit->text(), QString("Fischer"));
        QCOMPARE(d->colorEdit->text(), QString("синий"));
        QCOMPARE(d->sizeEdit->text(), QString("170"));
        QCOMPARE(d->depositLabel->text(), QString("Документ + Сумма: 500"));
        QVERIFY(!d->photo().isNull());
        QCOMPARE(d->countSpin->value(), 1);
        // 3 units, 1 reserved by the other order: 2 free, 1 taken here.
        QCOMPARE(d->bound()->maximum, 2);
        QCOMPARE(d->leftEdit->text(), QString("1"));
        QCOMPARE(d->sumEdit->text(), QString("750"));
        QCOMPARE(d->totalEdit->text(), QString("675"));
    }

    // The count is bounded by the free units: the item's units less repair and written-off units, other
    // orders' lines in states 1, 2, 4 and this order's other lines of the item.
    void countBound_data()
    {
        QTest::addColumn<QVector<int>>("otherStates"); // states of this order's other lines of the item, 1 unit each
        QTest::addColumn<int>("repair");
        QTest::addColumn<int>("bound");                // 0: refused
        QTest::newRow("no other line") << QVector<int>{} << 0 << 2;
        QTest::newRow("one reserved here") << QVector<int>{1} << 0 << 1;
        QTest::newRow("a returned line takes nothing") << QVector<int>{3} << 0 << 2;
        QTest::newRow("sold and hired here") << QVector<int>{4, 2} << 0 << 0;
        QTest::newRow("one in repair") << QVector<int>{} << 1 << 1;
        QTest::newRow("in repair and one here") << QVector<int>{1} << 1 << 0;
    }
    void countBound()
    {
        QFETCH(QVector<int>, otherStates);
        QFETCH(int, repair);
        QFETCH(int, bound);
        DM->exec("update TOV set REMONTCOUNT=:R where KOD=:K", {{"R", repair}, {"K", ski}});
        TZakTov::Context ctx = newLineContext();
        for (int tip : otherStates) {
            TTovar other;
            other.KODTOV = ski;
            other.TIP = tip;
            other.ZAKCOUNT = 1;
            ctx.otherLines << other;
        }
        auto d = newDialog(ctx);
        pickThroughCatalogue(*d, ski);
        if (bound == 0) {
            // Refused: the catalogue stays open, the dialog has no item.
            QCOMPARE(rec->texts(), QStringList{"Нет свободных единиц этого товара!"});
            QCOMPARE(catalogueResult, int(QDialog::Rejected));
            QCOMPARE(d->TVR.Kod, 0);
            QVERIFY(d->nameEdit->text().isEmpty());
            return;
        }
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(d->bound()->maximum, bound);
        // A count typed above the bound becomes the bound.
        d->countSpin->setValue(100);
        QCOMPARE(d->countSpin->value(), bound);
        QCOMPARE(d->leftEdit->text(), QString("0"));
        d->countSpin->setValue(1);
        QCOMPARE(d->leftEdit->text(), QString::number(bound - 1));
    }

    // The lines of all other orders count, whatever the stored counters say.
    void staleCountersDoNotGiveUnits()
    {
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, bike);
        QVERIFY(catalogueShown);
        QCOMPARE(rec->texts(), QStringList{"Нет свободных единиц этого товара!"});
        QCOMPARE(d->TVR.Kod, 0);
    }

    // An item in reserve is taken only after the question; "Нет" keeps the catalogue open and the dialog as it was.
    void reservedItemQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Да") << true;
        QTest::newRow("Нет") << false;
    }
    void reservedItemQuestion()
    {
        QFETCH(bool, yes);
        DM->exec("update TOV set DOST=1 where KOD=:K", {{"K", ski}});
        auto d = newDialog(newLineContext());
        rec->answers = {yes};
        pickThroughCatalogue(*d, ski);
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].caption, QString("Внимание"));
        QVERIFY(rec->entries[0].text.startsWith("Товар находится в резерве!"));
        QCOMPARE(catalogueResult, int(yes ? QDialog::Accepted : QDialog::Rejected));
        QCOMPARE(d->TVR.Kod, yes ? ski : 0);
        QCOMPARE(d->sumEdit->text(), QString(yes ? "750" : "0"));
    }

    // The rental price by the period's days, hours and minutes; a sale at the sale price with no period.
    void price_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<int>("days");
        QTest::addColumn<int>("hours");
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("sum");
        QTest::newRow("2 h 30 min at the hour price") << 2 << 0 << 2 << 30 << 1 << "250";
        QTest::newRow("1 d 12 h at the day price") << 2 << 1 << 12 << 0 << 1 << "750";
        QTest::newRow("3 days, first extra price") << 1 << 3 << 0 << 0 << 1 << "1200";
        QTest::newRow("5 days") << 2 << 5 << 0 << 0 << 1 << "2000";
        QTest::newRow("10 d 6 h, second extra price") << 2 << 10 << 6 << 0 << 1 << "3075";
        QTest::newRow("two units") << 2 << 1 << 0 << 0 << 2 << "1000";
        QTest::newRow("sale") << 4 << 5 << 0 << 0 << 1 << "9000";
        QTest::newRow("sale of two units") << 4 << 1 << 0 << 0 << 2 << "18000";
    }
    void price()
    {
        QFETCH(int, state);
        QFETCH(int, days);
        QFETCH(int, hours);
        QFETCH(int, minutes);
        QFETCH(int, count);
        QFETCH(QString, sum);
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        d->countSpin->setValue(count);
        setParts(*d, days, hours, minutes);
        d->setState(state);
        QCOMPARE(d->periodPanel->isHidden(), state == 4);
        QCOMPARE(d->sumEdit->text(), sum);
        // The parts move the end; the end moves the parts back to the same values.
        const QDateTime end = rental::compose(d->periodToDate->date(), d->periodToTime->time());
        QCOMPARE(end, rental::periodEnd(from, days, hours, minutes));
        d->periodToTime->setTime(d->periodToTime->time().addSecs(60));
        QCOMPARE(d->minutesSpin->value(), (minutes + 1) % 60);
    }

    // The states offered: a new line cannot be a return; a sale order starts its lines as sales.
    void states()
    {
        TZakTov::Context ctx = newLineContext();
        ctx.generalOperation = 4;
        auto d = newDialog(ctx);
        QVERIFY(d->saleRadio->isChecked());
        QVERIFY(d->periodPanel->isHidden());
        QVERIFY(!d->returnRadio->isEnabled());
        ctx.generalOperation = 3;
        d = newDialog(ctx);
        QVERIFY(d->hireRadio->isChecked()); // a returning order adds hired lines
        QVERIFY(!d->returnRadio->isEnabled());
        d->reserveRadio->setChecked(true);
        QCOMPARE(d->state(), 1);
        QVERIFY(!d->periodPanel->isHidden());
    }

    // "Итого" follows "Сумма" and "Скидка, %"; "Принять" takes discounts 0 to 100 only.
    void discount_data()
    {
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("total");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("10") << "10" << "675" << true;
        QTest::newRow("0") << "0" << "750" << true;
        QTest::newRow("100") << "100" << "0" << true;
        QTest::newRow("7,5") << "7,5" << "693,75" << true;
        QTest::newRow("over 100") << "101" << "" << false;
        QTest::newRow("negative") << "-5" << "" << false;
        QTest::newRow("not a number") << "abc" << "" << false;
    }
    void discount()
    {
        QFETCH(QString, discount);
        QFETCH(QString, total);
        QFETCH(bool, accepted);
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        d->discountEdit->setText(discount);
        if (accepted)
            QCOMPARE(d->totalEdit->text(), total);
        d->saveButton->click();
        QCOMPARE(d->result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        if (accepted) {
            QVERIFY(rec->entries.isEmpty());
            QCOMPARE(d->line().SKID, *numbers::parseNumber(discount));
            QCOMPARE(d->line().SUMITOG, *numbers::parseNumber(total));
        } else {
            QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
            QCOMPARE(d->discountEdit->text(), discount); // what was typed stays
        }
    }

    void emptyDiscountKeepsTheTotal()
    {
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        setParts(*d, 0, 2, 30);
        QCOMPARE(d->totalEdit->text(), QString("225"));
        d->discountEdit->clear();
        QCOMPARE(d->totalEdit->text(), QString("225"));
    }

    // Bad input on "Принять": a message, nothing accepted, the fields keep what was typed.
    void badInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("sum not a number") << "sum" << "12x";
        QTest::newRow("negative sum") << "sum" << "-100";
        QTest::newRow("total not a number") << "total" << "дорого";
    }
    void badInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        QLineEdit *e = field == "sum" ? d->sumEdit : d->totalEdit;
        e->setText(text);
        d->saveButton->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(e->text(), text);
    }

    // An end before the start is refused for a hire line; a sale has no period to check.
    void reversedPeriod_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("reservation") << 1 << false;
        QTest::newRow("hire") << 2 << false;
        QTest::newRow("sale") << 4 << true;
    }
    void reversedPeriod()
    {
        QFETCH(int, state);
        QFETCH(bool, accepted);
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        d->setState(state);
        d->periodToDate->setDate(from.date().addDays(-1));
        d->saveButton->click();
        QCOMPARE(d->result(), int(accepted ? QDialog::Accepted : QDialog::Rejected));
        if (!accepted) {
            QCOMPARE(rec->texts(), QStringList{"Окончание аренды раньше её начала!"});
            QCOMPARE(d->periodToDate->date(), from.date().addDays(-1));
        }
    }

    // Without an item, or without the orders right, nothing is accepted.
    void refusals()
    {
        auto d = newDialog(newLineContext());
        d->saveButton->click();
        QCOMPARE(rec->texts(), QStringList{"Товар не выбран!"});
        QCOMPARE(d->result(), int(QDialog::Rejected));
        rec->clear();
        pickThroughCatalogue(*d, ski);
        Session::setRight("ZZ", 0);
        d->saveButton->click();
        QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    // "Инфо о товаре" needs the goods right and opens the goods card of the chosen item.
    void goodsInfo()
    {
        TZakTov::Context ctx = newLineContext();
        int shown = 0;
        ctx.showGoods = [&](QWidget *, int kod) { shown = kod; };
        auto d = newDialog(ctx);
        pickThroughCatalogue(*d, ski);
        Session::setRight("ST", 0);
        d->goodsInfoButton->click();
        QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(shown, 0);
        Session::setRight("ST", 1);
        d->goodsInfoButton->click();
        QCOMPARE(shown, ski);
    }

    // The whole way through Edit: a new line picked, priced and accepted.
    void editNewLine()
    {
        ModalRunner::DialogHandler catalogue = [this](QDialog *dlg) {
            auto *list = qobject_cast<TTov *>(dlg);
            if (!list || !DM->Tovar.locate("KOD", ski))
                return int(QDialog::Rejected);
            list->showList();
            list->chooseButton->click();
            return list->result();
        };
        ModalRunner::setHandler([&](QDialog *dlg) {
            auto *d = qobject_cast<TZakTov *>(dlg);
            if (!d)
                return catalogue(dlg);
            d->chooseGoodsButton->click();
            d->countSpin->setValue(2);
            d->reserveRadio->setChecked(true);
            d->saveButton->click();
            return d->result();
        });
        TTovar line;
        TZakTov::ItemTexts texts;
        QVERIFY(TZakTov::Edit(nullptr, line, newLineContext(), &texts));
        QCOMPARE(line.KODTOV, ski);
        QCOMPARE(line.TIP, 1);
        QCOMPARE(line.ZAKCOUNT, 2);
        QCOMPARE(line.PEROT, from);
        QCOMPARE(line.PERDO, from.addSecs(36 * 3600));
        QCOMPARE(line.SUMPROK, 1500.0);
        QCOMPARE(line.SKID, 10.0);
        QCOMPARE(line.SUMITOG, 1350.0);
        QCOMPARE(line.KOD, 0);
        QCOMPARE(texts.NAZV, QString("Лыжи беговые"));
        QCOMPARE(texts.STRIHKOD, QString("4600777"));
        QVERIFY(rec->entries.isEmpty());
    }

    // An existing line: its own units count as free again, every state is offered, and an unchanged line keeps
    // its period to the minute. A cancelled dialog leaves the line alone.
    void editExistingLine()
    {
        addLine(thisOrder, ski, 1, 2); // the stored copy of the line; its units are this order's
        TTovar line;
        line.KODTOV = ski;
        line.TIP = 1;
        line.ZAKCOUNT = 2;
        line.PEROT = QDateTime(QDate(2026, 3, 5), QTime(9, 15));
        line.PERDO = QDateTime(QDate(2026, 3, 8), QTime(9, 15));
        line.SKID = 5;
        line.SUMPROK = 1; // a stale price is replaced on opening
        TZakTov::Context ctx = newLineContext();
        ctx.newLine = false;
        auto d = std::make_unique<TZakTov>(ctx);
        d->LoadLine(line);
        QVERIFY(!d->INS);
        QVERIFY(d->returnRadio->isEnabled());
        QVERIFY(d->reserveRadio->isChecked());
        QCOMPARE(d->daysSpin->value(), 3);
        QCOMPARE(d->bound()->maximum, 2);
        QCOMPARE(d->countSpin->value(), 2);
        QCOMPARE(d->leftEdit->text(), QString("0"));
        QCOMPARE(d->sumEdit->text(), QString("2400"));
        QCOMPARE(d->totalEdit->text(), QString("2280"));
        QCOMPARE(d->nameEdit->text(), QString("Лыжи беговые"));
        d->saveButton->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->line().PEROT, line.PEROT);
        QCOMPARE(d->line().PERDO, line.PERDO);
        QCOMPARE(d->line().SUMPROK, 2400.0);

        ModalRunner::setHandler([](QDialog *dlg) {
            auto *z = qobject_cast<TZakTov *>(dlg);
            if (z)
                z->returnRadio->setChecked(true);
            return int(QDialog::Rejected);
        });
        const TTovar before = line;
        QVERIFY(!TZakTov::Edit(nullptr, line, ctx));
        QCOMPARE(line.TIP, before.TIP);
        QCOMPARE(line.SUMPROK, before.SUMPROK);
    }

    // The units free over the line's period and the other orders' lines that take them follow the period as it is
    // typed; a double click on a conflict opens that order, the calendar button the item's calendar.
    void periodFreeAndConflicts()
    {
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        QCOMPARE(d->periodFreeLabel->text(), QString("Свободно на период: 2 из 3"));
        QCOMPARE(d->conflictsGrid->rowCount(), 1);
        QCOMPARE(d->conflictsGrid->item(0, 0)->text(), QString("901"));
        QCOMPARE(d->conflictsGrid->item(0, 2)->text(), QString("Резерв"));

        // From the end of the other order's reservation on: nothing taken.
        d->periodFromDate->setDate(from.addDays(1).date());
        QCOMPARE(d->periodFreeLabel->text(), QString("Свободно на период: 3 из 3"));
        QCOMPARE(d->conflictsGrid->rowCount(), 0);
        // One minute back into it.
        d->periodFromTime->setTime(QTime(9, 59));
        QCOMPARE(d->periodFreeLabel->text(), QString("Свободно на период: 2 из 3"));
        // A sale has no period.
        d->saleRadio->setChecked(true);
        QCOMPARE(d->conflictsGrid->rowCount(), 0);
        d->hireRadio->setChecked(true);
        QCOMPARE(d->conflictsGrid->rowCount(), 1);

        QList<int> opened;
        bool calendarShown = false;
        ModalRunner::setHandler([&](QDialog *dlg) {
            if (auto *z = qobject_cast<TZakaz *>(dlg))
                opened << z->order.header.KOD;
            if (auto *c = qobject_cast<TBookingCalendar *>(dlg))
                calendarShown = c->item() && c->item()->kod == ski;
            return int(QDialog::Rejected);
        });
        d->openConflict(0);
        QCOMPARE(opened, QList<int>{otherOrder});
        QCOMPARE(DM->scalar("select count(*) from LOCKTAB where ZAKID=:Z", {{"Z", otherOrder}}).toInt(), 0);
        d->calendarButton->click();
        QVERIFY(calendarShown);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    // With "Проверять свободные единицы по периоду" the period figure bounds the count instead of the counters: a
    // line after the other order's reservation may take all three units.
    void periodSettingBoundsTheCount()
    {
        bookings::setPeriodCheck(true);
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        QCOMPARE(d->bound()->maximum, 2);
        d->countSpin->setValue(3);
        QCOMPARE(d->countSpin->value(), 2);
        d->periodToDate->setDate(from.addDays(3).date());
        d->periodFromDate->setDate(from.addDays(2).date());
        QCOMPARE(d->bound()->maximum, 3);
        d->countSpin->setValue(3);
        QCOMPARE(d->countSpin->value(), 3);
        QCOMPARE(d->leftEdit->text(), QString("0"));
        d->saveButton->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->line().ZAKCOUNT, 3);
        // Back over the reservation the count comes down to what is free then.
        auto again = newDialog(newLineContext());
        pickThroughCatalogue(*again, ski);
        QCOMPARE(again->countSpin->value(), 1);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
    }

    // A label that shows a value says it: a screen reader hears the figures shown ("Свободно на период: 2 из 3",
    // the recommended deposit with its amount), found by that name, and the name follows the value as it changes.
    void valueLabelsSayTheirFigures()
    {
        const auto heard = [](QWidget *w) {
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(w);
            return iface ? iface->text(QAccessible::Name) : QString();
        };
        const auto findByName = [](QWidget *window, const QString &name) {
            for (QLabel *l : window->findChildren<QLabel *>())
                if (l->accessibleName() == name)
                    return l;
            return static_cast<QLabel *>(nullptr);
        };
        auto d = newDialog(newLineContext());
        pickThroughCatalogue(*d, ski);
        struct Case {
            QLabel *label;
            QString caption; // the caption beside the label, "" when the label's own text says what it is
            QString figure;  // what the text shows of the item
        };
        const auto check = [&](const Case &c) {
            const QString shown = c.label->text();
            QVERIFY2(shown.contains(c.figure), qPrintable(shown));
            const QString expected = c.caption.isEmpty() ? shown : c.caption + QStringLiteral(": ") + shown;
            QCOMPARE(c.label->accessibleName(), expected);
            QCOMPARE(heard(c.label), expected);
            QCOMPARE(findByName(d.get(), expected), c.label);
        };
        for (const Case &c : {Case{d->periodFreeLabel, QString(), QStringLiteral("2 из 3")},
                              Case{d->depositLabel, QStringLiteral("Рекомендованный залог"), QStringLiteral("500")}}) {
            check(c);
            if (QTest::currentTestFailed())
                return;
        }
        // After the other order's reservation all three units are free: the name says so.
        d->periodFromDate->setDate(from.addDays(1).date());
        check({d->periodFreeLabel, QString(), QStringLiteral("3 из 3")});
    }

    // Accessibility and keyboard: inputs carry their labels' texts, "Принять" is the default button.
    void accessibleNames()
    {
        auto d = newDialog(newLineContext());
        QCOMPARE(d->countSpin->accessibleName(), QString("Кол-во товаров"));
        QCOMPARE(d->leftEdit->accessibleName(), QString("Остаток на складе"));
        QCOMPARE(d->discountEdit->accessibleName(), QString("Скидка, %"));
        QCOMPARE(d->periodFromDate->accessibleName(), QString("Аренда с"));
        QCOMPARE(d->daysSpin->accessibleName(), QString("Дней"));
        QCOMPARE(d->chooseGoodsButton->accessibleName(), QString("Выбрать товар"));
        QVERIFY(d->saveButton->isDefault());
    }
};

QTEST_MAIN(TstZakTov)
#include "tst_zaktov.moc"
