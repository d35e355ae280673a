// The late-fee rules window: the list with its terms, the rights (any discounts right to view, "Изменение" to
// change), the editor's refusals that write nothing, saving and editing a rule, deleting, and the main menu's item.
#include "app/main.h"
#include "catalogues/feerulerec.h"
#include "catalogues/feerules.h"
#include "core/session.h"
#include "data/latefees.h"
#include "recorder.h"
#include "testdb.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/modalrunner.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Tests the late-fee rules list and its editor against a database holding exactly one rule, the
// hourly one saved in init. The editor never really opens: onEditor fills and saves it, and opened
// records which dialogs were asked for.
class TstFeeRules : public QObject {
    Q_OBJECT
    std::unique_ptr<TestDb> db;
    std::unique_ptr<MessageRecorder> rec;
    std::unique_ptr<TFeeRules> list;
    QStringList opened;
    // Answer for the rule editor; init makes it reject, most tests replace it to fill and save.
    std::function<int(TFeeRuleRec *)> onEditor;
    // hourly is the key of init's rule; kat is the first category by name, whose name katName is
    // what the list's category column shows.
    int hourly = 0, kat = 0;
    QString katName;

    int count() { return DM->scalar("select count(*) from FEERULE").toInt(); }
    // Texts of one column of the rules model, top to bottom in the list's order.
    QStringList column(int c)
    {
        QStringList out;
        for (int r = 0; r < list->RulesModel->rowCount(); ++r)
            out << list->RulesModel->index(r, c).data().toString();
        return out;
    }
    // Opens the dataset before showing the list; init calls it after its rule is stored, so the
    // list starts on that rule.
    void openList()
    {
        list = std::make_unique<TFeeRules>();
        list->Rules.open();
        list->showList();
    }
    // Fills a new rule's editor: name, category index, grace, step, kind, amount, cap, default.
    static void fill(TFeeRuleRec *e, const QString &name, int category, const QString &grace, int step, int kind,
                     const QString &amount, const QString &cap, bool isDefault)
    {
        e->nameEdit->setText(name);
        e->categoryCombo->setCurrentIndex(category);
        e->graceEdit->setText(grace);
        e->stepCombo->setCurrentIndex(step);
        e->kindCombo->setCurrentIndex(kind);
        e->amountEdit->setText(amount);
        e->capEdit->setText(cap);
        e->defaultCheck->setChecked(isDefault);
    }

private slots:
    // Numbers are typed and shown with a comma: "10,5" is stored as 10.5 and shown back as "10,5".
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }
    void init()
    {
        db = std::make_unique<TestDb>();
        QVERIFY2(db->ok(), qPrintable(db->error()));
        kat = DM->scalar("select first 1 KOD from KAT order by NAZV").toInt();
        katName = DM->scalar("select NAZV from KAT where KOD=:K", {{"K", kat}}).toString();
        // The list holds only this fixture's rule: the demo shop's default rule goes.
        DM->runUnit([] { DM->exec("delete from FEERULE"); });
        // Hourly step, fixed amount 50 after 15 minutes' grace, in category kat; the list shows it
        // as "после 15 мин: 50 за начатый час".
        latefee::Rule r;
        r.name = QStringLiteral("Почасовое");
        r.step = latefee::Step::Hour;
        r.kind = latefee::Kind::Fixed;
        r.amount = 50;
        r.graceMinutes = 15;
        r.kodKat = kat;
        hourly = latefees::saveRule(r);
        // Level 2 is the one the rights test shows can change rules; 1 only views, 0 opens
        // nothing.
        Session::setRight("SNS", 2);
        rec = std::make_unique<MessageRecorder>();
        opened.clear();
        onEditor = [](TFeeRuleRec *) { return int(QDialog::Rejected); };
        // Every dialog is recorded by class name; only the rule editor gets onEditor's answer.
        ModalRunner::setHandler([this](QDialog *d) {
            opened << d->metaObject()->className();
            if (auto *e = qobject_cast<TFeeRuleRec *>(d))
                return onEditor(e);
            return int(QDialog::Rejected);
        });
        openList();
    }
    void cleanup()
    {
        list.reset();
        ModalRunner::setHandler({});
        rec.reset();
        db.reset();
    }

    void addAndList()
    {
        onEditor = [&](TFeeRuleRec *e) {
            // The checks sit in a void lambda because QVERIFY and QCOMPARE return on failure,
            // which the editor lambda returning int could not do.
            [&] {
                QVERIFY(e->INS);
                QCOMPARE(e->categoryCombo->itemText(0), QStringLiteral("Без категории"));
                QCOMPARE(e->categoryCombo->currentIndex(), 0);
                QCOMPARE(e->nameEdit->maxLength(), 100);
            }();
            // Traced through the stored values: category index 0 is "Без категории" (key 0), step
            // index 1 is Day, kind index 0 is Percent, grace 30, amount 10.5, cap 3, default.
            fill(e, "Обычное", 0, "30", 1, 0, "10,5", "3", true);
            e->saveButton->click();
            return e->result();
        };
        list->addButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        // After saving, the list's current row is the new rule, so its key is read from there.
        const auto stored = latefees::readRule(list->Rules.field("KOD").toInt());
        QVERIFY(stored);
        QCOMPARE(stored->name, QStringLiteral("Обычное"));
        QCOMPARE(stored->graceMinutes, 30);
        QCOMPARE(stored->step, latefee::Step::Day);
        QCOMPARE(stored->kind, latefee::Kind::Percent);
        QCOMPARE(stored->amount, 10.5);
        QCOMPARE(*stored->capDays, 3.0);
        QVERIFY(stored->isDefault);
        QCOMPARE(stored->kodKat, 0);
        // The default first, then by name.
        QCOMPARE(column(0), (QStringList{"Обычное", "Почасовое"}));
        QCOMPARE(column(1), (QStringList{"", katName}));
        // A percent rule with a cap reads as its percent of the day price per started day, capped
        // at 3 day prices; the fixed hourly rule has no cap part.
        QCOMPARE(column(2), (QStringList{"после 30 мин: 10,5 % цены суток за начатые сутки, не более 3 цен суток",
                                         "после 15 мин: 50 за начатый час"}));
        QCOMPARE(column(3), (QStringList{"Да", ""}));
    }

    // Bad input: the message, nothing written, the editor stays open.
    void refusals_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sameCategory");
        QTest::addColumn<QString>("grace");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QString>("message");
        // Shared message for input that does not parse: a fractional grace or an amount that is
        // not a number.
        const QString wrong = "Введены неверные значения! Льготное время — целое число минут, размер и предел — "
                              "числа (предел можно оставить пустым).";
        QTest::newRow("no name") << "" << false << "0" << "10" << "" << "Укажите название правила.";
        QTest::newRow("negative grace") << "a" << false << "-5" << "10" << ""
                                        << "Льготное время не может быть отрицательным.";
        QTest::newRow("grace not whole") << "a" << false << "1,5" << "10" << "" << wrong;
        QTest::newRow("amount not a number") << "a" << false << "0" << "abc" << "" << wrong;
        QTest::newRow("negative percent") << "a" << false << "0" << "-1" << ""
                                          << "Процент от цены суток не может быть отрицательным.";
        QTest::newRow("cap below zero") << "a" << false << "0" << "10" << "-1"
                                        << "Предел платы (в ценах суток) не может быть меньше нуля.";
        // The category chosen is kat, which already has Почасовое, so the message names it through
        // %1.
        QTest::newRow("a second rule of the category")
            << "a" << true << "0" << "10" << "" << "Введены неверные значения!\n\nДля категории «%1» уже есть правило «Почасовое».";
    }
    void refusals()
    {
        QFETCH(QString, name);
        QFETCH(bool, sameCategory);
        QFETCH(QString, grace);
        QFETCH(QString, amount);
        QFETCH(QString, cap);
        QFETCH(QString, message);
        int result = -1;
        onEditor = [&](TFeeRuleRec *e) {
            // Each case starts from step 1 and kind 0 (Percent), so a negative amount gets the
            // percent message; only the name, category, grace, amount and cap vary.
            fill(e, name, sameCategory ? e->categoryCombo->findText(katName) : 0, grace, 1, 0, amount, cap, false);
            e->saveButton->click();
            // A refused save keeps the editor open, so its result stays Rejected.
            result = e->result();
            return result;
        };
        list->addButton->click();
        QCOMPARE(rec->texts(), QStringList{message.contains("%1") ? message.arg(katName) : message});
        QCOMPARE(result, int(QDialog::Rejected));
        // Only init's rule exists: a refusal writes nothing.
        QCOMPARE(count(), 1);
    }

    void rights_data()
    {
        QTest::addColumn<int>("sns");
        QTest::newRow("none") << 0;
        QTest::newRow("view") << 1;
        QTest::newRow("change") << 2;
    }
    // The list was opened in init with level 2; here the level changes afterwards and each action
    // is checked against it.
    void rights()
    {
        QFETCH(int, sns);
        Session::setRight("SNS", sns);
        const QString refused = "Недостаточно прав для совершения данной операции!";
        {
            // The main window lives only in this block, so only its menu item and Execute are
            // checked at this level.
            TMain m(QDir::tempPath());
            m.ApplyRights();
            QAction *item = m.MenuItems.value("Правила просрочки");
            QVERIFY(item);
            QCOMPARE(item->isEnabled(), sns != 0);
            opened.clear();
            TFeeRules::Execute(nullptr);
            QCOMPARE(opened, sns != 0 ? QStringList{"TFeeRules"} : QStringList{});
            QCOMPARE(rec->texts(), sns != 0 ? QStringList{} : QStringList{refused});
            rec->clear();
        }

        // Adding needs the change right; viewing a rule does not, saving it does.
        opened.clear();
        onEditor = [&](TFeeRuleRec *e) {
            e->amountEdit->setText("70");
            e->saveButton->click();
            return e->result();
        };
        // The editor opens at every level, so viewing needs no change right; saving is refused
        // below 2 and the amount stays 50.
        list->editButton->click();
        QCOMPARE(opened, QStringList{"TFeeRuleRec"});
        QCOMPARE(latefees::readRule(hourly)->amount, sns == 2 ? 70.0 : 50.0);
        QCOMPARE(rec->texts(), sns == 2 ? QStringList{} : QStringList{refused});
        rec->clear();
        opened.clear();
        list->addButton->click();
        QCOMPARE(opened.isEmpty(), sns != 2);

        rec->clear();
        // A yes is queued for the delete confirmation, so only the rights decide whether the rule
        // goes.
        rec->answers = {true};
        list->deleteButton->click();
        QCOMPARE(count(), sns == 2 ? 0 : 1);
    }

    void editLoadsAndSaves()
    {
        // Loaded back: step index 0 is hour, kind index 1 is fixed, the amount 50 shows without
        // decimals and an absent cap shows as an empty field.
        onEditor = [&](TFeeRuleRec *e) {
            [&] {
                QVERIFY(!e->INS);
                QCOMPARE(e->nameEdit->text(), QStringLiteral("Почасовое"));
                QCOMPARE(e->categoryCombo->currentText(), katName);
                QCOMPARE(e->graceEdit->text(), QStringLiteral("15"));
                QCOMPARE(e->stepCombo->currentIndex(), 0);
                QCOMPARE(e->kindCombo->currentIndex(), 1);
                QCOMPARE(e->amountEdit->text(), QStringLiteral("50"));
                QVERIFY(e->capEdit->text().isEmpty());
                QVERIFY(!e->defaultCheck->isChecked());
            }();
            // A fractional cap "2,5" and no category are saved over the loaded rule.
            e->capEdit->setText("2,5");
            e->categoryCombo->setCurrentIndex(0);
            e->saveButton->click();
            return e->result();
        };
        list->editButton->click();
        QVERIFY2(rec->entries.isEmpty(), qPrintable(rec->last()));
        const auto stored = latefees::readRule(hourly);
        QCOMPARE(*stored->capDays, 2.5);
        QCOMPARE(stored->kodKat, 0);
        // The list stays on the edited rule and its category column is now empty.
        QCOMPARE(list->Rules.field("KOD").toInt(), hourly);
        QCOMPARE(column(1), QStringList{""});
    }

    // A rule deleted on another workstation while the list showed it: the editor does not open.
    void editDeletedElsewhere()
    {
        // The rule goes from the database while the list still shows it, so the edit button must
        // report it gone and open nothing.
        latefees::deleteRule(hourly);
        list->editButton->click();
        QVERIFY(opened.isEmpty());
        QCOMPARE(rec->texts(), QStringList{"Правило удалено на другом рабочем месте."});
    }
};

QTEST_MAIN(TstFeeRules)
#include "tst_feerules.moc"
