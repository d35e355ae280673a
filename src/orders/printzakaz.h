#pragma once
#include "documents/orderprint.h"

#include <QDialog>

class QListWidget;
class QPushButton;

// "Печать": the order templates of Resources/Заказы/ in a check list; the ticked ones are filled, top to bottom,
// for one order and each filled copy is shown.
class TfmPrintZakaz : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrintZakaz(QWidget *parent = nullptr);

    // Lists the templates (none ticked) for the order kodZak and shows the window modally.
    static void Execute(QWidget *parent, int kodZak);

    // The templates' folder of the program and the listing of its templates.
    static QString templatesFolder();
    void loadTemplates();
    void setOrder(int kodZak) { m_kodZak = kodZak; }
    int order() const { return m_kodZak; }

    // "Вывод отчёта": every ticked template filled and shown in turn, then "Все готово!" and the window closes. A
    // template that fails ends the run: the window closes and the error, naming the template, is shown.
    void printTemplates();

    // Fills one template for the order into Tmp/ and opens the copy. Throws DbError or DocError.
    void PrintZakaz(const QString &templateName);

    // The goods receipt of a goods line of the order editor: only for a sold line (tip 4); fills
    // Resources/CheckPic.docx into Export/ (receiptFileName), opens it. Messages for every failure.
    static void PrintGoodsReceipt(const orderprint::Receipt &receipt, int tip);

    QListWidget *templatesList; // the check list of templates
    QPushButton *printButton;   // hint "Вывод отчёта"

private:
    int m_kodZak = 0;
};
