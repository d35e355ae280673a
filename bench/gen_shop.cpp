// velmora-gen-shop: creates a large shop database for the benchmarks: clients, goods, services, five years of
// orders with goods and service lines, payments and deposits. The random choices come from a fixed seed, the
// dates are placed around today, so every run on the same day gives the same rows.
#include "core/config.h"
#include "data/dm.h"
#include "data/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <ibase.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time since t0, in seconds as a double. Used only for the progress lines that each
// phase prints.
double secondsSince(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// A small generator of our own (splitmix64): the standard distributions differ between library versions, this
// one gives the same sequence everywhere.
class Rng {
public:
    // The seed is the whole state, so two generators built with the same seed give the same
    // sequence of draws.
    explicit Rng(uint64_t seed) : m_s(seed) {}
    // Each draw adds a fixed odd increment to the state, which wraps modulo 2^64 as unsigned
    // arithmetic does. It then mixes the bits with two xor-shift-and-multiply steps and a final
    // xor-shift, so neighbouring states give unrelated outputs.
    uint64_t next()
    {
        uint64_t z = (m_s += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Inclusive on both ends: hi-lo+1 values are possible. For example, range(1, 3) takes
    // next()%3, which is 0..2, and adds 1. Every draw consumes exactly one next().
    int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint64_t>(hi - lo + 1)); } // lo..hi
    // The top 53 bits of a draw are divided by 2^53. The result is therefore a multiple of 2^-53,
    // each such value is exactly representable in a double, and 1.0 itself can never be returned.
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }               // [0, 1)
    // True with probability p: chance(0) is never true, and chance(1) is always true because
    // unit() stays below 1.
    bool chance(double p) { return unit() < p; }
    // A uniform element of a built-in array, whose size N comes from its type. A braced list works
    // too, so repeated entries weight the choice: pick({1, 1, 2}) gives 1 twice as often as 2.
    template <class T, size_t N> const T &pick(const T (&a)[N]) { return a[next() % N]; }

private:
    // The only state; each next() moves it by one step.
    uint64_t m_s;
};

// Adds the given label (a table name or a step) to the driver's error text. It never returns, so
// callers need no value after the call.
[[noreturn]] void failQuery(const QSqlQuery &q, const char *what)
{
    throw DbError(QStringLiteral("%1: %2").arg(QLatin1String(what), DbErrorText(q.lastError())));
}

// A prepared insert with positional parameters, run once per row inside the caller's transaction.
class Inserter {
public:
    // The column count is the number of commas plus one, and that many positional marks are
    // prepared once on the connection. For example, "KOD,NAZV" has one comma, which gives insert
    // into KAT (KOD,NAZV) values (?,?). A failed prepare throws before any row is written.
    Inserter(TDM &dm, const char *table, const char *columns) : m_q(dm.DB()), m_table(table)
    {
        const int n = static_cast<int>(QString::fromLatin1(columns).count(QLatin1Char(','))) + 1;
        QStringList marks;
        for (int i = 0; i < n; ++i)
            marks << QStringLiteral("?");
        // Inserts return no rows, so the query is made forward-only before it is prepared.
        m_q.setForwardOnly(true);
        if (!m_q.prepare(QStringLiteral("insert into %1 (%2) values (%3)")
                             .arg(QLatin1String(table), QLatin1String(columns), marks.join(QLatin1Char(',')))))
            failQuery(m_q, table);
    }
    // Values are bound by position, in list order, so each call must give them in the same order
    // as the column list passed to the constructor.
    void row(std::initializer_list<QVariant> values)
    {
        int i = 0;
        for (const QVariant &v : values)
            m_q.bindValue(i++, v);
        // A failed insert throws with the table name. The caller's commit after its loop is then
        // never reached.
        if (!m_q.exec())
            failQuery(m_q, m_table);
        ++m_rows;
    }
    int rows() const { return m_rows; }

private:
    QSqlQuery m_q;
    // Kept as a raw pointer for error messages; every caller here passes a string literal, which
    // outlives the inserter.
    const char *m_table;
    // Counts successful executions only.
    int m_rows = 0;
};

// Keys are taken from each generator in one step: the current value is read before the rows are written and the
// generator is advanced past the last key used afterwards.
int currentGen(TDM &dm, const char *gen)
{
    // GEN_ID with an increment of 0 reads a Firebird generator without moving it. The value is
    // taken as an int, like the keys built from it.
    return dm.scalar(QStringLiteral("select GEN_ID(%1, 0) from RDB$DATABASE").arg(QLatin1String(gen))).toInt();
}
// Moves the generator by N in one statement and ignores the returned value. main calls it once per
// generator at the end, with the number of keys written, so a generator read as base B ends at
// B+N, the last key used.
void advanceGen(TDM &dm, const char *gen, int by)
{
    dm.scalar(QStringLiteral("select GEN_ID(%1, cast(:N as bigint)) from RDB$DATABASE").arg(QLatin1String(gen)),
              {{"N", by}});
}

// Forced writes (every page written through to the disk at once) are switched off while the database is filled
// and on again at the end, as a new database has them. The flag lives in the database header and is changed by
// attaching with isc_dpb_force_write.
void setForcedWrites(const QString &path, const QString &user, const QString &password, bool on)
{
    // A parameter block is a version byte followed by tag, length, value entries. The length is
    // stored in one byte, so each value must stay under 256 bytes.
    QByteArray dpb(1, char(isc_dpb_version1));
    const auto add = [&dpb](char tag, const QByteArray &v) {
        dpb.append(tag);
        dpb.append(char(v.size()));
        dpb.append(v);
    };
    add(isc_dpb_user_name, user.toUtf8());
    add(isc_dpb_password, password.toUtf8());
    // The value is a single byte: 1 switches forced writes on, 0 switches them off.
    add(isc_dpb_force_write, QByteArray(1, on ? 1 : 0));
    // The C API takes the file name in the local 8-bit encoding.
    const QByteArray name = path.toLocal8Bit();
    // The status vector starts zeroed, and the handle must be 0 before an attach.
    ISC_STATUS_ARRAY status{};
    isc_db_handle db = 0;
    // The attach itself applies the flag carried in the parameter block; nothing else is done on
    // this connection. A nonzero return means the attach failed.
    if (isc_attach_database(status, 0, name.constData(), &db, static_cast<short>(dpb.size()), dpb.constData())) {
        char buf[512];
        QString text;
        const ISC_STATUS *pv = status;
        // fb_interpret writes one message per call and moves pv on to the next one. The messages
        // are joined with spaces into one error text.
        while (fb_interpret(buf, sizeof buf, &pv))
            text += QString::fromLocal8Bit(buf) + QLatin1Char(' ');
        throw DbError(QStringLiteral("cannot set forced writes on %1: %2").arg(path, text.trimmed()));
    }
    // Detached at once: the flag was already changed by the attach.
    isc_detach_database(status, &db);
}

// Rounds half away from zero to two decimals. For example, 123.456 becomes 12345.6, which rounds
// to 12346 and gives 123.46.
double round2(double v) { return std::round(v * 100.0) / 100.0; }

