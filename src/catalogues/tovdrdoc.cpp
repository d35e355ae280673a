#include "catalogues/tovdrdoc.h"

#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TTovDrDoc::TTovDrDoc(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Документ"));
    e1 = ui::lineEdit(100, this); // FILEHRAN.NAZV
    e2 = new QLineEdit(this);
    e2->setReadOnly(true);
    BitBtn1 = ui::button(QStringLiteral("..."), this);
    ui::setAccessible(BitBtn1, QStringLiteral("Выбрать файл"));
    BitBtn1->setToolTip(BitBtn1->accessibleName());
    BitBtn2 = ui::button(QStringLiteral("Загрузить"), this);
    BitBtn2->setDefault(true);
    BitBtn3 = ui::button(QStringLiteral("Отмена"), this);

    auto *g = new QGridLayout;
    g->addWidget(ui::label(QStringLiteral("Название документа"), e1, this), 0, 0);
    g->addWidget(e1, 0, 1, 1, 2);
    g->addWidget(ui::label(QStringLiteral("Путь к файлу"), e2, this), 1, 0);
    g->addWidget(e2, 1, 1);
    g->addWidget(BitBtn1, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(g);
    lay->addLayout(buttons);
    resize(480, 120);
    setTabOrder(e1, e2);
    setTabOrder(e2, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);
    setTabOrder(BitBtn2, BitBtn3);

    connect(BitBtn1, &QPushButton::clicked, this, &TTovDrDoc::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TTovDrDoc::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TTovDrDoc::Clear()
{
    e1->clear();
    e2->clear();
}

void TTovDrDoc::BitBtn1Click()
{
    const QString path = ModalRunner::getOpenFileName(this, QStringLiteral("Открыть файл"), QString(),
                                                      QStringLiteral("Все файлы (*)"));
    if (!path.isEmpty())
        e2->setText(path);
}

void TTovDrDoc::BitBtn2Click()
{
    if (e1->text().trimmed().isEmpty() || e2->text().isEmpty()) {
        Messages::Warning(QStringLiteral("Заполните название и выберите файл"));
        return;
    }
    accept();
}
