/*
 * Runs the goods catalogue window. The constructor lays out six filters over a grid bound to
 * DM->Tovar, and every search builds a TDM::TovarFilter from the current widgets through Filter()
 * and reopens DM->Tovar with it. Execute keeps the three text filters in function statics between
 * openings. It fills the drop-downs and sets the pick mode (which presets the state filter), and
 * only then runs the first search, so the filter it reads is complete. Add, edit and a scanned
 * barcode all go through openEditor, which leaves DM->Tovar reopened, either by the editor's save
 * or by a reread here. Deletion locks the item's row, refuses when order lines name it, and
 * removes dependent rows before the TOV row, all in one database unit.
 */
#include "catalogues/tov.h"

#include "catalogues/goodslabels.h"
#include "catalogues/tovrec.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "catalogues/bookingcalendar.h"
#include "catalogues/histzaktov.h"
#include "reports/export.h"
#include "ui/listexport.h"
#include "ui/datagrid.h"
#include "ui/datasetmodel.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/scanner.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The pick mode of an order's goods line; SetPickMode compares fromMod with it to preset the state
// filter.
const QString Zakaz = QStringLiteral("Zakaz");

// Counts for the export: a null value gives an empty cell rather than 0, and any other value is
// written as an integer.
QString count(const QVariant &v)
{
    return v.isNull() ? QString() : QString::number(v.toLongLong());
}

} // namespace

TTov::TTov(QWidget *parent) : TListWindow(QStringLiteral("Справочник товаров"), parent)
{
    categoryCombo = new QComboBox(this);
    stateCombo = new QComboBox(this);
    placeCombo = new QComboBox(this);
    for (QComboBox *cb : {categoryCombo, stateCombo, placeCombo})
        cb->setMinimumWidth(180);
    barcodeEdit = ui::lineEdit(20, this);
    nameEdit = ui::lineEdit(20, this);
    articleEdit = ui::lineEdit(20, this);
    findButton = ui::button(QStringLiteral("Найти"), this);
    findButton->setDefault(true);
    makeRefreshButton();

    auto *filters = new QGridLayout;
    const QList<QPair<QString, QWidget *>> fields = {{QStringLiteral("Категория"), categoryCombo},
                                                     {QStringLiteral("Штрих-код"), barcodeEdit},
                                                     {QStringLiteral("Название"), nameEdit},
                                                     {QStringLiteral("Артикул"), articleEdit},
                                                     {QStringLiteral("Состояние"), stateCombo},
                                                     {QStringLiteral("Место хранения"), placeCombo}};
    // The six fields form two bands of three columns, with the label row above the field row:
    // field i takes label row i / 3 * 2 and column i % 3. So "Состояние" (i = 4) has its label on
    // row 2, column 1 and its combo on row 3, column 1.
    for (int i = 0; i < fields.size(); ++i) {
        filters->addWidget(ui::label(fields[i].first, fields[i].second, this), i / 3 * 2, i % 3);
        filters->addWidget(fields[i].second, i / 3 * 2 + 1, i % 3);
    }
    // Column 3 sits beside the two field rows: "Найти" on row 1, the refresh button on row 3.
    filters->addWidget(findButton, 1, 3);
    filters->addWidget(refreshButton, 3, 3);

    using F = DataSetModel::Format;
    // Each entry is a heading, a DM->Tovar field, a width and a format; the grid's model is then
    // kept in TovModel.
    goodsGrid = makeGrid(DM->Tovar,
                             {{"Категория", "KAT", 120, F::Text},
                              {"Название", "NAZV", 200, F::Text},
                              {"Штрих-код", "STRIHKOD", 110, F::Text},
                              {"Артикул", "ART", 90, F::Text},
                              {"Цена час", "CENCH", 75, F::Money},
                              {"Цена день", "CEND", 75, F::Money},
                              {"Цена закупки", "CENZ", 80, F::Money},
                              {"Цена продажи", "CENP", 80, F::Money},
                              {"Место хранения", "HRAN", 120, F::Text},
                              {"Кол-во", "COUNTTOVAR", 55, F::Integer},
                              {"В наличии", "NALICHCOUNT", 65, F::Integer},
                              {"В резерве", "RESERVCOUNT", 65, F::Integer},
                              {"В прокате", "PROCATCOUNT", 65, F::Integer},
                              {"В ремонте", "REMONTCOUNT", 65, F::Integer},
                              {"Списан", "SPISANCOUNT", 55, F::Integer},
                              {"Продан", "PRODANCOUNT", 55, F::Integer}},
                             QStringLiteral("Товары"));
    TovModel = goodsGrid->dataModel();

    exportButton = ui::button(QStringLiteral("Вывод отчёта"), this);
    historyButton = ui::button(QStringLiteral("История заказов"), this);
    calendarButton = ui::button(QStringLiteral("Календарь занятости"), this);
    labelsButton = ui::button(QStringLiteral("Этикетки"), this);
    // Several rows may be selected for their labels; the current row is the one every other action takes.
    goodsGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    scanStatus = scanner::statusLine(this);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(filters);
    lay->addWidget(goodsGrid, 1);
    lay->addLayout(buttonRow({addButton, editButton, deleteButton, exportButton, historyButton, calendarButton,
                              labelsButton}));
    lay->addWidget(makePickBar());
    lay->addWidget(scanStatus);
    resize(1100, 600);

    connect(findButton, &QPushButton::clicked, this, &TTov::findGoods);
    connectRows(&TTov::addGoods, &TTov::editGoods, &TTov::deleteGoods);
    connect(exportButton, &QPushButton::clicked, this, &TTov::exportList);
    connect(historyButton, &QPushButton::clicked, this, &TTov::showHistory);
    connect(calendarButton, &QPushButton::clicked, this, &TTov::showCalendar);
    connect(labelsButton, &QPushButton::clicked, this, &TTov::printLabels);
    // Tab goes through the filters and "Найти" first, then the grid, the action buttons and the
    // pick bar's chooseButton.
    setTabChain({categoryCombo, barcodeEdit, nameEdit, articleEdit, stateCombo, placeCombo, findButton, refreshButton,
                 goodsGrid, addButton, editButton, deleteButton, exportButton, historyButton, calendarButton,
                 labelsButton, chooseButton});
    // Barcode scans are detected in this window and routed to openScanned.
    scanDetector = new ScanDetector(this);
    connect(scanDetector, &ScanDetector::scanned, this, &TTov::openScanned);
}