// ---- name lists ----

const char *const kSurnames[] = {
    "Иванов", "Смирнов", "Кузнецов", "Попов", "Васильев", "Петров", "Соколов", "Михайлов", "Новиков", "Фёдоров",
    "Морозов", "Волков", "Алексеев", "Лебедев", "Семёнов", "Егоров", "Павлов", "Козлов", "Степанов", "Николаев",
    "Орлов", "Андреев", "Макаров", "Никитин", "Захаров", "Зайцев", "Соловьёв", "Борисов", "Яковлев", "Григорьев",
    "Романов", "Воробьёв", "Сергеев", "Кузьмин", "Фролов", "Александров", "Дмитриев", "Королёв", "Гусев", "Киселёв",
    "Ильин", "Максимов", "Поляков", "Сорокин", "Виноградов", "Ковалёв", "Белов", "Медведев", "Антонов", "Тарасов",
    "Жуков", "Баранов", "Филиппов", "Комаров", "Давыдов", "Беляев", "Герасимов", "Богданов", "Осипов", "Сидоров",
    "Матвеев", "Титов", "Марков", "Миронов", "Крылов", "Куликов", "Карпов", "Власов", "Мельников", "Денисов",
    "Гаврилов", "Тихонов", "Казаков", "Афанасьев", "Данилов", "Савельев", "Тимофеев", "Фомин", "Чернов", "Абрамов"};
// These surnames take a different female form at the name step: the last two letters are dropped
// and "ая" is added, so "Троицкий" becomes "Троицкая".
const char *const kSkySurnames[] = {"Ковальский", "Вишневский", "Покровский", "Успенский", "Троицкий",
                                    "Преображенский", "Рождественский", "Знаменский"};
const char *const kMaleNames[] = {"Александр", "Алексей", "Андрей", "Антон", "Артём", "Борис", "Вадим", "Валерий",
                                  "Василий", "Виктор", "Владимир", "Дмитрий", "Евгений", "Егор", "Иван", "Игорь",
                                  "Илья", "Кирилл", "Константин", "Максим", "Михаил", "Никита", "Николай", "Олег",
                                  "Павел", "Роман", "Сергей", "Степан", "Юрий", "Ярослав"};
const char *const kFemaleNames[] = {"Александра", "Алина", "Анастасия", "Анна", "Валентина", "Валерия", "Вера",
                                    "Виктория", "Галина", "Дарья", "Екатерина", "Елена", "Елизавета", "Ирина",
                                    "Ксения", "Лариса", "Любовь", "Людмила", "Марина", "Мария", "Надежда",
                                    "Наталья", "Нина", "Ольга", "Полина", "Светлана", "Софья", "Татьяна", "Юлия",
                                    "Яна"};
// A patronymic is a stem plus "на" or "ич", so "Петров" gives "Петровна" or "Петрович".
const char *const kPatronymicStems[] = {"Александров", "Алексеев", "Андреев", "Борисов", "Васильев", "Викторов",
                                        "Владимиров", "Дмитриев", "Евгеньев", "Иванов", "Игорев", "Константинов",
                                        "Михайлов", "Николаев", "Олегов", "Павлов", "Петров", "Сергеев", "Юрьев"};
const char *const kOrgWords[] = {"Горизонт", "Вершина", "Альфа-Тур", "Снежинка", "Северный ветер", "Парус",
                                 "Праздник", "Экспедиция", "Уральские зори", "Маяк", "Радуга", "Спорт-Лайн"};
const char *const kStreets[] = {"ул. Ленина", "ул. Малышева", "ул. Мира", "пр. Космонавтов", "ул. Вайнера",
                                "ул. 8 Марта", "ул. Луначарского", "ул. Белинского", "ул. Сурикова", "пр. Ленина"};
const char *const kCities[] = {"г. Екатеринбург", "г. Берёзовский", "г. Верхняя Пышма", "г. Арамиль",
                               "г. Первоуральск"};

// Categories: base names of their goods; the last three are sold rather than hired.
struct Category {
    const char *nazv;
    // Exactly four base names per category; the goods step picks one with next() % 4, so this size
    // and that 4 must agree.
    const char *goods[4];
};
const Category kCategories[] = {
    {"Велосипеды горные", {"Велосипед горный", "Велосипед MTB", "Велосипед двухподвес", "Велосипед хардтейл"}},
    {"Велосипеды городские", {"Велосипед городской", "Велосипед складной", "Велосипед круизер", "Велосипед гибрид"}},
    {"Велосипеды детские", {"Велосипед детский", "Беговел", "Велосипед подростковый", "Трёхколёсный велосипед"}},
    {"Электровелосипеды", {"Электровелосипед", "Электросамокат", "Моноколесо", "Гироскутер"}},
    {"Лыжи беговые", {"Лыжи беговые", "Лыжи классические", "Лыжи коньковые", "Комплект беговых лыж"}},
    {"Лыжи горные", {"Лыжи горные", "Лыжи карвинговые", "Лыжи фрирайд", "Комплект горных лыж"}},
    {"Сноуборды", {"Сноуборд", "Сноуборд детский", "Сплитборд", "Комплект сноуборда"}},
    {"Ботинки лыжные", {"Ботинки лыжные", "Ботинки горнолыжные", "Ботинки для сноуборда", "Ботинки детские"}},
    {"Коньки", {"Коньки хоккейные", "Коньки фигурные", "Коньки прогулочные", "Коньки детские"}},
    {"Палатки", {"Палатка двухместная", "Палатка трёхместная", "Палатка четырёхместная", "Шатёр"}},
    {"Спальные мешки", {"Спальный мешок", "Спальник-одеяло", "Спальник-кокон", "Вкладыш в спальник"}},
    {"Рюкзаки", {"Рюкзак туристический", "Рюкзак штурмовой", "Рюкзак детский", "Гермомешок"}},
    {"Туристическая мебель", {"Стол складной", "Стул складной", "Кресло кемпинговое", "Коврик туристический"}},
    {"Туристическая посуда", {"Котелок", "Набор посуды", "Горелка газовая", "Термос"}},
    {"Лодки и байдарки", {"Лодка надувная", "Байдарка", "Каяк", "Катамаран"}},
    {"Вёсла и жилеты", {"Весло", "Жилет спасательный", "Насос для лодки", "Гидромешок"}},
    {"Рыбалка", {"Удочка", "Спиннинг", "Эхолот", "Палатка для зимней рыбалки"}},
    {"Самокаты", {"Самокат", "Самокат трюковый", "Самокат детский", "Кикборд"}},
    {"Ролики и скейты", {"Ролики", "Скейтборд", "Лонгборд", "Защита комплект"}},
    {"Тренажёры", {"Велотренажёр", "Беговая дорожка", "Эллипсоид", "Гребной тренажёр"}},
    {"Костюмы карнавальные", {"Костюм Деда Мороза", "Костюм Снегурочки", "Костюм пирата", "Костюм супергероя"}},
    {"Костюмы детские", {"Костюм зайчика", "Костюм снежинки", "Костюм мушкетёра", "Костюм принцессы"}},
    {"Вечерние платья", {"Платье вечернее", "Платье коктейльное", "Платье выпускное", "Платье свадебное"}},
    {"Мужские костюмы", {"Смокинг", "Костюм классический", "Фрак", "Жилет"}},
    {"Фототехника", {"Фотоаппарат", "Объектив", "Штатив", "Вспышка"}},
    {"Звук и свет", {"Колонка акустическая", "Микрофон", "Прожектор", "Световая голова"}},
    {"Детские товары", {"Коляска прогулочная", "Автокресло", "Манеж", "Санки-коляска"}},
    {"Расходные материалы", {"Мазь лыжная", "Камера велосипедная", "Газовый баллон", "Смазка цепи"}},
    {"Аксессуары", {"Перчатки", "Шапка", "Очки горнолыжные", "Бафф"}},
    {"Сувениры", {"Магнит", "Кружка", "Футболка", "Значок"}},
};
// Thirty categories in all. The goods step assigns them round-robin, and their key is katBase+1
// plus the index.
constexpr int kCategoryCount = static_cast<int>(std::size(kCategories));
// With thirty categories, the goods of indexes 27..29 are marked for sale; all the others are
// hired out.
constexpr int kSaleCategories = 3; // the last three

