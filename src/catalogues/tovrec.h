#pragma once
#include <QDialog>

// The goods editor "Товар": one goods item with its prices, stock counters, extra day prices, documents and
// photo; saving is one transaction.
class TTovRec : public QDialog {

public:
    explicit TTovRec(QWidget *parent = nullptr);

    // Opens the editor on the goods item kod, or on a new item when kod is 0, and shows it modally.
    // Returns the key of the saved item, or 0 when nothing was saved.
    static int Execute(QWidget *parent, int kod);
};
