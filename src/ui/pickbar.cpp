#include "ui/pickbar.h"

#include "ui/widgets.h"

#include <QFont>
#include <QHBoxLayout>
#include <QPushButton>

namespace pick {

Row currentRow(const DataSet &ds)
{
    Row row;
    if (ds.recNo() < 0)
        return row;
    for (const QString &f : ds.fields())
        if (!row.contains(f)) // "b.*, a.KOD": the first of two equal names, as the dataset reads it
            row.insert(f, ds.field(f));
    return row;
}

} // namespace pick

PickBar::PickBar(QWidget *parent) : QWidget(parent)
{
    m_button = ui::button(QStringLiteral("ВЫБРАТЬ"), this);
    QFont f = m_button->font();
    f.setBold(true);
    m_button->setFont(f);
    m_button->setMinimumHeight(36);
    m_button->setAutoDefault(false);
    auto *lay = new QHBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(m_button);
    connect(m_button, &QPushButton::clicked, this, &PickBar::choose);
    setVisible(false);
}

void PickBar::setMode(const QString &mode, pick::Receiver receiver)
{
    m_mode = mode;
    m_receiver = mode == pick::Menu ? pick::Receiver() : std::move(receiver);
    setVisible(picking());
}

bool PickBar::choose()
{
    if (!m_receiver || !m_source)
        return false;
    const pick::Row row = m_source();
    if (row.isEmpty())
        return false;
    // A copy: the receiver may reopen the catalogue's dataset or set another mode.
    const pick::Receiver receiver = m_receiver;
    if (!receiver(row))
        return false;
    emit picked();
    return true;
}