const char *const kBrands[] = {"Stels", "Forward", "Author", "Merida", "Fischer", "Atomic", "Burton", "Salomon",
                               "Tramp", "Nova Tour", "Red Fox", "Alpika", "Bask", "Outventure", "Nordway", "Trek"};
const char *const kColours[] = {"чёрный", "белый", "красный", "синий", "зелёный", "серый", "жёлтый", "оранжевый"};
const char *const kSizes[] = {"XS", "S", "M", "L", "XL", "XXL", "42", "44", "46", "48", "50", "52"};
const char *const kCountries[] = {"Россия", "Китай", "Германия", "Австрия", "Франция", "Италия", "США", "Тайвань"};

// Ten storage places with keys hranBase+1..hranBase+10; each goods item gets one of them at
// random.
const char *const kStorage[] = {"Склад №1", "Склад №2", "Торговый зал", "Мастерская", "Витрина", "Подвал",
                                "Склад сезонный", "Прокатный пункт", "Пункт выдачи", "Контейнер"};

struct ServiceCategory {
    const char *nazv;
    struct S {
        const char *nazv;
        // Exactly five services per category. With four categories this gives twenty services,
        // keyed in sequence from uslBase+1.
        double cena;
    } usl[5];
};
const ServiceCategory kServiceCategories[] = {
    {"Доставка", {{"Доставка по городу", 500}, {"Доставка за город", 1200}, {"Срочная доставка", 900},
                  {"Вывоз после проката", 500}, {"Подъём на этаж", 200}}},
    {"Обслуживание", {{"Настройка велосипеда", 300}, {"Заточка канта", 450}, {"Парафинирование", 600},
                      {"Ремонт камеры", 250}, {"Регулировка креплений", 350}}},
    {"Чистка", {{"Химчистка костюма", 700}, {"Стирка спальника", 500}, {"Мойка велосипеда", 300},
                {"Сушка палатки", 400}, {"Дезинфекция", 200}}},
    {"Инструктаж", {{"Инструктор час", 1500}, {"Инструктаж по технике", 500}, {"Прокладка маршрута", 800},
                    {"Подбор снаряжения", 300}, {"Консультация", 0}}},
};

const char *const kZalDocs[] = {"Паспорт", "Водительское удостоверение", "Загранпаспорт", "Военный билет",
                                "Студенческий билет", "Пенсионное удостоверение"};

// ---- rows kept in memory while the orders are generated ----

struct Good {
    // Built in the catalogue phase but written to TOV only after the orders, once the counters
    // below hold the totals from every order line.
    int kod;
    // An index into kCategories, not a key.
    int kat;
    bool forSale;
    double cend, cenp, cenz;
    int count;
    // Raised by the order lines (reserved, on hire, sold) and by the goods step (repair, written
    // off). The sum of all five later sets the minimum stock.
    int reserv = 0, procat = 0, prodan = 0, remont = 0, spisan = 0;
};

struct Client {
    int kod;
    // Copied from the client's SKIDVAL. The same percent is applied to every goods and service
    // line of that client's orders.
    double skid; // percent
};

// A KASSA row held in memory until the orders are done, so payments can be split and every row
// written in date order. The generator uses three combinations: tip 1/pr 1 for payments, tip 2/pr
// 1 for deposits taken, and tip 0/pr 0 with a negative sum for deposits given back.
struct Cash {
    int kodZak, kodKl, tip, pr, nal;
    QDateTime dat;
    double summa;
    const char *prim;
};

struct Options {
    QString path;
    int orders = 100000;
    bool force = false;
    bool stats = true;
};

