#include "orders/printzakaz.h"

#include "core/session.h"
#include "data/dberror.h"
#include "data/dm.h"
#include "data/history.h"
#include "ui/desktop.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QDir>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

TfmPrintZakaz::TfmPrintZakaz(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Печать"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    templatesList = new QListWidget(this);
    ui::setAccessible(templatesList, QStringLiteral("Шаблоны документов"));
    printButton = ui::button(QStringLiteral("Вывод отчёта"), this);
    printButton->setIcon(QIcon::fromTheme(QStringLiteral("document-print")));
    printButton->setToolTip(QStringLiteral("Вывод отчёта"));
    printButton->setDefault(true);
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(templatesList, 1);
    lay->addWidget(printButton);
    connect(printButton, &QPushButton::clicked, this, &TfmPrintZakaz::printTemplates);
    resize(320, 300);
}

QString TfmPrintZakaz::templatesFolder()
{
    return Session::programDir() + QStringLiteral("Resources/Заказы/");
}

void TfmPrintZakaz::loadTemplates()
{
    templatesList->clear();
    for (const QString &name : orderprint::orderTemplates(templatesFolder())) {
        auto *item = new QListWidgetItem(name, templatesList);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
}

void TfmPrintZakaz::Execute(QWidget *parent, int kodZak)
{
    TfmPrintZakaz w(parent);
    w.setOrder(kodZak);
    w.loadTemplates();
    ModalRunner::exec(&w);
}

void TfmPrintZakaz::PrintZakaz(const QString &templateName)
{
    const orderprint::OrderData d = orderprint::gather(m_kodZak);
    WordReport report;
    orderprint::fill(report, d, orderprint::currencyWord());
    const QString output = orderprint::orderOutputPath(templateName, d.NUM);
    QDir().mkpath(QFileInfo(output).absolutePath());
    report.fill(templatesFolder() + templateName + QStringLiteral(".docx"), output);
    if (!Desktop::openFile(output))
        throw DocError(NoDocxApplicationText() + QStringLiteral(":\n") + output);
    history::recordOrderEvent(*DM, m_kodZak, history::Kind::Printed, templateName);
}

void TfmPrintZakaz::printTemplates()
{
    QString failure;
    {
        ui::BusyCursor busy;
        for (int i = 0; i < templatesList->count() && failure.isEmpty(); ++i) {
            const QListWidgetItem *item = templatesList->item(i);
            if (item->checkState() != Qt::Checked)
                continue;
            const QString name = item->text();
            try {
                PrintZakaz(name);
            } catch (const DocError &e) {
                failure = e.text();
            } catch (const DbError &e) {
                failure = e.text();
            }
            if (!failure.isEmpty())
                failure = QStringLiteral("Шаблон «") + name + QStringLiteral("» не заполнен.\n") + failure;
        }
    }
    accept();
    if (failure.isEmpty())
        Messages::Information(QStringLiteral("Все готово!"));
    else
        Messages::Error(failure);
}

void TfmPrintZakaz::PrintGoodsReceipt(const orderprint::Receipt &receipt, int tip)
{
    if (tip != 4) {
        Messages::Information(
            QStringLiteral("Товарный чек можно распечатать только для товара, который продаётся."));
        return;
    }
    const QString output =
        Session::programDir() + QStringLiteral("Export/") + orderprint::receiptFileName(receipt);
    QString failure;
    {
        ui::BusyCursor busy;
        try {
            QDir().mkpath(QFileInfo(output).absolutePath());
            orderprint::printReceipt(Session::programDir() + QStringLiteral("Resources/CheckPic.docx"), receipt,
                                     output);
        } catch (const DocError &e) {
            failure = e.text();
        } catch (const DbError &e) {
            failure = e.text();
        }
    }
    if (!failure.isEmpty()) {
        Messages::Error(failure);
        return;
    }
    if (!Desktop::openFile(output))
        Messages::Error(NoDocxApplicationText() + QStringLiteral(":\n") + output);
}
