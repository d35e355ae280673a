#pragma once
#include "catalogues/photo.h"

#include <QDialog>
#include <QVariantMap>
#include <optional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QTableView;
class DataSetModel;
namespace catalogues {
class DateField;
}

// "Клиент": one client on five tabs, with its card number, discount, blacklist mark, photo, debt and deposit,
// rental history and payments. Opened by the client list for a new client (NewClient) or on DM->Klient's
// current row (LoadClient). "Принять" saves the client row, its photo row and the card counter in one
// transaction.
class TKlientRec : public QDialog {
    Q_OBJECT
public:
    explicit TKlientRec(QWidget *parent = nullptr);

    bool INS = false;  // opened for a new client
    QString PHOTO;     // pending photo action: empty = unchanged, "delete" = remove, else the loaded JPEG's path

    // Throw DbError.
    void NewClient();
    void LoadClient();
    int Kod() const { return m_kod; }

    QTabWidget *PageControl1;
    // "Основные сведения"
    QLineEdit *e1, *e2, *e3, *e4, *e5, *e6;
    QPlainTextEdit *e7;
    // "Документ"
    QLineEdit *e12, *e13, *e14, *e15, *e16;
    catalogues::DateField *d1, *d2;
    // "Реквизиты" (e22, ОКОНХ, is hidden; its value is still loaded and saved)
    QLineEdit *e17, *e18, *e19, *e20, *e21, *e22, *e23, *e24, *e25, *e26, *e27, *e28, *e29, *e30;
    // "Аренда", "Платежи"
    QTableView *dbg1, *dbg2;
    DataSetModel *RentModel, *PayModel;
    // Below the tabs.
    QLineEdit *e8; // "№ карты клиента (код)"
    QGroupBox *GroupBox1; // "Скидка, %"
    QRadioButton *cb1, *cb2;
    QLineEdit *e11;
    QCheckBox *chb1;
    catalogues::PhotoFrame *Image1;
    QPushButton *BitBtn4, *BitBtn5; // photo "Загрузить", "Удалить"
    QLineEdit *e9, *e10;            // "Долг клиента", "Сумма залога "
    QPushButton *BitBtn1;           // "Активные мат. залоги"
    QPushButton *BitBtn2, *BitBtn3; // "Принять", "Отмена"

    void cb1Click() { discountKindClick(); }
    void cb2Click() { discountKindClick(); }
    void BitBtn4Click();
    void BitBtn5Click();
    void BitBtn1Click();
    void BitBtn2Click();

    // The client's debt (goods and service lines of its orders less the order payments) and the money deposit
    // it has left with the shop. One query; a missing sum counts as 0. Throws DbError.
    struct Sums {
        double debt = 0;
        double deposit = 0;
    };
    static Sums ClientSums(int kod);

private:
    void discountKindClick();
    void setPercentText(const QString &text);
    void reloadGrids();
    QList<QPair<QString, QLineEdit *>> m_texts; // column -> input
    QVariantMap m_loaded;                       // the row as loaded (edit)
    int m_kod = 0;
    int m_kodFil = 0;
    double m_skidVal = 0;
    std::optional<catalogues::PhotoFile> m_photo;
};
