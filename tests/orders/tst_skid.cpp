// The discount tiers: the list (add, edit, delete with the right SNS) and the tier editor's checks and store.
#include "app/main.h"
#include "core/session.h"
#include "data/dm.h"
#include "orders/skid.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

namespace {
// The refusal text that every action below SNS 2 must produce, compared whole against the
// recorder.
const QString NoRight = QStringLiteral("Недостаточно прав для совершения данной операции!");
} // namespace

// Each test starts from a fresh test database holding exactly two tiers, with the list dataset
// reopened on them and SNS at 2. The dialog handler logs every modal dialog's class name and hands
// the tier editor to onEditor, whose default rejects.
class TstSkid : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    // What the tier editor does when opened modally. Tests replace it before pressing a button
    // that opens the editor, and its return value is the dialog result.
    std::function<int(TSkidRec *)> onEditor;
    // Class names of the modal dialogs opened, in order, used to prove which windows a refused
    // action did or did not open.
    QStringList opened;
    // Keys of the two tiers init stores: 0 to 10000 at 0 %, and 10000 to 50000 at 5 %.
    int first = 0, second = 0;

    // Writes a tier straight to SKID under a fresh key from the SKID_ID generator, bypassing the
    // editor; init reopens the list dataset after its two.
    int addTier(double ots, double dos, double proc)
    {
        const int k = DM->NewKod2("SKID_ID");
        DM->exec("insert into SKID (KOD, OTS, DOS, PROC) values (:K, :O, :D, :P)",
                 {{"K", k}, {"O", ots}, {"D", dos}, {"P", proc}});
        return k;
    }
    // Reads the stored tiers as sorted (OTS, DOS, PROC) rows, so comparisons do not depend on key
    // order.
    QList<QVariantList> tiers()
    {
        QList<QVariantList> out;
        for (const QVariantList &r : DM->select("select OTS, DOS, PROC from SKID order by OTS, DOS, PROC"))
            out << r;
        return out;
    }

