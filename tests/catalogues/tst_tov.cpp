/*
 * Runs the goods catalogue dialog TTov against a fresh test database for each test. init empties
 * the order, payment, file and goods tables and inserts two categories and two storage places. It
 * then adds nine goods whose counters, keys and articles cover every filter case, and opens the
 * list in Menu mode. Tests drive the dialog through its own combos, edits and buttons, then check
 * the grid model, the shared DM->Tovar record and row counts. MessageRecorder captures message
 * boxes and supplies queued answers, ModalRunner and Desktop handlers stand in for modal dialogs
 * and file opening, and cleanup releases all of it between tests.
 */
#include "app/main.h"
#include "catalogues/tov.h"
#include "core/session.h"
#include "catalogues/histzaktov.h"
#include "recorder.h"
#include "testdb.h"
#include "xlsx.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

// The goods catalogue: filters, deletion with everything attached, export, rental history and picking.
class TstTov : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m; // only where the main window's goods lookup and menu item are tested
    // Records the text and caption of every message box in entries and answers questions from the
    // queued answers list, so a test sets answers before the click that asks.
    std::unique_ptr<MessageRecorder> rec;
    // The dialog under test; openList replaces it whenever a test needs another pick mode or
    // receiver.
    std::unique_ptr<TTov> list;
    int platya = 0, kostyumy = 0; // categories
    int sklad = 0, zal = 0;       // storage places
    // goods: free, reserved, rented, repair, written off, sold, no keys, far keys, several units
    int free_ = 0, reserved = 0, rented = 0, repair = 0, writtenOff = 0, sold = 0, noKeys = 0, farKeys = 0, mixed = 0;

    // Inserts a row holding only a fresh key from the named generator and a name, then returns the
    // key; the table name is spliced into the SQL text, so only the fixed names used in this file
    // are passed.
    int addNamed(const char *table, const char *gen, const QString &name)
    {
        const int k = DM->NewKod2(gen);
        DM->exec(QString("insert into %1 (KOD, NAZV) values (:K, :N)").arg(table), {{"K", k}, {"N", name}});
        return k;
    }
    // counters: COUNTTOVAR, RESERV, PROCAT, REMONT, SPISAN, PRODAN
    int addTov(const QString &name, const QVariant &kat, const QVariant &hran, const QString &strih, const QVariant &art,
               QList<int> c, int dost = 0)
    {
        // Precondition: c holds six counters in the order listed above. Prices are the same for
        // every item (10, 100.5, 1000 and 1500), and the export test reads them back as the four
        // price columns.
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, KODKAT, KODHRAN, NAZV, STRIHKOD, ART, DOST, CENCH, CEND, CENZ, CENP, "
                 "COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) "
                 "values (:K, :KK, :KH, :N, :S, :A, :D, 10, 100.5, 1000, 1500, :C0, :C1, :C2, :C3, :C4, :C5)",
                 {{"K", k}, {"KK", kat}, {"KH", hran}, {"N", name}, {"S", strih}, {"A", art}, {"D", dost},
                  {"C0", c[0]}, {"C1", c[1]}, {"C2", c[2]}, {"C3", c[3]}, {"C4", c[4]}, {"C5", c[5]}});
        return k;
    }
    // Runs a one-value query with kod bound to :K and returns it as an int; used for row counts.
    int count(const QString &sql, int kod)
    {
        return DM->scalar(sql, {{"K", kod}}).toInt();
    }
    // A null QVariant typed as int, so the bound parameter stores SQL NULL in an integer column,
    // as for the missing article, category and place below.
    static QVariant nullInt() { return QVariant(QMetaType::fromType<int>()); }

    // FillFilters must run first to fill the combos. SetPickMode may then preset them (Zakaz
    // switches the state to available goods), and Search comes last so the first grid already
    // honours that preset.
    void openList(const QString &fromMod = "Menu", pick::Receiver receiver = {})
    {
        list = std::make_unique<TTov>();
        list->FillFilters();
        list->SetPickMode(fromMod, std::move(receiver));
        list->Search();
    }
    // The list acts on the current record of the shared DM->Tovar dataset, so moving that record
    // and calling showList is what makes edit, delete, history and choose target this item.
    void select(int kod)
    {
        QVERIFY(DM->Tovar.locate("KOD", kod));
        list->showList();
    }
    QStringList listedNames()
    {
        QStringList names;
        // Column 1 of the grid model holds the item name; the expected lists below are in name
        // order.
        for (int r = 0; r < list->TovModel->rowCount(); ++r)
            names << list->TovModel->index(r, 1).data().toString();
        return names;
    }

