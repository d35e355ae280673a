// The value label: its accessible name is what it shows, after its caption, and follows every change.
#include "ui/widgets.h"

#include <QAccessible>
#include <QtTest>

class TstWidgets : public QObject {
    Q_OBJECT
private slots:
    void valueLabelNameFollowsTheValue_data()
    {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("name");
        // The label's own text says what it is.
        QTest::newRow("text with its caption") << "Свободно на период" << "Свободно на период: 3 из 6"
                                               << "Свободно на период: 3 из 6";
        QTest::newRow("no caption") << "" << "Индивидуальная скидка клиента: 5 %"
                                    << "Индивидуальная скидка клиента: 5 %";
        // The caption stands beside the label, which shows only the value.
        QTest::newRow("value beside a caption") << "Рекомендованный залог:" << "Документ + Сумма: 500"
                                                << "Рекомендованный залог: Документ + Сумма: 500";
        QTest::newRow("caption with a mnemonic") << "&Залог" << "Сумма: 1000" << "Залог: Сумма: 1000";
        // Nothing shown: the caption alone.
        QTest::newRow("nothing shown") << "Рекомендованный залог:" << "" << "Рекомендованный залог";
    }
    void valueLabelNameFollowsTheValue()
    {
        QFETCH(QString, caption);
        QFETCH(QString, shown);
        QFETCH(QString, name);
        ui::ValueLabel label(caption);
        label.setText(QStringLiteral("Другое значение: 1"));
        label.setText(shown);
        QCOMPARE(label.text(), shown);
        QCOMPARE(label.accessibleName(), name);
        // What a screen reader hears.
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&label);
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        // Cleared, the name falls back to the caption with no stale figures.
        label.clear();
        QVERIFY(label.text().isEmpty());
        QCOMPARE(label.accessibleName(), ui::ValueLabel(caption).accessibleName());
        QVERIFY(!label.accessibleName().contains(QStringLiteral("1")));
    }
};

QTEST_MAIN(TstWidgets)
#include "tst_widgets.moc"
