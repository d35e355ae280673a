#pragma once
#include <QDialog>

class QLineEdit;
class QPushButton;

// "Документ": the title of one document for a goods item and the file it comes from. "Загрузить" needs both;
// the goods editor reads titleEdit and pathEdit when the dialog is accepted.
class TTovDrDoc : public QDialog {
    Q_OBJECT
public:
    explicit TTovDrDoc(QWidget *parent = nullptr);

    QLineEdit *titleEdit;          // "Название документа"
    QLineEdit *pathEdit;           // "Путь к файлу" (read-only, filled by "...")
    QPushButton *chooseFileButton; // "..."
    QPushButton *loadButton;       // "Загрузить"
    QPushButton *cancelButton;     // "Отмена"

    // Empties both fields.
    void Clear();

    // "...": the file dialog; the chosen path goes into pathEdit.
    void chooseFile();
    // "Загрузить": accepts the dialog when both fields are filled.
    void loadDocument();
};
