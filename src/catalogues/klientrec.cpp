#include "catalogues/klientrec.h"

#include "app/main.h"
#include "catalogues/counter.h"
#include "catalogues/inputs.h"
#include "core/numbers.h"
#include "data/dm.h"
#include "orders/klntzal.h"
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
#include <vector>

namespace {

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
    QString s = QString::number(v, 'g', 15);
    return s.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QVariant nullText() { return QVariant(QMetaType::fromType<QString>()); }

} // namespace

TKlientRec::TKlientRec(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Клиент"));
    PageControl1 = new QTabWidget(this);

    // Each text column, its input and label, in the order of the tabs; lengths are the column widths.
    struct Text {
        QLineEdit **edit;
        const char *column;
        const char *label;
        int width;
    };
    const Text mainTab[] = {{&e1, "NAME", "Название (ФИО)", 100}, {&e2, "MOBTEL", "Моб. телефон", 50},
                            {&e3, "ADR", "Адрес", 200},           {&e4, "DOMTEL", "Дом. телефон", 50},
                            {&e5, "RABTEL", "Раб. телефон", 50},  {&e6, "EMAIL", "E-Mail", 25}};
    const Text docTab[] = {{&e12, "DOCUMENT", "Вид документа", 15}, {&e13, "SER", "Серия", 10},
                           {&e14, "NOM", "Номер", 10},              {&e15, "VYD", "Выдан", 100},
                           {&e16, "PROP", "Прописка", 100}};
    const Text rekvTab[] = {{&e17, "INN", "ИНН", 25},        {&e18, "FULLNAIM", "Полное наименование", 200},
                            {&e19, "KPP", "КПП", 25},        {&e20, "URADR", "Юридический адрес", 100},
                            {&e21, "OGRN", "ОГРН", 25},      {&e22, "OKNOH", "ОКОНХ", 25},
                            {&e23, "OKVD", "ОКВЭД", 25},     {&e24, "OKPO", "ОКПО", 25},
                            {&e25, "BIK", "БИК", 15},        {&e26, "BANK", "Банк", 50},
                            {&e27, "RASSCHET", "Счёт", 50},  {&e28, "KORSCHET", "Кор. счёт", 50},
                            {&e29, "DIR", "Директор", 50},   {&e30, "GLBUH", "Гл. бухгалтер", 50}};
    QList<QWidget *> tabOrder;
    auto addTexts = [&](QFormLayout *form, const auto &texts) {
        for (const Text &t : texts) {
            *t.edit = ui::lineEdit(t.width, this);
            QLabel *l = ui::label(QString::fromUtf8(t.label), *t.edit, this);
            form->addRow(l, *t.edit);
            m_texts << qMakePair(QString::fromLatin1(t.column), *t.edit);
            tabOrder << *t.edit;
        }
    };

    // "Основные сведения"
    auto *tabMain = new QWidget;
    auto *fMain = new QFormLayout(tabMain);
    addTexts(fMain, mainTab);
    e7 = new QPlainTextEdit(this);
    e7->setTabChangesFocus(true);
    catalogues::limitLength(e7, 200);
    e7->setMaximumHeight(90);
    fMain->addRow(ui::label(QStringLiteral("Примечание"), e7, this), e7);
    tabOrder << e7;
    PageControl1->addTab(tabMain, QStringLiteral("Основные сведения"));

    // "Документ"
    auto *tabDoc = new QWidget;
    auto *fDoc = new QFormLayout(tabDoc);
    addTexts(fDoc, std::vector<Text>(docTab, docTab + 3));
    d1 = new catalogues::DateField(QStringLiteral("Дата"), this);
    fDoc->addRow(ui::label(QStringLiteral("Дата"), d1->edit, this), d1);
    tabOrder << d1->check << d1->edit;
    addTexts(fDoc, std::vector<Text>(docTab + 3, docTab + 5));
    d2 = new catalogues::DateField(QStringLiteral("День рождения"), this);
    fDoc->addRow(ui::label(QStringLiteral("День рождения"), d2->edit, this), d2);
    tabOrder << d2->check << d2->edit;
    PageControl1->addTab(tabDoc, QStringLiteral("Документ"));

    // "Реквизиты"
    auto *tabRekv = new QWidget;
    auto *fRekv = new QFormLayout(tabRekv);
    addTexts(fRekv, rekvTab);
    fRekv->setRowVisible(e22, false);
    tabOrder.removeOne(e22);
    PageControl1->addTab(tabRekv, QStringLiteral("Реквизиты"));

    // "Аренда", "Платежи"
    using F = DataSetModel::Format;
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
    dbg1 = grid(RentModel, QStringLiteral("Аренда"), this);
    dbg2 = grid(PayModel, QStringLiteral("Платежи"), this);
    auto *tabRent = new QWidget;
    (new QVBoxLayout(tabRent))->addWidget(dbg1);
    PageControl1->addTab(tabRent, QStringLiteral("Аренда"));
    auto *tabPay = new QWidget;
    (new QVBoxLayout(tabPay))->addWidget(dbg2);
    PageControl1->addTab(tabPay, QStringLiteral("Платежи"));
    tabOrder << dbg1 << dbg2;

    // Below the tabs: card, discount, blacklist.
    e8 = ui::lineEdit(30, this);
    GroupBox1 = new QGroupBox(QStringLiteral("Скидка, %"), this);
    cb1 = new QRadioButton(QStringLiteral("Фиксированная"), GroupBox1);
    cb2 = new QRadioButton(QStringLiteral("Накопительная"), GroupBox1);
    ui::setAccessible(cb1, cb1->text());
    ui::setAccessible(cb2, cb2->text());
    e11 = ui::lineEdit(3, GroupBox1);
    ui::setAccessible(e11, QStringLiteral("Скидка, %"));
    e11->setMaximumWidth(60);
    auto *gl = new QHBoxLayout(GroupBox1);
    gl->addWidget(cb1);
    gl->addWidget(cb2);
    gl->addWidget(e11);
    gl->addStretch();
    chb1 = new QCheckBox(QStringLiteral("В Чёрном списке"), this);
    ui::setAccessible(chb1, chb1->text());
    auto *below = new QGridLayout;
    below->addWidget(ui::label(QStringLiteral("№ карты клиента (код)"), e8, this), 0, 0);
    below->addWidget(e8, 0, 1);
    below->addWidget(chb1, 0, 2);
    below->addWidget(GroupBox1, 1, 0, 1, 3);
    tabOrder << e8 << chb1 << cb1 << cb2 << e11;

    // The right column: photo, debt and deposit, deposits held.
    Image1 = new catalogues::PhotoFrame(this);
    BitBtn4 = ui::button(QStringLiteral("Загрузить"), this);
    BitBtn5 = ui::button(QStringLiteral("Удалить"), this);
    ui::setAccessible(BitBtn4, QStringLiteral("Загрузить фото"));
    ui::setAccessible(BitBtn5, QStringLiteral("Удалить фото"));
    BitBtn4->setToolTip(BitBtn4->accessibleName());
    BitBtn5->setToolTip(BitBtn5->accessibleName());
    e9 = new QLineEdit(this);
    e9->setReadOnly(true);
    e10 = new QLineEdit(this);
    e10->setReadOnly(true);
    BitBtn1 = ui::button(QStringLiteral("Активные мат. залоги"), this);
    auto *right = new QVBoxLayout;
    right->addWidget(Image1, 1);
    auto *photoButtons = new QHBoxLayout;
    photoButtons->addWidget(BitBtn4);
    photoButtons->addWidget(BitBtn5);
    right->addLayout(photoButtons);
    right->addWidget(ui::label(QStringLiteral("Долг клиента"), e9, this));
    right->addWidget(e9);
    right->addWidget(ui::label(QStringLiteral("Сумма залога "), e10, this));
    right->addWidget(e10);
    right->addWidget(BitBtn1);
    tabOrder << BitBtn4 << BitBtn5 << e9 << e10 << BitBtn1;

    BitBtn2 = ui::button(QStringLiteral("Принять"), this);
    BitBtn2->setDefault(true);
    BitBtn3 = ui::button(QStringLiteral("Отмена"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn2);
    buttons->addWidget(BitBtn3);
    tabOrder << BitBtn2 << BitBtn3;

    auto *left = new QVBoxLayout;
    left->addWidget(PageControl1, 1);
    left->addLayout(below);
    auto *top = new QHBoxLayout;
    top->addLayout(left, 1);
    top->addLayout(right);
    auto *lay = new QVBoxLayout(this);
    lay->addLayout(top, 1);
    lay->addLayout(buttons);
    resize(860, 560);

    for (int i = 0; i + 1 < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i], tabOrder[i + 1]);

    connect(cb1, &QRadioButton::clicked, this, &TKlientRec::cb1Click);
    connect(cb2, &QRadioButton::clicked, this, &TKlientRec::cb2Click);
    connect(BitBtn4, &QPushButton::clicked, this, &TKlientRec::BitBtn4Click);
    connect(BitBtn5, &QPushButton::clicked, this, &TKlientRec::BitBtn5Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TKlientRec::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TKlientRec::BitBtn2Click);
    connect(BitBtn3, &QPushButton::clicked, this, &QDialog::reject);
}

