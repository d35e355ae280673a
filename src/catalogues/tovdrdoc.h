#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// "Документ": the title of one document for a goods item and the file it comes from. "Загрузить" needs both;
// the goods editor reads e1 and e2 when the dialog is accepted.
class TTovDrDoc : public QDialog {
    Q_OBJECT
public:
    explicit TTovDrDoc(QWidget *parent = nullptr);

    QLineEdit *e1;        // "Название документа"
    QLineEdit *e2;        // "Путь к файлу" (read-only, filled by "...")
    QPushButton *BitBtn1; // "..."
    QPushButton *BitBtn2; // "Загрузить"
    QPushButton *BitBtn3; // "Отмена"

    // Empties both fields.
    void Clear();

    void BitBtn1Click();
    void BitBtn2Click();
};
