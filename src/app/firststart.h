#pragma once
#include "data/newshop.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The first start of a data folder that holds no shop: the operator chooses a new empty shop, the demo shop or a
// database on a server, and may name another data folder (a folder several users of this computer share).
class TFirstStart : public QDialog {
    Q_OBJECT
public:
    explicit TFirstStart(const QString &dataDir, QWidget *parent = nullptr);

    QString dataDir() const;
    newshop::Choice choice() const;

    QLineEdit *dataDirEdit;
    QRadioButton *emptyShopButton; // "Новый пустой магазин"
    QRadioButton *demoShopButton;  // "Демонстрационный магазин"
    QRadioButton *serverButton;    // "База на сервере"
    QLineEdit *serverHostEdit;
    QLineEdit *serverPathEdit;
    QPushButton *startButton; // "Начать"
    QPushButton *quitButton;  // "Выход"

private:
    void showServerFields();
    void start();
};

namespace firststart {

// How the program was asked to start.
struct Request {
    QString commandLineDir;                                   // --data DIR
    std::optional<newshop::Choice::Kind> shopWithoutAsking; // --create-shop empty|demo
    bool mayAsk = true;                                       // false: no window may open (--check)
};

// The data folder to run on, made ready: a shop in it (asked for on a first start), Export/ and Tmp/, the shop's
// own copy of the shipped templates. Empty when the program must end: the operator left the first start, or
// something could not be made (a message has been shown).
QString openDataFolder(const Request &request);

} // namespace firststart