int TTov::Execute(QWidget *parent, const QString &fromMod, pick::Receiver receiver)
{
    // The text filters keep what the operator typed from one opening to the next; the drop-downs start afresh.
    static QString strihkod, nazv, art;
    TTov w(parent);
    w.barcodeEdit->setText(strihkod);
    w.nameEdit->setText(nazv);
    w.articleEdit->setText(art);
    // Declared after w, so it runs before the window is destroyed, while the edits still exist. It
    // runs on every way out, an exception from run included, and the next Execute starts from
    // these texts.
    const auto keep = qScopeGuard([&] {
        strihkod = w.barcodeEdit->text();
        nazv = w.nameEdit->text();
        art = w.articleEdit->text();
    });
    // The drop-downs are filled before SetPickMode so the state index it presets exists, and both
    // come before OpenTovar, which reads Filter(). When run yields no value the result is
    // QDialog::Rejected.
    return w.run([&] {
                w.FillFilters();
                w.SetPickMode(fromMod, std::move(receiver));
                DM->OpenTovar(w.Filter());
            })
        .value_or(QDialog::Rejected);
}

pick::Receiver TTov::AskReserved(pick::Receiver receiver)
{
    return [receiver = std::move(receiver)](const pick::Row &row) {
        // Only a row with DOST = 1 asks. Answering no returns false without calling the wrapped
        // receiver; any other row, or a yes, goes straight to the receiver and returns its result.
        if (row.value(QStringLiteral("DOST")).toInt() == 1
            && !Messages::Question(QStringLiteral("Товар находится в резерве!\r\nПроверьте чтобы даты заказов не "
                                                  "перекрывались.\r\nВсёравно добавить товар в заказ?"),
                                   QStringLiteral("Внимание"), Messages::Buttons::YesNo))
            return false;
        return receiver(row);
    };
}

void TTov::FillFilters()
{
    const auto kat = DM->select("select KOD, NAZV from KAT order by NAZV");
    const auto hran = DM->select("select KOD, NAZV from HRAN order by NAZV");
    // fillChoices fills the combo and returns its key list; Filter() indexes these lists at the
    // combo index minus one.
    SL_K = listwindow::fillChoices(categoryCombo, kat);
    SL_MH = listwindow::fillChoices(placeCombo, hran);
    stateCombo->clear();
    // The entry order matches the State enum, so SetPickMode selects Available or AllStates by
    // index, and Filter() passes the index itself as f.state.
    stateCombo->addItems({"Все", "Доступные для заказа", "В резерве", "В прокате", "В ремонте", "Списан", "Продан"});
    SL_S = QStringList{"101", "102", "1", "2", "3", "4", "5"};
    // Every drop-down restarts on its first entry; a later SetPickMode may still move the state.
    categoryCombo->setCurrentIndex(0);
    stateCombo->setCurrentIndex(0);
    placeCombo->setCurrentIndex(0);
}