private slots:
    // Russian number and text formats apply to every widget and export created afterwards.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        // Rows that refer to goods, orders or files are removed before the goods, categories,
        // places and files they point at.
        for (const char *t : {"ZAKTOV", "ZAKUSL", "KASSA", "ZAKAZ", "DOPRAS", "DRDOC", "FILEHRAN", "TOV", "KAT", "HRAN"})
            DM->exec(QString("delete from %1").arg(t));
        platya = addNamed("KAT", "KAT_ID", "Платья");
        kostyumy = addNamed("KAT", "KAT_ID", "Костюмы");
        sklad = addNamed("HRAN", "HRAN_ID", "Склад");
        zal = addNamed("HRAN", "HRAN_ID", "Зал");
        // Each of these six goods has a single unit; the position of the second 1 in its list puts
        // that unit in reserve, rental, repair, written off or sold.
        free_ = addTov("Платье синее", platya, sklad, "4600001", "PL-1", {1, 0, 0, 0, 0, 0});
        reserved = addTov("Платье красное", platya, zal, "4600002", "PL-2", {1, 1, 0, 0, 0, 0}, 1);
        rented = addTov("Костюм чёрный", kostyumy, sklad, "4600003", "KS-1", {1, 0, 1, 0, 0, 0}, 2);
        repair = addTov("Костюм серый", kostyumy, zal, "4600004", nullInt(), {1, 0, 0, 1, 0, 0}, 3);
        writtenOff = addTov("Фрак", kostyumy, sklad, "4600005", "FR-1", {1, 0, 0, 0, 1, 0}, 4);
        sold = addTov("Смокинг", kostyumy, sklad, "4600006", "SM-1", {1, 0, 0, 0, 0, 1}, 5);
        // noKeys has NULL category and place, and farKeys points at codes with no KAT or HRAN row;
        // both must still be listed under Все.
        noKeys = addTov("Без ключей", nullInt(), nullInt(), "4600007", "NK-1", {1, 0, 0, 0, 0, 0});
        farKeys = addTov("Дальние ключи", 10000, 12000, "4600008", "FK-1", {1, 0, 0, 0, 0, 0});
        // Five units with one in each other state leave 5-1-1-1-1-1 = 0 in stock, so the hat
        // matches every state filter yet shows NALICHCOUNT 0.
        mixed = addTov("Шляпа", platya, sklad, "4600009", "SH-1", {5, 1, 1, 1, 1, 1});
        Session::setProgramDir(db->dir());
        // Level 2 on ST lets the default test change goods; rights and menuItem set other levels.
        Session::setRight("ST", 2);
        rec = std::make_unique<MessageRecorder>();
        // By default every modal dialog is rejected at once, so nothing a test opens can block it.
        ModalRunner::setHandler([](QDialog *) { return int(QDialog::Rejected); });
        openList();
    }
    void cleanup()
    {
        // The dialog and main window go before the database they read from. The handlers are
        // cleared so a lambda capturing a finished test's locals by reference is never called.
        list.reset();
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        m.reset();
        db.reset();
    }

    // ---- filters

    void filtersFilled()
    {
        QCOMPARE(list->windowTitle(), QString("Справочник товаров"));
        auto items = [](QComboBox *cb) {
            QStringList t;
            for (int i = 0; i < cb->count(); ++i)
                t << cb->itemText(i);
            return t;
        };
        // Category and place items follow Все in name order. SL_K and SL_MH hold the matching
        // codes but have no entry for Все, so combo index 1 (Костюмы) maps to SL_K[0].
        QCOMPARE(items(list->categoryCombo), (QStringList{"Все", "Костюмы", "Платья"}));
        QCOMPARE(list->SL_K, (QStringList{QString::number(kostyumy), QString::number(platya)}));
        QCOMPARE(items(list->placeCombo), (QStringList{"Все", "Зал", "Склад"}));
        QCOMPARE(list->SL_MH, (QStringList{QString::number(zal), QString::number(sklad)}));
        QCOMPARE(items(list->stateCombo), (QStringList{"Все", "Доступные для заказа", "В резерве", "В прокате",
                                                      "В ремонте", "Списан", "Продан"}));
        // SL_S has one code per state item, Все included, so it lines up index for index with
        // stateCombo, unlike the category and place lists.
        QCOMPARE(list->SL_S, (QStringList{"101", "102", "1", "2", "3", "4", "5"}));
        for (QComboBox *cb : {list->categoryCombo, list->stateCombo, list->placeCombo})
            QCOMPARE(cb->currentIndex(), 0);
        // Every text filter caps input at 20 characters.
        for (QLineEdit *e : {list->barcodeEdit, list->nameEdit, list->articleEdit})
            QCOMPARE(e->maxLength(), 20);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("barcode");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("article");
        QTest::addColumn<QStringList>("names");
        // all is the full list in name order; it includes noKeys and farKeys, whose category and
        // place cannot be resolved.
        const QStringList all{"Без ключей", "Дальние ключи", "Костюм серый", "Костюм чёрный", "Платье красное",
                              "Платье синее", "Смокинг", "Фрак", "Шляпа"};
        QTest::newRow("everything, NULL and far keys too") << "Все" << "Все" << "Все" << "" << "" << "" << all;
        // Available means a free or reserved unit. Платье красное has no free unit but one
        // reserved, and so does the hat; the single rented, repaired, written-off and sold goods
        // drop out.
        QTest::newRow("available: free or reserved units")
            << "Все" << "Все" << "Доступные для заказа" << "" << "" << ""
            << QStringList{"Без ключей", "Дальние ключи", "Платье красное", "Платье синее", "Шляпа"};
        QTest::newRow("reserved") << "Все" << "Все" << "В резерве" << "" << "" << ""
                                  << QStringList{"Платье красное", "Шляпа"};
        QTest::newRow("rented") << "Все" << "Все" << "В прокате" << "" << "" << ""
                                << QStringList{"Костюм чёрный", "Шляпа"};
        QTest::newRow("repair") << "Все" << "Все" << "В ремонте" << "" << "" << ""
                                << QStringList{"Костюм серый", "Шляпа"};
        QTest::newRow("written off") << "Все" << "Все" << "Списан" << "" << "" << "" << QStringList{"Фрак", "Шляпа"};
        QTest::newRow("sold") << "Все" << "Все" << "Продан" << "" << "" << "" << QStringList{"Смокинг", "Шляпа"};
        QTest::newRow("category") << "Платья" << "Все" << "Все" << "" << "" << ""
                                  << QStringList{"Платье красное", "Платье синее", "Шляпа"};
        // Only goods whose place resolves to Зал remain, so the two goods with missing or
        // unresolved places are gone as well.
        QTest::newRow("storage place") << "Все" << "Зал" << "Все" << "" << "" << ""
                                       << QStringList{"Костюм серый", "Платье красное"};
        QTest::newRow("category, place and state") << "Костюмы" << "Склад" << "В прокате" << "" << "" << ""
                                                   << QStringList{"Костюм чёрный"};
        // Leading and trailing spaces are ignored and case does not matter, so '  пЛАТЬЕ ' matches
        // both dresses but not the hat.
        QTest::newRow("name, any case, trimmed") << "Все" << "Все" << "Все" << "" << "  пЛАТЬЕ " << ""
                                                 << QStringList{"Платье красное", "Платье синее"};
        QTest::newRow("article, any case") << "Все" << "Все" << "Все" << "" << "" << "pl-"
                                           << QStringList{"Платье красное", "Платье синее"};
        // Every article contains '-' except the NULL one of Костюм серый; the regex keeps every
        // name that does not start with that name.
        QTest::newRow("article drops NULL articles") << "Все" << "Все" << "Все" << "" << "" << "-"
                                                     << QStringList(all).filter(QRegularExpression("^(?!Костюм серый)"));
        // Each barcode 46000xx contains 0000, so a partial code matches anywhere inside and all
        // nine goods remain.
        QTest::newRow("barcode part") << "Все" << "Все" << "Все" << "0000" << "" << "" << all;
        QTest::newRow("barcode one") << "Все" << "Все" << "Все" << "4600003" << "" << ""
                                     << QStringList{"Костюм чёрный"};
        // Quotes and dashes in the name are matched literally: no item matches and no error is
        // reported.
        QTest::newRow("operator text is no SQL") << "Все" << "Все" << "Все" << "" << "' or 1=1 --" << ""
                                                 << QStringList{};
    }
    void filter()
    {
        QFETCH(QString, category);
        QFETCH(QString, place);
        QFETCH(QString, state);
        QFETCH(QString, barcode);
        QFETCH(QString, name);
        QFETCH(QString, article);
        QFETCH(QStringList, names);
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText(category));
        list->placeCombo->setCurrentIndex(list->placeCombo->findText(place));
        list->stateCombo->setCurrentIndex(list->stateCombo->findText(state));
        list->barcodeEdit->setText(barcode);
        list->nameEdit->setText(name);
        list->articleEdit->setText(article);
        list->findButton->click();
        // A message box during the search fails the row and prints the last recorded text.
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(listedNames(), names);
        // Counters and names of the same select.
        if (names.contains("Шляпа")) {
            // The select that fills the grid also leaves the stock count and the category and
            // place names on DM->Tovar; this is checked on the hat whenever it is listed.
            QVERIFY(DM->Tovar.locate("KOD", mixed));
            QCOMPARE(DM->Tovar.field("NALICHCOUNT").toInt(), 0);
            QCOMPARE(DM->Tovar.field("KAT").toString(), QString("Платья"));
            QCOMPARE(DM->Tovar.field("HRAN").toString(), QString("Склад"));
        }
    }

    void stateTextAndZakazPreset()
    {
        // SOST carries the same state label as the state combo uses.
        QVERIFY(DM->Tovar.locate("KOD", reserved));
        QCOMPARE(DM->Tovar.field("SOST").toString(), QString("В резерве"));
        // Zakaz mode presets the state filter to available goods, and the first search already
        // omits the written-off Фрак.
        openList("Zakaz", [](const pick::Row &) { return true; });
        QCOMPARE(list->stateCombo->currentText(), QString("Доступные для заказа"));
        QVERIFY(!listedNames().contains("Фрак"));
    }

    void refreshKeepsFiltersAndSeesNewRows()
    {
        // Refresh reruns the search with the Платья filter unchanged, so the new dress appears in
        // name order and the new suit does not.
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText("Платья"));
        list->findButton->click();
        addTov("Платье белое", platya, zal, "4600010", "PL-3", {1, 0, 0, 0, 0, 0});
        addTov("Костюм белый", kostyumy, zal, "4600011", "KS-3", {1, 0, 0, 0, 0, 0});
        list->refreshButton->click();
        QCOMPARE(listedNames(), (QStringList{"Платье белое", "Платье красное", "Платье синее", "Шляпа"}));
    }

    // ---- delete

    void deleteWithEverythingAttached_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void deleteWithEverythingAttached()
    {
        QFETCH(bool, ok);
        // The photo is the item's own KODFIL, the passport is linked through the item's DRDOC row,
        // and the third file belongs to the rented item's document, which shows that deletion
        // stays with the chosen item.
        const int photo = addNamed("FILEHRAN", "FILEHRAN_ID", "фото");
        const int doc = addNamed("FILEHRAN", "FILEHRAN_ID", "паспорт");
        const int other = addNamed("FILEHRAN", "FILEHRAN_ID", "чужой");
        DM->exec("update TOV set KODFIL=:F where KOD=:K", {{"F", photo}, {"K", free_}});
        DM->exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:K, 3, 250, :T)",
                 {{"K", DM->NewKod2("DOPRAS_ID")}, {"T", free_}});
        DM->exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:K, 3, 250, :T)",
                 {{"K", DM->NewKod2("DOPRAS_ID")}, {"T", rented}});
        DM->exec("insert into DRDOC (KOD, KODTOV, KODFIL) values (:K, :T, :F)",
                 {{"K", DM->NewKod2("DRDOC_ID")}, {"T", free_}, {"F", doc}});
        DM->exec("insert into DRDOC (KOD, KODTOV, KODFIL) values (:K, :T, :F)",
                 {{"K", DM->NewKod2("DRDOC_ID")}, {"T", rented}, {"F", other}});
        list->findButton->click();
        select(free_);
        // The single answer is consumed by the confirmation: OK deletes, Cancel keeps everything.
        rec->answers = {ok};
        list->deleteButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].text, QString("Вы действительно хотите удалить товар?"));
        QCOMPARE(rec->entries[0].caption, QString("Внимание"));
        // left is the row count each attached table must still hold: 0 after OK, 1 after Cancel.
        const int left = ok ? 0 : 1;
        QCOMPARE(count("select count(*) from TOV where KOD=:K", free_), left);
        QCOMPARE(count("select count(*) from DOPRAS where KODTOV=:K", free_), left);
        QCOMPARE(count("select count(*) from DRDOC where KODTOV=:K", free_), left);
        QCOMPARE(count("select count(*) from FILEHRAN where KOD=:K", photo), left);
        QCOMPARE(count("select count(*) from FILEHRAN where KOD=:K", doc), left);
        // Another item's rows stay.
        QCOMPARE(count("select count(*) from DOPRAS where KODTOV=:K", rented), 1);
        QCOMPARE(count("select count(*) from DRDOC where KODTOV=:K", rented), 1);
        QCOMPARE(count("select count(*) from FILEHRAN where KOD=:K", other), 1);
        // The grid is reread after the question, so the name disappears only when the item was
        // deleted.
        QCOMPARE(listedNames().contains("Платье синее"), !ok);
        // Neither answer may leave a transaction open on the shared connection.
        QVERIFY(!DM->inTransaction());
    }

    void deleteRefusedWhileOrderLinesUseIt()
    {
        // An order line referring to the rented item makes the item undeletable.
        const int zak = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM) values (:K, 17)", {{"K", zak}});
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP) values (:K, :Z, :T, 3)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", zak}, {"T", rented}});
        DM->exec("insert into DOPRAS (KOD, DNOT, CENA, KODTOV) values (:K, 3, 250, :T)",
                 {{"K", DM->NewKod2("DOPRAS_ID")}, {"T", rented}});
        select(rented);
        // Even with a yes queued, the refusal is the only message, so the check runs before the
        // confirmation question, and the item's extra charge row stays too.
        rec->answers = {true};
        list->deleteButton->click();
        QCOMPARE(rec->texts(), QStringList{"Товар указан в заказах и не может быть удалён!"});
        QCOMPARE(count("select count(*) from TOV where KOD=:K", rented), 1);
        QCOMPARE(count("select count(*) from DOPRAS where KODTOV=:K", rented), 1);
    }

    void rights_data()
    {
        QTest::addColumn<int>("st");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("view only") << 1 << false;
        QTest::newRow("change") << 2 << true;
    }
    void rights()
    {
        QFETCH(int, st);
        QFETCH(bool, allowed);
        // Level 1 is view only; level 2 allows deleting the sold item, which has no order lines.
        Session::setRight("ST", st);
        const QString refused = "Недостаточно прав для совершения данной операции!";
        // At level 1 the refusal is the only message, so no confirmation is asked first.
        select(sold);
        rec->answers = {true};
        list->deleteButton->click();
        QCOMPARE(count("select count(*) from TOV where KOD=:K", sold), allowed ? 0 : 1);
        if (!allowed)
            QCOMPARE(rec->texts(), QStringList{refused});
        if (allowed)
            return; // adding opens the goods editor, which has its own tests
        // Add is refused with the same text at view level before any editor opens.
        rec->clear();
        list->addButton->click();
        QCOMPARE(rec->texts(), QStringList{refused});
    }

    void editorThenRefreshAndStay_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("edit") << false;
        QTest::newRow("add") << true;
    }
    void editorThenRefreshAndStay()
    {
        QFETCH(bool, add);
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText("Костюмы"));
        list->findButton->click();
        select(rented);
        QStringList opened;
        // Whatever the editor does to the item is seen by the list afterwards (here a change made meanwhile).
        ModalRunner::setHandler([&](QDialog *d) {
            opened << d->metaObject()->className();
            DM->exec("update TOV set NAZV='Костюм тройка' where KOD=:K", {{"K", rented}});
            return int(QDialog::Rejected);
        });
        (add ? list->addButton : list->editButton)->click();
        // Both buttons open TTovRec. After it closes, the list rereads with the Костюмы filter
        // kept and shows the new name, and editing keeps the current record on the edited item.
        QCOMPARE(opened, QStringList{"TTovRec"});
        QCOMPARE(listedNames(), (QStringList{"Костюм серый", "Костюм тройка", "Смокинг", "Фрак"}));
        if (!add)
            QCOMPARE(DM->Tovar.field("KOD").toInt(), rented);
    }

    void emptyListDoesNothing()
    {
        list->nameEdit->setText("нет такого");
        list->findButton->click();
        QCOMPARE(list->TovModel->rowCount(), 0);
        QStringList opened;
        ModalRunner::setHandler([&](QDialog *d) {
            opened << d->metaObject()->className();
            return int(QDialog::Rejected);
        });
        // With no rows, edit, delete and history must neither open a dialog nor ask anything, even
        // with a yes queued.
        rec->answers = {true};
        for (QPushButton *b : {list->editButton, list->deleteButton, list->historyButton})
            b->click();
        QVERIFY(opened.isEmpty());
        QVERIFY(rec->entries.isEmpty());
    }

    // ---- export

    void exportTheListAsShown()
    {
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText("Платья"));
        list->findButton->click();
        QString file;
        // The handler receives the URL the export asks to open and keeps its local path for
        // reading back; returning true reports the opening as done.
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        list->exportButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QVERIFY(!file.isEmpty());
        const QJsonArray rows = readXlsx(file);
        QFile::remove(file);
        // Seven sheet rows: the title on row 1, the headings on row 3, and the three Платья goods
        // on rows 4 to 6 in name order.
        QCOMPARE(rows.size(), 7);
        QCOMPARE(rows[1].toArray()[0].toString(), QString("Перечень товаров"));
        QStringList headings;
        for (const auto &v : rows[3].toArray())
            headings << v.toString();
        QCOMPARE(headings, (QStringList{"Категория", "Название", "Штрих-код", "Артикул", "Цена час", "Цена день",
                                        "Цена закуп.", "Цена прод.", "Кол-во", "В наличии", "В резерве", "В прокате",
                                        "В ремонте", "Списан", "Продан", "Место хранения"}));
        const QJsonArray c = rows[6].toArray(); // "Шляпа", last by name
        QCOMPARE(c.size(), 16);
        QCOMPARE(c[0].toString(), QString("Платья"));
        QCOMPARE(c[1].toString(), QString("Шляпа"));
        QCOMPARE(c[2].toString(), QString("4600009")); // text, not a number
        QCOMPARE(c[3].toString(), QString("SH-1"));
        QCOMPARE(c[4].toDouble(), 10.0);
        QCOMPARE(c[5].toDouble(), 100.5);
        QCOMPARE(c[6].toDouble(), 1000.0);
        QCOMPARE(c[7].toDouble(), 1500.0);
        // Quantity, in stock, reserve, rental, repair, written off and sold match the hat's
        // counters given to addTov, with stock computed as 0.
        const QList<double> counters{5, 0, 1, 1, 1, 1, 1};
        for (int i = 0; i < counters.size(); ++i)
            QCOMPARE(c[8 + i].toDouble(), counters[i]);
        QCOMPARE(c[15].toString(), QString("Склад"));
    }

    // ---- rental history

    void history()
    {
        // One client owns every order, so the client column reads the same on each line.
        const int kl = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME) values (:K, 'Иванова')", {{"K", kl}});
        // Each line gets its own order with number num, dated at the rental start, and a two-day
        // rental period.
        auto addLine = [&](int num, int tov, int tip, const QDateTime &from) {
            const int z = DM->NewKod2("ZAKAZ_ID");
            DM->exec("insert into ZAKAZ (KOD, NUM, KLKOD, DAT) values (:K, :N, :KL, :D)",
                     {{"K", z}, {"N", num}, {"KL", kl}, {"D", from}});
            DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO) values (:K, :Z, :T, :TIP, :F, :TO)",
                     {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", z}, {"T", tov}, {"TIP", tip}, {"F", from},
                      {"TO", from.addDays(2)}});
        };
        // Two lines belong to the reserved item and one to the free item. Only the first two may
        // appear, and order 2, which starts later, comes first.
        addLine(1, reserved, 3, QDateTime(QDate(2026, 1, 10), QTime(10, 0)));
        addLine(2, reserved, 1, QDateTime(QDate(2026, 3, 1), QTime(10, 0)));
        addLine(3, free_, 2, QDateTime(QDate(2026, 2, 1), QTime(10, 0)));
        select(reserved);
        QStringList nums, comments, clients;
        QString title;
        ModalRunner::setHandler([&](QDialog *d) {
            // Only the history dialog is read while it is still open: number from column 0, client
            // from column 4, comment from column 5.
            if (auto *h = qobject_cast<THistZakTov *>(d)) {
                title = h->windowTitle();
                for (int r = 0; r < h->Model->rowCount(); ++r) {
                    nums << h->Model->index(r, 0).data().toString();
                    comments << h->Model->index(r, 5).data().toString();
                    clients << h->Model->index(r, 4).data().toString();
                }
            }
            return int(QDialog::Rejected);
        });
        list->historyButton->click();
        QCOMPARE(title, QString("Сведения об аренде товара"));
        QCOMPARE(nums, (QStringList{"2", "1"})); // newest rental start first
        // The type 1 line is shown as reserved; the type 3 line has no comment.
        QCOMPARE(comments, (QStringList{"Зарезервирован", ""}));
        QCOMPARE(clients, (QStringList{"Иванова", "Иванова"}));
    }

    // ---- picking

    void pickBar_data()
    {
        QTest::addColumn<QString>("mode");
        for (const char *mode : {"Menu", "Zakaz", "MainFind", "O_Ozid", "O_Dvig", "O_Pt"})
            QTest::newRow(mode) << QString(mode);
    }
    void pickBar()
    {
        QFETCH(QString, mode);
        pick::Row got;
        // The receiver stores the row it is handed and accepts it.
        openList(mode, [&](const pick::Row &r) {
            got = r;
            return true;
        });
        QCOMPARE(list->From_Mod, mode);
        // Only Menu mode hides the pick bar, and in Menu mode choose hands nothing to the
        // receiver.
        QCOMPARE(list->pickBar->isHidden(), mode == "Menu");
        select(free_);
        list->chooseButton->click();
        if (mode == "Menu") {
            QVERIFY(got.isEmpty());
            return;
        }
        QCOMPARE(got.value("KOD").toInt(), free_);
        QCOMPARE(got.value("NAZV").toString(), QString("Платье синее"));
        // NALICHCOUNT is passed with the row; the free item has one unit in stock.
        QCOMPARE(got.value("NALICHCOUNT").toInt(), 1);
        // An accepted row closes the dialog as Accepted.
        QCOMPARE(list->result(), int(QDialog::Accepted));
    }

    void reservedQuestion_data()
    {
        QTest::addColumn<bool>("yes");
        QTest::newRow("Да") << true;
        QTest::newRow("Нет") << false;
    }
    void reservedQuestion()
    {
        QFETCH(bool, yes);
        int taken = 0;
        // AskReserved wraps the receiver so that a reserved item asks before it is passed on.
        openList("Zakaz", TTov::AskReserved([&](const pick::Row &) {
                     ++taken;
                     return true;
                 }));
        // A free item is taken without a question.
        select(free_);
        list->chooseButton->click();
        QCOMPARE(taken, 1);
        QVERIFY(rec->entries.isEmpty());
        // The first choice accepted the dialog; resetting the result lets the refused case be seen
        // as Rejected.
        list->setResult(QDialog::Rejected);
        select(reserved);
        rec->answers = {yes};
        list->chooseButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].caption, QString("Внимание"));
        QCOMPARE(rec->entries[0].text, QString("Товар находится в резерве!\r\nПроверьте чтобы даты заказов не "
                                               "перекрывались.\r\nВсёравно добавить товар в заказ?"));
        // Yes passes the reserved item on and accepts; No neither passes it nor changes the
        // result.
        QCOMPARE(taken, yes ? 2 : 1);
        QCOMPARE(list->result(), int(yes ? QDialog::Accepted : QDialog::Rejected));
    }

    void mainFindFillsTheGoodsFilter()
    {
        // The main window opens its own goods dialog, so the fixture's list is dropped.
        list.reset();
        m = std::make_unique<TMain>(db->dir());
        TTov *shown = nullptr;
        bool barShown = false;
        int rows = -1;
        ModalRunner::setHandler([&](QDialog *d) {
            // Only the goods dialog is answered. The handler picks the reserved item and returns
            // the result that choose left, as the modal loop would.
            shown = qobject_cast<TTov *>(d);
            if (!shown)
                return int(QDialog::Rejected);
            barShown = !shown->pickBar->isHidden();
            rows = shown->TovModel->rowCount();
            // QCOMPARE returns from its enclosing function on failure, which the int-returning
            // handler cannot do; the inner void lambda gives it one.
            [&] { QCOMPARE(shown->stateCombo->currentText(), QString("Все")); }();
            DM->Tovar.locate("KOD", reserved);
            shown->showList();
            shown->chooseButton->click();
            return shown->result();
        });
        // The old text in the main window's field does not restrict the opened list: all nine
        // goods are there.
        m->goodsNameEdit->setText("старое");
        m->pickGoodsButton->click();
        QVERIFY(shown);
        QVERIFY(barShown);
        QCOMPARE(rows, 9);
        // The chosen name replaces the old text in the main window's field.
        QCOMPARE(m->goodsNameEdit->text(), QString("Платье красное"));
        QVERIFY(rec->entries.isEmpty()); // a filter takes a reserved item without the order question
    }

    void menuItem_data()
    {
        QTest::addColumn<int>("st");
        QTest::addColumn<bool>("opens");
        QTest::newRow("no right") << 0 << false;
        QTest::newRow("view") << 1 << true;
    }
    void menuItem()
    {
        QFETCH(int, st);
        QFETCH(bool, opens);
        list.reset();
        m = std::make_unique<TMain>(db->dir());
        // The right is set after the main window is built and before the menu item fires.
        Session::setRight("ST", st);
        TTov *shown = nullptr;
        bool barHidden = false;
        ModalRunner::setHandler([&](QDialog *d) {
            shown = qobject_cast<TTov *>(d);
            if (shown)
                barHidden = shown->pickBar->isHidden();
            return int(QDialog::Rejected);
        });
        // Menu items are looked up by their caption.
        QAction *item = m->MenuItems.value("Справочник товаров");
        QVERIFY(item);
        // Level 0 shows the refusal and opens nothing; level 1 opens the catalogue with the pick
        // bar hidden, as in Menu mode.
        item->trigger();
        QCOMPARE(bool(shown), opens);
        if (opens) {
            QVERIFY(barHidden);
            // The text filters are kept for the next opening; the state starts on "Все" again.
            QString kept;
            int state = -1;
            ModalRunner::setHandler([&](QDialog *d) {
                if (auto *w = qobject_cast<TTov *>(d)) {
                    // kept starts null. Setting it to an empty but non-null string marks the first
                    // opening, which changes the name and state filters; the second opening reads
                    // them back.
                    if (kept.isNull()) {
                        w->nameEdit->setText("платье");
                        w->stateCombo->setCurrentIndex(2);
                        kept = "";
                    } else {
                        kept = w->nameEdit->text();
                        state = w->stateCombo->currentIndex();
                    }
                }
                return int(QDialog::Rejected);
            });
            item->trigger();
            item->trigger();
            QCOMPARE(kept, QString("платье"));
            // The name text survives into the next opening, while the state returns to index 0,
            // Все.
            QCOMPARE(state, 0);
        }
        else
            QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
    }

    // ---- accessibility

    void accessible()
    {
        // Every line edit, button, table and combo inside the dialog needs an accessible name,
        // except Qt's own qt_-named helpers and widgets inside a table or combo; the class name is
        // printed on failure.
        for (QWidget *c : list->findChildren<QWidget *>()) {
            const bool control = qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractButton *>(c)
                                 || qobject_cast<QTableView *>(c) || qobject_cast<QComboBox *>(c);
            if (!control || c->objectName().startsWith("qt_") || qobject_cast<QTableView *>(c->parentWidget())
                || qobject_cast<QComboBox *>(c->parentWidget()))
                continue;
            QVERIFY2(!c->accessibleName().isEmpty(), c->metaObject()->className());
        }
        QCOMPARE(list->placeCombo->accessibleName(), QString("Место хранения"));
    }
};

QTEST_MAIN(TstTov)
#include "tst_tov.moc"
