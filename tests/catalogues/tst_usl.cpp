/*
 * Tests the services catalogue window TUsl and its editor TUslRec against a fresh test database.
 * init() seeds two categories and five services, including one with a null category and two whose
 * category keys have no KATUSL row. It also routes every modal dialog through a handler that
 * records the dialog's class name and hands editors to onEditor. A test sets onEditor before
 * clicking a button, so the lambda runs while the editor is modal and its return value becomes the
 * dialog result. Messages shown by the code under test are captured by the recorder instead of
 * being displayed.
 */
#include "core/session.h"
#include "app/main.h"
#include "catalogues/usl.h"
#include "catalogues/uslrec.h"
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
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

// The services catalogue: list with the category filter, the service editor, deletion, export and picking.
class TstUsl : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Captures every message in order; its answers list supplies the replies to questions, as the
    // delete tests use.
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TUsl> list;
    // Keys of the seeded rows, reassigned by each init() so tests compare against the values the
    // database actually handed out.
    int prokat = 0, dostavka = 0;                             // categories
    int moika = 0, gorod = 0, noKat = 0, farKat = 0, orphan = 0; // services
    // Class names of every dialog that reached the modal handler, in the order they were shown.
    QStringList opened;
    // Receives the editor while it is modal; the int it returns is used as the dialog's result.
    std::function<int(TUslRec *)> onEditor;

    // Takes the key from NewKod2 on "KATUSL_ID" and returns it, so expectations such as SL_K can
    // be built from real keys.
    int addKat(const QString &name)
    {
        const int k = DM->NewKod2("KATUSL_ID");
        DM->exec("insert into KATUSL (KOD, NAZV) values (:K, :N)", {{"K", k}, {"N", name}});
        return k;
    }
    // The category is a QVariant so a null int can be stored for a service with no category.
    int addUsl(const QString &name, const QVariant &kat, double cena, const QString &opis = QString())
    {
        const int k = DM->NewKod2("USL_ID");
        DM->exec("insert into USL (KOD, KODKAT, NAZV, CENA, OPIS) values (:K, :KK, :N, :C, :O)",
                 {{"K", k}, {"KK", kat}, {"N", name}, {"C", cena}, {"O", opis}});
        return k;
    }
    // Columns come back as KODKAT, NAZV, CENA, OPIS; with no matching row value(0) yields an empty
    // list, which tests read as "the row is gone".
    QVariantList uslRow(int kod)
    {
        return DM->select("select KODKAT, NAZV, CENA, OPIS from USL where KOD=:K", {{"K", kod}}).value(0);
    }
    // The table name is pasted into the SQL text, so it is only ever given fixed table names.
    int count(const QString &table) { return DM->scalar(QString("select count(*) from %1").arg(table)).toInt(); }

    // Runs OpenServices, construction, FillCategories, SetPickMode and showList in that order; an
    // empty receiver leaves nothing to call on pick.
    void openList(const QString &fromMod = "Menu", pick::Receiver receiver = {})
    {
        TUsl::OpenServices();
        list = std::make_unique<TUsl>();
        list->FillCategories();
        list->SetPickMode(fromMod, std::move(receiver));
        list->showList();
    }
    // Moves the Usl dataset to the row with this KOD and reshows the list. A failed QVERIFY only
    // returns from this helper, and the calling test then goes on.
    void select(int kod)
    {
        QVERIFY(DM->Usl.locate("KOD", kod));
        list->showList();
    }
    // Reads column 0 of UslModel top to bottom, so the expected lists below also check the sort
    // order by name.
    QStringList listedNames()
    {
        QStringList names;
        for (int r = 0; r < list->UslModel->rowCount(); ++r)
            names << list->UslModel->index(r, 0).data().toString();
        return names;
    }