void TKlientRec::setPercentText(const QString &text)
{
    // A stored percent longer than the field (12,5) is shown whole, never cut and then saved cut.
    e11->setMaxLength(std::max(3, static_cast<int>(text.size())));
    e11->setText(text);
}

void TKlientRec::reloadGrids()
{
    RentModel->reload();
    PayModel->reload();
}

void TKlientRec::NewClient()
{
    INS = true;
    PHOTO.clear();
    m_photo.reset();
    m_kod = 0;
    m_kodFil = 0;
    m_skidVal = 0;
    m_loaded.clear();
    for (const auto &[column, edit] : m_texts)
        edit->clear();
    e7->clear();
    DM->Nastr.close();
    DM->Nastr.open();
    e8->setText(DM->Nastr.field("KARTA").toString());
    e9->clear();
    e10->clear();
    setPercentText(QStringLiteral("0"));
    cb1->setChecked(true);
    chb1->setChecked(false);
    d1->setBlank();
    d2->setBlank();
    Image1->clear();
    // A new client has no rentals or payments yet.
    DM->ZakPoKlnt.close();
    DM->KasPoKlnt.close();
    reloadGrids();
    PageControl1->setCurrentIndex(0);
}

void TKlientRec::LoadClient()
{
    INS = false;
    PHOTO.clear();
    m_photo.reset();
    const DataSet &k = DM->Klient;
    m_loaded.clear();
    for (const QString &f : k.fields())
        m_loaded.insert(f, k.field(f));
    m_kod = k.field("KOD").toInt();
    for (const auto &[column, edit] : m_texts)
        edit->setText(k.field(column).toString());
    e7->setPlainText(k.field("PRIM").toString());
    e8->setText(k.field("KARTA").toString());
    (k.field("SKID").toInt() != 0 ? cb2 : cb1)->setChecked(true);
    m_skidVal = k.field("SKIDVAL").toDouble();
    setPercentText(percentText(m_skidVal));
    chb1->setChecked(k.field("BLACKLIST").toInt() != 0);
    d1->setValue(k.field("DAT"));
    d2->setValue(k.field("DENROZD"));

    const QVariant kodFil = k.field("KODFIL");
    m_kodFil = !kodFil.isNull() && kodFil.toInt() > 0 ? kodFil.toInt() : 0;
    Image1->setImage(m_kodFil > 0 ? catalogues::LoadPhoto(m_kodFil) : QImage());

    DM->ZakPoKlnt.close();
    DM->ZakPoKlnt.setParam("KLKOD", m_kod);
    DM->ZakPoKlnt.open();
    DM->KasPoKlnt.close();
    DM->KasPoKlnt.setParam("KODKL", m_kod);
    DM->KasPoKlnt.open();
    reloadGrids();

    const Sums s = ClientSums(m_kod);
    e9->setText(numbers::formatMoney(s.debt));
    e10->setText(numbers::formatMoney(s.deposit));
    PageControl1->setCurrentIndex(0);
}

