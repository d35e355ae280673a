// The order contents view: the goods and service lines of an order, lines due back today underlined and overdue
// lines red (reserved and rented lines only), and the goods editor or service card opened from a line.
#include "catalogues/tovrec.h"
#include "catalogues/uslrec.h"
#include "core/clock.h"
#include "orders/infotovusl.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/modalrunner.h"

#include <QFont>
#include <QColor>
#include <QtTest>
#include <memory>

using Style = TfmInfoTovUsl;

namespace {
// A fixed moment, noon on one day; init hands it to Clock, and the goods style rows are built
// around it (18:00 the same day, midnight, the next day).
const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));
}

// Tests the goods line styling first as a static function given an explicit moment, then the view
// over one order with two goods lines and one service line, with every modal dialog intercepted by
// ModalRunner so no window waits for input.
class TstInfoTovUsl : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    // Collects the messages the code under test shows; tests that expect no message check that its
    // entries stay empty.
    std::unique_ptr<MessageRecorder> rec;
    QStringList opened; // class names of the dialogs opened, with the key they show
    // Keys that init sets for each test: the order, the rented goods, the returned goods and the
    // service.
    int zak = 0, tovA = 0, tovB = 0, usl = 0;

    // Inserts a goods row whose new key from NewKod2 also serves as its barcode, with two in stock
    // and one out on rent, and returns that key for the order lines.
    int addTov(const QString &name)
    {
        const int kod = db->dm().NewKod2("TOV_ID");
        db->dm().exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
                      "SPISANCOUNT, PRODANCOUNT, CENCH, CEND, CENP) values (:KOD, :N, :KOD, 0, 2, 0, 1, 0, 0, 0, 10, "
                      "100, 1000)",
                      {{"KOD", kod}, {"N", name}});
        return kod;
    }