private slots:
    // The Russian locale makes prices display and parse with a decimal comma, as in "250,5" in the
    // editor test.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        // Clears ZAKUSL before USL and USL before KATUSL, so rows are removed before the rows they
        // refer to.
        for (const char *t : {"ZAKUSL", "USL", "KATUSL"})
            DM->exec(QString("delete from %1").arg(t));
        prokat = addKat("Прокат");
        dostavka = addKat("Доставка");
        moika = addUsl("Мойка", prokat, 100, "после возврата");
        gorod = addUsl("Доставка по городу", dostavka, 250.5);
        // A null int variant, so this service's KODKAT is stored as NULL.
        noKat = addUsl("Без категории", QVariant(QMetaType::fromType<int>()), 10);
        // Keys 10000 and 5000 have no KATUSL row, because only the two categories above are
        // seeded.
        farKat = addUsl("Дальний ключ", 10000, 20);
        orphan = addUsl("Категория удалена", 5000, 30);
        // Level 2 lets add, edit and delete pass; the rights test lowers it to 1.
        Session::setRight("SDU", 2);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TUslRec *) { return int(QDialog::Rejected); };
        // Dialogs other than the editor are rejected at once without running any test code.
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TUslRec *>(d))
                return onEditor(e);
            return int(QDialog::Rejected);
        });
        // Every test starts with the list open in "Menu" mode with all categories.
        openList();
    }
    void cleanup()
    {
        // The window is destroyed first, while the handlers and the database it uses still exist.
        list.reset();
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        db.reset();
    }

    // ---- list and filter

    void categoriesFilled()
    {
        QCOMPARE(list->windowTitle(), QString("Справочник услуг"));
        QStringList items;
        for (int i = 0; i < list->categoryCombo->count(); ++i)
            items << list->categoryCombo->itemText(i);
        // "Все" comes first and the categories follow sorted by name, not by key.
        QCOMPARE(items, (QStringList{"Все", "Доставка", "Прокат"}));
        // SL_K holds the keys of the named categories in combo order, with no entry for the "Все"
        // item.
        QCOMPARE(list->SL_K, (QStringList{QString::number(dostavka), QString::number(prokat)}));
        QCOMPARE(list->categoryCombo->currentIndex(), 0);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("names");
        // Showing all categories includes the null-category service and both services with
        // dangling keys, sorted by name.
        QTest::newRow("all") << "Все"
                             << QStringList{"Без категории", "Дальний ключ", "Доставка по городу", "Категория удалена",
                                            "Мойка"};
        QTest::newRow("one category") << "Прокат" << QStringList{"Мойка"};
        QTest::newRow("the other") << "Доставка" << QStringList{"Доставка по городу"};
    }
    void filter()
    {
        QFETCH(QString, category);
        QFETCH(QStringList, names);
        // Choosing an item alone is not checked; the filter is applied by the find button.
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText(category));
        list->findButton->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(listedNames(), names);
        // Back to every category after a chosen one.
        list->categoryCombo->setCurrentIndex(0);
        list->findButton->click();
        QVERIFY(listedNames().contains("Категория удалена")); // a dangling key is still listed
    }

    // Refresh must keep the Прокат filter and pick up rows inserted after the last search: Глажка
    // appears, Курьер, which is in Доставка, does not.
    void refreshKeepsFilterAndSeesNewRows()
    {
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText("Прокат"));
        list->findButton->click();
        addUsl("Глажка", prokat, 50);
        addUsl("Курьер", dostavka, 300);
        list->refreshButton->click();
        QCOMPARE(listedNames(), (QStringList{"Глажка", "Мойка"}));
    }

    // ---- rights

    void rights_data()
    {
        QTest::addColumn<int>("sdu");
        QTest::addColumn<bool>("allowed");
        // Level 1 only allows viewing; level 2 allows changes.
        QTest::newRow("view only") << 1 << false;
        QTest::newRow("change") << 2 << true;
    }
    void rights()
    {
        QFETCH(int, sdu);
        QFETCH(bool, allowed);
        Session::setRight("SDU", sdu);
        const QString refused = "Недостаточно прав для совершения данной операции!";
        const int before = count("USL");

        // Add: the editor opens only with the right; saving needs it again.
        onEditor = [&](TUslRec *e) {
            e->nameEdit->setText("Новая");
            e->saveButton->click();
            return e->result();
        };
        // At level 1 the editor is never opened, a single refusal message appears and no row is
        // added.
        list->addButton->click();
        QCOMPARE(opened.contains("TUslRec"), allowed);
        QCOMPARE(count("USL"), before + (allowed ? 1 : 0));
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{refused});
        rec->clear();
        opened.clear();

        // Edit opens without a right; "Принять" checks it.
        select(moika);
        onEditor = [&](TUslRec *e) {
            e->nameEdit->setText("Мойка с сушкой");
            e->saveButton->click();
            return e->result();
        };
        // The editor opens at either level; at level 1 the save is refused and the stored name
        // stays unchanged.
        list->editButton->click();
        QCOMPARE(opened, QStringList{"TUslRec"});
        QCOMPARE(uslRow(moika).value(1).toString(), allowed ? QString("Мойка с сушкой") : QString("Мойка"));
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{refused});
        rec->clear();

        // Delete: refused before any question.
        rec->answers = {true};
        select(gorod);
        list->deleteButton->click();
        QCOMPARE(uslRow(gorod).isEmpty(), allowed);
        if (!allowed)
            QCOMPARE(rec->texts(), QStringList{refused});
    }

    // ---- editor

    void save_data()
    {
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<double>("stored");
        // Price parsing cases: blank text stores 0, comma or point works as the decimal separator,
        // a blank groups thousands, values round to kopecks (10,005 → 10.01, 0,004 → 0), and
        // letters or two separators are rejected.
        QTest::newRow("empty price stores 0") << "" << true << 0.0;
        QTest::newRow("blanks only store 0") << "   " << true << 0.0;
        QTest::newRow("decimal comma") << "12,5" << true << 12.5;
        QTest::newRow("decimal point") << "12.5" << true << 12.5;
        QTest::newRow("thousands blank") << "1 000" << true << 1000.0;
        QTest::newRow("fraction of a kopeck rounds") << "10,005" << true << 10.01;
        QTest::newRow("below half a kopeck") << "0,004" << true << 0.0;
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("two separators") << "1,2,3" << false << 0.0;
    }
    void save()
    {
        QFETCH(QString, price);
        QFETCH(bool, ok);
        QFETCH(double, stored);
        const int before = count("USL");
        int kod = 0;
        onEditor = [&](TUslRec *e) {
            // Immediately invoked lambda: QVERIFY and QCOMPARE expand to a plain return, which
            // cannot compile inside onEditor, since it must return an int.
            [&] {
                QVERIFY(e->INS);
                QCOMPARE(e->windowTitle(), QString("Услуга"));
                // A new service defaults to the first category by name, not to the one selected in
                // the list.
                QCOMPARE(e->categoryCombo->currentText(), QString("Доставка")); // first by name
            }();
            e->categoryCombo->setCurrentIndex(e->categoryCombo->findText("Прокат"));
            e->nameEdit->setText("Химчистка");
            e->priceEdit->setText(price);
            e->noteEdit->setPlainText("за одну вещь");
            e->saveButton->click();
            // The key is read after saving so the stored row can be fetched.
            kod = e->Kod();
            return e->result();
        };
        list->addButton->click();
        // An invalid price gives the invalid-values message and inserts nothing.
        if (!ok) {
            QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
            QCOMPARE(count("USL"), before);
            return;
        }
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        const QVariantList r = uslRow(kod);
        QCOMPARE(r.value(0).toInt(), prokat);
        QCOMPARE(r.value(1).toString(), QString("Химчистка"));
        QCOMPARE(r.value(2).toDouble(), stored);
        QCOMPARE(r.value(3).toString(), QString("за одну вещь"));
        // The list shows it and stands on it.
        QCOMPARE(DM->Usl.field("KOD").toInt(), kod);
        QVERIFY(listedNames().contains("Химчистка"));
    }

    // A failed save must leave the dialog not Accepted, so the editor stays open for correction.
    void saveFailureKeepsEditorOpen()
    {
        bool accepted = true;
        onEditor = [&](TUslRec *e) {
            e->priceEdit->setText("сто");
            e->saveButton->click();
            accepted = e->result() == QDialog::Accepted;
            return e->result();
        };
        list->addButton->click();
        QVERIFY(!accepted);
    }

    void noCategoriesCannotSave()
    {
        // With no categories the editor's combo is empty and saving is refused; the USL rows are
        // left with dangling keys.
        DM->exec("delete from KATUSL");
        onEditor = [&](TUslRec *e) {
            [&] { QCOMPARE(e->categoryCombo->count(), 0); }();
            e->nameEdit->setText("Что-то");
            e->priceEdit->setText("5");
            e->saveButton->click();
            return e->result();
        };
        const int before = count("USL");
        list->addButton->click();
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(count("USL"), before);
    }

    // The name may be empty; only the price is set, and the category defaults to the first one.
    void emptyNameAccepted()
    {
        onEditor = [&](TUslRec *e) {
            e->priceEdit->setText("7");
            e->saveButton->click();
            return e->result();
        };
        list->addButton->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(DM->scalar("select count(*) from USL where NAZV='' and CENA=7").toInt(), 1);
    }

    void editLoadsAndSaves()
    {
        select(gorod);
        onEditor = [&](TUslRec *e) {
            [&] {
                QVERIFY(!e->INS);
                QCOMPARE(e->categoryCombo->currentText(), QString("Доставка"));
                QCOMPARE(e->nameEdit->text(), QString("Доставка по городу"));
                // The stored 250.5 shows with a decimal comma because of the locale set in
                // initTestCase.
                QCOMPARE(e->priceEdit->text(), QString("250,5"));
                QCOMPARE(e->noteEdit->toPlainText(), QString());
                QCOMPARE(e->nameEdit->maxLength(), 100);
                QCOMPARE(e->priceEdit->maxLength(), 10);
            }();
            e->categoryCombo->setCurrentIndex(e->categoryCombo->findText("Прокат"));
            e->priceEdit->setText("300");
            e->noteEdit->setPlainText("до двери");
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QVERIFY(rec->entries.isEmpty());
        // Category, price and note change while the untouched name is kept.
        QCOMPARE(uslRow(gorod), (QVariantList{prokat, "Доставка по городу", 300.0, "до двери"}));
        QCOMPARE(DM->Usl.field("KOD").toInt(), gorod);
        // Still five rows: editing updates the existing row instead of inserting.
        QCOMPARE(count("USL"), 5);
    }

    // Key 5000 is not among the combo's categories, so nothing is selected and the save is
    // refused, leaving KODKAT at 5000.
    void editServiceOfDeletedCategory()
    {
        select(orphan);
        onEditor = [&](TUslRec *e) {
            [&] { QCOMPARE(e->categoryCombo->currentIndex(), -1); }();
            e->saveButton->click(); // no category chosen
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(uslRow(orphan).value(0).toInt(), 5000);
    }

    void editCancelKeepsRow()
    {
        select(moika);
        onEditor = [&](TUslRec *e) {
            e->nameEdit->setText("другое");
            e->cancelButton->click();
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(uslRow(moika).value(1).toString(), QString("Мойка"));
    }

    // With no rows, edit and delete do nothing: no dialog and no message.
    void editOnEmptyListDoesNothing()
    {
        DM->exec("delete from USL");
        list->refreshButton->click();
        list->editButton->click();
        list->deleteButton->click();
        QVERIFY(opened.isEmpty());
        QVERIFY(rec->entries.isEmpty());
    }

    void enterOpensTheRow()
    {
        select(moika);
        // Return on the grid opens the editor the same way the edit button does.
        QTest::keyClick(list->servicesGrid, Qt::Key_Return);
        QCOMPARE(opened, QStringList{"TUslRec"});
    }

    // EditService finds a service by key even when the list's filter hides it, and returns false
    // for a key with no row.
    void editServiceFromElsewhere()
    {
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText("Прокат"));
        list->findButton->click();
        QString name;
        onEditor = [&](TUslRec *e) {
            name = e->nameEdit->text();
            return int(QDialog::Rejected);
        };
        QVERIFY(TUsl::EditService(nullptr, gorod)); // not in the filtered list
        QCOMPARE(name, QString("Доставка по городу"));
        QVERIFY(!TUsl::EditService(nullptr, 987654));
    }

    // ---- delete

    void deletion_data()
    {
        QTest::addColumn<bool>("answer");
        QTest::newRow("OK deletes") << true;
        QTest::newRow("Cancel keeps") << false;
    }
    void deletion()
    {
        QFETCH(bool, answer);
        // An order line naming the service keeps its key.
        DM->exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, SUMITOG, KOL) values (:K, 0, :U, 100, 1)",
                 {{"K", DM->NewKod2("ZAKUSL_ID")}, {"U", moika}});
        select(moika);
        rec->answers = {answer};
        list->deleteButton->click();
        // Exactly one question is asked, with this caption and text; the recorded answer decides
        // the outcome.
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
        QCOMPARE(rec->entries[0].caption, QString("Внимание"));
        QCOMPARE(rec->entries[0].text, QString("Вы действительно хотите удалить услугу?"));
        QCOMPARE(listedNames().contains("Мойка"), !answer);
        // Committed at once: a new connection sees it.
        list.reset();
        db->reconnect();
        QCOMPARE(uslRow(moika).isEmpty(), answer);
        QCOMPARE(DM->scalar("select KODUSL from ZAKUSL").toInt(), moika);
    }

    // ---- pick

    void pickBar_data()
    {
        QTest::addColumn<QString>("mode");
        // "Menu" hides the pick bar; every other mode shows it.
        QTest::newRow("menu: no bar") << "Menu";
        QTest::newRow("service line") << "Main";
        QTest::newRow("services report") << "O_Usl";
        QTest::newRow("popularity report") << "O_Pu";
    }
    void pickBar()
    {
        QFETCH(QString, mode);
        pick::Row got;
        // The receiver copies the picked row and returns true to accept it.
        openList(mode, [&](const pick::Row &r) {
            got = r;
            return true;
        });
        QCOMPARE(list->From_Mod, mode);
        QCOMPARE(list->pickBar->isHidden(), mode == "Menu");
        QCOMPARE(list->chooseButton->text(), QString("ВЫБРАТЬ"));
        select(gorod);
        list->chooseButton->click();
        // In Menu mode the choose click never reaches the receiver.
        if (mode == "Menu") {
            QVERIFY(got.isEmpty());
            return;
        }
        QCOMPARE(got.value("KOD").toInt(), gorod);
        QCOMPARE(got.value("NAZV").toString(), QString("Доставка по городу"));
        QCOMPARE(got.value("CENA").toDouble(), 250.5);
        // After the receiver accepts, the list dialog closes as Accepted.
        QCOMPARE(list->result(), int(QDialog::Accepted));
    }

    void executeFromMenu()
    {
        // The list from init() is destroyed so the only TUsl seen is the one opened by the menu.
        list.reset();
        TUsl *shown = nullptr;
        bool barHidden = false;
        int rows = -1;
        // Replaces the handler from init(): it samples the window's state while it is modal, then
        // rejects it.
        ModalRunner::setHandler([&](QDialog *d) {
            shown = qobject_cast<TUsl *>(d);
            if (shown) {
                barHidden = shown->pickBar->isHidden();
                rows = shown->UslModel->rowCount();
                [&] { QCOMPARE(shown->categoryCombo->currentText(), QString("Все")); }();
            }
            return int(QDialog::Rejected);
        });
        // The main window is driven here: its menu item opens the window.
        TMain main(db->dir());
        // The menu item is looked up by its caption in MenuItems.
        QAction *item = main.MenuItems.value("Справочник дополнительных услуг");
        QVERIFY(item);
        item->trigger();
        QVERIFY(shown);
        QVERIFY(barHidden);
        // The window opened from the menu shows every row of the Usl dataset.
        QCOMPARE(rows, DM->Usl.rowCount());
        QVERIFY(rows >= 3);
    }

    // ---- export

    void exportTheListAsShown()
    {
        list->categoryCombo->setCurrentIndex(list->categoryCombo->findText("Доставка"));
        list->findButton->click();
        QString file;
        // Captures the file URL the export would open instead of opening it.
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        list->exportButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QVERIFY(!file.isEmpty());
        // Rows of the workbook: row 1 holds the title, row 3 the headings, and row 4 the single
        // service left by the Доставка filter; rows 0 and 2 are not checked.
        const QJsonArray rows = readXlsx(file);
        // The file is removed before the remaining checks, so a failing comparison does not leave
        // it behind.
        QFile::remove(file);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[1].toArray()[0].toString(), QString("Перечень услуг"));
        QStringList headings;
        for (const auto &v : rows[3].toArray())
            headings << v.toString();
        QCOMPARE(headings, (QStringList{"Услуга", "Цена", "Описание"}));
        const QJsonArray cells = rows[4].toArray();
        QCOMPARE(cells[0].toString(), QString("Доставка по городу"));
        QCOMPARE(cells[1].toDouble(), 250.5);
    }

    // ---- accessibility

    void accessible()
    {
        TUslRec e;
        // Every line edit, button, table, text edit and combo in both windows needs an accessible
        // name, except internal "qt_" children and children of tables and combos.
        for (QWidget *w : {static_cast<QWidget *>(list.get()), static_cast<QWidget *>(&e)}) {
            for (QWidget *c : w->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractButton *>(c)
                                     || qobject_cast<QTableView *>(c) || qobject_cast<QPlainTextEdit *>(c)
                                     || qobject_cast<QComboBox *>(c);
                if (!control || c->objectName().startsWith("qt_") || qobject_cast<QTableView *>(c->parentWidget())
                    || qobject_cast<QComboBox *>(c->parentWidget()))
                    continue;
                // The failure message names the class of the control that lacks a name.
                QVERIFY2(!c->accessibleName().isEmpty(), c->metaObject()->className());
            }
        }
        QCOMPARE(list->categoryCombo->accessibleName(), QString("Категория"));
        QCOMPARE(e.priceEdit->accessibleName(), QString("Цена"));
        // The save button is the default, so Enter in the editor saves.
        QVERIFY(e.saveButton->isDefault());
    }
};

QTEST_MAIN(TstUsl)
#include "tst_usl.moc"
