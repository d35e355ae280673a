#include "admin/pis.h"
#include "core/clock.h"
#include "core/net.h"
#include "core/secrets.h"
#include "core/session.h"
#include "recorder.h"
#include "reportwindows/otchozid.h"
#include "reportwindows/reminders.h"
#include "smtpserver.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace reminders;

// "Напомнить всем" of the expected returns report: one letter per overdue client with an address, each listing
// that client's overdue goods only, sent to a real SMTP server on loopback; the results kept in REMIND and the
// question of a second run on the same day.
class TstReminders : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<QTemporaryDir> programDir;
    const QDateTime now{QDate(2024, 5, 14), QTime(15, 42, 10)};
    int ivanov = 0, petrova = 0, sidorov = 0;
    int ivanovTent = 0, ivanovSkis = 0, ivanovLater = 0, petrovaOrder = 0, sidorovOrder = 0;

    static QDateTime at(int day, int h = 10, int m = 0) { return {QDate(2024, 5, day), QTime(h, m)}; }
    int addClient(const QString &name, const QString &email)
    {
        const int k = DM->NewKod2("KLIENT_ID");
        DM->exec("insert into KLIENT (KOD, NAME, KARTA, SKID, SKIDVAL, BLACKLIST, EMAIL) "
                 "values (:K, :N, :C, 0, 0, 0, :E)",
                 {{"K", k}, {"N", name}, {"C", QString("R%1").arg(k)}, {"E", email}});
        return k;
    }
    int addGoods(const QString &name)
    {
        const int k = DM->NewKod2("TOV_ID");
        DM->exec("insert into TOV (KOD, NAZV, STRIHKOD, COUNTTOVAR) values (:K, :N, :B, 5)",
                 {{"K", k}, {"N", name}, {"B", QString::number(k)}});
        return k;
    }
    int addOrder(int num, int client)
    {
        const int k = DM->NewKod2("ZAKAZ_ID");
        DM->exec("insert into ZAKAZ (KOD, NUM, TIP, ARCH, DAT, KLKOD) values (:K, :N, 2, 0, :D, :KL)",
                 {{"K", k}, {"N", num}, {"D", at(1)}, {"KL", client}});
        return k;
    }
    void addLine(int order, const QString &goods, const QDateTime &perot, const QDateTime &perdo)
    {
        DM->exec("insert into ZAKTOV (KOD, KODZAK, KODTOV, TIP, PEROT, PERDO, ZAKCOUNT, SUMITOG) "
                 "values (:K, :Z, :T, 2, :PO, :PD, 1, 100)",
                 {{"K", DM->NewKod2("ZAKTOV_ID")}, {"Z", order}, {"T", addGoods(goods)}, {"PO", perot}, {"PD", perdo}});
    }
    void mailbox(int port)
    {
        const QString sealed = *secrets::seal("secret", Session::programDir());
        DM->runUnit([&] {
            DM->exec("update NASTR set HOST='127.0.0.1', PORT=:P, MLG='prokat@example.ru', MPS=:S where KOD=1",
                     {{"P", port}, {"S", sealed}});
        });
    }
    // The REMIND rows: "client name|order number|result", ordered.
    static QStringList remindRows()
    {
        QStringList out;
        for (const auto &r : DM->select("select k.NAME, z.NUM, r.RESULT from REMIND r join KLIENT k on k.KOD=r.KODKL "
                                        "join ZAKAZ z on z.KOD=r.KODZAK order by r.KOD"))
            out << QString("%1|%2|%3").arg(r[0].toString(), r[1].toString(), r[2].toString());
        return out;
    }

    // One run of "Напомнить всем" on the overdue report: the template is picked (or the pick cancelled), the
    // result list's rows ("name|address|result") are returned.
    QStringList remind(SmtpTestServer &server, bool pickTemplate = true)
    {
        TOtchOzid w;
        w.mailOptions.caFile = server.caFile();
        w.resetFilters();
        w.overdueCheck->setChecked(true);
        if (!w.find())
            return {"report not read"};
        QStringList rows;
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *p = qobject_cast<TPis *>(d)) {
                if (!pickTemplate)
                    return int(QDialog::Rejected);
                p->chooseButton->click();
                return p->result();
            }
            if (auto *r = qobject_cast<TRemindResult *>(d)) {
                for (int i = 0; i < r->resultsGrid->rowCount(); ++i)
                    rows << QString("%1|%2|%3").arg(r->resultsGrid->item(i, 0)->text(),
                                                     r->resultsGrid->item(i, 1)->text(),
                                                     r->resultsGrid->item(i, 2)->text());
                return int(QDialog::Accepted);
            }
            return int(QDialog::Rejected);
        });
        w.remindButton->click();
        ModalRunner::setHandler({});
        return rows;
    }
    static QString body(const QJsonObject &letter) { return letter["body"].toString().replace("\r\n", "\n"); }

