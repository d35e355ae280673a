// The return act's data taken from an order as the editor holds it: only the returned lines, each with its
// condition, only the late-fee lines, what was paid before the settlement (before and after it is booked), and the
// act printed into Tmp/ of the program's folder.
#include "core/clock.h"
#include "core/session.h"
#include "orders/returnactdata.h"
#include "shoprows.h"
#include "testdb.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using ordersave::EditedOrder;

namespace {

const QDateTime kNow(QDate(2025, 6, 10), QTime(12, 0));
const QDateTime kBack = kNow.addDays(2);

int addItem(const QString &name)
{
    const int kod = DM->NewKod2("TOV_ID");
    DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, DOST, COUNTTOVAR, RESERVCOUNT, PROCATCOUNT, REMONTCOUNT, "
             "SPISANCOUNT, PRODANCOUNT, CENCH, CEND, CENP, RECZ_DOC, RECZ_SUM, RECZ_SUMV) values (:K, :N, :S, 0, 10, "
             "0, 0, 0, 0, 0, 100, 500, 9000, 0, 1, 500)",
             {{"K", kod}, {"N", name}, {"S", QStringLiteral("20%1").arg(kod)}});
    return kod;
}

rental::TTovar goodsLine(int kodTov, int tip, int count, double sum)
{
    rental::TTovar l;
    l.KODTOV = kodTov;
    l.TIP = tip;
    l.ZAKCOUNT = count;
    l.PEROT = kNow;
    l.PERDO = kBack;
    l.SUMPROK = l.SUMITOG = sum;
    return l;
}

rental::TUslug serviceLine(const QString &name, double sum, const QString &note)
{
    rental::TUslug u;
    u.KODUSL = DM->NewKod2("USL_ID");
    DM->exec("insert into USL (KOD, NAZV, CENA) values (:K, :N, 0)", {{"K", u.KODUSL}, {"N", name}});
    u.DAT = kBack;
    u.CENA = u.SUMUSL = u.SUMITOG = sum;
    u.PRIM = note;
    return u;
}

rental::TKASSA cash(int tip, double summa)
{
    rental::TKASSA k;
    k.TIP = tip;
    k.DAT = kNow;
    k.SUMMA = summa;
    return k;
}

} // namespace

class TstReturnActData : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        Clock::setNow(kNow);
        m_db = std::make_unique<TestDb>();
        QVERIFY2(m_db->ok(), qPrintable(m_db->error()));
    }
    void cleanup()
    {
        m_db.reset();
        Session::setProgramDir(QString());
        Clock::setNow({});
    }

    // A returned line and one on hire, a late fee and a delivery, 1000 paid, a deposit of 3000: the act shows the
    // returned line with its condition and the fee, and 1000 paid before, whether built before or after booking.
    void actOfOrder()
    {
        EditedOrder o = ordersave::newOrder();
        o.KLNT.Kod = shoprows::addClient(QStringLiteral("Иванова Мария"), QStringLiteral("K"));
        o.order.goods << goodsLine(addItem(QStringLiteral("Палатка")), 3, 3, 1800.1)
                      << goodsLine(addItem(QStringLiteral("Спальник")), 2, 1, 500);
        o.order.services << serviceLine(returnactdata::LateFeeService, 450.5, QStringLiteral("2 сут. по 225.25"))
                         << serviceLine(QStringLiteral("Доставка"), 300, QString());
        o.order.cash << cash(1, 1000) << cash(2, 3000);
        o.header.ZALSUM = 3000.0;
        o.header.ZALDENSOST = 1;
        ordersave::save(o);

        EditedOrder back = ordersave::load(o.header.KOD);
        const settlement::Figures f = settlement::compute(back);
        QCOMPARE(f.owed, 2050.6);
        const int returnedKod = back.order.goods.first().KOD;
        const QHash<int, QString> conditions{{returnedKod, QStringLiteral("Порван тент")}};
        for (const bool booked : {false, true}) {
            if (booked)
                QVERIFY(settlement::apply(back, f, kBack));
            const returnact::Act a = returnactdata::act(back, f, kBack, {}, conditions);
            QCOMPARE(a.NUM, o.header.NUM);
            QCOMPARE(a.clientName, QStringLiteral("Иванова Мария"));
            QCOMPARE(a.lines.size(), 1);
            QCOMPARE(a.lines[0].NAZV, QStringLiteral("Палатка"));
            QCOMPARE(a.lines[0].ZAKCOUNT, 3);
            QCOMPARE(a.lines[0].SUMITOG, 1800.1);
            QCOMPARE(a.lines[0].SOST, QStringLiteral("Порван тент"));
            QCOMPARE(a.fees.size(), 1);
            QCOMPARE(a.fees[0].SUMITOG, 450.5);
            QCOMPARE(a.fees[0].PRIM, QStringLiteral("2 сут. по 225.25"));
            QCOMPARE(a.orderTotal, 3050.6);
            QCOMPARE(a.paidBefore, 1000.0);
            QCOMPARE(a.figures, f);
        }

        // Printed into Tmp/ of the program's folder from the shipped template.
        QTemporaryDir programDir;
        QVERIFY(QDir().mkpath(programDir.filePath(QStringLiteral("Resources/Возврат"))));
        const QString act = QStringLiteral("Resources/Возврат/Акт возврата.docx");
        QVERIFY(QFile::copy(QStringLiteral(VELMORA_SOURCE_DIR "/resources/") + act, programDir.filePath(act)));
        Session::setProgramDir(programDir.path() + '/');
        const QString file = returnactdata::print(back, f, kBack, conditions);
        QCOMPARE(file, programDir.filePath(QStringLiteral("Tmp/Акт возврата — заказ №%1.docx").arg(o.header.NUM)));
        QVERIFY(QFileInfo(file).size() > 0);
    }

private:
    std::unique_ptr<TestDb> m_db;
};

QTEST_GUILESS_MAIN(TstReturnActData)
#include "tst_returnactdata.moc"