void TTov::SetPickMode(const QString &fromMod, pick::Receiver receiver)
{
    TListWindow::SetPickMode(fromMod, std::move(receiver));
    stateCombo->setCurrentIndex(fromMod == Zakaz ? Available : AllStates);
}

TDM::TovarFilter TTov::Filter() const
{
    TDM::TovarFilter f;
    // Index 0 is "Все" and sets no key; entry k maps to SL_K[k - 1], so the third category (index
    // 3) gives SL_K[2]. An index of -1 from an empty combo, or one past the list, also leaves the
    // key unset.
    const int k = categoryCombo->currentIndex();
    if (k > 0 && k - 1 < SL_K.size())
        f.kodKat = SL_K[k - 1].toInt();
    const int h = placeCombo->currentIndex();
    if (h > 0 && h - 1 < SL_MH.size())
        f.kodHran = SL_MH[h - 1].toInt();
    // currentIndex is -1 while the combo is empty; it is raised to 0, the "Все" state.
    f.state = std::max(0, stateCombo->currentIndex());
    f.strihkod = barcodeEdit->text();
    f.nazv = nameEdit->text();
    f.art = articleEdit->text();
    return f;
}

void TTov::Search()
{
    // Unlike findGoods, this reopen is not wrapped in listwindow::read, so a DbError reaches the
    // caller.
    DM->OpenTovar(Filter());
    showList();
}

void TTov::findGoods()
{
    listwindow::read(goodsGrid, [this] { DM->OpenTovar(Filter()); });
}

void TTov::openEditor(int kod)
{
    TTovRec editor(this);
    // opened is false when the loading step failed; kod > 0 loads that item, anything else starts
    // a new one.
    const bool opened = listwindow::edit(
        editor,
        [&] {
            if (kod > 0)
                editor.LoadTov(kod);
            else
                editor.NewTov();
            editor.startEditing();
        },
        goodsGrid);
    if (opened && editor.result() == QDialog::Accepted)
        return; // saving has reopened the list on the saved item
    // Cancelled, or the item could not be loaded: the list is read again all the same, so that what changed
    // meanwhile (or an item deleted on another workstation) shows, on the row it stood on.
    listwindow::read(goodsGrid, [kod] {
        if (kod > 0)
            listwindow::reopenAt(DM->Tovar, kod);
        else
            DM->Tovar.refresh();
    });
}

void TTov::addGoods()
{
    // Only adding checks the goods-change right up front; an existing item opens without it, and
    // saveGoods checks the right again before writing.
    if (!Messages::CheckRight(Session::rights().GoodsChange()))
        return;
    openEditor(0);
}

void TTov::editGoods()
{
    // An empty list has no current KOD to open.
    if (DM->Tovar.isEmpty())
        return;
    openEditor(DM->Tovar.field(QStringLiteral("KOD")).toInt());
}

QString TTov::UsedRefusal(int kod)
{
    // An order line keeps the item's key: its order would lose the item, its prices and the counters.
    if (DM->scalar("select count(*) from ZAKTOV where KODTOV=:K", {{"K", kod}}).toInt() > 0)
        return QStringLiteral("Товар указан в заказах и не может быть удалён!");
    return {};
}

QString TTov::DeleteGoods(int kod)
{
    // Filled inside the unit and returned after it; empty when the item was deleted here or had
    // already gone.
    QString refusal;
    DM->runUnit([&] {
        // The item's row is locked first: a unit adding an order line locks the item too (its counters), so the
        // two cannot both succeed, and the check below sees every line committed before the lock.
        refusal.clear();
        // lockRow returns the row's KODFIL along with the lock. An empty map means the item no
        // longer exists, and the unit ends with an empty refusal.
        const QVariantMap item = DM->lockRow(QStringLiteral("TOV"), kod, QStringLiteral("KODFIL"));
        if (item.isEmpty())
            return; // deleted meanwhile on another workstation
        // The order-line check is repeated under the lock; a refusal returns before anything is
        // deleted.
        refusal = UsedRefusal(kod);
        if (!refusal.isEmpty())
            return;
        const QVariant kodFil = item.value(QStringLiteral("KODFIL"));
        // A null or non-positive KODFIL means the item has no stored photo to delete.
        if (!kodFil.isNull() && kodFil.toInt() > 0)
            DM->DelFileHran(kodFil.toInt()); // the photo
        // Dependent rows go first and the TOV row last, all in the same unit.
        DM->DelDopRas(kod);
        DM->DelDrDoc(kod);  // the documents' files
        DM->DelDrDoc2(kod); // the documents
        DM->exec("delete from TOV where KOD=:K", {{"K", kod}});
    });
    return refusal;
}

