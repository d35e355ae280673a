/*
 * Keeps photos as JPEG files in FILEHRAN rows. ReadJpeg and ChooseJpeg load and validate a file
 * into a PhotoFile. StorePhoto and ApplyPhotoChoice write or remove the row inside an editor's
 * saving transaction, LoadPhoto reads a row back into an image, and PhotoFrame paints it. A
 * PhotoFile holds the bytes exactly as read, so the stored row is the same data that was checked
 * and shown.
 */
#include "catalogues/photo.h"

#include "data/dm.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace catalogues {

std::optional<PhotoFile> ReadJpeg(const QString &path, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("Не удалось прочитать файл фото:\n") + path;
        return std::nullopt;
    }
    PhotoFile p;
    p.data = f.readAll();
    f.close();
    // The image is decoded from the bytes already in memory rather than by reopening the path, so
    // the check and the stored data are the same bytes.
    QBuffer buf(&p.data);
    buf.open(QIODevice::ReadOnly);
    QImageReader reader(&buf);
    // The format is judged by content, not by the file's extension, so a non-JPEG file named .jpg
    // is rejected.
    reader.setDecideFormatFromContent(true);
    if (reader.format() != "jpeg" || !reader.read(&p.image) || p.image.isNull()) {
        if (error)
            *error = QStringLiteral("Файл не является изображением JPEG:\n") + path;
        return std::nullopt;
    }
    // Within the widths of FILEHRAN.NAZV (100) and RAS (10); a long name is shortened, keeping its extension.
    const QFileInfo fi(path);
    // Example: "photo.jpeg" gives ".jpeg". A suffix longer than nine characters keeps only its
    // first ten characters, dot included, and a file with no suffix gets an empty extension.
    p.ext = fi.suffix().isEmpty() ? QString() : (QLatin1Char('.') + fi.suffix()).left(10);
    p.name = fi.fileName();
    // Example: a name of a 120-character base plus ".jpg" becomes the first 96 characters of the
    // base plus ".jpg", exactly 100 characters.
    if (p.name.size() > 100)
        p.name = fi.completeBaseName().left(100 - p.ext.size()) + p.ext;
    p.path = path;
    return p;
}

std::optional<PhotoFile> ChooseJpeg(QWidget *parent)
{
    const QString path = ModalRunner::getOpenFileName(parent, QStringLiteral("Открыть файл"), QString(),
                                                      QStringLiteral("JPEG (*.jpg *.jpeg)"));
    // An empty path, meaning nothing was chosen, gives no value and no message.
    if (path.isEmpty())
        return std::nullopt;
    QString error;
    auto photo = ReadJpeg(path, &error);
    if (!photo)
        Messages::Error(error);
    return photo;
}

int StorePhoto(const PhotoFile &photo, int kodFil)
{
    QVariantMap v{{"NAZV", photo.name}, {"RAS", photo.ext}, {"FIL", photo.data}};
    // The existing row is reused only while kodFil still exists in FILEHRAN. A key pointing at a
    // deleted row gets a new row and a new key, which the caller must write into the record's
    // KODFIL.
    if (kodFil > 0 && DM->scalar("select count(*) from FILEHRAN where KOD=:KOD", {{"KOD", kodFil}}).toInt() > 0) {
        v.insert("KOD", kodFil);
        DM->Filehran.modifyRecord(v);
        return kodFil;
    }
    const int kod = DM->Filehran.NewKey();
    v.insert("KOD", kod);
    DM->Filehran.insertRecord(v);
    return kod;
}

QImage LoadPhoto(int kod)
{
    // Reopening with the new KOD leaves DM->Filehran open on this row afterwards.
    DM->Filehran.close();
    DM->Filehran.setParam("KOD", kod);
    DM->Filehran.open();
    if (DM->Filehran.isEmpty())
        return {};
    QImage img;
    // loadFromData leaves img null when the bytes are not a readable JPEG, so such a photo shows
    // as none.
    img.loadFromData(DM->Filehran.field("FIL").toByteArray(), "JPEG");
    return img;
}

PhotoFrame::PhotoFrame(QWidget *parent) : QWidget(parent)
{
    setMinimumSize(120, 150);
    setAccessibleName(QStringLiteral("Фото"));
    setAccessibleDescription(QStringLiteral("НЕТ ФОТО"));
}

void PhotoFrame::setImage(const QImage &image)
{
    m_image = image;
    // The accessible description follows the painted text: "НЕТ ФОТО" without an image and empty
    // with one.
    setAccessibleDescription(m_image.isNull() ? QStringLiteral("НЕТ ФОТО") : QString());
    update();
}

void PhotoFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setPen(palette().color(QPalette::Mid));
    // The border is drawn one pixel in from the right and bottom so it lies within rect().
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    if (m_image.isNull()) {
        p.setPen(palette().color(QPalette::WindowText));
        p.drawText(rect(), Qt::AlignCenter, QStringLiteral("НЕТ ФОТО"));
        return;
    }
    // Example: in a 120x150 frame the area is 118x148. A 400x300 image scales to 118x88 and is
    // drawn at y = 1 + (148 - 88) / 2 = 31.
    const QRect area = rect().adjusted(1, 1, -1, -1);
    QSize s = m_image.size();
    s.scale(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2, s.width(),
                       s.height());
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, m_image);
}

QVariant ApplyPhotoChoice(const QString &choice, const std::optional<PhotoFile> &chosen, int kodFil, bool newRecord,
                          bool *write)
{
    // A null QVariant of type int, so KODFIL is written as NULL while keeping an int type.
    const QVariant none(QMetaType::fromType<int>());
    QVariant result = kodFil > 0 ? QVariant(kodFil) : none;
    // Deleting when the record has no photo only clears result; no FILEHRAN row is touched.
    if (choice == QLatin1String("delete")) {
        if (kodFil > 0)
            DM->DelFileHran(kodFil);
        result = none;
    } else if (!choice.isEmpty() && chosen) {
        result = StorePhoto(*chosen, kodFil);
    }
    *write = newRecord || !choice.isEmpty();
    return result;
}

} // namespace catalogues
