/*
 * Exercises the users directory window TUsr and its editor TUsrRec on a test database holding the
 * template's administrator and one added clerk. Edits usually go through throughEditor, which
 * installs a ModalRunner handler that fills the modal editor, clicks its save button and records
 * the result. refusedSave instead builds an editor directly. Results are read back from USR
 * through row() and users(), while MessageRecorder captures messages and answers the delete
 * question. The SP right is set per test through Session and is checked again at the moment of
 * saving or deleting.
 */
#include "admin/usr.h"
#include "admin/usrrec.h"
#include "core/passwords.h"
#include "core/session.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/modalrunner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <functional>

using EditorSteps = std::function<void(TUsrRec *)>;
// Lets a lambda that fills the editor travel as a data column.
Q_DECLARE_METATYPE(EditorSteps)

// The users directory: the list, the editor with its 22 rights, the password rules and the last administrator.
class TstUsr : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TUsr> w;
    // The SP 2 user with the lowest KOD, found in init.
    int admin = 0; // the template's administrator (SP 2)
    // Inserted by init with login "kassa", a hash of "k1", ZZ 1 and SP 0.
    int clerk = 0; // "Кассир", SP 0

    // Column names come from the Firebird system table in field-position order, matching select *
    // so values pair by index. A missing user gives an empty map, which deleteUser uses to detect
    // a deleted row.
    QVariantMap row(int kod)
    {
        const auto rows = DM->select("select * from USR where KOD=:K", {{"K", kod}});
        QVariantMap m;
        if (rows.isEmpty())
            return m;
        const auto cols = DM->select("select trim(RDB$FIELD_NAME) from RDB$RELATION_FIELDS where "
                                     "RDB$RELATION_NAME='USR' order by RDB$FIELD_POSITION");
        for (int i = 0; i < cols.size(); ++i)
            m.insert(cols[i][0].toString(), rows[0][i]);
        return m;
    }
    int users() { return DM->scalar("select count(*) from USR").toInt(); }
    // Runs the editor opened by a click with these steps, then "Принять"; returns the editor's result.
    int throughEditor(QPushButton *opener, const EditorSteps &steps)
    {
        // Stays -1 when the click opened no editor.
        int result = -1;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *e = qobject_cast<TUsrRec *>(d);
            // Any other modal dialog is rejected without running the steps.
            if (!e)
                return int(QDialog::Rejected);
            steps(e);
            e->saveButton->click();
            result = e->result();
            return result;
        });
        opener->click();
        return result;
    }
    bool selectUser(int kod)
    {
        // Moves the shared Usr dataset to the user and refreshes the window so its buttons act on
        // that row; returns false when the KOD is absent.
        if (!DM->Usr.locate("KOD", kod))
            return false;
        w->showList();
        return true;
    }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        rec = std::make_unique<MessageRecorder>();
        admin = DM->scalar("select first 1 KOD from USR where SP=2 order by KOD").toInt();
        QVERIFY(admin > 0);
        // A new KOD from the USR_ID generator; the password is stored only as a hash.
        clerk = DM->NewKod2("USR_ID");
        DM->exec("insert into USR (KOD, FIO, LG, PS, ZZ, SP) values (:K, 'Кассир', 'kassa', :PS, 1, 0)",
                 {{"K", clerk}, {"PS", passwords::hash("k1")}});
        // SP 2 lets the directory add, edit and delete unless a case lowers it.
        Session::setRight("SP", 2);
        // Reopened so the dataset includes the clerk before the window reads it.
        DM->Usr.close();
        DM->Usr.open();
        w = std::make_unique<TUsr>();
        w->showList();
    }
    void cleanup()
    {
        w.reset();
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    void listAndEntries()
    {
        QCOMPARE(w->windowTitle(), QString("Справочник пользователей"));
        QCOMPARE(w->usersGrid->model()->headerData(0, Qt::Horizontal).toString(), QString("Логин"));
        QCOMPARE(w->usersGrid->model()->headerData(1, Qt::Horizontal).toString(), QString("ФИО"));
        // By FIO: "Администратор" before "Кассир".
        QCOMPARE(DM->Usr.value(1, "FIO").toString(), QString("Кассир"));
        TUsrRec e;
        // Each of the 22 rights has a combo whose entries equal RightEntries for its field and
        // which carries an accessible name.
        QCOMPARE(TPRAVA::fieldNames().size(), 22);
        for (const QString &f : TPRAVA::fieldNames()) {
            QComboBox *c = e.rightCombo(f);
            QVERIFY2(c, qPrintable(f));
            QStringList items;
            for (int i = 0; i < c->count(); ++i)
                items << c->itemText(i);
            QCOMPARE(items, TUsrRec::RightEntries(f));
            QVERIFY(!c->accessibleName().isEmpty());
        }
        // ZZ starts at view, so its index 0 means view, while the other rights shown here start at
        // "Запрещён"; OPU and IO stop at view.
        QCOMPARE(TUsrRec::RightEntries("ZZ"), (QStringList{"Просмотр", "Изменение"}));
        QCOMPARE(TUsrRec::RightEntries("OPU"), (QStringList{"Запрещён", "Просмотр"}));
        QCOMPARE(TUsrRec::RightEntries("IO"), (QStringList{"Запрещён", "Просмотр"}));
        QCOMPARE(TUsrRec::RightEntries("NN"), (QStringList{"Запрещён", "Просмотр", "Изменение"}));
        QCOMPARE(e.rightCombo("SSP")->accessibleName(), QString("Справочник шаблонов писем"));
        // OS has no combo, so it is not among the rights looped over above.
        QVERIFY(!e.rightCombo("OS"));
        QCOMPARE(e.passwordEdit->echoMode(), QLineEdit::Password);
        QCOMPARE(e.loginEdit->maxLength(), 15);
        QCOMPARE(e.fioEdit->maxLength(), 100);
    }

    // A new user: every right stored as the position of its entry; untouched lists give ZZ 0 and the rest 0.
    void newUser_data()
    {
        QTest::addColumn<QVariantMap>("positions");
        QTest::newRow("lists untouched") << QVariantMap{};
        QTest::newRow("orders change, cash view") << QVariantMap{{"ZZ", 1}, {"ZK", 1}};
        QTest::newRow("reports and catalogues")
            << QVariantMap{{"IO", 1}, {"OPU", 1}, {"SK", 2}, {"SSP", 1}, {"SP", 2}, {"NN", 2}, {"SKU", 2}};
    }
    void newUser()
    {
        QFETCH(QVariantMap, positions);
        const int before = users();
        const int result = throughEditor(w->addButton, [&](TUsrRec *e) {
            QVERIFY(e->INS);
            QVERIFY(e->loginEdit->text().isEmpty());
            e->fioEdit->setText("Петрова Анна");
            e->loginEdit->setText("anna");
            e->passwordEdit->setText("Пароль1");
            // Right fields map to combo indexes; any right not listed keeps index 0.
            for (auto it = positions.begin(); it != positions.end(); ++it)
                e->rightCombo(it.key())->setCurrentIndex(it.value().toInt());
        });
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(users(), before + 1);
        const int kod = DM->scalar("select KOD from USR where LG='anna'").toInt();
        const QVariantMap u = row(kod);
        QCOMPARE(u["FIO"].toString(), QString("Петрова Анна"));
        QVERIFY(passwords::verify(u["PS"].toString(), "Пароль1"));
        QVERIFY(u["OS"].isNull()); // never written
        for (const QString &f : TPRAVA::fieldNames())
            QCOMPARE(u[f].toInt(), positions.value(f, 0).toInt());
        // The list stands on the new user.
        QCOMPARE(DM->Usr.field("KOD").toInt(), kod);
        // That user logs in with the password.
        QCOMPARE(DM->UsrLogIn("anna", "Пароль1").value("KOD").toInt(), kod);
    }

    // Editing: the password is never shown; empty keeps it, a new one replaces it.
    void editPassword_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("left empty") << "";
        QTest::newRow("changed") << "новый2";
    }
    void editPassword()
    {
        QFETCH(QString, typed);
        // The clerk was stored with ZZ 1, so that combo must open at index 1.
        QVERIFY(selectUser(clerk));
        const QString before = row(clerk)["PS"].toString();
        throughEditor(w->editButton, [&](TUsrRec *e) {
            QVERIFY(!e->INS);
            QCOMPARE(e->loginEdit->text(), QString("kassa"));
            // The stored hash is never put back into the field.
            QCOMPARE(e->passwordEdit->text(), QString());
            QCOMPARE(e->rightCombo("ZZ")->currentIndex(), 1);
            e->passwordEdit->setText(typed);
            e->fioEdit->setText("Кассир Иванова");
        });
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        const QVariantMap u = row(clerk);
        QCOMPARE(u["FIO"].toString(), QString("Кассир Иванова"));
        // An empty field keeps the hash unchanged; a new password replaces it, so "k1" no longer
        // verifies.
        if (typed.isEmpty()) {
            QCOMPARE(u["PS"].toString(), before);
        } else {
            QVERIFY(passwords::verify(u["PS"].toString(), typed));
            QVERIFY(!passwords::verify(u["PS"].toString(), "k1"));
        }
    }

    // Saves that are refused: a message, the editor stays open, nothing written.
    void refusedSave_data()
    {
        QTest::addColumn<bool>("adding");
        QTest::addColumn<int>("spRight");
        QTest::addColumn<EditorSteps>("steps");
        QTest::addColumn<QString>("message");

        // A valid form, used for the row where only the right is missing.
        const EditorSteps filled = [](TUsrRec *e) {
            e->fioEdit->setText("Новый");
            e->loginEdit->setText("new");
            e->passwordEdit->setText("p");
        };
        // Blanks alone count as empty, so the login is trimmed before this check.
        QTest::newRow("empty login") << true << 2 << EditorSteps([&](TUsrRec *e) {
            e->fioEdit->setText("Новый");
            e->loginEdit->setText("   ");
            e->passwordEdit->setText("p");
        }) << "Логин не может быть пустым";
        QTest::newRow("new user without a password") << true << 2 << EditorSteps([](TUsrRec *e) {
            e->fioEdit->setText("Новый");
            e->loginEdit->setText("new");
        }) << "Задайте пароль";
        // "kassa" belongs to the clerk, and the message names that user by FIO.
        QTest::newRow("login of another user") << true << 2 << EditorSteps([](TUsrRec *e) {
            e->fioEdit->setText("Новый");
            e->loginEdit->setText("kassa");
            e->passwordEdit->setText("p");
        }) << "уже занят пользователем «Кассир»";
        QTest::newRow("no right to change") << true << 1 << filled << "Недостаточно прав";
        // Lowers the selected administrator's SP to view. demoteWithAnotherAdministrator shows the
        // same change passing once a second user holds SP 2.
        QTest::newRow("last administrator demoted") << false << 2 << EditorSteps([](TUsrRec *e) {
            e->rightCombo("SP")->setCurrentIndex(1);
        }) << "Нельзя отнять право изменения справочника пользователей";
    }
    void refusedSave()
    {
        QFETCH(bool, adding);
        QFETCH(int, spRight);
        QFETCH(EditorSteps, steps);
        QFETCH(QString, message);
        QVERIFY(selectUser(admin));
        // A snapshot of the whole table; comparing it afterwards proves that no row was added or
        // changed.
        const auto before = DM->select("select * from USR order by KOD");
        TUsrRec e;
        // NewUser starts a blank record, while LoadUser reads the administrator selected above.
        if (adding)
            e.NewUser();
        else
            e.LoadUser();
        steps(&e);
        Session::setRight("SP", spRight); // the add button would refuse earlier: the editor checks again
        e.saveButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().contains(message), qPrintable(rec->last()));
        QCOMPARE(e.result(), int(QDialog::Rejected));
        QCOMPARE(DM->select("select * from USR order by KOD"), before);
    }

    // With a second administrator the first may be demoted.
    void demoteWithAnotherAdministrator()
    {
        // The clerk becomes a second administrator, so the first may lose SP 2.
        DM->runUnit([&] { DM->exec("update USR set SP=2 where KOD=:K", {{"K", clerk}}); });
        QVERIFY(selectUser(admin));
        throughEditor(w->editButton, [](TUsrRec *e) { e->rightCombo("SP")->setCurrentIndex(1); });
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        // Combo index 1 is stored as SP 1.
        QCOMPARE(row(admin)["SP"].toInt(), 1);
    }

    void deleteUser_data()
    {
        QTest::addColumn<bool>("clerkIsTarget");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("spRight");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QString>("message"); // the message after the question ("" none)

        QTest::newRow("confirmed") << true << true << 2 << true << "";
        QTest::newRow("cancelled") << true << false << 2 << false << "";
        QTest::newRow("no right") << true << true << 1 << false << "Недостаточно прав для совершения данной операции!";
        // Deleting the administrator is refused even after a confirmed question.
        QTest::newRow("last administrator") << false << true << 2 << false
                                            << "Нельзя удалить последнего пользователя";
    }
    void deleteUser()
    {
        QFETCH(bool, clerkIsTarget);
        QFETCH(bool, answer);
        QFETCH(int, spRight);
        QFETCH(bool, deleted);
        QFETCH(QString, message);
        const int target = clerkIsTarget ? clerk : admin;
        Session::setRight("SP", spRight);
        QVERIFY(selectUser(target));
        // The recorder answers the confirmation question with this value.
        rec->answers = {answer};
        w->deleteButton->click();
        QCOMPARE(row(target).isEmpty(), deleted);
        // The question is asked only when the right allows deleting; with SP 1 the refusal comes
        // before it.
        if (spRight >= 2) {
            QCOMPARE(rec->entries.first().kind, Messages::Kind::Question);
            QCOMPARE(rec->entries.first().text, QString("Вы действительно хотите удалить запись?"));
            QCOMPARE(rec->entries.first().caption, QString("Внимание"));
        }
        // Rows without a follow-up message expect the question alone.
        if (message.isEmpty())
            QCOMPARE(rec->entries.size(), spRight >= 2 ? 1 : 0);
        else
            QVERIFY2(rec->last().startsWith(message), qPrintable(rec->last()));
        // The dataset no longer finds a deleted user but still finds a kept one.
        QCOMPARE(DM->Usr.locate("KOD", target), !deleted);
    }
};

QTEST_MAIN(TstUsr)
#include "tst_usr.moc"