void TTov::deleteGoods()
{
    // deleteCurrent receives the right, the question, the refusal check, the deleting routine and
    // the message title.
    deleteCurrent({Session::rights().GoodsChange(), QStringLiteral("Вы действительно хотите удалить товар?"),
                   UsedRefusal, DeleteGoods, QStringLiteral("Внимание")});
}

void TTov::exportList()
{
    reports::ExportLayout layout;
    layout.title = QStringLiteral("Перечень товаров");
    layout.headings = QStringList{"Категория", "Название", "Штрих-код", "Артикул",  "Цена час", "Цена день",
                                  "Цена закуп.", "Цена прод.", "Кол-во",  "В наличии", "В резерве", "В прокате",
                                  "В ремонте", "Списан",     "Продан",   "Место хранения"};
    const DataSet &ds = DM->Tovar;
    // A row cursor shared with the callback: ui::ExportList calls it once per output line until it
    // returns false, just after the last row of DM->Tovar.
    int row = 0;
    // The list as filtered and sorted on screen; names, codes and places stay text, prices and counts are numbers.
    ui::ExportList(layout, [&](QStringList &out) {
        if (row >= ds.rowCount())
            return false;
        auto v = [&](const char *f) { return ds.value(row, QString::fromLatin1(f)); };
        // A leading apostrophe makes a spreadsheet keep the value as text, so a barcode such as
        // 00123 keeps its zeros.
        auto text = [&](const char *f) { return QLatin1Char('\'') + v(f).toString(); };
        out.clear();
        // Cells follow the order of layout.headings, with HRAN last to match "Место хранения".
        out << text("KAT") << text("NAZV") << text("STRIHKOD") << text("ART") << numbers::moneyText(v("CENCH"))
            << numbers::moneyText(v("CEND")) << numbers::moneyText(v("CENZ")) << numbers::moneyText(v("CENP"))
            << count(v("COUNTTOVAR")) << count(v("NALICHCOUNT")) << count(v("RESERVCOUNT"))
            << count(v("PROCATCOUNT")) << count(v("REMONTCOUNT")) << count(v("SPISANCOUNT"))
            << count(v("PRODANCOUNT")) << text("HRAN");
        ++row;
        return true;
    });
}

void TTov::showHistory()
{
    // Both this and showCalendar take the current row's KOD and do nothing on an empty list.
    if (DM->Tovar.isEmpty())
        return;
    THistZakTov::Execute(this, DM->Tovar.field(QStringLiteral("KOD")).toInt());
}

void TTov::showCalendar()
{
    if (DM->Tovar.isEmpty())
        return;
    TBookingCalendar::Execute(this, DM->Tovar.field(QStringLiteral("KOD")).toInt());
}


QVector<int> TTov::selectedGoods() const
{
    QList<int> rows;
    for (const QModelIndex &index : goodsGrid->selectionModel()->selectedRows())
        rows.append(index.row());
    // selectedRows comes in selection order; sorting gives the keys in the list's row order. For
    // example, rows 5, 2 and 9, selected in that order, give the keys of rows 2, 5 and 9.
    std::sort(rows.begin(), rows.end());
    QVector<int> kods;
    for (const int row : rows)
        kods.append(DM->Tovar.value(row, QStringLiteral("KOD")).toInt());
    // With no row selected the current row stands in; an empty list gives no keys, and printLabels
    // then does nothing.
    if (kods.isEmpty() && !DM->Tovar.isEmpty())
        kods.append(DM->Tovar.field(QStringLiteral("KOD")).toInt());
    return kods;
}

void TTov::printLabels()
{
    const QVector<int> kods = selectedGoods();
    if (!kods.isEmpty())
        TGoodsLabels::Print(this, kods);
}

void TTov::openScanned(const QString &code)
{
    QVariant kod;
    try {
        // min(KOD) picks the lowest key when several items share the barcode, and is null when
        // none has it.
        kod = DM->scalar(QStringLiteral("select min(KOD) from TOV where STRIHKOD=:S"), {{QStringLiteral("S"), code}});
    } catch (const DbError &e) {
        // A database failure goes to the status line, like an unknown code, and nothing opens.
        scanner::reject(scanStatus, e.text());
        return;
    }
    if (kod.isNull()) {
        scanner::reject(scanStatus, scanner::unknownCodeText(code));
        return;
    }
    scanner::report(scanStatus, QStringLiteral("Найден товар: ") + code);
    openEditor(kod.toInt());
}
