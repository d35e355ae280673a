// The order operations of the orders tab: opening the order editor for a new or the selected order (the list
// stands on the saved order), deleting an order (its questions first, then one unit with its lines,
// services and cash rows, the counters and the client's accumulated discount), archiving and restoring (the
// button's caption and question follow the selected order; only ARCH changes), the warning before deleting an order
// open on another workstation, and the orders right.
#include "app/logpas.h"
#include "app/main.h"
#include "core/clock.h"
#include "core/config.h"
#include "data/ordersave.h"
#include "data/skidka.h"
#include "orders/counter.h"
#include "orders/kassatab.h"
#include "orders/oplata.h"
#include "orders/zakaz.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"
#include "ui/pagedmodel.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QToolButton>
#include <QtTest>

namespace {
const QString kAttention = QStringLiteral("Внимание");
const QString kNoRight = QStringLiteral("Недостаточно прав для совершения данной операции!");
const QString kDeleteQuestion = QStringLiteral("Вы действительно хотите удалить заказ?");
const QString kStatusQuestion = QStringLiteral("Изменить статус товаров заказа на 'В НАЛИЧИИ'?\r\n\r\nЗарезервированные "
                                               "ранее товары снова получат статус 'В РЕЗЕРВЕ'.");
const QString kArchiveQuestion = QStringLiteral("Вы действительно хотите убрать заказ в архив?");
const QString kRestoreQuestion = QStringLiteral("Вы действительно хотите достать заказ из архива?");
const QString kArchiveCaption = QStringLiteral("Убрать в архив");
const QString kRestoreCaption = QStringLiteral("Достать из архива");
} // namespace

