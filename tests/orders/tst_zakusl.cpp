/*
 * Exercises the service-line dialog TZakUsl against a test database that holds one service priced
 * 150, with the clock fixed and the session given the two rights the dialog checks. Each test gets
 * a dialog from newDialog (construct, then NewLine) or through TZakUsl::Edit. Every modal dialog
 * opened meanwhile goes to the ModalRunner handler set in init, whose return value the tests use
 * as the dialog's result. catalogue() answers the services catalogue by locating that service and
 * clicking its choose button, so chooseServiceButton fills the line with no user. Shown messages
 * are captured by the recorder and compared by text.
 */
#include "catalogues/usl.h"
#include "core/clock.h"
#include "core/numbers.h"
#include "core/session.h"
#include "orders/zakusl.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

using rental::TUslug;

// The service-line dialog on a service made here; the services catalogue is the real one in its "Main" pick
// mode, driven through its pick bar.
class TstZakUsl : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Collects the messages the dialog shows; tests compare its texts and clear it between steps
    // so that only the message of the next step is counted.
    std::unique_ptr<MessageRecorder> rec;
    // Key of the service inserted in init, taken from NewKod2 on each fresh database; catalogue()
    // locates it, and tests compare KodUsl, KODUSL and the shown card against it.
    int delivery = 0; // "Доставка", 150
    // Set only when the handler received the catalogue dialog and found the service, so
    // newLineAndPick can tell that the pick went through the catalogue.
    bool catalogueShown = false;
    // Given to Clock in init: a new line's date comes from it, and dateChanged shows that its time
    // of day survives a change of date.
    const QDateTime now{QDate(2026, 3, 1), QTime(12, 34)};

    // The client discount of 10 % makes every total the sum less a tenth. pickService opens the
    // real catalogue in its "Main" mode and hands over the dialog's receiver. newLine is false
    // when an existing line is edited.
    TZakUsl::Context context(bool newLine = true)
    {
        TZakUsl::Context ctx;
        ctx.clientDiscount = 10;
        ctx.newLine = newLine;
        ctx.pickService = [](QWidget *p, pick::Receiver r) { return TUsl::Execute(p, "Main", std::move(r)); };
        return ctx;
    }
    std::unique_ptr<TZakUsl> newDialog(const TZakUsl::Context &ctx)
    {
        auto d = std::make_unique<TZakUsl>(ctx);
        // NewLine gives the new-line state that newLineAndPick checks; a stored line is loaded
        // with LoadLine instead.
        d->NewLine();
        return d;
    }
    int catalogue(QDialog *dlg)
    {
        auto *list = qobject_cast<TUsl *>(dlg);
        // Any other modal dialog, or a service that cannot be located, is answered Rejected, so
        // the caller sees a cancelled pick.
        if (!list || !DM->Usl.locate("KOD", delivery))
            return int(QDialog::Rejected);
        catalogueShown = true;
        // The list is shown, then its choose button is clicked; the catalogue's own result is
        // returned as the modal result.
        list->showList();
        list->chooseButton->click();
        return list->result();
    }

