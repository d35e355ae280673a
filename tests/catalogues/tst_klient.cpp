/*
 * Tests the clients catalogue: the TKlient list, the TKlientRec editor and the TKlntZal deposits
 * window, against a test database whose client, order, cash and file tables init empties and
 * refills with four clients. Every nested modal dialog goes through one ModalRunner handler that
 * records its class name in opened and passes an editor or deposits window to onEditor or
 * onDeposits, which each test replaces to fill fields and press buttons. Helpers write orders,
 * order lines, cash rows and photo rows straight into the tables, and checks read back the tables,
 * the list's model and the messages the recorder caught. Some tests build TKlientRec directly or
 * open a second TDM connection to play another workstation.
 */
#include "catalogues/inputs.h"
#include "catalogues/klient.h"
#include "catalogues/klientrec.h"
#include "core/session.h"
#include "catalogues/klntzal.h"
#include "recorder.h"
#include "testdb.h"
#include "xlsx.h"
#include "ui/datasetmodel.h"
#include "ui/pagedlist.h"
#include "ui/widgets.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QtTest>

// The clients catalogue: the list, the client editor and their data, on a fixture of clients made here.
class TstKlient : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TKlient> list;
    // Holds the JPEG and other files the photo tests pick; QTemporaryDir removes it together with
    // the test object.
    QTemporaryDir files;
    // Keys of the four seeded clients, set afresh by each init.
    int ivanov = 0, petrova = 0, romashka = 0, ivanova = 0;
    QStringList opened; // class names of the dialogs shown

    // Discount kind, percent and blacklist are stored as 0; a null karta gives a client without a
    // card, and every client shares the same default mobile phone unless one is passed.
    int addClient(const QString &name, const QVariant &karta, const QVariant &mobtel = "8 912 000-00-00")
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, MOBTEL, SKID, SKIDVAL, BLACKLIST) values (:K, :N, :C, :T, 0, 0, 0)",
                 {{"K", k}, {"N", name}, {"C", karta}, {"T", mobtel}});
        return k;
    }
    // Makes an order dated day num of March 2024 at 10:00, so num must be a valid day; its ZALPRIM
    // reads "заказ num", and zalDocSost is its deposit state, used in cardFigures as 1 held and 2
    // given back.
    int addOrder(int klient, int num, int zalDocSost = 0, double sumTov = 0, double sumUsl = 0)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, ZAL, ZALPRIM, ZALDOCSOST, SUMITOG, SUMOST) "
                 "values (:K, :N, 1, 0, :D, :KL, 'Паспорт', :P, :ZS, 0, 0)",
                 {{"K", k}, {"N", num}, {"D", QDateTime(QDate(2024, 3, num), QTime(10, 0))}, {"KL", klient},
                  {"P", QString("заказ %1").arg(num)}, {"ZS", zalDocSost}});
        // A nonzero goods sum adds one rental line on the lowest goods key, from day num to day
        // num + 1 at noon; a nonzero service sum adds one service line; a zero sum adds no line.
        if (sumTov != 0) {
            const int tov = DM->scalar("select min(KOD) from TOV").toInt();
            DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, SUMITOG, ZAKCOUNT) "
                     "values (:K, :Z, :T, 3, :A, :B, :S, 1)",
                     {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", k}, {"T", tov}, {"A", QDateTime(QDate(2024, 3, num), QTime(12, 0))},
                      {"B", QDateTime(QDate(2024, 3, num + 1), QTime(12, 0))}, {"S", sumTov}});
        }
        if (sumUsl != 0)
            DM->exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, SUMITOG, KOL) values (:K, :Z, 0, :S, 1)",
                     {{"K", DM->NewKod2("ZAKUSL_ID")}, {"Z", k}, {"S", sumUsl}});
        return k;
    }
    // A cash row for the client and order on 20 March 2024; tip is the operation kind, which
    // cardFigures uses as 1 payment, 2 money deposit taken and 0 with a negative sum for part of
    // it returned.
    void addCash(int klient, int zakaz, int tip, double summa)
    {
        DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) "
                 "values (:K, :Z, :KL, :T, 1, 1, :D, :S, '')",
                 {{"K", DM->NewKod2("KASSA_ID")}, {"Z", zakaz}, {"KL", klient}, {"T", tip},
                  {"D", QDateTime(QDate(2024, 3, 20), QTime(9, 0))}, {"S", summa}});
    }
    // A stored file row named old.jpg with the given bytes, ready to be linked through
    // KLIENT.KODFIL.
    int addPhotoRow(const QByteArray &bytes)
    {
        const int k = DM->NewKod2("FILEHRAN_ID");
        DM->exec("insert into FILEHRAN (KOD, NAZV, RAS, FIL) values (:K, 'old.jpg', '.jpg', :F)", {{"K", k}, {"F", bytes}});
        return k;
    }
    // Writes a real single-colour JPEG so the editor can decode it and report its size; a failed
    // write stops the run.
    QString jpegFile(const QString &name, QSize size = QSize(40, 60), QColor colour = Qt::darkGreen)
    {
        QImage img(size, QImage::Format_RGB32);
        img.fill(colour);
        const QString path = files.filePath(name);
        if (!img.save(path, "JPEG"))
            qFatal("cannot write %s", qPrintable(path));
        return path;
    }
    // A file that cannot be opened, missing ones included, gives empty bytes.
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // All columns of the client in table order; a missing client gives an empty list.
    QVariantList row(int kod) { return DM->select("select * from KLIENT where KOD=:K", {{"K", kod}}).value(0); }
    QVariant col(int kod, const QString &column)
    {
        return DM->scalar(QString("select %1 from KLIENT where KOD=:K").arg(column), {{"K", kod}});
    }
    int count(const QString &table) { return DM->scalar(QString("select count(*) from %1").arg(table)).toInt(); }

    // The list as the menu opens it, without the modal loop.
    void openList(const QString &fromMod = "Menu", pick::Receiver receiver = {})
    {
        // The pick mode is set before the first search, as the menu or an opening window would;
        // the QVERIFY fails the calling test when the search returns false.
        list = std::make_unique<TKlient>();
        list->SetPickMode(fromMod, std::move(receiver));
        QVERIFY(list->findClients());
    }
    void select(int kod)
    {
        // The QVERIFY fails the calling test when standOnKey returns false for the key.
        QVERIFY(list->standOnKey(kod));
        list->showList();
    }
    // The key of the current row as the clients list reports it.
    int currentKod() const { return list->clients->currentKey().toInt(); }
    QStringList listedNames()
    {
        QStringList names;
        // Column 1 of the model holds the name, read row by row in display order.
        for (int r = 0; r < list->KlientModel->rowCount(); ++r)
            names << list->KlientModel->index(r, 1).data().toString();
        return names;
    }
    // Nested dialogs go to this handler; each test sets what the editor does.
    std::function<int(TKlientRec *)> onEditor;
    // Both handlers reject by default; init resets them so a lambda capturing an earlier test's
    // locals is never called.
    std::function<int(TKlntZal *)> onDeposits;


