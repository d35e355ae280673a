#pragma once
#include "core/rights.h"

#include <QString>

// The working session of this program: who is logged in, with which rights, and the program's folder. Login
// fills it, every window reads it, so a window needs neither the main window nor the login window to check a
// right. Tests set the rights directly.
namespace Session {

struct User {
    int kod = 0;     // USR.KOD; 0 when nobody is logged in
    QString fio;     // USR.FIO
    QString login;   // USR.LG
};

const User &user();
const TPRAVA &rights();
// The user and rights of a successful login; clear() forgets both (nobody logged in, every right "Запрещён").
void logIn(const User &user, const TPRAVA &rights);
void setRights(const TPRAVA &rights);
// One right by its USR column name ("SK", "ST" ...); unknown names are ignored.
void setRight(const QString &field, int level);
void clear();

// The program's folder with a trailing "/" (TrueCurrentDir): Connection, Resources/, Export/ and Tmp/ are here.
QString programDir();
void setProgramDir(const QString &dir);

} // namespace Session
