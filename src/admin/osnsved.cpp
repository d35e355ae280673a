/*
 * Edits the shop's single MDAT row: one line edit for each entry of Fields, set in two columns,
 * filled by LoadDetails and written back by saveDetails through RecordEditor::save. Fields is the
 * only list of the columns, and the window, Columns() and the saved map are all built from it, so
 * a column added there appears in all three.
 */
#include "admin/osnsved.h"

#include "core/session.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
struct Field {
    const char *column;
    const char *label;
    // The width is given to ui::lineEdit for the field of this column.
    int width;
};
// In the order of the window: name, addresses and phones, registration codes, bank, people.
const Field Fields[] = {
    {"NAIM", "Краткое наименование", 100}, {"URADR", "Юридический адрес", 100}, {"TEL", "Телефон", 50},
    {"FULLNAIM", "Полное наименование", 200}, {"FAKADR", "Фактический адрес", 150}, {"INN", "ИНН/КПП", 25},
    {"OKNOH", "ОКВЭД", 25}, {"OKPO", "ОКПО", 25}, {"FAKS", "Факс", 25}, {"EMAIL", "E-Mail", 30},
    {"RASSCHET", "Расч. счёт", 50}, {"BANK", "Банк", 25}, {"KORSCHET", "Кор. счёт", 50}, {"BIK", "БИК", 15},
    {"GOR", "Город", 30}, {"RUK", "Руководитель", 50}, {"GLBUH", "Гл. бухгалтер", 50}, {"VLICE", "В лице", 200},
};
} // namespace

const QStringList &TOsnSved::Columns()
{
    // Built on the first call, in the order of Fields.
    static const QStringList c = [] {
        QStringList l;
        for (const Field &f : Fields)
            l << QString::fromLatin1(f.column);
        return l;
    }();
    return c;
}

TOsnSved::TOsnSved(QWidget *parent) : RecordEditor(parent)
{
    setWindowTitle(QStringLiteral("Справочник основных сведений"));
    auto *left = new QFormLayout;
    auto *right = new QFormLayout;
    QList<QWidget *> order;
    int i = 0;
    for (const Field &f : Fields) {
        QLineEdit *e = ui::lineEdit(f.width, this);
        e->setMinimumWidth(220);
        (i++ < 9 ? left : right)->addRow(ui::label(QString::fromUtf8(f.label), e, this), e);
        m_edits.insert(QString::fromLatin1(f.column), e);
        // Tab follows Fields' order down the left column, then the right, then the two buttons.
        order << e;
    }
    auto *columns = new QHBoxLayout;
    columns->addLayout(left);
    columns->addSpacing(16);
    columns->addLayout(right);

    QHBoxLayout *bar = makeButtons();
    order << saveButton << cancelButton;

    auto *lay = new QVBoxLayout(this);
    lay->addLayout(columns);
    lay->addLayout(bar);
    // The window takes its layout's size and cannot be resized.
    lay->setSizeConstraint(QLayout::SetFixedSize);

    connect(saveButton, &QPushButton::clicked, this, &TOsnSved::saveDetails);
    dialogparts::tabChain(this, order);
}

int TOsnSved::Execute(QWidget *parent)
{
    TOsnSved w(parent);
    try {
        // A failed read is shown as an error and returns Rejected without showing the window.
        w.LoadDetails();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    return ModalRunner::exec(&w);
}

void TOsnSved::LoadDetails()
{
    // Closing before opening rereads the row, so changes made elsewhere are shown.
    DM->MDat.close();
    DM->MDat.open();
    m_kod = DM->MDat.field("KOD").toInt();
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        it.value()->setText(DM->MDat.field(it.key()).toString());
}

void TOsnSved::saveDetails()
{
    // The right is checked before the fields are read, so without it nothing is written.
    if (!Messages::CheckRight(Session::rights().CompanyChange()))
        return;
    QVariantMap v;
    for (auto it = m_edits.begin(); it != m_edits.end(); ++it)
        v.insert(it.key(), it.value()->text());
    // The single row of the company details is never deleted: it is written without a lock.
    save({DM->MDat, QString(), QString()}, v);
}
