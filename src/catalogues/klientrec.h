#pragma once
#include "catalogues/cardfields.h"
#include "ui/recordeditor.h"

#include <QVariantMap>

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
// rental history and payments. Opened by the client list for a new client (NewClient) or on a client read by its
// key (LoadClient). "Принять" saves the client row, its photo row and the card counter in one transaction; the
// list then stands on the saved client by its key (Kod()).
class TKlientRec : public RecordEditor {
    Q_OBJECT
public:
    explicit TKlientRec(QWidget *parent = nullptr);

    catalogues::PhotoChoice photo; // the photo as edited, stored by "Принять"

    // Throw DbError.
    void NewClient();
    // The client with this key, read afresh; a client deleted meanwhile is refused (DbError, Changed).
    void LoadClient(int kod);
    // Every column of the client with this key; empty when there is none. Throws DbError.
    static QVariantMap ClientRow(int kod);

    QTabWidget *tabs;
    // "Основные сведения"
    QLineEdit *nameEdit, *mobilePhoneEdit, *addressEdit, *homePhoneEdit, *workPhoneEdit, *emailEdit;
    QPlainTextEdit *noteEdit;
    // "Документ": "Вид документа", "Серия", "Номер", "Дата", "Выдан", "Прописка", "День рождения"
    QLineEdit *documentKindEdit, *passportSeriesEdit, *passportNumberEdit, *issuedByEdit, *registrationEdit;
    catalogues::DateField *issueDate, *birthDate;
    // "Реквизиты" (okonhEdit, "ОКОНХ", is hidden; its value is still loaded and saved)
    QLineEdit *innEdit, *fullNameEdit, *kppEdit, *legalAddressEdit, *ogrnEdit, *okonhEdit, *okvedEdit, *okpoEdit,
        *bikEdit, *bankEdit, *accountEdit, *correspondentAccountEdit, *directorEdit, *chiefAccountantEdit;
    // "Аренда", "Платежи"
    QTableView *rentalsGrid, *paymentsGrid;
    DataSetModel *RentModel, *PayModel;
    // Below the tabs.
    QLineEdit *cardEdit;                              // "№ карты клиента (код)"
    QGroupBox *discountGroup;                         // "Скидка, %"
    QRadioButton *fixedDiscountRadio;                 // "Фиксированная"
    QRadioButton *cumulativeDiscountRadio;            // "Накопительная"
    QLineEdit *discountEdit;                          // the percent
    QCheckBox *blacklistCheck;                        // "В Чёрном списке"
    catalogues::PhotoFrame *photoFrame;
    QPushButton *loadPhotoButton, *deletePhotoButton; // "Загрузить", "Удалить" (the photo)
    QLineEdit *debtEdit, *depositEdit;                // "Долг клиента", "Сумма залога "
    QPushButton *depositsButton;                      // "Активные мат. залоги"

    // "Загрузить": a JPEG chosen, read and shown; stored by "Принять".
    void loadPhoto();
    // "Удалить": the photo goes when the client is saved.
    void deletePhoto();
    // The window of the client's item deposits not given back.
    void showDeposits();
    // "Принять": checks the inputs and saves the client, its photo and the card counter in one transaction.
    void saveClient();

    // The client's debt (goods and service lines of its orders less the order payments) and the money deposit
    // it has left with the shop. One query; a missing sum counts as 0. Throws DbError.
    struct Sums {
        double debt = 0;
        double deposit = 0;
    };
    static Sums ClientSums(int kod);

private:
    // A discount kind chosen: the percent is offered again as stored (0 for a new client).
    void resetDiscountPercent();
    void setPercentText(const QString &text);
    void reloadGrids();
    // Inside the saving unit: the stored percent locked and checked when the percent is written.
    void checkStoredPercent(const QVariantMap &stored) const;
    catalogues::TextInputs m_texts; // column -> input
    QVariantMap m_loaded;           // the row as loaded (edit)
    double m_skidVal = 0;
    QString m_offeredCard; // the card number offered to a new client (the counter as the editor opened)
};
