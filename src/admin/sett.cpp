/*
 * Edits the program settings that live in two places: the NASTR row in the database and three text
 * files beside the program (Connection, VSetLang, VSet). Load reads both into five tabs.
 * saveSettings first validates and encodes every value, stages the files as QSaveFile temporaries,
 * seals the mail password, and writes NASTR in one unit. Only then does it commit the files, so a
 * refusal at any earlier step leaves both the database and the files unchanged. The test letter
 * button sends through the typed mailbox settings. m_loading stops the padding handlers from
 * reacting while Load fills the spin boxes.
 */
#include "admin/sett.h"

#include "core/numbers.h"
#include "core/secrets.h"
#include "core/session.h"
#include "core/smtp.h"
#include "core/textcodec.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/listwindow.h"
#include "ui/messages.h"
#include "ui/sendletter.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include <memory>

namespace {

// The common first line of every refusal message; the specific reason follows on a new line.
const QString Bad = QStringLiteral("Введены неверные значения!");

QSpinBox *spin(int from, int to, QWidget *parent)
{
    auto *s = new QSpinBox(parent);
    s->setRange(from, to);
    return s;
}

// A file beside the program prepared in full before it replaces the old one.
struct StagedFile {
    // path is the final file name, bytes is the text already encoded to Windows-1251, and file is
    // the open temporary file. The temporary replaces the file at path only when commit() is
    // called.
    QString path;
    QByteArray bytes;
    std::unique_ptr<QSaveFile> file;
};

// Text with CR LF line ends.
QString crlf(QString text)
{
    // Every line ending is first turned into a bare LF: CR LF becomes LF, then a lone CR becomes
    // LF. Each LF is then widened to CR LF. For example, "a\rb\nc\r\nd" becomes
    // "a\r\nb\r\nc\r\nd", and no ending is doubled.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

} // namespace

std::optional<QString> TSett::PadNumber(const QString &text, int digits)
{
    // Surrounding spaces are ignored. An empty text, or any character other than an ASCII digit,
    // gives nullopt.
    const QString t = text.trimmed();
    if (t.isEmpty())
        return std::nullopt;
    for (QChar c : t)
        if (c < u'0' || c > u'9')
            return std::nullopt;
    qsizetype first = 0;
    // Leading zeros are skipped, but the last digit is always kept, so "000" with 2 digits gives
    // "0" padded to "00".
    while (first + 1 < t.size() && t[first] == u'0')
        ++first;
    const QString value = t.mid(first);
    // The value is never cut. "12345" with 3 digits stays "12345".
    return value.size() >= digits ? value : QString(digits - value.size(), u'0') + value;
}

TSett::TSett(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Настройки программы"));
    tabs = new QTabWidget(this);

    // "Общие"
    auto *general = new QWidget;
    cardEdit = ui::lineEdit(25, general);
    cardSizeSpin = spin(1, 25, general);
    barcodeEdit = ui::lineEdit(25, general);
    barcodeSizeSpin = spin(1, 25, general);
    orderNumberSpin = spin(1, 10, general);
    vatEdit = ui::lineEdit(2, general);
    // The goods line dialog bounds a line's count by the units free over its period instead of the stock counters.
    periodCheck = new QCheckBox(QStringLiteral("Проверять свободные единицы по периоду"), general);
    ui::setAccessible(periodCheck, periodCheck->text());
    currencyCombo = new QComboBox(general);
    currencyCombo->addItems({QStringLiteral("Рубль"), QStringLiteral("Гривна"), QStringLiteral("Доллар"),
                             QStringLiteral("Евро")});
    auto *currencyGroup = new QGroupBox(QStringLiteral("Валюта"), general);
    auto *currencyLay = new QVBoxLayout(currencyGroup);
    currencyLay->addWidget(currencyCombo);
    ui::setAccessible(currencyCombo, QStringLiteral("Валюта"));
    currencyGroup->hide();
    auto *generalForm = new QFormLayout(general);
    generalForm->addRow(ui::label(QStringLiteral("Номер карты следующего клиента"), cardEdit, general), cardEdit);
    generalForm->addRow(ui::label(QStringLiteral("Размер номера"), cardSizeSpin, general), cardSizeSpin);
    generalForm->addRow(ui::label(QStringLiteral("Штрих-код следующего товара"), barcodeEdit, general), barcodeEdit);
    generalForm->addRow(ui::label(QStringLiteral("Размер кода"), barcodeSizeSpin, general), barcodeSizeSpin);
    generalForm->addRow(ui::label(QStringLiteral("Номер заказа"), orderNumberSpin, general), orderNumberSpin);
    generalForm->addRow(ui::label(QStringLiteral("Ставка НДС, %"), vatEdit, general), vatEdit);
    generalForm->addRow(periodCheck);
    generalForm->addRow(currencyGroup);
    tabs->addTab(general, QStringLiteral("Общие"));

    // "Валюта"
    auto *currency = new QWidget;
    auto *currencyForm = new QFormLayout(currency);
    for (const char *label : {"Наименование валюты (рубль)", "Краткая форма (руб.)", "Форма 1 (рублей)",
                              "Форма 2 (рубля)", "Разменная валюта (копейка)", "Краткая форма (коп.)",
                              "Форма 1 (копеек)", "Форма 2 (копейки)"}) {
        QLineEdit *e = ui::lineEdit(20, currency);
        currencyForm->addRow(ui::label(QString::fromUtf8(label), e, currency), e);
        m_wordEdits << e;
    }
    tabs->addTab(currency, QStringLiteral("Валюта"));

    // "Настройка отправки почты": the columns are 50 characters wide.
    auto *mail = new QWidget;
    hostEdit = ui::lineEdit(50, mail);
    portEdit = ui::lineEdit(5, mail);
    mailLoginEdit = ui::lineEdit(50, mail);
    mailPasswordEdit = ui::lineEdit(50, mail);
    mailPasswordEdit->setEchoMode(QLineEdit::Password);
    mailPasswordEdit->setPlaceholderText(QStringLiteral("не меняется, если оставить пустым"));
    testAddressEdit = ui::lineEdit(100, mail);
    testLetterButton = ui::button(QStringLiteral("Тестовое письмо"), mail);
    auto *mailForm = new QFormLayout(mail);
    mailForm->addRow(ui::label(QStringLiteral("Хост (например, smtp.yandex.ru)"), hostEdit, mail), hostEdit);
    mailForm->addRow(ui::label(QStringLiteral("Порт"), portEdit, mail), portEdit);
    mailForm->addRow(ui::label(QStringLiteral("Логин (например, prokat@yandex.ru)"), mailLoginEdit, mail),
                     mailLoginEdit);
    mailForm->addRow(ui::label(QStringLiteral("Пароль"), mailPasswordEdit, mail), mailPasswordEdit);
    auto *test = new QHBoxLayout;
    test->addWidget(testLetterButton);
    test->addWidget(ui::label(QStringLiteral("на адрес"), testAddressEdit, mail));
    test->addWidget(testAddressEdit, 1);
    mailForm->addRow(test);
    tabs->addTab(mail, QStringLiteral("Настройка отправки почты"));

    // "Подключение к БД"
    auto *connection = new QWidget;
    localRadio = new QRadioButton(QStringLiteral("Локальная"), connection);
    networkRadio = new QRadioButton(QStringLiteral("Сетевая"), connection);
    ui::setAccessible(localRadio, localRadio->text());
    ui::setAccessible(networkRadio, networkRadio->text());
    // Local is the default until Load reads the Connection file.
    localRadio->setChecked(true);
    serverEdit = ui::lineEdit(100, connection);
    databasePathEdit = ui::lineEdit(255, connection);
    auto *connectionLay = new QVBoxLayout(connection);
    connectionLay->addWidget(new QLabel(QStringLiteral("Версия программы"), connection));
    auto *modes = new QHBoxLayout;
    modes->addWidget(localRadio);
    modes->addWidget(networkRadio);
    modes->addStretch();
    connectionLay->addLayout(modes);
    connectionLay->addWidget(ui::label(QStringLiteral("IP адрес сервера"), serverEdit, connection));
    connectionLay->addWidget(serverEdit);
    connectionLay->addWidget(new QLabel(QStringLiteral("Для локальной версии: 127.0.0.1"), connection));
    connectionLay->addWidget(ui::label(QStringLiteral("Путь к файлу БД на сервере "), databasePathEdit, connection));
    connectionLay->addWidget(databasePathEdit);
    connectionLay->addWidget(new QLabel(QStringLiteral("Для локальной версии (если файл в папке с программой)\n"
                                                       "напишите LocalPath или путь до файла на локальном ПК"),
                                        connection));
    connectionLay->addStretch();
    tabs->addTab(connection, QStringLiteral("Подключение к БД"));

    // "Языковые настройки"
    auto *language = new QWidget;
    auto *numbersGroup = new QGroupBox(QStringLiteral("Настройки чисел в виде прописи"), language);
    numberWordsEdit = new QPlainTextEdit(numbersGroup);
    ui::setAccessible(numberWordsEdit, numbersGroup->title());
    auto *numbersLay = new QVBoxLayout(numbersGroup);
    numbersLay->addWidget(numberWordsEdit);
    auto *languageLay = new QVBoxLayout(language);
    languageLay->addWidget(numbersGroup);
    tabs->addTab(language, QStringLiteral("Языковые настройки"));

    const dialogparts::AcceptRow buttons = dialogparts::acceptRow(this);
    saveButton = buttons.save;
    cancelButton = buttons.cancel;
    auto *lay = new QVBoxLayout(this);
    lay->addWidget(tabs);
    lay->addLayout(buttons.row);
    resize(560, 420);

    // Changing a size re-pads the current counter at once. For example, "0041" with the size set
    // to 6 becomes "000041".
    connect(cardSizeSpin, &QSpinBox::valueChanged, this, [this](int n) { repad(cardEdit, n); });
    connect(barcodeSizeSpin, &QSpinBox::valueChanged, this, [this](int n) { repad(barcodeEdit, n); });
    // toggled fires both when networkRadio is checked and when checking localRadio unchecks it, so
    // the callback sees every change of mode.
    connect(networkRadio, &QRadioButton::toggled, this, [this](bool network) {
        if (networkModeChanged)
            networkModeChanged(network);
    });
    connect(saveButton, &QPushButton::clicked, this, &TSett::saveSettings);
    connect(testLetterButton, &QPushButton::clicked, this, &TSett::sendTestLetter);
    // The CA file is read once, when the window is built, and is used by every test letter.
    caFile = config::AppSettings::load(Session::programDir()).caFile;
}

void TSett::sendTestLetter()
{
    smtp::Letter letter;
    letter.server = hostEdit->text().trimmed();
    letter.port = portEdit->text().trimmed();
    letter.user = mailLoginEdit->text().trimmed();
    // The login is used as the sender's address and the sender's name.
    letter.fromAddress = letter.user;
    letter.fromName = letter.user;
    letter.password = mailPasswordEdit->text().trimmed();
    // An empty field means the stored password is used. It is opened from m_storedPassword with
    // the key beside the program; if that fails, the reason is shown and nothing is sent.
    if (letter.password.isEmpty()) {
        QString why;
        const auto stored = secrets::open(m_storedPassword, Session::programDir(), &why);
        if (!stored) {
            Messages::Error(QStringLiteral("Ошибка: ") + why);
            return;
        }
        letter.password = *stored;
        // A sealed value means the key file was used, so the operator is warned when that file is
        // too widely readable.
        if (secrets::isSealed(m_storedPassword))
            warnLooseKey();
    }
    letter.recipients = testAddressEdit->text().trimmed();
    letter.subject = QStringLiteral("Test");
    letter.body = QStringLiteral("Test message");
    smtp::Options options;
    options.caFile = caFile;
    ui::SendAndTell(this, letter, options);
}

QLineEdit *TSett::currencyWordEdit(int line) const
{
    // The index is 1-based; anything outside 1..8 gives nullptr.
    return line >= 1 && line <= m_wordEdits.size() ? m_wordEdits[line - 1] : nullptr;
}

void TSett::repad(QLineEdit *edit, int digits)
{
    // Load sets the spin boxes while m_loading is true, so a stored counter is shown exactly as
    // stored and not padded.
    if (m_loading)
        return;
    const auto padded = PadNumber(edit->text(), digits);
    if (!padded) {
        Messages::Error(Bad);
        return;
    }
    // The maximum length is kept at no less than 25 and never below the padded text, so setText
    // does not cut a counter longer than 25 characters.
    edit->setMaxLength(std::max(25, int(padded->size())));
    edit->setText(*padded);
}

void TSett::Load(const config::CurrencyWords &words, const QString &numberWords)
{
    DM->Nastr.close();
    // Reopened so the window shows the row as it is stored now.
    DM->Nastr.open();
    const DataSet &n = DM->Nastr;
    m_loading = true;
    cardEdit->setText(n.field("KARTA").toString());
    cardSizeSpin->setValue(n.field("KARTAN").toInt());
    barcodeEdit->setText(n.field("STRIH").toString());
    barcodeSizeSpin->setValue(n.field("STRIHN").toInt());
    orderNumberSpin->setValue(n.field("NOMZAK").toInt());
    vatEdit->setText(n.field("NDS").isNull() ? QString() : numbers::formatMoney(n.field("NDS").toDouble()));
    // An out-of-range VALUTA is clamped to the first or last currency. For example, 7 selects
    // "Евро".
    currencyCombo->setCurrentIndex(std::clamp(n.field("VALUTA").toInt(), 0, currencyCombo->count() - 1));
    periodCheck->setChecked(n.field("PERIODCHECK").toInt() == 1);
    hostEdit->setText(n.field("HOST").toString());
    portEdit->setText(n.field("PORT").isNull() ? QString() : QString::number(n.field("PORT").toInt()));
    mailLoginEdit->setText(n.field("MLG").toString());
    m_storedPassword = n.field("MPS").toString();
    // The password is never shown. An empty field on save means "keep the stored one".
    mailPasswordEdit->clear();
    testAddressEdit->clear();
    m_loading = false;

    config::Connection conn;
    // Network mode holds only when the Connection file exists and its mode, trimmed and in any
    // letter case, is "server". Otherwise the file's host and path are still shown, with Local
    // chosen.
    const bool network = config::readConnection(Session::programDir() + QStringLiteral("Connection"), &conn)
                             != config::ConnectionRead::Missing
                         && conn.mode.trimmed().toLower() == QLatin1String("server");
    serverEdit->setText(conn.host);
    databasePathEdit->setText(conn.path);
    // The main window follows the mode at once, even when the window is then cancelled.
    if (network)
        networkRadio->setChecked(true);
    else
        localRadio->setChecked(true);
    // Called even when the radio state did not change, since setChecked on an already checked
    // button emits no toggled signal.
    if (networkModeChanged)
        networkModeChanged(network);

    const QStringList w = words.toLines();
    // Only as many lines as both the edits and the words hold are copied; any surplus is ignored.
    for (int i = 0; i < m_wordEdits.size() && i < w.size(); ++i)
        m_wordEdits[i]->setText(w[i]);
    numberWordsEdit->setPlainText(numberWords);
    // Kept so words() and numberWords() still return the loaded values if the window is cancelled.
    m_words = words;
    m_numberWords = numberWords;
}

int TSett::Execute(QWidget *parent, config::CurrencyWords &words, QString &numberWords,
                   std::function<void(bool network)> networkModeChanged)
{
    TSett w(parent);
    w.networkModeChanged = std::move(networkModeChanged);
    try {
        // A database error while filling is shown, and the window is not opened at all.
        w.Load(words, numberWords);
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return QDialog::Rejected;
    }
    const int result = ModalRunner::exec(&w);
    // The caller's words are replaced only on acceptance, with the values saveSettings actually
    // wrote.
    if (result == QDialog::Accepted) {
        words = w.words();
        numberWords = w.numberWords();
    }
    return result;
}

void TSett::warnLooseKey()
{
    const QString warning = secrets::keyFileWarning(Session::programDir());
    if (!warning.isEmpty())
        Messages::Warning(warning);
}

bool TSett::sealPassword(QVariantMap &values)
{
    // The value stored now, not the one loaded with the window: another workstation may have saved meanwhile.
    QString stored;
    // Reading the row again means that a failure here stops the save before any file or row is
    // changed.
    try {
        DM->Nastr.close();
        DM->Nastr.open();
        stored = DM->Nastr.field("MPS").toString();
    } catch (const DbError &e) {
        Messages::Error(e.text());
        return false;
    }
    // A typed password is sealed; an empty field keeps the stored one, sealed now if it was still stored in clear.
    const QString typed = mailPasswordEdit->text();
    // A typed password wins. With an empty field, a sealed stored value needs nothing, so it
    // returns true with no MPS and the row keeps it. A stored value in clear is sealed now. An
    // empty stored value also returns true.
    const QString plain = !typed.isEmpty() ? typed : secrets::isSealed(stored) ? QString() : stored;
    if (plain.isEmpty())
        return true;
    if (plain.toUtf8().size() > secrets::MaxPlainBytes) { // refused before any question
        Messages::Error(Bad + QStringLiteral("\nПароль почты длиннее %1 байт.").arg(secrets::MaxPlainBytes));
        return false;
    }

    // A key is made only while nothing sealed is stored. A stored password sealed under a key this workstation
    // lacks is replaced only when the operator chooses so: the other workstations then need the new key.
    const QString dir = Session::programDir();
    QString why;
    // Without a sealed stored value, a key file may be created. With one, the existing key must be
    // used.
    secrets::KeyUse use = secrets::isSealed(stored) ? secrets::KeyUse::Existing : secrets::KeyUse::MakeIfMissing;
    switch (secrets::keyFit(stored, dir, &why)) {
    case secrets::KeyFit::Fits:
        break;
    case secrets::KeyFit::NoKeyFile:
        if (!Messages::Question(why + QStringLiteral("\n\nСоздать новый ключ? Пароль на других рабочих местах "
                                                     "придётся ввести заново.\nНет — настройки не сохраняются."),
                                Messages::appCaption(), Messages::Buttons::YesNo))
            return false;
        // The operator agreed, so a new key file may now be created even though a sealed value is
        // stored.
        use = secrets::KeyUse::MakeIfMissing;
        break;
    case secrets::KeyFit::OtherKey:
        if (!Messages::Question(why + QStringLiteral(".\n\nЗашифровать пароль ключом этого рабочего места? Пароль "
                                                     "на других рабочих местах придётся ввести заново.\nНет — "
                                                     "настройки не сохраняются."),
                                Messages::appCaption(), Messages::Buttons::YesNo))
            return false;
        break;
    // Any key problem other than a missing or different key stops the save with the reason.
    case secrets::KeyFit::Broken:
        Messages::Error(Bad + QStringLiteral("\n") + why);
        return false;
    }
    const auto sealed = secrets::seal(plain, dir, &why, use);
    if (!sealed) {
        Messages::Error(Bad + QStringLiteral("\n") + why);
        return false;
    }
    warnLooseKey();
    // MPS is added only here, so a save that needs no new seal leaves the stored column untouched.
    values.insert("MPS", *sealed);
    return true;
}

void TSett::saveSettings()
{
    if (!Messages::CheckRight(Session::rights().SettingsChange()))
        return;
    auto refuse = [](const QString &why) {
        Messages::Error(Bad + QStringLiteral("\n") + why);
    };

    // Every value is read and checked first.
    const QString portText = portEdit->text().trimmed();
    // Only plain ASCII digits pass, so "+25", " 25" inside the text and "2 5" are refused. "00025"
    // is read as 25.
    bool portOk = !portText.isEmpty();
    for (QChar c : portText)
        portOk = portOk && c >= u'0' && c <= u'9';
    const int port = portOk ? portText.toInt(&portOk) : 0;
    if (!portOk || port < 1 || port > 65535) {
        refuse(QStringLiteral("Порт — целое число от 1 до 65535."));
        return;
    }
    const auto vat = numbers::parseNumber(vatEdit->text().trimmed());
    if (!vat || *vat < 0) {
        refuse(QStringLiteral("Ставка НДС — неотрицательное число."));
        return;
    }
    const QString host = hostEdit->text().trimmed();
    if (host.contains(QLatin1Char(' '))) {
        refuse(QStringLiteral("Имя почтового сервера не может содержать пробелы."));
        return;
    }
    const QString login = mailLoginEdit->text().trimmed();
    // An empty login is allowed. Otherwise it needs an "@" and no space; this is a format check,
    // not an address check.
    if (!login.isEmpty() && (!login.contains(QLatin1Char('@')) || login.contains(QLatin1Char(' ')))) {
        refuse(QStringLiteral("Логин почты — адрес электронной почты вида имя@сервер."));
        return;
    }
    // Every NASTR column except MPS, which sealPassword adds when needed.
    QVariantMap v{{"KARTA", cardEdit->text()},
                  {"KARTAN", cardSizeSpin->value()},
                  {"STRIH", barcodeEdit->text()},
                  {"STRIHN", barcodeSizeSpin->value()},
                  {"NOMZAK", orderNumberSpin->value()},
                  {"NDS", *vat},
                  {"VALUTA", currencyCombo->currentIndex()},
                  {"PERIODCHECK", periodCheck->isChecked() ? 1 : 0},
                  {"HOST", host},
                  {"PORT", port},
                  {"MLG", login}};
    config::Connection conn;
    conn.mode = networkRadio->isChecked() ? QStringLiteral("server") : QStringLiteral("local");
    conn.host = serverEdit->text().trimmed();
    conn.path = databasePathEdit->text().trimmed();
    config::CurrencyWords words;
    QStringList wordLines;
    for (QLineEdit *e : m_wordEdits)
        wordLines << e->text();
    // wordLines has exactly eight entries, one per edit built in the constructor, in the order
    // rr1..rr4, kk1..kk4.
    QString *targets[] = {&words.rr1, &words.rr2, &words.rr3, &words.rr4,
                          &words.kk1, &words.kk2, &words.kk3, &words.kk4};
    for (int i = 0; i < 8; ++i)
        *targets[i] = wordLines[i];
    const QString numberWords = numberWordsEdit->toPlainText();

    const QString dir = Session::programDir();
    std::vector<StagedFile> files;
    // The order of files must match texts below: Connection, VSetLang, VSet.
    files.push_back({dir + QStringLiteral("Connection"), {}, nullptr});
    files.push_back({dir + QStringLiteral("VSetLang"), {}, nullptr});
    files.push_back({dir + QStringLiteral("VSet"), {}, nullptr});
    // Connection and VSet are joined lines ending in CR LF. VSetLang is the editor text with its
    // line endings turned into CR LF.
    const QString texts[] = {conn.toLines().join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), crlf(numberWords),
                             wordLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")};
    // All three texts are encoded before any file is opened, so a character missing from
    // Windows-1251 stops the save with nothing written.
    for (size_t i = 0; i < files.size(); ++i) {
        bool ok = true;
        files[i].bytes = textcodec::toCp1251(texts[i], &ok);
        if (!ok) {
            refuse(QStringLiteral("В файле %1 есть символы, которых нет в кодировке Windows-1251.")
                       .arg(QFileInfo(files[i].path).fileName()));
            return;
        }
    }
    // The files are written to temporary files now; they replace the old ones after the database has saved.
    for (StagedFile &f : files) {
        f.file = std::make_unique<QSaveFile>(f.path);
        if (!f.file->open(QIODevice::WriteOnly) || f.file->write(f.bytes) != f.bytes.size()) {
            refuse(QStringLiteral("Не удалось записать файл %1: %2").arg(f.path, f.file->errorString()));
            return; // the temporary files are removed with their QSaveFile
        }
    }
    // The mailbox password last: it may ask a question and make the key file.
    if (!sealPassword(v))
        return; // the temporary files are removed with their QSaveFile
    try {
        // NASTR is written in one database unit. A failure reports the save error, and the staged
        // files are discarded without replacing anything.
        DM->runUnit([&] { DM->Nastr.modifyRecord(v); });
    } catch (const DbError &e) {
        Messages::Error(listwindow::saveFailedText(e));
        return;
    }
    QStringList failed;
    // Each file is committed on its own. A failure is collected and the remaining files are still
    // committed, so the three files may end up partly replaced.
    for (StagedFile &f : files)
        if (!f.file->commit())
            failed << f.path + QStringLiteral(": ") + f.file->errorString();
    try {
        // A refresh failure is only reported. The row has already been saved, and the save
        // continues.
        DM->Nastr.refresh();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    // The newly sealed value becomes the one used by a later test letter.
    if (v.contains("MPS"))
        m_storedPassword = v.value("MPS").toString();
    mailPasswordEdit->clear();
    // The database is saved, but the window stays open and words() keeps the old values, because
    // the files the program reads were not all written.
    if (!failed.isEmpty()) {
        Messages::Error(QStringLiteral("Настройки в базе сохранены, но файлы не записаны:\n") + failed.join(u'\n'));
        return;
    }
    m_words = words;
    m_numberWords = crlf(numberWords); // as the program reads it from the file
    accept();
}
