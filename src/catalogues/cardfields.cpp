/*
 * Helpers shared by the client and goods cards. They turn stored numbers into text, keep a loaded
 * NULL for an untouched empty text, build text inputs and the photo column, lay out a card, and
 * reread the settings row for a counter. PhotoChoice keeps the pending photo action in PHOTO next
 * to the JPEG already read (m_chosen) and the record's stored photo row (m_kodFil). start() resets
 * it when a card opens, choose() and remove() change it, and the save consults unread() and then
 * apply().
 */
#include "catalogues/cardfields.h"

#include "data/dm.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace catalogues {

QString storedNumberText(const QVariant &stored)
{
    if (stored.isNull())
        return QString();
    // Fifteen significant digits avoid rounding: 2.5 gives "2.5", and the dot is then replaced by
    // the locale's separator, e.g. "2,5".
    QString s = QString::number(stored.toDouble(), 'g', 15);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QVariant textValue(const QString &typed, bool newRecord, const QVariantMap &loaded, const QString &column)
{
    // A NULL is kept only for an existing record whose input is empty and whose loaded value for
    // that column was NULL. In that case the result is a null QString-typed variant.
    const bool keepNull = !newRecord && typed.isEmpty() && loaded.contains(column) && loaded.value(column).isNull();
    return keepNull ? QVariant(QMetaType::fromType<QString>()) : QVariant(typed);
}

QWidget *makeTextInput(const TextColumn &text, TextInputs &inputs, QWidget *parent)
{
    *text.edit = ui::lineEdit(text.width, parent);
    // The pair records the column with its edit, in creation order; the edit is also stored
    // through text.edit.
    inputs << qMakePair(QString::fromLatin1(text.column), *text.edit);
    return ui::label(QString::fromUtf8(text.label), *text.edit, parent);
}

QVBoxLayout *makePhotoColumn(QWidget *card, PhotoFrame **frame, QPushButton **load, QPushButton **remove)
{
    *frame = new PhotoFrame(card);
    *load = ui::button(QStringLiteral("Загрузить"), card);
    *remove = ui::button(QStringLiteral("Удалить"), card);
    ui::setAccessible(*load, QStringLiteral("Загрузить фото"));
    ui::setAccessible(*remove, QStringLiteral("Удалить фото"));
    (*load)->setToolTip((*load)->accessibleName());
    (*remove)->setToolTip((*remove)->accessibleName());
    auto *column = new QVBoxLayout;
    column->addWidget(*frame, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(*load);
    buttons->addWidget(*remove);
    column->addLayout(buttons);
    return column;
}

void layOutCard(QWidget *card, const QList<QPair<QLayout *, int>> &columns, QLayout *buttons)
{
    auto *top = new QHBoxLayout;
    for (const auto &[column, stretch] : columns)
        top->addLayout(column, stretch);
    auto *lay = new QVBoxLayout(card);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
}

QString offeredCounter(const QString &column)
{
    // Closing and reopening makes the counter reflect what other workstations have taken since the
    // last read.
    DM->Nastr.close();
    DM->Nastr.open();
    return DM->Nastr.field(column).toString();
}

void PhotoChoice::start(const QVariant &kodFil)
{
    PHOTO.clear();
    m_chosen.reset();
    // A NULL or non-positive key becomes 0, meaning the record has no stored photo.
    m_kodFil = !kodFil.isNull() && kodFil.toInt() > 0 ? kodFil.toInt() : 0;
}

QImage PhotoChoice::storedImage() const
{
    return m_kodFil > 0 ? LoadPhoto(m_kodFil) : QImage();
}

bool PhotoChoice::choose(QWidget *parent)
{
    // Read and checked now: what is shown is what is stored, even if the file goes away before "Принять".
    auto photo = ChooseJpeg(parent);
    if (!photo)
        return false;
    m_chosen = std::move(photo);
    PHOTO = m_chosen->path;
    return true;
}

const QImage &PhotoChoice::chosenImage() const
{
    static const QImage none;
    return m_chosen ? m_chosen->image : none;
}

void PhotoChoice::remove()
{
    PHOTO = QStringLiteral("delete");
    m_chosen.reset();
}

bool PhotoChoice::unread() const
{
    // A path is pending but no image was read for it, which is the case refused on save.
    return !PHOTO.isEmpty() && PHOTO != QLatin1String("delete") && !m_chosen;
}

QString PhotoChoice::unreadText()
{
    return QStringLiteral("Фото не загружено. Загрузите его снова или удалите.");
}

void PhotoChoice::apply(QVariantMap &values, bool newRecord) const
{
    bool write = false;
    // ApplyPhotoChoice decides the stored key; KODFIL goes into values only when it reports a
    // write.
    const QVariant kodFil = ApplyPhotoChoice(PHOTO, m_chosen, m_kodFil, newRecord, &write);
    if (write)
        values.insert(QStringLiteral("KODFIL"), kodFil);
}

} // namespace catalogues
