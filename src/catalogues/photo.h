#pragma once
#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>
#include <optional>

namespace catalogues {

// A photo of a client or goods item: one JPEG file stored as a FILEHRAN row (NAZV = file name, RAS = extension
// with its dot, FIL = the file's bytes) that the record's KODFIL points to.
struct PhotoFile {
    QByteArray data;
    QString name; // NAZV
    QString ext;  // RAS
    QImage image;
    QString path; // the file it was read from
};

// Reads a JPEG file whole, so that what is shown is what gets stored even if the file changes or goes away
// before saving. No value, and a text for the operator in *error, when the file cannot be read or is not a
// JPEG image.
std::optional<PhotoFile> ReadJpeg(const QString &path, QString *error);

// "Загрузить": the operator chooses a JPEG file, which is read and checked at once; a file that cannot be read
// or is not a JPEG is reported and gives no value.
std::optional<PhotoFile> ChooseJpeg(QWidget *parent);

// Writes the photo into FILEHRAN row kodFil when it is > 0 and the row exists, else into a new row; returns the
// row's key. Runs in the caller's transaction; throws DbError.
int StorePhoto(const PhotoFile &photo, int kodFil);

// Inside the saving unit of an editor: carries out the operator's photo choice and returns what the record's
// KODFIL becomes. choice "" keeps the photo, "delete" removes its FILEHRAN row (KODFIL NULL), anything else stores
// `chosen` (into the record's row kodFil when it has one). The record's KODFIL is written when it is new or the
// choice is not "" (*write true). Throws DbError.
QVariant ApplyPhotoChoice(const QString &choice, const std::optional<PhotoFile> &chosen, int kodFil, bool newRecord,
                          bool *write);

// The image of FILEHRAN row kod (reopens DM->Filehran); a null image when there is none or it is unreadable.
// Throws DbError.
QImage LoadPhoto(int kod);

// The photo frame: the picture scaled to fit with its proportions kept, centred; "НЕТ ФОТО" while there is none.
class PhotoFrame : public QWidget {
    Q_OBJECT
public:
    explicit PhotoFrame(QWidget *parent = nullptr);
    void setImage(const QImage &image);
    void clear() { setImage(QImage()); }
    const QImage &image() const { return m_image; }
    bool hasImage() const { return !m_image.isNull(); }
    QSize sizeHint() const override { return {180, 220}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
};

} // namespace catalogues
