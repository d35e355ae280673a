// The cash register tab: its filter, the list with its red rows and the seven totals of the rows listed, add / edit /
// delete with the cash right (each followed by the order's remainder and the client's discount), the export and
// the cash documents of the context menu; the list read a page at a time in the order of each column it sorts on.
#include "app/main.h"
#include "catalogues/klient.h"
#include "core/clock.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "data/skidka.h"
#include "documents/cashdoc.h"
#include "orders/kassatab.h"
#include "orders/oplata.h"
#include "recorder.h"
#include "testdb.h"
#include "data/keysetwalk.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"
#include "ui/pagedlist.h"
#include "ui/widgets.h"
#include "xlsx.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QJsonArray>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

class TstKassaTab : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TKassaTab> tab;
    QTemporaryDir programDir;
    int ivanov = 0, petrova = 0, order12 = 0, order15 = 0, order16 = 0;
    int ordersChanged = 0;
    QStringList opened;                           // class names of the dialogs shown
    std::function<int(TOplata *)> onCash;         // drives the cash operation window

    // The payment window saved with a note: a new operation of Petrova's for 50, or the open one as it is.
    std::function<int(TOplata *)> saveInPaymentWindow(bool add)
    {
        return [this, add](TOplata *w) {
            if (add) {
                w->KLNT_KOD = petrova;
                w->clientEdit->setText("Петрова Анна");
                w->loadClientOrders(petrova);
                w->amountEdit->setText("50");
            }
            w->noteEdit->setPlainText("после сохранения");
            w->saveButton->click();
            return w->result();
        };
    }
    QList<QUrl> shown;                            // what the desktop would have opened
    const QDateTime now{QDate(2019, 3, 14), QTime(15, 42)};

    int addClient(const QString &name, int skid)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, SKID, SKIDVAL, BLACKLIST) values (:K, :N, :C, :S, 0, 0)",
                 {{"K", k}, {"N", name}, {"C", QString("T%1").arg(k)}, {"S", skid}});
        return k;
    }
    int addOrder(int klient, int num, double sumItog)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, :N, 2, 0, :D, :KL, "
                 ":S, :S)",
                 {{"K", k}, {"N", num}, {"D", QDateTime(QDate(2019, 3, 1), QTime(10, 0))}, {"KL", klient},
                  {"S", sumItog}});
        return k;
    }
    int addCash(int zakaz, int klient, int tip, double summa, int nal, const QDateTime &dat)
    {
        const int k = DM->NewKod2("KASSA_ID");
        DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) values (:K, :Z, :KL, :T, :PR, "
                 ":NAL, :D, :S, 'касса')",
                 {{"K", k}, {"Z", zakaz}, {"KL", klient}, {"T", tip}, {"PR", summa < 0 ? 0 : 1}, {"NAL", nal},
                  {"D", dat}, {"S", summa}});
        return k;
    }
    static QDateTime march(int day, int h = 12, int m = 0) { return QDateTime(QDate(2019, 3, day), QTime(h, m)); }
    double sumOst(int zakaz)
    {
        return DM->scalar("select SUMOST from ZAKAZ where KOD=:K", {{"K", zakaz}}).toDouble();
    }
    double skidVal(int klient)
    {
        return DM->scalar("select SKIDVAL from KLIENT where KOD=:K", {{"K", klient}}).toDouble();
    }
    QStringList totals() const
    {
        QStringList t;
        for (QLineEdit *e : {tab->cashInEdit, tab->nonCashInEdit, tab->inTotalEdit, tab->cashOutEdit,
                             tab->nonCashOutEdit, tab->outTotalEdit, tab->balanceEdit})
            t << e->text();
        return t;
    }
    // The keys of the rows listed, in list order (the pages read as they are asked for).
    QList<int> listedKeys() const
    {
        QList<int> keys;
        for (int r = 0; r < tab->KassaModel->rowCount(); ++r)
            keys << tab->KassaModel->value(r, "KOD").toInt();
        return keys;
    }
    void standOn(int kassaKod)
    {
        QVERIFY(tab->cashList->standOn(kassaKod));
    }
    void copyShippedTemplates()
    {
        const QString from = QStringLiteral(VELMORA_SOURCE_DIR "/resources/Resources/Касса/");
        const QString to = programDir.path() + "/Resources/Касса/";
        QVERIFY(QDir().mkpath(to));
        for (const QString &name : {cashdoc::ReceiptTemplate, cashdoc::ExpenseTemplate})
            QVERIFY(QFile::copy(from + name + ".docx", to + name + ".docx"));
    }

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        QVERIFY(programDir.isValid());
        QDir(programDir.path()).removeRecursively();
        QDir().mkpath(programDir.path());
        Session::setProgramDir(programDir.path() + '/');
        Clock::setNow(now);
        // Only this test's rows.
        DM->exec("delete from KASSA");
        DM->exec("delete from SKID");
        for (const auto &[o, d, p] : {std::tuple{0.0, 10000.0, 0.0}, {10000.0, 50000.0, 5.0}})
            DM->exec("insert into SKID (KOD, OTS, DOS, PROC) values (:K, :O, :D, :P)",
                     {{"K", DM->NewKod2("SKID_ID")}, {"O", o}, {"D", d}, {"P", p}});
        ivanov = addClient("Иванов Иван", 1);
        petrova = addClient("Петрова Анна", 1);
        order12 = addOrder(ivanov, 901, 12000);
        order15 = addOrder(ivanov, 902, 600);
        order16 = addOrder(petrova, 903, 800);
        Session::setRights(TPRAVA{});
        Session::setRight("ZK", 2);
        Session::setRight("SK", 2);
        payments::setSkidRefresh([](int klKod) { skidka::SkidRefresh(klKod); });
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        shown.clear();
        onCash = [](TOplata *) { return int(QDialog::Rejected); };
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *w = qobject_cast<TOplata *>(d))
                return onCash(w);
            return int(QDialog::Rejected);
        });
        Desktop::setHandler([this](const QUrl &u) {
            shown << u;
            return true;
        });
        tab = std::make_unique<TKassaTab>();
        ordersChanged = 0;
        tab->ordersChanged = [this] { ++ordersChanged; };
    }
    void cleanup()
    {
        tab.reset();
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        Session::clear();
        payments::setSkidRefresh({});
        Clock::setNow(QDateTime());
        db.reset();
    }

    // The tab opens on the current month.
    void defaultPeriod()
    {
        QCOMPARE(tab->periodFrom->date(), QDate(2019, 3, 1));
        QCOMPARE(tab->periodTo->date(), QDate(2019, 3, 31));
    }

    // The filter the controls hold, and what is refused.
    void filter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("cash");
        QTest::addColumn<bool>("nonCash");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QList<int>>("ranges"); // tip1, tip2, num1, num2, nal1, nal2
        QTest::newRow("nothing") << 0 << "" << false << false << true << QList<int>{0, 9999, 0, 1000000, 0, 1};
        QTest::newRow("kind 'Возврат денежного залога'") << 1 << "" << false << false << true
                                                       << QList<int>{0, 0, 0, 1000000, 0, 1};
        QTest::newRow("kind 'Приём денежного залога'") << 3 << "" << false << false << true
                                                     << QList<int>{2, 2, 0, 1000000, 0, 1};
        QTest::newRow("order number with blanks") << 0 << " 901 " << false << false << true
                                                  << QList<int>{0, 9999, 901, 901, 0, 1};
        QTest::newRow("cash only") << 0 << "" << true << false << true << QList<int>{0, 9999, 0, 1000000, 1, 1};
        QTest::newRow("non-cash only") << 0 << "" << false << true << true << QList<int>{0, 9999, 0, 1000000, 0, 0};
        QTest::newRow("both like none") << 0 << "" << true << true << true << QList<int>{0, 9999, 0, 1000000, 0, 1};
        QTest::newRow("letters in the number") << 0 << "12a" << false << false << false << QList<int>{};
        QTest::newRow("a fraction") << 0 << "12,5" << false << false << false << QList<int>{};
        QTest::newRow("a negative number") << 0 << "-3" << false << false << false << QList<int>{};
    }
    void filter()
    {
        QFETCH(int, kind);
        QFETCH(QString, number);
        QFETCH(bool, cash);
        QFETCH(bool, nonCash);
        QFETCH(bool, valid);
        QFETCH(QList<int>, ranges);
        tab->kindCombo->setCurrentIndex(kind);
        tab->orderNumberEdit->setText(number);
        tab->clientEdit->setText("Иван");
        tab->cashCheck->setChecked(cash);
        tab->nonCashCheck->setChecked(nonCash);
        QString why;
        const auto f = tab->filterFromControls(&why);
        QCOMPARE(f.has_value(), valid);
        if (!valid) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE((QList<int>{f->tip1, f->tip2, f->num1, f->num2, f->nal1, f->nal2}), ranges);
        QCOMPARE(f->name, QString("%Иван%"));
        QCOMPARE(f->periodFrom, QDateTime(QDate(2019, 3, 1), QTime(0, 0)));
        QCOMPARE(f->periodTo.date(), QDate(2019, 3, 31));
    }

    // "..." picks a client in mode "MainFind2"; the whole name goes into the filter, the search is the next step.
    void pickClient()
    {
        addCash(order12, ivanov, 1, 100, 1, march(3));
        const int longName = addClient(QString("Константинопольская-Задунайская ") + QString(20, QChar(u'я')), 0);
        QString mode;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *k = qobject_cast<TKlient *>(d);
            if (!k)
                return int(QDialog::Rejected);
            mode = k->From_Mod;
            k->standOnKey(longName);
            k->chooseButton->click();
            return k->result();
        });
        tab->pickClientButton->click();
        QCOMPARE(mode, QString("MainFind2"));
        QCOMPARE(tab->clientEdit->text(),
                 QString("Константинопольская-Задунайская ") + QString(20, QChar(u'я')));
        QCOMPARE(tab->KassaModel->rowCount(), 0); // not searched yet
    }

    // The example of the shop: +1000 cash, +500 non-cash, -300 cash (a refund of kind "Оплата заказа"), drawn red.
    void totalsAndRedRows()
    {
        const int in = addCash(order12, ivanov, 1, 1000, 1, march(3));
        const int bank = addCash(order15, ivanov, 1, 500, 0, march(4));
        const int refund = addCash(order12, ivanov, 1, -300, 1, march(5));
        addCash(order16, petrova, 2, 70, 1, QDateTime(QDate(2019, 4, 1), QTime(0, 0))); // outside the period
        tab->findOperations();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(listedKeys(), (QList<int>{refund, bank, in}));
        QCOMPARE(totals(), (QStringList{"1000", "500", "1500", "-300", "0", "-300", "1200"}));
        PagedListModel *m = tab->KassaModel;
        for (int r = 0; r < m->rowCount(); ++r)
            for (int c = 0; c < m->columnCount(); ++c) {
                const QVariant colour = m->data(m->index(r, c), Qt::ForegroundRole);
                const bool red = colour.isValid() && colour.value<QColor>() == QColor(Qt::red);
                QCOMPARE(red, m->value(r, "KOD").toInt() == refund);
            }
        // The columns as the operator reads them.
        QCOMPARE(m->data(m->index(0, 1), Qt::DisplayRole).toString(), QString("Оплата заказа"));
        QCOMPARE(m->data(m->index(0, 2), Qt::DisplayRole).toString(), QString("Заказ №901 от 01.03.2019"));
        QCOMPARE(m->data(m->index(0, 3), Qt::DisplayRole).toString(), QString("Иванов Иван"));
        QCOMPARE(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QString("05.03.2019"));
    }

    // Refused input keeps the list and its totals; typed but not applied filters change nothing either.
    void badInputKeepsList_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("reversedPeriod");
        QTest::addColumn<QString>("message");
        QTest::newRow("letters in the order number") << "abc" << false << "Номер заказа должен быть целым числом.";
        QTest::newRow("period ending before it begins") << "" << true << "Конец периода раньше его начала.";
    }
    void badInputKeepsList()
    {
        QFETCH(QString, number);
        QFETCH(bool, reversedPeriod);
        QFETCH(QString, message);
        addCash(order12, ivanov, 1, 1000, 1, march(3));
        addCash(order16, petrova, 1, 250, 0, march(6));
        tab->findOperations();
        const QList<int> before = listedKeys();
        const QStringList totalsBefore = totals();
        tab->orderNumberEdit->setText(number);
        if (reversedPeriod)
            tab->periodTo->setDate(QDate(2019, 2, 20));
        tab->findOperations();
        QCOMPARE(rec->texts(), QStringList{message});
        QCOMPARE(listedKeys(), before);
        QCOMPARE(totals(), totalsBefore);
        // A filter typed but not applied: a refresh keeps describing the rows shown.
        tab->orderNumberEdit->setText("903");
        tab->periodTo->setDate(QDate(2019, 3, 31));
        tab->refreshList();
        QCOMPARE(listedKeys(), before);
        QCOMPARE(totals(), totalsBefore);
        tab->findOperations();
        QCOMPARE(listedKeys().size(), 1);
        QCOMPARE(totals(), (QStringList{"0", "250", "250", "0", "0", "0", "250"}));
    }

    // A client filter with characters the database cannot hold cannot be read: the operator is told, the list and
    // its filter stay as they were, and later refreshes and a payment saved afterwards work as before.
    void filterTheDatabaseCannotRead()
    {
        addCash(order12, ivanov, 1, 1000, 1, march(3));
        addCash(order16, petrova, 1, 250, 0, march(6));
        tab->findOperations();
        const QList<int> before = listedKeys();
        const QString nameBefore = DM->kassaFilter().name;
        tab->clientEdit->setText(QStringLiteral("李"));
        tab->findOperations();
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(DM->kassaFilter().name, nameBefore);
        QCOMPARE(listedKeys(), before);
        rec->entries.clear();
        tab->refreshList();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        onCash = [this](TOplata *w) {
            w->KLNT_KOD = ivanov;
            w->clientEdit->setText("Иванов Иван");
            w->loadClientOrders(ivanov);
            w->purposeCombo->setCurrentIndex(w->KOD_ZAK.indexOf(order12));
            w->amountEdit->setText("500");
            w->saveButton->click();
            return w->result();
        };
        tab->addOperation();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(listedKeys().size(), before.size() + 1);
        QCOMPARE(DM->scalar("select count(*) from KASSA where KODZAK=:Z", {{"Z", order12}}).toInt(), 2);
    }

    // A period of one day lists the whole day, also operations with a time of day; nothing of the next day.
    void oneDayPeriod()
    {
        const int early = addCash(order12, ivanov, 1, 1, 1, march(5, 0, 0));
        const int late = addCash(order12, ivanov, 1, 2, 1, march(5, 23, 59));
        addCash(order12, ivanov, 1, 4, 1, march(6, 0, 0));
        addCash(order12, ivanov, 1, 8, 1, march(4, 23, 59));
        tab->periodFrom->setDate(QDate(2019, 3, 5));
        tab->periodTo->setDate(QDate(2019, 3, 5));
        tab->findOperations();
        QCOMPARE(listedKeys(), (QList<int>{late, early}));
        QCOMPARE(tab->balanceEdit->text(), QString("3"));
    }

    // Add, edit and delete need the cash right "Изменение"; with "Просмотр" the list is there, the changes are not.
    void rights_data()
    {
        QTest::addColumn<int>("zk");
        QTest::addColumn<QString>("action");
        for (int zk : {1, 2})
            for (const char *a : {"add", "edit", "delete", "double click"})
                QTest::addRow("ZK %d, %s", zk, a) << zk << QString(a);
    }
    void rights()
    {
        QFETCH(int, zk);
        QFETCH(QString, action);
        const int kod = addCash(order12, ivanov, 1, 1000, 1, march(3));
        tab->findOperations();
        Session::setRight("ZK", zk);
        if (action == "add")
            tab->addButton->click();
        else if (action == "edit")
            tab->editButton->click();
        else if (action == "double click")
            emit tab->cashGrid->openRow();
        else
            tab->deleteButton->click(); // the question is answered with Cancel
        if (zk < 2) {
            QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
            QVERIFY(opened.isEmpty());
        } else if (action == "delete") {
            QCOMPARE(rec->texts(), QStringList{"Вы действительно хотите удалить запись о кассовой операции?"});
            QCOMPARE(rec->entries.first().caption, QString("Внимание"));
        } else {
            QVERIFY(rec->entries.isEmpty());
            QCOMPARE(opened, QStringList{"TOplata"});
        }
        QCOMPARE(listedKeys(), QList<int>{kod});
        QCOMPARE(ordersChanged, 0);
    }

    // Deleting a payment of 300 raises the order's remainder by 300 and lowers the client's paid total, in one
    // unit with the delete; Cancel keeps everything.
    void deletePayment_data()
    {
        QTest::addColumn<bool>("confirmed");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    void deletePayment()
    {
        QFETCH(bool, confirmed);
        addCash(order12, ivanov, 1, 9800, 1, march(2));
        const int kod = addCash(order12, ivanov, 1, 300, 1, march(3));
        payments::SumRefresh(order12);
        QCOMPARE(sumOst(order12), 1900.0);
        QCOMPARE(skidVal(ivanov), 5.0);
        tab->findOperations();
        standOn(kod);
        rec->answers = {confirmed};
        tab->deleteOperation();
        QCOMPARE(listedKeys().contains(kod), !confirmed);
        QCOMPARE(DM->scalar("select count(*) from KASSA where KOD=:K", {{"K", kod}}).toInt(), confirmed ? 0 : 1);
        QCOMPARE(sumOst(order12), confirmed ? 2200.0 : 1900.0);
        QCOMPARE(skidVal(ivanov), confirmed ? 0.0 : 5.0);
        QCOMPARE(tab->cashInEdit->text(), QString(confirmed ? "9800" : "10100"));
        QCOMPARE(ordersChanged, confirmed ? 1 : 0);
    }

    // The delete and the recomputations are one unit: when the discount refresh fails, the row stays and the
    // order's remainder with it.
    void deleteIsOneUnit()
    {
        const int kod = addCash(order12, ivanov, 1, 300, 1, march(3));
        payments::SumRefresh(order12);
        tab->findOperations();
        payments::setSkidRefresh([](int) { throw DbError(QStringLiteral("сбой при пересчёте скидки")); });
        rec->answers = {true};
        tab->deleteOperation();
        QCOMPARE(rec->last(), QString("сбой при пересчёте скидки"));
        QCOMPARE(DM->scalar("select count(*) from KASSA where KOD=:K", {{"K", kod}}).toInt(), 1);
        QCOMPARE(sumOst(order12), 11700.0);
        QCOMPARE(listedKeys(), QList<int>{kod});
        QCOMPARE(ordersChanged, 0);
    }

    // On an empty list edit and delete do nothing: no question, no window.
    void emptyList()
    {
        tab->findOperations();
        QCOMPARE(tab->KassaModel->rowCount(), 0);
        tab->editOperation();
        tab->deleteOperation();
        QVERIFY(rec->entries.isEmpty());
        QVERIFY(opened.isEmpty());
        QCOMPARE(totals(), (QStringList{"0", "0", "0", "0", "0", "0", "0"}));
    }

    // A row deleted on another workstation meanwhile: the operator reads so, the list shows how things are now.
    void deleteGoneRow()
    {
        const int kod = addCash(order12, ivanov, 1, 300, 1, march(3));
        tab->findOperations();
        DM->exec("delete from KASSA where KOD=:K", {{"K", kod}});
        rec->answers = {true};
        tab->deleteOperation();
        QCOMPARE(rec->last(), QString("Кассовая операция удалена на другом рабочем месте."));
        QVERIFY(listedKeys().isEmpty());
    }

    // "Добавить": the cash operation window stores the payment with the order's remainder and the client's
    // discount; the list, its totals and the orders list follow.
    void addPayment()
    {
        onCash = [this](TOplata *w) {
            w->KLNT_KOD = ivanov;
            w->clientEdit->setText("Иванов Иван");
            w->loadClientOrders(ivanov);
            w->purposeCombo->setCurrentIndex(w->KOD_ZAK.indexOf(order12));
            w->amountEdit->setText("10 000");
            w->saveButton->click();
            return w->result();
        };
        tab->findOperations();
        tab->addOperation();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(listedKeys().size(), 1);
        QCOMPARE(sumOst(order12), 2000.0);
        QCOMPARE(skidVal(ivanov), 5.0);
        QCOMPARE(tab->balanceEdit->text(), QString("10000"));
        QCOMPARE(ordersChanged, 1);
    }

    // After a save the list is read once (in the background) and the saved row is current.
    void saveReadsListOnce_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("added") << true;
        QTest::newRow("edited") << false;
    }
    void saveReadsListOnce()
    {
        QFETCH(bool, add);
        const int older = addCash(order12, ivanov, 1, 100, 1, march(2));
        const int newer = addCash(order15, ivanov, 1, 200, 1, march(5));
        tab->findOperations();
        standOn(add ? newer : older);
        onCash = saveInPaymentWindow(add);
        QSignalSpy reads(tab->cashList, &PagedList::countKnown);
        add ? tab->addOperation() : tab->editOperation();
        tab->waitForList();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(reads.count(), 1);
        const int saved = add ? DM->scalar("select KOD from KASSA where KODKL=:K", {{"K", petrova}}).toInt() : older;
        QCOMPARE(tab->cashList->currentKey().toInt(), saved);
        QCOMPARE(tab->cashList->currentValue("PRIM").toString(), QString("после сохранения"));
    }

    // Editing a row keeps its client and order unless they are changed; moving it to another client's order
    // recomputes both orders and both clients.
    void editMovesRow()
    {
        const int kod = addCash(order12, ivanov, 1, 10000, 1, march(3));
        payments::SumRefresh(order12);
        QCOMPARE(skidVal(ivanov), 5.0);
        tab->findOperations();
        standOn(kod);
        bool move = false;
        onCash = [&](TOplata *w) {
            if (move) {
                w->KLNT_KOD = petrova;
                w->clientEdit->setText("Петрова Анна");
                w->loadClientOrders(petrova);
            }
            w->noteEdit->setPlainText("исправлено");
            w->saveButton->click();
            return w->result();
        };
        tab->editOperation();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(DM->select("select KODZAK, KODKL, PRIM from KASSA where KOD=:K", {{"K", kod}}).value(0),
                 (QVariantList{order12, ivanov, "исправлено"}));
        QCOMPARE(sumOst(order12), 2000.0);

        move = true;
        standOn(kod);
        tab->editOperation();
        QVERIFY(rec->entries.isEmpty());
        QCOMPARE(DM->select("select KODZAK, KODKL from KASSA where KOD=:K", {{"K", kod}}).value(0),
                 (QVariantList{order16, petrova}));
        QCOMPARE(sumOst(order12), 12000.0);
        QCOMPARE(sumOst(order16), -9200.0);
        QCOMPARE(skidVal(ivanov), 0.0);
        QCOMPARE(skidVal(petrova), 5.0);
        QCOMPARE(ordersChanged, 2);
    }

    // "Вывод отчёта": the rows shown, newest first, under the title of the applied period.
    void exportList()
    {
        const int older = addCash(order12, ivanov, 1, 1000, 1, march(3));
        const int newer = addCash(order16, petrova, 0, -250.5, 0, march(9));
        Q_UNUSED(older);
        Q_UNUSED(newer);
        tab->findOperations();
        tab->periodFrom->setDate(QDate(2019, 1, 1)); // typed, not applied
        tab->exportButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(shown.size(), 1);
        const QJsonArray rows = readXlsx(shown.first().toLocalFile());
        QFile::remove(shown.first().toLocalFile());
        QCOMPARE(rows.size(), 6);
        QCOMPARE(rows[1].toArray()[0].toString(), QString("Кассовые операции (с 01.03.2019 по 31.03.2019)"));
        QStringList headings;
        for (const auto &v : rows[3].toArray())
            headings << v.toString();
        QCOMPARE(headings, (QStringList{"Дата", "Статья", "Назначение", "Клиент", "Сумма", "Примечание"}));
        const QJsonArray first = rows[4].toArray();
        QCOMPARE(first[1].toString(), QString("Возврат денежного залога"));
        QCOMPARE(first[2].toString(), QString("Заказ №903 от 01.03.2019"));
        QCOMPARE(first[3].toString(), QString("Петрова Анна"));
        QCOMPARE(first[4].toDouble(), -250.5);
        QCOMPARE(first[5].toString(), QString("касса"));
        QCOMPARE(rows[5].toArray()[4].toDouble(), 1000.0);
    }

    // The context menu's "Кассовый ордер" fills the receipt or the expense order by the sign and shows the copy
    // kept in Export/; a missing template is reported and nothing is shown.
    void cashDocument_data()
    {
        QTest::addColumn<double>("summa");
        QTest::addColumn<bool>("templates");
        QTest::newRow("receipt") << 500.0 << true;
        QTest::newRow("expense") << -500.0 << true;
        QTest::newRow("no templates") << 500.0 << false;
    }
    void cashDocument()
    {
        QFETCH(double, summa);
        QFETCH(bool, templates);
        if (templates)
            copyShippedTemplates();
        addCash(order12, ivanov, 1, summa, 1, march(3));
        tab->findOperations();
        tab->templatesMenu->addAction(cashdoc::CashOrderEntry);
        tab->templatesMenu->actions().first()->trigger();
        const QString expected = programDir.path() + "/Export/Кассовый ордер.docx";
        if (!templates) {
            QCOMPARE(rec->entries.size(), 1);
            QVERIFY(rec->last().startsWith("Шаблон не найден"));
            QVERIFY(shown.isEmpty());
            QVERIFY(!QFile::exists(expected));
            return;
        }
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(shown, QList<QUrl>{QUrl::fromLocalFile(expected)});
        QVERIFY(QFileInfo(expected).size() > 0);
    }
    // The main window's cash tab: the shipped templates give one context entry "Кассовый ордер", which prints;
    // "Сервис / Шаблоны документов / Касса" opens a template, or says that it is missing.
    void mainWindowTemplates()
    {
        copyShippedTemplates();
        TMain m(programDir.path());
        m.FormCreate();
        QCOMPARE(m.cashTab, static_cast<QWidget *>(m.kassaTab));
        QStringList entries;
        for (QAction *a : m.kassaTab->templatesMenu->actions())
            entries << a->text();
        QCOMPARE(entries, QStringList{cashdoc::CashOrderEntry});
        addCash(order12, ivanov, 1, -40, 1, march(3));
        m.kassaTab->findOperations();
        m.kassaTab->templatesMenu->actions().first()->trigger();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(shown, QList<QUrl>{QUrl::fromLocalFile(programDir.path() + "/Export/Кассовый ордер.docx")});

        shown.clear();
        QStringList folder;
        for (QAction *a : m.cashTemplatesFolderMenu->actions())
            folder << a->text();
        QCOMPARE(folder, (QStringList{cashdoc::ReceiptTemplate, cashdoc::ExpenseTemplate}));
        m.cashTemplatesFolderMenu->actions().first()->trigger();
        const QString receipt = programDir.path() + "/Resources/Касса/" + cashdoc::ReceiptTemplate + ".docx";
        QCOMPARE(shown, QList<QUrl>{QUrl::fromLocalFile(receipt)});
        shown.clear();
        QVERIFY(QFile::remove(receipt));
        m.cashTemplatesFolderMenu->actions().first()->trigger();
        QVERIFY(shown.isEmpty());
        QCOMPARE(rec->texts(), QStringList{"Не найден файл шаблона\r\n" + receipt});
        QCOMPARE(rec->entries.first().caption, QString("Ошибка"));
    }

    // The totals are the sums of the rows the filter lists, each amount in kopecks (0.285 is 29 kopecks), however
    // the filter is set.
    void totalsOverFilter_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("client");
        QTest::addColumn<bool>("cash");
        QTest::addColumn<bool>("nonCash");
        QTest::addColumn<QDate>("from");
        QTest::addColumn<QDate>("to");
        QTest::addColumn<bool>("listed"); // whether the filter lists any row
        const QDate first(2019, 3, 1), last(2019, 3, 31);
        QTest::newRow("the month") << 0 << "" << "" << false << false << first << last << true;
        QTest::newRow("payments only") << 2 << "" << "" << false << false << first << last << true;
        QTest::newRow("deposits received") << 3 << "" << "" << false << false << first << last << true;
        QTest::newRow("one order") << 0 << "901" << "" << false << false << first << last << true;
        QTest::newRow("one client, any case") << 0 << "" << "пЕТРОВ" << false << false << first << last << true;
        QTest::newRow("cash") << 0 << "" << "" << true << false << first << last << true;
        QTest::newRow("non-cash") << 0 << "" << "" << false << true << first << last << true;
        QTest::newRow("one day") << 0 << "" << "" << false << false << QDate(2019, 3, 7) << QDate(2019, 3, 7) << true;
        QTest::newRow("order, client and means together") << 2 << "901" << "Иван" << true << false << first << last
                                                           << true;
        QTest::newRow("nothing matches") << 0 << "" << "Сидоров" << false << false << first << last << false;
    }
    void totalsOverFilter()
    {
        QFETCH(int, kind);
        QFETCH(QString, number);
        QFETCH(QString, client);
        QFETCH(bool, cash);
        QFETCH(bool, nonCash);
        QFETCH(QDate, from);
        QFETCH(QDate, to);
        QFETCH(bool, listed);
        // Every kind, means and sign, for both clients, on several days; amounts whose kopecks need rounding.
        const double amounts[] = {1000, 0.285, -300, 250.5, 0.1, 0.2, -0.285, 12.345, -99.99};
        DM->runUnit([&] { // one transaction for the fixture
            int i = 0;
            for (int day = 2; day <= 12; ++day)
                for (const double a : amounts) {
                    const bool forIvanov = i % 3 != 0;
                    addCash(forIvanov ? (i % 2 ? order12 : order15) : order16, forIvanov ? ivanov : petrova, i % 3,
                            a, i % 4 == 0 ? 0 : 1, march(day, i % 24, i % 60));
                    ++i;
                }
        });
        tab->kindCombo->setCurrentIndex(kind);
        tab->orderNumberEdit->setText(number);
        tab->clientEdit->setText(client);
        tab->cashCheck->setChecked(cash);
        tab->nonCashCheck->setChecked(nonCash);
        tab->periodFrom->setDate(from);
        tab->periodTo->setDate(to);
        tab->findOperations();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QVERIFY(tab->totalsShown());
        money::Sum cashIn, nonCashIn, cashOut, nonCashOut;
        PagedListModel *m = tab->KassaModel;
        for (int r = 0; r < m->rowCount(); ++r) {
            const double v = m->value(r, "SUMMA").toDouble();
            const bool byCash = m->value(r, "NAL").toInt() == 1;
            (v >= 0 ? (byCash ? cashIn : nonCashIn) : (byCash ? cashOut : nonCashOut)).add(v);
        }
        QCOMPARE(m->rowCount() > 0, listed);
        const auto text = [](double v) { return numbers::formatMoney(v); };
        const double in = money::sum({cashIn.value(), nonCashIn.value()});
        const double out = money::sum({cashOut.value(), nonCashOut.value()});
        QCOMPARE(totals(), (QStringList{text(cashIn.value()), text(nonCashIn.value()), text(in), text(cashOut.value()),
                                        text(nonCashOut.value()), text(out), text(money::sum({in, out}))}));
        // The data module's totals of the same filter agree.
        const TDM::KassaTotals t = DM->ITOGSUMMA(DM->kassaFilter());
        QCOMPARE((QList<double>{t.nalIn, t.beznalIn, t.nalOut, t.beznalOut}),
                 (QList<double>{cashIn.value(), nonCashIn.value(), cashOut.value(), nonCashOut.value()}));
    }

    // After a save the list is read once and the saved row is current, also when it lies pages beyond the first.
    void savedRowFarDown_data()
    {
        QTest::addColumn<bool>("add");
        QTest::newRow("added, the oldest") << true;
        QTest::newRow("edited, the oldest") << false;
    }
    void savedRowFarDown()
    {
        QFETCH(bool, add);
        // Newer than the moment the window dates a new operation (14.03.2019 15:42): the new one comes last.
        int oldest = 0;
        DM->runUnit([&] { // one transaction for the fixture
            for (int i = 0; i < 3 * PagedListModel::PageRows + 50; ++i)
                addCash(order12, ivanov, 1, 10 + i, 1, march(31 - i % 16, 23, i % 60));
            oldest = addCash(order12, ivanov, 1, 5, 1, march(14, 16, 0));
        });
        tab->findOperations();
        onCash = saveInPaymentWindow(add);
        if (!add)
            standOn(oldest);
        QSignalSpy reads(tab->cashList, &PagedList::countKnown);
        add ? tab->addOperation() : tab->editOperation();
        tab->waitForList();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(reads.count(), 1);
        const int saved = add ? DM->scalar("select KOD from KASSA where KODKL=:K", {{"K", petrova}}).toInt() : oldest;
        QCOMPARE(tab->cashList->currentKey().toInt(), saved);
        QCOMPARE(tab->cashList->currentValue("PRIM").toString(), QString("после сохранения"));
        QCOMPARE(tab->cashGrid->currentIndex().row(), tab->KassaModel->rowCount() - 1);
        QVERIFY(tab->cashGrid->currentIndex().row() > PagedListModel::PageRows);
    }

    // A header click sorts by the date or the amount (first ascending, then descending): every row comes once, in the
    // order of the value and then the key, across pages whose boundaries fall inside runs of equal values; the
    // export walks the same order. A column no index serves keeps the order and says so.
    void headerSort_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("clicks");
        QTest::newRow("Дата, ascending") << 0 << 1;
        QTest::newRow("Дата, descending") << 0 << 2;
        QTest::newRow("Сумма, ascending") << 4 << 1;
        QTest::newRow("Сумма, descending") << 4 << 2;
        QTest::newRow("Статья: not sorted") << 1 << 1;
        QTest::newRow("Назначение: not sorted") << 2 << 1;
        QTest::newRow("Клиент: not sorted") << 3 << 1;
        QTest::newRow("Примечание: not sorted") << 5 << 1;
    }
    void headerSort()
    {
        QFETCH(int, column);
        QFETCH(int, clicks);
        // Three moments and five amounts (and no amount at all) for 250 rows: long runs of equal values.
        const QDateTime moments[] = {march(3, 9, 0), march(7, 12, 30), march(20, 18, 0)};
        const QVariant amounts[] = {100.0, -50.0, 0.0, 100.5, 7.0, QVariant()};
        DM->runUnit([&] { // one transaction for the fixture
            for (int i = 0; i < 250; ++i) {
                const int kod = addCash(order12, ivanov, 1, 1, 1, moments[(i * 7) % 3]);
                DM->exec("update KASSA set SUMMA=:S where KOD=:K", {{"S", amounts[(i * 5) % 6]}, {"K", kod}});
            }
        });
        tab->findOperations();
        const QList<int> before = listedKeys();
        const QString field = tab->KassaModel->columns()[column].field.toUpper();
        const bool sortable = field == "DAT" || field == "SUMMA";
        bool sorted = false;
        for (int c = 0; c < clicks; ++c)
            sorted = tab->cashList->sortBy(column);
        QCOMPARE(sorted, sortable);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        if (!sortable) {
            QCOMPARE(tab->sortStatus->text(), PagedList::UnsortableHint);
            QCOMPARE(listedKeys(), before);
            // A column that sorts: the list is read again and the hint goes.
            QVERIFY(tab->cashList->sortBy(4));
            QCOMPARE(tab->sortStatus->text(), QString());
            return;
        }
        // The order expected: the value (no value first ascending, last descending), then the key, that direction.
        struct Row {
            QVariant value;
            int kod;
        };
        QList<Row> rows;
        for (const QVariantList &r : DM->select(QStringLiteral("select %1, KOD from KASSA").arg(field)))
            rows.append({r[0], r[1].toInt()});
        const bool descending = clicks == 2;
        std::sort(rows.begin(), rows.end(), [descending](const Row &a, const Row &b) {
            const auto less = [](const Row &x, const Row &y) {
                if (x.value.isNull() != y.value.isNull())
                    return x.value.isNull();
                if (!x.value.isNull() && QVariant::compare(x.value, y.value) != QPartialOrdering::Equivalent)
                    return QVariant::compare(x.value, y.value) == QPartialOrdering::Less;
                return x.kod < y.kod;
            };
            return descending ? less(b, a) : less(a, b);
        });
        QList<int> expected;
        for (const Row &r : rows)
            expected << r.kod;
        QCOMPARE(listedKeys(), expected);
        QList<int> walked;
        KeysetWalk walk(DM->Kassa, tab->cashList->query(), 70);
        while (walk.nextPage())
            for (int r = 0; r < walk.rows(); ++r)
                walked << walk.value(r, "KOD").toInt();
        QCOMPARE(walked, expected);
    }

    void cashDocumentOnEmptyList()
    {
        copyShippedTemplates();
        tab->findOperations();
        tab->printDocument(cashdoc::CashOrderEntry);
        QVERIFY(rec->entries.isEmpty());
        QVERIFY(shown.isEmpty());
    }
};

QTEST_MAIN(TstKassaTab)
#include "tst_kassatab.moc"
