#pragma once
#include "catalogues/goodsitem.h"
#include "catalogues/photo.h"
#include "core/stock.h"
#include "ui/recordeditor.h"

#include <QStringList>
#include <QVector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

// The goods editor "Товар": shows one goods item (catalogues::GoodsItem, which holds its rules and saves it)
// with its prices, stock counters, extra day prices, documents and photo.
class TTovRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TTovRec(QWidget *parent = nullptr);

    // Opens the editor on the goods item kod, or on a new item when kod is 0, and shows it modally.
    // Returns the key of the saved item, or 0 when nothing was saved.
    static int Execute(QWidget *parent, int kod);

    static constexpr int MaxDocs = catalogues::GoodsItem::MaxDocs; // documents one item holds

    catalogues::GoodsItem goods;   // the item edited; its documents are documentsGrid's rows
    QVector<int> SL_K, SL_MH;      // keys behind the category and storage place drop-downs

    // Throw DbError.
    void NewTov();
    void LoadTov(int kod);
    // Before the editor is shown: no document removed yet, the counters brought in line with the count.
    void startEditing();

    QComboBox *categoryCombo;             // "Категория"
    QComboBox *placeCombo;                // "Место хранения"
    QPushButton *pickCategoryButton;      // "..." beside the category: the goods categories
    QPushButton *pickPlaceButton;         // "..." beside the storage place: the storage places
    QLineEdit *barcodeEdit;               // "Штрих код"
    QLineEdit *articleEdit;               // "Артикул"
    QLineEdit *nameEdit;                  // "Название"
    QLineEdit *yearEdit;                  // "Год"
    QLineEdit *hourPriceEdit;             // "Цена час"
    QLineEdit *dayPriceEdit;              // "Цена день"
    QLineEdit *purchasePriceEdit;         // "Цена закупки"
    QLineEdit *salePriceEdit;             // "Цена продажи"
    QLineEdit *countryEdit;               // "Страна"
    QLineEdit *manufacturerEdit;          // "Производитель"
    QLineEdit *colorEdit;                 // "Цвет"
    QLineEdit *sizeEdit;                  // "Размер"
    QPlainTextEdit *noteEdit;             // "Примечание"
    QGroupBox *depositBox;                // "Рекомендуемый залог"
    QCheckBox *depositDocumentCheck;      // "Документ"
    QCheckBox *depositSumCheck;           // "Сумма ="
    QLineEdit *depositSumEdit;            // the sum, enabled by depositSumCheck
    QSpinBox *countSpin;                  // "Кол-во тов."
    QGroupBox *oneUnitBox, *manyUnitsBox; // "Доступность" for one unit / for more units
    // The state of a single unit.
    QRadioButton *inStockRadio, *reservedRadio, *rentedRadio, *repairRadio, *writtenOffRadio, *soldRadio;
    QLineEdit *inStockEdit;               // "В наличии" of more units (read-only)
    // The units in each state.
    QSpinBox *reservedSpin, *rentedSpin, *repairSpin, *writtenOffSpin, *soldSpin;
    QTableWidget *extraPricesGrid;        // "Дней от", "Цена"
    QPushButton *addPriceButton, *deletePriceButton;
    QTableWidget *documentsGrid;          // "Документ"
    QPushButton *addDocumentButton, *deleteDocumentButton, *openDocumentButton;
    catalogues::PhotoFrame *photoFrame;
    QPushButton *loadPhotoButton, *deletePhotoButton;
    QPushButton *calendarButton;          // "Календарь занятости" of a stored item
    QPushButton *repairsButton;           // "Ремонт": the stored item's repair records, units out of repair

    // The category / storage place catalogue; afterwards the drop-down is filled again, on the entry the
    // catalogue stood on.
    void pickCategory();
    void pickPlace();
    // A change of the count: one unit shows the state buttons, more units the counters; the counters are
    // brought in line.
    void applyCount();
    // A change of one state's counter: the counters brought in line by stock::balance.
    void applyStateCount(QSpinBox *changed);
    // Extra day prices: a new empty row when the last one is filled; the current row removed.
    void addPriceRow();
    void deletePriceRow();
    // Documents: added through the document dialog; removed from the list (stored ones are deleted on saving);
    // opened with the desktop's application (a stored one through a file in Tmp/).
    void addDocument();
    void deleteDocument();
    void openDocument();
    // The photo: a JPEG chosen and shown; removed. Both are stored on saving.
    void loadPhoto();
    void deletePhoto();
    // Checks every input, then writes the item, its extra prices, documents and photo in one transaction.
    void saveGoods();
    // "Ремонт": the repair records; units released there leave the repair counter, typed changes stay.
    void showRepairs();

private:
    void fillKat(int selectKod);
    void fillHran(int selectKod);
    // The item's stored values into the inputs.
    void showLoaded();
    // What the operator typed, for the item's checks and save.
    catalogues::GoodsInput input() const;
    // Past the name check an empty price shows the 0 it is stored as.
    void showEmptyPricesAsZero();
    // The counters as the spinners hold them, and the state chosen for a single unit.
    stock::Counters typedCounters() const;
    void showCounters(const stock::Counters &counters);
    stock::State singleUnitState() const;
    QSpinBox *stateSpin(stock::State state) const;
    QRadioButton *stateRadio(stock::State state) const;
    void showDocs();
    void setPriceRows(const QVector<QPair<QString, QString>> &rows);
    catalogues::TextInputs m_texts; // column -> input
    bool m_counting = false;
};
