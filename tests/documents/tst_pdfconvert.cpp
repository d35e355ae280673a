#include "documents/pdfconvert.h"
#include "documents/wordreport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The PDF converter against stand-ins for LibreOffice: shell scripts that take the same arguments and write the
// PDFs, fail, crash, write nothing or hang. What LibreOffice itself makes of a contract is checked by the letter
// test of the print window (tests/orders/tst_senddocuments.cpp), which converts real documents.
class TstPdfConvert : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // A stand-in converter: `body` runs after the arguments, as LibreOffice gets them, are read: OUT is the
    // --outdir, the file "$0.docs" lists the documents (one a line), "$0.args" keeps the arguments.
    QString converter(const QString &name, const QString &body)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\n"
                "printf '%s\\n' \"$@\" > \"$0.args\"\n"
                "OUT=''\n"
                ": > \"$0.docs\"\n"
                "while [ $# -gt 0 ]; do\n"
                "  case \"$1\" in\n"
                "    --outdir) OUT=\"$2\"; shift ;;\n"
                "    -*|pdf) ;;\n"
                "    *) printf '%s\\n' \"$1\" >> \"$0.docs\" ;;\n"
                "  esac\n"
                "  shift\n"
                "done\n");
        f.write(body.toUtf8() + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Writes a small PDF for each document (a stand-in for a working converter).
    static QString writesPdfs()
    {
        return QStringLiteral("mkdir -p \"$OUT\"\n"
                              "while IFS= read -r d; do n=$(basename \"$d\"); printf '%%PDF-1.4 stand-in' > \"$OUT/${n%.*}.pdf\"; "
                              "done < \"$0.docs\"");
    }
    QStringList documents(const QStringList &names)
    {
        QStringList out;
        QDir().mkpath(dir.filePath("docs"));
        for (const QString &n : names) {
            const QString p = dir.filePath("docs/" + n);
            QFile f(p);
            if (f.open(QIODevice::WriteOnly))
                f.write("PK stand-in document");
            out << p;
        }
        return out;
    }
    QStringList pdfsIn(const QString &folder) const
    {
        return QDir(folder).entryList({"*.pdf"}, QDir::Files, QDir::Name);
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // Several documents in one run: the arguments LibreOffice needs, a profile of the run's own that is gone
    // afterwards, the PDFs in document order in the folder asked for. Names in any language.
    void severalDocumentsInOneRun()
    {
        pdf::Options o;
        o.program = converter("ok.sh", writesPdfs());
        const QStringList docs = documents({"Договор проката — заказ №7.docx", "Бланк заказа — заказ №7.docx"});
        const QString out = dir.filePath("out-ok");
        const QStringList pdfs = pdf::convert(docs, out, o);
        QCOMPARE(pdfs, (QStringList{out + "/Договор проката — заказ №7.pdf", out + "/Бланк заказа — заказ №7.pdf"}));
        for (const QString &p : pdfs) {
            QFile f(p);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.readAll().startsWith("%PDF-"));
        }
        QFile argsFile(o.program + ".args");
        QVERIFY(argsFile.open(QIODevice::ReadOnly));
        const QStringList args = QString::fromUtf8(argsFile.readAll()).split('\n', Qt::SkipEmptyParts);
        QVERIFY(args.contains("--headless"));
        const int convert = int(args.indexOf("--convert-to"));
        QVERIFY(convert >= 0);
        QCOMPARE(args.value(convert + 1), QString("pdf"));
        QCOMPARE(args.mid(args.size() - 2), docs); // both documents, one run
        const QString profileArg = args.first();
        QVERIFY2(profileArg.startsWith("-env:UserInstallation=file:///"), qPrintable(profileArg));
        const QString profile = QUrl(profileArg.mid(profileArg.indexOf('=') + 1)).toLocalFile();
        QVERIFY(!profile.isEmpty());
        QVERIFY2(!QFileInfo::exists(QFileInfo(profile).path()), qPrintable(profile)); // the run's folder is gone

        // A second run replaces the PDFs of the first.
        QCOMPARE(pdf::convert(docs.mid(0, 1), out, o), pdfs.mid(0, 1));
        QCOMPARE(pdfsIn(out).size(), 2);
    }

    // Each way a converter fails gives its own clear reason and leaves no PDF.
    void failures_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("reason");
        QTest::newRow("exits non-zero") << "echo 'source file could not be loaded' >&2; exit 3"
                                        << "завершилась с ошибкой (код 3).\nsource file could not be loaded";
        QTest::newRow("writes nothing") << "exit 0" << "не создало файл «a.pdf»";
        QTest::newRow("writes one of two")
            << "mkdir -p \"$OUT\"; printf '%%PDF-1.4' > \"$OUT/a.pdf\"" << "не создало файл «b.pdf»";
        QTest::newRow("writes no PDF") << "mkdir -p \"$OUT\"; for n in a b; do echo error > \"$OUT/$n.pdf\"; done"
                                       << "не создало файл «a.pdf»";
        QTest::newRow("crashes") << "kill -SEGV $$" << "завершилась аварийно";
    }
    void failures()
    {
        QFETCH(QString, body);
        QFETCH(QString, reason);
        pdf::Options o;
        o.program = converter(QString("fails-%1.sh").arg(QTest::currentDataTag()).replace(' ', '-'), body);
        const QString out = dir.filePath(QString("out-%1").arg(QTest::currentDataTag()).replace(' ', '-'));
        try {
            pdf::convert(documents({"a.docx", "b.docx"}), out, o);
            QFAIL("a failed conversion returned PDFs");
        } catch (const DocError &e) {
            QVERIFY2(e.text().contains(reason), qPrintable(e.text()));
        }
        QVERIFY(pdfsIn(out).isEmpty());
    }

    // A converter that hangs is killed at the time limit with the helpers it started.
    void hangingConverterIsKilled()
    {
        pdf::Options o;
        o.program = converter("hangs.sh", "sleep 600 & echo $! > \"$0.child\"\nwait");
        o.timeoutMs = 1000;
        const QString out = dir.filePath("out-hangs");
        try {
            pdf::convert(documents({"a.docx"}), out, o);
            QFAIL("a hanging conversion returned PDFs");
        } catch (const DocError &e) {
            QVERIFY2(e.text().contains("не закончилось за 1 с"), qPrintable(e.text()));
        }
        QVERIFY(pdfsIn(out).isEmpty());
        QFile childFile(o.program + ".child");
        QVERIFY(childFile.open(QIODevice::ReadOnly));
        const pid_t child = childFile.readAll().trimmed().toInt();
        QVERIFY(child > 0);
        // Gone, a zombie waiting for a parent that reaps it, or (on a busy machine) not yet scheduled to die with
        // SIGKILL pending: either way it will not run on.
        QFile status(QString("/proc/%1/status").arg(child));
        if (status.open(QIODevice::ReadOnly)) {
            bool ended = false;
            const QByteArray text = status.readAll();
            for (const QByteArray &line : text.split('\n')) {
                if (line.startsWith("State:"))
                    ended = ended || line.contains("zombie") || line.contains("dead");
                if (line.startsWith("ShdPnd:") || line.startsWith("SigPnd:"))
                    ended = ended || (line.mid(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGKILL - 1)));
            }
            QVERIFY2(ended, text.constData());
        }
    }

    // No converter: the reason names LibreOffice, and the conversion refuses with it before anything runs.
    void converterMissing()
    {
        pdf::Options o;
        o.program = "velmora-no-such-converter";
        QVERIFY(pdf::unavailableReason(o).contains("LibreOffice"));
        o.program = dir.filePath("missing/soffice");
        QVERIFY(pdf::unavailableReason(o).contains("LibreOffice"));
        try {
            pdf::convert(documents({"a.docx"}), dir.filePath("out-missing"), o);
            QFAIL("converted without a converter");
        } catch (const DocError &e) {
            QCOMPARE(e.text(), pdf::unavailableReason(o));
        }
        o.program = converter("present.sh", writesPdfs());
        QCOMPARE(pdf::unavailableReason(o), QString());
    }

    // Inputs refused before the converter runs: a missing document, two documents that would give one PDF.
    void inputsRefused()
    {
        pdf::Options o;
        o.program = converter("never.sh", "touch \"$0.ran\"");
        const QStringList twins = documents({"Акт.docx"}) + documents({"Акт.xlsx"});
        QVERIFY_THROWS_EXCEPTION(DocError, pdf::convert(twins, dir.filePath("out-twins"), o));
        QVERIFY_THROWS_EXCEPTION(DocError, pdf::convert({dir.filePath("docs/нет.docx")}, dir.filePath("out-none"), o));
        QVERIFY(!QFile::exists(o.program + ".ran"));
    }
};

QTEST_MAIN(TstPdfConvert)
#include "tst_pdfconvert.moc"