private slots:
    // Each row asks about one column of one line at one moment. Tip 2 due at 18:00 seen at noon
    // underlines only the period columns; at 18:30 every column turns red, and the period columns
    // stay underlined. Reserved and due yesterday is red but not underlined. Due at today's
    // midnight seen at noon is both underlined and red. Tip 3 and 4 lines, and a line with no end,
    // get no style at all.
    void goodsLineStyle_data()
    {
        QTest::addColumn<int>("tip");
        QTest::addColumn<QDateTime>("perdo");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("underlined");
        QTest::addColumn<bool>("red");
        const QDateTime evening(kNow.date(), QTime(18, 0));
        const QDateTime lateEvening(kNow.date(), QTime(18, 30));
        const QDateTime midnight(kNow.date(), QTime(0, 0));
        const QDateTime tomorrow(kNow.date().addDays(1), QTime(0, 0));
        struct Row {
            const char *name;
            int tip;
            QDateTime perdo, now;
            int column;
            bool underlined, red;
        };
        const Row rows[] = {
            {"due at 18:00, noon: start", 2, evening, kNow, Style::PeriodFrom, true, false},
            {"due at 18:00, noon: end", 2, evening, kNow, Style::PeriodTo, true, false},
            {"due at 18:00, noon: name", 2, evening, kNow, Style::GoodsName, false, false},
            {"due at 18:00, 18:30: name", 2, evening, lateEvening, Style::GoodsName, false, true},
            {"due at 18:00, 18:30: end", 2, evening, lateEvening, Style::PeriodTo, true, true},
            {"reserved, due yesterday: sum", 1, kNow.addDays(-1), kNow, Style::GoodsSum, false, true},
            {"reserved, due yesterday: end", 1, kNow.addDays(-1), kNow, Style::PeriodTo, false, true},
            {"due at today's midnight: start", 2, midnight, kNow, Style::PeriodFrom, true, true},
            {"due at tomorrow's midnight: start", 2, tomorrow, kNow, Style::PeriodFrom, false, false},
            {"due at tomorrow's midnight: state", 2, tomorrow, kNow, Style::GoodsState, false, false},
            {"returned long ago: name", 3, kNow.addYears(-1), kNow, Style::GoodsName, false, false},
            {"returned, due today: end", 3, evening, kNow, Style::PeriodTo, false, false},
            {"sold long ago: state", 4, kNow.addYears(-1), kNow, Style::GoodsState, false, false},
            {"no end: end", 2, QDateTime(), kNow, Style::PeriodTo, false, false},
        };
        for (const Row &r : rows)
            QTest::newRow(r.name) << r.tip << r.perdo << r.now << r.column << r.underlined << r.red;
    }
    // A role the style leaves alone gives an invalid QVariant, which counts here as neither
    // underlined nor red; the last check forbids any foreground colour other than red.
    void goodsLineStyle()
    {
        QFETCH(int, tip);
        QFETCH(QDateTime, perdo);
        QFETCH(QDateTime, now);
        QFETCH(int, column);
        QFETCH(bool, underlined);
        QFETCH(bool, red);
        // The moment is passed in explicitly, so the data rows do not depend on what Clock holds.
        const QVariant font = Style::goodsLineStyle(tip, perdo, column, Qt::FontRole, now);
        const QVariant colour = Style::goodsLineStyle(tip, perdo, column, Qt::ForegroundRole, now);
        QCOMPARE(font.isValid() && font.value<QFont>().underline(), underlined);
        QCOMPARE(colour.isValid() && colour.value<QColor>() == QColor(Qt::red), red);
        QVERIFY(!colour.isValid() || red);
    }

    // Each test gets a fresh database and a clock set to kNow. The fixture is client, order 501
    // dated two days earlier, two goods lines rented since 40 days ago, and one service of 500.
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        Clock::setNow(kNow);
        TDM &dm = db->dm();
        const int kl = dm.NewKod2("KLIENT_ID");
        dm.exec("insert into KLIENT (KOD, NAME, SKID, SKIDVAL, BLACKLIST) values (:K, 'Иванов', 0, 0, 0)", {{"K", kl}});
        zak = dm.NewKod2("ZAKAZ_ID");
        dm.exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD, SUMITOG, SUMOST) values (:K, 501, 2, 0, :D, :KL, "
                "0, 0)",
                {{"K", zak}, {"D", kNow.addDays(-2)}, {"KL", kl}});
        tovA = addTov(QStringLiteral("Палатка"));
        tovB = addTov(QStringLiteral("Спальник"));
        const struct {
            int tov, tip;
            QDateTime perdo;
        } lines[] = {{tovA, 2, QDateTime(kNow.date(), QTime(18, 0))}, {tovB, 3, kNow.addDays(-30)}};
        for (const auto &l : lines)
            dm.exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, SUMITOG, ZAKCOUNT) values (:KOD, :Z, "
                    ":T, :TIP, :P, :P2, 300, 1)",
                    {{"KOD", dm.NewKod2("ZAKTOV_ID")}, {"Z", zak}, {"T", l.tov}, {"TIP", l.tip},
                     {"P", kNow.addDays(-40)}, {"P2", l.perdo}});
        usl = dm.NewKod2("USL_ID");
        dm.exec("insert into USL (KOD, NAZV, CENA) values (:K, 'Доставка', 500)", {{"K", usl}});
        dm.exec("insert into ZAKUSL (KOD, KODZAK, KODUSL, DAT, SUMUSL, SKID, SUMITOG, PRIM, CENA, KOL) values (:KOD, "
                ":Z, :U, :D, 500, 0, 500, 'до подъезда', 500, 1)",
                {{"KOD", dm.NewKod2("ZAKUSL_ID")}, {"Z", zak}, {"U", usl}, {"D", kNow}});
        // Records which card opened and the key it shows, or just the class name for any other
        // dialog, and answers Rejected as if the operator had cancelled.
        ModalRunner::setHandler([this](QDialog *d) {
            if (auto *t = qobject_cast<TTovRec *>(d))
                opened << QStringLiteral("TTovRec %1").arg(t->Kod());
            else if (auto *u = qobject_cast<TUslRec *>(d))
                opened << QStringLiteral("TUslRec %1").arg(u->Kod());
            else
                opened << d->metaObject()->className();
            return int(QDialog::Rejected);
        });
    }
    // Clears the dialog handler and the clock so nothing set here reaches the next test's init.
    void cleanup()
    {
        ModalRunner::setHandler({});
        Clock::setNow(QDateTime());
        rec.reset();
        db.reset();
    }

    // The order's lines must be opened in the data module before the view shows them; rows come in
    // insertion order, so row 0 is the tent.
    void showsTheLines()
    {
        db->dm().OpenOrderLines(zak);
        TfmInfoTovUsl w;
        w.showLines();
        QAbstractItemModel *goods = w.goodsGrid->model();
        QCOMPARE(goods->rowCount(), 2);
        QStringList titles;
        for (int c = 0; c < goods->columnCount(); ++c)
            titles << goods->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Товар", "Аренда с", "Аренда по", "Сумма", "Статус"}));
        QCOMPARE(goods->index(0, 0).data().toString(), QStringLiteral("Палатка"));
        QCOMPARE(goods->index(0, 4).data().toString(), QStringLiteral("Прокат"));
        QCOMPARE(goods->index(1, 4).data().toString(), QStringLiteral("Возвращён"));
        // The rented line due back this evening: underlined period, not red yet; the returned one plain.
        QVERIFY(goods->index(0, 2).data(Qt::FontRole).value<QFont>().underline());
        QVERIFY(!goods->index(0, 0).data(Qt::ForegroundRole).isValid());
        QVERIFY(!goods->index(1, 2).data(Qt::FontRole).value<QFont>().underline());
        QVERIFY(!goods->index(1, 0).data(Qt::ForegroundRole).isValid());
        // The clock moves past 18:00 with no reload and the same cell turns red, so the colour is
        // worked out on each data() call from Clock.
        Clock::setNow(QDateTime(kNow.date(), QTime(19, 0)));
        QCOMPARE(goods->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));

        QAbstractItemModel *services = w.servicesGrid->model();
        QCOMPARE(services->rowCount(), 1);
        QStringList serviceTitles;
        for (int c = 0; c < services->columnCount(); ++c)
            serviceTitles << services->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(serviceTitles, (QStringList{"Услуга", "Дата", "Кол-во", "Сумма", "Примечание"}));
        QCOMPARE(services->index(0, 0).data().toString(), QStringLiteral("Доставка"));
        QCOMPARE(services->index(0, 4).data().toString(), QStringLiteral("до подъезда"));
    }

    // Return on a selected grid row opens that line's card: row 1 of the goods is the sleeping
    // bag, so its key is expected. The accepting handler below shows that the services grid is
    // read again after the card closes.
    void opensTheCards()
    {
        db->dm().OpenOrderLines(zak);
        TfmInfoTovUsl w;
        w.showLines();
        w.goodsGrid->setFocus();
        w.goodsGrid->selectRow(1);
        QTest::keyClick(w.goodsGrid, Qt::Key_Return);
        w.servicesGrid->selectRow(0);
        QTest::keyClick(w.servicesGrid, Qt::Key_Return);
        QCOMPARE(opened, (QStringList{QStringLiteral("TTovRec %1").arg(tovB), QStringLiteral("TUslRec %1").arg(usl)}));
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        // Whatever the card changed shows when it closes.
        ModalRunner::setHandler([this](QDialog *) {
            db->dm().exec("update USL set NAZV='Доставка на дом' where KOD=:K", {{"K", usl}});
            return int(QDialog::Accepted);
        });
        QTest::keyClick(w.servicesGrid, Qt::Key_Return);
        QCOMPARE(w.servicesGrid->model()->index(0, 0).data().toString(), QStringLiteral("Доставка на дом"));
    }

    // With no service lines, openService has no current row and opens nothing.
    void orderWithoutServices()
    {
        db->dm().exec("delete from ZAKUSL where KODZAK=:K", {{"K", zak}});
        db->dm().OpenOrderLines(zak);
        TfmInfoTovUsl w;
        w.showLines();
        QCOMPARE(w.servicesGrid->model()->rowCount(), 0);
        w.openService();
        QVERIFY(opened.isEmpty());
    }

    // Execute runs the window through ModalRunner; the handler already sees two goods rows, so the
    // lines are loaded before the window is shown.
    void executeShowsTheWindow()
    {
        db->dm().OpenOrderLines(zak);
        int rows = -1;
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *w = qobject_cast<TfmInfoTovUsl *>(d))
                rows = w->goodsGrid->model()->rowCount();
            return int(QDialog::Rejected);
        });
        TfmInfoTovUsl::Execute(nullptr);
        QCOMPARE(rows, 2);
    }
};

QTEST_MAIN(TstInfoTovUsl)
#include "tst_infotovusl.moc"
