// "PDF" and "Отправить клиенту" of the print window: the ticked documents made PDF by LibreOffice and sent to the
// client in one letter to a real SMTP server on loopback, recorded on the order and listed in the order editor; and
// every bad input (no address, a template with unknown fields, a converter that fails or hangs, documents too
// large, a refused letter) ends in a clear message with nothing sent and nothing recorded as sent.
#include "core/net.h"
#include "core/secrets.h"
#include "core/session.h"
#include "data/ordersave.h"
#include "data/sentletters.h"
#include "mail/sendmes.h"
#include "orders/printzakaz.h"
#include "orders/sentletterview.h"
#include "orders/zakaz.h"
#include "recorder.h"
#include "smtpserver.h"
#include "testdb.h"
#include "ui/desktop.h"
#include "ui/modalrunner.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {
QString shipped(const QString &relative) { return QStringLiteral(VELMORA_SOURCE_DIR "/resources/Resources/") + relative; }

// The text of a PDF (pdftotext), blanks and line breaks made single blanks.
QString pdfText(const QString &path)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-enc"), QStringLiteral("UTF-8"), path, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput()).simplified();
}
} // namespace

class TstSendDocuments : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<QTemporaryDir> programDir;
    QStringList opened; // what the desktop was asked to open
    int kodZak = 0;
    int num = 0;
    QString clientName;
    // What the letter window showed when it opened, and whether it was sent.
    struct Shown {
        bool opened = false;
        QString recipient, subject, text;
        QStringList attachments;
    } shown;
    QString caFile;

    QString dir(const QString &relative) const { return programDir->path() + '/' + relative; }

    // A stand-in converter (the program of the setting pdf_converter) running `body` with OUT set to --outdir and the
    // documents in "$0.docs".
    QString converter(const QString &body)
    {
        const QString path = dir(QStringLiteral("converter.sh"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return {};
        f.write("#!/bin/sh\nOUT=''\n: > \"$0.docs\"\n"
                "while [ $# -gt 0 ]; do\n"
                "  case \"$1\" in --outdir) OUT=\"$2\"; shift ;; -*|pdf) ;; *) printf '%s\\n' \"$1\" >> \"$0.docs\" ;; esac\n"
                "  shift\n"
                "done\n");
        f.write(body.toUtf8() + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("VELMORA_PDF_CONVERTER", path.toLocal8Bit());
        return path;
    }
    // Each document becomes a "PDF" of `bytes` bytes.
    static QString writesPdfs(int bytes)
    {
        return QStringLiteral("mkdir -p \"$OUT\"\n"
                              "while IFS= read -r d; do n=$(basename \"$d\"); "
                              "{ printf '%%PDF-1.4 '; head -c %1 /dev/zero; } > \"$OUT/${n%.*}.pdf\"; done < \"$0.docs\"")
            .arg(bytes);
    }
    void mailbox(int port)
    {
        const QString sealed = *secrets::seal(QStringLiteral("secret"), Session::programDir());
        DM->runUnit([&] {
            DM->exec("update NASTR set HOST='127.0.0.1', PORT=:P, MLG='prokat@example.ru', MPS=:S where KOD=1",
                     {{"P", port}, {"S", sealed}});
        });
    }
    void setClientMail(const QString &email)
    {
        DM->runUnit([&] {
            DM->exec("update KLIENT set EMAIL=:E where KOD=(select KLKOD from ZAKAZ where KOD=:Z)",
                     {{"E", email}, {"Z", kodZak}});
        });
    }
    int lettersRecorded(const QString &sost = QString())
    {
        if (sost.isEmpty())
            return DM->scalar("select count(*) from ZAKPIS where KODZAK=:Z", {{"Z", kodZak}}).toInt();
        return DM->scalar("select count(*) from ZAKPIS where KODZAK=:Z and SOST=:S", {{"Z", kodZak}, {"S", sost}})
            .toInt();
    }
    // The print window for the order with the templates ticked and `button` pressed; the letter window, when it
    // opens, is sent at once.
    void run(const QStringList &ticked, QPushButton *TfmPrintZakaz::*button)
    {
        ModalRunner::setHandler([&, ticked, button](QDialog *d) {
            if (auto *w = qobject_cast<TfmPrintZakaz *>(d)) {
                for (int i = 0; i < w->templatesList->count(); ++i)
                    if (ticked.contains(w->templatesList->item(i)->text()))
                        w->templatesList->item(i)->setCheckState(Qt::Checked);
                (w->*button)->click();
                return w->result();
            }
            if (auto *w = qobject_cast<TSendMes *>(d)) {
                shown.opened = true;
                shown.recipient = w->recipientEdit->text();
                shown.subject = w->subjectEdit->text();
                shown.text = w->textEdit->toPlainText();
                for (const smtp::Attachment &a : w->attachments())
                    shown.attachments << a.name;
                w->options.caFile = caFile;
                w->sendButton->click();
                return int(QDialog::Rejected);
            }
            return int(QDialog::Rejected);
        });
        TfmPrintZakaz::Execute(nullptr, kodZak);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(net::initGlobal());
        QLocale::setDefault(QLocale::c());
    }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        programDir = std::make_unique<QTemporaryDir>();
        QVERIFY(programDir->isValid());
        for (const char *sub : {"Resources/Заказы", "Export", "Tmp"})
            QVERIFY(QDir().mkpath(dir(QString::fromUtf8(sub))));
        for (const char *t : {"Заказы/Договор проката.docx", "Заказы/Бланк заказа.docx"})
            QVERIFY(QFile::copy(shipped(QString::fromUtf8(t)), dir(QStringLiteral("Resources/") + QString::fromUtf8(t))));
        Session::setProgramDir(programDir->path() + '/');
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        shown = Shown();
        caFile.clear();
        Desktop::setHandler([this](const QUrl &u) {
            opened << u.toLocalFile();
            return true;
        });
        kodZak = DM->scalar("select min(KODZAK) from ZAKTOV").toInt();
        QVERIFY(kodZak > 0);
        const auto row = DM->select("select z.NUM, k.NAME from ZAKAZ z join KLIENT k on k.KOD=z.KLKOD where z.KOD=:K",
                                    {{"K", kodZak}});
        QCOMPARE(row.size(), 1);
        num = row[0][0].toInt();
        clientName = row[0][1].toString();
        setClientMail(QStringLiteral("klient@example.ru"));
        DM->runUnit([] { DM->exec("update MDAT set NAIM='Вельмора', TEL='123-45' where KOD=1"); });
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        Desktop::setHandler({});
        for (const char *v : {"VELMORA_PDF_CONVERTER", "VELMORA_PDF_TIMEOUT", "VELMORA_MAIL_ATTACH_MB"})
            qunsetenv(v);
        rec.reset();
        Session::setProgramDir(QString());
        programDir.reset();
        db.reset();
    }

    // Two documents made PDF by LibreOffice in one run and sent in one letter: the client's address, the template
    // of kind "Документы" (made on first use), both files as PDF whose text holds the order's number and the
    // client's name, their Cyrillic names intact; the letter recorded on the order and shown in the editor.
    void sendsDocumentsAsPdf()
    {
        if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
            QSKIP("LibreOffice (soffice) is not installed: PDF conversion cannot be checked here.");
        if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty())
            QSKIP("pdftotext (poppler-utils) is not installed.");
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        caFile = server.caFile();
        mailbox(server.port());
        // A loaded machine starts LibreOffice slowly: a generous limit.
        qputenv("VELMORA_PDF_TIMEOUT", "600");

        run({"Договор проката", "Бланк заказа"}, &TfmPrintZakaz::sendButton);

        QVERIFY2(rec->texts() == QStringList{"Успешная отправка"}, qPrintable(rec->texts().join('\n')));
        const QStringList names{QString("Бланк заказа — заказ №%1.pdf").arg(num),
                                QString("Договор проката — заказ №%1.pdf").arg(num)};
        QVERIFY(shown.opened);
        QCOMPARE(shown.recipient, QString("klient@example.ru"));
        QCOMPARE(shown.subject, QString("Документы по заказу"));
        QVERIFY2(shown.text.contains(clientName) && shown.text.contains("Вельмора"), qPrintable(shown.text));
        QCOMPARE(shown.attachments, names);

        const auto got = server.letters();
        QCOMPARE(got.size(), 1);
        QCOMPARE(got[0]["rcpt_tos"][0].toString(), QString("klient@example.ru"));
        QCOMPARE(got[0]["content_type"].toString(), QString("multipart/mixed"));
        const QJsonArray files = got[0]["attachments"].toArray();
        QCOMPARE(files.size(), 2);
        for (int i = 0; i < 2; ++i) {
            const QJsonObject a = files[i].toObject();
            QCOMPARE(a["filename"].toString(), names[i]);
            QCOMPARE(a["content_type"].toString(), QString("application/pdf"));
            QFile f(a["file"].toString());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(f.read(5) == "%PDF-");
            const QString text = pdfText(a["file"].toString());
            QVERIFY2(text.contains(QString::number(num)), qPrintable(text));
            QVERIFY2(text.contains(clientName), qPrintable(text));
        }

        // Recorded on the order as sent, with the address and the documents; the template made once.
        const QVector<sentletters::SentLetter> letters = sentletters::lettersOf(kodZak);
        QCOMPARE(letters.size(), 1);
        QCOMPARE(letters[0].sost, sentletters::Sent);
        QCOMPARE(letters[0].email, QString("klient@example.ru"));
        QCOMPARE(letters[0].documents, names);
        QVERIFY(letters[0].dat.isValid());
        QCOMPARE(DM->scalar("select count(*) from PIS p join VIDPIS v on v.KOD=p.KODVID where v.VID=:V",
                            {{"V", sentletters::DocumentsKind}})
                     .toInt(),
                 1);
        TZakaz editor;
        editor.OpenOrder(ordersave::load(kodZak));
        QCOMPARE(editor.sentLetters->lettersGrid->rowCount(), 1);
        QCOMPARE(editor.sentLetters->lettersGrid->item(0, 1)->text(), QString("klient@example.ru"));
        QCOMPARE(editor.sentLetters->lettersGrid->item(0, 3)->text(), sentletters::Sent);
        QVERIFY(editor.sentLetters->lettersGrid->item(0, 2)->text().contains(names[1]));
    }

    // "PDF": the ticked documents made PDF in one run and each opened; the window closes.
    void pdfOpensEachDocument()
    {
        converter(writesPdfs(10));
        run({"Договор проката", "Бланк заказа"}, &TfmPrintZakaz::pdfButton);
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QCOMPARE(opened, (QStringList{dir(QString("Tmp/Бланк заказа — заказ №%1.pdf").arg(num)),
                                      dir(QString("Tmp/Договор проката — заказ №%1.pdf").arg(num))}));
        QFile docs(dir("converter.sh.docs"));
        QVERIFY(docs.open(QIODevice::ReadOnly));
        QCOMPARE(docs.readAll().count('\n'), 2); // one run for both
    }

    // Bad input: a clear message; no letter arrives and none is recorded as sent.
    void badInput_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("windowOpens"); // the letter window opened (and its send failed)
        QTest::newRow("client without address") << "no address" << "не указан адрес электронной почты" << false;
        QTest::newRow("template with unknown fields") << "bad template" << "неизвестные поля: #Number#" << false;
        QTest::newRow("converter exits non-zero") << "converter fails" << "завершилась с ошибкой (код 4)" << false;
        QTest::newRow("converter writes nothing") << "converter silent" << "не создало файл" << false;
        QTest::newRow("converter hangs") << "converter hangs" << "не закончилось за 1 с" << false;
        QTest::newRow("documents too large") << "too large" << "письмо может нести не больше 1.0 МБ" << false;
        QTest::newRow("letter refused") << "refused" << "Ошибка:  SMTP:" << true;
        QTest::newRow("nothing ticked") << "nothing ticked" << "Отметьте документы" << false;
    }
    void badInput()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(bool, windowOpens);
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        caFile = server.caFile();
        mailbox(server.port());
        converter(writesPdfs(10));
        if (setup == "no address")
            setClientMail("  ");
        else if (setup == "bad template")
            DM->runUnit([] {
                const int kind = DM->NewKod2("VIDPIS_ID");
                DM->exec("insert into VIDPIS (KOD, VID) values (:K, 'Документы')", {{"K", kind}});
                DM->exec("insert into PIS (KOD, KODVID, TEMA, PISMO) values (:K, :V, 'Заказ #Number#', 'Документы')",
                         {{"K", DM->NewKod2("PIS_ID")}, {"V", kind}});
            });
        else if (setup == "converter fails")
            converter("echo 'cannot load' >&2; exit 4");
        else if (setup == "converter silent")
            converter("exit 0");
        else if (setup == "converter hangs") {
            converter("sleep 600 & wait");
            qputenv("VELMORA_PDF_TIMEOUT", "1");
        } else if (setup == "too large") {
            converter(writesPdfs(700 * 1024)); // two documents, 1.4 MB together
            qputenv("VELMORA_MAIL_ATTACH_MB", "1");
        } else if (setup == "refused")
            setClientMail("refuse@example.ru");

        run(setup == "nothing ticked" ? QStringList{} : QStringList{"Договор проката", "Бланк заказа"},
            &TfmPrintZakaz::sendButton);

        QVERIFY2(rec->last().contains(message), qPrintable(rec->texts().join('\n')));
        QCOMPARE(shown.opened, windowOpens);
        QCOMPARE(server.letters().size(), 0);
        QCOMPARE(lettersRecorded(), 0);
    }

    // A letter whose result was never recorded (the program stopped while sending) may have gone out: sending
    // again is asked, and "Нет" sends nothing.
    void unfinishedLetterAsksFirst()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        caFile = server.caFile();
        mailbox(server.port());
        converter(writesPdfs(10));
        sentletters::beginSentLetter(kodZak, "klient@example.ru", "Документы", {"a.pdf"}, QDateTime::currentDateTime(),
                                     "admin");
        rec->answers = {false};
        run({"Договор проката"}, &TfmPrintZakaz::sendButton);
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
        QVERIFY(!shown.opened);
        QCOMPARE(server.letters().size(), 0);

        rec->clear();
        rec->answers = {true};
        run({"Договор проката"}, &TfmPrintZakaz::sendButton);
        QCOMPARE(rec->texts().last(), QString("Успешная отправка"));
        QCOMPARE(server.letters().size(), 1);
        QCOMPARE(lettersRecorded(sentletters::Sent), 1);
        QCOMPARE(lettersRecorded(sentletters::Sending), 1);
    }

    // Without the converter the choices are shown disabled with the reason.
    void withoutLibreOffice()
    {
        qputenv("VELMORA_PDF_CONVERTER", "velmora-no-such-converter");
        TfmPrintZakaz w;
        QVERIFY(!w.pdfButton->isEnabled());
        QVERIFY(!w.sendButton->isEnabled());
        QVERIFY2(w.pdfButton->toolTip().contains("LibreOffice"), qPrintable(w.pdfButton->toolTip()));
        QCOMPARE(w.sendButton->toolTip(), w.pdfButton->toolTip());
    }
};

QTEST_MAIN(TstSendDocuments)
#include "tst_senddocuments.moc"
