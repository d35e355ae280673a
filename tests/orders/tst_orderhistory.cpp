// The order's history in the windows: the editor's "История" tab (newest first, exported like every list), the
// difference window of a save that meets another workstation's change of the same field, the payments taken outside
// the editor (cash tab, debt report) on record, and the deleted orders' history by number.
#include "core/clock.h"
#include "core/session.h"
#include "data/history.h"
#include "data/ordersave.h"
#include "orders/cashentry.h"
#include "orders/orderdiff.h"
#include "orders/orderhistory.h"
#include "orders/zakaz.h"
#include "recorder.h"
#include "shoprows.h"
#include "testdb.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QToolButton>
#include <QtTest>

using ordersave::EditedOrder;

namespace {

const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));

} // namespace

class TstOrderHistory : public QObject {
    Q_OBJECT

    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    QList<QUrl> shown;
    std::function<int(QDialog *)> onDialog;

    int storedOrder()
    {
        return shoprows::storedOrder(*DM, {.client = QStringLiteral("Петров"), .units = 10, .from = kNow});
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(kNow);
        Session::logIn({3, QStringLiteral("Кассир"), QStringLiteral("kassir")}, TPRAVA());
        Session::setRight("ZZ", 1);
        Session::setRight("SK", 2);
        Session::setProgramDir(db->dir());
        rec = std::make_unique<MessageRecorder>();
        shown.clear();
        onDialog = [](QDialog *d) { return d->result(); };
        ModalRunner::setHandler([this](QDialog *d) { return onDialog(d); });
        Desktop::setHandler([this](const QUrl &u) {
            shown << u;
            return true;
        });
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        Session::clear();
        Clock::setNow({});
        db.reset();
    }

    // The tab lists the order's records newest first, with accessible names, and exports them.
    void editorHistoryTab()
    {
        const int kod = storedOrder();
        Clock::setNow(kNow.addSecs(60));
        ordersave::setArchived(kod, true);
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        QCOMPARE(w.tabs->tabText(w.tabs->indexOf(w.historyView)), QStringLiteral("История"));
        w.tabs->setCurrentWidget(w.historyView);
        QTableView *grid = w.historyView->historyGrid;
        QCOMPARE(grid->model()->rowCount(), 2);
        QCOMPARE(grid->model()->index(0, 3).data().toString(), history::kindText(history::Kind::Archived));
        QCOMPARE(grid->model()->index(1, 3).data().toString(), history::kindText(history::Kind::Created));
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("kassir"));
        QCOMPARE(grid->model()->index(0, 0).data().toString(), QStringLiteral("10.06.2025 12:01:00"));
        QCOMPARE(grid->accessibleName(), QStringLiteral("История"));
        QCOMPARE(w.historyView->exportButton->accessibleName(), QStringLiteral("Вывод отчёта"));

