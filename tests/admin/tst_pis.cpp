/*
 * Tests letter templates on a test database whose PIS and VIDPIS tables are emptied and refilled
 * in init with two kinds and three templates. The tests cover the pure letters functions (Fill,
 * the placeholder list) and the windows TPis, TPisRec and TVidPis. Each window is driven through
 * its buttons, and the editor and kinds windows are intercepted by ModalRunner handlers when the
 * list opens them. Results are read from DM->Pis, the list's current rows, or straight from the
 * tables, and refusals and questions from the MessageRecorder.
 */
#include "admin/letters.h"
#include "admin/pis.h"
#include "admin/pisrec.h"
#include "admin/vidpis.h"
#include "core/session.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/modalrunner.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTextCursor>
#include <QToolButton>
#include <QtTest>

// Letter templates: filling placeholders, the templates list with its kind filter and pick mode, the template
// editor and the kinds window.
class TstPis : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    // These hold the kind codes generated in init; tests compare KODVID and SL_K against them
    // rather than against fixed numbers.
    int debts = 0, birthdays = 0; // kinds "Долги", "Поздравления"

    int addKind(const QString &name)
    {
        // The code comes from the VIDPIS_ID generator through NewKod2, so it never clashes with
        // rows the test database already had.
        const int k = DM->NewKod2("VIDPIS_ID");
        DM->exec("insert into VIDPIS (KOD, VID) values (:K, :V)", {{"K", k}, {"V", name}});
        return k;
    }
    int addTemplate(int kind, const QString &subject, const QString &text)
    {
        const int k = DM->NewKod2("PIS_ID");
        DM->exec("insert into PIS (KOD, KODVID, TEMA, PISMO) values (:K, :V, :T, :P)",
                 {{"K", k}, {"V", kind}, {"T", subject}, {"P", text}});
        return k;
    }
    // This reads DM->Pis in its current row order, so the comparisons also check the list's
    // sorting by subject.
    static QStringList subjects()
    {
        QStringList s;
        for (int r = 0; r < DM->Pis.rowCount(); ++r)
            s << DM->Pis.value(r, "TEMA").toString();
        return s;
    }
    static QStringList items(const QComboBox *c)
    {
        QStringList s;
        for (int i = 0; i < c->count(); ++i)
            s << c->itemText(i);
        return s;
    }
    int templates() { return DM->scalar("select count(*) from PIS").toInt(); }

