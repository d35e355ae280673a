// The print window "Печать" and the goods receipt: the templates listed, the ticked ones filled for the order and
// shown in turn, a failing template that ends the run with its name, and the receipt of a sold line saved in
// Export/ under a safe name, from the order editor's goods grid as well.
#include "core/session.h"
#include "data/ordersave.h"
#include "documents/orderprint.h"
#include "orders/printzakaz.h"
#include "orders/zakaz.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

const QString kAllDone = QStringLiteral("Все готово!");
const QString kNotSold = QStringLiteral("Товарный чек можно распечатать только для товара, который продаётся.");

// Builds a path into the source tree's shipped Resources folder. The templates are copied from
// there into the temporary program folder on each init.
QString shipped(const QString &relative) { return QStringLiteral(VELMORA_SOURCE_DIR "/resources/Resources/") + relative; }

} // namespace

// Each test gets a fresh database and a temporary program folder holding copies of the templates.
// Handlers replace the desktop's file opening and the running of modal windows, so nothing is
// shown on screen.
class TstPrintZakaz : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<QTemporaryDir> programDir;
    QStringList opened;      // files the desktop was asked to open
    // The value the desktop handler returns. False stands for a machine with no application to
    // open the document.
    bool desktopOpens = true;
    // What the modal handler does with the print window once it is run. init resets it to
    // rejecting, so a test that leaves it alone closes the window unprinted.
    std::function<int(TfmPrintZakaz *)> onPrint;

    QString dir(const QString &relative) const { return programDir->path() + '/' + relative; }
    // A demo order with a goods line in this state.
    int demoOrder(int tip)
    {
        // Gives the smallest order code having a goods line of this type. With no such line the
        // query yields null, and toInt gives 0, which receiptFromOrderEditor checks against.
        return db->dm().scalar("select min(KODZAK) from ZAKTOV where TIP=:T", {{"T", tip}}).toInt();
    }
    // Ticks the named templates and presses "Вывод отчёта".
    std::function<int(TfmPrintZakaz *)> tickAndPrint(const QStringList &names)
    {
        // The names are captured by value, so the returned function still holds them when the
        // modal handler calls it later.
        return [names](TfmPrintZakaz *w) {
            // Only the matching items are ticked, and names with no listed template are ignored.
            // The rest keep their initial unchecked state.
            for (int i = 0; i < w->templatesList->count(); ++i)
                if (names.contains(w->templatesList->item(i)->text()))
                    w->templatesList->item(i)->setCheckState(Qt::Checked);
            w->printButton->click();
            // Returns the window's own result after the click. The tests expect Accepted even when
            // printing fails.
            return w->result();
        };
    }

