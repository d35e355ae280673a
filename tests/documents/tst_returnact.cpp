// The return act: the shipped template filled from an act in memory (returned lines with their condition, fee
// lines, the deposit settled) and read back with python-docx, a reader independent of the engine.
#include "documents/returnact.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace returnact;

namespace {

// The paragraphs and the tables (rows of cells joined by "|") of a .docx as JSON.
const char *const kReader = R"PY(
import docx, json, sys
d = docx.Document(sys.argv[1])
print(json.dumps({'texts': [p.text for p in d.paragraphs],
                  'tables': [['|'.join(c.text for c in r.cells) for r in t.rows] for t in d.tables]},
                 ensure_ascii=False))
)PY";

// Runs the python-docx reader in a separate python3 process and parses what it prints; a reader
// that times out or fails only logs a warning, so the caller gets whatever JSON came out, usually
// an empty object, and its own checks fail on the empty texts.
QJsonObject readDocx(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    // Waits up to 60 s for the reader; a timed-out process still falls through to the parse below.
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        qWarning("python-docx could not read %s: %s", qPrintable(path), p.readAllStandardError().constData());
    // Output that is not a JSON object parses to an empty QJsonObject rather than throwing.
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}

// The rows of the table whose first row holds `heading`.
QStringList tableWith(const QJsonObject &doc, const QString &heading)
{
    // Takes the first table whose header row contains `heading` as a substring; later tables with
    // the same heading are never looked at.
    for (const QJsonValue &t : doc.value(QStringLiteral("tables")).toArray()) {
        QStringList rows;
        for (const QJsonValue &r : t.toArray())
            rows << r.toString();
        if (!rows.isEmpty() && rows.first().contains(heading))
            return rows;
    }
    // No table matched: an empty list, which the size comparisons in the test then report.
    return {};
}

// Builds the act behind the expected figures: the two lines total 1800.1 + 900.2 = 2700.3, and the
// fee adds 450.5 for 3150.8.
Act sampleAct(bool withFees)
{
    Act a;
    a.NUM = 1042;
    a.DAT = QDateTime(QDate(2025, 3, 14), QTime(9, 30));
    a.returned = QDateTime(QDate(2025, 3, 18), QTime(17, 5));
    a.clientName = QStringLiteral("Иванова Мария Петровна");
    a.clientPhone = QStringLiteral("+7 921 555-12-34");
    a.company.NAIM = QStringLiteral("ООО «Вельмора»");
    a.company.GOR = QStringLiteral("Москва");
    a.lines << ReturnedLine{QStringLiteral("Палатка «Шатёр»"), QStringLiteral("2000001"), 3,
                            QDateTime(QDate(2025, 3, 14), QTime(10, 0)), QDateTime(QDate(2025, 3, 16), QTime(18, 0)),
                            1800.1, QStringLiteral("Порван тент")}
            << ReturnedLine{QStringLiteral("Спальник"), QStringLiteral("2000002"), 2,
                            QDateTime(QDate(2025, 3, 14), QTime(10, 0)), QDateTime(QDate(2025, 3, 16), QTime(18, 0)),
                            900.2, QString()};
    // Without fees the fee list stays empty, which the test expects to remove the fee row from the
    // table.
    if (withFees)
        a.fees << FeeLine{QStringLiteral("Просрочка возврата"), 450.5, QStringLiteral("2 сут. по 225.25")};
    a.orderTotal = withFees ? 3150.8 : 2700.3;
    a.paidBefore = 1000;
    a.figures.deposit = 3000;
    // Owed is the order total less what was paid before: 3150.8 − 1000 = 2150.8, or 2700.3 − 1000
    // = 1700.3.
    a.figures.owed = withFees ? 2150.8 : 1700.3;
    // All that is owed comes out of the deposit, so the act shows a remaining debt of 0.
    a.figures.fromDeposit = a.figures.owed;
    // 3000 − 2150.8 = 849.2 and 3000 − 1700.3 = 1299.7, the amounts handed back that the test
    // expects.
    a.figures.givenBack = 3000 - a.figures.owed;
    a.figures.itemDeposit = true;
    a.figures.itemDepositText = QStringLiteral("Паспорт (4510)");
    return a;
}

} // namespace