private slots:
    // As the program's main does before any thread starts: the letters go out through libcurl.
    void initTestCase() { QVERIFY(net::initGlobal()); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        Clock::setNow(now);
        programDir = std::make_unique<QTemporaryDir>();
        Session::setProgramDir(programDir->path() + '/');
        Session::setRights(TPRAVA{});
        for (const char *t : {"KASSA", "ZAKUSL", "ZAKTOV", "LOCKTAB", "ZAKAZ", "PIS", "VIDPIS"})
            DM->exec(QString("delete from %1").arg(t));
        DM->runUnit([] {
            DM->exec("update MDAT set NAIM='Вельмора', TEL='123-45' where KOD=1");
            DM->exec("insert into VIDPIS (KOD, VID) values (1, 'Напоминания')");
            DM->exec("insert into PIS (KOD, KODVID, TEMA, PISMO) values (1, 1, 'Пора вернуть', "
                     "'#ClientName#, верните:\n#SpisTovar#\n#MainName#, #MainTel#')");
        });
        ivanov = addClient("Иванов Иван", " ivanov@example.ru ");
        petrova = addClient("Петрова Анна", "petrova@example.ru");
        sidorov = addClient("Сидоров Пётр", "");
        // Иванов: two overdue orders, and a line of a third order not yet due.
        ivanovTent = addOrder(101, ivanov);
        addLine(ivanovTent, "Палатка", at(1, 9), at(10, 18, 30));
        ivanovSkis = addOrder(102, ivanov);
        addLine(ivanovSkis, "Лыжи", at(3, 12), at(12, 12));
        ivanovLater = addOrder(103, ivanov);
        addLine(ivanovLater, "Гамак", at(13), at(20));
        petrovaOrder = addOrder(201, petrova);
        addLine(petrovaOrder, "Велосипед", at(2), at(11));
        sidorovOrder = addOrder(301, sidorov);
        addLine(sidorovOrder, "Ролики", at(4), at(9));
        rec = std::make_unique<MessageRecorder>();
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        Clock::setNow(QDateTime());
        db.reset();
    }

    // The report's rows by client: each client once, in the order of its first overdue line, with its orders and
    // its goods lines; addresses from KLIENT.
    void groupByClient()
    {
        DataSet ds(DM, "O_Ozid");
        TOtchOzid::Define(ds);
        TOtchOzid::Filter f;
        f.overdueOnly = true;
        TOtchOzid::Open(ds, f);
        QList<Client> clients = Group(ds);
        ReadAddresses(clients);
        struct Expected {
            int kod;
            QString email;
            QList<int> orders;
            QString goods;
        };
        const QList<Expected> expected{
            {sidorov, "", {sidorovOrder}, "Ролики (с 04.05.24 10:00 по 09.05.24 10:00)\n"},
            {ivanov, "ivanov@example.ru", {ivanovTent, ivanovSkis},
             "Палатка (с 01.05.24 09:00 по 10.05.24 18:30)\nЛыжи (с 03.05.24 12:00 по 12.05.24 12:00)\n"},
            {petrova, "petrova@example.ru", {petrovaOrder}, "Велосипед (с 02.05.24 10:00 по 11.05.24 10:00)\n"},
        };
        QCOMPARE(clients.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(clients[i].kod, expected[i].kod);
            QCOMPARE(clients[i].email, expected[i].email);
            QCOMPARE(clients[i].orders, expected[i].orders);
            QCOMPARE(clients[i].spisTovar, expected[i].goods);
        }
        const letters::Values v = LetterValues(clients[1], {{}, {}, "долг", "Вельмора", "адрес", "тел", "факс"});
        QCOMPARE(v.ClientName, QString("Иванов Иван"));
        QCOMPARE(v.SpisTovar, expected[1].goods);
        QCOMPARE(v.ZakazDeb, QString());
        QCOMPARE(v.MainName, QString("Вельмора"));
        QCOMPARE(v.MainFax, QString("факс"));
    }

    // The button follows the report: only a report formed with "Только просроченные" that has rows.
    void buttonEnabled_data()
    {
        QTest::addColumn<bool>("overdueOnly");
        QTest::addColumn<bool>("withRows");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("period report") << false << true << false;
        QTest::newRow("overdue report") << true << true << true;
        QTest::newRow("overdue report without rows") << true << false << false;
    }
    void buttonEnabled()
    {
        QFETCH(bool, overdueOnly);
        QFETCH(bool, withRows);
        QFETCH(bool, enabled);
        if (!withRows)
            DM->exec("delete from ZAKTOV");
        TOtchOzid w;
        QVERIFY(!w.remindButton->isEnabled()); // nothing formed yet
        QCOMPARE(w.remindButton->toolTip(), QString("Напомнить всем"));
        w.resetFilters();
        w.overdueCheck->setChecked(overdueOnly);
        QVERIFY(w.find());
        QCOMPARE(w.remindButton->isEnabled(), enabled);
    }

    // One letter per overdue client with an address, listing that client's overdue goods only; the results
    // listed and recorded, one REMIND row per order.
    void remindAll()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());
        const QStringList results = remind(server);
        QCOMPARE(results, (QStringList{"Сидоров Пётр||Нет адреса", "Иванов Иван|ivanov@example.ru|Отправлено",
                                       "Петрова Анна|petrova@example.ru|Отправлено"}));
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));

        const QList<QJsonObject> letters = server.letters();
        QCOMPARE(letters.size(), 2);
        QCOMPARE(letters[0]["rcpt_tos"].toArray().size(), 1);
        QCOMPARE(letters[0]["rcpt_tos"][0].toString(), QString("ivanov@example.ru"));
        QCOMPARE(letters[0]["from_address"].toString(), QString("prokat@example.ru"));
        QCOMPARE(letters[0]["subject"].toString(), QString("Пора вернуть"));
        QCOMPARE(body(letters[0]), QString("Иванов Иван, верните:\nПалатка (с 01.05.24 09:00 по 10.05.24 18:30)\n"
                                           "Лыжи (с 03.05.24 12:00 по 12.05.24 12:00)\n\nВельмора, 123-45"));
        QCOMPARE(letters[1]["rcpt_tos"][0].toString(), QString("petrova@example.ru"));
        QCOMPARE(body(letters[1]), QString("Петрова Анна, верните:\nВелосипед (с 02.05.24 10:00 по 11.05.24 10:00)\n"
                                           "\nВельмора, 123-45"));

        QCOMPARE(remindRows(), (QStringList{"Сидоров Пётр|301|Нет адреса", "Иванов Иван|101|Отправлено",
                                            "Иванов Иван|102|Отправлено", "Петрова Анна|201|Отправлено"}));
        const QVector<QVariantList> dates = DM->select("select distinct DAT from REMIND");
        QCOMPARE(dates.size(), 1);
        QCOMPARE(dates[0][0].toDateTime(), now);
        QCOMPARE(RemindedOn(now.date()), (QSet<int>{ivanov, petrova}));
    }

    // "Приложить договор (PDF)": the contracts of every reminded order made PDF in one run of the converter (here a
    // stand-in that writes a small PDF per document), each letter carrying its client's.
    void remindWithContracts()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());
        QVERIFY(QDir().mkpath(programDir->filePath("Resources/Заказы")));
        QVERIFY(QFile::copy(VELMORA_SOURCE_DIR "/resources/Resources/Заказы/Договор проката.docx",
                            programDir->filePath("Resources/Заказы/Договор проката.docx")));
        const QString converter = programDir->filePath("converter.sh");
        {
            QFile f(converter);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nOUT=''\necho run >> \"$0.runs\"\n"
                    "while [ $# -gt 0 ]; do\n"
                    "  case \"$1\" in --outdir) OUT=\"$2\"; shift ;; -*|pdf) ;;\n"
                    "  *) mkdir -p \"$OUT\"; n=$(basename \"$1\"); printf '%%PDF-1.4' > \"$OUT/${n%.*}.pdf\" ;; esac\n"
                    "  shift\n"
                    "done\n");
            f.close();
            f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        }
        qputenv("VELMORA_PDF_CONVERTER", converter.toLocal8Bit());
        TOtchOzid w;
        w.mailOptions.caFile = server.caFile();
        w.resetFilters();
        w.overdueCheck->setChecked(true);
        QVERIFY(w.find());
        QVERIFY(w.attachContractCheck->isEnabled());
        w.attachContractCheck->setChecked(true);
        ModalRunner::setHandler([&](QDialog *d) {
            if (auto *p = qobject_cast<TPis *>(d)) {
                p->chooseButton->click();
                return p->result();
            }
            return int(QDialog::Accepted);
        });
        w.remindButton->click();
        qunsetenv("VELMORA_PDF_CONVERTER");
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
        QFile runs(converter + ".runs");
        QVERIFY(runs.open(QIODevice::ReadOnly));
        QCOMPARE(runs.readAll(), QByteArray("run\n")); // three contracts, one run
        const QList<QJsonObject> letters = server.letters();
        QCOMPARE(letters.size(), 2);
        QStringList names;
        for (const QJsonValue &a : letters[0]["attachments"].toArray())
            names << a.toObject()["filename"].toString();
        QCOMPARE(names, (QStringList{"Договор проката — заказ №101.pdf", "Договор проката — заказ №102.pdf"}));
        QCOMPARE(letters[1]["attachments"].toArray().size(), 1);
        QCOMPARE(letters[1]["attachments"][0]["filename"].toString(), QString("Договор проката — заказ №201.pdf"));
    }

    // No template picked: nothing is sent and nothing recorded.
    void noTemplatePicked()
    {
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());
        QCOMPARE(remind(server, false), QStringList());
        QVERIFY(server.letters().isEmpty());
        QVERIFY(remindRows().isEmpty());
    }

    // A second run asks once on the same day; "Нет" leaves out the clients already reminded, "Да" writes to them
    // again; on the next day nothing is asked.
    void secondRun_data()
    {
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("result"); // of Иванов and Петрова in the second run
        QTest::addColumn<int>("newLetters");
        QTest::newRow("same day, no") << 0 << false << true << "Уже отправлено сегодня" << 0;
        QTest::newRow("same day, yes") << 0 << true << true << "Отправлено" << 2;
        QTest::newRow("next day") << 1 << false << false << "Отправлено" << 2;
    }
    void secondRun()
    {
        QFETCH(int, daysLater);
        QFETCH(bool, answer);
        QFETCH(bool, asked);
        QFETCH(QString, result);
        QFETCH(int, newLetters);
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());
        QCOMPARE(remind(server).size(), 3);
        QCOMPARE(server.letters().size(), 2);
        const int recorded = remindRows().size();

        Clock::setNow(now.addDays(daysLater).addSecs(60));
        rec->answers = {answer};
        const QStringList results = remind(server);
        QCOMPARE(rec->entries.size(), asked ? 1 : 0);
        if (asked) {
            QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
            QCOMPARE(rec->last(), QString("Некоторым клиентам уже отправлено напоминание сегодня (2). "
                                          "Отправить им снова?"));
        }
        QCOMPARE(results, (QStringList{"Сидоров Пётр||Нет адреса", "Иванов Иван|ivanov@example.ru|" + result,
                                       "Петрова Анна|petrova@example.ru|" + result}));
        QCOMPARE(server.letters().size(), 2 + newLetters);
        // Skipped clients get no new rows; each letter adds one row per order, and the client without an address
        // is recorded again.
        QCOMPARE(remindRows().size(), recorded + 1 + (newLetters ? 3 : 0));
    }

    // A recipient the server refuses is listed with the server's reason and does not count as reminded.
    void refusedRecipient()
    {
        DM->exec("update KLIENT set EMAIL='refuse@example.ru' where KOD=:K", {{"K", petrova}});
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());
        const QStringList results = remind(server);
        QCOMPARE(results.size(), 3);
        QCOMPARE(results[1], QString("Иванов Иван|ivanov@example.ru|Отправлено"));
        QVERIFY2(results[2].startsWith("Петрова Анна|refuse@example.ru|Отказ: "), qPrintable(results[2]));
        QVERIFY2(results[2].contains("550") && results[2].contains("Mailbox unavailable"), qPrintable(results[2]));
        QCOMPARE(server.letters().size(), 1);
        const QStringList rows = remindRows();
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[3], "Петрова Анна|201|" + results[2].section('|', 2));
        QCOMPARE(RemindedOn(now.date()), QSet<int>{ivanov});
    }

    // "Отмена" in the progress dialog stops before the next letter: the rest are listed as cancelled and not
    // recorded.
    void cancelStopsBeforeNextLetter()
    {
        QList<Client> clients{{ivanov, "Иванов Иван", "ivanov@example.ru", {ivanovTent}, "Палатка\n"},
                              {sidorov, "Сидоров Пётр", "", {sidorovOrder}, "Ролики\n"},
                              {petrova, "Петрова Анна", "petrova@example.ru", {petrovaOrder}, "Велосипед\n"}};
        Run run;
        run.subject = "Пора вернуть";
        run.text = "#ClientName#: #SpisTovar#";
        QStringList sent, asked;
        bool cancelled = false;
        const QList<Result> results = SendAll(
            clients, run,
            [&](const smtp::Letter &l) {
                sent << l.recipients + " " + l.body;
                cancelled = true; // the operator presses "Отмена" while the first letter goes out
                return QString();
            },
            [&](int done, int total, const QString &client) {
                asked << QString("%1/%2 %3").arg(done).arg(total).arg(client);
                return !cancelled;
            });
        QCOMPARE(asked, (QStringList{"0/3 Иванов Иван", "2/3 Петрова Анна"}));
        QCOMPARE(sent, QStringList{"ivanov@example.ru Иванов Иван: Палатка\n"});
        QStringList listed;
        for (const Result &r : results)
            listed << r.name + "|" + r.result;
        QCOMPARE(listed, (QStringList{"Иванов Иван|Отправлено", "Сидоров Пётр|Нет адреса", "Петрова Анна|Отменено"}));
        QCOMPARE(remindRows(), (QStringList{"Иванов Иван|101|Отправлено", "Сидоров Пётр|301|Нет адреса"}));
    }

    // With contracts attached each letter carries its client's files; a letter whose files exceed the limit is not
    // sent and is recorded as refused with the reason.
    void attachmentsPerClient()
    {
        QList<Client> clients{{ivanov, "Иванов Иван", "ivanov@example.ru", {ivanovTent}, "Палатка\n"},
                              {petrova, "Петрова Анна", "petrova@example.ru", {petrovaOrder}, "Велосипед\n"}};
        Run run;
        run.subject = "Пора вернуть";
        run.text = "#ClientName#";
        run.attachments[ivanov] = {{"Договор проката — заказ №101.pdf", QByteArray(100, 'a')}};
        run.attachments[petrova] = {{"Договор проката — заказ №201.pdf", QByteArray(3000, 'b')}};
        run.attachmentLimit = 1000;
        QStringList sent;
        const QList<Result> results = SendAll(
            clients, run,
            [&](const smtp::Letter &l) {
                for (const smtp::Attachment &a : l.attachments)
                    sent << l.recipients + " " + a.name;
                return QString();
            },
            {});
        QCOMPARE(sent, QStringList{"ivanov@example.ru Договор проката — заказ №101.pdf"});
        QCOMPARE(results.size(), 2);
        QCOMPARE(results[0].result, Sent);
        QVERIFY2(results[1].result.startsWith("Отказ: вложения"), qPrintable(results[1].result));
        QCOMPARE(remindRows(), (QStringList{"Иванов Иван|101|Отправлено", "Петрова Анна|201|" + results[1].result}));
    }

    // A write to REMIND that the database refuses (here a trigger refusing one row of Иванов's): the run stops, the
    // result list is still shown with the failed client marked, and the rest are not sent. A letter that went out
    // but whose result could not be written counts as possibly sent: the next run asks before writing to that
    // client again, and "Нет" leaves the client out. A letter whose "being sent" row could not be written is not
    // sent at all.
    void failedRecord_data()
    {
        QTest::addColumn<QString>("refused");       // the RESULT of Иванов's rows the database refuses
        QTest::addColumn<QString>("ivanovFirst");   // Иванов's result in the first run
        QTest::addColumn<int>("firstLetters");
        QTest::addColumn<QStringList>("firstRows"); // REMIND after the first run
        QTest::addColumn<bool>("askedAgain");
        QTest::addColumn<QString>("ivanovSecond");  // Иванов's result in the second run, answered "Нет"
        QTest::newRow("result not recorded")
            << "Отправлено" << "Отправлено (не записано в базу)" << 1
            << QStringList{"Сидоров Пётр|301|Нет адреса", "Иванов Иван|101|Отправляется", "Иванов Иван|102|Отправляется"}
            << true << "Возможно, уже отправлено сегодня";
        QTest::newRow("sending not recorded")
            << "Отправляется" << "Не отправлено (не записано в базу)" << 0
            << QStringList{"Сидоров Пётр|301|Нет адреса"} << false << "Отправлено";
    }
    void failedRecord()
    {
        QFETCH(QString, refused);
        QFETCH(QString, ivanovFirst);
        QFETCH(int, firstLetters);
        QFETCH(QStringList, firstRows);
        QFETCH(bool, askedAgain);
        QFETCH(QString, ivanovSecond);
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());
        DM->exec("CREATE EXCEPTION REMIND_REFUSED 'the record is refused'");
        DM->exec(QString("CREATE TRIGGER REMIND_REFUSE FOR REMIND BEFORE INSERT OR UPDATE AS BEGIN "
                         "IF (NEW.KODKL = %1 AND NEW.RESULT = '%2') THEN EXCEPTION REMIND_REFUSED; END")
                     .arg(ivanov)
                     .arg(refused));

        const QStringList first = remind(server);
        QCOMPARE(first, (QStringList{"Сидоров Пётр||Нет адреса", "Иванов Иван|ivanov@example.ru|" + ivanovFirst,
                                     "Петрова Анна|petrova@example.ru|Не отправлено"}));
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Error);
        QVERIFY2(rec->last().contains("Иванов Иван") && rec->last().contains("the record is refused"),
                 qPrintable(rec->last()));
        QCOMPARE(server.letters().size(), firstLetters);
        QCOMPARE(remindRows(), firstRows);

        DM->exec("DROP TRIGGER REMIND_REFUSE");
        rec->clear();
        rec->answers = {false};
        Clock::setNow(now.addSecs(600));
        const QStringList second = remind(server);
        QCOMPARE(second, (QStringList{"Сидоров Пётр||Нет адреса", "Иванов Иван|ivanov@example.ru|" + ivanovSecond,
                                      "Петрова Анна|petrova@example.ru|Отправлено"}));
        QCOMPARE(rec->entries.size(), askedAgain ? 1 : 0);
        if (askedAgain) {
            QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
            QCOMPARE(rec->last(), QString("Некоторым клиентам уже отправлено напоминание сегодня (1). Из них 1 — "
                                          "возможно: отправка прервалась, и её результат не записан. "
                                          "Отправить им снова?"));
        }
        // Иванов got exactly one letter over both runs, Петрова one.
        QStringList recipients;
        for (const QJsonObject &l : server.letters())
            recipients << l["rcpt_tos"][0].toString();
        recipients.sort();
        QCOMPARE(recipients, (QStringList{"ivanov@example.ru", "petrova@example.ru"}));
    }

    // One run at a time over all workstations: while another workstation's run holds the lock, "Напомнить всем"
    // is refused with a message and sends and records nothing. A lock let go, or left by a workstation whose
    // connection is gone (it died mid-run), holds nobody up.
    void otherWorkstationsRun_data()
    {
        QTest::addColumn<QString>("other"); // how the other workstation's run stands
        QTest::addColumn<bool>("refused");
        QTest::newRow("running") << "running" << true;
        QTest::newRow("finished") << "finished" << false;
        QTest::newRow("workstation gone") << "gone" << false;
    }
    void otherWorkstationsRun()
    {
        QFETCH(QString, other);
        QFETCH(bool, refused);
        SmtpTestServer server;
        QVERIFY2(server.ok(), qPrintable(server.error()));
        mailbox(server.port());

        TDM otherDm; // the other workstation
        otherDm.Connect(db->path(), TestDb::user(), TestDb::password());
        RunLock otherRun(otherDm);
        QVERIFY(otherRun.held());
        {
            RunLock again(otherDm); // a second run on that workstation is refused too
            QVERIFY(!again.held());
        }
        if (other == "finished")
            otherRun.release();
        else if (other == "gone")
            otherDm.Disconnect();

        const QStringList results = remind(server);
        if (refused) {
            QCOMPARE(results, QStringList());
            QCOMPARE(rec->texts(), QStringList{BusyText});
            QCOMPARE(rec->entries[0].kind, Messages::Kind::Warning);
            QVERIFY(server.letters().isEmpty());
            QVERIFY(remindRows().isEmpty());
        } else {
            QCOMPARE(results.size(), 3);
            QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->texts().join('\n')));
            QCOMPARE(server.letters().size(), 2);
        }
        // This workstation's run let go of the lock when it ended: the other one can run now (unless still running).
        if (other != "gone") {
            otherRun.release();
            RunLock next(otherDm);
            QVERIFY(next.held());
        }
    }

    // A long refusal is cut to the column; what is kept is the start of the reason.
    void longRefusalRecorded()
    {
        const Client c{petrova, "Петрова Анна", "petrova@example.ru", {petrovaOrder}, QString()};
        const QString reason = RefusedText(QString(400, QChar('x')) + "\r\nmore");
        Record(c, reason, now);
        const QString stored = DM->scalar("select RESULT from REMIND").toString();
        QCOMPARE(stored.size(), DM->TextWidth("REMIND", "RESULT"));
        QVERIFY(reason.startsWith(stored));
        QVERIFY(!RefusedText("a\r\nb").contains('\n'));
    }
};

QTEST_MAIN(TstReminders)
#include "tst_reminders.moc"
