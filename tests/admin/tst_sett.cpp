/*
 * Drives the settings window TSett and the company details window TOsnSved against a fresh test
 * database and a temporary program folder. It checks what ends up in NASTR, MDAT and the files
 * Connection, VSet and VSetLang. Each test builds the window through open(), changes its widgets
 * and clicks the save button. It then reads the table back through nastr() and the files through
 * bytes(). MessageRecorder captures every message box and supplies the answers to questions, so a
 * test can assert both what was said and what was stored.
 */
#include "admin/osnsved.h"
#include "admin/sett.h"
#include "core/config.h"
#include "core/secrets.h"
#include "core/session.h"
#include "core/textcodec.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/modalrunner.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QCheckBox>
#include <QtTest>

#include <functional>

using SettSteps = std::function<void(TSett *)>;
// Registration lets a lambda that alters the form travel as a data column in refused_data.
Q_DECLARE_METATYPE(SettSteps)

// The settings window (NASTR and the files Connection, VSet, VSetLang) and the company details window (MDAT).
class TstSett : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<QTemporaryDir> programDir;
    // Recreated by each open(), so a test may open the window more than once, as
    // periodCheckSetting does.
    std::unique_ptr<TSett> w;
    // Appended by the networkModeChanged callback set in open(), so its last element is the mode
    // most recently announced.
    QList<bool> modes; // what the main window was told

    QString file(const QString &name) const { return programDir->path() + '/' + name; }
    // A missing or unreadable file yields an empty array rather than a failure, so callers can
    // compare content directly.
    QByteArray bytes(const QString &name) const
    {
        QFile f(file(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void writeFile(const QString &name, const QByteArray &content)
    {
        QFile f(file(name));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // Reads the single settings row KOD=1 into a map. Whole maps are compared before and after a
    // refused save to prove that no column moved. The names list must keep the select's column
    // order, because values are paired by index.
    QVariantMap nastr()
    {
        const auto r = DM->select("select KARTA, KARTAN, STRIH, STRIHN, NOMZAK, NDS, VALUTA, HOST, PORT, MLG, MPS, "
                                  "PERIODCHECK from NASTR where KOD=1");
        const QStringList names{"KARTA", "KARTAN", "STRIH", "STRIHN", "NOMZAK", "NDS", "VALUTA", "HOST", "PORT", "MLG",
                                "MPS", "PERIODCHECK"};
        QVariantMap m;
        for (int i = 0; i < names.size(); ++i)
            m.insert(names[i], r[0][i]);
        return m;
    }
    // The column name is joined into the statement text, while the value is bound as :V.
    void setNastr(const QString &column, const QVariant &value)
    {
        DM->runUnit([&] { DM->exec("update NASTR set " + column + "=:V where KOD=1", {{"V", value}}); });
    }
    // Must run after any NASTR or file setup the test wants shown, since the window reflects what
    // is stored when this is called; load relies on that order.
    void open()
    {
        w = std::make_unique<TSett>();
        // Records every mode change the window reports, including the one made while loading.
        w->networkModeChanged = [this](bool network) { modes << network; };
        config::CurrencyWords words;
        w->Load(words, config::defaultVSetLang());
    }
    // A complete, valid form.
    static void fillValid(TSett *s)
    {
        s->cardEdit->setText("000007");
        s->barcodeEdit->setText("0000000003");
        s->orderNumberSpin->setValue(3);
        s->vatEdit->setText("18");
        // Blanks around the host, port, server and database path let save check that these values
        // are trimmed before being stored.
        s->hostEdit->setText(" smtp.example.ru ");
        s->portEdit->setText(" 587 ");
        s->mailLoginEdit->setText("prokat@example.ru");
        s->localRadio->setChecked(true);
        s->serverEdit->setText(" 127.0.0.1 ");
        s->databasePathEdit->setText("  /srv/база данных/VELMORA.FDB  ");
        // Only the second currency word changes, so save can check that the other seven are
        // written unchanged around it.
        s->currencyWordEdit(2)->setText("грн.");
        // Typed with LF line ends; save expects both the file and numberWords() to carry CR LF
        // instead.
        s->numberWordsEdit->setPlainText("одна\nдва");
    }

private slots:
    // Every test starts from a new database, recorder and empty program folder. Rights NN and SOS
    // at 2 let both windows save unless a case lowers them.
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        rec = std::make_unique<MessageRecorder>();
        programDir = std::make_unique<QTemporaryDir>();
        // The mail key file is looked up under this folder too, so each test sees only the key it
        // made itself.
        Session::setProgramDir(programDir->path() + '/');
        Session::setRight("NN", 2);
        Session::setRight("SOS", 2);
        modes.clear();
    }
    void cleanup()
    {
        // The window goes first, while the database and session still exist.
        w.reset();
        // Clears the modal handler so a later test cannot inherit it.
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    void padNumber_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("digits");
        // "-" marks an input that PadNumber refuses, because value_or below maps an empty result
        // to it.
        QTest::addColumn<QString>("padded"); // "-" refused
        QTest::newRow("ten digits to four") << "0000000041" << 4 << "0041";
        // Leading zeros beyond the size are dropped: "0000000041" at size 2 becomes "41".
        QTest::newRow("ten digits to two") << "0000000041" << 2 << "41";
        // Padding never cuts significant digits: six digits asked for three stay six.
        QTest::newRow("more digits than the size") << "123456" << 3 << "123456";
        QTest::newRow("padded up") << "41" << 10 << "0000000041";
        QTest::newRow("zero") << "0000" << 1 << "0";
        // Twenty-five nines exceed any 64-bit integer, so this row passes only if the value is not
        // carried through one.
        QTest::newRow("25 digits never overflow") << "9999999999999999999999999" << 25 << "9999999999999999999999999";
        // Surrounding blanks are trimmed before padding, while a sign, a letter or an empty text
        // gives no result.
        QTest::newRow("blanks around") << " 7 " << 3 << "007";
        QTest::newRow("letters") << "12a4" << 4 << "-";
        QTest::newRow("sign") << "-5" << 4 << "-";
        QTest::newRow("empty") << "" << 4 << "-";
    }
    void padNumber()
    {
        QFETCH(QString, text);
        QFETCH(int, digits);
        QFETCH(QString, padded);
        const auto r = TSett::PadNumber(text, digits);
        QCOMPARE(r.value_or("-"), padded);
    }

    // Changing a size re-pads the number in its field; a field that is no number stays with a message.
    void sizeSpinners_data()
    {
        QTest::addColumn<bool>("card");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("refused");
        QTest::newRow("card 10 to 4") << true << "0000000041" << 4 << "0041" << false;
        QTest::newRow("card 10 to 2") << true << "0000000041" << 2 << "41" << false;
        // A field with letters keeps its text as typed and raises one "wrong values" message
        // instead of being padded.
        QTest::newRow("card with letters") << true << "A41" << 4 << "A41" << true;
        QTest::newRow("barcode to 13") << false << "0000000003" << 13 << "0000000000003" << false;
        QTest::newRow("barcode with letters") << false << "x" << 5 << "x" << true;
    }
    void sizeSpinners()
    {
        QFETCH(bool, card);
        QFETCH(QString, text);
        QFETCH(int, size);
        QFETCH(QString, shown);
        QFETCH(bool, refused);
        open();
        // The card and barcode fields each have their own size spinner; the bool column picks the
        // pair.
        QLineEdit *edit = card ? w->cardEdit : w->barcodeEdit;
        QSpinBox *spin = card ? w->cardSizeSpin : w->barcodeSizeSpin;
        edit->setText(text);
        // Changing the spinner alone re-pads the field; save is never clicked here.
        spin->setValue(size);
        QCOMPARE(edit->text(), shown);
        QCOMPARE(rec->texts(), refused ? QStringList{"Введены неверные значения!"} : QStringList{});
    }

    void load()
    {
        // A password stored in clear before opening, which the window must still not show.
        setNastr("MPS", "plain-old");
        setNastr("KARTA", "000123");
        setNastr("NDS", 20);
        // The mode word is given with blanks and capitals, and the window must still select
        // network mode from it.
        writeFile("Connection", textcodec::toCp1251(config::Connection{"  SERVER ", "db.shop", "/data/v.fdb"}
                                                        .toLines()
                                                        .join("\r\n")));
        open();
        QCOMPARE(w->tabs->count(), 5);
        QCOMPARE(w->cardEdit->text(), QString("000123"));
        // The card size follows the stored number's length: six for "000123".
        QCOMPARE(w->cardSizeSpin->value(), 6);
        QCOMPARE(w->barcodeSizeSpin->value(), 10);
        QCOMPARE(w->portEdit->text(), QString("587"));
        QCOMPARE(w->vatEdit->text(), QString("20"));
        // The stored password is never shown back.
        QCOMPARE(w->mailPasswordEdit->text(), QString());
        QCOMPARE(w->mailPasswordEdit->echoMode(), QLineEdit::Password);
        QVERIFY(w->networkRadio->isChecked());
        QCOMPARE(w->serverEdit->text(), QString("db.shop"));
        QCOMPARE(w->databasePathEdit->text(), QString("/data/v.fdb"));
        QVERIFY(!modes.isEmpty());
        // The mode is announced while loading, so the main window switches before the operator
        // accepts.
        QCOMPARE(modes.last(), true); // shown at once, before "Принять"
        QCOMPARE(w->currencyWordEdit(1)->text(), QString("рубль"));
        QCOMPARE(w->currencyWordEdit(8)->text(), QString("копейки"));
        // The editor shows the default number words with LF line ends in place of CR LF.
        QCOMPARE(w->numberWordsEdit->toPlainText(), config::defaultVSetLang().replace("\r\n", "\n"));
        // Choosing the local mode hides the refresh controls at once.
        w->localRadio->setChecked(true);
        QCOMPARE(modes.last(), false);
        // Limits of the columns.
        QCOMPARE(w->hostEdit->maxLength(), 50);
        QCOMPARE(w->mailLoginEdit->maxLength(), 50);
        QCOMPARE(w->vatEdit->maxLength(), 2);
        QCOMPARE(w->cardEdit->maxLength(), 25);
    }

    void save()
    {
        open();
        fillValid(w.get());
        w->mailPasswordEdit->setText("пароль-почты");
        // The click runs the whole save; an empty recorder proves that no check failed and no
        // warning appeared.
        w->saveButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(w->result(), int(QDialog::Accepted));
        const QVariantMap n = nastr();
        QCOMPARE(n["KARTA"].toString(), QString("000007"));
        QCOMPARE(n["STRIH"].toString(), QString("0000000003"));
        QCOMPARE(n["NOMZAK"].toInt(), 3);
        // VAT typed as "18" is stored as a number and read back as 18.0.
        QCOMPARE(n["NDS"].toDouble(), 18.0);
        // Host and port are stored without the blanks that fillValid put around them.
        QCOMPARE(n["HOST"].toString(), QString("smtp.example.ru"));
        QCOMPARE(n["PORT"].toInt(), 587);
        QCOMPARE(n["MLG"].toString(), QString("prokat@example.ru"));
        // Sealed under the key file beside the program, never in clear.
        const QString mps = n["MPS"].toString();
        QVERIFY(secrets::isSealed(mps));
        QVERIFY(!mps.contains("пароль"));
        QCOMPARE(secrets::open(mps, Session::programDir()).value_or("?"), QString("пароль-почты"));
        // Sealing creates the key file in the program folder when none exists, as in this fresh
        // folder.
        QVERIFY(QFile::exists(file(secrets::KeyFileName)));
        // The files: Windows-1251, CR LF, the values trimmed.
        QCOMPARE(bytes("Connection"), textcodec::toCp1251(config::Connection::commentLines().join("\r\n")
                                                          + "\r\nlocal\r\n127.0.0.1\r\n/srv/база данных/VELMORA.FDB\r\n"));
        // Eight currency words, with the second replaced by "грн." and the rest at their defaults.
        QCOMPARE(bytes("VSet"), textcodec::toCp1251("рубль\r\nгрн.\r\nрублей\r\nрубля\r\nкопейка\r\nкоп.\r\nкопеек\r\n"
                                                    "копейки\r\n"));
        // No trailing CR LF here, unlike VSet and Connection, since this is the editor text with
        // its line ends converted.
        QCOMPARE(bytes("VSetLang"), textcodec::toCp1251("одна\r\nдва"));
        QCOMPARE(w->words().rr2, QString("грн."));
        QCOMPARE(w->numberWords(), QString("одна\r\nдва")); // as the program reads it from the file
        // No temporary file is left behind.
        QCOMPARE(QDir(programDir->path()).entryList(QDir::Files | QDir::Hidden).size(), 4);
    }

    // "Проверять свободные единицы по периоду" shows NASTR.PERIODCHECK and writes it back, both ways.
    void periodCheckSetting()
    {
        // Each pass stores the opposite of what it then writes, so reading and writing are both
        // checked in both directions. A stored 1 shows a ticked box and a stored 0 an empty one.
        for (const bool on : {true, false}) {
            setNastr("PERIODCHECK", on ? 0 : 1);
            // open() replaces the previous window, so the second pass loads afresh.
            open();
            QCOMPARE(w->periodCheck->isChecked(), !on);
            fillValid(w.get());
            w->periodCheck->setChecked(on);
            w->saveButton->click();
            QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
            QCOMPARE(nastr()["PERIODCHECK"].toInt(), on ? 1 : 0);
        }
    }

    // The password field left empty keeps the stored password; one stored in clear is sealed on this save.
    void passwordKept_data()
    {
        QTest::addColumn<bool>("storedSealed");
        QTest::newRow("sealed before") << true;
        QTest::newRow("in clear before") << false;
    }
    void passwordKept()
    {
        QFETCH(bool, storedSealed);
        // Sealing here also creates this folder's key before the window opens.
        const QString stored = storedSealed ? *secrets::seal("old", Session::programDir()) : QString("old");
        setNastr("MPS", stored);
        open();
        fillValid(w.get());
        w->saveButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        const QString mps = nastr()["MPS"].toString();
        // A value already sealed is written back unchanged; one in clear only has to come out
        // sealed and still open to "old".
        if (storedSealed)
            QCOMPARE(mps, stored);
        QVERIFY(secrets::isSealed(mps));
        QCOMPARE(secrets::open(mps, Session::programDir()).value_or("?"), QString("old"));
    }

    // A stored password sealed under a key this workstation lacks is never re-sealed unasked (the other workstations
    // would lose it): the operator is told where to copy mail.key from, and nothing is stored unless the answer is
    // to seal the typed password under this workstation's key (made when missing).
    void keyOfAnotherWorkstation_data()
    {
        QTest::addColumn<bool>("keyHere");    // this workstation has a key file of its own
        QTest::addColumn<bool>("storedLate"); // the password was stored after the window was opened
        QTest::addColumn<bool>("replace");    // the operator's answer
        QTest::addColumn<QString>("reason");
        // The "copy" text is expected when this folder has no key file, and the "other" text when
        // it has a key that cannot open the stored value.
        const QString copy = "скопируйте файл mail.key из папки программы рабочего места, где сохранён пароль";
        const QString other = "не расшифровывается ключом";
        QTest::newRow("no key file here, nothing stored") << false << false << false << copy;
        QTest::newRow("no key file here, new key") << false << false << true << copy;
        QTest::newRow("no key file here, stored meanwhile") << false << true << false << copy;
        QTest::newRow("another key here, nothing stored") << true << false << false << other;
        QTest::newRow("another key here, sealed under it") << true << false << true << other;
    }
    void keyOfAnotherWorkstation()
    {
        QFETCH(bool, keyHere);
        QFETCH(bool, storedLate);
        QFETCH(bool, replace);
        QFETCH(QString, reason);
        // A second folder plays the other workstation, whose key seals the stored password.
        QTemporaryDir elsewhere;
        const QString otherDir = elsewhere.path() + '/';
        const QString stored = *secrets::seal("общий", otherDir);
        QByteArray ownKey;
        if (keyHere) {
            // Sealing a throwaway value only serves to create this folder's own key; its bytes are
            // kept to prove the key is not replaced.
            QVERIFY(secrets::seal("x", Session::programDir()));
            ownKey = bytes(secrets::KeyFileName);
        }
        if (!storedLate)
            setNastr("MPS", stored);
        open();
        // Stored after open(), so the window never saw it while loading, yet the save must still
        // ask the same question.
        if (storedLate)
            setNastr("MPS", stored);
        const QVariantMap before = nastr();
        fillValid(w.get());
        w->mailPasswordEdit->setText("новый");
        // The recorder hands this answer to the one question the save asks.
        rec->answers << replace;
        w->saveButton->click();

        // Exactly one message: the question. No error or warning follows either answer.
        QCOMPARE(rec->entries.size(), 1);
        QCOMPARE(rec->entries[0].kind, Messages::Kind::Question);
        QVERIFY2(rec->last().contains(reason), qPrintable(rec->last()));
        QVERIFY2(rec->last().contains("Пароль на других рабочих местах придётся ввести заново"), qPrintable(rec->last()));
        const QString mps = nastr()["MPS"].toString();
        // Declining changes nothing. The dialog is rejected, NASTR stays as it was and the old
        // seal still opens with the other key. No key file is created and no file is written.
        if (!replace) {
            QCOMPARE(w->result(), int(QDialog::Rejected));
            QCOMPARE(nastr(), before);
            QCOMPARE(secrets::open(mps, otherDir).value_or("?"), QString("общий"));
            QCOMPARE(QFile::exists(file(secrets::KeyFileName)), keyHere);
            QVERIFY(!QFile::exists(file("Connection")));
            return;
        }
        // Accepting seals the typed password under this folder's key, so the other workstation's
        // key no longer opens it.
        QCOMPARE(w->result(), int(QDialog::Accepted));
        QCOMPARE(secrets::open(mps, Session::programDir()).value_or("?"), QString("новый"));
        QVERIFY(!secrets::open(mps, otherDir));
        if (keyHere)
            QCOMPARE(bytes(secrets::KeyFileName), ownKey);
        // An existing key is reused and a missing one is made. Either way it is 32 bytes long and
        // draws no keyFileWarning.
        QCOMPARE(bytes(secrets::KeyFileName).size(), 32);
        QCOMPARE(secrets::keyFileWarning(Session::programDir()), QString());
    }

    // A key file others can read is warned about once when the password is sealed with it; a save that does not
    // use the key says nothing. The save goes on.
    void looseKeyWarned_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("warned");
        QTest::newRow("password typed") << "новый" << true;
        QTest::newRow("password kept") << "" << false;
    }
    void looseKeyWarned()
    {
        QFETCH(QString, typed);
        QFETCH(bool, warned);
        // Sealing first creates the key file; its permissions are then widened to let group and
        // others read it.
        setNastr("MPS", *secrets::seal("старый", Session::programDir()));
        QVERIFY(QFile::setPermissions(file(secrets::KeyFileName),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        open();
        fillValid(w.get());
        // An empty field keeps the sealed value without using the key, so that row expects no
        // warning.
        w->mailPasswordEdit->setText(typed);
        w->saveButton->click();
        QCOMPARE(w->result(), int(QDialog::Accepted));
        // The warning does not stop the save: the dialog is accepted and the password stored.
        QCOMPARE(rec->entries.size(), warned ? 1 : 0);
        if (warned) {
            QCOMPARE(rec->entries[0].kind, Messages::Kind::Warning);
            QVERIFY2(rec->last().contains("chmod 600"), qPrintable(rec->last()));
        }
        QCOMPARE(secrets::open(nastr()["MPS"].toString(), Session::programDir()).value_or("?"),
                 typed.isEmpty() ? QString("старый") : typed);
    }

    // Refused saves: a message, the window stays open, neither NASTR nor any file changes.
    void refused_data()
    {
        // Each row applies one change after fillValid, so every case differs from a valid form in
        // a single field.
        QTest::addColumn<SettSteps>("steps");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty port") << SettSteps([](TSett *s) { s->portEdit->clear(); }) << "Порт";
        QTest::newRow("port with letters") << SettSteps([](TSett *s) { s->portEdit->setText("58a"); }) << "Порт";
        // Ports are accepted only from 1 to 65535, so 70000 and 0 are both refused.
        QTest::newRow("port above 65535") << SettSteps([](TSett *s) { s->portEdit->setText("70000"); }) << "Порт";
        QTest::newRow("port zero") << SettSteps([](TSett *s) { s->portEdit->setText("0"); }) << "Порт";
        QTest::newRow("VAT not a number") << SettSteps([](TSett *s) { s->vatEdit->setText("x"); }) << "НДС";
        QTest::newRow("VAT empty") << SettSteps([](TSett *s) { s->vatEdit->clear(); }) << "НДС";
        QTest::newRow("login without @") << SettSteps([](TSett *s) { s->mailLoginEdit->setText("prokat.ru"); })
                                         << "Логин почты";
        // Blanks inside the host are refused, while blanks around it are trimmed.
        QTest::newRow("host with a blank") << SettSteps([](TSett *s) { s->hostEdit->setText("smtp example.ru"); })
                                           << "пробелы";
        // These three rows use characters with no Windows-1251 form, and the message names the
        // file that cannot hold them.
        QTest::newRow("word without a Windows-1251 form")
            << SettSteps([](TSett *s) { s->currencyWordEdit(1)->setText("元"); }) << "VSet";
        QTest::newRow("number words without a Windows-1251 form")
            << SettSteps([](TSett *s) { s->numberWordsEdit->setPlainText("一"); }) << "VSetLang";
        QTest::newRow("server name without a Windows-1251 form")
            << SettSteps([](TSett *s) { s->serverEdit->setText("сервер😀"); }) << "Connection";
        QTest::newRow("password longer than its sealed column holds") << SettSteps([](TSett *s) {
            // QLineEdit::setText truncates to maxLength, so the limit is raised first to let the
            // long password reach the save check.
            s->mailPasswordEdit->setMaxLength(100);
            // Each "ж" takes two bytes in UTF-8, so MaxPlainBytes / 2 + 1 of them exceed
            // MaxPlainBytes by one or two bytes.
            s->mailPasswordEdit->setText(QString(secrets::MaxPlainBytes / 2 + 1, QChar(u'ж')));
        }) << "Пароль почты длиннее";
        // The right is lowered after the window opens, so the refusal comes from the check made
        // when saving.
        QTest::newRow("no right") << SettSteps([](TSett *) { Session::setRight("NN", 1); })
                                  << "Недостаточно прав для совершения данной операции!";
    }
    void refused()
    {
        QFETCH(SettSteps, steps);
        QFETCH(QString, message);
        // An existing VSet with known bytes shows that a refused save leaves present files
        // untouched, not only that no new ones appear.
        writeFile("VSet", "old");
        const QVariantMap before = nastr();
        open();
        fillValid(w.get());
        // A typed password means the sealing path would also be reached, yet nothing may be
        // stored.
        w->mailPasswordEdit->setText("new");
        steps(w.get());
        w->saveButton->click();
        // One message only: the first failing check ends the save.
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains(message), qPrintable(rec->last()));
        QCOMPARE(w->result(), int(QDialog::Rejected));
        QCOMPARE(nastr(), before);
        QCOMPARE(bytes("VSet"), QByteArray("old"));
        QVERIFY(!QFile::exists(file("Connection")));
        QVERIFY(!QFile::exists(file("VSetLang")));
    }

    // A file that cannot be written stops the save before the database changes.
    void unwritableFolder()
    {
        const QVariantMap before = nastr();
        // A folder that does not exist, so writing any file there fails.
        Session::setProgramDir(programDir->path() + "/missing/");
        open();
        fillValid(w.get());
        w->saveButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains("Не удалось записать файл"), qPrintable(rec->last()));
        // NASTR is unchanged, which shows that the files are written before the row is updated.
        QCOMPARE(nastr(), before);
    }

    void companyDetails_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("saved");
        QTest::newRow("change") << 2 << true;
        QTest::newRow("view") << 1 << false;
    }
    void companyDetails()
    {
        QFETCH(int, right);
        QFETCH(bool, saved);
        // Known earlier values let the view-only case show that NAIM kept its value after the
        // click.
        DM->runUnit([] { DM->exec("update MDAT set NAIM='Старое', TEL='1' where KOD=1"); });
        Session::setRight("SOS", right);
        TOsnSved d;
        d.LoadDetails();
        // Eighteen columns, each with its own edit looked up by column name.
        QCOMPARE(TOsnSved::Columns().size(), 18);
        QCOMPARE(d.fieldEdit("NAIM")->text(), QString("Старое"));
        QCOMPARE(d.fieldEdit("NAIM")->accessibleName(), QString("Краткое наименование"));
        QCOMPARE(d.fieldEdit("VLICE")->maxLength(), 200);
        QCOMPARE(d.fieldEdit("BIK")->maxLength(), 15);
        QMap<QString, QString> typed;
        for (const QString &c : TOsnSved::Columns()) {
            const int width = d.fieldEdit(c)->maxLength();
            // The column name plus " Ёё", cut to the edit's maximum length, so every value fits
            // and includes non-ASCII letters. For example, "BIK Ёё" is six characters, within
            // BIK's 15.
            typed.insert(c, (c + " Ёё").left(width));
            d.fieldEdit(c)->setText(typed[c]);
        }
        d.saveButton->click();
        QCOMPARE(d.result(), saved ? int(QDialog::Accepted) : int(QDialog::Rejected));
        // With right 1 the click only reports the missing right, and the dialog stays open.
        QCOMPARE(rec->texts(), saved ? QStringList{} : QStringList{"Недостаточно прав для совершения данной операции!"});
        for (const QString &c : TOsnSved::Columns()) {
            // In the view case only NAIM is compared, as it is the one column this test gave a
            // known value.
            const QString stored = DM->scalar("select " + c + " from MDAT where KOD=1").toString();
            if (saved)
                QCOMPARE(stored, typed[c]);
            else if (c == "NAIM")
                QCOMPARE(stored, QString("Старое"));
        }
    }
};

QTEST_MAIN(TstSett)
#include "tst_sett.moc"
