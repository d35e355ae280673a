#include "data/dm.h"

#include "core/codes.h"
#include "core/money.h"
#include "data/kassalist.h"

#include <cstdio>

// What each dataset reads and writes: its select, its table, its key generator, the columns it writes and the
// computed fields the windows show.

namespace {

QVariant codeText(const DataSet &ds, int r, const char *field, QString (*fn)(int))
{
    const QVariant v = ds.physValue(r, QLatin1String(field));
    return v.isNull() ? QVariant(QString()) : QVariant(fn(v.toInt()));
}

QStringList cols(const char *list)
{
    return QString::fromLatin1(list).split(QLatin1Char(','), Qt::SkipEmptyParts);
}

// A dataset that writes one table: the table, its key generator (empty: the single row of a settings table, only
// modified), the columns it writes and its select.
void defineTable(DataSet &ds, const char *table, const char *generator, const char *columns, const QString &select)
{
    ds.SelectSQL = select;
    ds.Table = QLatin1String(table);
    if (*generator)
        ds.KeyGenerator = QLatin1String(generator);
    else
        ds.ModifyOnly = true;
    ds.WriteColumns = cols(columns);
}

// "Заказ №N от dd.MM.yyyy" of a cash row. Computed for every row of the cash list (200,000 rows over five years):
// no text conversions per row.
QVariant orderText(const DataSet &ds, int r)
{
    const QVariant num = ds.physValue(r, QStringLiteral("ZAKNUM"));
    if (num.isNull())
        return QVariant(QString());
    const QDate d = ds.physValue(r, QStringLiteral("ZAKDAT")).toDateTime().date();
    char date[16] = "";
    if (d.isValid())
        std::snprintf(date, sizeof date, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return QVariant(QStringLiteral("Заказ №") + num.toString() + QStringLiteral(" от ") + QLatin1String(date));
}

// The kind of a cash row as text.
QVariant cashKindText(const DataSet &ds, int r)
{
    static const QString texts[] = {codes::kassaTip(0), codes::kassaTip(1), codes::kassaTip(2)};
    const QVariant v = ds.physValue(r, QStringLiteral("TIP"));
    if (v.isNull())
        return QVariant(QString());
    const int tip = v.toInt();
    return QVariant(tip >= 0 && tip < 3 ? texts[tip] : codes::kassaTip(tip));
}

void addCashTexts(DataSet &ds)
{
    ds.addCalcField(QStringLiteral("Statia"), cashKindText);
    ds.addCalcField(QStringLiteral("Zakaz"), orderText);
}

const char *const KlientColumns = "KOD,NAME,MOBTEL,ADR,DOMTEL,RABTEL,EMAIL,PRIM,SKID,SKIDVAL,KARTA,BLACKLIST,"
                                  "DOCUMENT,SER,NOM,DAT,VYD,PROP,DENROZD,INN,FULLNAIM,KPP,URADR,OGRN,OKNOH,OKVD,OKPO,"
                                  "BIK,BANK,RASSCHET,KORSCHET,DIR,GLBUH,KODFIL";
const char *const TovColumns = "KOD,KODKAT,STRIHKOD,ART,NAZV,GOD,KODHRAN,CENCH,CEND,CENZ,CENP,RECZ_DOC,RECZ_SUM,"
                               "RECZ_SUMV,DOST,STRANA,PROIZV,CVET,RAZM,PRIM,KODFIL,COUNTTOVAR,RESERVCOUNT,PROCATCOUNT,"
                               "REMONTCOUNT,SPISANCOUNT,PRODANCOUNT";
const char *const UsrColumns = "KOD,FIO,LG,PS,ZZ,ZK,IO,OZ,OOV,ODT,OVU,OMZ,OS,ODR,OPT,OPU,SOS,SMH,SNS,SK,ST,SDU,SSP,"
                               "SP,NN,SKT,SKU";
const char *const KassaColumns = "KOD,KODZAK,KODKL,TIP,PR,NAL,DAT,SUMMA,PRIM";

} // namespace

void TDM::defineDatasets()
{
    defineCatalogues();
    defineOrders();
    defineCash();
    defineInformation();
}

void TDM::defineCatalogues()
{
    defineTable(Nastr, "NASTR", "", "KARTA,KARTAN,STRIH,STRIHN,NOMZAK,NDS,VALUTA,HOST,PORT,MLG,MPS,PERIODCHECK",
                "select * from NASTR where KOD=1");
    defineTable(MDat, "MDAT", "",
                "NAIM,URADR,TEL,FULLNAIM,FAKADR,INN,OKNOH,OKPO,FAKS,EMAIL,RASSCHET,BANK,KORSCHET,BIK,RUK,GLBUH,GOR,"
                "VLICE",
                "select * from MDAT where KOD=1");
    defineTable(Hran, "HRAN", "HRAN_ID", "KOD,NAZV,PRIM", "select * from HRAN order by NAZV");
    defineTable(Skid, "SKID", "SKID_ID", "KOD,OTS,DOS,PROC", "select * from SKID order by OTS,DOS,PROC");
    // A client without a card number is still listed: NULL counts as an empty text.
    defineTable(Klient, "KLIENT", "KLIENT_ID", KlientColumns,
                "select * from KLIENT where lower(NAME) like lower(cast(:NAME as varchar(120))) "
                "and lower(coalesce(KARTA,'')) like lower(cast(:KARTA as varchar(120))) order by NAME");
    defineTable(Filehran, "FILEHRAN", "FILEHRAN_ID", "KOD,NAZV,RAS,FIL", "select * from FILEHRAN where KOD=:KOD");
    defineTable(Kat, "KAT", "KAT_ID", "KOD,NAZV", "select * from KAT order by NAZV");
    defineTable(KatUsl, "KATUSL", "KATUSL_ID", "KOD,NAZV", "select * from KATUSL order by NAZV");

    // Names of the category and storage place, the state text and the free units come from the same select.
    defineTable(Tovar, "TOV", "TOV_ID", TovColumns, TovarSelect());
    Tovar.addCalcField("SOST", [](const DataSet &ds, int r) { return codeText(ds, r, "DOST", codes::tovDost); });
    defineTable(DopRas, "DOPRAS", "DOPRAS_ID", "KOD,DNOT,CENA,KODTOV",
                "select * from DOPRAS where KODTOV=:KODTOV order by DNOT");
    DopRas.NoModify = true;
    defineTable(DrDoc, "DRDOC", "DRDOC_ID", "KOD,KODTOV,KODFIL", "select * from DRDOC where KODTOV=:KODTOV");
    DrDoc.NoModify = true;
    DrDocHran.SelectSQL = "select * from FILEHRAN where KOD in (select KODFIL from DRDOC where KODTOV=:KODTOV)";

    // ALLKAT = 1: every service, also those whose category key is NULL or outside the 0..9999 range.
    defineTable(Usl, "USL", "USL_ID", "KOD,KODKAT,NAZV,CENA,OPIS",
                "select u.*, k.NAZV as KATNAZV from USL u left join KATUSL k on k.KOD=u.KODKAT "
                "where (cast(:ALLKAT as integer)=1 or (u.KODKAT>=:KK1 and u.KODKAT<=:KK2)) order by u.NAZV");
    defineTable(VidPis, "VIDPIS", "VIDPIS_ID", "KOD,VID", "select * from VIDPIS order by VID");
    defineTable(Pis, "PIS", "PIS_ID", "KOD,KODVID,TEMA,PISMO",
                "select p.*, v.VID as VIDPIS from PIS p left join VIDPIS v on v.KOD=p.KODVID "
                "where p.KODVID>=:KK1 and p.KODVID<=:KK2 order by p.TEMA");
    defineTable(Usr, "USR", "USR_ID", UsrColumns, "select * from USR order by FIO");
}

void TDM::defineOrders()
{
    // The orders list: one query gives every value the list shows, the client's name and phone included; the
    // colouring flags come from the open goods lines (DUETODAY, OVERDUE). See ZakazSelect for the filter.
    defineTable(Zakaz, "ZAKAZ", "ZAKAZ_ID",
                "KOD,NUM,TIP,ARCH,DAT,PEROT,PERDO,PERCH,PERDN,KLKOD,ZAL,ZALPRIM,ZALSUM,ZALDENSOST,ZALDOCSOST,SUMITOG,"
                "SUMOST",
                ZakazSelect(ZakazFilter{}));
    Zakaz.addCalcField("ZalDen",
                       [](const DataSet &ds, int r) { return codeText(ds, r, "ZALDENSOST", codes::zalSost); });
    Zakaz.addCalcField("ZalDoc",
                       [](const DataSet &ds, int r) { return codeText(ds, r, "ZALDOCSOST", codes::zalSost); });
    Zakaz.addCalcField("ZalDocPodr", [](const DataSet &ds, int r) {
        return QVariant(ds.physValue(r, "ZAL").toString() + QLatin1Char(' ') + ds.physValue(r, "ZALPRIM").toString());
    });
    Zakaz.addCalcField("DUETODAY", [this](const DataSet &ds, int r) {
        return QVariant(ZakazFlags(ds.physValue(r, "OPENPERDO"), ds.physValue(r, "DUEPERDO")) & 1);
    });
    Zakaz.addCalcField("OVERDUE", [this](const DataSet &ds, int r) {
        return QVariant((ZakazFlags(ds.physValue(r, "OPENPERDO"), ds.physValue(r, "DUEPERDO")) & 2) >> 1);
    });
    Zakaz.BeforeOpen = [this] {
        SetZakazClock();
        Zakaz.setParam(QStringLiteral("DAY0"), m_dayStart);
    };
    // A changed order shows in the list (the main window reads it again).
    Zakaz.AfterPost = Zakaz.AfterDelete = [this] {
        if (ZakazReload)
            ZakazReload();
    };

    defineTable(ZakTov, "ZAKTOV", "ZAKTOV_ID",
                "KOD,KODZAK,KODTOV,TIP,PEROT,PERDO,PERCH,PERDN,SUMPROK,SKID,SUMITOG,ZAKCOUNT",
                "select b.*, a.CENP, a.NAZV as TOVNAME from ZAKTOV b left join TOV a on a.KOD=b.KODTOV "
                "where b.KODZAK=:KODZAK order by b.KOD");
    ZakTov.addCalcField("Stat", [](const DataSet &ds, int r) { return codeText(ds, r, "TIP", codes::zakTovTip); });
    defineTable(ZakUsl, "ZAKUSL", "ZAKUSL_ID", "KOD,KODZAK,KODUSL,DAT,SUMUSL,SKID,SUMITOG,PRIM,CENA,KOL",
                "select b.*, u.NAZV as USLNAZV from ZAKUSL b left join USL u on u.KOD=b.KODUSL "
                "where b.KODZAK=:KODZAK order by b.KOD");
}

void TDM::defineCash()
{
    // The cash tab reads the same query a page at a time (kassalist::query).
    const KeysetQuery cash = kassalist::query(KassaFilter{});
    defineTable(Kassa, "KASSA", "KASSA_ID", KassaColumns,
                QStringLiteral("select %1 from %2 where %3 order by kas.DAT desc, kas.KOD desc")
                    .arg(cash.columns, cash.from, cash.where));
    addCashTexts(Kassa);
    // The totals of the rows just read, summed in kopecks: they describe exactly the rows read and cost no second
    // query. The cash tab reads its own totals in the background; a write is not followed by a sum of the whole
    // period on the window's thread.
    Kassa.AfterOpen = [this] {
        const int nal = Kassa.fieldIndex(QStringLiteral("NAL"));
        const int summa = Kassa.fieldIndex(QStringLiteral("SUMMA"));
        money::Sum nalIn, beznalIn, nalOut, beznalOut;
        for (int r = 0; r < Kassa.rowCount(); ++r) {
            const double v = Kassa.physValue(r, summa).toDouble();
            const bool cash = Kassa.physValue(r, nal).toInt() == 1;
            (v >= 0 ? (cash ? nalIn : beznalIn) : (cash ? nalOut : beznalOut)).add(v);
        }
        m_totals = {nalIn.value(), beznalIn.value(), nalOut.value(), beznalOut.value()};
        emit KassaTotalsChanged();
    };

    defineTable(KasZak, "KASSA", "KASSA_ID", KassaColumns,
                "select kas.*, z.NUM as ZAKNUM, z.DAT as ZAKDAT, kl.NAME as KLNTNAME "
                "from KASSA kas left join KLIENT kl on kl.KOD=kas.KODKL left join ZAKAZ z on z.KOD=kas.KODZAK "
                "where kas.KODZAK=:KODZAK order by kas.DAT desc, kas.KOD desc");
    addCashTexts(KasZak);
}

void TDM::defineInformation()
{
    ZakPoTov.SelectSQL = "select t.PEROT, t.PERDO, t.TIP, z.NUM, z.DAT, k.NAME from ZAKTOV t, ZAKAZ z, KLIENT k "
                         "where t.KODTOV=:KODTOV and z.KOD=t.KODZAK and k.KOD=z.KLKOD order by t.PEROT desc";
    ZakPoTov.addCalcField("Komment", [](const DataSet &ds, int r) {
        return QVariant(ds.physValue(r, "TIP").toInt() == 1 ? QStringLiteral("Зарезервирован") : QString());
    });
    ZakPoKlnt.SelectSQL = "select t.PEROT, t.PERDO, z.NUM, z.DAT, tov.NAZV, tov.ART from ZAKTOV t, ZAKAZ z, TOV tov "
                          "where z.KLKOD=:KLKOD and t.KODZAK=z.KOD and tov.KOD=t.KODTOV order by z.NUM desc";
    KasPoKlnt.SelectSQL = "select kas.*, z.NUM as ZAKNUM, z.DAT as ZAKDAT from KASSA kas "
                          "left join ZAKAZ z on z.KOD=kas.KODZAK where kas.KODKL=:KODKL "
                          "order by kas.DAT desc, kas.KOD desc";
    addCashTexts(KasPoKlnt);
    ZakKlntZal.SelectSQL = "select * from ZAKAZ where KLKOD=:KLKOD and ZALDOCSOST=1";
}
