#pragma once
#include "ui/recordeditor.h"

#include <QHash>

class QLineEdit;

// "Справочник основных сведений": the shop's own company details, the single row of MDAT that documents and
// letters print. "Принять" needs SOS "Изменение".
class TOsnSved : public RecordEditor {
    Q_OBJECT
public:
    explicit TOsnSved(QWidget *parent = nullptr);

    // The field of an MDAT column ("NAIM", "URADR" ... "VLICE"), limited to the column's width; nullptr for
    // another name.
    QLineEdit *fieldEdit(const QString &column) const { return m_edits.value(column); }
    static const QStringList &Columns();

    // From the main menu: reads MDAT and shows the window modally.
    static int Execute(QWidget *parent);
    // Reopens DM->MDat and fills the fields. Throws DbError.
    void LoadDetails();
    // "Принять": writes the eighteen columns as typed in one unit and closes.
    void saveDetails();

private:
    QHash<QString, QLineEdit *> m_edits;
};
