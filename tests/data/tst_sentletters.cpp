// The letters sent with an order's documents (ZAKPIS): begun before sending, recorded as sent or removed after,
// listed newest first; the letter template of kind "Документы" made once when the shop has none.
#include "data/dm.h"
#include "data/history.h"
#include "data/sentletters.h"
#include "testdb.h"

#include <QtTest>
#include <memory>

class TstSentLetters : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    int kodZak = 0;

    int count(const QString &sql, const QVariantMap &params = {}) { return DM->scalar(sql, params).toInt(); }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        kodZak = DM->scalar("select min(KOD) from ZAKAZ").toInt();
        QVERIFY(kodZak > 0);
    }
    void cleanup() { db.reset(); }

    // Begun: committed as "Отправляется"; then sent, or removed when the server refused it. A row already sent is
    // never removed.
    void beginThenSentOrForgotten()
    {
        const QDateTime when(QDate(2026, 3, 9), QTime(10, 15));
        const auto sent = sentletters::beginSentLetter(kodZak, "a@b.ru", "Документы", {"Акт.pdf", "Договор.pdf"},
                                                       when, "admin");
        QVERIFY(sent.kod > 0);
        QVERIFY(sentletters::hasUnfinished(kodZak));
        sentletters::recordSentLetter(sent);
        QVERIFY(!sentletters::hasUnfinished(kodZak));
        sentletters::forgetUnsentLetter(sent); // sent stays
        const auto refused = sentletters::beginSentLetter(kodZak, "c@d.ru", "Документы", {"Акт.pdf"},
                                                          when.addSecs(60), "admin");
        sentletters::forgetUnsentLetter(refused);

        const QVector<sentletters::SentLetter> letters = sentletters::lettersOf(kodZak);
        QCOMPARE(letters.size(), 1);
        QCOMPARE(letters[0].kod, sent.kod);
        QCOMPARE(letters[0].sost, sentletters::Sent);
        QCOMPARE(letters[0].email, QString("a@b.ru"));
        QCOMPARE(letters[0].documents, (QStringList{"Акт.pdf", "Договор.pdf"}));
        QCOMPARE(letters[0].dat, when);
        QCOMPARE(letters[0].user, QString("admin"));

        // The order's history holds the sent letter once; the refused one left nothing.
        int sentRecords = 0;
        for (const history::Record &r : history::orderHistory(*DM, kodZak))
            if (r.VID == int(history::Kind::Sent)) {
                ++sentRecords;
                QVERIFY2(r.WHAT.contains("a@b.ru") && r.WHAT.contains("Договор.pdf"), qPrintable(r.WHAT));
            }
        QCOMPARE(sentRecords, 1);
    }

    // Newest first; texts longer than their columns are cut, not refused.
    void listedNewestFirst()
    {
        const QDateTime when(QDate(2026, 3, 9), QTime(10, 15));
        sentletters::beginSentLetter(kodZak, "old@b.ru", "Документы", {"a.pdf"}, when, "admin");
        sentletters::beginSentLetter(kodZak, "new@b.ru", QString(300, u'т'), {"b.pdf"}, when.addDays(1), "admin");
        const auto letters = sentletters::lettersOf(kodZak);
        QCOMPARE(letters.size(), 2);
        QCOMPARE(letters[0].email, QString("new@b.ru"));
        QCOMPARE(letters[0].subject.size(), 100);
        QCOMPARE(letters[1].email, QString("old@b.ru"));
        QVERIFY(sentletters::lettersOf(kodZak + 100000).isEmpty());
    }

    // An order deleted meanwhile: nothing is begun, and its address cannot be read.
    void deletedOrder()
    {
        const int missing = DM->scalar("select max(KOD) + 1000 from ZAKAZ").toInt();
        QVERIFY_THROWS_EXCEPTION(DbError, sentletters::beginSentLetter(missing, "a@b.ru", "x", {"a.pdf"},
                                                                        QDateTime::currentDateTime(), "admin"));
        QVERIFY_THROWS_EXCEPTION(DbError, sentletters::recipientOf(missing));
        QCOMPARE(count("select count(*) from ZAKPIS"), 0);
    }

    // The template of kind "Документы": made with its kind on first use, the same one after; an existing kind is
    // used rather than a second one made.
    void documentsTemplate_data()
    {
        QTest::addColumn<bool>("kindExists");
        QTest::newRow("no kind") << false;
        QTest::newRow("kind without templates") << true;
    }
    void documentsTemplate()
    {
        QFETCH(bool, kindExists);
        DM->runUnit([&] {
            DM->exec("delete from PIS");
            DM->exec("delete from VIDPIS where VID=:V", {{"V", sentletters::DocumentsKind}});
            if (kindExists)
                DM->exec("insert into VIDPIS (KOD, VID) values (:K, :V)",
                         {{"K", DM->NewKod2("VIDPIS_ID")}, {"V", sentletters::DocumentsKind}});
        });
        const sentletters::Template first = sentletters::documentsTemplate();
        QCOMPARE(first.subject, QString("Документы по заказу"));
        QVERIFY(first.text.contains("#ClientName#"));
        const sentletters::Template again = sentletters::documentsTemplate();
        QCOMPARE(again.text, first.text);
        QCOMPARE(count("select count(*) from VIDPIS where VID=:V", {{"V", sentletters::DocumentsKind}}), 1);
        QCOMPARE(count("select count(*) from PIS"), 1);
    }
};

QTEST_MAIN(TstSentLetters)
#include "tst_sentletters.moc"
