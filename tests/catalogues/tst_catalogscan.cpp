// Scanning in the catalogues (a goods barcode opens the item's card, a client card finds the client) and the goods
// list's labels: the grid asked and remembered, the PDF written to Tmp/ and opened, a refused code stopping it.
#include "catalogues/goodslabels.h"
#include "catalogues/klient.h"
#include "catalogues/tov.h"
#include "catalogues/tovrec.h"
#include "core/session.h"
#include "documents/labels.h"
#include "recorder.h"
#include "scankeys.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QtTest>

// Drives the goods and client lists through scanner input and the labels button. No dialog is
// really shown: the modal handler records each dialog in opened, the desktop handler records each
// file it is asked to open, and the beep hook counts beeps, so each test can compare what happened
// with what it expected.
class TstCatalogScan : public QObject {
    Q_OBJECT
    QTemporaryDir config;
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    QStringList opened; // the editors opened: class name and the name shown
    // Local path of each URL passed to the desktop handler, in order; the handler answers true for
    // every one.
    QStringList desktop;
    // Answer for the labels dialog: init makes it reject, labelsOfSelectedGoods replaces it to set
    // a grid and accept.
    std::function<int(TGoodsLabels *)> onLabels;
    // Counted by the hook given to scanner::setBeep; an unknown code or card is expected to beep
    // exactly once.
    int beeps = 0;
    // Keys of the three goods added in init; the third has the Cyrillic barcode "РК-1" that the
    // labels test expects to be refused.
    int tent = 0, boots = 0, cyrillic = 0;
    int ivanov = 0, petrova = 0;

