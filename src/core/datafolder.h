#pragma once
#include <QString>

// The shop's data folder: Connection, VSet, VSetLang, velmora.conf, the database, Export/, Tmp/, mail.key, Backup/
// and the shop's own templates (Resources/). Installed, it is the user's own folder or one the operator names, so
// the program's files and the shop's data stay apart; a folder beside the executable that holds a Connection (a
// build folder, a copied program folder) stays the data folder, as it always was.
namespace datafolder {

enum class Source { CommandLine, BesideProgram, Remembered, Default };

struct Location {
    QString dir; // with a trailing "/"
    Source source = Source::Default;
};

// The folder as an absolute, clean path with a trailing "/" (empty stays empty).
QString normalized(const QString &dir);

// The first that applies: the folder named on the command line; the executable's folder when it holds a Connection;
// the folder remembered for this user; the default folder.
Location resolve(const QString &commandLineDir, const QString &programDir, const QString &rememberedDir,
                 const QString &defaultDir);

// The user's own data folder (~/.local/share/velmora).
QString defaultDir();
// The data folder this user chose at a first start (empty when none), and remembering one.
QString rememberedDir();
void remember(const QString &dir);

// True when the folder holds a shop: its Connection, or a local database without one.
bool holdsShop(const QString &dir);

// The templates shipped with the program: Resources/ beside the executable (a build folder), else
// ../share/velmora/Resources (installed under /usr). Empty when there are none.
QString shippedTemplates(const QString &programDir);

// Makes the folder and its Export/ and Tmp/, and copies the shipped templates into Resources/ when the folder has
// none yet: the shop edits its own copies, and a newer program never overwrites them. The copy is made under a
// temporary name and renamed when complete. False with the reason when something could not be made.
bool prepare(const QString &dir, const QString &shippedTemplatesDir, QString *error);

} // namespace datafolder