// Returns 2, so main can return usage() directly on any bad argument.
int usage()
{
    std::fputs("usage: velmora-gen-shop [--orders N] [--force] [--no-stats] PATH\n"
               "  creates PATH with N orders (default 100000), 3 goods lines and 2 cash rows per order,\n"
               "  N/5 clients, 5000 goods; --no-stats leaves the index statistics as they were when the\n"
               "  indexes were created on empty tables\n",
               stderr);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    Options opt;
    const QStringList args = app.arguments().mid(1);
    // "--orders" takes the next argument as its value. A trailing "--orders" with no value, any
    // other option starting with "--", or a second path all end in usage().
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        if (a == "--orders" && i + 1 < args.size()) {
            bool ok = false;
            opt.orders = args[++i].toInt(&ok);
            // Fewer than 10 orders, or a value that is not a number, is rejected: "--orders 5"
            // prints the usage.
            if (!ok || opt.orders < 10)
                return usage();
        } else if (a == "--force")
            opt.force = true;
        else if (a == "--no-stats")
            opt.stats = false;
        else if (a.startsWith("--") || !opt.path.isEmpty())
            return usage();
        else
            opt.path = a;
    }
    if (opt.path.isEmpty())
        return usage();
    // Made absolute before use, so the printed path and the database attachments all refer to the
    // same file.
    opt.path = QFileInfo(opt.path).absoluteFilePath();

    const auto t0 = Clock::now();
    // The settings (database user, password, administrator login) are read from the folder that
    // holds this executable.
    const QString dir = QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() + '/';
    const config::AppSettings settings = config::AppSettings::load(dir);

    try {
        // An existing file is removed only with --force; otherwise the program stops with exit
        // code 1 and leaves the file untouched.
        if (QFileInfo::exists(opt.path)) {
            if (!opt.force) {
                std::fprintf(stderr, "velmora-gen-shop: %s already exists (use --force to replace it)\n",
                             opt.path.toLocal8Bit().constData());
                return 1;
            }
            QFile::remove(opt.path);
        }
        schema::CreateDatabase(opt.path, settings.dbUser, settings.dbPassword);
        // Forced writes are switched off by a separate attach, before the working connection below
        // is opened, so the whole fill runs without writing each page through to the disk.
        setForcedWrites(opt.path, settings.dbUser, settings.dbPassword, false);
        TDM dm;
        DM = &dm;
        dm.Connect(opt.path, settings.dbUser, settings.dbPassword);
        // The schema is created together with the administrator account from the settings.
        schema::CreateSchema(dm, settings.adminLogin, settings.adminPassword);
        std::printf("schema created in %.1f s\n", secondsSince(t0));
        std::fflush(stdout);

        // Every random choice below comes from this single generator in program order. Adding,
        // removing or reordering any draw therefore changes every row generated after it.
        Rng rng(20240517);
        const QDate today = QDate::currentDate();
        const QDateTime now = QDateTime::currentDateTime();
        // Midnight today bounds the "due back today" window counted in the order loop.
        const QDateTime midnight(today, QTime(0, 0));
        const int nOrders = opt.orders;
        // Clients are N/5 and goods are N/20, clamped to 200..5000. The default 100000 orders
        // gives 20000 clients and 5000 goods; 10 orders gives 100 clients and 200 goods.
        const int nClients = std::max(100, nOrders / 5);
        const int nGoods = std::max(200, std::min(5000, nOrders / 20));

        // Base keys: whatever each generator holds now (0 on a new database).
        const int katBase = currentGen(dm, "KAT_ID"), hranBase = currentGen(dm, "HRAN_ID"),
                  katUslBase = currentGen(dm, "KATUSL_ID"), uslBase = currentGen(dm, "USL_ID"),
                  klBase = currentGen(dm, "KLIENT_ID"), tovBase = currentGen(dm, "TOV_ID"),
                  zakBase = currentGen(dm, "ZAKAZ_ID"), ztBase = currentGen(dm, "ZAKTOV_ID"),
                  zuBase = currentGen(dm, "ZAKUSL_ID"), kasBase = currentGen(dm, "KASSA_ID"),
                  skidBase = currentGen(dm, "SKID_ID");

        // ---- catalogues ----
        auto phase = Clock::now();
        std::vector<Good> goods;
        std::vector<Client> clients;
        // Each service's key and price, kept so the service lines can price themselves without a
        // query.
        std::vector<std::pair<int, double>> services; // KOD, price
        {
            // All the catalogue rows are written in one transaction, committed at the end of this
            // block.
            auto tr = dm.transaction();
            Inserter kat(dm, "KAT", "KOD,NAZV");
            for (int i = 0; i < kCategoryCount; ++i)
                kat.row({katBase + 1 + i, QString::fromUtf8(kCategories[i].nazv)});
            Inserter hran(dm, "HRAN", "KOD,NAZV,PRIM");
            for (int i = 0; i < int(std::size(kStorage)); ++i)
                hran.row({hranBase + 1 + i, QString::fromUtf8(kStorage[i]), QString()});
            Inserter katUsl(dm, "KATUSL", "KOD,NAZV");
            Inserter usl(dm, "USL", "KOD,KODKAT,NAZV,CENA,OPIS");
            // Pre-incremented before each insert, so the first service key is uslBase+1; the keys
            // then run on across categories.
            int uslKod = uslBase;
            for (int i = 0; i < int(std::size(kServiceCategories)); ++i) {
                katUsl.row({katUslBase + 1 + i, QString::fromUtf8(kServiceCategories[i].nazv)});
                for (const auto &s : kServiceCategories[i].usl) {
                    usl.row({++uslKod, katUslBase + 1 + i, QString::fromUtf8(s.nazv), s.cena, QString()});
                    services.emplace_back(uslKod, s.cena);
                }
            }
            Inserter skid(dm, "SKID", "KOD,OTS,DOS,PROC");
            // Three tiers, each with a lower bound, an upper bound and a percent. They match the
            // advance of 3 given to SKID_ID at the end.
            const double skidRows[][3] = {{10000, 50000, 3}, {50000, 150000, 5}, {150000, 1e9, 10}};
            for (int i = 0; i < 3; ++i)
                skid.row({skidBase + 1 + i, skidRows[i][0], skidRows[i][1], skidRows[i][2]});

            // Clients: people (surname, name, patronymic in the right gender) and some organisations.
            Inserter kl(dm, "KLIENT",
                        "KOD,NAME,MOBTEL,ADR,DOMTEL,EMAIL,PRIM,SKID,SKIDVAL,KARTA,BLACKLIST,DOCUMENT,SER,NOM,DAT,VYD,"
                        "DENROZD");
            // The last card number handed out. Only clients who draw a card advance it, so numbers
            // run 000001 upward with no gaps.
            int karta = 0;
            for (int i = 0; i < nClients; ++i) {
                const int kod = klBase + 1 + i;
                QString name;
                const bool org = rng.chance(0.04);
                if (org) {
                    name = QStringLiteral("ООО «%1»").arg(QString::fromUtf8(rng.pick(kOrgWords)));
                    if (rng.chance(0.8))
                        name += QStringLiteral(" %1").arg(rng.range(1, 99));
                } else {
                    const bool female = rng.chance(0.5);
                    const bool sky = rng.chance(0.08);
                    // Female forms: the surnames from the second list drop two letters and add
                    // "ая"; the others add "а", so "Иванов" becomes "Иванова".
                    QString surname = QString::fromUtf8(sky ? rng.pick(kSkySurnames) : rng.pick(kSurnames));
                    if (female)
                        surname = sky ? surname.chopped(2) + QStringLiteral("ая") : surname + QStringLiteral("а");
                    const QString first = QString::fromUtf8(female ? rng.pick(kFemaleNames) : rng.pick(kMaleNames));
                    const QString stem = QString::fromUtf8(rng.pick(kPatronymicStems));
                    name = surname + ' ' + first;
                    if (rng.chance(0.85))
                        name += ' ' + stem + (female ? QStringLiteral("на") : QStringLiteral("ич"));
                }
                // The four numeric fields are zero-padded to 2, 3, 2 and 2 digits, so every number
                // has the same length.
                const QString tel = QStringLiteral("+7 9%1 %2-%3-%4")
                                        .arg(rng.range(0, 99), 2, 10, QLatin1Char('0'))
                                        .arg(rng.range(0, 999), 3, 10, QLatin1Char('0'))
                                        .arg(rng.range(0, 99), 2, 10, QLatin1Char('0'))
                                        .arg(rng.range(0, 99), 2, 10, QLatin1Char('0'));
                // Most clients have a discount card; the rest have none (NULL).
                const QVariant card = rng.chance(0.75)
                                          ? QVariant(QStringLiteral("%1").arg(++karta, 6, 10, QLatin1Char('0')))
                                          : QVariant(QMetaType(QMetaType::QString));
                const int skidType = rng.chance(0.2) ? 1 : 0;
                // A discount of 15% of clients; 5 appears twice in the list and is drawn twice as
                // often as each of the other values.
                const double skidVal = rng.chance(0.15) ? double(rng.pick({3, 5, 5, 7, 10})) : 0.0;
                // The document date lies 200..7000 days back. The birth date lies 18..75 years
                // back, counted as 365-day years.
                const QDateTime docDate(today.addDays(-rng.range(200, 7000)), QTime(0, 0));
                const QDateTime birth(today.addDays(-rng.range(18 * 365, 75 * 365)), QTime(0, 0));
                // Values are given in the order of the column list above. Organisations get empty
                // passport fields and typed null dates, so the date columns are bound as NULL
                // rather than as an empty string.
                kl.row({kod, name, tel,
                        QStringLiteral("%1, %2, д. %3, кв. %4")
                            .arg(QString::fromUtf8(rng.pick(kCities)), QString::fromUtf8(rng.pick(kStreets)))
                            .arg(rng.range(1, 150))
                            .arg(rng.range(1, 300)),
                        rng.chance(0.2) ? QStringLiteral("(343) %1-%2-%3")
                                              .arg(rng.range(200, 399))
                                              .arg(rng.range(10, 99))
                                              .arg(rng.range(10, 99))
                                        : QString(),
                        rng.chance(0.4) ? QStringLiteral("client%1@example.ru").arg(kod) : QString(),
                        rng.chance(0.05) ? QStringLiteral("Постоянный клиент") : QString(), skidType, skidVal, card,
                        rng.chance(0.01) ? 1 : 0, org ? QString() : QStringLiteral("Паспорт"),
                        org ? QString() : QStringLiteral("%1 %2").arg(rng.range(65, 66)).arg(rng.range(0, 99), 2, 10, QLatin1Char('0')),
                        org ? QString() : QStringLiteral("%1").arg(rng.range(100000, 999999)),
                        org ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(docDate),
                        org ? QString() : QStringLiteral("ОВД Ленинского района"),
                        org ? QVariant(QMetaType(QMetaType::QDateTime)) : QVariant(birth)});
                // Only the key and the discount percent are kept; order lines need nothing else
                // from the client.
                clients.push_back({kod, skidVal});
            }
            // NASTR.KARTA is set to the next free card number (karta+1, six digits), so cards
            // issued by the program continue after the generated ones.
            dm.exec("update NASTR set KARTA=:K where KOD=1", {{"K", QStringLiteral("%1").arg(karta + 1, 6, 10, QLatin1Char('0'))}});

            // Goods are written after the orders, with their counters; here they get prices and categories.
            for (int i = 0; i < nGoods; ++i) {
                Good g;
                g.kod = tovBase + 1 + i;
                // Round-robin over thirty categories; for example, goods index 31 falls in
                // category 1.
                g.kat = i % kCategoryCount; // ~nGoods/30 items in every category
                g.forSale = g.kat >= kCategoryCount - kSaleCategories;
                // The pledge-type price CENZ ranges over 1000..60000 in steps of 100.
                g.cenz = rng.range(10, 600) * 100.0;
                // The daily hire price is 2..5% of CENZ, rounded to tens, with a floor of 100;
                // sale goods get 0. For example, CENZ 20000 with unit() 0.5 gives 20000 × 0.035 =
                // 700.
                g.cend = g.forSale ? 0 : std::max(100.0, std::round(g.cenz * (0.02 + 0.03 * rng.unit()) / 10) * 10);
                // The sale price is 1.5 × CENZ for sale goods and 1.3 × CENZ otherwise, rounded to
                // tens: 20000 gives 26000 for a hire item.
                g.cenp = std::round(g.cenz * (g.forSale ? 1.5 : 1.3) / 10) * 10;
                // Sale goods are stocked in bulk (50..500); hire goods have 1..5 pieces.
                g.count = g.forSale ? rng.range(50, 500) : rng.range(1, 5);
                goods.push_back(g);
            }
            tr.commit();
        }
        std::printf("catalogues: %d clients, %d goods, %d categories, %d storage places, %d services in %.1f s\n",
                    nClients, nGoods, kCategoryCount, int(std::size(kStorage)), int(services.size()),
                    secondsSince(phase));
        std::fflush(stdout);

        // ---- orders, goods lines, service lines ----
        phase = Clock::now();
        // Indexes into goods, split by kind, so each line draws from the right pool.
        std::vector<int> hireGoods, saleGoods;
        for (int i = 0; i < nGoods; ++i)
            (goods[i].forSale ? saleGoods : hireGoods).push_back(i);
        std::vector<Cash> cash;
        // Room for one payment row and one deposit row per order. Returned deposits and the later
        // split payments can still grow the vector.
        cash.reserve(static_cast<size_t>(nOrders) * 2 + 16);

        int ztKod = ztBase, zuKod = zuBase, archived = 0, dueToday = 0, overdue = 0, withDebt = 0;
        // Indexed by line type 1..4; slot 0 stays unused.
        int lineTip[5] = {};
        // Indexed by deposit state 0..2.
        int zalDenSost[3] = {}, zalDocSost[3] = {};
        const int span = 5 * 365; // days of history
        // Lines per order: each block of five orders gets 1..5 lines in a shuffled order, three on average.
        int block[5] = {1, 2, 3, 4, 5};
        const int commitEvery = 20000;
        {
            // Held through a pointer so it can be committed and replaced every commitEvery orders,
            // inside the same loop.
            auto tr = std::make_unique<TDM::Transaction>(dm);
            auto zakaz = std::make_unique<Inserter>(
                dm, "ZAKAZ",
                "KOD,NUM,TIP,ARCH,DAT,PEROT,PERDO,PERCH,PERDN,KLKOD,ZAL,ZALPRIM,ZALSUM,ZALDENSOST,ZALDOCSOST,SUMITOG,"
                "SUMOST");
            auto zaktov = std::make_unique<Inserter>(
                dm, "ZAKTOV", "KOD,KODZAK,KODTOV,TIP,PEROT,PERDO,PERCH,PERDN,SUMPROK,SKID,SUMITOG,ZAKCOUNT");
            auto zakusl = std::make_unique<Inserter>(dm, "ZAKUSL",
                                                     "KOD,KODZAK,KODUSL,DAT,SUMUSL,SKID,SUMITOG,PRIM,CENA,KOL");
            for (int i = 0; i < nOrders; ++i) {
                // At the start of each group of five orders, a Fisher–Yates shuffle (j from 4
                // down, swapped with a slot 0..j) reorders 1..5. Each group thus holds 15 lines in
                // some order.
                if (i % 5 == 0)
                    for (int j = 4; j > 0; --j)
                        std::swap(block[j], block[rng.range(0, j)]);
                // Orders after the last full group of five get 3 lines. With N = 12, orders 10 and
                // 11 get 3.
                const int lines = i >= nOrders - nOrders % 5 ? 3 : block[i % 5];
                const int kod = zakBase + 1 + i;
                const int num = i + 1;

                // Taken in order of time over five years; the day's orders between 9:00 and 20:59.
                const int dayOff = -span + static_cast<int>(int64_t(i) * (span + 1) / nOrders);
                QDateTime dat(today.addDays(dayOff), QTime(9, 0));
                // A random minute 0..719 after 9:00, which gives 9:00..20:59.
                dat = dat.addSecs(qint64(rng.range(0, 12 * 60 - 1)) * 60);
                // An order that would fall later today than now is moved to 1..60 minutes before
                // now, so no order lies in the future.
                if (dat > now)
                    dat = now.addSecs(-qint64(rng.range(60, 3600)));

                // Regular clients order more often.
                const double u = rng.unit();
                // Squaring the draw skews it toward the first clients: half of all draws (u < 0.5)
                // land in the first quarter. The index stays below nClients because unit() is
                // below 1.
                const Client &cl = clients[static_cast<size_t>(u * u * nClients)];

                const bool sale = rng.chance(0.07);
                int perdn = 0;
                QDateTime perot = dat, perdo = dat;
                if (!sale) {
                    // The hire length in days, weighted toward short hires by repetition. It is at
                    // least 1, so the max(1, perdn) below changes nothing for hires.
                    perdn = rng.pick({1, 1, 1, 1, 2, 2, 2, 3, 3, 4, 5, 7, 7, 10, 14, 30});
                    // Most hires start at once; some are booked ahead.
                    const int lead = rng.chance(0.7) ? 0 : rng.range(1, 21);
                    perot = dat.addDays(lead);
                    perdo = perot.addDays(perdn);
                    // Returns are due by evening.
                    perdo.setTime(QTime(rng.range(17, 21), rng.pick({0, 0, 30})));
                }
                // State: finished a few days after the due date; booked when the start lies ahead; otherwise out.
                enum { Reserved, OnHire, Finished } state;
                // A sale is always finished. A hire whose start lies ahead is reserved; one due
                // more than three days ago is finished; anything else is still on hire.
                if (sale)
                    state = Finished;
                else if (perot > now)
                    state = Reserved;
                else if (perdo < now.addDays(-3))
                    state = Finished;
                else
                    state = OnHire;

                double total = 0;
                int tipMin = 9, tipMax = 0;
                bool flagToday = false, flagOverdue = false;
                for (int l = 0; l < lines; ++l) {
                    int tip;
                    // A line is a sale (type 4) when the whole order is a sale, or for 5% of the
                    // lines after the first in a hire order.
                    bool saleLine = sale || (l > 0 && rng.chance(0.05));
                    if (saleLine)
                        tip = 4;
                    else if (state == Reserved)
                        tip = 1;
                    else if (state == OnHire)
                        tip = rng.chance(0.1) && perdo > now ? 3 : 2; // some returned early
                    else
                        // Finished long ago; a few lines were never closed (a hire not checked in, a booking
                        // never collected) and stay overdue.
                        tip = rng.chance(0.012) ? 2 : (rng.chance(0.004) ? 1 : 3);
                    Good &g = goods[static_cast<size_t>(
                        saleLine ? saleGoods[rng.next() % saleGoods.size()] : hireGoods[rng.next() % hireGoods.size()])];
                    const int cnt = saleLine ? rng.range(1, 3) : (rng.chance(0.08) ? 2 : 1);
                    // A sale line costs its sale price × count; a hire line costs daily price ×
                    // days × count. For example, 700 × 3 days × 2 = 4200, which at 5% discount
                    // gives 3990 after round2.
                    const double sumProk = saleLine ? g.cenp * cnt : g.cend * std::max(1, perdn) * cnt;
                    const double skid = cl.skid;
                    const double sumItog = round2(sumProk * (100.0 - skid) / 100.0);
                    // Sale lines are dated at the order time; hire lines span the hire from start
                    // to due time.
                    const QDateTime lo = saleLine ? dat : perot, ld = saleLine ? dat : perdo;
                    // PERCH is always 0, and PERDN is 0 on sale lines.
                    zaktov->row({++ztKod, kod, g.kod, tip, lo, ld, 0, saleLine ? 0 : perdn, sumProk, skid, sumItog, cnt});
                    total += sumItog;
                    ++lineTip[tip];
                    tipMin = std::min(tipMin, tip);
                    tipMax = std::max(tipMax, tip);
                    // Returned lines (type 3) add to no counter; only reserved, hired-out and sold
                    // pieces are counted against the goods.
                    if (tip == 1) g.reserv += cnt;
                    if (tip == 2) g.procat += cnt;
                    if (tip == 4) g.prodan += cnt;
                    // An open line (type 1 or 2) due between this midnight and the next marks the
                    // order as due today.
                    if (tip < 3 && ld >= midnight && ld < midnight.addDays(1))
                        flagToday = true;
                    if (tip < 3 && ld < now)
                        flagOverdue = true;
                }
                // Each flag is counted at most once per order, however many lines set it.
                dueToday += flagToday;
                overdue += flagOverdue;

                // Service lines on about a third of the hires.
                if (!sale && rng.chance(0.33)) {
                    const int n = rng.chance(0.8) ? 1 : 2;
                    for (int s = 0; s < n; ++s) {
                        const auto &[uslKod, cena] = services[rng.next() % services.size()];
                        const int kol = rng.chance(0.9) ? 1 : rng.range(2, 4);
                        const double sumUsl = cena * kol;
                        const double sumItog = round2(sumUsl * (100.0 - cl.skid) / 100.0);
                        zakusl->row({++zuKod, kod, uslKod, perot, sumUsl, cl.skid, sumItog,
                                     rng.chance(0.1) ? QStringLiteral("По звонку") : QString(), cena, kol});
                        total += sumItog;
                    }
                }
                // Lines are rounded one by one and the total is rounded again, so sums of rounded
                // figures carry no stray fractions.
                total = round2(total);

                // Order type from its lines.
                int tip;
                // The order type follows its lines: all reserved gives 1, any open line gives 2,
                // all closed gives 3. For example, lines {1,3} give 2 and lines {3,4} give 3.
                if (sale)
                    tip = 4;
                else if (tipMin == 1 && tipMax == 1)
                    tip = 1;
                else if (tipMin <= 2)
                    tip = 2;
                else
                    tip = 3;

                // Deposits: money and a document, held while the goods are out and given back on return; a few
                // finished orders still hold theirs.
                int zalDen = 0, zalDoc = 0;
                if (!sale) {
                    // A deposit is still held while the order is not finished or a line remains
                    // open.
                    const bool active = state != Finished || tipMin <= 2;
                    // Reserved orders take a money deposit in 30% of cases, others in 50%. Settled
                    // ones are state 2, except 3% left at state 1.
                    if (rng.chance(state == Reserved ? 0.3 : 0.5))
                        zalDen = active ? 1 : (rng.chance(0.97) ? 2 : 1);
                    if (rng.chance(0.35))
                        zalDoc = active ? 1 : (rng.chance(0.97) ? 2 : 1);
                }
                // Sale orders count under state 0 in both tallies.
                ++zalDenSost[zalDen];
                ++zalDocSost[zalDoc];
                // A money deposit is 1000..20000 in steps of 500.
                const double zalSum = zalDen ? rng.range(2, 40) * 500.0 : 0.0;
                QString zal, zalPrim;
                if (zalDoc) {
                    zal = QString::fromUtf8(rng.pick(kZalDocs));
                    zalPrim = QStringLiteral("серия %1 %2 № %3")
                                  .arg(rng.range(65, 66))
                                  .arg(rng.range(0, 99), 2, 10, QLatin1Char('0'))
                                  .arg(rng.range(100000, 999999));
                }

                // Paid: in full when finished (a few debts remain); part or nothing when booked or out.
                double paid = total;
                // Reserved orders are half the time paid 0..50% in tenths, else nothing. On-hire
                // orders pay 30..90% four times in ten, else in full. Finished orders pay in full,
                // except 3% that pay 0..80%.
                if (state == Reserved)
                    paid = rng.chance(0.5) ? round2(total * rng.range(0, 5) / 10.0) : 0.0;
                else if (state == OnHire)
                    paid = rng.chance(0.4) ? round2(total * rng.range(3, 9) / 10.0) : total;
                else if (rng.chance(0.03))
                    paid = round2(total * rng.range(0, 8) / 10.0);
                const double sumOst = round2(total - paid);
                withDebt += sumOst != 0.0;

                // About one order in ten is archived: finished, paid, deposits settled, older than a year.
                const int arch = state == Finished && tipMin >= 3 && sumOst == 0.0 && zalDen != 1 && zalDoc != 1
                                         && dat < now.addDays(-365) && rng.chance(0.135)
                                     ? 1
                                     : 0;
                archived += arch;

                zakaz->row({kod, num, tip, arch, dat, perot, perdo, 0, perdn, cl.kod, zal, zalPrim, zalSum, zalDen,
                            zalDoc, total, sumOst});

                const int nal = rng.chance(0.7) ? 1 : 0;
                // Payments fall within ten minutes after the order and never later than now.
                const QDateTime payAt = std::min(now, dat.addSecs(rng.range(0, 600)));
                // No payment row is written when nothing was paid. A deposit taken gets its own
                // row whether or not it was returned later.
                if (paid > 0)
                    cash.push_back({kod, cl.kod, 1, 1, nal, payAt, paid, "Оплата заказа"});
                if (zalDen >= 1)
                    cash.push_back({kod, cl.kod, 2, 1, 1, payAt, zalSum, "Приём залога"});
                if (zalDen == 2) {
                    // A returned deposit is paid back up to three hours before the due time,
                    // capped at now, with a negative sum.
                    QDateTime back = perdo.addSecs(-qint64(rng.range(0, 3 * 3600)));
                    if (back > now)
                        back = now;
                    cash.push_back({kod, cl.kod, 0, 0, 1, back, -zalSum, "Возврат залога"});
                }

                // Every 20000 orders the work is committed and a new transaction with freshly
                // prepared inserts is started. With N = 100000 this happens five times, and the
                // last time the final transaction is left with only the NASTR update.
                if ((i + 1) % commitEvery == 0) {
                    // Statements are released before their transaction ends.
                    zakaz.reset();
                    zaktov.reset();
                    zakusl.reset();
                    tr->commit();
                    tr = std::make_unique<TDM::Transaction>(dm);
                    zakaz = std::make_unique<Inserter>(
                        dm, "ZAKAZ",
                        "KOD,NUM,TIP,ARCH,DAT,PEROT,PERDO,PERCH,PERDN,KLKOD,ZAL,ZALPRIM,ZALSUM,ZALDENSOST,ZALDOCSOST,"
                        "SUMITOG,SUMOST");
                    zaktov = std::make_unique<Inserter>(
                        dm, "ZAKTOV", "KOD,KODZAK,KODTOV,TIP,PEROT,PERDO,PERCH,PERDN,SUMPROK,SKID,SUMITOG,ZAKCOUNT");
                    zakusl = std::make_unique<Inserter>(dm, "ZAKUSL",
                                                        "KOD,KODZAK,KODUSL,DAT,SUMUSL,SKID,SUMITOG,PRIM,CENA,KOL");
                    std::printf("  %d orders, %.1f s\n", i + 1, secondsSince(phase));
                    std::fflush(stdout);
                }
            }
            // Released before the final commit, as in the periodic commit above.
            zakaz.reset();
            zaktov.reset();
            zakusl.reset();
            // The program's next order number follows the last generated one.
            dm.exec("update NASTR set NOMZAK=:N where KOD=1", {{"N", nOrders + 1}});
            tr->commit();
        }
        // The keys were taken in sequence from the bases, so these differences are the line
        // counts.
        const int nZakTov = ztKod - ztBase, nZakUsl = zuKod - zuBase;
        std::printf("orders: %d orders (%d archived), %d goods lines (state 1..4: %d/%d/%d/%d), %d service lines, "
                    "%d orders due back today, %d overdue, %d with an amount owing; money deposits 0/1/2: %d/%d/%d, "
                    "document deposits 0/1/2: %d/%d/%d; %.1f s\n",
                    nOrders, archived, nZakTov, lineTip[1], lineTip[2], lineTip[3], lineTip[4], nZakUsl, dueToday,
                    overdue, withDebt, zalDenSost[0], zalDenSost[1], zalDenSost[2], zalDocSost[0], zalDocSost[1],
                    zalDocSost[2], secondsSince(phase));
        std::fflush(stdout);

        // ---- cash ----
        phase = Clock::now();
        // Two rows per order: payments made in two parts make up the rest.
        const size_t wanted = static_cast<size_t>(nOrders) * 2;
        // The loop splits payments until there are 2N rows or 8N tries have been made. Only
        // payments of at least 200 are split: the first part keeps 30..70%, and a copy takes the
        // rest 1..72 hours later, capped at now. For example, 1000 with a draw of 4 gives 400 and
        // 600. Both parts stay payments and can be split again.
        for (size_t tries = 0; cash.size() < wanted && tries < wanted * 4; ++tries) {
            // The reference is used only before the push_back below, which may reallocate the
            // vector.
            Cash &c = cash[rng.next() % cash.size()];
            if (c.tip != 1 || c.summa < 200)
                continue;
            const double first = round2(c.summa * rng.range(3, 7) / 10.0);
            Cash second = c;
            second.summa = round2(c.summa - first);
            second.prim = "Доплата по заказу";
            second.dat = c.dat.addSecs(qint64(rng.range(1, 72)) * 3600);
            if (second.dat > now)
                second.dat = now;
            c.summa = first;
            cash.push_back(second);
        }
        // The rows are sorted by time, so KASSA keys rise with dates. The sort is stable, so rows
        // with equal times keep their generated order.
        std::stable_sort(cash.begin(), cash.end(), [](const Cash &a, const Cash &b) { return a.dat < b.dat; });
        int kasKod = kasBase;
        {
            auto tr = dm.transaction();
            Inserter kassa(dm, "KASSA", "KOD,KODZAK,KODKL,TIP,PR,NAL,DAT,SUMMA,PRIM");
            for (const Cash &c : cash)
                kassa.row({++kasKod, c.kodZak, c.kodKl, c.tip, c.pr, c.nal, c.dat, c.summa, QString::fromUtf8(c.prim)});
            tr.commit();
        }
        std::printf("cash: %d rows in %.1f s\n", kasKod - kasBase, secondsSince(phase));

        // ---- goods with their counters ----
        phase = Clock::now();
        {
            auto tr = dm.transaction();
            Inserter tov(dm, "TOV",
                         "KOD,KODKAT,STRIHKOD,ART,NAZV,GOD,KODHRAN,CENCH,CEND,CENZ,CENP,RECZ_DOC,RECZ_SUM,RECZ_SUMV,DOST,"
                         "STRANA,PROIZV,CVET,RAZM,PRIM,KODFIL,COUNTTOVAR,RESERVCOUNT,PROCATCOUNT,REMONTCOUNT,"
                         "SPISANCOUNT,PRODANCOUNT");
            // Barcodes are ten-digit numbers from 0000000001 upward, one per goods item.
            int barcode = 0;
            for (Good &g : goods) {
                const Category &cat = kCategories[g.kat];
                const QString brand = QString::fromUtf8(rng.pick(kBrands));
                const QString nazv = QStringLiteral("%1 %2 %3")
                                         .arg(QString::fromUtf8(cat.goods[rng.next() % 4]), brand)
                                         .arg(rng.range(100, 999));
                // Among hire goods, 3% have one piece under repair and 2% have one written off.
                if (!g.forSale) {
                    if (rng.chance(0.03)) g.remont = 1;
                    if (rng.chance(0.02)) g.spisan = 1;
                }
                // Stock is raised when needed so it is never below the pieces reserved, out, sold,
                // under repair or written off.
                g.count = std::max(g.count, g.reserv + g.procat + g.prodan + g.remont + g.spisan);
                // The availability code follows the first that applies: on hire, reserved, under
                // repair, written off; otherwise 0.
                const int dost = g.procat ? 2 : g.reserv ? 1 : g.remont ? 3 : g.spisan ? 4 : 0;
                // The article code is the brand's first two letters in upper case plus the key in
                // five digits. CENCH is a sixth of the daily price, rounded to tens, and 0 for
                // sale goods. RECZ_SUMV is half of CENZ. KODFIL is a typed null integer.
                tov.row({g.kod, katBase + 1 + g.kat, QStringLiteral("%1").arg(++barcode, 10, 10, QLatin1Char('0')),
                         QStringLiteral("%1-%2").arg(brand.left(2).toUpper()).arg(g.kod, 5, 10, QLatin1Char('0')), nazv,
                         QString::number(rng.range(2015, today.year())), hranBase + 1 + rng.range(0, int(std::size(kStorage)) - 1),
                         g.forSale ? 0.0 : std::round(g.cend / 6 / 10) * 10, g.cend, g.cenz, g.cenp, 0, 1,
                         std::round(g.cenz / 2), dost, QString::fromUtf8(rng.pick(kCountries)), brand,
                         QString::fromUtf8(rng.pick(kColours)), QString::fromUtf8(rng.pick(kSizes)), QString(),
                         QVariant(QMetaType(QMetaType::Int)), g.count, g.reserv, g.procat, g.remont, g.spisan, g.prodan});
            }
            // NASTR.STRIH is set to the next free barcode, so barcodes issued later follow the
            // generated ones.
            dm.exec("update NASTR set STRIH=:S where KOD=1", {{"S", QStringLiteral("%1").arg(barcode + 1, 10, 10, QLatin1Char('0'))}});
            tr.commit();
        }
        std::printf("goods: %d rows in %.1f s\n", nGoods, secondsSince(phase));

        // ---- generators past the keys used ----
        const struct {
            const char *gen;
            const char *table;
            // The number of keys written to each table; it must equal the rows inserted, since
            // keys ran from base+1.
            int used;
        } gens[] = {{"KAT_ID", "KAT", kCategoryCount},
                    {"HRAN_ID", "HRAN", int(std::size(kStorage))},
                    {"KATUSL_ID", "KATUSL", int(std::size(kServiceCategories))},
                    {"USL_ID", "USL", int(services.size())},
                    {"SKID_ID", "SKID", 3},
                    {"KLIENT_ID", "KLIENT", nClients},
                    {"TOV_ID", "TOV", nGoods},
                    {"ZAKAZ_ID", "ZAKAZ", nOrders},
                    {"ZAKTOV_ID", "ZAKTOV", nZakTov},
                    {"ZAKUSL_ID", "ZAKUSL", nZakUsl},
                    {"KASSA_ID", "KASSA", kasKod - kasBase}};
        // Each generator is moved past its keys, then checked against the table's highest key. For
        // example, ZAKAZ with base 0 and 100000 orders ends at 100000 = max(KOD). A generator left
        // below would make the next new key collide, so that case throws.
        for (const auto &g : gens) {
            advanceGen(dm, g.gen, g.used);
            const int genValue = currentGen(dm, g.gen);
            const int maxKod = dm.scalar(QStringLiteral("select coalesce(max(KOD), 0) from %1").arg(QLatin1String(g.table))).toInt();
            if (genValue < maxKod)
                throw DbError(QStringLiteral("generator %1 = %2 is below max(%3.KOD) = %4")
                                  .arg(QLatin1String(g.gen)).arg(genValue).arg(QLatin1String(g.table)).arg(maxKod));
        }

        // ---- index statistics ----
        // Indexes created on empty tables keep the selectivity of an empty table until it is recomputed; a
        // database restored from a backup or maintained by an administrator has current figures.
        if (opt.stats) {
            phase = Clock::now();
            // Only user indexes: a system flag of 0 or NULL.
            const auto idx = dm.select("select trim(RDB$INDEX_NAME) from RDB$INDICES "
                                       "where coalesce(RDB$SYSTEM_FLAG, 0) = 0");
            for (const auto &r : idx)
                dm.exec(QStringLiteral("SET STATISTICS INDEX %1").arg(r[0].toString()));
            std::printf("index statistics: %d indexes in %.1f s\n", int(idx.size()), secondsSince(phase));
        }
        // The connection is closed before forced writes are switched back on, the last step that
        // touches the file.
        dm.Disconnect();
        setForcedWrites(opt.path, settings.dbUser, settings.dbPassword, true);
        // The file size is in MB of 1048576 bytes; the time covers the whole run, from before the
        // schema was created.
        std::printf("created %s: %.1f MB in %.1f s\n", opt.path.toLocal8Bit().constData(),
                    QFileInfo(opt.path).size() / 1048576.0, secondsSince(t0));
        // DM points at the local dm, so it is cleared before dm is destroyed on return.
        DM = nullptr;
        return 0;
    } catch (const DbError &e) {
        std::fprintf(stderr, "velmora-gen-shop: %s\n", e.text().toLocal8Bit().constData());
        return 1;
    }
}
