/*
 * Exercises the goods item the goods editor uses, with no window: load or start a new item, build
 * a GoodsInput as the editor would show it, ask refusal() and countersChanged(), then save() and
 * read the TOV, DOPRAS, FILEHRAN and NASTR tables back. Each test starts from emptied goods tables
 * with one category and one storage place. The shared path is load (or startNew), then
 * startEditing where documents are involved, then refusal and save. A refused or failing save is
 * checked to leave the stored row as it was, so a save is one unit that either writes everything
 * or nothing.
 */
#include "catalogues/goodsitem.h"
#include "core/session.h"
#include "data/history.h"
#include "testdb.h"

#include <QTemporaryDir>
#include <QtTest>

using catalogues::GoodsInput;
using catalogues::GoodsItem;

// The goods item as the goods editor edits it, driven without the window: the checks that refuse a save, which
// counters a save writes, the documents and the texts that keep a NULL.
class TstGoodsItem : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Holds the new document files the tests add; removed when the fixture is destroyed.
    QTemporaryDir files;
    // Keys of the category and storage place added in init; shownInput puts them in every input.
    int kat = 0, hran = 0;

    // Inserts one item with fixed texts and prices: PROIZV and PRIM are NULL and CVET is empty,
    // which emptyTexts relies on; count, reserve, rental and DOST come from the arguments, the
    // other counters are 0.
    int addTov(int count, int reserve, int procat, int dost)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, KODKAT, STRIHKOD, ART, NAZV, GOD, KODHRAN, CENCH, CEND, CENZ, CENP, RECZ_DOC, "
                 "RECZ_SUM, RECZ_SUMV, DOST, STRANA, PROIZV, CVET, RAZM, PRIM, KODFIL, COUNTTOVAR, RESERVCOUNT, "
                 "PROCATCOUNT, REMONTCOUNT, SPISANCOUNT, PRODANCOUNT) values (:K, :KAT, '4600001', 'A-1', 'Байдарка', "
                 "'2021', :H, 50, 300.5, 10000, 15000, 0, 0, 0, :D, 'Италия', NULL, '', 'L', NULL, NULL, :C, :R, :P, "
                 "0, 0, 0)",
                 {{"K", k}, {"KAT", kat}, {"H", hran}, {"D", dost}, {"C", count}, {"R", reserve}, {"P", procat}});
        return k;
    }
    // Stores the bytes as a FILEHRAN row with extension ".txt" and links it to the item through
    // DRDOC; returns the FILEHRAN key. The extension is why a stored document is expected as
    // Tmp/tmp.txt.
    int addStoredDoc(int kodTov, const QString &nazv, const QByteArray &bytes)
    {
        const int f = DM->NewKod2("FILEHRAN_ID");
        DM->exec("insert into FILEHRAN (KOD, NAZV, RAS, FIL) values (:K, :N, '.txt', :F)",
                 {{"K", f}, {"N", nazv}, {"F", bytes}});
        DM->exec("insert into DRDOC (KOD, KODTOV, KODFIL) values (:K, :T, :F)",
                 {{"K", DM->NewKod2("DRDOC_ID")}, {"T", kodTov}, {"F", f}});
        return f;
    }
    // The column name is pasted into the query, only the key is bound.
    QVariant col(int kod, const QString &column)
    {
        return DM->scalar(QString("select %1 from TOV where KOD=:K").arg(column), {{"K", kod}});
    }
    // The whole stored row, or an empty list when the item is gone; refusals compare it before and
    // after.
    QVariantList row(int kod) { return DM->select("select * from TOV where KOD=:K", {{"K", kod}}).value(0); }
    int count(const QString &table) { return DM->scalar(QString("select count(*) from %1").arg(table)).toInt(); }

    // The input of an item as the editor shows it after loading, every value valid.
    GoodsInput shownInput(const GoodsItem &item)
    {
        GoodsInput in;
        for (const char *c : {"STRIHKOD", "ART", "NAZV", "GOD", "STRANA", "PROIZV", "CVET", "RAZM", "PRIM"})
            in.texts.insert(c, item.loaded().value(c).toString());
        for (const char *c : {"CENCH", "CEND", "CENZ", "CENP", "RECZ_SUMV"})
            in.prices.insert(c, catalogues::storedNumberText(item.loaded().value(c)));
        in.category = kat;
        in.place = hran;
        in.counters = item.loadedCounters();
        // The single-unit state is derived from the loaded counters, so an untouched input is not
        // a counter change.
        in.singleUnit = stock::singleUnitState(in.counters);
        return in;
    }

