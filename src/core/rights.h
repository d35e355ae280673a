#pragma once
#include <QString>
#include <QStringList>

// The 22 rights of the logged-in user, named after the USR columns they are loaded from.
// Values: 0 "Запрещён", 1 "Просмотр", 2 "Изменение"; for ZZ 0 is view and 1 is change.
struct TPRAVA {
    int ZZ = 0, ZK = 0, IO = 0, OZ = 0, OOV = 0, ODT = 0, OVU = 0, OMZ = 0, ODR = 0, OPT = 0, OPU = 0;
    int SOS = 0, SMH = 0, SNS = 0, SK = 0, ST = 0, SDU = 0, SSP = 0, SP = 0, NN = 0, SKT = 0, SKU = 0;

    // The field names in order, as the USR columns.
    static const QStringList &fieldNames();
    int *field(const QString &name);
    int value(const QString &name) const;

    // One function per check made by an operation. "Change" is at least 2 ("Изменение"), except the
    // orders right, where 1 is change; "View" is any right but "Запрещён".
    bool OrdersChange() const { return ZZ >= 1; }       // new/delete/archive order, order and line "Принять"
    bool CashChange() const { return ZK >= 2; }         // cash tab add, edit, delete
    bool CashTabVisible() const { return ZK != 0; }
    bool ClientsChange() const { return SK >= 2; }
    bool ClientsView() const { return SK >= 1; }
    bool GoodsChange() const { return ST >= 2; }
    bool GoodsView() const { return ST >= 1; }
    bool ServicesChange() const { return SDU >= 2; }
    bool ServicesView() const { return SDU >= 1; }
    bool GoodsCategoriesChange() const { return SKT >= 2; }
    bool GoodsCategoriesView() const { return SKT >= 1; }
    bool ServiceCategoriesChange() const { return SKU >= 2; }
    bool StoragePlacesChange() const { return SMH >= 2; }
    bool StoragePlacesView() const { return SMH >= 1; }
    bool DiscountsChange() const { return SNS >= 2; }
    bool LettersChange() const { return SSP >= 2; }
    bool UsersChange() const { return SP >= 2; }
    bool CompanyChange() const { return SOS >= 2; }
    bool SettingsChange() const { return NN >= 2; }
    // A menu item is enabled when its right is not 0.
    static bool MenuEnabled(int right) { return right != 0; }
};

// The message every refused operation shows.
QString RightsRefusedText();
