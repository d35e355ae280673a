/*
 * Maps a USR column name to the TPRAVA field at the same position in a fixed name list, so a right
 * can be read or set by name; an unknown name finds no field.
 */
#include "core/rights.h"

const QStringList &TPRAVA::fieldNames()
{
    static const QStringList names = {"ZZ", "ZK", "IO", "OZ", "OOV", "ODT", "OVU", "OMZ", "ODR", "OPT", "OPU",
                                      "SOS", "SMH", "SNS", "SK", "ST", "SDU", "SSP", "SP", "NN", "SKT", "SKU"};
    return names;
}

int *TPRAVA::field(const QString &n)
{
    // Must list the fields in fieldNames' order, because the index found there picks the pointer
    // here.
    int *const all[] = {&ZZ, &ZK, &IO, &OZ, &OOV, &ODT, &OVU, &OMZ, &ODR, &OPT, &OPU,
                        &SOS, &SMH, &SNS, &SK, &ST, &SDU, &SSP, &SP, &NN, &SKT, &SKU};
    const int i = fieldNames().indexOf(n);
    return i < 0 ? nullptr : all[i];
}

int TPRAVA::value(const QString &n) const
{
    int *p = const_cast<TPRAVA *>(this)->field(n);
    return p ? *p : 0;
}

QString RightsRefusedText()
{
    return QStringLiteral("Недостаточно прав для совершения данной операции!");
}