private slots:
    void initTestCase() { QLocale::setDefault(QLocale::c()); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(programDir->isValid());
        // Tmp receives the filled order documents and Export the goods receipts. Resources/Заказы
        // holds the order templates.
        for (const char *sub : {"Resources/Заказы", "Export", "Tmp"})
            QVERIFY(QDir().mkpath(dir(QString::fromUtf8(sub))));
        for (const char *t : {"Заказы/Договор проката.docx", "Заказы/Бланк заказа.docx", "CheckPic.docx"})
            QVERIFY(QFile::copy(shipped(QString::fromUtf8(t)), dir(QStringLiteral("Resources/") + QString::fromUtf8(t))));
        // A word processor's lock file beside the templates.
        QVERIFY(QFile::copy(shipped(QStringLiteral("CheckPic.docx")), dir(QStringLiteral("Resources/Заказы/~$говор проката.docx"))));
        Session::setProgramDir(programDir->path() + '/');
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        desktopOpens = true;
        // Every file the code asks the desktop to open is recorded, in order, whether or not
        // opening is reported as successful.
        Desktop::setHandler([this](const QUrl &u) {
            opened << u.toLocalFile();
            return desktopOpens;
        });
        onPrint = [](TfmPrintZakaz *) { return int(QDialog::Rejected); };
        // Only the print window is handed to onPrint; any other modal window is rejected.
        ModalRunner::setHandler([this](QDialog *d) {
            if (auto *w = qobject_cast<TfmPrintZakaz *>(d))
                return onPrint(w);
            return int(QDialog::Rejected);
        });
    }
    void cleanup()
    {
        // The handlers capture this, so they are cleared before the members they touch go away.
        // The program folder is unset before its temporary directory is deleted.
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        rec.reset();
        Session::setProgramDir(QString());
        programDir.reset();
        db.reset();
    }

    // Only the two .docx files in Resources/Заказы are listed, without extension, and none is
    // ticked. The lock file and CheckPic.docx, which sits in Resources itself, do not appear.
    void listsTemplates()
    {
        QStringList listed;
        QList<Qt::CheckState> states;
        onPrint = [&](TfmPrintZakaz *w) {
            for (int i = 0; i < w->templatesList->count(); ++i) {
                listed << w->templatesList->item(i)->text();
                states << w->templatesList->item(i)->checkState();
            }
            return int(QDialog::Rejected);
        };
        TfmPrintZakaz::Execute(nullptr, demoOrder(2));
        QCOMPARE(listed, (QStringList{"Бланк заказа", "Договор проката"}));
        QCOMPARE(states, (QList<Qt::CheckState>{Qt::Unchecked, Qt::Unchecked}));
        QVERIFY(opened.isEmpty());
    }

    void printsTicked_data()
    {
        QTest::addColumn<QStringList>("ticked");
        QTest::newRow("both") << QStringList{"Бланк заказа", "Договор проката"};
        QTest::newRow("the contract") << QStringList{"Договор проката"};
        QTest::newRow("none") << QStringList{};
    }
    // The opened files follow the ticked order, one per template, at orderOutputPath(name, order
    // number) under Tmp/. With none ticked the run still ends with the single "Все готово!" and
    // opens nothing.
    void printsTicked()
    {
        QFETCH(QStringList, ticked);
        const int kod = demoOrder(2);
        const int num = db->dm().scalar("select NUM from ZAKAZ where KOD=:K", {{"K", kod}}).toInt();
        int result = -1;
        onPrint = [&](TfmPrintZakaz *w) { return result = tickAndPrint(ticked)(w); };
        TfmPrintZakaz::Execute(nullptr, kod);
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(rec->texts(), QStringList{kAllDone});
        QStringList expected;
        for (const QString &t : ticked)
            expected << orderprint::orderOutputPath(t, num);
        QCOMPARE(opened, expected);
        for (const QString &f : opened) {
            QVERIFY2(f.startsWith(dir(QStringLiteral("Tmp/"))), qPrintable(f));
            QVERIFY2(QFileInfo(f).size() > 0, qPrintable(f));
        }
    }

    // The broken names are chosen to fall at a set place in the list. "А сломанный" sorts before
    // "Бланк заказа", so nothing prints. "В сломанный" sorts between "Бланк заказа" and "Договор
    // проката", so only the blank prints.
    void failingTemplateEndsTheRun_data()
    {
        QTest::addColumn<QString>("broken");
        QTest::addColumn<QStringList>("printedBefore");
        QTest::newRow("first") << "А сломанный" << QStringList{};
        QTest::newRow("between the two") << "В сломанный" << QStringList{"Бланк заказа"};
    }
    void failingTemplateEndsTheRun()
    {
        QFETCH(QString, broken);
        QFETCH(QStringList, printedBefore);
        // A template whose bytes are not a document makes filling it fail.
        QFile f(dir(QStringLiteral("Resources/Заказы/") + broken + QStringLiteral(".docx")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("не документ");
        f.close();
        const int kod = demoOrder(2);
        const int num = db->dm().scalar("select NUM from ZAKAZ where KOD=:K", {{"K", kod}}).toInt();
        int result = -1;
        onPrint = [&](TfmPrintZakaz *w) {
            return result = tickAndPrint({"Бланк заказа", "Договор проката", broken})(w);
        };
        TfmPrintZakaz::Execute(nullptr, kod);
        QCOMPARE(result, int(QDialog::Accepted)); // the window closes
        // Exactly one message is recorded, an error naming the broken template in «». No "Все
        // готово!" follows it.
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QVERIFY2(rec->last().contains(QStringLiteral("«") + broken + QStringLiteral("»")), qPrintable(rec->last()));
        QStringList expected;
        for (const QString &t : printedBefore)
            expected << orderprint::orderOutputPath(t, num);
        QCOMPARE(opened, expected);
        // Templates after the broken one are never filled, so no contract file is left in Tmp/.
        QVERIFY(!QFile::exists(orderprint::orderOutputPath(QStringLiteral("Договор проката"), num)));
    }

    // The desktop refuses the first file, and the run stops there. The one message names both the
    // missing application and the template «Бланк заказа».
    void nothingToOpenWith()
    {
        desktopOpens = false;
        onPrint = tickAndPrint({"Бланк заказа", "Договор проката"});
        TfmPrintZakaz::Execute(nullptr, demoOrder(2));
        QCOMPARE(opened.size(), 1); // the run stops at the first
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains(NoDocxApplicationText()), qPrintable(rec->last()));
        QVERIFY2(rec->last().contains(QStringLiteral("«Бланк заказа»")), qPrintable(rec->last()));
    }

    void orderDeletedMeanwhile()
    {
        const int kod = demoOrder(2);
        // The order's rows are removed after the window has listed the templates but before
        // printing. Its goods, services and cash rows go before the order row itself.
        onPrint = [&](TfmPrintZakaz *w) {
            for (const char *t : {"delete from ZAKTOV where KODZAK=:K", "delete from ZAKUSL where KODZAK=:K",
                                  "delete from KASSA where KODZAK=:K", "delete from ZAKAZ where KOD=:K"})
                db->dm().exec(QString::fromLatin1(t), {{"K", kod}});
            return tickAndPrint({"Договор проката"})(w);
        };
        TfmPrintZakaz::Execute(nullptr, kod);
        QVERIFY(opened.isEmpty());
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains(QStringLiteral("Заказ не найден")), qPrintable(rec->last()));
    }

    // Types 1–3 are refused, and only a sold line (4) gets a receipt.
    void receipt_data()
    {
        QTest::addColumn<int>("tip");
        QTest::addColumn<bool>("printed");
        QTest::newRow("reserved") << 1 << false;
        QTest::newRow("on hire") << 2 << false;
        QTest::newRow("returned") << 3 << false;
        QTest::newRow("sold") << 4 << true;
    }
    void receipt()
    {
        QFETCH(int, tip);
        QFETCH(bool, printed);
        // Name "Чехол 1/2: синий" and barcode "20/01" give the file "Товарный чек_Чехол 1_2_
        // синий_20_01.docx". Each '/' and ':' becomes '_', and the parts are joined with '_'.
        const orderprint::Receipt r{QDate(2025, 3, 14), QStringLiteral("Иванов"), QStringLiteral("Чехол 1/2: синий"),
                                    QStringLiteral("20/01"), 1, 350};
        // Printed twice: the same file, overwritten.
        for (int i = 0; i < 2; ++i)
            TfmPrintZakaz::PrintGoodsReceipt(r, tip);
        const QStringList exported = QDir(dir(QStringLiteral("Export"))).entryList(QDir::Files);
        // A refused line shows the message once per attempt and writes and opens nothing.
        if (!printed) {
            QCOMPARE(rec->texts(), (QStringList{kNotSold, kNotSold}));
            QVERIFY(exported.isEmpty());
            QVERIFY(opened.isEmpty());
            return;
        }
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(exported, QStringList{QStringLiteral("Товарный чек_Чехол 1_2_ синий_20_01.docx")});
        const QString file = dir(QStringLiteral("Export/")) + exported.first();
        // Both prints open the same path, so the second overwrites the first rather than adding a
        // numbered copy.
        QCOMPARE(opened, (QStringList{file, file}));
    }

    // A plain file named Export stands where the folder should be. Saving the receipt then fails
    // with one error that names the file, and nothing is opened.
    void receiptExportUnwritable()
    {
        QVERIFY(QDir(dir(QStringLiteral("Export"))).removeRecursively());
        QFile blocker(dir(QStringLiteral("Export")));
        QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
        blocker.close();
        TfmPrintZakaz::PrintGoodsReceipt({QDate(2025, 3, 14), "Иванов", "Палатка", "1", 1, 10}, 4);
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QVERIFY2(rec->last().contains(QStringLiteral("Товарный чек_Палатка_1.docx")), qPrintable(rec->last()));
        QVERIFY(opened.isEmpty());
    }

    void receiptFromOrderEditor_data()
    {
        QTest::addColumn<int>("tip");
        QTest::newRow("sold line") << 4;
        QTest::newRow("line on hire") << 2;
    }
    void receiptFromOrderEditor()
    {
        QFETCH(int, tip);
        const int kod = demoOrder(tip);
        QVERIFY(kod > 0);
        TZakaz w;
        w.OpenOrder(ordersave::load(kod));
        int row = -1;
        // The last goods line of the wanted type is used, since the loop overwrites row on each
        // match.
        for (int i = 0; i < int(w.order.order.goods.size()); ++i)
            if (w.order.order.goods[i].TIP == tip)
                row = i;
        QVERIFY(row >= 0);
        // The receipt action works on the goods grid's current row, so the row is made current
        // before the action is triggered.
        w.goodsGrid->setCurrentCell(row, 0);
        const QList<QAction *> actions = w.goodsGridMenu->actions();
        QCOMPARE(actions.size(), 2);
        QCOMPARE(actions[0]->text(), QStringLiteral("Товарный чек"));
        QCOMPARE(actions[1]->text(), QStringLiteral("Товарный чек (PDF)"));
        actions[0]->trigger();
        const QStringList exported = QDir(dir(QStringLiteral("Export"))).entryList(QDir::Files);
        if (tip != 4) {
            QCOMPARE(rec->texts(), QStringList{kNotSold});
            QVERIFY(exported.isEmpty());
            return;
        }
        const rental::TTovar &line = w.order.order.goods[row];
        const ordersave::GoodsText t = w.order.goods.value(line.KODTOV);
        // Only the name and barcode are filled in, as the expected file name is built from these
        // two alone.
        const QString name = orderprint::receiptFileName({QDate(), QString(), t.NAZV, t.STRIHKOD, 0, 0});
        QCOMPARE(exported, QStringList{name});
        QCOMPARE(opened, QStringList{dir(QStringLiteral("Export/")) + name});
    }
};

QTEST_MAIN(TstPrintZakaz)
#include "tst_printzakaz.moc"
