#include "testdb.h"
#include "ui/recordeditor.h"

#include <QtTest>

// The one shape of saving a catalogue row, without a window: what one unit does around the row (key, lock,
// the editor's own steps, all or nothing) and where the list stands after the save.
class TstRecordEditor : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;

    int addPlace(const QString &name)
    {
        const int k = DM->NewKod2("HRAN_ID");
        DM->exec("insert into HRAN (KOD, NAZV, PRIM) values (:K, :N, '')", {{"K", k}, {"N", name}});
        return k;
    }
    int addClient(const QString &name)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME) values (:K, :N)", {{"K", k}, {"N", name}});
        return k;
    }
    QStringList places()
    {
        QStringList names;
        for (const auto &r : DM->select("select NAZV from HRAN order by KOD"))
            names << r[0].toString();
        return names;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        DM->exec("delete from HRAN");
    }
    void cleanup() { db.reset(); }

    // A new or a stored place is written; one step of the editor may refuse (throw) or the row may be gone.
    void write_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<bool>("deletedElsewhere");
        QTest::addColumn<QString>("failingStep"); // the step that throws; empty: none
        QTest::addColumn<QStringList>("steps");   // the steps run, in order
        QTest::addColumn<QStringList>("stored");  // the places afterwards, by key
        QTest::addColumn<QString>("error");       // the DbError's text; empty: saved
        const QString gone = "Место удалено.";
        QTest::newRow("new row") << true << false << "" << QStringList{"beforeNewKey", "beforeWrite", "afterWrite"}
                                 << QStringList{"Склад", "Новое"} << "";
        QTest::newRow("stored row") << false << false << "" << QStringList{"checkStored", "beforeWrite", "afterWrite"}
                                    << QStringList{"Новое"} << "";
        QTest::newRow("stored row deleted elsewhere") << false << true << "" << QStringList{} << QStringList{} << gone;
        QTest::newRow("the stored row refused") << false << false << "checkStored" << QStringList{"checkStored"}
                                                << QStringList{"Склад"} << "checkStored";
        QTest::newRow("a refusal after the key") << true << false << "beforeWrite"
                                                 << QStringList{"beforeNewKey", "beforeWrite"}
                                                 << QStringList{"Склад"} << "beforeWrite";
        QTest::newRow("a dependent row fails: the row is undone too")
            << true << false << "afterWrite" << QStringList{"beforeNewKey", "beforeWrite", "afterWrite"}
            << QStringList{"Склад"} << "afterWrite";
    }
    void write()
    {
        QFETCH(bool, isNew);
        QFETCH(bool, deletedElsewhere);
        QFETCH(QString, failingStep);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, stored);
        QFETCH(QString, error);
        const int kod = addPlace("Склад");
        if (deletedElsewhere)
            DM->exec("delete from HRAN where KOD=:K", {{"K", kod}});
        QStringList ran;
        auto step = [&](const QString &name) {
            ran << name;
            if (name == failingStep)
                throw DbError(name);
        };
        recordeditor::Row row(DM->Hran, "HRAN", "Место удалено.");
        row.checkStored = [&](const QVariantMap &locked) {
            [&] { QCOMPARE(locked.value("KOD").toInt(), kod); }();
            step("checkStored");
        };
        row.beforeNewKey = [&](QVariantMap &) { step("beforeNewKey"); };
        row.beforeWrite = [&](int, QVariantMap &values) {
            step("beforeWrite");
            values.insert("PRIM", "из шага");
        };
        row.afterWrite = [&](int key) {
            step("afterWrite");
            // A row of its own in the same unit: it goes if the unit is undone.
            [&] { QCOMPARE(DM->scalar("select NAZV from HRAN where KOD=:K", {{"K", key}}).toString(), QString("Новое")); }();
        };
        int saved = 0;
        QString caught;
        try {
            saved = recordeditor::write(row, isNew, isNew ? 0 : kod, {{"NAZV", "Новое"}});
        } catch (const DbError &e) {
            caught = e.text();
            QCOMPARE(e.elsewhere(), deletedElsewhere);
        }
        QCOMPARE(caught, error);
        QCOMPARE(ran, steps);
        QCOMPARE(places(), stored);
        if (error.isEmpty()) {
            QCOMPARE(saved == kod, !isNew);
            QCOMPARE(DM->scalar("select PRIM from HRAN where KOD=:K", {{"K", saved}}).toString(), QString("из шага"));
        }
    }

    // The single row of a table (the company details) is written without a lock and without a key of its own.
    void singleRowWithoutLock()
    {
        recordeditor::Row row(DM->MDat, QString(), QString());
        bool checked = false;
        row.checkStored = [&](const QVariantMap &) { checked = true; };
        QCOMPARE(recordeditor::write(row, false, 1, {{"NAIM", "ООО Ромашка"}}), 1);
        QVERIFY(!checked);
        QCOMPARE(DM->scalar("select NAIM from MDAT where KOD=1").toString(), QString("ООО Ромашка"));
    }

    // The clients list filtered to zz…, standing on zz2; another workstation adds zz0 before it; then a save of
    // `saved` comes back to the list.
    void comeBack_data()
    {
        QTest::addColumn<QString>("saved"); // the saved client: in the list (zz0) or left out by the filter (yy)
        QTest::addColumn<int>("how");
        QTest::addColumn<bool>("listOpen");
        QTest::addColumn<QString>("current"); // where the list stands; empty: the list stays closed
        using R = recordeditor::Return;
        QTest::newRow("saved row in the list") << "zz0" << int(R::SameRow) << true << "zz0";
        QTest::newRow("saved row in the list, by number too") << "zz0" << int(R::SameRowNumber) << true << "zz0";
        QTest::newRow("left out: the row it stood on") << "yy" << int(R::SameRow) << true << "zz2";
        QTest::newRow("left out: the row number it stood on") << "yy" << int(R::SameRowNumber) << true << "zz1";
        QTest::newRow("if open: open") << "zz0" << int(R::SameRowIfOpen) << true << "zz0";
        QTest::newRow("if open: a closed list stays closed") << "zz0" << int(R::SameRowIfOpen) << false << "";
        QTest::newRow("a closed list is read") << "zz0" << int(R::SameRow) << false << "zz0";
    }
    void comeBack()
    {
        QFETCH(QString, saved);
        QFETCH(int, how);
        QFETCH(bool, listOpen);
        QFETCH(QString, current);
        for (const char *name : {"zz1", "zz2", "zz3"})
            addClient(name);
        DataSet &list = DM->Klient;
        list.close();
        list.setParam("NAME", "zz%");
        list.setParam("KARTA", "%");
        if (listOpen) {
            list.open();
            QVERIFY(list.locate("NAME", "zz2"));
            QCOMPARE(list.recNo(), 1);
        }
        const int zz0 = addClient("zz0");
        const int yy = addClient("yy");
        recordeditor::comeBack(list, saved == "yy" ? yy : zz0, static_cast<recordeditor::Return>(how));
        QCOMPARE(list.active(), !current.isEmpty());
        if (!current.isEmpty())
            QCOMPARE(list.field("NAME").toString(), current);
    }
};

QTEST_MAIN(TstRecordEditor)
#include "tst_recordeditor.moc"