private slots:
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        rec = std::make_unique<MessageRecorder>();
        // Both tables are emptied so that the counts start at exactly three templates and two
        // kinds.
        DM->exec("delete from PIS");
        DM->exec("delete from VIDPIS");
        debts = addKind("Долги");
        birthdays = addKind("Поздравления");
        addTemplate(debts, "Напоминание о долге", "Уважаемый #ClientName#, ваш долг #ZakazDeb#.");
        addTemplate(birthdays, "С днём рождения", "#clientname#, поздравляем! #MainName#");
        addTemplate(debts, "Верните товар", "#SpisTovar#");
        // SSP 2 is the right to change; tests that need less set it themselves.
        Session::setRight("SSP", 2);
    }
    void cleanup()
    {
        ModalRunner::setHandler({});
        rec.reset();
        Session::clear();
        db.reset();
    }

    // Placeholders match in any letter case, and a tag that appears inside a substituted value
    // (the client's name) is not filled again. Incomplete or unknown tags are left as written.
    void fill_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("client");
        QTest::addColumn<QString>("filled");
        QTest::newRow("every placeholder")
            << "#ClientName#|#SpisTovar#|#ZakazDeb#|#MainName#|#MainAddress#|#MainTel#|#MainFax#" << "Иванова"
            << "Иванова|Платье (с 01.02.24 10:00 по 02.02.24 10:00)\n|150 руб.|Вельмора|ул. Мира, 1|123-45|123-46";
        QTest::newRow("any letter case") << "#clientname# #CLIENTNAME# #cLiEnTnAmE#" << "Ян" << "Ян Ян Ян";
        QTest::newRow("used several times") << "#MainTel#, ещё раз #MainTel#" << "" << "123-45, ещё раз 123-45";
        QTest::newRow("placeholder inside the client's name is not filled") << "#ClientName#: #MainTel#"
                                                                            << "Шутник #MainTel#"
                                                                            << "Шутник #MainTel#: 123-45";
        QTest::newRow("unknown tag stays") << "#Client# #ClientName" << "Ян" << "#Client# #ClientName";
        QTest::newRow("no placeholders") << "Просто текст" << "Ян" << "Просто текст";
    }
    void fill()
    {
        QFETCH(QString, text);
        QFETCH(QString, client);
        QFETCH(QString, filled);
        letters::Values v;
        v.ClientName = client;
        v.SpisTovar = "Платье (с 01.02.24 10:00 по 02.02.24 10:00)\n";
        v.ZakazDeb = "150 руб.";
        v.MainName = "Вельмора";
        v.MainAddress = "ул. Мира, 1";
        v.MainTel = "123-45";
        v.MainFax = "123-46";
        QCOMPARE(letters::Fill(text, v), filled);
    }

    void placeholders()
    {
        // Eight items: seven placeholders in a fixed order, then an empty item that PlaceholderOf
        // turns into an empty tag.
        const QStringList items = letters::PlaceholderItems();
        QCOMPARE(items.size(), 8);
        QCOMPARE(items.first(), QString("Имя клиента | #ClientName#"));
        QCOMPARE(items.last(), QString());
        QStringList tags;
        for (const QString &i : items)
            tags << letters::PlaceholderOf(i);
        QCOMPARE(tags, (QStringList{"#ClientName#", "#SpisTovar#", "#ZakazDeb#", "#MainName#", "#MainAddress#",
                                    "#MainTel#", "#MainFax#", ""}));
    }

    // "Добавить" in the editor: at the caret, or in place of the selection; the empty item adds nothing.
    void insertPlaceholder_data()
    {
        // The offsets are counted inside "ХХХХ!"-free text and shifted by 5 below. For example, 9
        // + 5 = 14 is the position just after "Здравствуйте, " (12 letters plus ", "), and 13 + 5
        // = 18 is the end of "ХХХХ". Item 0 is #ClientName#, 5 is #MainTel# and 7 is the empty
        // item.
        QTest::addColumn<int>("item");
        QTest::addColumn<int>("selectFrom");
        QTest::addColumn<int>("selectTo");
        QTest::addColumn<QString>("result");
        QTest::newRow("at the caret") << 0 << 9 << 9 << "Здравствуйте, #ClientName#ХХХХ!";
        QTest::newRow("over the selection") << 5 << 9 << 13 << "Здравствуйте, #MainTel#!";
        QTest::newRow("empty item") << 7 << 9 << 13 << "Здравствуйте, ХХХХ!";
    }
    void insertPlaceholder()
    {
        QFETCH(int, item);
        QFETCH(int, selectFrom);
        QFETCH(int, selectTo);
        QFETCH(QString, result);
        TPisRec e;
        // The editor is put in new-template mode before the text is set, so that the mode's reset
        // does not overwrite the text.
        e.NewTemplate();
        e.textEdit->setPlainText("Здравствуйте, ХХХХ!");
        QTextCursor c = e.textEdit->textCursor();
        c.setPosition(selectFrom + 5);
        c.setPosition(selectTo + 5, QTextCursor::KeepAnchor);
        e.textEdit->setTextCursor(c);
        e.placeholderCombo->setCurrentIndex(item);
        e.insertPlaceholderButton->click();
        QCOMPARE(e.textEdit->toPlainText(), result);
    }

    void listAndFilter()
    {
        TPis w;
        w.Load();
        w.showList();
        QCOMPARE(items(w.kindCombo), (QStringList{"Все", "Долги", "Поздравления"}));
        // SL_K holds the kind codes in the combo's order, without the "Все" entry.
        QCOMPARE(w.SL_K, (QList<int>{debts, birthdays}));
        QCOMPARE(subjects(), (QStringList{"Верните товар", "Напоминание о долге", "С днём рождения"}));
        QVERIFY(w.pickBar->isHidden());
        QCOMPARE(w.kindsButton->toolTip(), QString("Изменить"));
        w.kindCombo->setCurrentIndex(1);
        w.filterByKind();
        QCOMPARE(subjects(), (QStringList{"Верните товар", "Напоминание о долге"}));
        // The VIDPIS column is the kind's name shown in the list next to each template.
        QCOMPARE(DM->Pis.value(0, "VIDPIS").toString(), QString("Долги"));
        // Templates of a deleted kind are listed under "Все", without a kind name.
        DM->runUnit([&] { DM->exec("delete from VIDPIS where KOD=:K", {{"K", birthdays}}); });
        w.kindCombo->setCurrentIndex(0);
        w.filterByKind();
        QCOMPARE(subjects().size(), 3);
        QVERIFY(DM->Pis.locate("TEMA", "С днём рождения"));
        QVERIFY(DM->Pis.field("VIDPIS").isNull());
    }

    // A new template through the list and the editor, refused without the right, without a kind or too long.
    void addTemplate_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("chooseKind");
        QTest::addColumn<int>("textLength");
        QTest::addColumn<QString>("message"); // "" saved
        QTest::newRow("saved") << 2 << true << 20 << "";
        QTest::newRow("longest text") << 2 << true << 3000 << "";
        QTest::newRow("text too long") << 2 << true << 3001 << "длиннее 3000";
        QTest::newRow("no kind chosen") << 2 << false << 20 << "Выберите вид письма";
        QTest::newRow("no right") << 1 << true << 20 << "Недостаточно прав для совершения данной операции!";
    }
    void addTemplate()
    {
        QFETCH(int, right);
        QFETCH(bool, chooseKind);
        QFETCH(int, textLength);
        QFETCH(QString, message);
        TPis w;
        w.Load();
        w.showList();
        const int before = templates();
        // The right is raised to 2 so that the list opens the editor; inside the handler it is set
        // to the row's value, so the refusal tested is the one at save time.
        Session::setRight("SSP", 2);
        bool opened = false, ins = false;
        QStringList kindItems;
        ModalRunner::setHandler([&](QDialog *d) {
            auto *e = qobject_cast<TPisRec *>(d);
            opened = e;
            if (!e)
                return int(QDialog::Rejected);
            ins = e->INS;
            kindItems = items(e->kindCombo);
            // Index 1 is "Поздравления", whose code is birthdays; -1 leaves no kind chosen.
            e->kindCombo->setCurrentIndex(chooseKind ? 1 : -1);
            e->subjectEdit->setText("Скидки");
            e->textEdit->setPlainText(QString(textLength, u'я'));
            Session::setRight("SSP", right);
            e->saveButton->click();
            return e->result();
        });
        w.addButton->click();
        QVERIFY(opened);
        QVERIFY(ins);
        QCOMPARE(kindItems, (QStringList{"Долги", "Поздравления"}));
        if (message.isEmpty()) {
            QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
            QCOMPARE(templates(), before + 1);
            // After the save the list's current row is the new template, which is why its fields
            // can be read from DM->Pis.
            QCOMPARE(DM->Pis.field("TEMA").toString(), QString("Скидки")); // the list stands on it
            QCOMPARE(DM->Pis.field("KODVID").toInt(), birthdays);
            QCOMPARE(DM->Pis.field("PISMO").toString().size(), textLength);
        } else {
            QCOMPARE(rec->entries.size(), 1);
            QVERIFY2(rec->last().contains(message), qPrintable(rec->last()));
            QCOMPARE(templates(), before);
        }
    }

    void editTemplate()
    {
        TPis w;
        w.Load();
        w.showList();
        QVERIFY(DM->Pis.locate("TEMA", "С днём рождения"));
        ModalRunner::setHandler([&](QDialog *d) {
            auto *e = qobject_cast<TPisRec *>(d);
            if (!e)
                return int(QDialog::Rejected);
            // The checks are wrapped in a lambda because QVERIFY and QCOMPARE return void on
            // failure, while this handler must return an int.
            [&] {
                QVERIFY(!e->INS);
                QCOMPARE(e->kindCombo->currentText(), QString("Поздравления"));
                QCOMPARE(e->textEdit->toPlainText(), QString("#clientname#, поздравляем! #MainName#"));
            }();
            // Index 0 is "Долги", so the saved KODVID must become debts.
            e->kindCombo->setCurrentIndex(0);
            e->subjectEdit->setText("Поздравление");
            e->saveButton->click();
            return e->result();
        });
        w.editButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(templates(), 3);
        const auto r = DM->select("select KODVID from PIS where TEMA='Поздравление'");
        QCOMPARE(r.size(), 1);
        QCOMPARE(r[0][0].toInt(), debts);
    }

    void deleteTemplate_data()
    {
        QTest::addColumn<int>("right");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<int>("left");
        QTest::newRow("confirmed") << 2 << true << 2;
        QTest::newRow("cancelled") << 2 << false << 3;
        QTest::newRow("no right") << 1 << true << 3;
    }
    void deleteTemplate()
    {
        QFETCH(int, right);
        QFETCH(bool, answer);
        QFETCH(int, left);
        Session::setRight("SSP", right);
        TPis w;
        w.Load();
        w.showList();
        // The recorder answers the delete question. With SSP 1 the refusal comes before any
        // question, so the answer is never used.
        rec->answers = {answer};
        w.deleteButton->click();
        QCOMPARE(templates(), left);
        QCOMPARE(rec->entries.first().text, right >= 2 ? QString("Вы действительно хотите удалить запись?")
                                                       : QString("Недостаточно прав для совершения данной операции!"));
    }

    // The letter window's pick: the current template is handed over; an empty list hands an empty one. A user
    // who may only look (SSP 1) may pick.
    void pick_data()
    {
        QTest::addColumn<bool>("empty");
        QTest::newRow("a template") << false;
        QTest::newRow("empty list") << true;
    }
    void pick()
    {
        QFETCH(bool, empty);
        if (empty)
            DM->exec("delete from PIS");
        Session::setRight("SSP", 1);
        TPis w;
        w.Load();
        // Pick mode is set before showList so that the pick bar shows. The second call only swaps
        // the callback, to capture the row that is handed over.
        w.SetPickMode("SendMes", [](const pick::Row &) { return true; });
        w.showList();
        QVERIFY(!w.pickBar->isHidden());
        // The "none" key proves the callback replaced the whole map. With an empty list an empty
        // row is handed over, and the pick is still accepted.
        QVariantMap got{{"none", 1}};
        w.SetPickMode("SendMes", [&](const pick::Row &r) {
            got = r;
            return true;
        });
        if (!empty)
            QVERIFY(DM->Pis.locate("TEMA", "Напоминание о долге"));
        w.chooseButton->click();
        QCOMPARE(w.result(), int(QDialog::Accepted));
        QCOMPARE(got.value("TEMA").toString(), empty ? QString() : QString("Напоминание о долге"));
        QCOMPARE(got.value("PISMO").toString(), empty ? QString() : QString("Уважаемый #ClientName#, ваш долг #ZakazDeb#."));
        QVERIFY(!got.contains("none"));
        QVERIFY(rec->entries.isEmpty());
    }

    // The kinds window: typing and the buttons with the right; read-only without; a failed save is reported.
    void kinds_data()
    {
        QTest::addColumn<int>("right");
        QTest::newRow("change") << 2;
        QTest::newRow("view") << 1;
    }
    void kinds()
    {
        QFETCH(int, right);
        Session::setRight("SSP", right);
        TVidPis k;
        k.Reopen();
        QCOMPARE(k.kindsGrid->rowCount(), 2);
        QCOMPARE(k.kindsGrid->item(0, 0)->text(), QString("Долги"));
        // Without the change right the grid takes no typing.
        QCOMPARE(k.kindsGrid->editTriggers() == QAbstractItemView::NoEditTriggers, right < 2);
        k.addButton->click();
        if (right < 2) {
            QCOMPARE(rec->texts(), QStringList{"Недостаточно прав для совершения данной операции!"});
            QCOMPARE(k.kindsGrid->rowCount(), 2);
            k.deleteButton->click();
            k.saveButton->click();
            // All three buttons each give one refusal, and the table keeps its two kinds.
            QCOMPARE(rec->entries.size(), 3);
            QCOMPARE(DM->scalar("select count(*) from VIDPIS").toInt(), 2);
            return;
        }
        QCOMPARE(k.kindsGrid->rowCount(), 3);
        // Row 2 is the empty row that addButton appended.
        k.kindsGrid->item(2, 0)->setText("Акции");
        k.kindsGrid->item(0, 0)->setText("Задолженность");
        k.saveButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QVERIFY(!k.HasPending());
        QCOMPARE(DM->select("select VID from VIDPIS order by VID"),
                 (QVector<QVariantList>{{"Акции"}, {"Задолженность"}, {"Поздравления"}}));
        // A name longer than the column: reported, nothing of the save written.
        k.kindsGrid->item(0, 0)->setText("Акции и скидки");
        // Fifty-one characters exceed the column. Because the whole save is refused, the rename of
        // row 0 is not written either, and "Акции" is still counted once.
        k.kindsGrid->item(1, 0)->setText(QString(51, u'ж'));
        k.saveButton->click();
        QCOMPARE(rec->entries.size(), 1);
        QVERIFY2(rec->last().startsWith("Виды писем не сохранены."), qPrintable(rec->last()));
        QCOMPARE(DM->scalar("select count(*) from VIDPIS where VID='Акции'").toInt(), 1);
        // Deleting a kind leaves its templates.
        rec->clear();
        rec->answers = {true};
        k.kindsGrid->setCurrentCell(2, 0); // "Поздравления"
        k.deleteButton->click();
        QCOMPARE(DM->scalar("select count(*) from VIDPIS where KOD=:K", {{"K", birthdays}}).toInt(), 0);
        // The template of the deleted kind survives with its old KODVID.
        QCOMPARE(DM->scalar("select count(*) from PIS where KODVID=:K", {{"K", birthdays}}).toInt(), 1);
    }

    // After the kinds window the list's kinds are read again and the kind shown before stays chosen.
    void kindsWindowFromList_data()
    {
        QTest::addColumn<bool>("rename");
        QTest::newRow("kind kept") << false;
        QTest::newRow("kind renamed") << true;
    }
    void kindsWindowFromList()
    {
        QFETCH(bool, rename);
        TPis w;
        w.Load();
        // Index 0 is "Все", so index 2 is the third kind in the combo, "Поздравления".
        w.kindCombo->setCurrentIndex(2); // "Поздравления"
        ModalRunner::setHandler([&](QDialog *d) {
            auto *k = qobject_cast<TVidPis *>(d);
            if (!k)
                return int(QDialog::Rejected);
            k->addButton->click();
            k->kindsGrid->item(2, 0)->setText("Акции");
            if (rename)
                k->kindsGrid->item(1, 0)->setText("Праздники");
            k->saveButton->click();
            return int(QDialog::Accepted);
        });
        w.kindsButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        QCOMPARE(items(w.kindCombo), rename ? (QStringList{"Все", "Акции", "Долги", "Праздники"})
                                            : (QStringList{"Все", "Акции", "Долги", "Поздравления"}));
        // When the shown kind is renamed, no item stays current, even though the kind's row still
        // exists under a new name.
        QCOMPARE(w.kindCombo->currentText(), rename ? QString() : QString("Поздравления"));
        // SL_K is read again after the kinds window and now holds three codes.
        QCOMPARE(w.SL_K.size(), 3);
    }
};

QTEST_MAIN(TstPis)
#include "tst_pis.moc"