class TstReturnAct : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        // Sets the default locale to C, which the expected figures with a dot decimal point, such
        // as 1800.1, are written against.
        QLocale::setDefault(QLocale::c());
    }

    // The shipped template filled with every tag resolved: one row per returned line with its condition, one per
    // fee (none: the row is gone), and the settlement's figures.
    void shippedTemplate_data()
    {
        QTest::addColumn<bool>("withFees");
        QTest::newRow("with a fee") << true;
        QTest::newRow("without fees") << false;
    }
    void shippedTemplate()
    {
        QFETCH(bool, withFees);
        // Puts the data row's flag in the file name, so the two rows write separate outputs in the
        // shared folder.
        const QString output = m_dir.filePath(QStringLiteral("act %1.docx").arg(withFees));
        WordReport report;
        // The act's values go into the report before the template is filled; filling first would
        // leave the tags unresolved.
        fill(report, sampleAct(withFees), QStringLiteral("руб."));
        report.fill(QStringLiteral(VELMORA_SOURCE_DIR "/resources/Resources/Возврат/Акт возврата.docx"), output);
        QVERIFY2(report.unresolvedTags().isEmpty(), qPrintable(report.unresolvedTags().join(", ")));

        const QJsonObject doc = readDocx(output);
        QStringList texts;
        for (const QJsonValue &t : doc.value(QStringLiteral("texts")).toArray())
            texts << t.toString();
        // Adds the tables' JSON to the paragraph text, so the check for leftover "<#" covers table
        // cells as well as paragraphs.
        const QString all = texts.join('\n') + QJsonDocument(doc.value("tables").toArray()).toJson();
        QVERIFY2(!texts.isEmpty() && !all.contains(QStringLiteral("<#")), qPrintable(all));

        const QStringList goods = tableWith(doc, QStringLiteral("Состояние при возврате"));
        // A header row, one row per returned line, and a totals row.
        QCOMPARE(goods.size(), 1 + 2 + 1);
        QCOMPARE(goods[1], QStringLiteral("1|Палатка «Шатёр»|2000001|3 шт.|с: 14.03.2025 10:00\nпо: 16.03.2025 "
                                          "18:00|1800.1|Порван тент"));
        QVERIFY2(goods[2].startsWith(QStringLiteral("2|Спальник|2000002|2 шт.|")), qPrintable(goods[2]));
        // The totals row sums the quantities (3 + 2 = 5) and the amounts (2700.3).
        QCOMPARE(goods[3], QStringLiteral("|Итого||5 шт.||2700.3|"));

        const QStringList fees = tableWith(doc, QStringLiteral("Как рассчитано"));
        // Without fees only the header and the "Итого начислено" row remain.
        QCOMPARE(fees.size(), withFees ? 3 : 2);
        if (withFees)
            QCOMPARE(fees[1], QStringLiteral("Просрочка возврата|2 сут. по 225.25|450.5"));
        QCOMPARE(fees.last(), QStringLiteral("Итого начислено||") + (withFees ? "450.5" : "0"));

        const QString owed = withFees ? QStringLiteral("2150.8") : QStringLiteral("1700.3");
        const QString back = withFees ? QStringLiteral("849.2") : QStringLiteral("1299.7");
        for (const QString &line :
             {QStringLiteral("АКТ ВОЗВРАТА ИМУЩЕСТВА"), QStringLiteral("по заказу № 1042 от 14.03.2025"),
              QStringLiteral("Дата возврата: 18.03.2025 17:05"),
              QStringLiteral("Наниматель: Иванова Мария Петровна   Телефон: +7 921 555-12-34"),
              QStringLiteral("Оплачено до возврата: 1000 руб."), QStringLiteral("Долг по заказу: ") + owed + " руб.",
              QStringLiteral("Денежный залог: 3000 руб."), QStringLiteral("Оплачено из залога: ") + owed + " руб.",
              QStringLiteral("Возвращено Нанимателю из залога: ") + back + " руб.",
              QStringLiteral("Остаток долга: 0 руб."),
              QStringLiteral("Вещевой залог: Паспорт (4510), возвращён Нанимателю")})
            QVERIFY2(texts.contains(line), qPrintable(line + QStringLiteral(" not in\n") + texts.join('\n')));
    }

    // A template that cannot be read is a DocError and writes nothing.
    void missingTemplate()
    {
        const QString output = m_dir.filePath(QStringLiteral("none.docx"));
        // A template path that does not exist must throw before any output is written.
        QVERIFY_THROWS_EXCEPTION(DocError, print(sampleAct(false), m_dir.filePath(QStringLiteral("нет.docx")), output,
                                                 QStringLiteral("руб.")));
        // No partial .docx is left behind by the failed print.
        QVERIFY(!QFile::exists(output));
    }

private:
    // Holds every output of the run and is removed with the test object.
    QTemporaryDir m_dir;
};

// Runs the tests without a GUI application, which no test here needs.
QTEST_GUILESS_MAIN(TstReturnAct)
#include "tst_returnact.moc"
