#pragma once
#include <QDialog>
#include <QList>
#include <QString>
#include <QVariantMap>
#include <functional>

class DataSet;
class QHBoxLayout;
class QPushButton;

// The one shape of an editor of one catalogue row (a storage place, a service, a discount tier, a letter template,
// a user, the company details, a client, a goods item): "Принять" checks the right and the inputs first; then one
// unit locks the stored row (a new row gets its key), checks the stored row where it must and writes; after the
// commit the list's dataset is read again standing on the saved row and the editor closes. A refusal or a failed
// unit leaves the editor open with a message; nothing after the commit turns the save into a failure.
namespace recordeditor {

// One row to write and what the unit does around it.
struct Row {
    Row(DataSet &ds, QString table, QString deletedText, QString lockedColumns = QStringLiteral("KOD"))
        : ds(ds), table(std::move(table)), deletedText(std::move(deletedText)), lockedColumns(std::move(lockedColumns))
    {
    }
    DataSet &ds;           // the list's dataset: its key generator and write statements
    QString table;         // locked by key before a stored row is written; empty: the single row, never deleted
    QString deletedText;   // the refusal when another workstation deleted the row meanwhile
    QString lockedColumns; // read with the lock for checkStored
    // Steps inside the unit, each optional; any of them may throw (a DbError) to undo the whole unit.
    std::function<void(const QVariantMap &stored)> checkStored;    // a stored row, right after its lock
    std::function<void(QVariantMap &values)> beforeNewKey;         // a new row, before its key (a counter taken)
    std::function<void(int kod, QVariantMap &values)> beforeWrite; // after the key and the lock (checks, photo)
    std::function<void(int kod)> afterWrite;                       // the rows that hang on it (prices, documents)
};

// Writes the row in one unit: `values` with KOD added, inserted when isNew (the key from the dataset's generator),
// else modified under the row's lock. Returns the row's key. Throws DbError (Changed when the row was deleted on
// another workstation).
int write(const Row &row, bool isNew, int kod, const QVariantMap &values);

// Where the list stands after a save when the saved row is not in it (its filter leaves it out).
enum class Return {
    SameRow,       // on the row it stood on (by key)
    SameRowNumber, // on the row number it stood on
    SameRowIfOpen, // as SameRow, and only when the list is open (the editor may be opened where it is not)
};
// After the commit: ds read again, standing on the row kod. Throws DbError.
void comeBack(DataSet &ds, int kod, Return how);

} // namespace recordeditor

// The dialog of that shape: INS and the key, "Принять" and "Отмена", the save with its messages.
class RecordEditor : public QDialog {
    Q_OBJECT
public:
    bool INS = false; // opened for a new row
    // The key of the row edited, or of the row saved; 0 for a new row before its save.
    int Kod() const { return m_kod; }

    QPushButton *saveButton = nullptr;   // "Принять", the default button
    QPushButton *cancelButton = nullptr; // "Отмена": closes without saving

protected:
    explicit RecordEditor(QWidget *parent = nullptr);

    // Makes "Принять" and "Отмена" and returns their row, to the right.
    QHBoxLayout *makeButtons();

    // Runs a save's unit, which returns the saved key: a DbError is shown ("Введены неверные значения!" with the
    // reason, or the reason alone when another workstation caused it) and false returned; on success the editor
    // holds the saved key and is no longer new.
    bool runSave(const std::function<int()> &unit);
    // runSave of recordeditor::write for this editor's row.
    bool writeRow(const recordeditor::Row &row, const QVariantMap &values);
    // After the commit: the list read again on the saved row, then `andThen` (another step after the commit); a
    // failure of either is shown, and the editor closes as saved all the same.
    void comeBack(DataSet &ds, recordeditor::Return how = recordeditor::Return::SameRow,
                  const std::function<void()> &andThen = {});
    // writeRow, then comeBack. False when nothing was saved.
    bool save(const recordeditor::Row &row, const QVariantMap &values,
              recordeditor::Return how = recordeditor::Return::SameRow);

    int m_kod = 0;
};
