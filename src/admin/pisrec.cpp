/*
 * Edits one letter template row of DM->Pis: its kind, subject and text, with a helper that drops a
 * chosen placeholder tag into the text. NewTemplate or LoadTemplate fills the window first, and
 * each reloads the kind list, so kindCombo and SL_K always match the kinds table as it stands.
 * saveTemplate checks the operator's right, the chosen kind and the text length before it hands
 * the row's values to RecordEditor::save. The kind is stored as the key from SL_K, not as the name
 * shown in the combo.
 */
#include "admin/pisrec.h"

#include "admin/letters.h"
#include "core/session.h"
#include "data/dm.h"
#include "ui/dialogparts.h"
#include "ui/messages.h"
#include "ui/widgets.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPisRec::TPisRec(QWidget *parent) : RecordEditor(parent)
{
    // The window starts in the adding state; NewTemplate sets INS again and LoadTemplate clears
    // it.
    INS = true;
    setWindowTitle(QStringLiteral("Шаблон письма"));
    // Wraps a widget in a group box with the given title, and uses that title as the widget's
    // accessible name.
    auto group = [this](const QString &title, QWidget *w) {
        auto *g = new QGroupBox(title, this);
        auto *l = new QVBoxLayout(g);
        l->addWidget(w);
        ui::setAccessible(w, title);
        return g;
    };
    kindCombo = new QComboBox(this);
    subjectEdit = ui::lineEdit(100, this);
    textEdit = new QPlainTextEdit(this);
    textEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    placeholderCombo = new QComboBox(this);
    placeholderCombo->addItems(letters::PlaceholderItems());
    insertPlaceholderButton = ui::button(QStringLiteral("Добавить"), this);

    auto *description = new QGroupBox(QStringLiteral("Описание"), this);
    ui::setAccessible(textEdit, description->title());
    auto *variables = new QGroupBox(QStringLiteral("Переменные"), description);
    ui::setAccessible(placeholderCombo, variables->title());
    auto *varLay = new QHBoxLayout(variables);
    varLay->addWidget(placeholderCombo, 1);
    varLay->addWidget(insertPlaceholderButton);
    auto *descLay = new QVBoxLayout(description);
    descLay->addWidget(textEdit, 1);
    descLay->addWidget(variables);

    QHBoxLayout *bar = makeButtons();

    auto *lay = new QVBoxLayout(this);
    lay->addWidget(group(QStringLiteral("Вид письма"), kindCombo));
    lay->addWidget(group(QStringLiteral("Тема"), subjectEdit));
    lay->addWidget(description, 1);
    lay->addLayout(bar);
    resize(560, 520);

    connect(insertPlaceholderButton, &QPushButton::clicked, this, &TPisRec::insertPlaceholder);
    connect(saveButton, &QPushButton::clicked, this, &TPisRec::saveTemplate);
    dialogparts::tabChain(this, {kindCombo, subjectEdit, textEdit, placeholderCombo, insertPlaceholderButton,
                                 saveButton, cancelButton});
}

void TPisRec::fillKinds()
{
    // Reopened so that kinds added or removed elsewhere since the last open show up. The combo and
    // SL_K are filled in the same loop, so combo item i always has the key SL_K[i].
    DM->VidPis.close();
    DM->VidPis.open();
    kindCombo->clear();
    SL_K.clear();
    for (int r = 0; r < DM->VidPis.rowCount(); ++r) {
        kindCombo->addItem(DM->VidPis.value(r, "VID").toString());
        SL_K << DM->VidPis.value(r, "KOD").toInt();
    }
}

void TPisRec::NewTemplate()
{
    INS = true;
    m_kod = 0;
    fillKinds();
    // The first kind is chosen, or none (-1) when there are no kinds, and saveTemplate then
    // refuses the save.
    kindCombo->setCurrentIndex(kindCombo->count() > 0 ? 0 : -1);
    subjectEdit->clear();
    textEdit->clear();
    placeholderCombo->setCurrentIndex(0);
}

void TPisRec::LoadTemplate()
{
    INS = false;
    const DataSet &p = DM->Pis;
    m_kod = p.field("KOD").toInt();
    fillKinds();
    // A null KODVID gives -1. A key that is no longer among the kinds also gives -1 from indexOf,
    // so nothing is chosen and the save asks for a kind.
    kindCombo->setCurrentIndex(p.field("KODVID").isNull() ? -1 : SL_K.indexOf(p.field("KODVID").toInt()));
    subjectEdit->setText(p.field("TEMA").toString());
    textEdit->setPlainText(p.field("PISMO").toString());
    placeholderCombo->setCurrentIndex(0);
}

void TPisRec::insertPlaceholder()
{
    // An empty tag means the shown item has no placeholder, so nothing is inserted.
    const QString tag = letters::PlaceholderOf(placeholderCombo->currentText());
    if (tag.isEmpty())
        return;
    // Focus moves to the text first, so the operator can go on typing right after the inserted
    // tag.
    textEdit->setFocus();
    textEdit->insertPlainText(tag); // replaces the selection, or goes in at the caret
}

void TPisRec::saveTemplate()
{
    if (!Messages::CheckRight(Session::rights().LettersChange()))
        return;
    const QString bad = QStringLiteral("Введены неверные значения!");
    const int kind = kindCombo->currentIndex();
    // Covers both "no kind chosen" (-1) and an index with no key in SL_K.
    if (kind < 0 || kind >= SL_K.size()) {
        Messages::Error(bad + QStringLiteral("\nВыберите вид письма."));
        return;
    }
    const QString text = textEdit->toPlainText();
    // The length is counted in QString characters. For example, 3001 characters give "longer than
    // 3000 (now 3001)".
    if (text.size() > MaxText) {
        Messages::Error(bad + QStringLiteral("\nТекст письма длиннее %1 символов (сейчас %2).")
                                  .arg(MaxText)
                                  .arg(text.size()));
        return;
    }
    // Passes the dataset, the table name and the message shown when the row has vanished, then the
    // columns to write. KODVID gets the kind's key SL_K[kind].
    save({DM->Pis, QStringLiteral("PIS"),
          QStringLiteral("Шаблон удалён на другом рабочем месте. Изменения не сохранены.")},
         {{"KODVID", SL_K[kind]}, {"TEMA", subjectEdit->text()}, {"PISMO", text}});
}
