#pragma once
#include "catalogues/photo.h"

#include <QDialog>
#include <QStringList>
#include <QVariantMap>
#include <QVector>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTableWidget;

// A document listed in the goods editor: a stored one (Kod > 0) or one added in this editing (New, from Path).
struct TDopDoc {
    int Kod = 0;
    QString Nazv;
    QString Path;
    bool New = false;
};

// The goods editor "Товар": one goods item with its prices, stock counters, extra day prices, documents and
// photo; saving is one transaction.
class TTovRec : public QDialog {
    Q_OBJECT
public:
    explicit TTovRec(QWidget *parent = nullptr);

    // Opens the editor on the goods item kod, or on a new item when kod is 0, and shows it modally.
    // Returns the key of the saved item, or 0 when nothing was saved.
    static int Execute(QWidget *parent, int kod);

    static constexpr int MaxDocs = 100; // documents one item holds

    bool INS = false;
    QString PHOTO;                 // pending photo action: empty = unchanged, "delete" = remove, else a JPEG's path
    QVector<TDopDoc> DOPRAS;       // the listed documents, grid row n showing element n - 1
    int DOPRAS_KOL = 0;            // their number
    QStringList DelTab;            // FILEHRAN.KOD of stored documents removed in this editing
    QVector<int> SL_K, SL_MH;      // keys behind the category and storage place drop-downs

    // Throw DbError.
    void NewTov();
    void LoadTov(int kod);
    // Showing the editor: DelTab emptied, the count change handled.
    void FormShow();
    int Kod() const { return m_kod; }

    QComboBox *cb1, *cb2;          // "Категория", "Место хранения"
    QPushButton *BitBtn1, *BitBtn11; // their "..."
    QLineEdit *e1, *e2, *e3, *e4, *e5, *e6, *e7, *e8, *e9, *e10, *e11, *e12, *e13;
    QPlainTextEdit *e14;
    QGroupBox *GroupBoxZal;        // "Рекомендуемый залог"
    QCheckBox *chb1, *chb2;        // "Документ", "Сумма ="
    QSpinBox *spCount;             // "Кол-во тов."
    QGroupBox *GroupBoxOne, *GroupBoxMany; // "Доступность" for one unit / for more units
    QRadioButton *rb1, *rb2, *rb3, *rb4, *rb5, *rb6;
    QLineEdit *spnalich;           // "В наличии" (read-only)
    QSpinBox *spReserve, *spProcat, *spRemont, *spSpisan, *spProdan;
    QTableWidget *sg1;             // "Дней от", "Цена"
    QPushButton *BitBtn2, *BitBtn6; // extra prices "Добавить", "Удалить"
    QTableWidget *sg2;             // "Документ"
    QPushButton *BitBtn3, *BitBtn7, *BitBtn8; // documents "Добавить", "Удалить", "Открыть файл"
    catalogues::PhotoFrame *Image1;
    QPushButton *BitBtn4, *BitBtn5; // photo "Загрузить", "Удалить"
    QPushButton *BitBtn9, *BitBtn10; // "Принять", "Отмена"

    void BitBtn1Click();
    void BitBtn11Click();
    void spCountChange();
    // A change of a state spinner.
    void StateChange(QSpinBox *s);
    void BitBtn2Click();
    void BitBtn6Click();
    void BitBtn3Click();
    void BitBtn7Click();
    void BitBtn8Click();
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn9Click();

private:
    void fillKat(int selectKod);
    void fillHran(int selectKod);
    void showDocs();
    void setPriceRows(const QVector<QPair<QString, QString>> &rows);
    QList<QPair<QString, QLineEdit *>> m_texts; // column -> input
    QVariantMap m_loaded;                       // the stored row (editing)
    int m_kod = 0;
    int m_kodFil = 0;
    int m_savedKod = 0;
    bool m_counting = false;
    std::optional<catalogues::PhotoFile> m_photo;
};