private slots:
    // Prices are typed with a comma: " 7,5 " is stored as 7.5, while "12..5" is refused.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        // Emptied on every test so the DOPRAS and FILEHRAN counts below count only this test's
        // rows.
        for (const char *t : {"ZAKTOV", "DOPRAS", "DRDOC", "FILEHRAN", "TOV"})
            DM->exec(QString("delete from %1").arg(t));
        kat = DM->NewKod2("KAT_ID");
        DM->exec("insert into KAT (KOD, NAZV) values (:K, 'Лодки')", {{"K", kat}});
        hran = DM->NewKod2("HRAN_ID");
        DM->exec("insert into HRAN (KOD, NAZV, PRIM) values (:K, 'Причал', '')", {{"K", hran}});
        // The barcode offered to a new item is "0000099"; after a new item is saved it reads
        // "0000100", seven digits kept.
        DM->exec("update NASTR set STRIH='0000099', STRIHN=7 where KOD=1");
        // Stored documents are written into this directory's Tmp/ folder.
        Session::setProgramDir(db->dir());
    }
    void cleanup() { db.reset(); }

    // Each case changes one thing in a valid input; a refused input is written by nothing.
    void refusals_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("refusal"); // empty: saved
        // Only the name refusals are warnings; the others are plain messages.
        QTest::addColumn<bool>("warning");
        const QString bad = "Введены неверные значения!";
        const QString noName = "Пожалуйста, заполните поле \"Название\" !";
        QTest::newRow("name empty") << "NAZV" << "" << noName << true;
        QTest::newRow("name of spaces") << "NAZV" << "   " << noName << true;
        // The name is empty and the price bad: the name is reported, so it is checked first.
        QTest::newRow("name empty comes before a bad price") << "NAZV+CENCH" << "сто" << noName << true;
        QTest::newRow("hour price not a number") << "CENCH" << "сто" << bad << false;
        QTest::newRow("day price with two separators") << "CEND" << "12..5" << bad << false;
        QTest::newRow("deposit sum not a number") << "RECZ_SUMV" << "abc" << bad << false;
        QTest::newRow("empty price counts as 0") << "CENP" << "" << "" << false;
        QTest::newRow("price with spaces around") << "CENZ" << " 7,5 " << "" << false;
        QTest::newRow("extra days a fraction") << "days" << "2,5" << bad << false;
        QTest::newRow("extra days not a number") << "days" << "пять" << bad << false;
        QTest::newRow("extra price not a number") << "cena" << "x100" << bad << false;
        // A row with days but no price is dropped, so no DOPRAS row is written; in every other
        // saved case the one extra row is.
        QTest::newRow("extra row without its price is left out") << "cena" << "" << "" << false;
        QTest::newRow("no category") << "category" << "" << bad << false;
        QTest::newRow("no storage place") << "place" << "" << bad << false;
        QTest::newRow("photo chosen but never read") << "photo" << "/нет/такого.jpg"
                                                    << "Фото не загружено. Загрузите его снова или удалите." << false;
    }
    void refusals()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, refusal);
        QFETCH(bool, warning);
        const int kod = addTov(1, 0, 0, 0);
        const QVariantList before = row(kod);
        GoodsItem item;
        item.load(kod);
        item.startEditing();
        GoodsInput in = shownInput(item);
        // One valid extra row: 3 days at 100.
        in.extraPrices = {{"3", "100"}};
        if (field == "NAZV+CENCH") {
            in.texts["NAZV"] = "";
            in.prices["CENCH"] = text;
        } else if (in.texts.contains(field)) {
            in.texts[field] = text;
        } else if (in.prices.contains(field)) {
            in.prices[field] = text;
        } else if (field == "days") {
            in.extraPrices[0].first = text;
        } else if (field == "cena") {
            in.extraPrices[0].second = text;
        } else if (field == "category") {
            in.category.reset();
        } else if (field == "place") {
            in.place.reset();
        } else if (field == "photo") {
            item.photo.PHOTO = text;
        }
        // refusal() only judges the input; a refused input must also make save() throw, leave the
        // row and DOPRAS untouched and keep the item a stored one.
        const auto refused = item.refusal(in);
        if (refusal.isEmpty()) {
            QVERIFY2(!refused, qPrintable(refused ? refused->text : QString()));
            QCOMPARE(item.save(in), kod);
            QCOMPARE(count("DOPRAS"), field == "cena" ? 0 : 1);
            if (field == "CENP")
                QCOMPARE(col(kod, "CENP").toDouble(), 0.0);
            if (field == "CENZ")
                QCOMPARE(col(kod, "CENZ").toDouble(), 7.5);
            return;
        }
        QVERIFY(refused);
        QCOMPARE(refused->text, refusal);
        QCOMPARE(refused->warning, warning);
        QVERIFY_THROWS_EXCEPTION(DbError, item.save(in));
        QCOMPARE(row(kod), before);
        QCOMPARE(count("DOPRAS"), 0);
        QVERIFY(!item.isNew());
    }

    // A stored item is loaded; the operator types counters (or not); another workstation may change the stored
    // counters meanwhile. The counters and DOST are written only when the operator changed them, and then only
    // over the values loaded.
    void counters_data()
    {
        QTest::addColumn<QList<int>>("stored");  // count, reserve, rental, DOST as loaded
        QTest::addColumn<QList<int>>("typed");   // count, reserve, rental, single unit state (0..5)
        QTest::addColumn<bool>("elsewhere");     // another workstation sets the reserve to 0 after loading
        QTest::addColumn<bool>("changed");       // countersChanged
        QTest::addColumn<QList<int>>("expected"); // count, reserve, rental, DOST stored afterwards; empty: refused
        QTest::newRow("nothing typed") << QList<int>{5, 2, 1, 0} << QList<int>{5, 2, 1, 0} << false << false
                                       << QList<int>{5, 2, 1, 0};
        // Nothing typed, so the counters are not written and the other workstation's reserve 0
        // survives the save.
        QTest::newRow("nothing typed keeps what another workstation stored")
            << QList<int>{5, 2, 1, 0} << QList<int>{5, 2, 1, 0} << true << false << QList<int>{5, 0, 1, 0};
        QTest::newRow("count raised") << QList<int>{5, 2, 1, 0} << QList<int>{7, 2, 1, 0} << false << true
                                      << QList<int>{7, 2, 1, 0};
        // Written over loaded values that no longer hold, so the save is refused as a change made
        // elsewhere.
        QTest::newRow("count raised while another workstation changed the stock")
            << QList<int>{5, 2, 1, 0} << QList<int>{7, 2, 1, 0} << true << true << QList<int>{};
        QTest::newRow("one unit: its state chosen") << QList<int>{1, 0, 0, 0} << QList<int>{1, 0, 0, 3} << false
                                                    << true << QList<int>{1, 0, 0, 3};
        QTest::newRow("one unit: the state it has") << QList<int>{1, 0, 1, 2} << QList<int>{1, 0, 1, 2} << false
                                                    << false << QList<int>{1, 0, 1, 2};
        // The loaded counters show one unit rented but DOST is 0; typing state 2 differs from
        // DOST, so it counts as a change and DOST is written.
        QTest::newRow("one unit: DOST out of step with the counters is written")
            << QList<int>{1, 0, 1, 0} << QList<int>{1, 0, 1, 2} << false << true << QList<int>{1, 0, 1, 2};
        // With three units the single-unit state typed (0) is not written and the stored DOST 2
        // stays.
        QTest::newRow("one unit to three keeps DOST") << QList<int>{1, 0, 1, 2} << QList<int>{3, 0, 1, 0} << false
                                                      << true << QList<int>{3, 0, 1, 2};
    }
    void counters()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QList<int>, typed);
        QFETCH(bool, elsewhere);
        QFETCH(bool, changed);
        QFETCH(QList<int>, expected);
        const int kod = addTov(stored[0], stored[1], stored[2], stored[3]);
        GoodsItem item;
        item.load(kod);
        GoodsInput in = shownInput(item);
        in.texts["NAZV"] = "Байдарка двухместная";
        in.counters.total = typed[0];
        in.counters[stock::State::Reserved] = typed[1];
        in.counters[stock::State::Rented] = typed[2];
        in.singleUnit = static_cast<stock::State>(typed[3]);
        // Judged before the other workstation's update, so it compares only what was loaded with
        // what was typed.
        QCOMPARE(item.countersChanged(in), changed);
        if (elsewhere)
            DM->exec("update TOV set RESERVCOUNT=0 where KOD=:K", {{"K", kod}});
        if (expected.isEmpty()) {
            try {
                // The whole save is refused: the new name is not stored either, and the count
                // stays as loaded.
                item.save(in);
                QFAIL("saved over another workstation's stock");
            } catch (const DbError &e) {
                QVERIFY(e.elsewhere());
                QVERIFY2(e.text().contains("изменено на другом рабочем месте"), qPrintable(e.text()));
            }
            QCOMPARE(col(kod, "NAZV").toString(), QString("Байдарка"));
            QCOMPARE(col(kod, "COUNTTOVAR").toInt(), stored[0]);
            return;
        }
        QCOMPARE(item.save(in), kod);
        const QList<int> got{col(kod, "COUNTTOVAR").toInt(), col(kod, "RESERVCOUNT").toInt(),
                             col(kod, "PROCATCOUNT").toInt(), col(kod, "DOST").toInt()};
        QCOMPARE(got, expected);
        QCOMPARE(col(kod, "NAZV").toString(), QString("Байдарка двухместная"));
        // A change of the counters is on the item's record, once, with the user; a save that keeps them is not.
        const auto h = history::itemHistory(*DM, kod);
        QCOMPARE(h.size(), changed ? 1 : 0);
        if (changed) {
            QCOMPARE(h[0].VID, int(history::Kind::ItemCounters));
            QCOMPARE(h[0].USR, Session::user().login);
            QVERIFY2(h[0].WHAT.contains(" -> "), qPrintable(h[0].WHAT));
        }
    }

    void newItem_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("state"); // the single unit's
        QTest::addColumn<QString>("barcode"); // typed; empty: the one offered
        QTest::addColumn<QList<int>>("expected"); // count, reserve, DOST
        QTest::addColumn<QString>("storedBarcode");
        // One unit takes its state as DOST (state 1 gives reserve 1 and DOST 1); four units ignore
        // it and store reserve 0 and DOST 0.
        QTest::newRow("one unit in stock") << 1 << 0 << "" << QList<int>{1, 0, 0} << "0000099";
        QTest::newRow("one unit reserved") << 1 << 1 << "" << QList<int>{1, 1, 1} << "0000099";
        QTest::newRow("many units: DOST 0") << 4 << 1 << "" << QList<int>{4, 0, 0} << "0000099";
        QTest::newRow("barcode typed") << 1 << 0 << "12345" << QList<int>{1, 0, 0} << "12345";
    }
    void newItem()
    {
        QFETCH(int, count);
        QFETCH(int, state);
        QFETCH(QString, barcode);
        QFETCH(QList<int>, expected);
        QFETCH(QString, storedBarcode);
        GoodsItem item;
        item.startNew();
        item.startEditing();
        QVERIFY(item.isNew());
        QCOMPARE(item.offeredBarcode(), QString("0000099"));
        GoodsInput in;
        in.texts["NAZV"] = "Каяк";
        in.texts["STRIHKOD"] = barcode.isEmpty() ? item.offeredBarcode() : barcode;
        in.category = kat;
        in.place = hran;
        in.counters.total = count;
        in.singleUnit = static_cast<stock::State>(state);
        QVERIFY(!item.refusal(in));
        // A new item always counts as a counter change.
        QVERIFY(item.countersChanged(in));
        const int kod = item.save(in);
        QVERIFY(kod > 0);
        QCOMPARE(item.kod(), kod);
        QVERIFY(!item.isNew());
        const QList<int> got{col(kod, "COUNTTOVAR").toInt(), col(kod, "RESERVCOUNT").toInt(),
                             col(kod, "DOST").toInt()};
        QCOMPARE(got, expected);
        QCOMPARE(col(kod, "STRIHKOD").toString(), storedBarcode);
        // The offered counter advances even when a barcode was typed instead.
        QCOMPARE(DM->scalar("select STRIH from NASTR where KOD=1").toString(), QString("0000100"));
        QCOMPARE(col(kod, "CENCH").toDouble(), 0.0); // prices not typed are stored as 0
    }

    // A stored item's empty text keeps the NULL it was loaded with; an empty text that was stored empty, a new
    // item's empty text and a typed text are stored as they are.
    void emptyTexts_data()
    {
        QTest::addColumn<QString>("column"); // PROIZV and PRIM are NULL, CVET is '' as stored
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QVariant>("expected");
        // A NULL of string type, so the expected values differ only in being null.
        const QVariant null(QMetaType::fromType<QString>());
        QTest::newRow("NULL stays NULL") << "PROIZV" << "" << false << null;
        QTest::newRow("NULL note stays NULL") << "PRIM" << "" << false << null;
        QTest::newRow("NULL given a text") << "PROIZV" << "Fischer" << false << QVariant("Fischer");
        QTest::newRow("empty stays empty") << "CVET" << "" << false << QVariant("");
        QTest::newRow("a new item's empty text") << "PROIZV" << "" << true << QVariant("");
    }
    void emptyTexts()
    {
        QFETCH(QString, column);
        QFETCH(QString, typed);
        QFETCH(bool, isNew);
        QFETCH(QVariant, expected);
        const int stored = addTov(1, 0, 0, 0);
        GoodsItem item;
        item.load(stored);
        GoodsInput in = shownInput(item);
        // Starting new after loading keeps the loaded texts but saves them as a new row, so the
        // key differs from the stored one.
        if (isNew)
            item.startNew();
        in.texts[column] = typed;
        const int kod = item.save(in);
        QCOMPARE(kod != stored, isNew);
        const QVariant got = col(kod, column);
        QCOMPARE(got.isNull(), expected.isNull());
        if (!expected.isNull())
            QCOMPARE(got.toString(), expected.toString());
    }

    void documents()
    {
        const int kod = addTov(1, 0, 0, 0);
        const int first = addStoredDoc(kod, "Паспорт", "passport");
        // With the document added first, MaxDocs - 1 documents are stored, one below the limit.
        for (int i = 1; i < GoodsItem::MaxDocs - 1; ++i)
            addStoredDoc(kod, QString("Док %1").arg(i), "x");
        GoodsItem item;
        item.load(kod);
        item.startEditing();
        QCOMPARE(item.DOPRAS_KOL, GoodsItem::MaxDocs - 1);
        QVERIFY(item.canAddDocument());
        const QString path = files.filePath("new.pdf");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write("new") == 3);
        f.close();
        // The new document reaches the limit, so another is refused, and the refusal text names
        // 100 documents.
        item.addDocument("Новый", path);
        QVERIFY(!item.canAddDocument());
        QVERIFY(item.tooManyDocumentsText().contains("не более 100 документов"));

        // A new one opens its own file; a stored one is written into Tmp/ first.
        const auto opened = item.documentFile(item.DOPRAS_KOL - 1);
        QCOMPARE(opened.path, path);
        QVERIFY(opened.error.isEmpty());
        int passport = -1;
        for (int r = 0; r < item.DOPRAS_KOL; ++r)
            if (item.DOPRAS[r].Kod == first)
                passport = r;
        QVERIFY(passport >= 0);
        const auto stored = item.documentFile(passport);
        QVERIFY(stored.error.isEmpty());
        // A stored document is written out as "tmp" with its stored extension ".txt" under the
        // program directory's Tmp/.
        QCOMPARE(stored.path, Session::programDir() + "Tmp/tmp.txt");
        QFile tmp(stored.path);
        QVERIFY(tmp.open(QIODevice::ReadOnly));
        QCOMPARE(tmp.readAll(), QByteArray("passport"));

        // Removing: a stored one is remembered for the save, a new one is simply dropped; a row out of the list is
        // ignored.
        item.removeDocument(item.DOPRAS_KOL);
        item.removeDocument(-1);
        QCOMPARE(item.DOPRAS_KOL, GoodsItem::MaxDocs);
        // A stored document is only noted in DelTab; its FILEHRAN row stays until the save.
        item.removeDocument(passport);
        QCOMPARE(item.DelTab, QStringList{QString::number(first)});
        QVERIFY(item.canAddDocument());
        QCOMPARE(count("FILEHRAN"), GoodsItem::MaxDocs - 1);
        // The save deletes the noted document and stores the new one, so the FILEHRAN count is
        // unchanged.
        item.save(shownInput(item));
        QCOMPARE(count("FILEHRAN"), GoodsItem::MaxDocs - 1); // one stored deleted, the new one stored
        QCOMPARE(DM->scalar("select count(*) from FILEHRAN where KOD=:K", {{"K", first}}).toInt(), 0);
        QCOMPARE(DM->scalar("select count(*) from FILEHRAN where NAZV='Новый'").toInt(), 1);

        // A stored document deleted on another workstation is not found.
        GoodsItem again;
        again.load(kod);
        // The file row goes from under an item already loaded, so opening it must report it
        // missing.
        DM->exec("delete from FILEHRAN where KOD=:K", {{"K", again.DOPRAS[0].Kod}});
        const auto gone = again.documentFile(0);
        QVERIFY(gone.path.isEmpty());
        QCOMPARE(gone.error, QString("Документ не найден: он мог быть удалён на другом рабочем месте."));
    }

    // A document file gone before the save undoes the whole unit; the item stays as it was.
    void unreadableDocumentUndoesTheSave()
    {
        const int kod = addTov(1, 0, 0, 0);
        const QVariantList before = row(kod);
        GoodsItem item;
        item.load(kod);
        item.startEditing();
        // The path names a file that was never written; refusal() accepts the input, so only
        // save() finds out.
        item.addDocument("Гарантия", files.filePath("нет.pdf"));
        GoodsInput in = shownInput(item);
        in.texts["NAZV"] = "Другое название";
        in.extraPrices = {{"5", "90"}};
        QVERIFY(!item.refusal(in));
        try {
            item.save(in);
            QFAIL("saved with a document that cannot be read");
        } catch (const GoodsItem::DocumentUnreadable &e) {
            QVERIFY2(e.text.contains("Гарантия") && e.text.contains("Ничего не сохранено"), qPrintable(e.text));
        }
        // The new name, the extra price and the document are all undone.
        QCOMPARE(row(kod), before);
        QCOMPARE(count("DOPRAS"), 0);
        QCOMPARE(count("FILEHRAN"), 0);
    }

    void itemDeletedElsewhere()
    {
        const int kod = addTov(1, 0, 0, 0);
        GoodsItem item;
        item.load(kod);
        const GoodsInput in = shownInput(item);
        // The row goes after loading, so the save must throw a change-made-elsewhere error and
        // store nothing.
        DM->exec("delete from TOV where KOD=:K", {{"K", kod}});
        try {
            item.save(in);
            QFAIL("saved a deleted item");
        } catch (const DbError &e) {
            QVERIFY(e.elsewhere());
            QCOMPARE(e.text(), QString("Товар удалён на другом рабочем месте. Изменения не сохранены."));
        }
        QCOMPARE(count("TOV"), 0);
        GoodsItem missing;
        // Loading a key with no row throws rather than giving an empty item.
        QVERIFY_THROWS_EXCEPTION(DbError, missing.load(kod));
    }
};

QTEST_MAIN(TstGoodsItem)
#include "tst_goodsitem.moc"
