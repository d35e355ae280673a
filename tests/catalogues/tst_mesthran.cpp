/*
 * Exercises the storage places catalogue through its list window TMestHran and its editor
 * TMestHranRec, over a test database reset to two places before each test. init installs a
 * ModalRunner handler that records the class name of every modal dialog in opened and hands
 * TMestHranRec to onEditor. A test sets onEditor, clicks a list button and then checks HRAN, the
 * list model and the messages caught by MessageRecorder. Confirmation questions are answered from
 * rec->answers, filled before the click. Persistence is checked by destroying the list and
 * reconnecting the database before reading HRAN again.
 */
#include "core/session.h"
#include "app/main.h"
#include "catalogues/mesthran.h"
#include "catalogues/mesthranrec.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// The storage places catalogue: list, editor, deletion and what the list hands back on closing.
class TstMestHran : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TMestHran> list;
    // Set by init on each run; only sklad has a note.
    int sklad = 0, polka = 0; // "Склад", "Полка 3"
    // Class names of modal dialogs in the order they were run, cleared by init and by tests
    // between steps.
    QStringList opened;
    // Drives the editor while it is modal and returns its result; the default rejects it
    // untouched.
    std::function<int(TMestHranRec *)> onEditor;

    int addPlace(const QString &name, const QString &prim = QString())
    {
        const int k = DM->NewKod2("HRAN_ID");
        DM->exec("insert into HRAN (KOD, NAZV, PRIM) values (:K, :N, :P)", {{"K", k}, {"N", name}, {"P", prim}});
        return k;
    }
    // NAZV and PRIM of the place, or an empty list once no HRAN row has that key, which tests use
    // to check deletion.
    QVariantList place(int kod) { return DM->select("select NAZV, PRIM from HRAN where KOD=:K", {{"K", kod}}).value(0); }
    int count() { return DM->scalar("select count(*) from HRAN").toInt(); }
    void openList()
    {
        // Closing before opening makes the dataset reread HRAN, so places inserted after an
        // earlier open appear.
        DM->Hran.close();
        DM->Hran.open();
        list = std::make_unique<TMestHran>();
        list->showList();
    }
    void select(int kod)
    {
        // Moves the shared Hran dataset to the key and redraws the list, so the list's buttons act
        // on that place.
        QVERIFY(DM->Hran.locate("KOD", kod));
        list->showList();
    }
    QStringList names()
    {
        QStringList n;
        for (int r = 0; r < list->HranModel->rowCount(); ++r)
            n << list->HranModel->index(r, 0).data().toString();
        return n;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        // HRAN is emptied so each test starts with exactly the two places below, whatever the test
        // database held.
        DM->exec("delete from HRAN");
        sklad = addPlace("Склад", "за магазином");
        polka = addPlace("Полка 3");
        Session::setRight("SMH", 2);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TMestHranRec *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TMestHranRec *>(d))
                return onEditor(e);
            return int(QDialog::Rejected);
        });
        openList();
    }
    void cleanup()
    {
        list.reset();
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
    }

    void listed()
    {
        QCOMPARE(list->windowTitle(), QString("Справочник мест хранения"));
        // 'Полка 3' comes before 'Склад' although it was inserted second, so the list is in name
        // order.
        QCOMPARE(names(), (QStringList{"Полка 3", "Склад"}));
        QCOMPARE(list->HranModel->index(1, 1).data().toString(), QString("за магазином"));
    }

    void rights_data()
    {
        QTest::addColumn<int>("smh");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("view only") << 1 << false;
        QTest::newRow("change") << 2 << true;
    }
    void rights()
    {
        QFETCH(int, smh);
        QFETCH(bool, allowed);
        // Overrides the level 2 that init sets; level 1 lets the list open but refuses changes.
        Session::setRight("SMH", smh);
        const QString refused = "Недостаточно прав для совершения данной операции!";
        onEditor = [&](TMestHranRec *e) {
            e->nameEdit->setText("Витрина");
            e->saveButton->click();
            return e->result();
        };
        // Adding checks the right before opening the editor, so at level 1 no editor appears and
        // the refusal is the only message.
        list->addButton->click();
        QCOMPARE(opened.contains("TMestHranRec"), allowed);
        QCOMPARE(count(), allowed ? 3 : 2);
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{refused});
        rec->clear();
        opened.clear();

        // Editing opens without a right; "Принять" needs it.
        select(sklad);
        onEditor = [&](TMestHranRec *e) {
            e->nameEdit->setText("Склад 2");
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(opened, QStringList{"TMestHranRec"});
        QCOMPARE(place(sklad).value(0).toString(), allowed ? QString("Склад 2") : QString("Склад"));
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{refused});
        rec->clear();

        // A yes is queued for the delete confirmation before the click.
        rec->answers = {true};
        select(polka);
        list->deleteButton->click();
        QCOMPARE(place(polka).isEmpty(), allowed);
        if (!allowed)
            QCOMPARE(rec->texts(), QStringList{refused});
    }

    void addSaves()
    {
        int kod = 0;
        onEditor = [&](TMestHranRec *e) {
            // Checks run in an inner void lambda because QVERIFY and QCOMPARE return on failure,
            // which the outer lambda returning int cannot do.
            [&] {
                QVERIFY(e->INS);
                QCOMPARE(e->windowTitle(), QString("Место хранения"));
                QVERIFY(e->nameEdit->text().isEmpty());
                QVERIFY(e->noteEdit->toPlainText().isEmpty());
                QCOMPARE(e->nameEdit->maxLength(), 50);
            }();
            e->nameEdit->setText("Антресоль");
            e->noteEdit->setPlainText("высоко");
            e->saveButton->click();
            // Kod is read after saving, when the new row has its key.
            kod = e->Kod();
            return e->result();
        };
        list->addButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(place(kod), (QVariantList{"Антресоль", "высоко"}));
        QCOMPARE(names(), (QStringList{"Антресоль", "Полка 3", "Склад"}));
        // The list stands on the new place afterwards.
        QCOMPARE(TMestHran::CurrentKey(), kod);
        // Committed at once.
        list.reset();
        db->reconnect();
        QCOMPARE(place(kod).value(0).toString(), QString("Антресоль"));
    }

    void emptyNameAccepted()
    {
        onEditor = [&](TMestHranRec *e) {
            // Saving with both fields empty gives no message and still adds a third row.
            e->saveButton->click();
            return e->result();
        };
        list->addButton->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(count(), 3);
    }

    void editLoadsAndSaves()
    {
        select(sklad);
        onEditor = [&](TMestHranRec *e) {
            [&] {
                QVERIFY(!e->INS);
                QCOMPARE(e->nameEdit->text(), QString("Склад"));
                QCOMPARE(e->noteEdit->toPlainText(), QString("за магазином"));
            }();
            e->nameEdit->setText("Большой склад");
            e->noteEdit->setPlainText("");
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(place(sklad), (QVariantList{"Большой склад", ""}));
        QCOMPARE(TMestHran::CurrentKey(), sklad);
        // Editing updates the row in place and adds none.
        QCOMPARE(count(), 2);
    }

    void editCancelKeeps()
    {
        select(sklad);
        onEditor = [&](TMestHranRec *e) {
            e->nameEdit->setText("другое");
            e->cancelButton->click();
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(place(sklad).value(0).toString(), QString("Склад"));
    }

    void emptyListDoesNothing()
    {
        DM->exec("delete from HRAN");
        // Refresh rereads the now empty table so the list has no current row.
        list->refreshButton->click();
        // A yes is queued so a confirmation, had one been asked, would not block; none is, since
        // the recorder stays empty.
        rec->answers = {true};
        list->editButton->click();
        list->deleteButton->click();
        QVERIFY(opened.isEmpty());
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(TMestHran::CurrentKey(), 0);
    }

    void enterOpensTheRow()
    {
        select(polka);
        // Return on the grid opens the editor for the selected row.
        QTest::keyClick(list->placesGrid, Qt::Key_Return);
        QCOMPARE(opened, QStringList{"TMestHranRec"});
    }

    void deletion_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }
    void deletion()
    {
        QFETCH(bool, answer);
        // A goods item stored there keeps the key.
        const int tov = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, KODHRAN, NAZV) values (:K, :H, 'Дрель')", {{"K", tov}, {"H", sklad}});
        select(sklad);
        rec->answers = {answer};
        list->deleteButton->click();
        // Exactly one question, with this caption and text, is asked whatever the answer.
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
        QCOMPARE(rec->entries[0].caption, QString("Внимание"));
        QCOMPARE(rec->entries[0].text, QString("Вы действительно хотите удалить запись?"));
        QCOMPARE(names().contains("Склад"), !answer);
        list.reset();
        db->reconnect();
        // After reconnecting, the place is gone only when the answer was yes, and the goods row
        // still holds its key either way, so deletion neither removes the goods nor clears the
        // reference.
        QCOMPARE(place(sklad).isEmpty(), answer);
        QCOMPARE(DM->scalar("select KODHRAN from TOV where KOD=:K", {{"K", tov}}).toInt(), sklad);
    }

    // Closing hands back the place the list stands on, one just added included.
    void executeReturnsKey_data()
    {
        QTest::addColumn<QString>("fromMod");
        QTest::addColumn<bool>("add");
        QTest::newRow("menu") << "Menu" << false;
        QTest::newRow("goods editor") << "TovRec" << false;
        QTest::newRow("goods editor, a place just added") << "TovRec" << true;
    }
    void executeReturnsKey()
    {
        QFETCH(QString, fromMod);
        QFETCH(bool, add);
        // The fixture's list is dropped so Execute creates and runs its own.
        list.reset();
        QString mode;
        int added = 0;
        // The same handler serves both dialogs: adding from the list runs the editor nested inside
        // it, which saves 'Ангар' and records its key.
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *e = qobject_cast<TMestHranRec *>(d)) {
                e->nameEdit->setText("Ангар");
                e->saveButton->click();
                added = e->Kod();
                return e->result();
            }
            auto *l = qobject_cast<TMestHran *>(d);
            if (!l)
                return int(QDialog::Rejected);
            mode = l->From_Mod;
            // Stands the list on 'Полка 3' before closing, so the returned key shows that Execute
            // hands back the current row.
            DM->Hran.locate("KOD", polka);
            l->showList();
            if (add)
                l->addButton->click();
            // The list is rejected, yet Execute still returns a key.
            return int(QDialog::Rejected);
        });
        const int key = TMestHran::Execute(nullptr, fromMod);
        QCOMPARE(mode, fromMod);
        // After adding, the list stands on the new place, so its key replaces polka.
        QCOMPARE(key, add ? added : polka);
        QVERIFY(key > 0);
    }

    void menuItem()
    {
        list.reset();
        TMestHran *shown = nullptr;
        int rows = -1;
        // A third place, so the model's row count shows the window read HRAN afresh.
        addPlace("Подвал");
        ModalRunner::setHandler([&](QDialog *d) {
            shown = qobject_cast<TMestHran *>(d);
            if (shown)
                rows = shown->HranModel->rowCount();
            return int(QDialog::Rejected);
        });
        // The main window is driven here: its menu item opens the window.
        TMain main(db->dir());
        QAction *item = main.MenuItems.value("Справочник мест хранения");
        QVERIFY(item);
        item->trigger();
        QVERIFY(shown);
        QCOMPARE(rows, 3);
    }

    void accessible()
    {
        TMestHranRec e;
        QCOMPARE(e.nameEdit->accessibleName(), QString("Название"));
        QCOMPARE(e.noteEdit->accessibleName(), QString("Описание"));
        // The editor's save button is the default, so Enter in the editor saves.
        QVERIFY(e.saveButton->isDefault());
        QVERIFY(!list->placesGrid->accessibleName().isEmpty());
        for (QPushButton *b : {list->addButton, list->editButton, list->deleteButton, list->refreshButton})
            QVERIFY(!b->accessibleName().isEmpty());
    }
};

QTEST_MAIN(TstMestHran)
#include "tst_mesthran.moc"
