#pragma once
#include "documents/orderprint.h"

#include <QDialog>

class QListWidget;
class QPushButton;

// "Печать": the order templates of Resources/Заказы/ in a check list; the ticked ones are filled, top to bottom,
// for one order and each filled copy is shown ("Вывод отчёта"), made PDF and shown ("PDF"), or sent to the client
// as PDF in a letter ("Отправить клиенту").
class TfmPrintZakaz : public QDialog {
    Q_OBJECT
public:
    explicit TfmPrintZakaz(QWidget *parent = nullptr);

    // Lists the templates (none ticked) for the order kodZak and shows the window modally; forSending makes
    // "Отправить клиенту" the default button (the orders list's "Отправить клиенту").
    static void Execute(QWidget *parent, int kodZak, bool forSending = false);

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

    // Fills one order template (a name of templatesFolder) with the order into Tmp/; returns the file. Throws
    // DocError.
    static QString fillTemplate(const QString &templateName, const orderprint::OrderData &d);

    // The ticked templates, top to bottom.
    QStringList tickedTemplates() const;
    // Fills the ticked templates for the order into Tmp/; the files in order. Throws DbError or DocError.
    QStringList fillTicked(const orderprint::OrderData &d) const;
    // "PDF": the ticked templates filled and made PDF in one run, each PDF opened; the window closes.
    void printPdf();
    // "Отправить клиенту": the letter window with the client's address, the template of kind "Документы" and the
    // ticked templates attached as PDF. Refused with a message (nothing sent, nothing recorded): no template ticked,
    // a client without an address, a template with unknown placeholders, PDF not made, documents above the size
    // limit.
    void sendToClient();

    // The goods receipt of a goods line of the order editor: only for a sold line (tip 4); fills
    // Resources/CheckPic.docx into Export/ (receiptFileName), opens it, or with asPdf its PDF made beside it (under a
    // wait window over parent). Messages for every failure.
    static void PrintGoodsReceipt(const orderprint::Receipt &receipt, int tip, bool asPdf = false,
                                  QWidget *parent = nullptr);

    QListWidget *templatesList; // the check list of templates
    QPushButton *printButton;   // hint "Вывод отчёта"
    QPushButton *pdfButton;     // "PDF"; disabled with the reason where LibreOffice is missing
    QPushButton *sendButton;    // "Отправить клиенту"

private:
    int m_kodZak = 0;
};