        w.historyView->exportButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(shown.size(), 1);
        QVERIFY(QFileInfo(shown[0].toLocalFile()).size() > 0);
        QVERIFY(shown[0].toLocalFile().endsWith(".xlsx"));
    }

    // A thousand records open in the tab at once.
    void thousandRecords()
    {
        const int kod = storedOrder();
        DM->runUnit([&] {
            for (int i = 0; i < 999; ++i)
                history::recordOrder(*DM, kod, 1, history::Kind::Printed, QStringLiteral("Бланк %1").arg(i));
        });
        HistoryView view;
        view.showOrder(kod, QStringLiteral("История"));
        QCOMPARE(view.records().size(), 1000);
        QCOMPARE(view.historyGrid->model()->rowCount(), 1000);
    }

    // The editor's save meets the other workstation's change of the same field: the difference window shows the
    // field side by side, the clerk keeps theirs, and that is what is stored; the editor's other change goes in.
    void differenceWindowChoosesTheirs()
    {
        const int kod = storedOrder();
        TDM other;
        other.Connect(db->path(), TestDb::user(), TestDb::password());
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        {
            Workstation ws(other);
            EditedOrder o = ordersave::load(kod);
            o.header.ZALPRIM = QStringLiteral("их примечание");
            ordersave::save(o);
        }
        QStringList rows, names;
        onDialog = [&](QDialog *d) {
            auto *diff = qobject_cast<TOrderDiff *>(d);
            if (!diff)
                return d->result();
            names << diff->differencesGrid->accessibleName();
            for (int r = 0; r < diff->differencesGrid->rowCount(); ++r) {
                QStringList cells;
                for (int c = 0; c < 5; ++c)
                    cells << diff->differencesGrid->item(r, c)->text();
                rows << cells.join(" | ");
                if (auto *box = qobject_cast<QComboBox *>(diff->differencesGrid->cellWidget(r, 5)))
                    names << box->accessibleName();
            }
            diff->keepMine(0, false);
            diff->saveButton->click();
            return d->result();
        };
        w.itemDepositNoteEdit->setText(QStringLiteral("моё примечание"));
        w.itemDepositEdit->setText(QStringLiteral("паспорт"));
        w.saveButton->click();
        QCOMPARE(rows, QStringList{QStringLiteral("Заказ | Примечание к залогу |  | их примечание | моё примечание")});
        QCOMPARE(names, (QStringList{QStringLiteral("Различия"), QStringLiteral("Сохранить: Заказ, Примечание к залогу")}));
        QVERIFY(w.saved());
        const EditedOrder stored = ordersave::load(kod);
        QCOMPARE(stored.header.ZALPRIM, QStringLiteral("их примечание"));
        QCOMPARE(stored.header.ZAL, QStringLiteral("паспорт"));
    }

    // Giving the difference up leaves the order as the other workstation stored it and the editor open.
    void differenceWindowCancelled()
    {
        const int kod = storedOrder();
        TDM other;
        other.Connect(db->path(), TestDb::user(), TestDb::password());
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        {
            Workstation ws(other);
            EditedOrder o = ordersave::load(kod);
            o.header.ZALPRIM = QStringLiteral("их");
            ordersave::save(o);
        }
        onDialog = [](QDialog *d) {
            if (auto *diff = qobject_cast<TOrderDiff *>(d))
                diff->cancelButton->click();
            return d->result();
        };
        w.itemDepositNoteEdit->setText(QStringLiteral("моё"));
        w.saveButton->click();
        QVERIFY(!w.saved());
        QVERIFY2(rec->last().contains(QStringLiteral("Примечание к залогу")), qPrintable(rec->last()));
        QCOMPARE(ordersave::load(kod).header.ZALPRIM, QStringLiteral("их"));
    }

    // A payment taken outside the editor (the cash tab, the debt report) and its change are on the order's record.
    void paymentsOutsideTheEditor()
    {
        const int kod = storedOrder();
        CashEntry e;
        e.presetOrderPayment(kod);
        e.amount = 250;
        QVERIFY(e.saveDirect(250));
        auto h = history::orderHistory(*DM, kod);
        QCOMPARE(h.size(), 2);
        QCOMPARE(h[0].VID, int(history::Kind::PaymentAdded));
        QVERIFY2(h[0].WHAT.contains("250"), qPrintable(h[0].WHAT));

        CashEntry edit;
        edit.presetCashEdit(e.kassaKod());
        QVERIFY(edit.saveDirect(300));
        h = history::orderHistory(*DM, kod);
        QCOMPARE(h.size(), 3);
        QCOMPARE(h[0].VID, int(history::Kind::CashChanged));
    }

    // "История удалённых заказов": found by the number; a number with no deleted order says so.
    void deletedOrdersWindow()
    {
        const int kod = storedOrder();
        const int num = ordersave::load(kod).header.NUM;
        ordersave::deleteOrder(kod, false);
        TDeletedOrderHistory w;
        QCOMPARE(w.numberEdit->accessibleName(), QStringLiteral("№ заказа"));
        w.numberEdit->setText(QString::number(num + 100000));
        w.findButton->click();
        QCOMPARE(rec->last(), QStringLiteral("Удалённый заказ с таким номером не найден."));
        QCOMPARE(w.view->records().size(), 0);
        w.numberEdit->setText(QString::number(num));
        w.findButton->click();
        QCOMPARE(w.view->records().size(), 2);
        QCOMPARE(w.view->records().first().VID, int(history::Kind::Deleted));
    }
};

QTEST_MAIN(TstOrderHistory)
#include "tst_orderhistory.moc"
