/*
 * A widget holds a read-only table of an order's sent letters and a hidden error label. load
 * clears both and reads the letters. It then either fills one row per letter or shows the database
 * error in the label in place of the rows.
 */
#include "orders/sentletterview.h"

#include "data/dberror.h"
#include "data/sentletters.h"
#include "ui/widgets.h"

#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

TSentLetterView::TSentLetterView(QWidget *parent) : QWidget(parent)
{
    // The five columns match the five cells that load builds for each letter.
    lettersGrid = new QTableWidget(0, 5, this);
    lettersGrid->setHorizontalHeaderLabels({QStringLiteral("Дата"), QStringLiteral("E-mail"),
                                            QStringLiteral("Документы"), QStringLiteral("Состояние"),
                                            QStringLiteral("Отправил")});
    lettersGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lettersGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    lettersGrid->verticalHeader()->hide();
    lettersGrid->horizontalHeader()->setStretchLastSection(true);
    ui::setAccessible(lettersGrid, QStringLiteral("Письма клиенту"));
    errorLabel = new QLabel(this);
    errorLabel->setWordWrap(true);
    errorLabel->hide();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lettersGrid);
    layout->addWidget(errorLabel);
}

void TSentLetterView::load(int kodZak)
{
    // Rows and the error are reset first, so a reload never leaves an old list or an old error
    // visible.
    lettersGrid->setRowCount(0);
    errorLabel->hide();
    QVector<sentletters::SentLetter> letters;
    try {
        letters = sentletters::lettersOf(kodZak);
    } catch (const DbError &e) {
        errorLabel->setText(QStringLiteral("Письма не прочитаны: ") + e.text());
        // The accessible name is set to the error text so assistive tools announce it.
        ui::setAccessible(errorLabel, errorLabel->text());
        errorLabel->show();
        return;
    }
    lettersGrid->setRowCount(int(letters.size()));
    for (int r = 0; r < letters.size(); ++r) {
        const sentletters::SentLetter &l = letters[r];
        // A letter still in the Sending state shows an explanation in place of its raw state;
        // every other state is shown as stored.
        const QString state = l.sost == sentletters::Sending ? QStringLiteral("Возможно, отправлено (результат не записан)")
                                                             : l.sost;
        // The date is shown as day.month.year hours:minutes, and the documents are joined with
        // commas.
        const QStringList cells{l.dat.toString(QStringLiteral("dd.MM.yyyy hh:mm")), l.email,
                                l.documents.join(QStringLiteral(", ")), state, l.user};
        for (int c = 0; c < cells.size(); ++c)
            lettersGrid->setItem(r, c, new QTableWidgetItem(cells[c]));
    }
    lettersGrid->resizeColumnsToContents();
}