TKlientRec::Sums TKlientRec::ClientSums(int kod)
{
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

void TKlientRec::discountKindClick()
{
    e11->setEnabled(true);
    setPercentText(INS ? QStringLiteral("0") : percentText(m_skidVal));
}

void TKlientRec::BitBtn4Click()
{
    // Read and checked now: what is shown is what is stored, even if the file goes away before "Принять".
    auto photo = catalogues::ChooseJpeg(this);
    if (!photo)
        return;
    m_photo = std::move(photo);
    PHOTO = m_photo->path;
    Image1->setImage(m_photo->image);
}

void TKlientRec::BitBtn5Click()
{
    PHOTO = QStringLiteral("delete");
    m_photo.reset();
    Image1->clear();
}

void TKlientRec::BitBtn1Click()
{
    // The deposits of the client shown here (none yet for a new one).
    TKlntZal::Execute(this, m_kod);
}

void TKlientRec::BitBtn2Click()
{
    if (!Messages::CheckRight(Main->Prv.ClientsChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");

    // Read every input before anything is written.
    double skidVal = 0;
    const QString percent = e11->text().trimmed();
    if (!percent.isEmpty()) {
        const auto v = numbers::parseNumber(percent);
        if (!v || *v < 0 || *v > 100) {
            Messages::Error(bad);
            return;
        }
        skidVal = *v;
    }
    QVariantMap v;
    // A text left empty keeps a NULL it had; a new client's empty texts are stored empty.
    auto text = [&](const QString &column, const QString &t) {
        v.insert(column, !INS && t.isEmpty() && m_loaded.value(column).isNull() ? nullText() : QVariant(t));
    };
    for (const auto &[column, edit] : m_texts)
        text(column, edit->text());
    text(QStringLiteral("PRIM"), e7->toPlainText());
    text(QStringLiteral("KARTA"), e8->text());
    v.insert("SKIDVAL", skidVal);
    v.insert("SKID", cb1->isChecked() ? 0 : 1);
    v.insert("BLACKLIST", chb1->isChecked() ? 1 : 0);
    v.insert("DAT", d1->value());
    v.insert("DENROZD", d2->value());
    const bool newPhoto = !PHOTO.isEmpty() && PHOTO != QLatin1String("delete");
    if (newPhoto && !m_photo) {
        Messages::Error(QStringLiteral("Фото не загружено. Загрузите его снова или удалите."));
        return;
    }

    int kod = m_kod;
    try {
        auto tr = DM->transaction();
        if (INS) {
            kod = DM->Klient.NewKey();
            // The card counter advances once per new client, whatever number the client was given.
            const auto nastr = DM->select("select KARTA, KARTAN from NASTR where KOD=1");
            if (!nastr.isEmpty())
                if (const auto next = catalogues::NextCounter(nastr[0][0].toString(), nastr[0][1].toInt()))
                    DM->Nastr.modifyRecord({{"KARTA", *next}});
        }
        QVariant kodFil = m_kodFil > 0 ? QVariant(m_kodFil) : QVariant(QMetaType::fromType<int>());
        if (PHOTO == QLatin1String("delete")) {
            if (m_kodFil > 0)
                DM->DelFileHran(m_kodFil);
            kodFil = QVariant(QMetaType::fromType<int>());
        } else if (newPhoto) {
            kodFil = catalogues::StorePhoto(*m_photo, m_kodFil);
        }
        if (INS || !PHOTO.isEmpty())
            v.insert("KODFIL", kodFil);
        v.insert("KOD", kod);
        if (INS)
            DM->Klient.insertRecord(v);
        else
            DM->Klient.modifyRecord(v);
        tr.commit();
    } catch (const DbError &e) {
        Messages::Error(bad + QStringLiteral("\n\n") + e.text());
        return;
    }

    const bool wasNew = INS;
    m_kod = kod;
    INS = false;
    try {
        const int oldRow = DM->Klient.recNo();
        DM->Klient.open();
        if (!DM->Klient.locate("KOD", kod))
            DM->Klient.setRecNo(oldRow);
        if (wasNew)
            DM->Nastr.open();
    } catch (const DbError &e) {
        Messages::Error(e.text());
    }
    accept();
}
