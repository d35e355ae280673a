#pragma once
#include "core/config.h"

#include <QDialog>
#include <QVariantMap>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;

// "Настройки программы": the settings row NASTR (number counters, VAT, mail server) and the configuration files
// Connection, VSet and VSetLang beside the program, in five tabs. "Принять" needs NN "Изменение".
//
// Everything is checked before anything is written: a bad value names itself and nothing changes. The three files
// are written whole (each to a temporary file renamed into place, Windows-1251, CR LF) only after NASTR has been
// saved, and a file that cannot be prepared stops the save before the database is touched.
//
// The mailbox password is never shown: the field starts empty and an empty field keeps the stored password. It is
// stored sealed (core/secrets.h) under the key file beside the program; an older password stored in clear is
// sealed on the next save. A key file is made only while no sealed password is stored: on a workstation without
// the key of the stored password, "Принять" says where to copy mail.key from and stores nothing, unless the
// operator chooses to seal the password under a new key (the other workstations then need it too). A key file
// that others than its owner can read is warned about when the key is used.
class TSett : public QDialog {
    Q_OBJECT
public:
    explicit TSett(QWidget *parent = nullptr);

    QTabWidget *tabs; // "Общие", "Валюта", "Настройка отправки почты", "Подключение к БД", "Языковые настройки"
    // "Общие"
    QLineEdit *cardEdit;        // "Номер карты следующего клиента" (KARTA)
    QSpinBox *cardSizeSpin;     // "Размер номера" (KARTAN), 1 to 25
    QLineEdit *barcodeEdit;     // "Штрих-код следующего товара" (STRIH)
    QSpinBox *barcodeSizeSpin;  // "Размер кода" (STRIHN), 1 to 25
    QSpinBox *orderNumberSpin;  // "Номер заказа" (NOMZAK), 1 to 10
    QLineEdit *vatEdit;         // "Ставка НДС, %" (NDS)
    QCheckBox *periodCheck;     // "Проверять свободные единицы по периоду" (PERIODCHECK)
    QComboBox *currencyCombo;   // VALUTA, in a hidden group
    // "Валюта": the eight words of VSet, in file order (rr1 ... kk4).
    QLineEdit *currencyWordEdit(int line) const; // line 1 to 8
    // "Настройка отправки почты"
    QLineEdit *hostEdit;         // HOST
    QLineEdit *portEdit;         // PORT
    QLineEdit *mailLoginEdit;    // MLG
    QLineEdit *mailPasswordEdit; // MPS, masked, empty = unchanged
    QLineEdit *testAddressEdit;  // "на адрес"
    QPushButton *testLetterButton; // "Тестовое письмо"
    // "Подключение к БД"
    QRadioButton *localRadio;   // "Локальная"
    QRadioButton *networkRadio; // "Сетевая"
    QLineEdit *serverEdit;      // "IP адрес сервера"
    QLineEdit *databasePathEdit; // "Путь к файлу БД на сервере"
    // "Языковые настройки"
    QPlainTextEdit *numberWordsEdit; // the text of VSetLang
    QPushButton *saveButton;   // "Принять"
    QPushButton *cancelButton; // "Отмена"

    // Called at once when the mode is chosen (also when the window is filled): the main window shows its
    // refresh controls in the network mode.
    std::function<void(bool network)> networkModeChanged;

    // Fills the window: NASTR (reopened), Connection beside the program, the words the program uses now.
    // Throws DbError.
    void Load(const config::CurrencyWords &words, const QString &numberWords);
    // "Тестовое письмо": one letter "Test" / "Test message" through the mailbox as typed now (an empty password
    // field uses the stored password, an empty port 25) to the address typed beside the button.
    void sendTestLetter();
    // Extra CA bundle for the mail server (ca_file of the program's settings).
    QString caFile;
    // "Принять". On success the window is accepted and words() / numberWords() hold what was written.
    void saveSettings();
    config::CurrencyWords words() const { return m_words; }
    QString numberWords() const { return m_numberWords; }

    // From the main menu: the words are the program's own (TMain's rr1 ... kk4 and VSLang_Str) and are replaced
    // by the saved ones.
    static int Execute(QWidget *parent, config::CurrencyWords &words, QString &numberWords,
                       std::function<void(bool network)> networkModeChanged);

    // A counter re-padded to a number of digits: the digits of text without leading zeros, with zeros in front up
    // to digits ("0000000041", 4 -> "0041"; 2 -> "41"). nullopt when text is not a string of digits.
    static std::optional<QString> PadNumber(const QString &text, int digits);

private:
    void repad(QLineEdit *edit, int digits);
    // Seals the password to store into values["MPS"] (nothing to store: values unchanged). False when the save
    // must stop; the operator has been told why.
    bool sealPassword(QVariantMap &values);
    void warnLooseKey();
    QList<QLineEdit *> m_wordEdits;
    config::CurrencyWords m_words;
    QString m_numberWords;
    QString m_storedPassword; // NASTR.MPS as loaded
    bool m_loading = false;
};