    // Inserts one goods row with the given name and barcode, fixed prices, one unit in stock and
    // every other counter at zero, and returns its new key.
    int addTov(const QString &name, const QString &barcode)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, CENCH, CEND, CENP, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, "
                 "REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:K, :N, :S, 10, 150, 0, 1, 0, 0, 0, 0, 0)",
                 {{"K", k}, {"N", name}, {"S", barcode}});
        return k;
    }
    int addClient(const QString &name, const QString &card)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, SKID, SKIDVAL, BLACKLIST) values (:K, :N, :C, 0, 0, 0)",
                 {{"K", k}, {"N", name}, {"C", card}});
        return k;
    }
    // The list is searched after its filters and pick mode are set, so its grid already holds the
    // goods rows that the tests scan, locate or select.
    std::unique_ptr<TTov> goodsList()
    {
        auto list = std::make_unique<TTov>();
        list->FillFilters();
        list->SetPickMode("Menu", {});
        list->Search();
        return list;
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // The labels' grid goes to this run's own user settings.
        QVERIFY(config.isValid());
        // Set before any settings are read, so the labels grid saved by one run lands in this
        // temporary directory and is removed with it.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        // Emptied on every test so only the three goods and two clients added below can be matched
        // by a scan.
        for (const char *t : {"ZAKTOV", "ZAKUSL", "KASSA", "ZAKAZ", "DOPRAS", "DRDOC", "TOV", "KLIENT"})
            DM->exec(QString("delete from %1").arg(t));
        tent = addTov("Палатка", "TENT-01");
        boots = addTov("Ботинки", "4600123");
        cyrillic = addTov("Рюкзак", "РК-1");
        ivanov = addClient("Иванов Иван", "000101");
        petrova = addClient("Петрова Анна", "000102");
        // The program directory is the database's own, which is why the labels PDF is expected
        // under db->dir() + "Tmp".
        Session::setProgramDir(db->dir());
        Session::setRights(TPRAVA{});
        Session::setRight("ST", 2);
        Session::setRight("SK", 2);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        desktop.clear();
        beeps = 0;
        scanner::setBeep([this] { ++beeps; });
        onLabels = [](TGoodsLabels *) { return int(QDialog::Rejected); };
        // Every modal dialog is answered here instead of being shown: the goods editor is recorded
        // with the name it shows, any other dialog by its class name, the labels dialog gets
        // onLabels' answer, everything else is rejected.
        ModalRunner::setHandler([this](QDialog *d) {
            if (auto *e = qobject_cast<TTovRec *>(d))
                opened << QString("TTovRec ") + e->nameEdit->text();
            else
                opened << d->metaObject()->className();
            if (auto *l = qobject_cast<TGoodsLabels *>(d))
                return onLabels(l);
            return int(QDialog::Rejected);
        });
        Desktop::setHandler([this](const QUrl &url) {
            desktop << url.toLocalFile();
            return true;
        });
    }
    void cleanup()
    {
        // Each hook set in init is cleared so the next test or fixture starts without this one's
        // lambdas, which capture this.
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        scanner::setBeep({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    void goodsScan_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QStringList>("editors");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("beeps");
        // "4600123" is the barcode of Ботинки, so its card opens with no beep; "999999" matches
        // nothing, opens nothing and beeps once.
        QTest::newRow("known code") << "4600123" << QStringList{"TTovRec Ботинки"} << "Найден товар: 4600123" << 0;
        QTest::newRow("unknown code") << "999999" << QStringList{} << "Штрих-код не найден: 999999" << 1;
    }
    void goodsScan()
    {
        QFETCH(QString, code);
        QFETCH(QStringList, editors);
        QFETCH(QString, status);
        QFETCH(int, beeps);
        auto list = goodsList();
        ScanKeys keys;
        keys.scan(list->goodsGrid, code);
        QCOMPARE(opened, editors);
        QCOMPARE(list->scanStatus->text(), status);
        QCOMPARE(this->beeps, beeps);
        QCOMPARE(rec->texts(), QStringList{});
        // A scan in the search field is no typing: the field stays as it was.
        keys.scan(list->barcodeEdit, code);
        QCOMPARE(list->barcodeEdit->text(), QString());
    }

    void clientScan_data()
    {
        QTest::addColumn<QString>("card");
        QTest::addColumn<int>("current"); // 0: the list is left as it was
        QTest::addColumn<QString>("status");
        // Card "000102" belongs to Петрова, row 1 means she becomes current; an unknown card keeps
        // Иванов, found by the name filter, current.
        QTest::newRow("known card") << "000102" << 1 << "Найден клиент по карте 000102";
        QTest::newRow("unknown card") << "777777" << 0 << "Карта клиента не найдена: 777777";
    }
    void clientScan()
    {
        QFETCH(QString, card);
        QFETCH(int, current);
        QFETCH(QString, status);
        TKlient list;
        // The list is first narrowed to Иванов, so a found card must both move the current row to
        // Петрова and clear this filter, as the checks below show.
        list.nameEdit->setText("Иванов");
        QVERIFY(list.findClients());
        ScanKeys keys;
        keys.scan(list.clientsGrid, card);
        QCOMPARE(list.scanStatus->text(), status);
        QCOMPARE(beeps, current ? 0 : 1);
        QCOMPARE(list.clients->currentKey().toInt(), current ? petrova : ivanov);
        QCOMPARE(list.nameEdit->text(), current ? QString() : QString("Иванов"));
        QCOMPARE(rec->texts(), QStringList{});
    }

    // "Этикетки" on the selected rows: the grid asked, remembered, the PDF in Tmp/ opened.
    void labelsOfSelectedGoods()
    {
        auto list = goodsList();
        // The tent's row is learned by making it current, then the boots become current and the
        // tent's row is added to the selection, giving two selected goods.
        QVERIFY(DM->Tovar.locate("KOD", tent));
        list->showList();
        const int tentRow = list->goodsGrid->currentIndex().row();
        QVERIFY(DM->Tovar.locate("KOD", boots));
        list->showList();
        list->goodsGrid->selectionModel()->select(list->goodsGrid->model()->index(tentRow, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QCOMPARE(list->selectedGoods().size(), 2);
        const labels::Grid chosen{2, 5, 15, 15, 10, 10};
        // The dialog's grid is set and accepted, so the button must write the PDF and remember
        // this grid.
        onLabels = [&](TGoodsLabels *d) {
            d->setGrid(chosen);
            d->accept();
            return d->result();
        };
        list->labelsButton->click();
        QCOMPARE(opened, QStringList{"TGoodsLabels"});
        QCOMPARE(rec->texts(), QStringList{});
        QCOMPARE(desktop.size(), 1);
        // The PDF must sit directly in the program directory's Tmp/ folder.
        QCOMPARE(QFileInfo(desktop[0]).absolutePath(), QFileInfo(db->dir() + "Tmp").absoluteFilePath());
        QVERIFY(desktop[0].endsWith(".pdf"));
        QVERIFY(QFileInfo(desktop[0]).size() > 0);
        // The grid is read back from the settings written under the temporary config directory,
        // and a fresh dialog must start on it.
        QCOMPARE(labels::savedGrid(), chosen);
        // The next time the dialog starts on the remembered grid.
        TGoodsLabels again;
        QCOMPARE(again.grid(), chosen);
    }

    // A code Code 128 cannot hold: a warning naming the item, no dialog, no PDF.
    void labelsRefusedCode()
    {
        auto list = goodsList();
        QVERIFY(DM->Tovar.locate("KOD", cyrillic));
        list->showList();
        // Only the Cyrillic-coded item is current, so the warning must name it and no dialog, file
        // or Tmp/ content may follow.
        list->labelsButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Warning);
        QVERIFY2(rec->last().contains("«Рюкзак»"), qPrintable(rec->last()));
        QCOMPARE(opened, QStringList{});
        QCOMPARE(desktop, QStringList{});
        // Tmp/ may not exist at all; if it does, it must hold nothing.
        QVERIFY(!QDir(db->dir() + "Tmp").exists() || QDir(db->dir() + "Tmp").isEmpty());
    }

    // A grid without room is refused in the dialog; the dialog stays open.
    void labelsGridRefused()
    {
        TGoodsLabels d;
        // Margins of 100 on both sides leave no width for labels, so printing must be refused.
        d.leftMarginSpin->setValue(100);
        d.rightMarginSpin->setValue(100);
        // The print button is found by its caption.
        for (QPushButton *b : d.findChildren<QPushButton *>())
            if (b->text() == "Печать")
                b->click();
        // Still Rejected: the refusal does not close the dialog, and only the one message is
        // shown.
        QCOMPARE(d.result(), int(QDialog::Rejected));
        QCOMPARE(rec->texts(), QStringList{"Поля не оставляют места для этикеток."});
    }
};

QTEST_MAIN(TstCatalogScan)
#include "tst_catalogscan.moc"
