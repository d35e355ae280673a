#pragma once
#include <QVector>
#include <optional>

class TDM;

// Accumulative discounts: a client whose KLIENT.SKID is 1 gets the percent of the SKID tier that holds the total the
// client has paid for orders; a client with a fixed discount (SKID 0) keeps the percent typed into the client card.
namespace skidka {

// One row of SKID: the paid total from OTS (inclusive) up to DOS (exclusive) gives PROC percent.
struct Tier {
    double OTS = 0;
    double DOS = 0;
    double PROC = 0;
};

// The PROC of the first tier, in the order given (OTS, DOS, PROC as DM->Skid reads them), with OTS <= paid < DOS,
// compared in kopecks; 0 when no tier holds the total (no tiers, a gap, a total below or above them all).
double tierPercent(double paid, const QVector<Tier> &tiers);

// The tiers in the order OTS, DOS, PROC. Throws DbError.
QVector<Tier> readTiers(TDM &dm);

// The client's paid total: the order payments (KASSA.TIP 1, refunds negative) of the client, in kopecks; deposits
// do not count. Throws DbError.
double paidTotal(int klKod, TDM &dm);

// SkidRefresh: recomputes KLIENT.SKIDVAL of an accumulative client from the paid total and the tiers, as one unit
// (or inside the caller's unit): locks the client row first, reads the payments and the tiers, writes the percent
// when it changed. Answers the client's percent; nothing when the client does not exist or has a fixed discount,
// whose SKIDVAL is left as it is. Throws DbError.
std::optional<double> SkidRefresh(int klKod, TDM &dm);
std::optional<double> SkidRefresh(int klKod);

} // namespace skidka