private slots:
    void initTestCase()
    {
        // A Russian workstation: decimal comma, blanks between thousands.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        db = std::make_unique<TestDb>();
        // Tables that refer to others are emptied first: cash and order lines before orders,
        // orders before clients, clients before the files their KODFIL points to.
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ", "KLIENT", "FILEHRAN"})
            DM->exec(QString("delete from %1").arg(t));
        ivanov = addClient("Иванов Иван", "000101");
        petrova = addClient("Петрова Анна", "000102");
        romashka = addClient("ООО Ромашка", QVariant()); // no card
        ivanova = addClient("иванова мария", "A-17");
        // Rights start empty, then SK level 2 allows changes; rightsRefusedForChangesOnly lowers
        // it to 1.
        Session::setRights(TPRAVA{});
        Session::setRight("SK", 2);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TKlientRec *) { return int(QDialog::Rejected); };
        onDeposits = [](TKlntZal *) { return int(QDialog::Rejected); };
        // Each dialog is recorded before it is dispatched, so opened lists even those no test
        // drives; any other dialog is rejected.
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TKlientRec *>(d))
                return onEditor(e);
            if (auto *z = qobject_cast<TKlntZal *>(d))
                return onDeposits(z);
            return int(QDialog::Rejected);
        });
        openList();
    }
    void cleanup()
    {
        // Handlers are cleared before the recorder, session and database go, so nothing left from
        // this test answers a dialog of the next.
        list.reset();
        ModalRunner::setHandler({});
        ModalRunner::setFileHandler({});
        Desktop::setHandler({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    // ---- list

    void search_data()
    {
        // The filters match parts of the name and card, ignoring letter case and surrounding
        // blanks; with both filled a client must match both, so "иван" with "101" leaves only card
        // 000101.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("card");
        QTest::addColumn<QStringList>("names");
        const QStringList all{"Иванов Иван", "Петрова Анна", "ООО Ромашка", "иванова мария"};
        QTest::newRow("everything, a client without card too") << "" << "" << all;
        QTest::newRow("name, any letter case") << "ИВАН" << "" << QStringList{"Иванов Иван", "иванова мария"};
        QTest::newRow("name inside, blanks trimmed") << "  ванов  " << "" << QStringList{"Иванов Иван", "иванова мария"};
        QTest::newRow("card") << "" << "0001" << QStringList{"Иванов Иван", "Петрова Анна"};
        QTest::newRow("card, any letter case") << "" << "a-1" << QStringList{"иванова мария"};
        // An empty card filter does not exclude the client whose card is NULL.
        QTest::newRow("no card, name only") << "ромаш" << "" << QStringList{"ООО Ромашка"};
        QTest::newRow("name and card at once") << "иван" << "101" << QStringList{"Иванов Иван"};
        QTest::newRow("nothing") << "Сидоров" << "" << QStringList{};
        // The quote and comment marks are matched as text, so no client matches.
        QTest::newRow("quotes are no SQL") << "%' or 1=1 --" << "" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, name);
        QFETCH(QString, card);
        QFETCH(QStringList, names);
        list->nameEdit->setText(name);
        list->cardEdit->setText(card);
        list->findButton->click();
        // Only the set of clients matters here, so both lists are sorted before comparing.
        QStringList got = listedNames();
        got.sort();
        names.sort();
        QCOMPARE(got, names);
        QVERIFY(rec->entries.isEmpty());
        // Enter in a search field searches: "Найти" is the default button.
        QVERIFY(list->findButton->isDefault());
    }

    void refreshKeepsFilterAndRow()
    {
        // The refresh must keep the filter "иван": "Иванченко Олег" matches and appears, "Сидоров"
        // does not, giving three rows.
        list->nameEdit->setText("иван");
        list->findButton->click();
        select(ivanova);
        addClient("Иванченко Олег", "000200"); // another workstation
        addClient("Сидоров", "000201");
        list->refreshButton->click();
        QCOMPARE(listedNames().size(), 3);
        QVERIFY(listedNames().contains("Иванченко Олег"));
        // Still on the client, which a new name before it has moved a row down.
        QCOMPARE(currentKod(), ivanova);
        QCOMPARE(list->clientsGrid->currentIndex().row(), listedNames().indexOf("иванова мария"));
    }

    // The list is a window over its query: the first screen reads one page, not the list; the count comes apart
    // and gives the scroll range; a jump to the end reads the page there, on from the anchor before it.
    void firstScreenReadsAPageNotTheList()
    {
        // PageRows times five plus seven clients join the four from init; the zero-padded numbers
        // make "Клиент 0000" onward sort in numeric order.
        const int many = 5 * PagedListModel::PageRows + 7;
        DM->runUnit([&] {
            for (int i = 0; i < many; ++i)
                addClient(QString("Клиент %1").arg(i, 4, 10, QChar('0')), QString("C%1").arg(i));
        });
        openList();
        // The row count covers every client while only the first page was read, so the count is
        // queried apart from the rows.
        QCOMPARE(list->KlientModel->rowCount(), many + 4);
        QCOMPARE(list->KlientModel->pageReads(), 1);
        QCOMPARE(list->KlientModel->pagesHeld(), 1);
        QCOMPARE(currentKod(), ivanov);
        // The last client by name (a small letter sorts after the capitals).
        list->clientsGrid->setCurrentRow(many + 3);
        // By name the order is "Иванов Иван", the numbered clients, "ООО Ромашка", "Петрова Анна",
        // then "иванова мария", so the last row is many + 3 and reading it costs a second page.
        QCOMPARE(currentKod(), ivanova);
        QCOMPARE(list->KlientModel->pageReads(), 2);
        // Standing on a client by key finds its page; a search reads the pages of its own query.
        QVERIFY(list->standOnKey(petrova));
        // Following that order, "Петрова Анна" stands at row many + 2.
        QCOMPARE(list->clientsGrid->currentIndex().row(), many + 2);
        // The search matches the numbered names from "Клиент 0300" on; the checks expect them to
        // fill exactly one page ending at "Клиент 0399".
        list->nameEdit->setText("клиент 03");
        list->findButton->click();
        QCOMPARE(list->KlientModel->rowCount(), PagedListModel::PageRows);
        QCOMPARE(list->KlientModel->value(PagedListModel::PageRows - 1, "NAME").toString(), QString("Клиент 0399"));
        // The model holds no more than two pages here, however many it has read.
        QVERIFY(list->KlientModel->pagesHeld() <= 2);
    }

    // A header click sorts by the columns an index serves (the first click ascending, the next descending), keeping
    // the search; a column no index serves leaves the order as it was and says so in the status line.
    void sortByHeader_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("clicks"); // header sections, in turn
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<bool>("unsortable");
        const QString ivanov = "Иванов Иван", petrova = "Петрова Анна", romashka = "ООО Ромашка",
                      ivanova = "иванова мария";
        // Header section 0 is the card, 1 the name, 2 the address, 3 the mobile phone; as opened
        // the list is in name order with small letters after capitals.
        QTest::newRow("by name as opened") << "" << "" << QStringList{ivanov, romashka, petrova, ivanova} << false;
        QTest::newRow("name twice: descending") << "" << "1 1" << QStringList{ivanova, petrova, romashka, ivanov} << false;
        // One click on the card sorts ascending with the client without card first: none, 000101,
        // 000102, A-17.
        QTest::newRow("card: no card first") << "" << "0" << QStringList{romashka, ivanov, petrova, ivanova} << false;
        QTest::newRow("card descending") << "" << "0 0" << QStringList{ivanova, petrova, ivanov, romashka} << false;
        // All four share addClient's default phone, so the order falls back to the key, which
        // follows the order of insertion in init.
        QTest::newRow("mobile phone: equal, by key") << "" << "3" << QStringList{ivanov, petrova, romashka, ivanova} << false;
        // A click on another column starts ascending on that column, so the name order returns.
        QTest::newRow("card, then name") << "" << "0 1" << QStringList{ivanov, romashka, petrova, ivanova} << false;
        // The address click changes nothing: the card order from the first click stays and the
        // status line shows PagedList::UnsortableHint.
        QTest::newRow("address: not sorted") << "" << "0 2" << QStringList{romashka, ivanov, petrova, ivanova} << true;
        // The search survives the sort: only the two "иван" clients remain, and card descending
        // puts A-17 before 000101.
        QTest::newRow("sort keeps the search") << "иван" << "0 0" << QStringList{ivanova, ivanov} << false;
    }
    void sortByHeader()
    {
        QFETCH(QString, search);
        QFETCH(QString, clicks);
        QFETCH(QStringList, names);
        QFETCH(bool, unsortable);
        list->nameEdit->setText(search);
        list->findButton->click();
        for (const QString &c : clicks.split(' ', Qt::SkipEmptyParts))
            emit list->clientsGrid->horizontalHeader()->sectionClicked(c.toInt());
        QCOMPARE(listedNames(), names);
        QCOMPARE(list->scanStatus->text(), unsortable ? PagedList::UnsortableHint : QString());
        QVERIFY(rec->entries.isEmpty());
    }

    // After a sort the editor opens on the client shown, and the list comes back on the saved client by its key,
    // wherever the change moved it; the pick bar hands over the client shown, read afresh.
    void editAndPickAfterSort()
    {
        // Pick mode with a receiver that refuses; it is replaced by an accepting one further down.
        openList("Zakaz", [&](const pick::Row &) { return false; });
        emit list->clientsGrid->horizontalHeader()->sectionClicked(0); // by card
        // In card order row 2 is "Петрова Анна" (000102), after "ООО Ромашка" and "Иванов Иван".
        list->clientsGrid->setCurrentRow(2);
        QCOMPARE(currentKod(), petrova);
        QString shown;
        onEditor = [&](TKlientRec *e) {
            shown = e->nameEdit->text();
            e->cardEdit->setText("0000");
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(shown, QString("Петрова Анна"));
        // With card 0000 she sorts right after the client without card, moving from row 2 to row
        // 1, and the list stays on her.
        QCOMPARE(listedNames(), (QStringList{"ООО Ромашка", "Петрова Анна", "Иванов Иван", "иванова мария"}));
        QCOMPARE(currentKod(), petrova);
        QCOMPARE(list->clientsGrid->currentIndex().row(), 1);

        pick::Row got;
        // The receiver now accepts and the table is changed behind the list; the handed row must
        // carry SKIDVAL 5, so it is read from the table at pick time.
        list->SetPickMode("Zakaz", [&](const pick::Row &r) {
            got = r;
            return true;
        });
        DM->exec("update KLIENT set SKIDVAL=5 where KOD=:K", {{"K", petrova}}); // another workstation
        list->chooseButton->click();
        QCOMPARE(got.value("KOD").toInt(), petrova);
        QCOMPARE(got.value("KARTA").toString(), QString("0000"));
        QCOMPARE(got.value("SKIDVAL").toDouble(), 5.0);
        QVERIFY(rec->entries.isEmpty());
    }

    // A client deleted on another workstation while it is shown: its card is not opened, nothing is picked, and a
    // refresh stands on the row that took its place.
    void clientDeletedElsewhere()
    {
        pick::Row got;
        // The receiver accepts; got stays empty when the pick hands nothing over.
        openList("Zakaz", [&](const pick::Row &r) {
            got = r;
            return true;
        });
        select(petrova);
        DM->exec("delete from KLIENT where KOD=:K", {{"K", petrova}});
        // The client is gone, so no editor opens and a single message says she was deleted on
        // another workstation.
        list->editButton->click();
        QVERIFY(opened.isEmpty());
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains("удалён на другом рабочем месте"), qPrintable(rec->last()));
        list->chooseButton->click();
        QVERIFY(got.isEmpty());
        list->refreshButton->click();
        // After the refresh "иванова мария" takes the deleted row's place, third in name order,
        // and becomes current.
        QCOMPARE(listedNames(), (QStringList{"Иванов Иван", "ООО Ромашка", "иванова мария"}));
        QCOMPARE(currentKod(), ivanova);
    }

    void gridEnterAndDoubleClickOpenTheClient()
    {
        select(petrova);
        QString shown;
        onEditor = [&](TKlientRec *e) {
            shown = e->nameEdit->text();
            return int(QDialog::Rejected);
        };
        // Enter on the grid and a double click both open the editor on the current client.
        QTest::keyClick(list->clientsGrid, Qt::Key_Return);
        QCOMPARE(shown, QString("Петрова Анна"));
        shown.clear();
        emit list->clientsGrid->doubleClicked(list->clientsGrid->currentIndex());
        QCOMPARE(shown, QString("Петрова Анна"));
        // An empty list opens nothing.
        list->nameEdit->setText("Сидоров");
        // With nobody found, the edit button has no row to open.
        list->findButton->click();
        opened.clear();
        list->editButton->click();
        QVERIFY(opened.isEmpty());
    }

    void clientInformationFromOtherWindows()
    {
        // Reports and the order editor open the card of their row's client, whatever the list's filter was.
        list->nameEdit->setText("Петрова");
        list->findButton->click();
        QString shown;
        onEditor = [&](TKlientRec *e) {
            shown = e->nameEdit->text();
            return int(QDialog::Rejected);
        };
        // EditClient opens the card by key, ignoring the list's "Петрова" filter, and reports
        // success.
        QVERIFY(TKlient::EditClient(nullptr, ivanova));
        QCOMPARE(shown, QString("иванова мария"));
        shown.clear();
        // An unknown key returns false without opening any editor.
        QVERIFY(!TKlient::EditClient(nullptr, -1));
        QVERIFY(shown.isEmpty());
    }

    // ---- adding and the card counter

    void addWithCounter_data()
    {
        // counter and digits go into NASTR.KARTA and KARTAN before two clients are added.
        QTest::addColumn<QVariant>("counter");
        QTest::addColumn<QVariant>("digits");
        QTest::addColumn<QString>("typed"); // empty: keep the proposed number
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("afterNext");
        // The number after the counter is padded with zeros to the given digits: 000123 proposes
        // 000124 next and leaves 000125.
        QTest::newRow("zero padded") << QVariant("000123") << QVariant(6) << "" << "000124" << "000125";
        // Padding never shortens: 999 with three digits becomes 1000, not 000.
        QTest::newRow("never cut") << QVariant("999") << QVariant(3) << "" << "1000" << "1001";
        // Zero or NULL digits mean no padding: 7 becomes 8 and then 9.
        QTest::newRow("no digits") << QVariant("7") << QVariant(0) << "" << "8" << "9";
        QTest::newRow("digits NULL") << QVariant("7") << QVariant() << "" << "8" << "9";
        // A counter that is not a number is proposed every time and never advanced.
        QTest::newRow("not a number: counter stays") << QVariant("A17") << QVariant(6) << "" << "A17" << "A17";
        // A typed card replaces the proposal for that client, yet the counter advances as if the
        // proposal had been used.
        QTest::newRow("number typed by hand: counter advances") << QVariant("000123") << QVariant(6) << "VIP-1"
                                                                << "000124" << "000125";
    }
    void addWithCounter()
    {
        QFETCH(QVariant, counter);
        QFETCH(QVariant, digits);
        QFETCH(QString, typed);
        QFETCH(QString, next);
        QFETCH(QString, afterNext);
        DM->exec("update NASTR set KARTA=:C, KARTAN=:D where KOD=1", {{"C", counter}, {"D", digits}});
        QStringList proposed;
        int added = 0;
        // The handler records each proposed card, checks the fresh form, names the client and
        // saves.
        onEditor = [&](TKlientRec *e) {
            proposed << e->cardEdit->text();
            // A new client starts empty, fixed discount 0, not blacklisted, no dates, no photo, first tab.
            [&] {
                // The checks sit in an immediately called void lambda because QVERIFY and QCOMPARE
                // return on failure, which cannot compile inside a lambda returning int; a failure
                // leaves only the inner lambda.
                QVERIFY(e->INS);
                QCOMPARE(e->nameEdit->text(), QString());
                QCOMPARE(e->discountEdit->text(), QString("0"));
                QVERIFY(e->fixedDiscountRadio->isChecked());
                QVERIFY(!e->blacklistCheck->isChecked());
                QVERIFY(e->issueDate->isBlank() && e->birthDate->isBlank());
                QVERIFY(!e->photoFrame->hasImage());
                QCOMPARE(e->tabs->currentIndex(), 0);
                QCOMPARE(e->photo.PHOTO, QString());
            }();
            e->nameEdit->setText(QString("Новый клиент %1").arg(++added));
            if (!typed.isEmpty())
                e->cardEdit->setText(typed);
            e->saveButton->click();
            return e->result();
        };
        list->addButton->click();
        list->addButton->click();
        // The first editor proposes the counter itself, the second the number after it.
        QCOMPARE(proposed, (QStringList{counter.toString(), next}));
        QCOMPARE(DM->scalar("select KARTA from NASTR where KOD=1").toString(), afterNext);
        const int first = DM->scalar("select KOD from KLIENT where NAME='Новый клиент 1'").toInt();
        const int second = DM->scalar("select KOD from KLIENT where NAME='Новый клиент 2'").toInt();
        // With a typed number both clients store it; otherwise each stores its own proposal.
        QCOMPARE(col(first, "KARTA").toString(), typed.isEmpty() ? counter.toString() : typed);
        QCOMPARE(col(second, "KARTA").toString(), typed.isEmpty() ? next : typed);
        QCOMPARE(col(first, "SKIDVAL").toDouble(), 0.0);
        QCOMPARE(col(first, "SKID").toInt(), 0);
        // No photo was loaded, so no file row is linked.
        QVERIFY(col(first, "KODFIL").isNull());
        // The list shows the new client.
        QCOMPARE(currentKod(), second);
        // The list stands on the last client added, at the row its name sorts to.
        QCOMPARE(list->clientsGrid->currentIndex().row(), listedNames().indexOf("Новый клиент 2"));
        QVERIFY(rec->entries.isEmpty());
    }

    // ---- editing

    void editKeepsOtherFields_data()
    {
        QTest::addColumn<bool>("filled");
        QTest::newRow("every column filled") << true;
        QTest::newRow("columns NULL") << false;
    }
    void editKeepsOtherFields()
    {
        // Runs once with every column filled, a linked photo included, and once with only KOD and
        // NAME, to show that an edit of the phone writes nothing else.
        QFETCH(bool, filled);
        const int kod = DM->NewKod2("KLIENT_ID");
        if (filled) {
            const int fil = addPhotoRow(bytesOf(jpegFile("old.jpg")));
            // The values follow KLIENT's column order with no column list, the same order the
            // index constants below assume; DAT carries a time of 14:30.
            DM->exec("insert into KLIENT values (:KOD, 'Полный Клиент', '+7 900', 'Адрес 1', '111', '222', 'a@b.c', "
                     "'строка 1\nстрока 2', 1, 12.5, 'K-77', 1, 'Паспорт', '6501', '123456', :DAT, 'ОВД', 'Прописка', "
                     ":DR, 'ИНН1', 'ООО Полное', 'КПП1', 'Юр. адрес', 'ОГРН1', 'ОКОНХ-1', 'ОКВЭД1', 'ОКПО1', 'БИК1', "
                     "'Банк1', 'Счёт1', 'Кор1', 'Директор1', 'Бухгалтер1', :FIL)",
                     {{"KOD", kod}, {"DAT", QDateTime(QDate(2015, 6, 1), QTime(14, 30))},
                      {"DR", QDateTime(QDate(1980, 2, 29), QTime(0, 0))}, {"FIL", fil}});
        } else {
            DM->exec("insert into KLIENT (KOD, NAME) values (:KOD, 'Пустой Клиент')", {{"KOD", kod}});
        }
        const QVariantList before = row(kod);
        // KOD, NAME, MOBTEL, ADR, DOMTEL, RABTEL, EMAIL, PRIM, SKID, SKIDVAL, KARTA, BLACKLIST, ...
        const int mobtel = 2, skid = 8, skidval = 9, blacklist = 11;
        openList();
        select(kod);
        onEditor = [&](TKlientRec *e) {
            [&] {
                QVERIFY(!e->INS);
                if (filled) {
                    QCOMPARE(e->okonhEdit->text(), QString("ОКОНХ-1")); // hidden, still loaded
                    QVERIFY(e->okonhEdit->isHidden());
                    // Under the Russian default locale 12.5 is shown as "12,5".
                    QCOMPARE(e->discountEdit->text(), QLocale().toString(12.5));
                    QVERIFY(e->cumulativeDiscountRadio->isChecked());
                    QVERIFY(e->blacklistCheck->isChecked());
                    QCOMPARE(e->issueDate->edit->date(), QDate(2015, 6, 1));
                    QCOMPARE(e->noteEdit->toPlainText(), QString("строка 1\nстрока 2"));
                    QVERIFY(e->photoFrame->hasImage());
                } else {
                    QVERIFY(e->issueDate->isBlank() && e->birthDate->isBlank());
                    QCOMPARE(e->discountEdit->text(), QString("0"));
                }
            }();
            e->mobilePhoneEdit->setText("+7 999 111-22-33");
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        // Any message means the save failed; the last one is printed.
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        const QVariantList after = row(kod);
        // Every column but the phone must come back as it was, NULL included.
        QCOMPARE(after.size(), before.size());
        for (int i = 0; i < after.size(); ++i) {
            const QString what = QString("column %1: '%2' -> '%3'").arg(i).arg(before[i].toString(), after[i].toString());
            // In the NULL case SKID, SKIDVAL and BLACKLIST come back as 0 instead of NULL, since
            // the form showed fixed, 0 and unticked.
            if (i == mobtel) {
                QCOMPARE(after[i].toString(), QString("+7 999 111-22-33"));
            } else if (!filled && (i == skid || i == skidval || i == blacklist)) {
                // Shown as fixed, 0 % and not blacklisted, and saved as shown.
                QVERIFY2(!after[i].isNull() && after[i].toInt() == 0, qPrintable(what));
            } else {
                QVERIFY2(after[i].isNull() == before[i].isNull(), qPrintable(what)); // NULL never becomes ''
                QVERIFY2(after[i] == before[i], qPrintable(what));
            }
        }
        // The edit neither adds nor removes a file row: one with the photo, none without.
        QCOMPARE(count("FILEHRAN"), filled ? 1 : 0);
    }

    void cancelKeepsTheRow()
    {
        select(ivanov);
        const QVariantList before = row(ivanov);
        onEditor = [&](TKlientRec *e) {
            e->nameEdit->setText("Другое имя");
            // Escape rejects the editor after a name change; the row must stay as read before.
            QTest::keyClick(e, Qt::Key_Escape);
            return e->result();
        };
        list->editButton->click();
        QCOMPARE(row(ivanov), before);
    }

    void rightsRefusedForChangesOnly()
    {
        // View-only right: additions and deletions are refused, viewing is allowed.
        Session::setRight("SK", 1);
        const QString refused = "Недостаточно прав для совершения данной операции!";
        const int clients = count("KLIENT");
        // Adding: refused before any window opens.
        list->addButton->click();
        // The refusal comes before any editor is created, so the handler records nothing.
        QVERIFY(opened.isEmpty());
        QCOMPARE(rec->texts(), QStringList{refused});
        // Deleting: refused before the question.
        rec->clear();
        select(petrova);
        // The delete is refused before the confirmation question, and the client count stays.
        list->deleteButton->click();
        QCOMPARE(rec->texts(), QStringList{refused});
        QCOMPARE(count("KLIENT"), clients);
        // Viewing works; "Принять" is refused and the editor stays open.
        rec->clear();
        const QVariantList before = row(petrova);
        int result = -1;
        onEditor = [&](TKlientRec *e) {
            e->nameEdit->setText("Изменено");
            e->saveButton->click();
            result = e->result();
            return result;
        };
        list->editButton->click();
        QCOMPARE(opened, QStringList{"TKlientRec"});
        // Saving with view-only right shows the refusal and leaves the editor open, so its result
        // is still Rejected and the row unchanged.
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(rec->texts(), QStringList{refused});
        QCOMPARE(row(petrova), before);
    }

    // ---- deleting

    void remove_data()
    {
        QTest::addColumn<bool>("hasOrder");
        QTest::addColumn<bool>("hasCash");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("refusal"); // empty: the question is asked
        QTest::newRow("OK deletes client and photo") << false << false << true << "";
        QTest::newRow("Cancel keeps both") << false << false << false << "";
        // Orders and cash operations referring to the client block the delete; the refusal names
        // each with its count.
        QTest::newRow("has orders") << true << false << true << "заказы (1)";
        QTest::newRow("has cash operations") << false << true << true << "кассовые операции (1)";
        QTest::newRow("has both") << true << true << true << "заказы (1) и кассовые операции (1)";
    }
    void remove()
    {
        QFETCH(bool, hasOrder);
        QFETCH(bool, hasCash);
        QFETCH(bool, answer);
        QFETCH(QString, refusal);
        // Her photo row should go with her, while the other client's photo row must stay, showing
        // only the deleted client's file is removed.
        const int fil = addPhotoRow("jpeg bytes");
        DM->exec("update KLIENT set KODFIL=:F where KOD=:K", {{"F", fil}, {"K", petrova}});
        const int other = addPhotoRow("another client's photo");
        DM->exec("update KLIENT set KODFIL=:F where KOD=:K", {{"F", other}, {"K", ivanov}});
        int zakaz = 0;
        // The cash row refers to order 0 when no order was made.
        if (hasOrder)
            zakaz = addOrder(petrova, 1);
        if (hasCash)
            addCash(petrova, zakaz, 1, 100);
        list->showList();
        select(petrova);
        rec->answers = {answer};
        list->deleteButton->click();

        // The client and her photo go only when nothing refuses and the question is answered OK.
        const bool deleted = refusal.isEmpty() && answer;
        QCOMPARE(DM->scalar("select count(*) from KLIENT where KOD=:K", {{"K", petrova}}).toInt(), deleted ? 0 : 1);
        QCOMPARE(DM->scalar("select count(*) from FILEHRAN where KOD=:K", {{"K", fil}}).toInt(), deleted ? 0 : 1);
        QCOMPARE(DM->scalar("select count(*) from FILEHRAN where KOD=:K", {{"K", other}}).toInt(), 1);
        // One message either way: the question, or the refusal in its place.
        QCOMPARE(rec->entries.size(), 1);
        if (refusal.isEmpty()) {
            QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
            QCOMPARE(rec->entries[0].caption, QString("Внимание"));
            QCOMPARE(rec->entries[0].text, QString("Вы действительно хотите удалить клиента?"));
        } else {
            QVERIFY(rec->entries[0].kind != Messages::Kind::Question);
            QVERIFY2(rec->last().contains(refusal), qPrintable(rec->last()));
        }
        // The list drops the client only when she was deleted.
        QCOMPARE(listedNames().contains("Петрова Анна"), !deleted);
    }

    // ---- several workstations

    // Two new clients opened at once (two workstations) are offered the same card number; the second to be saved
    // gets the next one, and the counter advances once per client.
    void newClientsOpenedAtOnceGetDistinctCards()
    {
        // Both editors are built directly, without a modal loop, and both read the same counter
        // value.
        DM->exec("update NASTR set KARTA='000200', KARTAN=6 where KOD=1");
        TKlientRec first, second;
        first.NewClient();
        second.NewClient();
        QCOMPARE(first.cardEdit->text(), QString("000200"));
        QCOMPARE(second.cardEdit->text(), QString("000200"));
        first.nameEdit->setText("Первый Клиент");
        second.nameEdit->setText("Второй Клиент");
        first.saveButton->click();
        second.saveButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        // By name descending "Первый Клиент" comes before "Второй Клиент", so cards[0] belongs to
        // the first one saved.
        const auto cards = DM->select("select NAME, KARTA from KLIENT where NAME in ('Первый Клиент', 'Второй Клиент') "
                                      "order by NAME desc");
        QCOMPARE(cards.size(), 2);
        QCOMPARE(cards[0][1].toString(), QString("000200"));
        QCOMPARE(cards[1][1].toString(), QString("000201"));
        QCOMPARE(DM->scalar("select KARTA from NASTR where KOD=1").toString(), QString("000202"));
    }

    // A card number the operator typed is kept; the counter still advances.
    void typedCardIsKept()
    {
        DM->exec("update NASTR set KARTA='000300', KARTAN=6 where KOD=1");
        TKlientRec e;
        e.NewClient();
        e.nameEdit->setText("Клиент С Картой");
        e.cardEdit->setText("VIP-1");
        e.saveButton->click();
        QCOMPARE(DM->scalar("select KARTA from KLIENT where NAME='Клиент С Картой'").toString(), QString("VIP-1"));
        QCOMPARE(DM->scalar("select KARTA from NASTR where KOD=1").toString(), QString("000301"));
    }

    // The accumulated percent changes on another workstation while the card is open: a save that leaves the
    // percent alone keeps the new value; one that changes it is refused and writes nothing.
    void percentChangedElsewhere_data()
    {
        QTest::addColumn<bool>("operatorChangesPercent");
        QTest::newRow("operator edits the phone only") << false;
        QTest::newRow("operator edits the percent") << true;
    }
    void percentChangedElsewhere()
    {
        QFETCH(bool, operatorChangesPercent);
        // SKID 1 marks the percent as accumulated, stored as 3 when the editor loads it.
        DM->exec("update KLIENT set SKID=1, SKIDVAL=3 where KOD=:K", {{"K", petrova}});
        openList();
        select(petrova);
        // The editor is built directly and loaded, then the table changes to 7 before the save.
        TKlientRec e;
        e.LoadClient(petrova);
        DM->exec("update KLIENT set SKIDVAL=7 where KOD=:K", {{"K", petrova}}); // the discount refresh elsewhere
        e.mobilePhoneEdit->setText("+7 999 000-00-07");
        if (operatorChangesPercent)
            e.discountEdit->setText("10");
        e.saveButton->click();
        const auto row = DM->select("select SKIDVAL, MOBTEL from KLIENT where KOD=:K", {{"K", petrova}}).value(0);
        if (operatorChangesPercent) {
            QCOMPARE(rec->entries.size(), 1);
            QVERIFY2(rec->last().contains("изменена на другом рабочем месте"), qPrintable(rec->last()));
            QVERIFY(!rec->last().contains("Введены неверные значения"));
            // The refusal names the change elsewhere, not the invalid-input text; the percent
            // stays 7 and the phone keeps the default, so nothing of the save was written.
            QCOMPARE(row[0].toDouble(), 7.0);
            QCOMPARE(row[1].toString(), QString("8 912 000-00-00"));
        } else {
            QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
            // A save that leaves the percent alone keeps the 7 written elsewhere instead of the 3
            // it loaded, and still stores the phone.
            QCOMPARE(row[0].toDouble(), 7.0);
            QCOMPARE(row[1].toString(), QString("+7 999 000-00-07"));
        }
    }

    // A client deleted on another workstation while the card is open: the save says so and stores nothing.
    void clientDeletedWhileOpen()
    {
        select(petrova);
        // The editor loads the client, which is then deleted behind it; the save must report that
        // and not bring the row back.
        TKlientRec e;
        e.LoadClient(petrova);
        DM->exec("delete from KLIENT where KOD=:K", {{"K", petrova}});
        e.mobilePhoneEdit->setText("+7 999 000-00-08");
        e.saveButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains("удалён на другом рабочем месте"), qPrintable(rec->last()));
        QCOMPARE(DM->scalar("select count(*) from KLIENT where KOD=:K", {{"K", petrova}}).toInt(), 0);
    }

    // Another workstation gives the client an order (its unit locks the client, as every unit adding a row that
    // refers to a client does) after the deleting unit began: the delete is run again, sees the order and refuses.
    void deleteUndercutByANewOrder()
    {
        // A second connection to the same database file plays the other workstation.
        TDM other;
        other.Connect(db->path(), TestDb::user(), TestDb::password());
        int attempts = 0;
        QString refusal;
        // The unit body can run more than once; the other workstation's order is added only on the
        // first run, in its own unit finished before DeleteClient reads.
        DM->runUnit([&] {
            ++attempts;
            if (attempts == 1)
                other.runUnit([&] {
                    QVERIFY(!other.lockRow("KLIENT", petrova).isEmpty());
                    other.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) "
                               "values (:K, 77, 1, 0, :D, :KL, 0, 0)",
                               {{"K", other.NewKod2("ZAKAZ_ID")}, {"D", QDateTime::currentDateTime()}, {"KL", petrova}});
                });
            refusal = TKlient::DeleteClient(petrova); // joins this unit
        });
        // Two runs: the first clashed with the other unit, the second saw the order and refused,
        // so the client stays.
        QCOMPARE(attempts, 2);
        QVERIFY2(refusal.contains("заказы (1)"), qPrintable(refusal));
        QCOMPARE(DM->scalar("select count(*) from KLIENT where KOD=:K", {{"K", petrova}}).toInt(), 1);
    }

    // ---- input checks

    void percent_data()
    {
        // The percent must be a number from 0 to 100; comma and point both serve as the decimal
        // sign, and an empty field means 0.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<double>("stored");
        QTest::newRow("letters") << "abc" << false << 0.0;
        QTest::newRow("over 100") << "101" << false << 0.0;
        QTest::newRow("negative") << "-5" << false << 0.0;
        QTest::newRow("empty is 0") << "" << true << 0.0;
        QTest::newRow("comma") << "7,5" << true << 7.5;
        QTest::newRow("point") << "7.5" << true << 7.5;
        QTest::newRow("whole") << "15" << true << 15.0;
    }
    void percent()
    {
        QFETCH(QString, text);
        QFETCH(bool, saved);
        QFETCH(double, stored);
        // The card counter is read first to show that a refused save does not advance it.
        const QString counter = DM->scalar("select KARTA from NASTR where KOD=1").toString();
        const int clients = count("KLIENT");
        int result = -1;
        onEditor = [&](TKlientRec *e) {
            e->nameEdit->setText("Скидочный");
            e->discountEdit->setText(text);
            e->saveButton->click();
            result = e->result();
            return result;
        };
        // Adding opens a new client's editor, which the handler fills and saves.
        list->addButton->click();
        if (!saved) {
            QCOMPARE(rec->texts(), QStringList{"Введены неверные значения!"});
            QCOMPARE(result, int(QDialog::Rejected)); // the editor stays open
            QCOMPARE(count("KLIENT"), clients);
            // A refused percent leaves the editor open, adds no client and keeps the counter.
            QCOMPARE(DM->scalar("select KARTA from NASTR where KOD=1").toString(), counter);
            return;
        }
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(result, int(QDialog::Accepted));
        // Example: "7,5" and "7.5" both store 7.5.
        QCOMPARE(DM->scalar("select SKIDVAL from KLIENT where NAME='Скидочный'").toDouble(), stored);
    }

    void discountKindAndBlacklist()
    {
        DM->exec("update KLIENT set SKIDVAL=12.5 where KOD=:K", {{"K", petrova}});
        openList();
        select(petrova);
        onEditor = [&](TKlientRec *e) {
            // The typed 3 is dropped when the kind switches to accumulated and the stored 12.5
            // shows; that value and the blacklist tick are saved.
            e->discountEdit->setText("3");
            e->cumulativeDiscountRadio->click(); // the kind resets the percent to the stored one
            [&] { QCOMPARE(e->discountEdit->text(), QLocale().toString(12.5)); }();
            e->blacklistCheck->setChecked(true);
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        // SKID 1 is the accumulated kind.
        QCOMPARE(col(petrova, "SKID").toInt(), 1);
        QCOMPARE(col(petrova, "SKIDVAL").toDouble(), 12.5);
        QCOMPARE(col(petrova, "BLACKLIST").toInt(), 1);
    }

    void inputsAreLimitedToTheirColumns()
    {
        // Each line edit of the client form is paired with its KLIENT column; its limit must equal
        // the column's text width from TextWidth.
        TKlientRec e;
        const QList<QPair<QLineEdit *, const char *>> inputs = {
            {e.nameEdit, "NAME"},      {e.mobilePhoneEdit, "MOBTEL"},   {e.addressEdit, "ADR"},   {e.homePhoneEdit, "DOMTEL"},   {e.workPhoneEdit, "RABTEL"},
            {e.emailEdit, "EMAIL"},     {e.cardEdit, "KARTA"},    {e.documentKindEdit, "DOCUMENT"}, {e.passportSeriesEdit, "SER"}, {e.passportNumberEdit, "NOM"},
            {e.issuedByEdit, "VYD"},      {e.registrationEdit, "PROP"},    {e.innEdit, "INN"},  {e.fullNameEdit, "FULLNAIM"}, {e.kppEdit, "KPP"},
            {e.legalAddressEdit, "URADR"},    {e.ogrnEdit, "OGRN"},    {e.okonhEdit, "OKNOH"}, {e.okvedEdit, "OKVD"},   {e.okpoEdit, "OKPO"},
            {e.bikEdit, "BIK"},      {e.bankEdit, "BANK"},    {e.accountEdit, "RASSCHET"}, {e.correspondentAccountEdit, "KORSCHET"}, {e.directorEdit, "DIR"},
            {e.chiefAccountantEdit, "GLBUH"}};
        for (const auto &[edit, column] : inputs) {
            const int width = DM->TextWidth("KLIENT", column);
            QVERIFY(width > 0);
            QCOMPARE(edit->maxLength(), width);
            edit->clear();
            // Typing five characters past the width leaves exactly the width.
            QTest::keyClicks(edit, QString(width + 5, QChar('x')));
            QCOMPARE(edit->text().size(), width);
        }
        // Three characters hold "100", the largest valid percent.
        QCOMPARE(e.discountEdit->maxLength(), 3);
        QCOMPARE(list->nameEdit->maxLength(), 20);
        QCOMPARE(list->cardEdit->maxLength(), 20);
        // The multi-line note: typing stops at the width, a paste keeps what fits and the text after it.
        const int prim = DM->TextWidth("KLIENT", "PRIM");
        // The note is a multi-line edit with no maxLength, so its limit is checked by typing and
        // pasting.
        QTest::keyClicks(e.noteEdit, QString(prim + 10, QChar('x')));
        QCOMPARE(e.noteEdit->toPlainText().size(), prim);
        // Worked: the text is prim - 7 characters (prim - 10 letters plus END), leaving room for
        // 7; pasting 20 letters at position 5 keeps 7 of them and keeps END after them.
        e.noteEdit->setPlainText(QString(prim - 10, QChar('a')) + "END");
        QTextCursor c = e.noteEdit->textCursor();
        c.setPosition(5);
        e.noteEdit->setTextCursor(c);
        e.noteEdit->insertPlainText(QString(20, QChar('b')));
        QCOMPARE(e.noteEdit->toPlainText().size(), prim);
        QVERIFY(e.noteEdit->toPlainText().endsWith("END"));
        QCOMPARE(e.noteEdit->toPlainText().count('b'), 7);
    }

    void dates_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("action"); // 0 nothing, 1 set 01.02.2003, 2 untick
        QTest::addColumn<QVariant>("expected");
        // A stored time of 13:45 shows whether an untouched date keeps its time.
        const QDateTime withTime(QDate(2010, 5, 6), QTime(13, 45));
        QTest::newRow("blank stays NULL") << QVariant() << 0 << QVariant();
        QTest::newRow("a date is set at 00:00") << QVariant() << 1 << QVariant(QDateTime(QDate(2003, 2, 1), QTime(0, 0)));
        QTest::newRow("an untouched date keeps its time") << QVariant(withTime) << 0 << QVariant(withTime);
        QTest::newRow("unticked: cleared") << QVariant(withTime) << 2 << QVariant();
    }
    void dates()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, action);
        QFETCH(QVariant, expected);
        // A blank date is bound as a NULL that still carries the date-time type; both columns get
        // the same value.
        DM->exec("update KLIENT set DAT=:D, DENROZD=:D2 where KOD=:K",
                 {{"D", stored.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : stored},
                  {"D2", stored.isNull() ? QVariant(QMetaType::fromType<QDateTime>()) : stored}, {"K", ivanov}});
        openList();
        select(ivanov);
        onEditor = [&](TKlientRec *e) {
            // Both date fields get the same action: set 01.02.2003, or untick the box to blank the
            // date.
            for (catalogues::DateField *d : {e->issueDate, e->birthDate}) {
                if (action == 1)
                    d->setDate(QDate(2003, 2, 1));
                else if (action == 2)
                    d->check->click();
                // The date editor is enabled only when the field is not blank, and a blank field
                // shows no text.
                [&] {
                    QCOMPARE(d->edit->isEnabled(), !d->isBlank());
                    if (d->isBlank())
                        QCOMPARE(d->edit->text().trimmed(), QString()); // shown blank
                }();
            }
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QVERIFY(rec->entries.isEmpty());
        // Both columns must hold the expected value: NULL, the set date at 00:00, or the untouched
        // value with its time.
        for (const char *c : {"DAT", "DENROZD"}) {
            const QVariant v = col(ivanov, c);
            QCOMPARE(v.isNull(), expected.isNull());
            if (!expected.isNull())
                QCOMPARE(v.toDateTime(), expected.toDateTime());
        }
        // A new client's blank dates are NULL too.
        onEditor = [&](TKlientRec *e) {
            // A new client saved without touching the dates stores NULL in both.
            e->nameEdit->setText("Без дат");
            e->saveButton->click();
            return e->result();
        };
        list->addButton->click();
        QVERIFY(DM->scalar("select DAT from KLIENT where NAME='Без дат'").isNull());
        QVERIFY(DM->scalar("select DENROZD from KLIENT where NAME='Без дат'").isNull());
    }

    // ---- photo

    void photoLoadSaveShow()
    {
        const QString path = jpegFile("лицо.jpg", QSize(40, 60));
        const QByteArray bytes = bytesOf(path);
        QStringList captions, filters;
        // File dialogs are answered here: opening returns the JPEG path, saving returns nothing;
        // captions and filters are kept to check the dialog.
        ModalRunner::setFileHandler([&](const QString &caption, const QString &, const QString &filter, bool save) {
            captions << caption;
            filters << filter;
            return save ? QString() : path;
        });
        select(ivanov);
        onEditor = [&](TKlientRec *e) {
            e->loadPhotoButton->click();
            [&] {
                // After the load the path is pending in photo.PHOTO and the frame shows the image.
                QCOMPARE(e->photo.PHOTO, path);
                QVERIFY(e->photoFrame->hasImage());
            }();
            QFile::remove(path); // the file goes away before saving: what was shown is stored all the same
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        // Exactly one file dialog opened, to open a file, with a filter for both .jpg and .jpeg.
        QCOMPARE(captions, QStringList{"Открыть файл"});
        QVERIFY(filters[0].contains("*.jpg") && filters[0].contains("*.jpeg"));
        const QVariant kodFil = col(ivanov, "KODFIL");
        QVERIFY(!kodFil.isNull());
        // The stored row keeps the file name, its extension with the dot and the original bytes,
        // although the file was deleted before saving.
        const auto fil = DM->select("select NAZV, RAS, FIL from FILEHRAN where KOD=:K", {{"K", kodFil}});
        QCOMPARE(fil.size(), 1);
        QCOMPARE(fil[0][0].toString(), QString("лицо.jpg"));
        QCOMPARE(fil[0][1].toString(), QString(".jpg"));
        QCOMPARE(fil[0][2].toByteArray(), bytes);

        // Reopened: the photo is shown with its proportions.
        QSize shown;
        onEditor = [&](TKlientRec *e) {
            // Reopened, the frame holds the 40 by 60 picture with its size unchanged.
            shown = e->photoFrame->image().size();
            return int(QDialog::Rejected);
        };
        list->editButton->click();
        QCOMPARE(shown, QSize(40, 60));

        // Another photo replaces the stored one in the same row.
        const QString second = jpegFile("second.jpeg", QSize(30, 20), Qt::red);
        // A second, 30 by 20 JPEG now comes from the dialog.
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) { return second; });
        onEditor = [&](TKlientRec *e) {
            e->loadPhotoButton->click();
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        // The replacement reuses the same file row: KODFIL stays, one row remains, and its
        // extension and bytes become the new file's.
        QCOMPARE(col(ivanov, "KODFIL"), kodFil);
        QCOMPARE(count("FILEHRAN"), 1);
        QCOMPARE(DM->scalar("select RAS from FILEHRAN where KOD=:K", {{"K", kodFil}}).toString(), QString(".jpeg"));
        QCOMPARE(DM->scalar("select FIL from FILEHRAN where KOD=:K", {{"K", kodFil}}).toByteArray(), bytesOf(second));

        // A new client with a photo.
        onEditor = [&](TKlientRec *e) {
            e->nameEdit->setText("С фото");
            e->loadPhotoButton->click();
            e->saveButton->click();
            return e->result();
        };
        list->addButton->click();
        const QVariant newFil = DM->scalar("select KODFIL from KLIENT where NAME='С фото'");
        // A new client's photo gets a row of its own, so there are two.
        QVERIFY(!newFil.isNull() && newFil != kodFil);
        QCOMPARE(count("FILEHRAN"), 2);
    }

    void photoNotAJpeg_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("message");
        // A text file and a PNG named .jpg are both refused as not JPEG; a path with no file gives
        // a read error instead.
        QTest::newRow("text named .jpg") << "text" << "Файл не является изображением JPEG";
        QTest::newRow("PNG named .jpg") << "png" << "Файл не является изображением JPEG";
        QTest::newRow("missing file") << "missing" << "Не удалось прочитать файл фото";
    }
    void photoNotAJpeg()
    {
        QFETCH(QString, kind);
        QFETCH(QString, message);
        // No file is written for "missing", so the path stays absent.
        const QString path = files.filePath(kind + ".jpg");
        if (kind == "text") {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("not a picture");
        } else if (kind == "png") {
            QImage img(10, 10, QImage::Format_RGB32);
            img.fill(Qt::blue);
            QVERIFY(img.save(path, "PNG"));
        }
        // The client starts with a stored photo to show that a failed load leaves it in place.
        const QByteArray old = bytesOf(jpegFile("old.jpg"));
        const int fil = addPhotoRow(old);
        DM->exec("update KLIENT set KODFIL=:F where KOD=:K", {{"F", fil}, {"K", ivanov}});
        openList();
        select(ivanov);
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) { return path; });
        onEditor = [&](TKlientRec *e) {
            e->loadPhotoButton->click();
            [&] {
                QVERIFY2(rec->last().contains(message), qPrintable(rec->last()));
                QCOMPARE(e->photo.PHOTO, QString()); // nothing pending
                QVERIFY(e->photoFrame->hasImage()); // the stored photo is still shown
            }();
            // The client is still saved after the failed load.
            e->mobilePhoneEdit->setText("тел. после ошибки");
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        // One message only, the load error; the save itself added none.
        QCOMPARE(rec->entries.size(), 1);
        // The client is saved with its photo unchanged.
        QCOMPARE(col(ivanov, "MOBTEL").toString(), QString("тел. после ошибки"));
        QCOMPARE(col(ivanov, "KODFIL").toInt(), fil);
        QCOMPARE(count("FILEHRAN"), 1);
        // The stored bytes are still the old ones.
        QCOMPARE(DM->scalar("select FIL from FILEHRAN where KOD=:K", {{"K", fil}}).toByteArray(), old);
    }

    void photoDelete_data()
    {
        QTest::addColumn<bool>("loadFirst");
        QTest::newRow("delete") << false;
        QTest::newRow("load, then delete before saving") << true;
    }
    void photoDelete()
    {
        QFETCH(bool, loadFirst);
        // The client starts with a stored photo, and the dialog would offer a new one.
        const int fil = addPhotoRow(bytesOf(jpegFile("old.jpg")));
        DM->exec("update KLIENT set KODFIL=:F where KOD=:K", {{"F", fil}, {"K", ivanov}});
        const QString path = jpegFile("new.jpg");
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) { return path; });
        openList();
        select(ivanov);
        onEditor = [&](TKlientRec *e) {
            if (loadFirst)
                e->loadPhotoButton->click();
            e->deletePhotoButton->click();
            [&] {
                // Deleting marks photo.PHOTO with "delete" and clears the frame, even over a photo
                // loaded but not yet saved.
                QCOMPARE(e->photo.PHOTO, QString("delete"));
                QVERIFY(!e->photoFrame->hasImage());
            }();
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        // The save unlinks the client and removes the file row, so none remains.
        QVERIFY(col(ivanov, "KODFIL").isNull());
        QCOMPARE(count("FILEHRAN"), 0);
    }

    void saveFailureWritesNothing()
    {
        // A text the database cannot hold (outside Windows-1251) fails inside the transaction after the photo
        // row and the counter were written: none of it stays.
        const QString counter = DM->scalar("select KARTA from NASTR where KOD=1").toString();
        const QString path = jpegFile("face.jpg");
        ModalRunner::setFileHandler([&](const QString &, const QString &, const QString &, bool) { return path; });
        int result = -1;
        onEditor = [&](TKlientRec *e) {
            e->nameEdit->setText("Клиент 漢字");
            e->loadPhotoButton->click();
            e->saveButton->click();
            result = e->result();
            return result;
        };
        const int clients = count("KLIENT");
        list->addButton->click();
        // The failed save leaves the editor open and shows the invalid-input text first; no new
        // client, no file row and the old counter show everything was rolled back.
        QCOMPARE(result, int(QDialog::Rejected));
        QVERIFY(rec->last().startsWith("Введены неверные значения!"));
        QCOMPARE(count("KLIENT"), clients);
        QCOMPARE(count("FILEHRAN"), 0);
        QCOMPARE(DM->scalar("select KARTA from NASTR where KOD=1").toString(), counter);
    }

    // ---- figures, history, deposits

    void cardFigures()
    {
        const int z1 = addOrder(petrova, 1, 1, 1000, 200); // item deposit held
        const int z2 = addOrder(petrova, 2, 2, 500);       // deposit given back
        addOrder(petrova, 3, 1);                           // held
        addOrder(ivanov, 4, 1, 999);                       // another client's
        addCash(petrova, z1, 1, 700);                      // payment
        addCash(petrova, z2, 1, 300);                      // payment
        addCash(petrova, z1, 2, 5000);                     // money deposit taken
        addCash(petrova, z1, 0, -3000);                    // part of it returned
        openList();
        select(petrova);
        QStringList deposits;
        QString zalCaption;
        onDeposits = [&](TKlntZal *z) {
            zalCaption = z->windowTitle();
            // Each deposits row becomes its order number and note, from columns 0 and 3.
            for (int r = 0; r < z->Model->rowCount(); ++r)
                deposits << z->Model->index(r, 0).data().toString() + " " + z->Model->index(r, 3).data().toString();
            return int(QDialog::Rejected);
        };
        QString debt, deposit;
        int rentals = 0, payments = 0;
        // Reads the figures, then opens the deposits window; the same handler serves the client
        // without orders below.
        onEditor = [&](TKlientRec *e) {
            debt = e->debtEdit->text();
            deposit = e->depositEdit->text();
            rentals = e->RentModel->rowCount();
            payments = e->PayModel->rowCount();
            e->depositsButton->click();
            return int(QDialog::Rejected);
        };
        list->editButton->click();
        QCOMPARE(debt, QString("700")); // 1000 + 200 + 500 - 700 - 300
        // The money deposit is 5000 taken less 3000 returned; the other client's order does not
        // count.
        QCOMPARE(deposit, QString("2000"));
        // Rentals are the goods lines of orders 1 and 2, order 3 having none; payments are all
        // four of her cash rows.
        QCOMPARE(rentals, 2);
        QCOMPARE(payments, 4);
        QCOMPARE(zalCaption, QString("Невозвращённые мат. залоги"));
        deposits.sort();
        // Only orders whose deposit is held, 1 and 3, are listed; order 2's was given back.
        QCOMPARE(deposits, (QStringList{"1 заказ 1", "3 заказ 3"}));

        // No orders and no payments: "0"; a new client's deposits window is empty.
        deposits.clear();
        // The same handler runs for "ООО Ромашка", who has no orders and no cash rows.
        select(romashka);
        list->editButton->click();
        QCOMPARE(debt, QString("0"));
        QCOMPARE(deposit, QString("0"));
        QCOMPARE(rentals, 0);
        QVERIFY(deposits.isEmpty());
        // A new client's editor has no rentals and an empty deposits window.
        onEditor = [&](TKlientRec *e) {
            rentals = e->RentModel->rowCount();
            e->depositsButton->click();
            return int(QDialog::Rejected);
        };
        list->addButton->click();
        QCOMPARE(rentals, 0);
        QVERIFY(deposits.isEmpty());
    }

    // ---- pick bar

    void pickBar_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("taken"); // the receiver's answer
        // From the menu the pick bar is hidden and choosing hands nothing over.
        QTest::newRow("menu: no bar") << "Menu" << true;
        QTest::newRow("a pick mode hands the row over and closes") << "Zakaz" << true;
        // A receiver returning false keeps the list open, so its result stays Rejected.
        QTest::newRow("the opener refuses: the list stays open") << "Oplata" << false;
    }
    void pickBar()
    {
        QFETCH(QString, mode);
        QFETCH(bool, taken);
        pick::Row got;
        openList(mode, [&](const pick::Row &r) {
            got = r;
            return taken;
        });
        QCOMPARE(list->From_Mod, mode);
        QCOMPARE(list->pickBar->isHidden(), mode == "Menu");
        QCOMPARE(list->chooseButton->text(), QString("ВЫБРАТЬ"));
        QVERIFY(list->chooseButton->font().bold());
        select(petrova);
        // Choosing hands the current row, with its key, name and card, to the receiver.
        list->chooseButton->click();
        if (mode == "Menu") {
            QVERIFY(got.isEmpty());
            return;
        }
        QCOMPARE(got.value("KOD").toInt(), petrova);
        QCOMPARE(got.value("NAME").toString(), QString("Петрова Анна"));
        QCOMPARE(got.value("KARTA").toString(), QString("000102"));
        // The receiver's answer decides the list's result.
        QCOMPARE(list->result(), taken ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // An empty list hands nothing over.
        got.clear();
        list->nameEdit->setText("Сидоров");
        list->findButton->click();
        // With the search finding nobody, choosing hands nothing over.
        list->chooseButton->click();
        QVERIFY(got.isEmpty());
    }

    // ---- export

    void exportTheListAsShown()
    {
        // The texts look like a number, an address with a comma and a date, to check the export
        // keeps them as typed.
        DM->exec("update KLIENT set MOBTEL='89120000001', ADR='ул. Ленина, 1', EMAIL='i@x.ru', PRIM='01.02.2003' "
                 "where KOD=:K", {{"K", ivanov}});
        openList();
        list->nameEdit->setText("иван");
        list->findButton->click();
        QString file;
        // The desktop handler takes the URL the export would open, so the file can be read instead
        // of shown.
        Desktop::setHandler([&](const QUrl &u) {
            file = u.toLocalFile();
            return true;
        });
        list->exportButton->click();
        QVERIFY(rec->entries.isEmpty());
        QVERIFY(!file.isEmpty());
        const QJsonArray rows = readXlsx(file);
        QFile::remove(file);
        const QStringList names = listedNames();
        // Worked layout: row 1 holds the title, row 3 the headings, and the listed clients follow
        // from row 4 in list order, so two listed clients give six rows.
        QCOMPARE(rows.size(), 4 + names.size());
        QCOMPARE(rows[1].toArray()[0].toString(), QString("Клиенты"));
        QStringList headings;
        for (const auto &v : rows[3].toArray())
            headings << v.toString();
        QCOMPARE(headings, (QStringList{"№ карты", "Название (ФИО)", "Адрес", "Моб. тел.", "Дом. тел.", "E-mail", "Примечание"}));
        for (int r = 0; r < names.size(); ++r) {
            const QJsonArray cells = rows[4 + r].toArray();
            QCOMPARE(cells[1].toString(), names[r]);
            if (cells[1].toString() == "Иванов Иван") {
                // Texts that look like numbers or dates stay as typed.
                QCOMPARE(cells[0].toString(), QString("000101"));
                QCOMPARE(cells[3].toString(), QString("89120000001"));
                QCOMPARE(cells[6].toString(), QString("01.02.2003"));
                QCOMPARE(cells[2].toString(), QString("ул. Ленина, 1"));
            }
        }
    }

    // ---- keyboard and accessibility

    void accessibleAndKeyboard()
    {
        TKlientRec e;
        // Both the list and a fresh editor are walked.
        for (QWidget *w : {static_cast<QWidget *>(list.get()), static_cast<QWidget *>(&e)}) {
            const auto widgets = w->findChildren<QWidget *>();
            for (QWidget *c : widgets) {
                const bool control = qobject_cast<QLineEdit *>(c) || qobject_cast<QAbstractButton *>(c)
                                     || qobject_cast<QTableView *>(c) || qobject_cast<QPlainTextEdit *>(c)
                                     || qobject_cast<QDateEdit *>(c);
                // Qt's own parts named with "qt_" and the inner widgets of tables and date edits
                // are skipped; every other edit, button, table, note and date edit needs an
                // accessible name.
                if (!control || c->objectName().startsWith("qt_") || qobject_cast<QTableView *>(c->parentWidget())
                    || qobject_cast<QDateEdit *>(c->parentWidget()))
                    continue;
                // The failure message names the control's class, tooltip and window so it can be
                // found.
                QVERIFY2(!c->accessibleName().isEmpty(), qPrintable(QString(c->metaObject()->className()) + " "
                                                                     + c->toolTip() + " in " + w->windowTitle()));
            }
        }
        QCOMPARE(e.birthDate->edit->accessibleName(), QString("День рождения"));
        QCOMPARE(e.depositEdit->accessibleName(), QString("Сумма залога"));
        QCOMPARE(e.loadPhotoButton->toolTip(), QString("Загрузить фото"));
        QVERIFY(e.saveButton->isDefault());
        QCOMPARE(list->windowTitle(), QString("Справочник клиентов"));
        QCOMPARE(e.windowTitle(), QString("Клиент"));
        QStringList tabs;
        for (int i = 0; i < e.tabs->count(); ++i)
            tabs << e.tabs->tabText(i);
        // The editor's tabs, in their order.
        QCOMPARE(tabs, (QStringList{"Основные сведения", "Документ", "Реквизиты", "Аренда", "Платежи"}));
    }
};

QTEST_MAIN(TstKlient)
#include "tst_klient.moc"
