#pragma once
#include <QDialog>

// "О программе": the name, the version and the program's web page.
class TfmAbout : public QDialog {
    Q_OBJECT
public:
    explicit TfmAbout(const QString &webPage, QWidget *parent = nullptr);
};
