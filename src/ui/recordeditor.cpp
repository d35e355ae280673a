/*
 * Writes one catalogue row in a single unit and brings the list back to it. write runs inside
 * DM->runUnit. For a new row it calls beforeNewKey and then takes the key from the dataset's
 * generator; for a stored row it locks the row by table and key and refuses when the row is gone.
 * Then come beforeWrite, insert or modify with KOD, and afterWrite. RecordEditor wraps this:
 * runSave turns a DbError into a message and keeps the dialog open, while comeBack rereads the
 * list and always accepts.
 */
#include "ui/recordeditor.h"

#include "data/dberror.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace recordeditor {

int write(const Row &row, bool isNew, int kod, const QVariantMap &values)
{
    // Captured by reference, so the key set inside the unit is returned.
    int key = kod;
    DM->runUnit([&] {
        // A unit may run again after a conflict: each run starts from the values as given.
        QVariantMap v = values;
        // Reset on every run, so a retried unit does not keep a key from a failed run.
        key = kod;
        if (isNew) {
            if (row.beforeNewKey)
                row.beforeNewKey(v);
            key = row.ds.NewKey();
        } else if (!row.table.isEmpty()) {
            const QVariantMap stored = DM->lockRow(row.table, kod, row.lockedColumns);
            if (stored.isEmpty())
                throw DbError(row.deletedText, DbError::Kind::Changed);
            if (row.checkStored)
                row.checkStored(stored);
        }
        if (row.beforeWrite)
            row.beforeWrite(key, v);
        v.insert(QStringLiteral("KOD"), key);
        if (isNew)
            row.ds.insertRecord(v);
        else
            row.ds.modifyRecord(v);
        if (row.afterWrite)
            row.afterWrite(key);
    });
    return key;
}

void comeBack(DataSet &ds, int kod, Return how)
{
    if (how == Return::SameRowIfOpen && !ds.active())
        return;
    const int oldRow = ds.recNo();
    // When the saved row is not in the list, SameRowNumber puts the cursor back on the row number
    // it stood on, for example row 7.
    if (!listwindow::reopenAt(ds, kod) && how == Return::SameRowNumber)
        ds.setRecNo(oldRow);
}

} // namespace recordeditor

RecordEditor::RecordEditor(QWidget *parent) : QDialog(parent) {}

QHBoxLayout *RecordEditor::makeButtons()
{
    const dialogparts::AcceptRow r = dialogparts::acceptRow(this);
    saveButton = r.save;
    cancelButton = r.cancel;
    return r.row;
}

bool RecordEditor::runSave(const std::function<int()> &unit)
{
    try {
        m_kod = unit();
    } catch (const DbError &e) {
        Messages::Error(listwindow::saveFailedText(e));
        return false;
    }
    // From now on the editor edits the saved row, so another save modifies it instead of
    // inserting.
    INS = false;
    return true;
}

bool RecordEditor::writeRow(const recordeditor::Row &row, const QVariantMap &values)
{
    return runSave([&] { return recordeditor::write(row, INS, m_kod, values); });
}

void RecordEditor::comeBack(DataSet &ds, recordeditor::Return how, const std::function<void()> &andThen)
{
    try {
        recordeditor::comeBack(ds, m_kod, how);
        if (andThen)
            andThen();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    // Reached even after a failed reread, because the save has already been committed.
    accept();
}

bool RecordEditor::save(const recordeditor::Row &row, const QVariantMap &values, recordeditor::Return how)
{
    if (!writeRow(row, values))
        return false;
    comeBack(row.ds, how);
    return true;
}