private slots:
    void initTestCase()
    {
        // The editor rows write numbers the way this locale does, with a decimal comma and a blank
        // between thousands.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        // Emptied first so the two tiers below are the only ones and the expected lists stay
        // exact.
        DM->exec("delete from SKID");
        first = addTier(0, 10000, 0);
        second = addTier(10000, 50000, 5);
        // Reopened after the direct inserts so the dataset behind the list holds both tiers.
        DM->Skid.open();
        Session::setRights(TPRAVA{});
        // Rights start empty; SNS 2 allows every change, and rights lowers it to 1 for the refused
        // cases.
        Session::setRight("SNS", 2);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TSkidRec *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TSkidRec *>(d))
                return onEditor(e);
            return int(QDialog::Rejected);
        });
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    // "Просмотр" shows the list and opens a tier to look at it; adding, deleting and storing are refused.
    void rights_data()
    {
        QTest::addColumn<int>("sns");
        QTest::addColumn<QString>("action");
        // Six rows: each of add, edit and delete, under SNS 1 and under SNS 2.
        for (int sns : {1, 2})
            for (const char *a : {"add", "edit", "delete"})
                QTest::addRow("SNS %d, %s", sns, a) << sns << QString(a);
    }
    void rights()
    {
        QFETCH(int, sns);
        QFETCH(QString, action);
        Session::setRight("SNS", sns);
        TSkid w;
        w.showList();
        // Wherever the editor opens, it gets a new upper bound and "Принять" is pressed, so any
        // stored change would show in tiers().
        onEditor = [](TSkidRec *e) {
            e->toEdit->setText("20000");
            e->saveButton->click();
            return e->result();
        };
        if (action == "add")
            w.addButton->click();
        else if (action == "edit")
            emit w.tiersGrid->openRow();
        else
            w.deleteButton->click(); // answered with Cancel
        const QList<QVariantList> stored = tiers();
        // Under SNS 1 every action gives exactly the one refusal, and both tiers stay as init
        // stored them.
        if (sns < 2) {
            QCOMPARE(rec->texts(), QStringList{NoRight});
            // Only the editor opens (to look); its "Принять" is what is refused.
            QCOMPARE(opened, action == "edit" ? QStringList{"TSkidRec"} : QStringList{});
            QCOMPARE(stored, (QList<QVariantList>{{0.0, 10000.0, 0.0}, {10000.0, 50000.0, 5.0}}));
            return;
        }
        // Under SNS 2, delete gets as far as its question, and the Cancel answer leaves both tiers
        // in place.
        if (action == "delete") {
            QCOMPARE(rec->texts(), QStringList{"Вы действительно хотите удалить запись?"});
            QCOMPARE(rec->entries.first().caption, QString("Внимание"));
            QCOMPARE(tiers().size(), 2);
        } else {
            // Add and edit reach the editor; what it then stores is checked by editorChecks and
            // editTier.
            QCOMPARE(opened, QStringList{"TSkidRec"});
        }
    }

    // The editor's checks: numbers only, the upper bound above the lower one (in kopecks), a percent of 0 to 100.
    void editorChecks_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("percent");
        QTest::addColumn<QString>("message"); // empty: stored
        QTest::addColumn<QVariantList>("row");
        const QString wrong = QStringLiteral("Введены неверные значения!");
        const QString bounds = QStringLiteral("Конечная сумма не может быть меньше, либо равна начальной!");
        const QString percent = QStringLiteral("Скидка должна быть от 0 до 100 %!");
        QTest::newRow("stored, thousands blank") << "50 000" << "1 000 000" << "10" << "" << QVariantList{50000.0, 1000000.0, 10.0};
        QTest::newRow("stored, decimal comma") << "0" << "99,99" << "2,5" << "" << QVariantList{0.0, 99.99, 2.5};
        QTest::newRow("percent 100") << "0" << "1" << "100" << "" << QVariantList{0.0, 1.0, 100.0};
        QTest::newRow("letters") << "abc" << "100" << "1" << wrong << QVariantList{};
        QTest::newRow("1,5,0") << "1,5,0" << "100" << "1" << wrong << QVariantList{};
        // A minus sign with no digits is refused as not a number.
        QTest::newRow("a minus alone") << "0" << "−" << "1" << wrong << QVariantList{};
        QTest::newRow("empty percent") << "0" << "100" << "" << wrong << QVariantList{};
        QTest::newRow("upper equal") << "100" << "100" << "1" << bounds << QVariantList{};
        QTest::newRow("upper below") << "200" << "100" << "1" << bounds << QVariantList{};
        // Bounds are compared in kopecks: 100.004 becomes 100.00, equal to the lower bound, so the
        // bounds message comes rather than the wrong-values one.
        QTest::newRow("upper within the same kopeck") << "100" << "100.004" << "1" << bounds << QVariantList{};
        QTest::newRow("percent above 100") << "0" << "100" << "100,5" << percent << QVariantList{};
        QTest::newRow("negative percent") << "0" << "100" << "-1" << percent << QVariantList{};
    }
    void editorChecks()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, percent);
        QFETCH(QString, message);
        QFETCH(QVariantList, row);
        // Emptied so that tiers() holds only what this save stores, or nothing when the save is
        // refused.
        DM->exec("delete from SKID");
        DM->Skid.open();
        TSkidRec e;
        e.NewTier();
        e.fromEdit->setText(from);
        e.toEdit->setText(to);
        e.percentEdit->setText(percent);
        // Called directly; the message, the stored row and the dialog result are checked next.
        e.saveTier();
        if (!message.isEmpty()) {
            QCOMPARE(rec->texts(), QStringList{message});
            QVERIFY(tiers().isEmpty());
            // A refused save leaves the result Rejected; a stored one sets Accepted below.
            QCOMPARE(e.result(), int(QDialog::Rejected));
            return;
        }
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(tiers(), QList<QVariantList>{row});
        QCOMPARE(e.result(), int(QDialog::Accepted));
        // The list stands on the stored tier.
        QCOMPARE(DM->Skid.field("KOD").toInt(), e.Kod());
    }

    // "Редактировать" shows the tier and stores it back on the same row; the list stays on it.
    void editTier()
    {
        TSkid w;
        // The dataset is put on the second tier before the list shows, so editTier opens that
        // tier.
        QVERIFY(DM->Skid.locate("KOD", second));
        w.showList();
        QStringList seen;
        onEditor = [&](TSkidRec *e) {
            seen << e->fromEdit->text() << e->toEdit->text() << e->percentEdit->text();
            e->percentEdit->setText("7,5");
            e->saveButton->click();
            return e->result();
        };
        w.editTier();
        // The editor shows the stored amounts without a thousands blank.
        QCOMPARE(seen, (QStringList{"10000", "50000", "5"}));
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(tiers(), (QList<QVariantList>{{0.0, 10000.0, 0.0}, {10000.0, 50000.0, 7.5}}));
        // After the store, the dataset is back on the edited tier's key.
        QCOMPARE(DM->Skid.field("KOD").toInt(), second);
    }

    // The main menu's "Справочник накопительных скидок" opens the list on the tiers read again.
    void fromMainMenu()
    {
        // Stored behind the dataset that init opened, so a count of 3 proves the menu reads the
        // tiers again.
        addTier(50000, 1000000, 10);
        TMain m(QDir::tempPath());
        int listed = 0;
        // Replaced so the row count is taken while the list dialog is still open.
        ModalRunner::setHandler([&](QDialog *d) {
            opened << d->metaObject()->className();
            listed = DM->Skid.rowCount();
            return int(QDialog::Rejected);
        });
        m.MenuItems.value("Справочник накопительных скидок")->trigger();
        QCOMPARE(opened, QStringList{"TSkid"});
        QCOMPARE(listed, 3);
    }

    // "Удалить" with OK deletes the current tier only.
    void deleteTier()
    {
        TSkid w;
        QVERIFY(DM->Skid.locate("KOD", first));
        // Answers the confirmation with OK, unlike rights, where it is cancelled.
        rec->answers = {true};
        w.deleteTier();
        QCOMPARE(tiers(), (QList<QVariantList>{{10000.0, 50000.0, 5.0}}));
        // The dataset is read again too, so the list holds only the remaining tier.
        QCOMPARE(DM->Skid.rowCount(), 1);
    }
};

// Runs every private slot as a test, with init and cleanup around each one.
QTEST_MAIN(TstSkid)
#include "tst_skid.moc"