class TstOrderOps : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<TMain> m;
    MessageRecorder *rec = nullptr;
    QDateTime now;
    // The fixture: the orders by number, the client with an accumulative discount, two goods items.
    QHash<int, int> order; // NUM -> KOD
    int ivan = 0, petr = 0, reservedTov = 0, freeTov = 0;

    int addClient(const QString &name, int skid, double skidVal)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, MOBTEL, SKID, SKIDVAL, BLACKLIST) values (:K, :N, '555', :S, :V, 0)",
                 {{"K", k}, {"N", name}, {"S", skid}, {"V", skidVal}});
        return k;
    }
    // An item whose stored counters and state are stale on purpose: deleting recomputes the counters.
    int addGoods(const QString &name)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
                 "SPISANCOUNT, PRODANCOUNT) values (:K, :N, :B, 2, 5, 9, 9, 0, 0, 9)",
                 {{"K", k}, {"N", name}, {"B", QString::number(k)}});
        return k;
    }
    int addOrder(int num, int klient, int arch = 0)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, PEROT, PERDO, KLKOD, SUMITOG, SUMOST, ZALDENSOST, "
                 "ZALDOCSOST, ZAL, ZALPRIM, ZALSUM) values (:K, :NUM, 2, :A, :DAT, :PEROT, :PERDO, :KL, 20000, 0, 1, "
                 "0, 'Паспорт', 'серия 1', 100)",
                 {{"K", k}, {"NUM", num}, {"A", arch}, {"DAT", now.addDays(-num)}, {"PEROT", now.addDays(-1)},
                  {"PERDO", now.addDays(1)}, {"KL", klient}});
        order.insert(num, k);
        return k;
    }
    void addLine(int kodZak, int kodTov, int tip, int count, const QDateTime &perot)
    {
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT, SUMITOG) values (:K, :Z, :T, "
                 ":TIP, :P, :P2, :C, 1000)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", kodZak}, {"T", kodTov}, {"TIP", tip}, {"P", perot},
                  {"P2", perot.addDays(2)}, {"C", count}});
    }
    void addService(int kodZak)
    {
        DM->exec("insert into ZAKUSL (KOD, KODZAK, DAT, SUMUSL, SKID, SUMITOG, CENA, KOL) values (:K, :Z, :D, 500, 0, "
                 "500, 500, 1)",
                 {{"K", DM->NewKod2("ZAKUSL_ID")}, {"Z", kodZak}, {"D", now}});
    }
    void addCash(int kodZak, int klient, int tip, double summa)
    {
        DM->exec("insert into KASSA (KOD, KODZAK, KODKL, TIP, PR, NAL, DAT, SUMMA, PRIM) values (:K, :Z, :KL, :T, 1, "
                 "1, :D, :S, '')",
                 {{"K", DM->NewKod2("KASSA_ID")}, {"Z", kodZak}, {"KL", klient}, {"T", tip}, {"D", now}, {"S", summa}});
    }

    int rows(const char *table, int kodZak)
    {
        return DM->scalar(QStringLiteral("select count(*) from %1 where %2=:K")
                              .arg(QLatin1String(table), QLatin1String(qstrcmp(table, "ZAKAZ") == 0 ? "KOD" : "KODZAK")),
                          {{"K", kodZak}})
            .toInt();
    }
    QList<int> tovRow(int kodTov)
    {
        QList<int> out;
        for (const QVariant &v :
             DM->select("select DOST, RESERVCOUNT, PROCATCOUNT, PRODANCOUNT from TOV where KOD=:K", {{"K", kodTov}})
                 .value(0))
            out << v.toInt();
        return out;
    }
    QVariantList orderRow(int kodZak)
    {
        return DM->select("select * from ZAKAZ where KOD=:K", {{"K", kodZak}}).value(0);
    }
    int selectedNum() { return m->ordersGrid->currentValue("NUM").toInt(); }
    bool listed(int num)
    {
        for (int r = 0; r < m->ZakazModel->rowCount(); ++r)
            if (m->ZakazModel->value(r, "NUM").toInt() == num)
                return true;
        return false;
    }
    // Selects the order in the grid, as the operator's click does.
    void select(int num)
    {
        for (int r = 0; r < m->ordersGrid->model()->rowCount(); ++r)
            if (m->ZakazModel->value(r, "NUM").toInt() == num) {
                m->ordersGrid->setCurrentIndex(m->ordersGrid->model()->index(r, 0));
                QCOMPARE(selectedNum(), num);
                return;
            }
        QFAIL(qPrintable(QString("order %1 is not listed").arg(num)));
    }
    void showArchived(bool shown)
    {
        m->archivedCheck->setChecked(shown);
        m->findButton->click();
    }
    int liveLocks(int kodZak)
    {
        return DM->scalar("select count(*) from LOCKTAB where ZAKID=:K", {{"K", kodZak}}).toInt();
    }
    QList<Messages::Kind> errorsShown()
    {
        QList<Messages::Kind> out;
        for (const auto &e : rec->entries)
            if (e.kind == Messages::Kind::Error)
                out << e.kind;
        return out;
    }
    QList<QPair<Messages::Kind, QString>> shown()
    {
        QList<QPair<Messages::Kind, QString>> out;
        for (const auto &e : rec->entries)
            out.append({e.kind, e.text});
        return out;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "ZAKAZ", "LOCKTAB", "SKID"})
            DM->exec(QString("delete from %1").arg(t));
        now = QDateTime(QDate::currentDate(), QTime(12, 0));
        Clock::setNow(now);
        order.clear();
        DM->exec("insert into SKID (KOD, OTS, DOS, PROC) values (1, 0, 10000, 0)");
        DM->exec("insert into SKID (KOD, OTS, DOS, PROC) values (2, 10000, 1000000, 5)");
        ivan = addClient("Иванов Иван", 1, 5); // accumulative: 12500 paid gives 5 %
        petr = addClient("Петров Пётр", 0, 3);
        reservedTov = addGoods("Велосипед");
        freeTov = addGoods("Палатка");
        // Order 1: on hire and sold lines, a service, a payment and a deposit received.
        const int o1 = addOrder(1, ivan);
        addLine(o1, reservedTov, 2, 2, now.addDays(-1));
        addLine(o1, freeTov, 4, 1, now.addDays(-1));
        addService(o1);
        addCash(o1, ivan, 1, 12000);
        addCash(o1, ivan, 2, 3000);
        // Order 2 reserves the first item from next week.
        const int o2 = addOrder(2, ivan);
        addLine(o2, reservedTov, 1, 1, now.addDays(7));
        addCash(o2, ivan, 1, 500);
        // Order 3 of another client; order 4 archived.
        addLine(addOrder(3, petr), freeTov, 3, 1, now.addDays(-3));
        addLine(addOrder(4, petr, 1), freeTov, 3, 1, now.addDays(-5));
        db->disconnect();
        QVERIFY(config::writeLines(db->dir() + "Connection", config::Connection{"local", "", "LocalPath"}.toLines()));
        rec = new MessageRecorder;
        ModalRunner::setHandler([](QDialog *d) {
            auto *lp = qobject_cast<TLogPas *>(d);
            lp->loginButton->click(); // the default administrator's fields are filled in
            return lp->result();
        });
        m = std::make_unique<TMain>(db->dir());
        QVERIFY(m->FormShow());
        // The cash tab reads its list once shown; the orders tab stays current.
        m->show();
        const int ordersTab = m->tabs->currentIndex();
        m->tabs->setCurrentWidget(m->cashTab);
        m->tabs->setCurrentIndex(ordersTab);
        // As the program installs it at start.
        payments::setSkidRefresh([](int klKod) { skidka::SkidRefresh(klKod); });
        rec->clear();
        QCOMPARE(selectedNum(), 1);
    }
    void cleanup()
    {
        payments::setSkidRefresh({});
        Clock::setNow({});
        m.reset();
        delete rec;
        rec = nullptr;
        ModalRunner::setHandler({});
        db.reset();
    }

    // "Удалить": both questions first; OK deletes the order with its lines, services and cash rows in one unit,
    // recomputes its items' counters and the client's discount, and the list stands on the next order. The goods
    // status answer decides DOST: an item another order reserves from next week "В резерве", one held by nobody
    // "В наличии"; declined, DOST stays. Cancel on the first question changes nothing.
    void deleteOrder_data()
    {
        QTest::addColumn<int>("num");             // the order deleted
        QTest::addColumn<QList<bool>>("answers"); // delete, goods status
        QTest::addColumn<QList<int>>("reserved"); // DOST and the three counters of the reserved item afterwards
        QTest::addColumn<QList<int>>("free");
        QTest::addColumn<int>("next");            // the order the list stands on afterwards
        // Left after deleting order 1: the reserved item on order 2's reservation, the free one on returned lines.
        QTest::newRow("status reset") << 1 << QList<bool>{true, true} << QList<int>{1, 1, 0, 0}
                                      << QList<int>{0, 0, 0, 0} << 2;
        QTest::newRow("status kept") << 1 << QList<bool>{true, false} << QList<int>{2, 1, 0, 0}
                                     << QList<int>{2, 0, 0, 0} << 2;
        QTest::newRow("cancelled") << 1 << QList<bool>{false} << QList<int>{2, 9, 9, 9} << QList<int>{2, 9, 9, 9}
                                   << 1;
        // Order 3 holds only the free item, which keeps order 1's sale; the reserved item is not touched.
        QTest::newRow("the last row: the one before") << 3 << QList<bool>{true, false} << QList<int>{2, 9, 9, 9}
                                                      << QList<int>{2, 0, 0, 1} << 2;
    }
    void deleteOrder()
    {
        QFETCH(int, num);
        QFETCH(QList<bool>, answers);
        QFETCH(QList<int>, reserved);
        QFETCH(QList<int>, free);
        QFETCH(int, next);
        const int kod = order.value(num);
        const bool confirmed = answers.first();
        select(num);
        const auto cashListed = [&] {
            const PagedListModel *cash = m->kassaTab->KassaModel;
            for (int r = 0; r < cash->rowCount(); ++r)
                if (cash->value(r, "KODZAK").toInt() == kod)
                    return true;
            return false;
        };
        QCOMPARE(cashListed(), num == 1);
        const QVariant skidBefore = DM->scalar("select SKIDVAL from KLIENT where KOD=:K", {{"K", ivan}});

        rec->answers = answers;
        m->deleteOrderButton->click();

        QList<QPair<Messages::Kind, QString>> expected{{Messages::Kind::Question, kDeleteQuestion}};
        if (confirmed)
            expected.append({Messages::Kind::Question, kStatusQuestion});
        QCOMPARE(shown(), expected);
        for (const auto &e : rec->entries)
            QCOMPARE(e.caption, kAttention);
        if (confirmed)
            for (const char *t : {"ZAKAZ", "ZAKTOV", "ZAKUSL", "KASSA"})
                QCOMPARE(rows(t, kod), 0);
        else
            QCOMPARE(rows("ZAKAZ", kod), 1);
        QCOMPARE(tovRow(reservedTov), reserved);
        QCOMPARE(tovRow(freeTov), free);
        // The list and the cash tab show how things are now.
        QCOMPARE(listed(num), !confirmed);
        QCOMPARE(selectedNum(), next);
        QCOMPARE(cashListed(), num == 1 && !confirmed);
        // Order 1's payments no longer count for its client: 500 paid is below the 5 % tier.
        const double skidAfter = DM->scalar("select SKIDVAL from KLIENT where KOD=:K", {{"K", ivan}}).toDouble();
        QCOMPARE(skidAfter, confirmed && num == 1 ? 0.0 : skidBefore.toDouble());
        QCOMPARE(DM->scalar("select SKIDVAL from KLIENT where KOD=:K", {{"K", petr}}).toDouble(), 3.0);
        // Other orders keep their rows.
        QCOMPARE(rows("ZAKTOV", order.value(2)), 1);
        QCOMPARE(rows("KASSA", order.value(2)), 1);
    }

    // "Редактировать", Enter or a double click open the selected order in the editor under the open-order lock; the
    // lock goes when the editor closes; after a save the list, read again, stands on the order.
    void editOrder_data()
    {
        QTest::addColumn<bool>("byButton"); // the button, else Enter / double click on the grid
        QTest::addColumn<bool>("save");
        QTest::newRow("button, saved") << true << true;
        QTest::newRow("grid, cancelled") << false << false;
    }
    void editOrder()
    {
        QFETCH(bool, byButton);
        QFETCH(bool, save);
        const int kod = order.value(2);
        select(2);
        Session::setRight("ZZ", 1);
        int opened = 0, locksWhileOpen = -1;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *w = qobject_cast<TZakaz *>(d);
            if (!w)
                return int(QDialog::Rejected);
            ++opened;
            locksWhileOpen = liveLocks(w->order.header.KOD);
            // Meanwhile another workstation adds the newest order: the rows below it move down.
            addLine(addOrder(0, petr), freeTov, 3, 1, now.addDays(-3));
            if (w->order.header.KOD != kod || !save)
                return int(QDialog::Rejected);
            w->itemDepositEdit->setText("Права");
            w->saveOrder();
            return w->result();
        });
        if (byButton)
            m->editOrderButton->click();
        else
            emit m->ordersGrid->openRow();
        QCOMPARE(opened, 1);
        QCOMPARE(locksWhileOpen, 1);
        QCOMPARE(liveLocks(kod), 0);
        QCOMPARE(errorsShown(), QList<Messages::Kind>{});
        QCOMPARE(DM->scalar("select ZAL from ZAKAZ where KOD=:K", {{"K", kod}}).toString(),
                 save ? QString("Права") : QString("Паспорт"));
        if (save)
            QVERIFY(listed(0)); // the list was read again
        QCOMPARE(selectedNum(), 2);
        QCOMPARE(m->ordersGrid->currentValue("ZALDOCPODR").toString(), save ? QString("Права серия 1") : QString("Паспорт серия 1"));
    }

    // "Добавить" needs the orders right; a saved new order is listed and the list stands on it.
    void addOrder_data()
    {
        QTest::addColumn<bool>("right");
        QTest::newRow("saved") << true;
        QTest::newRow("without the right") << false;
    }
    void addOrder()
    {
        QFETCH(bool, right);
        Session::setRight("ZZ", right ? 1 : 0);
        select(3); // the new order is listed first, above the selected row
        int opened = 0, num = 0;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *w = qobject_cast<TZakaz *>(d);
            if (!w)
                return int(QDialog::Rejected);
            ++opened;
            if (!w->INS)
                return int(QDialog::Rejected); // not a new order: nothing saved, the test fails below
            num = w->order.header.NUM;
            w->order.KLNT.Kod = petr;
            rental::TTovar line;
            line.KODTOV = freeTov;
            line.TIP = 1;
            line.PEROT = now.addDays(1);
            line.PERDO = now.addDays(2);
            line.SUMPROK = line.SUMITOG = 100;
            w->order.order.goods << line;
            w->CalcSum();
            w->saveOrder();
            return w->result();
        });
        m->addOrderButton->click();
        if (!right) {
            QCOMPARE(opened, 0);
            QCOMPARE(rec->texts(), QStringList{kNoRight});
            QCOMPARE(selectedNum(), 3);
            return;
        }
        QCOMPARE(opened, 1);
        QCOMPARE(errorsShown(), QList<Messages::Kind>{});
        QCOMPARE(DM->scalar("select count(*) from ZAKAZ where NUM=:N and KLKOD=:K", {{"N", num}, {"K", petr}}).toInt(), 1);
        QVERIFY(listed(num));
        QCOMPARE(selectedNum(), num);
    }

    // Without the orders right "Удалить" and the archive button only say so: no question, nothing changes. With an
    // empty list they do nothing.
    void refusedOrNothingToActOn_data()
    {
        QTest::addColumn<bool>("archive"); // the archive button, else "Удалить"
        QTest::addColumn<bool>("right");
        QTest::addColumn<QStringList>("messages");
        QTest::newRow("delete without the right") << false << false << QStringList{kNoRight};
        QTest::newRow("archive without the right") << true << false << QStringList{kNoRight};
        QTest::newRow("delete, empty list") << false << true << QStringList{};
        QTest::newRow("archive, empty list") << true << true << QStringList{};
    }
    void refusedOrNothingToActOn()
    {
        QFETCH(bool, archive);
        QFETCH(bool, right);
        QFETCH(QStringList, messages);
        if (right) {
            m->orderNumberEdit->setText("999");
            m->findButton->click();
            QCOMPARE(m->ZakazModel->rowCount(), 0);
        } else {
            Session::setRight("ZZ", 0);
        }
        const QVariantList before = orderRow(order.value(1));
        rec->answers = {true, true, true};
        (archive ? m->archiveOrderButton : m->deleteOrderButton)->click();
        QCOMPARE(rec->texts(), messages);
        QCOMPARE(orderRow(order.value(1)), before);
        QCOMPARE(rows("ZAKTOV", order.value(1)), 2);
        QCOMPARE(rows("KASSA", order.value(1)), 2);
        QCOMPARE(tovRow(reservedTov), (QList<int>{2, 9, 9, 9}));
    }

    // The archive button follows the selected order: "Убрать в архив" archives a current order, "Достать из
    // архива" restores an archived one, each with its own question; only ARCH changes. Cancel changes nothing.
    void archiveAndRestore()
    {
        showArchived(true);
        select(4);
        QCOMPARE(m->archiveOrderButton->toolTip(), kRestoreCaption);
        QCOMPARE(m->archiveOrderButton->accessibleName(), kRestoreCaption);
        select(1);
        QCOMPARE(m->archiveOrderButton->toolTip(), kArchiveCaption);

        const int kod = order.value(1);
        const QVariantList stored = orderRow(kod);
        DataSet table(DM, "ZakazTable"); // the columns of orderRow
        table.SelectSQL = "select * from ZAKAZ where KOD=:K";
        table.setParam("K", kod);
        table.open();
        const int arch = table.fieldIndex("ARCH");
        QVERIFY(arch >= 0);

        rec->answers = {false};
        m->archiveOrderButton->click();
        QCOMPARE(rec->texts(), QStringList{kArchiveQuestion});
        QCOMPARE(orderRow(kod), stored);

        rec->clear();
        rec->answers = {true};
        m->archiveOrderButton->click();
        QCOMPARE(rec->texts(), QStringList{kArchiveQuestion});
        QCOMPARE(rec->entries.first().caption, kAttention);
        QVariantList archived = stored;
        archived[arch] = 1;
        QCOMPARE(orderRow(kod), archived);
        // Still listed with the archived orders, still selected, now to be restored.
        QCOMPARE(selectedNum(), 1);
        QCOMPARE(m->ordersGrid->currentValue("ARCH").toInt(), 1);
        QCOMPARE(m->archiveOrderButton->toolTip(), kRestoreCaption);

        rec->clear();
        rec->answers = {true};
        m->archiveOrderButton->click();
        QCOMPARE(rec->texts(), QStringList{kRestoreQuestion});
        QCOMPARE(orderRow(kod), stored);
        QCOMPARE(m->archiveOrderButton->toolTip(), kArchiveCaption);
        QCOMPARE(rows("ZAKTOV", kod), 2);
        QCOMPARE(rows("KASSA", kod), 2);
    }

    // With the archived orders hidden, an archived order leaves the list and the list stands on the next one.
    void archivedLeavesTheList()
    {
        select(2);
        rec->answers = {true};
        m->archiveOrderButton->click();
        QCOMPARE(rec->texts(), QStringList{kArchiveQuestion});
        QCOMPARE(DM->scalar("select ARCH from ZAKAZ where KOD=:K", {{"K", order.value(2)}}).toInt(), 1);
        QVERIFY(!listed(2));
        QCOMPARE(selectedNum(), 3);
        QCOMPARE(m->archiveOrderButton->toolTip(), kArchiveCaption);
        // With nothing listed the caption follows the filter.
        m->orderNumberEdit->setText("999");
        showArchived(true);
        QCOMPARE(m->ZakazModel->rowCount(), 0);
        QCOMPARE(m->archiveOrderButton->toolTip(), kRestoreCaption);
        showArchived(false);
        QCOMPARE(m->archiveOrderButton->toolTip(), kArchiveCaption);
    }

    // An order open in another workstation's editor: the lock warning comes first; Cancel stops before any other
    // question, OK goes on to the delete's questions.
    void deleteWarnsWhenOpenElsewhere_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("cancel at the warning") << QList<bool>{false} << QStringList{ordersave::LockWarningText} << false;
        QTest::newRow("go on and delete") << QList<bool>{true, true, false}
                                          << QStringList{ordersave::LockWarningText, kDeleteQuestion, kStatusQuestion}
                                          << true;
    }
    void deleteWarnsWhenOpenElsewhere()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(QStringList, asked);
        QFETCH(bool, deleted);
        TDM other; // the other workstation
        other.Connect(db->path(), TestDb::user(), TestDb::password());
        const int kod = order.value(1);
        const ordersave::OpenLock lock = ordersave::takeLock(kod, false, other);
        QCOMPARE(lock.state, ordersave::OpenLock::State::Taken);

        select(1);
        rec->answers = answers;
        m->deleteOrderButton->click();
        QCOMPARE(rec->texts(), asked);
        QCOMPARE(rec->entries.first().caption, kAttention);
        QCOMPARE(rows("ZAKAZ", kod), deleted ? 0 : 1);
        QCOMPARE(rows("ZAKTOV", kod), deleted ? 0 : 2);

        // Not open elsewhere any more: no warning.
        ordersave::releaseLock(lock.kod, other);
        if (!deleted) {
            rec->clear();
            rec->answers = {false};
            m->deleteOrderButton->click();
            QCOMPARE(rec->texts(), QStringList{kDeleteQuestion});
        }
    }

    // The counter from the orders list: "Возврат" on the order under the cursor opens the return of its units on
    // hire, holding the order's lock while open; a scanned unit opens its order's hand-out when it is reserved; a
    // code of nothing reserved or on hire is said in the status bar and opens nothing.
    void counterFromTheList()
    {
        QString opened;
        int locksWhileOpen = -1;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *c = qobject_cast<TCounter *>(d);
            if (!c)
                return int(QDialog::Rejected);
            opened = c->objectName() + ":" + QString::number(c->model().loaded().header.NUM);
            locksWhileOpen = liveLocks(c->model().loaded().header.KOD);
            c->moveAll();
            c->acceptButton->click();
            return c->result();
        });
        DM->exec("delete from ZAKUSL"); // the fixture's service line names no service, which a save refuses
        select(1);
        m->returnButton->click();
        QCOMPARE(opened, QString("TCounterReturn:1"));
        // Everything came back with a deposit held: the clerk is asked to settle it (answered "Нет" here).
        QCOMPARE(rec->texts().size(), 1);
        QVERIFY2(rec->texts().first().startsWith("Весь товар возвращён."), qPrintable(rec->texts().first()));
        rec->clear();
        QCOMPARE(locksWhileOpen, 1);
        QCOMPARE(liveLocks(order[1]), 0);
        QCOMPARE(DM->scalar("select TIP from ZAKTOV where KODZAK=:Z and KODTOV=:T", {{"Z", order[1]}, {"T", reservedTov}})
                     .toInt(),
                 3);

        opened.clear();
        m->counterScanEdit->setText(QString::number(reservedTov));
        QTest::keyClick(m->counterScanEdit, Qt::Key_Return);
        QCOMPARE(opened, QString("TCounterHandOut:2"));
        QCOMPARE(DM->scalar("select TIP from ZAKTOV where KODZAK=:Z", {{"Z", order[2]}}).toInt(), 2);
        QVERIFY(m->counterScanEdit->text().isEmpty());

        opened.clear();
        m->counterScanEdit->setText("NO-SUCH-CODE");
        QTest::keyClick(m->counterScanEdit, Qt::Key_Return);
        QVERIFY(opened.isEmpty());
        QVERIFY2(m->statusBar()->currentMessage().contains("NO-SUCH-CODE"), qPrintable(m->statusBar()->currentMessage()));
        QCOMPARE(rec->entries.size(), 0);
    }
};

QTEST_MAIN(TstOrderOps)
#include "tst_orderops.moc"
