#pragma once
#include <QApplication>

// The program's application object. An exception that escapes an event handler (a button's slot, a timer, a
// menu item) is shown through Messages and the program keeps running, instead of ending at once with the
// operator's unsaved work. A unit of work that was open rolls back as the exception leaves it.
class Application : public QApplication {
public:
    Application(int &argc, char **argv) : QApplication(argc, argv) {}
    bool notify(QObject *receiver, QEvent *event) override;
};
