#pragma once
#include <QWidget>

class QLabel;
class QTableWidget;

// The letters sent to the client about one order with its documents, newest first: when, to which address, the
// documents, and whether the server accepted the letter (a letter still "Отправляется" may have gone out).
class TSentLetterView : public QWidget {
    Q_OBJECT
public:
    explicit TSentLetterView(QWidget *parent = nullptr);

    // Reads the order's letters; a database error is shown in the view instead of the list.
    void load(int kodZak);

    QTableWidget *lettersGrid; // "Дата", "E-mail", "Документы", "Состояние", "Отправил"
    QLabel *errorLabel;
};
