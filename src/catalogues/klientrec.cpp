/*
 * Edits one client's card: text fields on three tabs, two dates that may be NULL, card number,
 * discount, blacklist and photo. Read-only tabs show the client's rentals and payments, and
 * computed debt and deposit sit beside them. NewClient or LoadClient fills the inputs and reopens
 * the shared datasets DM->ZakPoKlnt and DM->KasPoKlnt. saveClient then reads and checks every
 * input and writes one KLIENT row through writeRow, with hooks for the card counter, a
 * concurrent-percent check and the photo. INS, m_kod, m_loaded and m_skidVal are set by the
 * loaders and read by the save.
 */
#include "catalogues/klientrec.h"

#include "catalogues/counter.h"
#include "catalogues/inputs.h"
#include "core/money.h"
#include "core/numbers.h"
#include "core/session.h"
#include "data/dm.h"
#include "catalogues/klntzal.h"
#include "ui/dialogparts.h"
#include "ui/datasetmodel.h"
#include "ui/messages.h"
#include "ui/modalrunner.h"
#include "ui/widgets.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <vector>

namespace {

// Builds a read-only table: whole rows are selected one at a time and nothing is edited in place.
// Widths come from the model's column list, and the last column stretches to fill the rest.
QTableView *grid(DataSetModel *model, const QString &name, QWidget *parent)
{
    auto *g = new QTableView(parent);
    g->setAccessibleName(name);
    g->setModel(model);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setWordWrap(false);
    g->verticalHeader()->setVisible(false);
    for (int i = 0; i < model->columns().size(); ++i)
        g->setColumnWidth(i, model->columns()[i].width);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

// A percent as stored, in full (no rounding), with the workstation's decimal separator.
QString percentText(double v)
{
    return catalogues::storedNumberText(v);
}

} // namespace

TKlientRec::TKlientRec(QWidget *parent) : RecordEditor(parent)
{
    setWindowTitle(QStringLiteral("Клиент"));
    tabs = new QTabWidget(this);

    // Each text column, its input and label, in the order of the tabs; lengths are the column widths.
    using Text = catalogues::TextColumn;
    const Text mainTab[] = {{&nameEdit, "NAME", "Название (ФИО)", 100},
                            {&mobilePhoneEdit, "MOBTEL", "Моб. телефон", 50},
                            {&addressEdit, "ADR", "Адрес", 200},
                            {&homePhoneEdit, "DOMTEL", "Дом. телефон", 50},
                            {&workPhoneEdit, "RABTEL", "Раб. телефон", 50},
                            {&emailEdit, "EMAIL", "E-Mail", 25}};
    const Text docTab[] = {{&documentKindEdit, "DOCUMENT", "Вид документа", 15},
                           {&passportSeriesEdit, "SER", "Серия", 10},
                           {&passportNumberEdit, "NOM", "Номер", 10},
                           {&issuedByEdit, "VYD", "Выдан", 100},
                           {&registrationEdit, "PROP", "Прописка", 100}};
    const Text rekvTab[] = {{&innEdit, "INN", "ИНН", 25},
                            {&fullNameEdit, "FULLNAIM", "Полное наименование", 200},
                            {&kppEdit, "KPP", "КПП", 25},
                            {&legalAddressEdit, "URADR", "Юридический адрес", 100},
                            {&ogrnEdit, "OGRN", "ОГРН", 25},
                            {&okonhEdit, "OKNOH", "ОКОНХ", 25},
                            {&okvedEdit, "OKVD", "ОКВЭД", 25},
                            {&okpoEdit, "OKPO", "ОКПО", 25},
                            {&bikEdit, "BIK", "БИК", 15},
                            {&bankEdit, "BANK", "Банк", 50},
                            {&accountEdit, "RASSCHET", "Счёт", 50},
                            {&correspondentAccountEdit, "KORSCHET", "Кор. счёт", 50},
                            {&directorEdit, "DIR", "Директор", 50},
                            {&chiefAccountantEdit, "GLBUH", "Гл. бухгалтер", 50}};
    QList<QWidget *> tabOrder;
    // makeTextInput registers each input under its column in m_texts. That map is what LoadClient
    // fills from and saveClient reads, and inputs are added to the tab chain in array order.
    auto addTexts = [&](QFormLayout *form, const auto &texts) {
        for (const Text &t : texts) {
            QWidget *l = catalogues::makeTextInput(t, m_texts, this);
            form->addRow(l, *t.edit);
            tabOrder << *t.edit;
        }
    };

    // "Основные сведения"
    auto *tabMain = new QWidget;
    auto *fMain = new QFormLayout(tabMain);
    addTexts(fMain, mainTab);
    noteEdit = new QPlainTextEdit(this);
    noteEdit->setTabChangesFocus(true);
    catalogues::limitLength(noteEdit, 200);
    noteEdit->setMaximumHeight(90);
    fMain->addRow(ui::label(QStringLiteral("Примечание"), noteEdit, this), noteEdit);
    tabOrder << noteEdit;
    tabs->addTab(tabMain, QStringLiteral("Основные сведения"));

    // "Документ"
    auto *tabDoc = new QWidget;
    auto *fDoc = new QFormLayout(tabDoc);
    // The first three document fields come first, so the issue date sits between "Номер" and
    // "Выдан". The birthday follows "Прописка".
    addTexts(fDoc, std::vector<Text>(docTab, docTab + 3));
    issueDate = new catalogues::DateField(QStringLiteral("Дата"), this);
    fDoc->addRow(ui::label(QStringLiteral("Дата"), issueDate->edit, this), issueDate);
    // Both the check box and the picker join the tab chain, so each can be reached by keyboard.
    tabOrder << issueDate->check << issueDate->edit;
    addTexts(fDoc, std::vector<Text>(docTab + 3, docTab + 5));
    birthDate = new catalogues::DateField(QStringLiteral("День рождения"), this);
    fDoc->addRow(ui::label(QStringLiteral("День рождения"), birthDate->edit, this), birthDate);
    tabOrder << birthDate->check << birthDate->edit;
    tabs->addTab(tabDoc, QStringLiteral("Документ"));

    // "Реквизиты"
    auto *tabRekv = new QWidget;
    auto *fRekv = new QFormLayout(tabRekv);
    addTexts(fRekv, rekvTab);
    // The OKNOH input is hidden and left out of the tab chain. It stays in m_texts, so its value
    // is still loaded and saved.
    fRekv->setRowVisible(okonhEdit, false);
    tabOrder.removeOne(okonhEdit);
    tabs->addTab(tabRekv, QStringLiteral("Реквизиты"));

    // "Аренда", "Платежи"
    using F = DataSetModel::Format;
    // The grid models read the shared datasets. Their rows change only when LoadClient or
    // NewClient reopens or closes those datasets and calls reloadGrids.
    RentModel = new DataSetModel(DM->ZakPoKlnt,
                                 {{"№ заказа", "NUM", 70, F::Integer},
                                  {"Товар", "NAZV", 200, F::Text},
                                  {"Артикул", "ART", 90, F::Text},
                                  {"Аренда с", "PEROT", 120, F::DateTimeLong},
                                  {"Аренда по", "PERDO", 120, F::DateTimeLong}},
                                 this);
    PayModel = new DataSetModel(DM->KasPoKlnt,
                                {{"Дата", "DAT", 90, F::Date},
                                 {"Заказ", "ZAKAZ", 160, F::Text},
                                 {"Статья", "STATIA", 170, F::Text},
                                 {"Сумма", "SUMMA", 80, F::Money},
                                 {"Примечание", "PRIM", 150, F::Text}},
                                this);
    rentalsGrid = grid(RentModel, QStringLiteral("Аренда"), this);
    paymentsGrid = grid(PayModel, QStringLiteral("Платежи"), this);
    auto *tabRent = new QWidget;
    (new QVBoxLayout(tabRent))->addWidget(rentalsGrid);
    tabs->addTab(tabRent, QStringLiteral("Аренда"));
    auto *tabPay = new QWidget;
    (new QVBoxLayout(tabPay))->addWidget(paymentsGrid);
    tabs->addTab(tabPay, QStringLiteral("Платежи"));
    tabOrder << rentalsGrid << paymentsGrid;

    // Below the tabs: card, discount, blacklist.
    cardEdit = ui::lineEdit(30, this);
    discountGroup = new QGroupBox(QStringLiteral("Скидка, %"), this);
    fixedDiscountRadio = new QRadioButton(QStringLiteral("Фиксированная"), discountGroup);
    cumulativeDiscountRadio = new QRadioButton(QStringLiteral("Накопительная"), discountGroup);
    ui::setAccessible(fixedDiscountRadio, fixedDiscountRadio->text());
    ui::setAccessible(cumulativeDiscountRadio, cumulativeDiscountRadio->text());
    // The field holds 3 characters, enough for "100". setPercentText widens it when a stored value
    // is longer.
    discountEdit = ui::lineEdit(3, discountGroup);
    ui::setAccessible(discountEdit, QStringLiteral("Скидка, %"));
    discountEdit->setMaximumWidth(60);
    auto *gl = new QHBoxLayout(discountGroup);
    gl->addWidget(fixedDiscountRadio);
    gl->addWidget(cumulativeDiscountRadio);
    gl->addWidget(discountEdit);
    gl->addStretch();
    blacklistCheck = new QCheckBox(QStringLiteral("В Чёрном списке"), this);
    ui::setAccessible(blacklistCheck, blacklistCheck->text());
    auto *below = new QGridLayout;
    below->addWidget(ui::label(QStringLiteral("№ карты клиента (код)"), cardEdit, this), 0, 0);
    below->addWidget(cardEdit, 0, 1);
    below->addWidget(blacklistCheck, 0, 2);
    below->addWidget(discountGroup, 1, 0, 1, 3);
    tabOrder << cardEdit << blacklistCheck << fixedDiscountRadio << cumulativeDiscountRadio << discountEdit;

    // The right column: photo, debt and deposit, deposits held.
    QVBoxLayout *right = catalogues::makePhotoColumn(this, &photoFrame, &loadPhotoButton, &deletePhotoButton);
    debtEdit = new QLineEdit(this);
    debtEdit->setReadOnly(true);
    depositEdit = new QLineEdit(this);
    depositEdit->setReadOnly(true);
    depositsButton = ui::button(QStringLiteral("Активные мат. залоги"), this);
    right->addWidget(ui::label(QStringLiteral("Долг клиента"), debtEdit, this));
    right->addWidget(debtEdit);
    right->addWidget(ui::label(QStringLiteral("Сумма залога "), depositEdit, this));
    right->addWidget(depositEdit);
    right->addWidget(depositsButton);
    tabOrder << loadPhotoButton << deletePhotoButton << debtEdit << depositEdit << depositsButton;

    // makeButtons creates saveButton and cancelButton, so it must run before they are added to the
    // tab order below.
    QHBoxLayout *buttons = makeButtons();
    tabOrder << saveButton << cancelButton;

    auto *left = new QVBoxLayout;
    left->addWidget(tabs, 1);
    left->addLayout(below);
    catalogues::layOutCard(this, {{left, 1}, {right, 0}}, buttons);
    resize(860, 560);

    dialogparts::tabChain(this, tabOrder);

    // Switching the discount kind resets the percent shown: 0 for a new client, the loaded percent
    // otherwise.
    connect(fixedDiscountRadio, &QRadioButton::clicked, this, &TKlientRec::resetDiscountPercent);
    connect(cumulativeDiscountRadio, &QRadioButton::clicked, this, &TKlientRec::resetDiscountPercent);
    connect(loadPhotoButton, &QPushButton::clicked, this, &TKlientRec::loadPhoto);
    connect(deletePhotoButton, &QPushButton::clicked, this, &TKlientRec::deletePhoto);
    connect(depositsButton, &QPushButton::clicked, this, &TKlientRec::showDeposits);
    connect(saveButton, &QPushButton::clicked, this, &TKlientRec::saveClient);
}

void TKlientRec::setPercentText(const QString &text)
{
    // A stored percent longer than the field (12,5) is shown whole, never cut and then saved cut.
    discountEdit->setMaxLength(std::max(3, static_cast<int>(text.size())));
    discountEdit->setText(text);
}

void TKlientRec::reloadGrids()
{
    RentModel->reload();
    PayModel->reload();
}

void TKlientRec::NewClient()
{
    INS = true;
    // m_loaded is cleared so the save treats every text as new. The offered card number is kept
    // for TakeCounter at save.
    photo.start(QVariant());
    m_kod = 0;
    m_skidVal = 0;
    m_loaded.clear();
    for (const auto &[column, edit] : m_texts)
        edit->clear();
    noteEdit->clear();
    m_offeredCard = catalogues::offeredCounter(QStringLiteral("KARTA"));
    cardEdit->setText(m_offeredCard);
    debtEdit->clear();
    depositEdit->clear();
    setPercentText(QStringLiteral("0"));
    fixedDiscountRadio->setChecked(true);
    blacklistCheck->setChecked(false);
    issueDate->setBlank();
    birthDate->setBlank();
    photoFrame->clear();
    // A new client has no rentals or payments yet.
    DM->ZakPoKlnt.close();
    DM->KasPoKlnt.close();
    reloadGrids();
    tabs->setCurrentIndex(0);
}

// Reads one row by key with the list dataset's field definitions, but with its own select and only
// the KOD parameter. The result is empty when there is no such row. When a field name repeats, the
// first value is kept.
QVariantMap TKlientRec::ClientRow(int kod)
{
    // One row by key, with the list dataset's definition (its columns as the list reads them).
    DataSet one(DM, QStringLiteral("KlientRow"));
    DM->Klient.copyDefinitionTo(one);
    one.clearParams();
    one.SelectSQL = QStringLiteral("select * from KLIENT where KOD=:KOD");
    one.setParam(QStringLiteral("KOD"), kod);
    one.open();
    QVariantMap row;
    if (one.isEmpty())
        return row;
    for (const QString &f : one.fields())
        if (!row.contains(f))
            row.insert(f, one.value(0, f));
    return row;
}

void TKlientRec::LoadClient(int kod)
{
    const QVariantMap k = ClientRow(kod);
    // A client deleted elsewhere throws a Changed error, and no input is touched.
    if (k.isEmpty())
        throw DbError(QStringLiteral("Клиент удалён на другом рабочем месте."), DbError::Kind::Changed);
    INS = false;
    m_loaded = k;
    m_kod = kod;
    for (const auto &[column, edit] : m_texts)
        edit->setText(k.value(column).toString());
    // The note is not in m_texts, so it is filled here. The same goes for the card number.
    noteEdit->setPlainText(k.value("PRIM").toString());
    cardEdit->setText(k.value("KARTA").toString());
    (k.value("SKID").toInt() != 0 ? cumulativeDiscountRadio : fixedDiscountRadio)->setChecked(true);
    m_skidVal = k.value("SKIDVAL").toDouble();
    setPercentText(percentText(m_skidVal));
    blacklistCheck->setChecked(k.value("BLACKLIST").toInt() != 0);
    issueDate->setValue(k.value("DAT"));
    birthDate->setValue(k.value("DENROZD"));

    // The photo state starts from the stored file key, so the save can tell whether it was
    // replaced or removed.
    photo.start(k.value("KODFIL"));
    photoFrame->setImage(photo.storedImage());

    DM->ZakPoKlnt.close();
    DM->ZakPoKlnt.setParam("KLKOD", m_kod);
    DM->ZakPoKlnt.open();
    DM->KasPoKlnt.close();
    DM->KasPoKlnt.setParam("KODKL", m_kod);
    DM->KasPoKlnt.open();
    reloadGrids();

    // Debt and deposit are computed on each load. They are shown only and never saved.
    const Sums s = ClientSums(m_kod);
    debtEdit->setText(numbers::formatMoney(s.debt));
    depositEdit->setText(numbers::formatMoney(s.deposit));
    tabs->setCurrentIndex(0);
}

TKlientRec::Sums TKlientRec::ClientSums(int kod)
{
    // Debt is goods plus services of the client's orders, minus cash of type 1. Deposit is every
    // other cash type. For example, goods 1500, services 300 and payments 1000 give a debt of 800.
    const auto rows = DM->select(
        "select "
        "(select sum(t.SUMITOG) from ZAKTOV t join ZAKAZ z on t.KODZAK=z.KOD where z.KLKOD=:K1), "
        "(select sum(u.SUMITOG) from ZAKUSL u join ZAKAZ z on u.KODZAK=z.KOD where z.KLKOD=:K2), "
        "(select sum(SUMMA) from KASSA where KODKL=:K3 and TIP=1), "
        "(select sum(SUMMA) from KASSA where KODKL=:K4 and TIP<>1) "
        "from RDB$DATABASE",
        {{"K1", kod}, {"K2", kod}, {"K3", kod}, {"K4", kod}});
    Sums s;
    if (!rows.isEmpty()) {
        const QVariantList &r = rows.first();
        s.debt = r[0].toDouble() + r[1].toDouble() - r[2].toDouble(); // NULL reads as 0
        s.deposit = r[3].toDouble();
    }
    return s;
}

void TKlientRec::resetDiscountPercent()
{
    // The field is enabled again, whatever state it was in.
    discountEdit->setEnabled(true);
    setPercentText(INS ? QStringLiteral("0") : percentText(m_skidVal));
}

void TKlientRec::loadPhoto()
{
    if (photo.choose(this))
        photoFrame->setImage(photo.chosenImage());
}

void TKlientRec::deletePhoto()
{
    photo.remove();
    photoFrame->clear();
}

void TKlientRec::showDeposits()
{
    // The deposits of the client shown here (none yet for a new one).
    TKlntZal::Execute(this, m_kod);
}

void TKlientRec::saveClient()
{
    // The right is checked before anything is read.
    if (!Messages::CheckRight(Session::rights().ClientsChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");

    // Read every input before anything is written.
    double skidVal = 0;
    const QString percent = discountEdit->text().trimmed();
    // An empty percent saves as 0. Text that does not parse, or that falls outside 0..100, stops
    // the save: "12,5" gives 12.5 and "120" is refused.
    if (!percent.isEmpty()) {
        const auto v = numbers::parseNumber(percent);
        if (!v || *v < 0 || *v > 100) {
            Messages::Error(bad);
            return;
        }
        skidVal = *v;
    }
    QVariantMap v;
    auto text = [&](const QString &column, const QString &t) {
        v.insert(column, catalogues::textValue(t, INS, m_loaded, column));
    };
    for (const auto &[column, edit] : m_texts)
        text(column, edit->text());
    text(QStringLiteral("PRIM"), noteEdit->toPlainText());
    text(QStringLiteral("KARTA"), cardEdit->text());
    v.insert("SKID", fixedDiscountRadio->isChecked() ? 0 : 1);
    v.insert("BLACKLIST", blacklistCheck->isChecked() ? 1 : 0);
    v.insert("DAT", issueDate->value());
    v.insert("DENROZD", birthDate->value());
    // An unreadable chosen photo stops the save after all inputs are read but before any write.
    if (photo.unread()) {
        Messages::Error(catalogues::PhotoChoice::unreadText());
        return;
    }

    // The percent is a derived value for a client with an accumulative discount (the discount refresh writes it):
    // it is written only when the operator changed it or the discount kind, and then only over what was loaded.
    // A percent never set (NULL) is stored as shown, 0.
    const bool percentChanged = INS || m_loaded.value("SKIDVAL").isNull() || std::abs(skidVal - m_skidVal) > 1e-9
                                || v.value("SKID").toInt() != m_loaded.value("SKID").toInt();
    if (percentChanged)
        v.insert("SKIDVAL", money::round(skidVal)); // a percent is kept to hundredths, as money is

    recordeditor::Row row{DM->Klient, QStringLiteral("KLIENT"),
                          QStringLiteral("Клиент удалён на другом рабочем месте. Изменения не сохранены."),
                          QStringLiteral("SKIDVAL")};
    // The card number is read before the write, so the counter step gets both the offered and the
    // typed number.
    const QString typedCard = cardEdit->text();
    row.beforeNewKey = [&](QVariantMap &values) {
        values.insert("KARTA", catalogues::TakeCounter(QStringLiteral("KARTA"), QStringLiteral("KARTAN"),
                                                       m_offeredCard, typedCard));
    };
    // The stored percent is checked only when a new one will be written over it.
    if (percentChanged)
        row.checkStored = [this](const QVariantMap &stored) { checkStoredPercent(stored); };
    row.beforeWrite = [&](int, QVariantMap &values) { photo.apply(values, INS); };
    // INS is copied before the write so the closing step knows whether the client was new.
    const bool wasNew = INS;
    if (!writeRow(row, v))
        return;
    // The list stands on the saved client by its key (the list window reads it again); DM->Klient only when a
    // caller has it open.
    comeBack(DM->Klient, recordeditor::Return::SameRowIfOpen, [wasNew] {
        if (wasNew)
            DM->Nastr.open();
    });
}

void TKlientRec::checkStoredPercent(const QVariantMap &stored) const
{
    // Any difference from the loaded percent throws a Changed error and nothing is saved. For
    // example, loaded 5 and stored 7 reports "7" in the text.
    if (std::abs(stored.value("SKIDVAL").toDouble() - m_skidVal) > 1e-9)
        throw DbError(QStringLiteral("Скидка клиента изменена на другом рабочем месте после открытия карточки "
                                     "(сейчас %1 %). Ничего не сохранено: закройте карточку и откройте её снова.")
                          .arg(percentText(stored.value("SKIDVAL").toDouble())),
                      DbError::Kind::Changed);
}
