#pragma once
#include "catalogues/photo.h"

#include <QImage>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <optional>

class QLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

// What the client card and the goods card share: stored numbers shown in full, texts that keep a NULL, the text
// inputs bound to their columns, the number counter offered to a new record, and the photo as the operator edits it.
namespace catalogues {

// A stored number in full (no rounding), with the workstation's decimal separator; empty for NULL.
QString storedNumberText(const QVariant &stored);

// The value a text input writes: a stored record's text left empty keeps the NULL it was loaded with; a new
// record's empty texts are stored empty.
QVariant textValue(const QString &typed, bool newRecord, const QVariantMap &loaded, const QString &column);

// A text input of a card: its column, label and the column's width.
struct TextColumn {
    QLineEdit **edit;
    const char *column;
    const char *label;
    int width;
};
// The inputs of a card by column, in the order they were made.
using TextInputs = QList<QPair<QString, QLineEdit *>>;
// Makes the input of a text column (limited to its width) and adds it to `inputs`; returns its label.
QWidget *makeTextInput(const TextColumn &text, TextInputs &inputs, QWidget *parent);

// The photo column of a card, made in `card`: the frame, with "Загрузить" and "Удалить" under it (named
// "Загрузить фото", "Удалить фото"). Returns the column.
QVBoxLayout *makePhotoColumn(QWidget *card, PhotoFrame **frame, QPushButton **load, QPushButton **remove);
// Lays out a card: its columns side by side (each with its stretch) above the row of buttons.
void layOutCard(QWidget *card, const QList<QPair<QLayout *, int>> &columns, QLayout *buttons);

// The counter of the settings row (KARTA, STRIH) as it stands now: what a new record is offered. Throws DbError.
QString offeredCounter(const QString &column);

// The photo of a client or goods item while its card is open: kept, removed, or replaced by a JPEG that was read
// when chosen. The save carries it out.
class PhotoChoice {
public:
    // The pending action: empty = unchanged, "delete" = remove, else the path of the chosen JPEG.
    QString PHOTO;

    // Opening the card: nothing pending, the record's photo row (KODFIL, NULL or 0 for none).
    void start(const QVariant &kodFil);
    // The stored photo's image; a null image when there is none. Throws DbError.
    QImage storedImage() const;
    // "Загрузить": the operator chooses a JPEG, read and checked at once. False when none was taken.
    bool choose(QWidget *parent);
    const QImage &chosenImage() const;
    // "Удалить": the photo goes on saving.
    void remove();
    // A new photo pending whose file was never read: saving is refused with unreadText().
    bool unread() const;
    static QString unreadText();
    // Inside the saving unit: stores or deletes the photo row and puts the record's KODFIL into `values` when it
    // is written (a new record, or a changed photo). Throws DbError.
    void apply(QVariantMap &values, bool newRecord) const;

private:
    std::optional<PhotoFile> m_chosen;
    int m_kodFil = 0;
};

} // namespace catalogues