private slots:
    // Russian number format, so the "99,99" price in arithmetic is read with its decimal comma.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        // A fresh database for each test; a failed open stops the test with the database's error
        // text.
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(now);
        delivery = DM->NewKod2("USL_ID");
        DM->exec("insert into USL (KOD, KODKAT, NAZV, CENA, OPIS) values (:K, NULL, 'Доставка', 150, '')",
                 {{"K", delivery}});
        // Rights start empty; ZZ lets the line be saved (see refusals) and SDU lets the service
        // card open (see serviceInfo).
        Session::setRights(TPRAVA{});
        Session::setRight("ZZ", 1);
        Session::setRight("SDU", 1);
        rec = std::make_unique<MessageRecorder>();
        catalogueShown = false;
        ModalRunner::setHandler([this](QDialog *dlg) { return catalogue(dlg); });
    }
    void cleanup()
    {
        // The handler is dropped before the recorder and database, then the clock is released to
        // real time.
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
        Clock::setNow(QDateTime());
    }

    // A new line: no service, today, count 1, the client's discount; picking a service gives name and price.
    void newLineAndPick()
    {
        auto d = newDialog(context());
        QCOMPARE(d->windowTitle(), QString("Услуга из заказа"));
        QVERIFY(d->INS);
        QCOMPARE(d->KodUsl, 0);
        QVERIFY(d->nameEdit->text().isEmpty());
        QCOMPARE(d->serviceDate->date(), now.date());
        // No service chosen yet: price and sum show 0 and the total stays empty.
        QCOMPARE(d->priceEdit->text(), QString("0"));
        QCOMPARE(d->countSpin->value(), 1);
        QCOMPARE(d->sumEdit->text(), QString("0"));
        QCOMPARE(d->discountEdit->text(), QString("10"));
        QVERIFY(d->totalEdit->text().isEmpty());

        d->chooseServiceButton->click();
        QVERIFY(catalogueShown);
        QCOMPARE(d->KodUsl, delivery);
        QCOMPARE(d->nameEdit->text(), QString("Доставка"));
        QCOMPARE(d->priceEdit->text(), QString("150"));
        QCOMPARE(d->sumEdit->text(), QString("150"));
        // 150 less the client's 10 % is 135.
        QCOMPARE(d->totalEdit->text(), QString("135"));
        QVERIFY(rec->entries.isEmpty());
    }

    // "Сумма" = count x price, "Итого" = the sum less the discount; an emptied price or discount is 0 at once.
    void arithmetic_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("discount");
        QTest::addColumn<QString>("shownPrice");
        QTest::addColumn<QString>("shownDiscount");
        QTest::addColumn<QString>("sum");
        QTest::addColumn<QString>("total");
        // 150 x 3 = 450; 10 % of 450 is 45, so 405.
        QTest::newRow("150 x 3 less 10 %") << "150" << 3 << "10" << "150" << "10" << "450" << "405";
        // 99,99 x 3 = 299,97, with no discount left unchanged.
        QTest::newRow("kopecks") << "99,99" << 3 << "0" << "99,99" << "0" << "299,97" << "299,97";
        // The emptied price shows "0" at once, so sum and total drop to 0.
        QTest::newRow("price cleared") << "" << 3 << "10" << "0" << "10" << "0" << "0";
        QTest::newRow("discount cleared") << "150" << 2 << "" << "150" << "0" << "300" << "300";
        // A 100 % discount leaves the sum at 150 and the total at 0.
        QTest::newRow("free of charge") << "150" << 1 << "100" << "150" << "100" << "150" << "0";
    }
    void arithmetic()
    {
        QFETCH(QString, price);
        QFETCH(int, count);
        QFETCH(QString, discount);
        QFETCH(QString, shownPrice);
        QFETCH(QString, shownDiscount);
        QFETCH(QString, sum);
        QFETCH(QString, total);
        auto d = newDialog(context());
        d->chooseServiceButton->click();
        // Count, then price, then discount; each change computes sum and total again.
        d->countSpin->setValue(count);
        d->priceEdit->setText(price);
        d->discountEdit->setText(discount);
        QCOMPARE(d->priceEdit->text(), shownPrice);
        QCOMPARE(d->discountEdit->text(), shownDiscount);
        QCOMPARE(d->sumEdit->text(), sum);
        QCOMPARE(d->totalEdit->text(), total);
        QVERIFY(rec->entries.isEmpty());
        d->saveButton->click();
        QCOMPARE(d->result(), int(QDialog::Accepted));
        QCOMPARE(d->line().KOL, count);
        // The stored values are compared with the shown texts parsed back, so display and storage
        // must agree.
        QCOMPARE(d->line().CENA, *numbers::parseNumber(shownPrice));
        QCOMPARE(d->line().SUMUSL, *numbers::parseNumber(sum));
        QCOMPARE(d->line().SUMITOG, *numbers::parseNumber(total));
    }

    // A price that is no number while typing: a message, the sums keep their last values.
    void badPriceWhileTyping()
    {
        auto d = newDialog(context());
        d->chooseServiceButton->click();
        // "1x" is not a number: the message comes while typing, and sum and total keep 150 and 135
        // from the pick.
        d->priceEdit->setText("1x");
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(d->sumEdit->text(), QString("150"));
        QCOMPARE(d->totalEdit->text(), QString("135"));
        QCOMPARE(d->priceEdit->text(), QString("1x"));
    }

    // Bad values on "Принять": a message, nothing accepted, the typed text stays.
    void badInput_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("price not a number") << "price" << "abc";
        QTest::newRow("negative price") << "price" << "-150";
        QTest::newRow("discount over 100") << "discount" << "101";
        QTest::newRow("negative discount") << "discount" << "-1";
        QTest::newRow("total not a number") << "total" << "много";
        QTest::newRow("negative total") << "total" << "-5";
    }
    void badInput()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        auto d = newDialog(context());
        d->chooseServiceButton->click();
        // The edit under test is picked by the field column.
        QLineEdit *e = field == "price" ? d->priceEdit : field == "discount" ? d->discountEdit : d->totalEdit;
        e->setText(text);
        // Typing a bad price already shows a message (see badPriceWhileTyping), so the recorder is
        // cleared to count only the one from saving.
        rec->clear();
        d->saveButton->click();
        QCOMPARE(d->result(), int(QDialog::Rejected));
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(e->text(), text);
    }

    void refusals()
    {
        auto d = newDialog(context());
        // Saving before any service is chosen is refused with a message, and the dialog stays
        // open.
        d->saveButton->click();
        QCOMPARE(rec->texts(), QStringList{"Услуга не выбрана!"});
        QCOMPARE(d->result(), int(QDialog::Rejected));
        rec->clear();
        d->chooseServiceButton->click();
        // The right is taken away only after a service is picked, so the lack of rights is the
        // only reason left to refuse.
        Session::setRight("ZZ", 0);
        d->saveButton->click();
        QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(d->result(), int(QDialog::Rejected));
    }

    // "Инфо об услуге" needs the services right and opens the card of the chosen service.
    void serviceInfo()
    {
        TZakUsl::Context ctx = context();
        int shown = 0;
        // Records the key of the card asked for; it stays 0 while the right is missing.
        ctx.showService = [&](QWidget *, int kod) { shown = kod; };
        auto d = newDialog(ctx);
        d->chooseServiceButton->click();
        Session::setRight("SDU", 0);
        d->serviceInfoButton->click();
        QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(shown, 0);
        Session::setRight("SDU", 1);
        d->serviceInfoButton->click();
        QCOMPARE(shown, delivery);
    }

    // The whole way through Edit: a total typed by hand is stored, shown again on reopening, and replaced only when
    // price, count, sum or discount change again.
    void handTypedTotalSurvivesReopening()
    {
        // Inside Edit the handler plays the user for the TZakUsl dialog: pick, count 3 (total
        // 405), a hand-typed total of 400 and a note with quotes. The catalogue opened by the pick
        // still goes to catalogue().
        ModalRunner::setHandler([this](QDialog *dlg) {
            auto *d = qobject_cast<TZakUsl *>(dlg);
            if (!d)
                return catalogue(dlg);
            d->chooseServiceButton->click();
            d->countSpin->setValue(3);
            // QCOMPARE returns from the function it is in, so it is wrapped in a void lambda
            // inside this int-returning handler.
            [&] { QCOMPARE(d->totalEdit->text(), QString("405")); }();
            d->totalEdit->setText("400");
            d->noteEdit->setPlainText("до подъезда, \"срочно\"");
            d->saveButton->click();
            return d->result();
        });
        TUslug line;
        QString name;
        // Edit returns true for an accepted dialog and hands the service's name back through the
        // last argument.
        QVERIFY(TZakUsl::Edit(nullptr, line, context(), &name));
        QCOMPARE(name, QString("Доставка"));
        QCOMPARE(line.KODUSL, delivery);
        QCOMPARE(line.DAT, now);
        QCOMPARE(line.CENA, 150.0);
        QCOMPARE(line.KOL, 3);
        QCOMPARE(line.SUMUSL, 450.0);
        QCOMPARE(line.SKID, 10.0);
        QCOMPARE(line.SUMITOG, 400.0);
        QCOMPARE(line.PRIM, QString("до подъезда, \"срочно\""));
        // The dialog leaves the line's own key untouched.
        QCOMPARE(line.KOD, 0);

        QString shownTotal;
        ModalRunner::setHandler([&](QDialog *dlg) {
            auto *d = qobject_cast<TZakUsl *>(dlg);
            if (!d)
                return int(QDialog::Rejected);
            shownTotal = d->totalEdit->text();
            [&] {
                QVERIFY(!d->INS);
                QCOMPARE(d->nameEdit->text(), QString("Доставка"));
                QCOMPARE(d->sumEdit->text(), QString("450"));
                QCOMPARE(d->noteEdit->toPlainText(), line.PRIM);
            }();
            d->saveButton->click();
            return d->result();
        });
        // context(false) edits the stored line; the handler checks it is not in insert mode and
        // saves it unchanged.
        QVERIFY(TZakUsl::Edit(nullptr, line, context(false)));
        // The reopened dialog shows the stored 400, not the computed 405.
        QCOMPARE(shownTotal, QString("400"));
        QCOMPARE(line.SUMITOG, 400.0);
        QCOMPARE(line.DAT, now);

        // A new count computes the total again.
        auto d = std::make_unique<TZakUsl>(context(false));
        // LoadLine fills the dialog directly, without Edit and its handler.
        d->LoadLine(line);
        // Count 2: 150 x 2 = 300 and less 10 % is 270, replacing the typed total.
        d->countSpin->setValue(2);
        QCOMPARE(d->sumEdit->text(), QString("300"));
        QCOMPARE(d->totalEdit->text(), QString("270"));
    }

    // Another date keeps the line's time of day.
    void dateChanged()
    {
        auto d = newDialog(context());
        d->chooseServiceButton->click();
        // The line's time 12:34 from the fixed clock is kept when only the date changes.
        d->serviceDate->setDate(QDate(2026, 3, 10));
        d->saveButton->click();
        QCOMPARE(d->line().DAT, QDateTime(QDate(2026, 3, 10), QTime(12, 34)));
    }

    void accessibleNames()
    {
        auto d = newDialog(context());
        QCOMPARE(d->priceEdit->accessibleName(), QString("Цена"));
        QCOMPARE(d->countSpin->accessibleName(), QString("Кол-во"));
        QCOMPARE(d->discountEdit->accessibleName(), QString("Скидка,%"));
        QCOMPARE(d->totalEdit->accessibleName(), QString("Итого"));
        QCOMPARE(d->noteEdit->accessibleName(), QString("Примечание"));
        QCOMPARE(d->chooseServiceButton->accessibleName(), QString("Выбрать услугу"));
        // The save button is the default one, so Enter saves.
        QVERIFY(d->saveButton->isDefault());
    }
};

QTEST_MAIN(TstZakUsl)
#include "tst_zakusl.moc"
