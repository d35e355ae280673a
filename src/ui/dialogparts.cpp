/*
 * Builds the small pieces dialogs share: an accept and cancel button row whose cancel rejects the
 * dialog, a tab order chain, and a labelled field placed in one grid row.
 */
#include "ui/dialogparts.h"

#include "ui/widgets.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace dialogparts {

AcceptRow acceptRow(QDialog *dialog, const QString &acceptCaption)
{
    AcceptRow r;
    r.save = ui::button(acceptCaption, dialog);
    r.save->setDefault(true);
    r.cancel = ui::button(QStringLiteral("Отмена"), dialog);
    r.row = new QHBoxLayout;
    r.row->addStretch();
    r.row->addWidget(r.save);
    r.row->addWidget(r.cancel);
    QObject::connect(r.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return r;
}

void tabChain(QWidget *dialog, const QList<QWidget *> &order)
{
    // Each widget is linked to the next, so n widgets make n − 1 links and fewer than two make
    // none.
    for (int i = 0; i + 1 < order.size(); ++i)
        dialog->setTabOrder(order[i], order[i + 1]);
}

void addField(QGridLayout *grid, QWidget *parent, int row, int column, const QString &caption, QWidget *field,
              int span)
{
    grid->addWidget(ui::label(caption, field, parent), row, column);
    grid->addWidget(field, row, column + 1, 1, span);
}

} // namespace dialogparts
