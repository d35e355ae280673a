/*
 * Collects a document's title and file path for a goods item. The caller clears the dialog, runs
 * it modally and, after acceptance, reads both fields itself. The path field is read-only and
 * filled only through chooseFile, and loadDocument accepts only with a non-blank title and a
 * chosen path.
 */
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
    titleEdit = ui::lineEdit(100, this); // FILEHRAN.NAZV
    pathEdit = new QLineEdit(this);
    // Read-only, so the path can only come from the file dialog.
    pathEdit->setReadOnly(true);
    chooseFileButton = ui::button(QStringLiteral("..."), this);
    ui::setAccessible(chooseFileButton, QStringLiteral("Выбрать файл"));
    chooseFileButton->setToolTip(chooseFileButton->accessibleName());
    loadButton = ui::button(QStringLiteral("Загрузить"), this);
    // The default button: Enter in the title field tries to load.
    loadButton->setDefault(true);
    cancelButton = ui::button(QStringLiteral("Отмена"), this);

    auto *g = new QGridLayout;
    g->addWidget(ui::label(QStringLiteral("Название документа"), titleEdit, this), 0, 0);
    g->addWidget(titleEdit, 0, 1, 1, 2);
    g->addWidget(ui::label(QStringLiteral("Путь к файлу"), pathEdit, this), 1, 0);
    g->addWidget(pathEdit, 1, 1);
    g->addWidget(chooseFileButton, 1, 2);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(loadButton);
    buttons->addWidget(cancelButton);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(g);
    lay->addLayout(buttons);
    resize(480, 120);
    setTabOrder(titleEdit, pathEdit);
    setTabOrder(pathEdit, chooseFileButton);
    setTabOrder(chooseFileButton, loadButton);
    setTabOrder(loadButton, cancelButton);

    connect(chooseFileButton, &QPushButton::clicked, this, &TTovDrDoc::chooseFile);
    connect(loadButton, &QPushButton::clicked, this, &TTovDrDoc::loadDocument);
    connect(cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void TTovDrDoc::Clear()
{
    titleEdit->clear();
    pathEdit->clear();
}

void TTovDrDoc::chooseFile()
{
    const QString path = ModalRunner::getOpenFileName(this, QStringLiteral("Открыть файл"), QString(),
                                                      QStringLiteral("Все файлы (*)"));
    // Cancelling the file dialog gives an empty path and keeps the previous one.
    if (!path.isEmpty())
        pathEdit->setText(path);
}

void TTovDrDoc::loadDocument()
{
    // The title is trimmed, so spaces alone count as empty; the goods editor trims it again when
    // it takes the document.
    if (titleEdit->text().trimmed().isEmpty() || pathEdit->text().isEmpty()) {
        Messages::Warning(QStringLiteral("Заполните название и выберите файл"));
        return;
    }
    accept();
}
