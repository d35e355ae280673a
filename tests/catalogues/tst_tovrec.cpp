/*
 * Tests the goods editor TTovRec and its document dialog TTovDrDoc against a fresh TestDb for each
 * test. init empties the goods tables, adds two categories and two storage places, sets the
 * barcode counter and the session rights, and installs handlers. Those handlers answer every modal
 * dialog, file dialog and desktop open from the fields onEditor, onOther and chosenFile, and they
 * log what was shown into opened and desktopOpened. A test either runs TTovRec::Execute through
 * these handlers or builds an editor with editor() and clicks its buttons. It then checks the rows
 * in TOV, DOPRAS, DRDOC and FILEHRAN, the NASTR counter and the messages caught by
 * MessageRecorder.
 */
#include "catalogues/kat.h"
#include "catalogues/mesthran.h"
#include "catalogues/tovdrdoc.h"
#include "catalogues/tovrec.h"
#include "core/session.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include "catalogues/repairlist.h"
#include "data/repairs.h"
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

// The goods editor and its document dialog, on categories, storage places and goods made here.
class TstTovRec : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Catches the message boxes: entries holds every text and last() the newest; answers gives the
    // replies to questions.
    std::unique_ptr<MessageRecorder> rec;
    // Holds the source files that the file dialog handler hands out; the directory is removed with
    // the test object.
    QTemporaryDir files;
    // Keys of the rows made in init; addTov always files items under katBike and hran2.
    int katSki = 0, katBike = 0, hran1 = 0, hran2 = 0;
    QStringList opened;      // class names of the dialogs shown
    // URLs passed to the desktop handler, in call order; nothing is launched.
    QList<QUrl> desktopOpened;
    // Runs whenever the modal runner shows a TTovRec; its return value becomes that dialog's exec
    // result.
    std::function<int(TTovRec *)> onEditor;
    // Runs for any other dialog, such as the document dialog, the catalogues or the repair list.
    std::function<int(QDialog *)> onOther;
    QString chosenFile; // what the file dialog answers

    // Takes the next key from the KAT_ID generator and inserts the category under it, so keys
    // follow creation order, not name order.
    int addKat(const QString &name)
    {
        const int k = DM->NewKod2("KAT_ID");
        DM->exec("insert into KAT (KOD, NAZV) values (:K, :N)", {{"K", k}, {"N", name}});
        return k;
    }
    int addHran(const QString &name)
    {
        // Same as addKat for storage places; PRIM is stored as an empty text rather than NULL.
        const int k = DM->NewKod2("HRAN_ID");
        DM->exec("insert into HRAN (KOD, NAZV, PRIM) values (:K, :N, '')", {{"K", k}, {"N", name}});
        return k;
    }
    // A stored item: count and counters as given, DOST as given.
    int addTov(const QString &name, int count, int reserve, int procat, int dost)
    {
        // Fixed values matter to the tests: the day price 300.5 shows as "300,5" in the Russian
        // locale, and RECZ_DOC and RECZ_SUM of 1 turn both deposit checks on. The repair,
        // written-off and sold counters always start at 0.
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, KODKAT, STRIHKOD, ART, NAZV, GOD, KODHRAN, CENCH, CEND, CENZ, CENP, RECZ_DOC, "
                 "RECZ_SUM, RECZ_SUMV, DOST, STRANA, PROIZV, CVET, RAZM, PRIM, KODFIL, COUNTTOVAR, RESERVCOUNT, "
                 "PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:K, :KAT, '4600001', 'A-1', :N, '2021', "
                 ":H, 50, 300.5, 10000, 15000, 1, 1, 2500, :D, 'Италия', 'Fischer', 'синий', '170', 'прим', NULL, :C, "
                 ":R, :P, 0, 0, 0)",
                 {{"K", k}, {"KAT", katBike}, {"N", name}, {"H", hran2}, {"D", dost}, {"C", count}, {"R", reserve},
                  {"P", procat}});
        return k;
    }
    // Writes a file row and its DRDOC link the way a saved document is stored, so the editor loads
    // it as not new; returns the FILEHRAN key.
    int addStoredDoc(int kodTov, const QString &nazv, const QString &ras, const QByteArray &bytes)
    {
        const int f = DM->NewKod2("FILEHRAN_ID");
        DM->exec("insert into FILEHRAN (KOD, NAZV, RAS, FIL) values (:K, :N, :R, :F)",
                 {{"K", f}, {"N", nazv}, {"R", ras}, {"F", bytes}});
        DM->exec("insert into DRDOC (KOD, KODTOV, KODFIL) values (:K, :T, :F)",
                 {{"K", DM->NewKod2("DRDOC_ID")}, {"T", kodTov}, {"F", f}});
        return f;
    }
    // Writes bytes into the temporary directory and returns the full path; qFatal stops the whole
    // run, because every later step would read a missing file.
    QString file(const QString &name, const QByteArray &bytes)
    {
        const QString path = files.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // All TOV columns in table order; when the row is gone, value(0) on the empty result gives an
    // empty list.
    QVariantList row(int kod) { return DM->select("select * from TOV where KOD=:K", {{"K", kod}}).value(0); }
    // The column name is pasted into the SQL text, so only the literal column names written in
    // these tests are passed.
    QVariant col(int kod, const QString &column)
    {
        return DM->scalar(QString("select %1 from TOV where KOD=:K").arg(column), {{"K", kod}});
    }
    // The table name is pasted into the SQL the same way as in col.
    int count(const QString &table) { return DM->scalar(QString("select count(*) from %1").arg(table)).toInt(); }
    // The barcode that the next new item would be offered.
    QString strih() { return DM->scalar("select STRIH from NASTR where KOD=1").toString(); }

    // An editor as Execute prepares it, without the modal loop.
    std::unique_ptr<TTovRec> editor(int kod)
    {
        // The editor is never shown or run modally here, so clicking "Принять" only sets result()
        // and no event loop has to end.
        auto e = std::make_unique<TTovRec>();
        // A key above 0 loads that stored item; 0 starts a new one with the current counter as its
        // barcode.
        if (kod > 0)
            e->LoadTov(kod);
        else
            e->NewTov();
        // Called after LoadTov or NewTov; the concurrency tests build two editors this way before
        // either saves.
        e->startEditing();
        return e;
    }
    // Adds a document through "Добавить" and the dialog with its "..." and "Загрузить".
    void addDoc(TTovRec &e, const QString &title, const QString &path)
    {
        // The file dialog handler returns this path when the document dialog's "..." button asks
        // for a file.
        chosenFile = path;
        // Captures the title by value because the lambda runs later, inside the click on
        // addDocumentButton.
        onOther = [title](QDialog *d) {
            auto *doc = qobject_cast<TTovDrDoc *>(d);
            // Any other dialog is turned down, so a stray dialog adds nothing.
            if (!doc)
                return int(QDialog::Rejected);
            doc->titleEdit->setText(title);
            doc->chooseFileButton->click();
            doc->loadButton->click();
            // The document dialog's own result after "Загрузить" tells the editor whether to add
            // the row.
            return doc->result();
        };
        // The click reaches onOther through ModalRunner; onOther stays set afterwards, so a later
        // dialog would be handled the same way.
        e.addDocumentButton->click();
    }
    // Replaces whatever item was in the cell; the grid takes ownership of the new item.
    void setCell(QTableWidget *t, int r, int c, const QString &text) { t->setItem(r, c, new QTableWidgetItem(text)); }

private slots:
    // The Russian locale makes the editor show and read numbers with a decimal comma: 300.5
    // appears as "300,5", and "250,5" is read as 250.5.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        // A new database for every test, so keys, counters and files never carry over between
        // tests.
        db = std::make_unique<TestDb>();
        // Tables holding another table's key (DOPRAS and DRDOC hold a TOV key, TOV holds KAT and
        // HRAN keys) are emptied before the tables they point at.
        for (const char *t : {"ZAKTOV", "DOPRAS", "DRDOC", "FILEHRAN", "TOV", "KAT", "HRAN"})
            DM->exec(QString("delete from %1").arg(t));
        // "Велосипеды" sorts before "Лыжи", so a new item defaults to katBike even though katSki
        // is made first; "Склад 1" likewise comes first among the places.
        katSki = addKat("Лыжи");
        katBike = addKat("Велосипеды");
        hran1 = addHran("Склад 1");
        hran2 = addHran("Склад 2");
        // A new item takes this text as its barcode, and saving moves the counter on with the zero
        // padding kept: 0000099 becomes 0000100.
        DM->exec("update NASTR set STRIH='0000099', STRIHN=7 where KOD=1");
        // Documents opened from the database are written under this directory's Tmp folder.
        Session::setProgramDir(db->dir());
        // ST at level 2 lets saves through; saveNeedsTheRight lowers it to 1. SKT and SMH at 1
        // allow the category and storage place buttons.
        Session::setRight("ST", 2);
        Session::setRight("SKT", 1);
        Session::setRight("SMH", 1);
        // Created after the database and reset before it in cleanup.
        rec = std::make_unique<MessageRecorder>();
        // The logs are cleared and both answers default to rejecting, so a test only sees the
        // dialogs it expects.
        opened.clear();
        desktopOpened.clear();
        onEditor = [](TTovRec *) { return int(QDialog::Rejected); };
        onOther = [](QDialog *) { return int(QDialog::Rejected); };
        // The class name is logged before dispatch, so opened also lists dialogs that were then
        // rejected.
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TTovRec *>(d))
                return onEditor(e);
            return onOther(d);
        });
        // Every file dialog gets chosenFile whatever its arguments; after chosenFile.clear() it
        // answers an empty path.
        ModalRunner::setFileHandler([this](const QString &, const QString &, const QString &, bool) { return chosenFile; });
        // Reporting success lets the editor treat the document as opened without launching
        // anything.
        Desktop::setHandler([this](const QUrl &u) {
            desktopOpened << u;
            return true;
        });
    }
    void cleanup()
    {
        // The handlers capture this, so they are removed before the recorder and database go and
        // no later dialog reaches a finished test.
        ModalRunner::setHandler({});
        ModalRunner::setFileHandler({});
        Desktop::setHandler({});
        rec.reset();
        db.reset();
    }

    // Two items saved through Execute each take the counter once; a cancelled third one takes
    // nothing.
    void newItemTakesTheBarcodeCounterTwice()
    {
        // Barcodes offered to each new editor, in order.
        QStringList shown;
        QString name = "Велосипед Stels";
        onEditor = [&](TTovRec *e) {
            shown << e->barcodeEdit->text();
            // Defaults of a new item: the first category and place (by name), one unit in stock.
            [&] {
                QCOMPARE(e->windowTitle(), QString("Товар"));
                QCOMPARE(e->categoryCombo->currentText(), QString("Велосипеды"));
                QCOMPARE(e->placeCombo->currentText(), QString("Склад 1"));
                QCOMPARE(e->countSpin->value(), 1);
                QVERIFY(e->inStockRadio->isChecked());
                QVERIFY(!e->depositSumEdit->isEnabled());
                QVERIFY(e->saveButton->isDefault());
            }();
            e->nameEdit->setText(name);
            e->saveButton->click();
            return e->result();
        };
        // Execute returns the saved item's key, and 0 when the dialog was cancelled.
        const int k1 = TTovRec::Execute(nullptr, 0);
        QVERIFY(k1 > 0);
        // Saving the first item used 0000099 and moved the counter on by one.
        QCOMPARE(strih(), QString("0000100"));
        name = "Лыжи Atomic";
        const int k2 = TTovRec::Execute(nullptr, 0);
        QVERIFY(k2 > 0 && k2 != k1);
        // The second editor was offered the counter as the first save left it.
        QCOMPARE(shown, (QStringList{"0000099", "0000100"}));
        QCOMPARE(strih(), QString("0000101"));
        QCOMPARE(col(k1, "STRIHKOD").toString(), QString("0000099"));
        QCOMPARE(col(k2, "STRIHKOD").toString(), QString("0000100"));
        QCOMPARE(col(k1, "KODKAT").toInt(), katBike);
        QCOMPARE(col(k1, "KODHRAN").toInt(), hran1);
        QCOMPARE(col(k1, "DOST").toInt(), 0);
        QCOMPARE(col(k1, "COUNTTOVAR").toInt(), 1);
        // Matches CENCH; the next line checks RECZ_SUMV, so the deposit sum follows the same rule.
        QCOMPARE(col(k1, "CENCH").toDouble(), 0.0); // empty prices are stored as 0
        QCOMPARE(col(k1, "RECZ_SUMV").toDouble(), 0.0);
        // A successful save shows no message.
        QVERIFY(rec->entries.isEmpty());
        // Cancelling saves nothing and leaves the counter.
        onEditor = [](TTovRec *e) {
            e->nameEdit->setText("Не сохранится");
            e->cancelButton->click();
            return e->result();
        };
        // Cancel gives 0, so Execute reports no key.
        QCOMPARE(TTovRec::Execute(nullptr, 0), 0);
        QCOMPARE(count("TOV"), 2);
        QCOMPARE(strih(), QString("0000101"));
    }

    void counterThatIsNoNumberStaysAndSaveGoesOn()
    {
        // A counter that is not a number cannot be advanced.
        DM->exec("update NASTR set STRIH='AB-12' where KOD=1");
        auto e = editor(0);
        e->nameEdit->setText("Шлем");
        e->saveButton->click();
        QCOMPARE(e->result(), int(QDialog::Accepted));
        // The counter keeps its text, and the item is still saved.
        QCOMPARE(strih(), QString("AB-12"));
        QCOMPARE(count("TOV"), 1);
    }

    // A name of spaces only counts as empty.
    void emptyNameRefused()
    {
        auto e = editor(0);
        e->nameEdit->setText("   ");
        e->saveButton->click();
        QCOMPARE(rec->last(), QString("Пожалуйста, заполните поле \"Название\" !"));
        QCOMPARE(count("TOV"), 0);
        // The refused save leaves the counter where it was.
        QCOMPARE(strih(), QString("0000099"));
    }

    void singleUnitState_data()
    {
        // radio is the 1-based position in the rbs array of singleUnitState; dost is the DOST
        // value saved for it, 0 to 5.
        QTest::addColumn<int>("radio");
        QTest::addColumn<int>("dost");
        QTest::addColumn<QString>("counter"); // the one counter set to 1, empty for none
        // In stock sets none of the five counters.
        QTest::newRow("В наличии") << 1 << 0 << "";
        QTest::newRow("В резерве") << 2 << 1 << "RESERVCOUNT";
        QTest::newRow("В прокате") << 3 << 2 << "PROCATCOUNT";
        QTest::newRow("В ремонте") << 4 << 3 << "REMONTCOUNT";
        QTest::newRow("Списан") << 5 << 4 << "SPISANCOUNT";
        QTest::newRow("Продан") << 6 << 5 << "PRODANCOUNT";
    }
    void singleUnitState()
    {
        QFETCH(int, radio);
        QFETCH(int, dost);
        QFETCH(QString, counter);
        // A stored item with other counters gets all five from the radio button.
        const int kod = addTov("Сапборд", 1, 1, 0, 1);
        auto e = editor(kod);
        QVERIFY(e->reservedRadio->isChecked());
        // With a single unit the state is picked by radio buttons; the spinners box is hidden.
        QVERIFY(e->oneUnitBox->isVisibleTo(e.get()) && !e->manyUnitsBox->isVisibleTo(e.get()));
        QRadioButton *rbs[] = {e->inStockRadio, e->reservedRadio,   e->rentedRadio,
                               e->repairRadio,  e->writtenOffRadio, e->soldRadio};
        // radio - 1 turns the 1-based row value into an index into rbs.
        rbs[radio - 1]->setChecked(true);
        e->saveButton->click();
        QCOMPARE(e->result(), int(QDialog::Accepted));
        QCOMPARE(col(kod, "DOST").toInt(), dost);
        // Checks all five counters, so the stored reserve of 1 must be cleared in every row except
        // the reserve row.
        for (const char *c : {"RESERVCOUNT", "PROCATCOUNT", "REMONTCOUNT", "SPISANCOUNT", "PRODANCOUNT"})
            QCOMPARE(col(kod, c).toInt(), counter == c ? 1 : 0);
    }

    // Changing only the name leaves every other TOV column exactly as stored, including NULLs and
    // the photo key.
    void editKeepsOtherFields()
    {
        const int kod = addTov("Велосипед Merida", 3, 1, 1, 2);
        // A photo row gives KODFIL a value that a save must not drop.
        const int photo = DM->NewKod2("FILEHRAN_ID");
        DM->exec("insert into FILEHRAN (KOD, NAZV, RAS, FIL) values (:K, 'p.jpg', '.jpg', :F)", {{"K", photo}, {"F", QByteArray("x")}});
        // CVET and PRIM are made NULL to check that an empty text field does not turn them into
        // empty strings.
        DM->exec("update TOV set KODFIL=:F, CVET=NULL, PRIM=NULL where KOD=:K", {{"F", photo}, {"K", kod}});
        const QVariantList before = row(kod);
        auto e = editor(kod);
        QCOMPARE(e->nameEdit->text(), QString("Велосипед Merida"));
        QCOMPARE(e->dayPriceEdit->text(), QString("300,5"));
        QCOMPARE(e->categoryCombo->currentText(), QString("Велосипеды"));
        QCOMPARE(e->placeCombo->currentText(), QString("Склад 2"));
        QVERIFY(e->depositDocumentCheck->isChecked() && e->depositSumCheck->isChecked()
                && e->depositSumEdit->isEnabled());
        // Count 3, with 1 reserved and 1 rented, leaves 1 in stock.
        QCOMPARE(e->inStockEdit->text(), QString("1"));
        e->nameEdit->setText("Велосипед Merida Big");
        e->saveButton->click();
        QCOMPARE(e->result(), int(QDialog::Accepted));
        const QVariantList after = row(kod);
        const int nazv = 4; // KOD, KODKAT, STRIHKOD, ART, NAZV ...
        QCOMPARE(after.value(nazv).toString(), QString("Велосипед Merida Big"));
        QCOMPARE(after.size(), before.size());
        // Compares every column but NAZV, which covers DOST, KODFIL and all the counters.
        for (int i = 0; i < before.size(); ++i)
            if (i != nazv)
                QVERIFY2(after[i] == before[i], qPrintable(QString("column %1 changed").arg(i)));
        QVERIFY(col(kod, "CVET").isNull() && col(kod, "PRIM").isNull()); // empty texts keep their NULL
        QCOMPARE(strih(), QString("0000099")); // editing takes no barcode
    }

    void countOneInRentalToThree()
    {
        // One unit in rental: count 1, PROCATCOUNT 1, DOST 2.
        const int kod = addTov("Палатка", 1, 0, 1, 2);
        auto e = editor(kod);
        QVERIFY(e->rentedRadio->isChecked());
        // Going above one unit swaps the radio box for the spinners, and the rented unit becomes
        // the rental spinner's 1.
        e->countSpin->setValue(3);
        QVERIFY(!e->oneUnitBox->isVisibleTo(e.get()) && e->manyUnitsBox->isVisibleTo(e.get()));
        // 3 minus 0 reserved minus 1 rented leaves 2 in stock.
        QCOMPARE(e->inStockEdit->text(), QString("2"));
        e->saveButton->click();
        // DOST keeps the stored 2 after the switch to many units.
        QCOMPARE(col(kod, "DOST").toInt(), 2);
        QCOMPARE(col(kod, "COUNTTOVAR").toInt(), 3);
        QCOMPARE(col(kod, "PROCATCOUNT").toInt(), 1);
        QCOMPARE(col(kod, "RESERVCOUNT").toInt(), 0);
    }

    // Two editors opened on one item (two workstations): the second save never loses what the first stored.
    // Changing only other fields merges; changing the stock too is refused with a message and writes nothing.
    void twoEditorsOnOneItem_data()
    {
        QTest::addColumn<bool>("secondChangesStock");
        QTest::newRow("second edits the name") << false;
        QTest::newRow("second edits the count") << true;
    }
    void twoEditorsOnOneItem()
    {
        QFETCH(bool, secondChangesStock);
        // Two units, nothing reserved, rented or in repair.
        const int kod = addTov("Байдарка", 2, 0, 0, 0);
        auto first = editor(kod);
        // Both editors load before either saves, so the second still shows a count of 2.
        auto second = editor(kod);
        first->countSpin->setValue(5);
        // The first save stores a count of 5.
        first->saveButton->click();
        QCOMPARE(col(kod, "COUNTTOVAR").toInt(), 5);
        second->nameEdit->setText("Байдарка двухместная");
        if (secondChangesStock)
            second->countSpin->setValue(3);
        second->saveButton->click();
        // In neither case may the second save put back the 2 it loaded.
        QCOMPARE(col(kod, "COUNTTOVAR").toInt(), 5);
        if (secondChangesStock) {
            QCOMPARE(rec->entries.size(), 1);
            // A stock change over a stock changed elsewhere gets the conflict message, not the
            // invalid-number one.
            QVERIFY2(rec->last().contains("изменено на другом рабочем месте"), qPrintable(rec->last()));
            QVERIFY(!rec->last().contains("Введены неверные значения"));
            // The refused save writes nothing, so the second editor's new name is lost with it.
            QCOMPARE(col(kod, "NAZV").toString(), QString("Байдарка"));
            QVERIFY(second->result() != QDialog::Accepted);
        } else {
            QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
            // Without a stock change, the name is stored over the first editor's count.
            QCOMPARE(col(kod, "NAZV").toString(), QString("Байдарка двухместная"));
        }
    }

    // Two new items opened at once are offered the same barcode; the second saved gets the next one.
    void newItemsOpenedAtOnceGetDistinctBarcodes()
    {
        auto first = editor(0);
        auto second = editor(0);
        // Both show the same barcode because the counter only moves on a save.
        QCOMPARE(first->barcodeEdit->text(), QString("0000099"));
        QCOMPARE(second->barcodeEdit->text(), QString("0000099"));
        first->nameEdit->setText("Первый");
        second->nameEdit->setText("Второй");
        first->saveButton->click();
        second->saveButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(DM->scalar("select STRIHKOD from TOV where NAZV='Первый'").toString(), QString("0000099"));
        // The second save takes the next counter value instead of the 0000099 its editor showed.
        QCOMPARE(DM->scalar("select STRIHKOD from TOV where NAZV='Второй'").toString(), QString("0000100"));
        QCOMPARE(strih(), QString("0000101"));
    }

    // An item deleted on another workstation while its editor is open: the save says so and stores nothing.
    void itemDeletedWhileOpen()
    {
        const int kod = addTov("Сапборд", 1, 0, 0, 0);
        auto e = editor(kod);
        // The row is removed directly in the database, as another workstation would do it.
        DM->exec("delete from TOV where KOD=:K", {{"K", kod}});
        e->nameEdit->setText("Сапборд надувной");
        e->saveButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains("удалён на другом рабочем месте"), qPrintable(rec->last()));
        // The save must not bring the row back or store extra prices for the missing key.
        QCOMPARE(count("TOV"), 0);
        QCOMPARE(count("DOPRAS"), 0);
    }

    void counters_data()
    {
        // A stored item (count, reserve, rental) is opened; then one spinner is set. Expected: the spinners, stock,
        // the count's minimum and the changed spinner's maximum.
        QTest::addColumn<int>("cnt");
        // These are the stored values given to addTov; DOST is always 0.
        QTest::addColumn<int>("reserve");
        QTest::addColumn<int>("procat");
        QTest::addColumn<QString>("which");
        QTest::addColumn<int>("value");
        QTest::addColumn<QList<int>>("expected"); // count, reserve, rental, stock, count minimum, changed max
        // Count 5, reserve 2, rental 2 leaves 1 in stock; reserve 3 uses it, so stock is 0, the
        // count's minimum is 3 + 2 = 5 and reserve's maximum is 2 + 1 = 3.
        QTest::newRow("reserve raised to the stock") << 5 << 2 << 2 << "reserve" << 3 << QList<int>{5, 3, 2, 0, 5, 3};
        // 4 is above the maximum of 3 worked out in the row above, so the spinner holds 3.
        QTest::newRow("reserve beyond the stock is clamped") << 5 << 2 << 2 << "reserve" << 4 << QList<int>{5, 3, 2, 0, 5, 3};
        // Reserve 2 plus rental 2 makes 4 the count's minimum, so 3 becomes 4; with stock 0 the
        // reserve maximum stays 2.
        QTest::newRow("count cannot go below the states") << 5 << 2 << 2 << "count" << 3 << QList<int>{4, 2, 2, 0, 4, 2};
        // 8 - 2 - 2 leaves 4 in stock, so reserve could reach 2 + 4 = 6.
        QTest::newRow("count raised frees units") << 5 << 2 << 2 << "count" << 8 << QList<int>{8, 2, 2, 4, 4, 6};
        // Rental may use only the 1 unit in stock, so 9 becomes 2 + 1 = 3.
        QTest::newRow("rental too high comes down until it fits")
            << 5 << 2 << 2 << "procat" << 9 << QList<int>{5, 2, 3, 0, 5, 3};
        // Reserve 0 frees 2 units: stock 5 - 0 - 2 = 3; the count's minimum falls to the rental 2,
        // and reserve's maximum is 0 + 3 = 3.
        QTest::newRow("reserve lowered") << 5 << 2 << 2 << "reserve" << 0 << QList<int>{5, 0, 2, 3, 2, 3};
        // The spinner's lower bound turns -3 into 0, giving the same figures as the row above.
        QTest::newRow("negative value becomes 0") << 5 << 2 << 2 << "reserve" << -3 << QList<int>{5, 0, 2, 3, 2, 3};
        // With nothing reserved or rented, the count still cannot go below 1.
        QTest::newRow("nothing in a state: minimum 1") << 5 << 0 << 0 << "reserve" << 0 << QList<int>{5, 0, 0, 5, 1, 5};
        // Reserve 2 plus rental 2 is more than the count of 3, so the editor lowers reserve to 1
        // when it loads; stock is then 0.
        QTest::newRow("stored too many: reserve lowered on showing")
            << 3 << 2 << 2 << "none" << 0 << QList<int>{3, 1, 2, 0, 3, 1};
    }
    void counters()
    {
        QFETCH(int, cnt);
        QFETCH(int, reserve);
        QFETCH(int, procat);
        QFETCH(QString, which);
        QFETCH(int, value);
        QFETCH(QList<int>, expected);
        const int kod = addTov("Коньки", cnt, reserve, procat, 0);
        auto e = editor(kod);
        // For the count and none rows, the last figure checked is the reserve spinner's maximum.
        QSpinBox *changed = e->reservedSpin;
        if (which == "reserve")
            e->reservedSpin->setValue(value);
        else if (which == "procat")
            (changed = e->rentedSpin)->setValue(value);
        else if (which == "count")
            e->countSpin->setValue(value);
        const QList<int> got{e->countSpin->value(), e->reservedSpin->value(), e->rentedSpin->value(),
                             e->inStockEdit->text().toInt(), e->countSpin->minimum(), changed->maximum()};
        QCOMPARE(got, expected);
        // Holds for every row: stock is the count minus reserve minus rental.
        QCOMPARE(e->inStockEdit->text().toInt(),
                 e->countSpin->value() - e->reservedSpin->value() - e->rentedSpin->value());
        // What is shown is what is saved.
        e->saveButton->click();
        // The corrected figures, not the raw test values, are what reach TOV.
        QCOMPARE(col(kod, "COUNTTOVAR").toInt(), expected[0]);
        QCOMPARE(col(kod, "RESERVCOUNT").toInt(), expected[1]);
        QCOMPARE(col(kod, "PROCATCOUNT").toInt(), expected[2]);
    }

    void invalidNumbers_data()
    {
        // Names which field receives the bad text; every other field stays valid.
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("text");
        QTest::newRow("hour price") << "hourPrice" << "сто";
        QTest::newRow("day price") << "dayPrice" << "12..5";
        QTest::newRow("purchase price") << "purchasePrice" << "1e";
        QTest::newRow("sale price") << "salePrice" << "--5";
        QTest::newRow("deposit sum") << "depositSum" << "abc";
        QTest::newRow("extra days not a number") << "days" << "пять";
        QTest::newRow("extra days a fraction") << "days" << "2,5";
        QTest::newRow("extra price not a number") << "cena" << "x100";
    }
    void invalidNumbers()
    {
        QFETCH(QString, where);
        QFETCH(QString, text);
        // Each row's bad text must stop the whole save, including the name change made below.
        const int kod = addTov("Лодка", 1, 0, 0, 0);
        const QVariantList before = row(kod);
        auto e = editor(kod);
        e->nameEdit->setText("Лодка новая");
        // Turns the deposit sum check on, which makes the deposit sum edit the one that gets read.
        e->depositSumCheck->setChecked(true);
        // A valid extra price row, 3 days for 100, that must also not be stored.
        setCell(e->extraPricesGrid, 0, 0, "3");
        setCell(e->extraPricesGrid, 0, 1, "100");
        if (where == "days")
            setCell(e->extraPricesGrid, 0, 0, text);
        else if (where == "cena")
            setCell(e->extraPricesGrid, 0, 1, text);
        QLineEdit *edits[] = {e->hourPriceEdit, e->dayPriceEdit, e->purchasePriceEdit, e->salePriceEdit,
                              e->depositSumEdit};
        const QStringList names{"hourPrice", "dayPrice", "purchasePrice", "salePrice", "depositSum"};
        // Only the five price-edit rows reach this line's match; the grid rows were handled above.
        if (names.contains(where))
            edits[names.indexOf(where)]->setText(text);
        e->saveButton->click();
        QCOMPARE(rec->last(), QString("Введены неверные значения!"));
        QVERIFY(e->result() != QDialog::Accepted);
        // The whole TOV row is unchanged, so the new name was not written either.
        QCOMPARE(row(kod), before);
        QCOMPARE(count("DOPRAS"), 0);
    }

    void extraPrices()
    {
        const int kod = addTov("Сноуборд", 1, 0, 0, 0);
        // The item starts with one stored extra price: 10 days for 1.
        DM->exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:K, 10, 1, :T)",
                 {{"K", DM->NewKod2("DOPRAS_ID")}, {"T", kod}});
        auto e = editor(kod);
        QCOMPARE(e->extraPricesGrid->item(0, 0)->text(), QString("10"));
        // "Добавить" needs both cells of the last row.
        setCell(e->extraPricesGrid, 0, 1, "");
        e->addPriceButton->click();
        QCOMPARE(rec->last(), QString("Заполните все поля"));
        QCOMPARE(e->extraPricesGrid->rowCount(), 1);
        // Overwrites the stored 10 / 1 row, so that price is replaced when saving.
        setCell(e->extraPricesGrid, 0, 0, "3");
        setCell(e->extraPricesGrid, 0, 1, "250,5");
        e->addPriceButton->click();
        setCell(e->extraPricesGrid, 1, 0, "7"); // price left empty: not saved
        // Row 1 has days but no price, so the click is refused and the grid keeps two rows.
        e->addPriceButton->click();
        QCOMPARE(e->extraPricesGrid->rowCount(), 2);
        setCell(e->extraPricesGrid, 1, 1, "200");
        e->addPriceButton->click();
        // Row 2 now has a price but no days; the click is refused and the row is emptied below.
        setCell(e->extraPricesGrid, 2, 1, "150"); // days left empty: not saved
        e->addPriceButton->click();
        setCell(e->extraPricesGrid, 2, 0, "");
        e->saveButton->click();
        QCOMPARE(e->result(), int(QDialog::Accepted));
        const auto rows = DM->select("select DNOT, CENA from DOPRAS where KODTOV=:T order by DNOT", {{"T", kod}});
        // Only rows with both cells filled are stored; the 10 / 1 row is gone because its cells
        // were overwritten.
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0][0].toInt(), 3);
        // "250,5" was read with the Russian decimal comma.
        QCOMPARE(rows[0][1].toDouble(), 250.5);
        QCOMPARE(rows[1][0].toInt(), 7);
        QCOMPARE(rows[1][1].toDouble(), 200.0);

        // "Удалить" moves the rows below up; the only row is just cleared.
        auto reopened = editor(kod);
        QCOMPARE(reopened->extraPricesGrid->rowCount(), 2);
        reopened->extraPricesGrid->setCurrentCell(0, 0);
        // Deleting row 0 of two moves the 7 / 200 row up to row 0.
        reopened->deletePriceButton->click();
        QCOMPARE(reopened->extraPricesGrid->rowCount(), 1);
        QCOMPARE(reopened->extraPricesGrid->item(0, 0)->text(), QString("7"));
        // With one row left, the row is cleared but stays in the grid.
        reopened->deletePriceButton->click();
        QCOMPARE(reopened->extraPricesGrid->rowCount(), 1);
        QVERIFY(!reopened->extraPricesGrid->item(0, 0) || reopened->extraPricesGrid->item(0, 0)->text().isEmpty());
        reopened->saveButton->click();
        // Saving the cleared grid removes every stored extra price of the item.
        QCOMPARE(count("DOPRAS"), 0);
    }

    void documentsAddOpenRemove()
    {
        const int kod = addTov("Катамаран", 1, 0, 0, 0);
        const QString pdf = file("паспорт.pdf", "PDF bytes");
        const QString txt = file("инструкция.txt", "text bytes");
        auto e = editor(kod);
        // The dialog needs both fields.
        chosenFile.clear();
        onOther = [](QDialog *d) {
            auto *doc = qobject_cast<TTovDrDoc *>(d);
            [&] {
                QVERIFY(doc);
                QCOMPARE(doc->windowTitle(), QString("Документ"));
                QVERIFY(doc->pathEdit->isReadOnly());
            }();
            doc->titleEdit->setText("Без файла");
            doc->loadButton->click();
            return doc->result();
        };
        e->addDocumentButton->click();
        QCOMPARE(rec->last(), QString("Заполните название и выберите файл"));
        // The refused dialog adds nothing to the editor's document list.
        QCOMPARE(e->goods.DOPRAS_KOL, 0);

        addDoc(*e, "Паспорт", pdf);
        addDoc(*e, "Инструкция", txt);
        QCOMPARE(e->goods.DOPRAS_KOL, 2);
        QCOMPARE(e->documentsGrid->rowCount(), 2);
        QCOMPARE(e->documentsGrid->item(1, 0)->text(), QString("Инструкция"));
        // A new document keeps its source path until saving; it is not read into the database yet.
        QVERIFY(e->goods.DOPRAS[0].New && e->goods.DOPRAS[0].Path == pdf);
        // A new one opens its own file; nothing is stored before "Принять".
        e->documentsGrid->setCurrentCell(0, 0);
        e->openDocumentButton->click();
        // An unsaved document opens straight from its source path.
        QCOMPARE(desktopOpened.value(0).toLocalFile(), pdf);
        QCOMPARE(count("FILEHRAN"), 0);
        e->saveButton->click();
        QCOMPARE(e->result(), int(QDialog::Accepted));
        const auto stored = DM->select("select f.NAZV, f.RAS, f.FIL, f.KOD from FILEHRAN f join DRDOC d on d.KODFIL=f.KOD "
                                       "where d.KODTOV=:T order by f.KOD",
                                       {{"T", kod}});
        QCOMPARE(stored.size(), 2);
        QCOMPARE(stored[0][0].toString(), QString("Паспорт"));
        // RAS is stored with its leading dot.
        QCOMPARE(stored[0][1].toString(), QString(".pdf"));
        QCOMPARE(stored[0][2].toByteArray(), QByteArray("PDF bytes"));
        QCOMPARE(stored[1][1].toString(), QString(".txt"));

        // Stored: opened through Tmp/.
        auto reopened = editor(kod);
        QCOMPARE(reopened->goods.DOPRAS_KOL, 2);
        QVERIFY(!reopened->goods.DOPRAS[0].New);
        // Finds the row by name, since the tests do not rely on the grid's order.
        const int row = reopened->goods.DOPRAS[0].Nazv == "Паспорт" ? 0 : 1;
        desktopOpened.clear();
        reopened->documentsGrid->setCurrentCell(row, 0);
        reopened->openDocumentButton->click();
        // Emitting the signal directly stands for the user's double click on the cell.
        emit reopened->documentsGrid->cellDoubleClicked(row, 0); // a double click opens it too
        QCOMPARE(desktopOpened.size(), 2);
        // Both ways open the same temporary file.
        QCOMPARE(desktopOpened[1], desktopOpened[0]);
        const QString tmp = desktopOpened[0].toLocalFile();
        // A stored document is written to Tmp under the program directory, named "tmp" plus the
        // stored extension.
        QCOMPARE(tmp, Session::programDir() + "Tmp/tmp.pdf");
        QFile f(tmp);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("PDF bytes"));

        // Removing a stored one deletes its rows on saving, and only then.
        reopened->documentsGrid->setCurrentCell(row, 0);
        reopened->deleteDocumentButton->click();
        QCOMPARE(reopened->goods.DOPRAS_KOL, 1);
        // The removed document's FILEHRAN key waits in DelTab as text; nothing is deleted until
        // the save.
        QCOMPARE(reopened->goods.DelTab, QStringList{stored[0][3].toString()});
        QCOMPARE(count("FILEHRAN"), 2);
        reopened->saveButton->click();
        // Saving deletes the file row and its DRDOC link.
        QCOMPARE(count("FILEHRAN"), 1);
        QCOMPARE(count("DRDOC"), 1);
        // The only one left: its row is cleared and it goes too.
        auto openedAgain = editor(kod);
        // No current cell is set here, so the only row is the one removed.
        openedAgain->deleteDocumentButton->click();
        QCOMPARE(openedAgain->goods.DOPRAS_KOL, 0);
        // The last row is cleared, not taken out of the grid.
        QCOMPARE(openedAgain->documentsGrid->rowCount(), 1);
        openedAgain->saveButton->click();
        QCOMPARE(count("FILEHRAN"), 0);
        QCOMPARE(count("DRDOC"), 0);
    }

    void storedExtensionIsCleaned_data()
    {
        QTest::addColumn<QString>("ras");
        // Stored extensions that hold path parts or only dots.
        QTest::newRow("up and out") << "/../x";
        QTest::newRow("backslashes") << "..\\evil";
        QTest::newRow("absolute") << "/etc/pa";
        QTest::newRow("dots only") << "..";
    }
    void storedExtensionIsCleaned()
    {
        QFETCH(QString, ras);
        const int kod = addTov("Байдарка", 1, 0, 0, 0);
        addStoredDoc(kod, "Чек", ras, "bytes");
        auto e = editor(kod);
        // The item's only document is opened with no current cell set.
        e->openDocumentButton->click();
        QCOMPARE(desktopOpened.size(), 1);
        const QFileInfo fi(desktopOpened[0].toLocalFile());
        // Whatever RAS holds, the file lands directly in Tmp, with no dots, slashes or backslashes
        // in its name that could reach another folder.
        QCOMPARE(fi.absolutePath() + '/', QDir(Session::programDir() + "Tmp").absolutePath() + '/');
        QVERIFY(!fi.fileName().contains(".."));
        QVERIFY(!fi.fileName().contains('/') && !fi.fileName().contains('\\'));
        QVERIFY(fi.fileName().startsWith("tmp"));
        QVERIFY(fi.exists());
    }

    void tmpFileThatCannotBeWritten()
    {
        const int kod = addTov("Бинокль", 1, 0, 0, 0);
        addStoredDoc(kod, "Паспорт", ".pdf", "bytes");
        // Something else holds the name: a folder in the file's place cannot be written over.
        QVERIFY(QDir().mkpath(Session::programDir() + "Tmp/tmp.pdf"));
        auto e = editor(kod);
        e->openDocumentButton->click();
        // The failure shows this message, and the desktop is never asked to open anything.
        QCOMPARE(rec->last(), QString("Закройте ранее открытый из программы документ!"));
        QVERIFY(desktopOpened.isEmpty());
    }

    void namesAndKeys()
    {
        auto e = editor(0);
        TTovDrDoc d;
        // Walks all child widgets of both dialogs: every button, edit, combo, spinner, grid and
        // text box needs an accessible name unless Qt created it with a "qt_" object name.
        for (QWidget *w : {static_cast<QWidget *>(e.get()), static_cast<QWidget *>(&d)})
            for (QWidget *c : w->findChildren<QWidget *>())
                if (qobject_cast<QAbstractButton *>(c) || qobject_cast<QLineEdit *>(c) ||
                    qobject_cast<QComboBox *>(c) || qobject_cast<QSpinBox *>(c) ||
                    qobject_cast<QAbstractItemView *>(c) || qobject_cast<QPlainTextEdit *>(c))
                    // Parts of a spinner or a grid (its line edit, headers, corner button) are named by their owner.
                    if (!qobject_cast<QAbstractSpinBox *>(c->parentWidget()) &&
                        !qobject_cast<QAbstractItemView *>(c->parentWidget()) && !qobject_cast<QHeaderView *>(c))
                        QVERIFY2(!c->accessibleName().isEmpty() || c->objectName().startsWith("qt_"),
                                 qPrintable(QString("%1 %2 without a name").arg(c->metaObject()->className(),
                                                                             c->property("text").toString())));
        // Enter in the document dialog triggers "Загрузить".
        QVERIFY(d.loadButton->isDefault());
        // Escape cancels and saves nothing.
        e->show();
        // Escape needs a visible dialog to act on.
        QTest::keyClick(e.get(), Qt::Key_Escape);
        QCOMPARE(e->result(), int(QDialog::Rejected));
        QCOMPARE(count("TOV"), 0);
    }

    void vanishedDocumentSavesNothing_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("editing") << false;
        QTest::newRow("new item") << true;
    }
    void vanishedDocumentSavesNothing()
    {
        QFETCH(bool, isNew);
        // A new item passes 0, so editor() starts a new one.
        const int kod = isNew ? 0 : addTov("Гидрокостюм", 1, 0, 0, 0);
        const QVariantList before = isNew ? QVariantList() : row(kod);
        auto e = editor(kod);
        e->nameEdit->setText("Гидрокостюм 5 мм");
        setCell(e->extraPricesGrid, 0, 0, "5");
        setCell(e->extraPricesGrid, 0, 1, "90");
        // Two documents: one file stays on disk, the other is deleted before saving.
        addDoc(*e, "Сертификат", file("good.pdf", "good"));
        const QString gone = file("gone.pdf", "gone");
        addDoc(*e, "Гарантия", gone);
        // The missing file is found only when "Принять" reads it.
        QVERIFY(QFile::remove(gone));
        e->saveButton->click();
        QVERIFY(e->result() != QDialog::Accepted);
        // The message names the missing document and says that nothing was saved.
        QVERIFY2(rec->last().contains("Гарантия") && rec->last().contains("Ничего не сохранено"), qPrintable(rec->last()));
        QCOMPARE(count("FILEHRAN"), 0);
        QCOMPARE(count("DRDOC"), 0);
        // The extra price row and the first document are not stored either, so one missing file
        // stops every write.
        QCOMPARE(count("DOPRAS"), 0);
        // Even a new item keeps the counter when its save is refused.
        QCOMPARE(strih(), QString("0000099"));
        if (isNew)
            QCOMPARE(count("TOV"), 0);
        else
            QCOMPARE(row(kod), before);
        // Taking it off the list lets the rest be saved.
        e->documentsGrid->setCurrentCell(1, 0);
        e->deleteDocumentButton->click();
        e->saveButton->click();
        QCOMPARE(e->result(), int(QDialog::Accepted));
        // Once the missing document is taken off the list, the editor saves the rest: one
        // document, one link and the one extra price.
        QCOMPARE(count("FILEHRAN"), 1);
        QCOMPARE(count("DRDOC"), 1);
        QCOMPARE(count("DOPRAS"), 1);
    }

    void hundredFirstDocumentRefused()
    {
        const int kod = addTov("Квадроцикл", 1, 0, 0, 0);
        // 99 stored documents leave room for exactly one more.
        for (int i = 0; i < 99; ++i)
            addStoredDoc(kod, QString("Док %1").arg(i), ".txt", "x");
        auto e = editor(kod);
        QCOMPARE(e->goods.DOPRAS_KOL, 99);
        addDoc(*e, "Сотый", file("100.txt", "100"));
        // The 100th is accepted.
        QCOMPARE(e->goods.DOPRAS_KOL, 100);
        opened.clear();
        addDoc(*e, "Сто первый", file("101.txt", "101"));
        QCOMPARE(e->goods.DOPRAS_KOL, 100);
        // The 101st is refused before the document dialog opens, so the handler never runs.
        QVERIFY(opened.isEmpty()); // the dialog is not even shown
        QVERIFY2(rec->last().contains("не более 100 документов"), qPrintable(rec->last()));
        e->saveButton->click();
        // All 100 links are stored: the 99 and the one added here.
        QCOMPARE(count("DRDOC"), 100);
    }

    void saveNeedsTheRight()
    {
        // ST at level 1 is too low for saving an item.
        Session::setRight("ST", 1);
        const int kod = addTov("Самокат", 1, 0, 0, 0);
        const QVariantList before = row(kod);
        auto e = editor(kod);
        e->nameEdit->setText("Самокат 2");
        addDoc(*e, "Док", file("d.txt", "d"));
        e->saveButton->click();
        QCOMPARE(rec->last(), QString("Недостаточно прав для совершения данной операции!"));
        QCOMPARE(row(kod), before);
        // The document added in the editor is not stored either.
        QCOMPARE(count("FILEHRAN"), 0);
        auto n = editor(0);
        n->nameEdit->setText("Новый");
        n->saveButton->click();
        // A new item is refused as well: TOV keeps only the row made above, and the counter is
        // untouched.
        QCOMPARE(count("TOV"), 1);
        QCOMPARE(strih(), QString("0000099"));
    }

    void catalogueButtonsNeedTheirRights_data()
    {
        QTest::addColumn<bool>("kat"); // categories, else storage places
        QTest::addColumn<bool>("allowed");
        QTest::newRow("categories refused") << true << false;
        QTest::newRow("categories") << true << true;
        QTest::newRow("storage places refused") << false << false;
        QTest::newRow("storage places") << false << true;
    }
    void catalogueButtonsNeedTheirRights()
    {
        QFETCH(bool, kat);
        QFETCH(bool, allowed);
        // Each row gives 1 to at most one of SKT (categories) and SMH (storage places), so the
        // button tried is allowed only in the allowed rows.
        Session::setRight("SKT", kat && allowed ? 1 : 0);
        Session::setRight("SMH", !kat && allowed ? 1 : 0);
        const int kod = addTov("Ролики", 1, 0, 0, 0);
        auto e = editor(kod);
        int added = 0;
        // The catalogue gets a new entry (another workstation) and closes standing on it.
        onOther = [&](QDialog *d) {
            if (auto *k = qobject_cast<TKat *>(d)) {
                // The catalogue is told it was opened from the goods editor.
                [&] { QCOMPARE(k->From_Mod, QString("TovRec")); }();
                added = addKat("Аквабайки");
                // Reopen reloads the grid so the new category appears before it is made current.
                k->Reopen();
                for (int r = 0; r < k->categoriesGrid->rowCount(); ++r)
                    if (k->categoriesGrid->item(r, 1) && k->categoriesGrid->item(r, 1)->text() == "Аквабайки")
                        k->categoriesGrid->setCurrentCell(r, 1);
            } else if (auto *h = qobject_cast<TMestHran *>(d)) {
                [&] { QCOMPARE(h->From_Mod, QString("TovRec")); }();
                added = addHran("Ангар");
                // The storage place catalogue is positioned through DM->Hran, so reopening it and
                // locating the new key makes that place current.
                DM->Hran.open();
                DM->Hran.locate("KOD", added);
            }
            return int(QDialog::Rejected);
        };
        (kat ? e->pickCategoryButton : e->pickPlaceButton)->click();
        QComboBox *cb = kat ? e->categoryCombo : e->placeCombo;
        if (!allowed) {
            QCOMPARE(rec->last(), QString("Недостаточно прав для совершения данной операции!"));
            QVERIFY(opened.isEmpty());
            // A refused button leaves the combo with the two entries made in init.
            QCOMPARE(cb->count(), 2);
            return;
        }
        QCOMPARE(opened, QStringList{kat ? "TKat" : "TMestHran"});
        QCOMPARE(cb->count(), 3);
        // After the catalogue closes, the combo reloads with the new entry and selects the one the
        // catalogue stood on.
        QCOMPARE(cb->currentText(), QString(kat ? "Аквабайки" : "Ангар"));
        e->saveButton->click();
        // The entry picked through the catalogue is what gets stored.
        QCOMPARE(col(kod, kat ? "KODKAT" : "KODHRAN").toInt(), added);
    }

    void photoLoadedAndDeleted()
    {
        // A small red JPEG written to the temporary directory serves as the photo file.
        QImage img(20, 30, QImage::Format_RGB32);
        img.fill(Qt::red);
        const QString path = files.filePath("p.jpg");
        QVERIFY(img.save(path, "JPEG"));
        auto e = editor(0);
        e->nameEdit->setText("С фото");
        chosenFile = path;
        e->loadPhotoButton->click();
        QVERIFY(e->photoFrame->hasImage());
        e->saveButton->click();
        // Kod() gives the key the save assigned to the new item.
        const int kod = e->Kod();
        const int kodFil = col(kod, "KODFIL").toInt();
        // The photo is stored as a FILEHRAN row that KODFIL points at.
        QVERIFY(kodFil > 0);
        QCOMPARE(count("FILEHRAN"), 1);
        auto reopened = editor(kod);
        QVERIFY(reopened->photoFrame->hasImage());
        reopened->deletePhotoButton->click();
        QVERIFY(!reopened->photoFrame->hasImage());
        reopened->saveButton->click();
        // Deleting the photo and saving sets KODFIL to NULL and removes its file row.
        QVERIFY(col(kod, "KODFIL").isNull());
        QCOMPARE(count("FILEHRAN"), 0);
    }

    // "Ремонт" lists the item's repair records; "Из ремонта" (after its question) releases the current record's
    // units in a unit of its own. The card then counts them out of repair and saves without a conflict; a record
    // already released is refused.
    void unitsOutOfRepair()
    {
        const int kod = addTov("Байдарка", 4, 0, 0, 0);
        // Locks the TOV row inside one unit while two of the four units go to repair, with a
        // description and a cashier name.
        DM->runUnit([&] {
            DM->lockRow("TOV", kod, "KOD");
            repairs::sendToRepair({{kod, 0, 2, QStringLiteral("пробит борт")}}, QDateTime(QDate(2026, 3, 1), QTime(10, 0)),
                                  QStringLiteral("Кассир"));
        });
        QCOMPARE(col(kod, "REMONTCOUNT").toInt(), 2);
        auto e = editor(kod);
        // The editor loads the repair counter into its spinner.
        QCOMPARE(e->repairSpin->value(), 2);
        QStringList listed;
        onOther = [&](QDialog *d) {
            auto *list = qobject_cast<TRepairList *>(d);
            if (!list)
                return int(QDialog::Rejected);
            // Columns 3 and 5 of the first record hold its description and its state.
            listed << list->recordsGrid->item(0, 3)->text() << list->recordsGrid->item(0, 5)->text();
            list->recordsGrid->selectRow(0);
            // Answers yes to the question that "Из ремонта" asks before releasing.
            rec->answers = {true};
            list->releaseButton->click();
            listed << list->recordsGrid->item(0, 5)->text();
            // A second release of the same record gets the message checked below and changes
            // nothing.
            list->releaseButton->click(); // the record is released now: refused
            list->closeButton->click();
            return list->result();
        };
        e->repairsButton->click();
        QCOMPARE(listed.size(), 3);
        QCOMPARE(listed[0], QStringLiteral("пробит борт"));
        QCOMPARE(listed[1], QStringLiteral("в ремонте"));
        QVERIFY(listed[2] != QStringLiteral("в ремонте"));
        QCOMPARE(rec->last(), QStringLiteral("Эти единицы уже вышли из ремонта."));
        // The release is stored at once in its own unit, before the card is saved.
        QCOMPARE(col(kod, "REMONTCOUNT").toInt(), 0);
        // The open card took the release into its spinner as well.
        QCOMPARE(e->repairSpin->value(), 0);
        e->countSpin->setValue(5);
        // The card knows about the release, so this stock change is stored rather than refused as
        // in twoEditorsOnOneItem.
        e->saveButton->click();
        QCOMPARE(col(kod, "COUNTTOVAR").toInt(), 5);
        QCOMPARE(col(kod, "REMONTCOUNT").toInt(), 0);
    }
};

// Builds main: it creates the application and runs every private slot as a test, with init before
// and cleanup after each one, and initTestCase once at the start.
QTEST_MAIN(TstTovRec)
#include "tst_tovrec.moc"
