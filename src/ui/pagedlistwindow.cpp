/*
 * Ties a TRowsWindow to a PagedList built by makeList. The other methods reach the list through
 * m_list, so makeList must come first. The pick bar, the open-row hook, refreshing, standing on a
 * key and editing all go through that list. A database error while picking a row or loading an
 * editor is shown and gives an empty row or false.
 */
#include "ui/pagedlistwindow.h"

#include "data/dberror.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/recordeditor.h"

TPagedListWindow::TPagedListWindow(const QString &caption, QWidget *parent) : TRowsWindow(caption, parent)
{
}

PagedList *TPagedListWindow::makeList(DataSet &definition, const QList<DataSetModel::Column> &columns,
                                      const QString &name)
{
    m_list = new PagedList(definition, columns, name, this);
    return m_list;
}

PickBar *TPagedListWindow::makePickBar(std::function<pick::Row(const QVariant &key)> rowByKey)
{
    return TRowsWindow::makePickBar([this, rowByKey = std::move(rowByKey)]() -> pick::Row {
        const QVariant key = m_list->currentKey();
        // With no current row (an invalid key), an empty row is returned without calling rowByKey.
        if (!key.isValid())
            return {};
        try {
            return rowByKey(key);
        } catch (const DbError &e) {
            Messages::Error(e.text());
            return {};
        }
    });
}

void TPagedListWindow::connectOpenRow(std::function<void()> edit)
{
    connect(m_list->grid(), &PagedGrid::openRow, this, std::move(edit));
}

void TPagedListWindow::showList()
{
    m_list->grid()->scrollTo(m_list->grid()->currentIndex());
}

void TPagedListWindow::refreshList()
{
    m_list->refresh();
}

bool TPagedListWindow::standOnKey(const QVariant &key)
{
    return m_list->standOn(key, m_list->grid()->currentIndex().row());
}

std::optional<int> TPagedListWindow::run(const std::function<bool()> &open)
{
    if (!open())
        return std::nullopt;
    showList();
    return ModalRunner::exec(this);
}

bool TPagedListWindow::runEditor(RecordEditor &editor, const std::function<void()> &load)
{
    try {
        load();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    // The row is taken before the editor runs, so the refresh below falls back to this row number
    // when the edited key is no longer listed.
    const int row = m_list->grid()->currentIndex().row();
    // A cancelled editor, or one whose Kod() is 0, leaves the list unread.
    if (ModalRunner::exec(&editor) == QDialog::Accepted && editor.Kod() != 0)
        m_list->refresh(editor.Kod(), row);
    return true;
}

QVariant TPagedListWindow::currentRowKey() const
{
    return m_list->isEmpty() ? QVariant() : m_list->currentKey();
}

void TPagedListWindow::rereadAfterDeletion()
{
    // On the row that took the deleted one's place.
    m_list->refresh();
}
