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
    std::unique_ptr<TMain> m;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TUsl> list;
    int prokat = 0, dostavka = 0;                             // categories
    int moika = 0, gorod = 0, noKat = 0, farKat = 0, orphan = 0; // services
    QStringList opened;
    std::function<int(TUslRec *)> onEditor;

    int addKat(const QString &name)
    {
        const int k = DM->NewKod2("KATUSL_ID");
        DM->exec("insert into KATUSL (KOD, NAZV) values (:K, :N)", {{"K", k}, {"N", name}});
        return k;
    }
    int addUsl(const QString &name, const QVariant &kat, double cena, const QString &opis = QString())
    {
        const int k = DM->NewKod2("USL_ID");
        DM->exec("insert into USL (KOD, KODKAT, NAZV, CENA, OPIS) values (:K, :KK, :N, :C, :O)",
                 {{"K", k}, {"KK", kat}, {"N", name}, {"C", cena}, {"O", opis}});
        return k;
    }
    QVariantList uslRow(int kod)
    {
        return DM->select("select KODKAT, NAZV, CENA, OPIS from USL where KOD=:K", {{"K", kod}}).value(0);
    }
    int count(const QString &table) { return DM->scalar(QString("select count(*) from %1").arg(table)).toInt(); }

    void openList(const QString &fromMod = "Menu", pick::Receiver receiver = {})
    {
        TUsl::OpenServices();
        list = std::make_unique<TUsl>();
        list->FillCategories();
        list->SetPickMode(fromMod, std::move(receiver));
        list->ShowList();
    }
    void select(int kod)
    {
        QVERIFY(DM->Usl.locate("KOD", kod));
        list->ShowList();
    }
    QStringList listedNames()
    {
        QStringList names;
        for (int r = 0; r < list->UslModel->rowCount(); ++r)
            names << list->UslModel->index(r, 0).data().toString();
        return names;
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        for (const char *t : {"ZAKUSL", "USL", "KATUSL"})
            DM->exec(QString("delete from %1").arg(t));
        prokat = addKat("Прокат");
        dostavka = addKat("Доставка");
        moika = addUsl("Мойка", prokat, 100, "после возврата");
        gorod = addUsl("Доставка по городу", dostavka, 250.5);
        noKat = addUsl("Без категории", QVariant(QMetaType::fromType<int>()), 10);
        farKat = addUsl("Дальний ключ", 10000, 20);
        orphan = addUsl("Категория удалена", 5000, 30);
        m = std::make_unique<TMain>(db->dir());
        m->Prv.SDU = 2;
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TUslRec *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TUslRec *>(d))
                return onEditor(e);
            return int(QDialog::Rejected);
        });
        openList();
    }
    void cleanup()
    {
        list.reset();
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        m.reset();
        db.reset();
    }

    // ---- list and filter

    void categoriesFilled()
    {
        QCOMPARE(list->windowTitle(), QString("Справочник услуг"));
        QStringList items;
        for (int i = 0; i < list->cb1->count(); ++i)
            items << list->cb1->itemText(i);
        QCOMPARE(items, (QStringList{"Все", "Доставка", "Прокат"}));
        QCOMPARE(list->SL_K, (QStringList{QString::number(dostavka), QString::number(prokat)}));
        QCOMPARE(list->cb1->currentIndex(), 0);
    }

    void filter_data()
    {
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("names");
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
        list->cb1->setCurrentIndex(list->cb1->findText(category));
        list->BitBtn6->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(listedNames(), names);
        // Back to every category after a chosen one.
        list->cb1->setCurrentIndex(0);
        list->BitBtn6->click();
        QVERIFY(listedNames().contains("Категория удалена")); // a dangling key is still listed
    }

    void refreshKeepsFilterAndSeesNewRows()
    {
        list->cb1->setCurrentIndex(list->cb1->findText("Прокат"));
        list->BitBtn6->click();
        addUsl("Глажка", prokat, 50);
        addUsl("Курьер", dostavka, 300);
        list->BitBtn8->click();
        QCOMPARE(listedNames(), (QStringList{"Глажка", "Мойка"}));
    }

    // ---- rights

    void rights_data()
    {
        QTest::addColumn<int>("sdu");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("view only") << 1 << false;
        QTest::newRow("change") << 2 << true;
    }
    void rights()
    {
        QFETCH(int, sdu);
        QFETCH(bool, allowed);
        m->Prv.SDU = sdu;
        const QString refused = "Недостаточно прав для совершения данной операции!";
        const int before = count("USL");

        // Add: the editor opens only with the right; saving needs it again.
        onEditor = [&](TUslRec *e) {
            e->e1->setText("Новая");
            e->BitBtn2->click();
            return e->result();
        };
        list->BitBtn1->click();
        QCOMPARE(opened.contains("TUslRec"), allowed);
        QCOMPARE(count("USL"), before + (allowed ? 1 : 0));
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{refused});
        rec->clear();
        opened.clear();

        // Edit opens without a right; "Принять" checks it.
        select(moika);
        onEditor = [&](TUslRec *e) {
            e->e1->setText("Мойка с сушкой");
            e->BitBtn2->click();
            return e->result();
        };
        list->BitBtn2->click();
        QCOMPARE(opened, QStringList{"TUslRec"});
        QCOMPARE(uslRow(moika).value(1).toString(), allowed ? QString("Мойка с сушкой") : QString("Мойка"));
        QCOMPARE(rec->texts(), allowed ? QStringList{} : QStringList{refused});
        rec->clear();

        // Delete: refused before any question.
        rec->answers = {true};
        select(gorod);
        list->BitBtn3->click();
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
        QTest::newRow("empty price stores 0") << "" << true << 0.0;
        QTest::newRow("blanks only store 0") << "   " << true << 0.0;
        QTest::newRow("decimal comma") << "12,5" << true << 12.5;
        QTest::newRow("decimal point") << "12.5" << true << 12.5;
        QTest::newRow("thousands blank") << "1 000" << true << 1000.0;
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
            [&] {
                QVERIFY(e->INS);
                QCOMPARE(e->windowTitle(), QString("Услуга"));
                QCOMPARE(e->cb1->currentText(), QString("Доставка")); // first by name
            }();
            e->cb1->setCurrentIndex(e->cb1->findText("Прокат"));
            e->e1->setText("Химчистка");
            e->e2->setText(price);
            e->e3->setPlainText("за одну вещь");
            e->BitBtn2->click();
            kod = e->Kod();
            return e->result();
        };
        list->BitBtn1->click();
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

    void saveFailureKeepsEditorOpen()
    {
        bool accepted = true;
        onEditor = [&](TUslRec *e) {
            e->e2->setText("сто");
            e->BitBtn2->click();
            accepted = e->result() == QDialog::Accepted;
            return e->result();
        };
        list->BitBtn1->click();
        QVERIFY(!accepted);
    }

    void noCategoriesCannotSave()
    {
        DM->exec("delete from KATUSL");
        onEditor = [&](TUslRec *e) {
            [&] { QCOMPARE(e->cb1->count(), 0); }();
            e->e1->setText("Что-то");
            e->e2->setText("5");
            e->BitBtn2->click();
            return e->result();
        };
        const int before = count("USL");
        list->BitBtn1->click();
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(count("USL"), before);
    }

    void emptyNameAccepted()
    {
        onEditor = [&](TUslRec *e) {
            e->e2->setText("7");
            e->BitBtn2->click();
            return e->result();
        };
        list->BitBtn1->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(DM->scalar("select count(*) from USL where NAZV='' and CENA=7").toInt(), 1);
    }

    void editLoadsAndSaves()
    {
        select(gorod);
        onEditor = [&](TUslRec *e) {
            [&] {
                QVERIFY(!e->INS);
                QCOMPARE(e->cb1->currentText(), QString("Доставка"));
                QCOMPARE(e->e1->text(), QString("Доставка по городу"));
                QCOMPARE(e->e2->text(), QString("250,5"));
                QCOMPARE(e->e3->toPlainText(), QString());
                QCOMPARE(e->e1->maxLength(), 100);
                QCOMPARE(e->e2->maxLength(), 10);
            }();
            e->cb1->setCurrentIndex(e->cb1->findText("Прокат"));
            e->e2->setText("300");
            e->e3->setPlainText("до двери");
            e->BitBtn2->click();
            return e->result();
        };
        list->BitBtn2->click();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(uslRow(gorod), (QVariantList{prokat, "Доставка по городу", 300.0, "до двери"}));
        QCOMPARE(DM->Usl.field("KOD").toInt(), gorod);
        QCOMPARE(count("USL"), 5);
    }

    void editServiceOfDeletedCategory()
    {
        select(orphan);
        onEditor = [&](TUslRec *e) {
            [&] { QCOMPARE(e->cb1->currentIndex(), -1); }();
            e->BitBtn2->click(); // no category chosen
            return e->result();
        };
        list->BitBtn2->click();
        QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
        QCOMPARE(uslRow(orphan).value(0).toInt(), 5000);
    }

    void editCancelKeepsRow()
    {
        select(moika);
        onEditor = [&](TUslRec *e) {
            e->e1->setText("другое");
            e->BitBtn3->click();
            return e->result();
        };
        list->BitBtn2->click();
        QCOMPARE(uslRow(moika).value(1).toString(), QString("Мойка"));
    }

    void editOnEmptyListDoesNothing()
    {
        DM->exec("delete from USL");
        list->BitBtn8->click();
        list->BitBtn2->click();
        list->BitBtn3->click();
        QVERIFY(opened.isEmpty());
        QVERIFY(rec->entries.isEmpty());
    }

    void enterOpensTheRow()
    {
        select(moika);
        QTest::keyClick(list->dbg1, Qt::Key_Return);
        QCOMPARE(opened, QStringList{"TUslRec"});
    }

    void editServiceFromElsewhere()
    {
        list->cb1->setCurrentIndex(list->cb1->findText("Прокат"));
        list->BitBtn6->click();
        QString name;
        onEditor = [&](TUslRec *e) {
            name = e->e1->text();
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
        list->BitBtn3->click();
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
        QTest::newRow("menu: no bar") << "Menu";
        QTest::newRow("service line") << "Main";
        QTest::newRow("services report") << "O_Usl";
        QTest::newRow("popularity report") << "O_Pu";
    }
    void pickBar()
    {
        QFETCH(QString, mode);
        pick::Row got;
        openList(mode, [&](const pick::Row &r) {
            got = r;
            return true;
        });
        QCOMPARE(list->From_Mod, mode);
        QCOMPARE(list->p2->isHidden(), mode == "Menu");
        QCOMPARE(list->BitBtn7->text(), QString("ВЫБРАТЬ"));
        select(gorod);
        list->BitBtn7->click();
        if (mode == "Menu") {
            QVERIFY(got.isEmpty());
            return;
        }
        QCOMPARE(got.value("KOD").toInt(), gorod);
        QCOMPARE(got.value("NAZV").toString(), QString("Доставка по городу"));
        QCOMPARE(got.value("CENA").toDouble(), 250.5);
        QCOMPARE(list->result(), int(QDialog::Accepted));
    }

    void executeFromMenu()
    {
        list.reset();
        TUsl *shown = nullptr;
        bool barHidden = false;
        int rows = -1;
        ModalRunner::setHandler([&](QDialog *d) {
            shown = qobject_cast<TUsl *>(d);
            if (shown) {
                barHidden = shown->p2->isHidden();
                rows = shown->UslModel->rowCount();
                [&] { QCOMPARE(shown->cb1->currentText(), QString("Все")); }();
            }
            return int(QDialog::Rejected);
        });
        QAction *item = m->MenuItems.value("Справочник дополнительных услуг");
        QVERIFY(item);
        item->trigger();
        QVERIFY(shown);
        QVERIFY(barHidden);
        QCOMPARE(rows, DM->Usl.rowCount());
        QVERIFY(rows >= 3);
    }

    // ---- export

    void exportTheListAsShown()
    {
        list->cb1->setCurrentIndex(list->cb1->findText("Доставка"));
        list->BitBtn6->click();
        QString file;
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        list->BitBtn5->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QVERIFY(!file.isEmpty());
        const QJsonArray rows = readXlsx(file);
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
        for (QWidget *w : {static_cast<QWidget *>(list.get()), static_cast<QWidget *>(&e)}) {
            for (QWidget *c : w->findChildren<QWidget *>()) {
                const bool control = qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractButton *>(c)
                                     || qobject_cast<QTableView *>(c) || qobject_cast<QPlainTextEdit *>(c)
                                     || qobject_cast<QComboBox *>(c);
                if (!control || c->objectName().startsWith("qt_") || qobject_cast<QTableView *>(c->parentWidget())
                    || qobject_cast<QComboBox *>(c->parentWidget()))
                    continue;
                QVERIFY2(!c->accessibleName().isEmpty(), c->metaObject()->className());
            }
        }
        QCOMPARE(list->cb1->accessibleName(), QString("Категория"));
        QCOMPARE(e.e2->accessibleName(), QString("Цена"));
        QVERIFY(e.BitBtn2->isDefault());
    }
};

QTEST_MAIN(TstUsl)
#include "tst_usl.moc"
