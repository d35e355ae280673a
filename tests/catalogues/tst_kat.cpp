/*
 * Exercises the goods and services category windows against a fresh test database, running each
 * test once per kind through data rows whose tags start with "goods" or "services". The small
 * helpers read that tag to choose the table, key generator and right, so one test body covers both
 * windows. init empties the table, seeds two rows, grants right level 2 and opens the window;
 * cleanup destroys the window, clears the modal handler and drops the recorder and database, in
 * that order. Tests click the window's buttons and edit grid cells, then check the recorded
 * messages, the grid and the table, some through a new connection to prove a commit.
 */
#include "core/session.h"
#include "app/main.h"
#include "catalogues/kat.h"
#include "catalogues/katusl.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QtTest>

// The two category windows: goods categories (KAT, right SKT) and service categories (KATUSL, right SKU).
// Every test runs for both.
class TstKat : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Collects the messages the window shows; tests read its texts and entries and queue the
    // answers it gives to questions.
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TKatList> w;
    // Keys of the two seeded rows; "Электро" is inserted before "Бытовая", so insertion order and
    // name order differ.
    int first = 0, second = 0; // "Бытовая", "Электро" (by name)

    // Every data row of every test is tagged with the kind first ("goods", "services, change",
    // ...), so this prefix alone decides which window, table and right the test works on.
    bool goods() const { return QString(QTest::currentDataTag()).startsWith("goods"); }
    QString table() const { return goods() ? "KAT" : "KATUSL"; }
    QString generator() const { return goods() ? "KAT_ID" : "KATUSL_ID"; }
    void setRight(int level) { Session::setRight(goods() ? "SKT" : "SKU", level); }
    int addRow(const QString &name)
    {
        // The key comes from the kind's own generator, so adding a row advances the value
        // generatorValue reads.
        const int k = DM->NewKod2(generator());
        DM->exec(QString("insert into %1 (KOD, NAZV) values (:K, :N)").arg(table()), {{"K", k}, {"N", name}});
        return k;
    }
    QVariant nameOf(int kod)
    {
        return DM->scalar(QString("select NAZV from %1 where KOD=:K").arg(table()), {{"K", kod}});
    }
    int count() { return DM->scalar(QString("select count(*) from %1").arg(table())).toInt(); }
    int generatorValue()
    {
        // gen_id with a step of 0 reads the generator's current value without advancing it, so
        // tests can predict the next key as this value plus one.
        return DM->scalar(QString("select gen_id(%1, 0) from RDB$DATABASE").arg(generator())).toInt();
    }
    void openWindow()
    {
        if (goods())
            w = std::make_unique<TKat>();
        else
            w = std::make_unique<TKatUsl>();
        // Reopen loads the rows into the grid; without it the checks would see an empty grid.
        w->Reopen();
    }
    QStringList names()
    {
        QStringList n;
        // Reads the name column top to bottom, giving the order the window shows; rowOf below
        // scans the key column and gives -1 when the key is not listed.
        for (int r = 0; r < w->categoriesGrid->rowCount(); ++r)
            n << w->categoriesGrid->item(r, 1)->text();
        return n;
    }
    int rowOf(int kod)
    {
        for (int r = 0; r < w->categoriesGrid->rowCount(); ++r)
            if (w->categoriesGrid->item(r, 0)->text().toInt() == kod)
                return r;
        return -1;
    }
    // The column is never fetched; it exists because a data row needs one, and only the two tags
    // matter.
    static void both()
    {
        QTest::addColumn<int>("unused");
        QTest::newRow("goods") << 0;
        QTest::newRow("services") << 0;
    }
    // Crosses the two kinds with the given cases, so tags read like "goods, view only" and still
    // begin with the kind that goods() looks for.
    static void bothWith(const char *column, const QList<std::pair<const char *, QVariant>> &cases)
    {
        QTest::addColumn<QVariant>(column);
        for (const char *kind : {"goods", "services"})
            for (const auto &[tag, v] : cases)
                QTest::newRow(qPrintable(QString("%1, %2").arg(kind, tag))) << v;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        rec = std::make_unique<MessageRecorder>();
        // The table is emptied first so every test starts from exactly the two rows added next.
        DM->exec("delete from " + table());
        second = addRow("Электро");
        first = addRow("Бытовая");
        // Level 2 lets the window change data; tests that expect refusals lower it to 1
        // afterwards.
        setRight(2);
        openWindow();
    }
    void cleanup()
    {
        // The window goes first, while the recorder and database it uses still exist; the handler
        // is reset so a dialog of a later test is not answered by a stale lambda.
        w.reset();
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
    }

    void listed_data() { both(); }
    void listed()
    {
        QCOMPARE(w->windowTitle(), goods() ? QString("Категории товаров") : QString("Категории услуг"));
        QCOMPARE(names(), (QStringList{"Бытовая", "Электро"}));
        QCOMPARE(w->categoriesGrid->item(0, 0)->text().toInt(), first);
        QVERIFY(!(w->categoriesGrid->item(0, 0)->flags() & Qt::ItemIsEditable));
        QVERIFY(w->categoriesGrid->item(0, 1)->flags() & Qt::ItemIsEditable);
        // The delegate's editor is created directly, with a default style option, to check its
        // length limit and name; the test owns it and deletes it afterwards.
        auto *ed = qobject_cast<QLineEdit *>(w->categoriesGrid->itemDelegateForColumn(1)->createEditor(
            w->categoriesGrid->viewport(), {}, w->categoriesGrid->model()->index(0, 1)));
        QVERIFY(ed);
        QCOMPARE(ed->maxLength(), 50);
        QCOMPARE(ed->accessibleName(), QString("Название"));
        delete ed;
    }

    // "Добавить" then "Сохранить", with the right and without.
    void addAndSave_data() { bothWith("level", {{"view only", 1}, {"change", 2}}); }
    void addAndSave()
    {
        QFETCH(QVariant, level);
        // Only level 2 counts as allowed: with level 1 the click is refused, no row appears and
        // the generator value stays as it was.
        const bool allowed = level.toInt() == 2;
        setRight(level.toInt());
        const int gen = generatorValue();
        w->addButton->click();
        if (!allowed) {
            QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
            QCOMPARE(w->categoriesGrid->rowCount(), 2);
            QCOMPARE(generatorValue(), gen);
            return;
        }
        // The new key is there at once.
        QCOMPARE(w->categoriesGrid->rowCount(), 3);
        // The key is taken on "Добавить", not on save: with the generator at 10 the new row shows
        // key 11 at once.
        const int kod = gen + 1;
        QCOMPARE(w->categoriesGrid->item(2, 0)->text().toInt(), kod);
        QCOMPARE(w->categoriesGrid->currentRow(), 2);
        QVERIFY(w->HasPending());
        QVERIFY(nameOf(kod).isNull()); // not written before "Сохранить"
        // Typing the name into the item is the edit that the save then writes; the save must
        // produce no message at all.
        w->categoriesGrid->item(2, 1)->setText("Аксессуары");
        w->saveButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QVERIFY(!w->HasPending());
        // After the save the list is re-sorted by name, so "Аксессуары" moves to the top while the
        // current key stays on it.
        QCOMPARE(names(), (QStringList{"Аксессуары", "Бытовая", "Электро"}));
        QCOMPARE(w->CurrentKey(), kod);
        // Committed: a new connection sees it.
        w.reset();
        // Destroying the window and reconnecting makes the read go through a new connection, which
        // sees only committed rows.
        db->reconnect();
        QCOMPARE(nameOf(kod).toString(), QString("Аксессуары"));
    }

    void renameAndSave_data() { bothWith("level", {{"view only", 1}, {"change", 2}}); }
    void renameAndSave()
    {
        QFETCH(QVariant, level);
        const bool allowed = level.toInt() == 2;
        setRight(level.toInt());
        // The cell is made current before it is edited, so the save and CurrentKey refer to the
        // renamed row.
        w->categoriesGrid->setCurrentCell(rowOf(second), 1);
        w->categoriesGrid->item(rowOf(second), 1)->setText("Аудио");
        w->saveButton->click();
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(nameOf(second).toString(), allowed ? QString("Аудио") : QString("Электро"));
        QCOMPARE(nameOf(first).toString(), QString("Бытовая"));
        if (allowed) {
            // "Аудио" sorts before "Бытовая", so the renamed row moves from the second place to
            // the first and the window follows it.
            QCOMPARE(names(), (QStringList{"Аудио", "Бытовая"}));
            QCOMPARE(w->CurrentKey(), second); // still on the renamed row in its new place
        }
    }

    void saveNothingPending_data() { both(); }
    void saveNothingPending()
    {
        // With no added or edited row, saving shows nothing and leaves both rows.
        w->saveButton->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(count(), 2);
    }

    void refreshDropsUnsaved_data() { both(); }
    void refreshDropsUnsaved()
    {
        // Both an unsaved new row and an unsaved rename are pending; the row written straight to
        // the table stands for another workstation.
        w->addButton->click();
        w->categoriesGrid->item(2, 1)->setText("Несохранённая");
        w->categoriesGrid->item(0, 1)->setText("Переименованная");
        addRow("С другого места");
        w->refreshButton->click();
        QCOMPARE(names(), (QStringList{"Бытовая", "С другого места", "Электро"}));
        QVERIFY(!w->HasPending());
        // Three rows means the added row was never written: only the two seeded rows and the
        // directly inserted one exist.
        QCOMPARE(count(), 3);
    }

    void deletion_data() { bothWith("answer", {{"OK deletes", true}, {"Cancel keeps", false}}); }
    void deletion()
    {
        QFETCH(QVariant, answer);
        // A goods item or a service of the category keeps its key.
        const int ref = DM->NewKod2(goods() ? "TOV_ID" : "USL_ID");
        DM->exec(QString("insert into %1 (KOD, KODKAT, NAZV) values (:K, :KK, 'ссылается')").arg(goods() ? "TOV" : "USL"),
                 {{"K", ref}, {"KK", first}});
        w->categoriesGrid->setCurrentCell(rowOf(first), 1);
        // The recorder answers the confirmation question with this value: true for OK, false for
        // Cancel.
        rec->answers = {answer.toBool()};
        w->deleteButton->click();
        // Exactly one message, the question, whichever answer is given.
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
        QCOMPARE(rec->entries[0].caption, QString("Внимание"));
        QCOMPARE(rec->entries[0].text, QString("Вы действительно хотите удалить запись?"));
        const QStringList left = answer.toBool() ? QStringList{"Электро"} : QStringList{"Бытовая", "Электро"};
        QCOMPARE(names(), left);
        w.reset();
        db->reconnect();
        QCOMPARE(nameOf(first).isNull(), answer.toBool());
        QCOMPARE(DM->scalar(QString("select KODKAT from %1 where KOD=:K").arg(goods() ? "TOV" : "USL"), {{"K", ref}}).toInt(),
                 first);
    }

    void deleteRefused_data() { both(); }
    void deleteRefused()
    {
        // With view-only right the delete is refused before the question, so the queued true
        // answer is never used.
        setRight(1);
        rec->answers = {true};
        w->deleteButton->click();
        QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
        QCOMPARE(count(), 2);
        QCOMPARE(w->categoriesGrid->rowCount(), 2);
    }

    void deleteUnsavedRow_data() { both(); }
    void deleteUnsavedRow()
    {
        // The new row lands at index 2, after the two seeded rows, and is deleted before it was
        // ever saved.
        w->addButton->click();
        w->categoriesGrid->item(0, 1)->setText("Быт"); // another row being renamed stays so
        w->categoriesGrid->setCurrentCell(2, 1);
        rec->answers = {true};
        w->deleteButton->click();
        QCOMPARE(names(), (QStringList{"Быт", "Электро"}));
        // Deleting an unsaved row removes no table row, and the pending rename of row 0 is still
        // written by the later save.
        QCOMPARE(count(), 2);
        w->saveButton->click();
        QCOMPARE(nameOf(first).toString(), QString("Быт"));
    }

    void deleteOnEmptyList_data() { both(); }
    void deleteOnEmptyList()
    {
        DM->exec("delete from " + table());
        w->refreshButton->click();
        // After the refresh the grid is empty; delete then asks nothing and shows nothing.
        w->deleteButton->click();
        QVERIFY(rec->entries.isEmpty());
    }

    // Closing hands back the key the window stands on: the goods editor selects that category.
    void executeReturnsKey_data()
    {
        // Two kinds, two opening modes and three actions give twelve data rows.
        QTest::addColumn<QString>("fromMod");
        QTest::addColumn<QString>("action");
        for (const char *kind : {"goods", "services"})
            for (const char *mode : {"Menu", "TovRec"})
                for (const char *action : {"stand", "add and save", "add unsaved"})
                    QTest::newRow(qPrintable(QString("%1, %2, %3").arg(kind, mode, action))) << mode << action;
    }
    void executeReturnsKey()
    {
        QFETCH(QString, fromMod);
        QFETCH(QString, action);
        // Execute builds and shows its own window, so the one from init is dropped.
        w.reset();
        const int gen = generatorValue();
        QString shownMode;
        // The handler stands in for the modal loop: it stands on the second category, optionally
        // adds a row and saves it, and always rejects, so the returned key depends on the current
        // row alone.
        ModalRunner::setHandler([&](QDialog *d) {
            auto *k = qobject_cast<TKatList *>(d);
            if (!k)
                return int(QDialog::Rejected);
            shownMode = k->From_Mod;
            const auto at = [k](int kod) {
                for (int r = 0; r < k->categoriesGrid->rowCount(); ++r)
                    if (k->categoriesGrid->item(r, 0)->text().toInt() == kod)
                        return r;
                return -1;
            };
            k->categoriesGrid->setCurrentCell(at(second), 1);
            if (action != "stand") {
                k->addButton->click();
                k->categoriesGrid->item(k->categoriesGrid->currentRow(), 1)->setText("Новая");
                if (action == "add and save")
                    k->saveButton->click();
            }
            return int(QDialog::Rejected);
        });
        const int key = goods() ? TKat::Execute(nullptr, fromMod) : TKatUsl::Execute(nullptr, fromMod);
        QCOMPARE(shownMode, fromMod);
        // Example: with the generator at 10, "stand" returns second, "add and save" returns 11 and
        // "add unsaved" returns 0.
        if (action == "stand")
            QCOMPARE(key, second);
        else if (action == "add and save")
            QCOMPARE(key, gen + 1);
        else
            QCOMPARE(key, 0); // a row never saved is no category yet
        // The key taken by the add exists in the table only when the row was saved.
        QCOMPARE(nameOf(gen + 1).isNull(), action != "add and save");
    }

    void menuItem_data() { both(); }
    void menuItem()
    {
        // Here the main window, not the test, opens the category window through its menu.
        w.reset();
        TKatList *shown = nullptr;
        QString mode;
        int rows = -1;
        bool isGoods = false;
        ModalRunner::setHandler([&](QDialog *d) {
            shown = qobject_cast<TKatList *>(d);
            if (shown) {
                isGoods = qobject_cast<TKat *>(d) != nullptr;
                mode = shown->From_Mod;
                rows = shown->categoriesGrid->rowCount();
            }
            return int(QDialog::Rejected);
        });
        // A third row added before the window opens; three grid rows show the window reads the
        // table when it is shown.
        addRow("Ещё одна");
        // The main window is driven here: its menu item opens the window.
        TMain main(db->dir());
        // The action is looked up by its menu caption exactly as written; a missing entry gives
        // null and fails the check below.
        QAction *item =
            main.MenuItems.value(goods() ? "Справочник категорий товаров" : "Справочник категорий услуг ");
        QVERIFY(item);
        item->trigger();
        QVERIFY(shown);
        QCOMPARE(isGoods, goods());
        QCOMPARE(mode, QString("Menu"));
        QCOMPARE(rows, 3);
    }

    void accessible_data() { both(); }
    void accessible()
    {
        // The grid and each of the four buttons need an accessible name, and save is the default
        // button so Enter saves.
        QVERIFY(!w->categoriesGrid->accessibleName().isEmpty());
        for (QPushButton *b : {w->addButton, w->saveButton, w->deleteButton, w->refreshButton})
            QVERIFY(!b->accessibleName().isEmpty());
        QVERIFY(w->saveButton->isDefault());
    }
};

QTEST_MAIN(TstKat)
#include "tst_kat.moc"
