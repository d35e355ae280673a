// Units of work: all or nothing, locks, retry on a conflict with another workstation, actions after commit, and the
// guards against writes outside a unit. A second data module on the same file plays the other workstation.
#include "testdb.h"

#include <QtTest>

namespace {

QString card(TDM &dm)
{
    return dm.scalar("select KARTA from NASTR where KOD=1").toString();
}

// The other workstation changes the settings row and commits at once.
void otherWorkstationWrites(TDM &other, const QString &value)
{
    other.runUnit([&] { other.exec("update NASTR set KARTA=:K where KOD=1", {{"K", value}}); });
}

} // namespace

class TstUnits : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        m_db = std::make_unique<TestDb>();
        QVERIFY(m_db->ok());
        m_other = std::make_unique<TDM>();
        m_other->Connect(m_db->path(), TestDb::user(), TestDb::password());
    }
    void cleanup()
    {
        m_other.reset();
        m_db.reset();
    }

    // A unit that throws leaves nothing behind, also what it wrote before the failure; one that returns is stored.
    void allOrNothing()
    {
        TDM &dm = m_db->dm();
        const int before = dm.scalar("select count(*) from KLIENT").toInt();
        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] {
            dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("Первый")}});
            dm.exec("update NASTR set KARTA='999999' where KOD=1");
            throw DbError(QStringLiteral("отказ"));
        }));
        QCOMPARE(dm.scalar("select count(*) from KLIENT").toInt(), before);
        QVERIFY(card(dm) != "999999");
        QVERIFY(!dm.inUnit());

        dm.runUnit([&] { dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("Второй")}}); });
        QCOMPARE(dm.scalar("select count(*) from KLIENT").toInt(), before + 1);
        QCOMPARE(m_other->scalar("select count(*) from KLIENT").toInt(), before + 1); // durable, seen by others
    }

    // A unit inside a unit joins it: a failure of the outer one undoes the inner one too.
    void nestedUnitJoins()
    {
        TDM &dm = m_db->dm();
        const QString was = card(dm);
        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] {
            dm.runUnit([&] { dm.exec("update NASTR set KARTA='123' where KOD=1"); });
            throw DbError(QStringLiteral("отказ"));
        }));
        QCOMPARE(card(dm), was);
    }

    // Dataset hooks run after the commit, once per unit, and never for a unit that was rolled back.
    void afterCommit()
    {
        TDM &dm = m_db->dm();
        int runs = 0;
        int seenInside = -1;
        dm.Klient.AfterPost = [&] { ++runs; };
        dm.runUnit([&] {
            dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("А")}});
            dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("Б")}});
            seenInside = runs;
        });
        QCOMPARE(seenInside, 0);
        QCOMPARE(runs, 1);
        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] {
            dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("В")}});
            throw DbError(QStringLiteral("отказ"));
        }));
        QCOMPARE(runs, 1);
        dm.Klient.AfterPost = nullptr;
    }

    // An action after the commit that fails (a list that cannot be read again, any exception) turns nothing into a
    // failure: the unit ran once and is stored, runUnit returns, the later actions run, the operator reads that the
    // work was saved. With a conflict-kind error the committed work would otherwise run a second time.
    void afterCommitFailure_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("database error") << 0;
        QTest::newRow("conflict") << 1;
        QTest::newRow("other exception") << 2;
    }
    void afterCommitFailure()
    {
        QFETCH(int, kind);
        TDM &dm = m_db->dm();
        QStringList reported;
        dm.setAfterCommitReporter([&](const QString &text) { reported << text; });
        const int before = dm.scalar("select count(*) from KLIENT").toInt();
        int runs = 0;
        bool laterRan = false;
        dm.runUnit([&] {
            ++runs;
            dm.Klient.insertRecord({{"KOD", dm.NewKod2("KLIENT_ID")}, {"NAME", QStringLiteral("После")}});
            dm.afterCommit("failing", [kind] {
                if (kind == 2)
                    throw std::runtime_error("list gone");
                throw DbError(QStringLiteral("список недоступен"),
                              kind == 1 ? DbError::Kind::Conflict : DbError::Kind::Other);
            });
            dm.afterCommit("later", [&] { laterRan = true; });
        });
        QCOMPARE(runs, 1);
        QVERIFY(laterRan);
        QVERIFY(!dm.inUnit());
        QCOMPARE(m_other->scalar("select count(*) from KLIENT").toInt(), before + 1);
        QCOMPARE(reported.size(), 1);
        QVERIFY2(reported.first().startsWith(TDM::SavedButText(QString())), qPrintable(reported.first()));
        QVERIFY(reported.first().contains(kind == 2 ? QStringLiteral("list gone") : QStringLiteral("список недоступен")));
    }

    // Units take their locks in one order (ZAKAZ, KLIENT, TOV, KASSA; ascending keys): a lock against it is noted.
    void lockOrder_data()
    {
        QTest::addColumn<QStringList>("locks"); // "TABLE first|last"
        QTest::addColumn<bool>("broken");
        QTest::newRow("order, client, goods, cash") << QStringList{"ZAKAZ first", "KLIENT first", "TOV first", "KASSA first"} << false;
        QTest::newRow("ascending keys") << QStringList{"ZAKAZ first", "ZAKAZ last", "KLIENT first"} << false;
        QTest::newRow("a held row again") << QStringList{"ZAKAZ first", "KLIENT first", "TOV first", "ZAKAZ first", "KLIENT first"} << false;
        QTest::newRow("tables outside the order") << QStringList{"TOV first", "NASTR first", "USR first"} << false;
        QTest::newRow("goods before the client") << QStringList{"ZAKAZ first", "TOV first", "KLIENT first"} << true;
        QTest::newRow("client before the order") << QStringList{"KLIENT first", "ZAKAZ first"} << true;
        QTest::newRow("descending keys") << QStringList{"ZAKAZ last", "ZAKAZ first"} << true;
    }
    void lockOrder()
    {
        QFETCH(QStringList, locks);
        QFETCH(bool, broken);
        TDM &dm = *m_other;
        dm.runUnit([&] {
            for (const QString &l : locks) {
                const QString table = l.section(' ', 0, 0);
                const QString which = l.section(' ', 1, 1) == "first" ? "min" : "max";
                const QVariant kod = dm.scalar(QStringLiteral("select %1(KOD) from %2").arg(which, table));
                QVERIFY(!kod.isNull());
                dm.lockRow(table, kod, "KOD");
            }
        });
        QCOMPARE(!dm.lockOrderViolation().isEmpty(), broken);
        if (!broken) // a new unit starts from nothing held
            dm.runUnit([&] { dm.lockRow("KLIENT", dm.scalar("select max(KOD) from KLIENT"), "KOD"); });
        QCOMPARE(!dm.lockOrderViolation().isEmpty(), broken);
    }

    // Writes and a disconnect outside their place are refused, so nothing commits half an operation.
    void guards()
    {
        TDM &dm = m_db->dm();
        QVERIFY_THROWS_EXCEPTION(DbError, dm.Klient.insertRecord({{"KOD", 9001}, {"NAME", QStringLiteral("Вне")}}));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.Klient.modifyRecord({{"KOD", 1}, {"NAME", QStringLiteral("Вне")}}));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.Klient.deleteRecord(1));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.lockRow("NASTR", 1));
        QCOMPARE(dm.scalar("select count(*) from KLIENT where KOD=9001").toInt(), 0);

        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] {
            dm.exec("update NASTR set KARTA='777' where KOD=1");
            dm.Disconnect();
        }));
        QVERIFY(dm.Connected());
        QVERIFY(card(dm) != "777");
    }

    void lockRow()
    {
        TDM &dm = m_db->dm();
        dm.runUnit([&] {
            const QVariantMap row = dm.lockRow("NASTR", 1, "KARTA,KARTAN");
            QCOMPARE(row.value("KARTA").toString(), card(dm));
            QVERIFY(row.contains("KARTAN"));
            QVERIFY(dm.lockRow("KLIENT", -12345).isEmpty());
        });
        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] { dm.lockRow("NASTR; drop table X", 1); }));
        QVERIFY_THROWS_EXCEPTION(DbError, dm.runUnit([&] { dm.lockRow("NASTR", 1, "KARTA from NASTR --"); }));
    }

    // The other workstation commits a change of the locked row after this unit began: the unit is run again on
    // fresh data and derives from the other's value, which is not lost.
    void conflictRetried()
    {
        TDM &dm = m_db->dm();
        int attempts = 0;
        dm.runUnit([&] {
            ++attempts;
            if (attempts == 1)
                otherWorkstationWrites(*m_other, "000500");
            const QVariantMap nastr = dm.lockRow("NASTR", 1, "KARTA");
            dm.exec("update NASTR set KARTA=:K where KOD=1", {{"K", nastr.value("KARTA").toString() + "-1"}});
        });
        QCOMPARE(attempts, 2);
        QCOMPARE(card(*m_other), QString("000500-1"));
    }

    // A row that keeps changing under the unit: after the last attempt the operator learns that another
    // workstation is changing the same data, and nothing of the unit is stored.
    void conflictExhausted()
    {
        TDM &dm = m_db->dm();
        int attempts = 0;
        try {
            dm.runUnit([&] {
                ++attempts;
                dm.exec("update KLIENT set PRIM='из неудачной операции' where KOD=(select min(KOD) from KLIENT)");
                otherWorkstationWrites(*m_other, QString::number(attempts));
                dm.lockRow("NASTR", 1);
            });
            QFAIL("the unit succeeded");
        } catch (const DbError &e) {
            QVERIFY(e.conflict());
            QCOMPARE(e.text(), TDM::ConcurrentChangeText());
        }
        QCOMPARE(attempts, TDM::UnitAttempts);
        QCOMPARE(m_other->scalar("select count(*) from KLIENT where PRIM='из неудачной операции'").toInt(), 0);
        QCOMPARE(card(dm), QString::number(TDM::UnitAttempts));
    }

private:
    std::unique_ptr<TestDb> m_db;
    std::unique_ptr<TDM> m_other;
};

QTEST_GUILESS_MAIN(TstUnits)
#include "tst_units.moc"
