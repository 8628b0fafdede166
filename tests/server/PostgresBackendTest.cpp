// The statement server on PostgreSQL: the replies of the SQLite backend byte for byte, the policy
// held by the database's own roles, several servers on one database, and the translation of the
// clients' SQLite statements. Every test runs on the test program's throw-away cluster.
#include "ServerTestData.h"
#include "common/DateText.h"
#include "screening/ScreeningConditions.h"
#include "screening/ScreeningCriteria.h"
#include "screening/ScreeningQuery.h"
#include "screening/TradingDay.h"
#include "series/MarketTable.h"
#include "server/import/DemoMarket.h"
#include "server/import/Importer.h"
#include "server/import/PgImport.h"
#include "server/storage/Database.h"
#include "server/storage/PgBackend.h"
#include "server/storage/PgDatabase.h"
#include "server/storage/PgDialect.h"
#include "simulation/RunPlan.h"
#include "support/PgCluster.h"
#include "support/TestServer.h"

#include <gtest/gtest.h>
#include <thread>

using namespace vorteq;
using namespace vorteq::test;

namespace {

std::string translated(const std::string& sql)
{
    auto text = server::translateSelectForPostgres(sql);
    return text ? *text : "refused: " + text.error().message;
}

// The session cookie a login reply sets, as the client sends it back.
std::string cookieOf(const RawExchange& login)
{
    const std::string set = login.header("set-cookie");
    return set.substr(0, set.find(';'));
}

TestServerOptions on(TestServerOptions::Backend backend)
{
    TestServerOptions options;
    options.backend = backend;
    return options;
}

// Daily rows whose values reach the corners of the number format: tiny and huge magnitudes, long
// fractions, negatives, zeros and empty values, in every indicator column.
void seedValues(TestServer& server)
{
    static constexpr const char* kValues[] = {
        "0.0001", "0.00001",        "-0.5", "1.5E20", "123456789.125",    "NULL", "0", "-17", "2.5",
        "1E-300", "99999999999999", "0.1",  "NULL",   "33.3333333333333", "-0.0", "7"};
    for (int s = 0; s < 12; ++s) {
        std::string sql =
            "INSERT INTO STK_DAILY_TSE_2006 VALUES ('" + std::to_string(2000 + s) + "', '2006/05/15'";
        for (int c = 2; c < 47; ++c) {
            const char* value = kValues[(s * 7 + c * 3) % 16];
            if (c == 5) // the close is never 0 here: the screening leaves those out
                value = s % 2 == 0 ? "250.5" : "1200";
            if (c == 6 || c == 12) // volume and the run of days are integers
                value = s % 3 == 0 ? "NULL" : "4200";
            sql += ", ";
            sql += value;
        }
        server.execSql(sql + ")");
        server.execSql("INSERT INTO STK_INFO VALUES ('" + std::to_string(2000 + s) + "', '銘柄" +
                       std::to_string(s) + (s % 2 == 0 ? "ＡＢ" : "ab") + "', 11)");
    }
}

// The statements the desktop client and the command line really send: a screening for every
// condition at both ends of its choices, by code and name prefix and over registered stocks, the
// price query of a back-test over a year boundary and within one year, the stock list, the count
// of a day's prices, the stock name of a back-test, and the update dates.
std::vector<std::string> clientStatements()
{
    std::vector<std::string> out;
    const auto& conditions = screeningConditions();
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        for (int variant = 0; variant < 2; ++variant) {
            ScreeningCriteria criteria;
            criteria.baseDate = Date{2006, 5, 15};
            ConditionState& state = criteria.conditions[i];
            state.use = true;
            state.number = variant == 0 ? "1" : "-0.5";
            for (std::size_t k = 0; k < conditions[i].choiceCount(); ++k)
                state.choices[k] = variant;
            auto sql = buildScreeningSql(criteria, {});
            if (sql)
                out.push_back(*sql);
        }
    }
    ScreeningCriteria byPrefix;
    byPrefix.baseDate = Date{2006, 5, 15};
    byPrefix.stockCode = "13";
    out.push_back(*buildScreeningSql(byPrefix, {}));
    byPrefix.stockCode.clear();
    byPrefix.stockName = "銘柄1";
    out.push_back(*buildScreeningSql(byPrefix, {}));
    byPrefix.stockName = "マルハ";
    out.push_back(*buildScreeningSql(byPrefix, {}));
    ScreeningCriteria registered;
    registered.baseDate = Date{2006, 5, 15};
    registered.target = StockTarget::Registered;
    out.push_back(
        *buildScreeningSql(registered, registeredStockFilter({"1301,11,x", "2004,11,y", "13A0,11,z"}, "11")));
    out.push_back(*buildScreeningSql(registered, registeredStockFilter({"1332,11,x"}, "11")));
    out.push_back(*priceQuery("1301", "11", "2005/11/27", "2006/05/15"));
    out.push_back(*priceQuery("1301", "11", "2006/01/01", "2006/05/16"));
    out.push_back("SELECT a.STK_CD, a.STK_NM, a.MKT_CD FROM STK_INFO a ORDER BY a.STK_CD");
    out.push_back(dayPriceCountQuery(*marketByCode("11"), Date{2006, 5, 15}));
    out.push_back("SELECT a.STK_NM FROM STK_INFO a WHERE a.STK_CD = '1301'");
    out.push_back(kUpdateDatesSql);
    return out;
}

} // namespace

TEST(PgDialect, KeepsClientStatementsAndTranslatesOnlyWhereTheMeaningDiffers)
{
    EXPECT_EQ(translated("SELECT a.STK_CD FROM STK_INFO a WHERE a.MKT_CD = 11 ORDER BY a.STK_CD"),
              "SELECT a.STK_CD FROM STK_INFO a WHERE a.MKT_CD = 11 ORDER BY a.STK_CD");
    // SQLite's LIKE ignores ASCII case and has no escape character.
    EXPECT_EQ(translated("SELECT a.STK_CD FROM STK_INFO a WHERE a.STK_NM LIKE 'ab\\%'"),
              "SELECT a.STK_CD FROM STK_INFO a WHERE a.STK_NM ILIKE 'ab\\%' ESCAPE ''");
    // Division by zero is an empty value in SQLite.
    EXPECT_EQ(translated("SELECT a.X FROM T a WHERE (c.MA_05 - c.MA_25) / c.MA_25 >= 0.01"),
              "SELECT a.X FROM T a WHERE (c.MA_05 - c.MA_25) / NULLIF( c.MA_25, 0) >= 0.01");
    EXPECT_EQ(translated("SELECT 1 / -(2 + 3) * 4"), "SELECT 1 / NULLIF( -(2 + 3), 0) * 4");
    // A number compared with a text column is compared as its text.
    EXPECT_EQ(
        translated(
            "SELECT a.STK_CD FROM STK_INFO a WHERE a.STK_CD IN (1301,'13A0', 1332) AND STK_DATE = 2006"),
        "SELECT a.STK_CD FROM STK_INFO a WHERE a.STK_CD IN ('1301','13A0', '1332') AND STK_DATE = '2006'");
    EXPECT_EQ(translated("SELECT a.STK_CD FROM STK_INFO a WHERE a.MKT_CD IN (11, 12)"),
              "SELECT a.STK_CD FROM STK_INFO a WHERE a.MKT_CD IN (11, 12)");
    EXPECT_EQ(translated("SELECT ifnull(a.X, 0), total(a.Y), round(a.Z, 2) FROM T a WHERE a.X == 1"),
              "SELECT coalesce(a.X, 0), coalesce(sum((a.Y)::float8), 0::float8), round((a.Z)::numeric, ( "
              "2)::int)::float8 "
              "FROM T a WHERE a.X = 1");
    // Comments go; texts stay as they are, quotes and all.
    EXPECT_EQ(translated("SELECT 'it''s -- not a comment' -- a comment\n/* another */ FROM T"),
              "SELECT 'it''s -- not a comment' FROM T");
}

TEST(PgDialect, RefusesWhatCouldMeanSomethingElseOrReachBeyondTheMarket)
{
    const std::string deep = "SELECT " + std::string(100, '(') + "1" + std::string(100, ')');
    for (const std::string sql : {"SELECT pg_sleep(10)",
                                  "SELECT set_config('role', 'vorteq_admin', false)",
                                  "SELECT current_user",
                                  "SELECT a.usename FROM pg_catalog.pg_user a",
                                  "SELECT a.x FROM information_schema.tables a",
                                  "SELECT \"USR_ID\" FROM USR_INFO",
                                  "SELECT 1; DROP TABLE STK_INFO",
                                  "SELECT E'\\x41'",
                                  "SELECT $$x$$",
                                  "SELECT 1::text",
                                  "SELECT * INTO STOLEN FROM STK_INFO",
                                  deep.c_str(),
                                  "SELECT 'unterminated",
                                  "SELECT a.X FROM T a WHERE a.Y LIKE a.Z",
                                  "SELECT min(1, 2)",
                                  "SELECT 1 FROM T LIMIT 1, 2",
                                  "SELECT ａ FROM T",
                                  "SELECT 7 % 2",
                                  "SELECT 1 << 2",
                                  "SELECT `x` FROM T",
                                  "SELECT [x] FROM T",
                                  "SELECT version()",
                                  "SELECT lo_import('/etc/passwd')",
                                  "SELECT CAST(1 AS TEXT)",
                                  "SELECT ?",
                                  "SELECT 1 FROM T WHERE a.x GLOB 'a*'",
                                  "WITH x AS (SELECT 1) SELECT * FROM x",
                                  "SELECT 1)",
                                  "SELECT (1",
                                  "SELECT 0x10",
                                  "SELECT U&'d\\0061t'"}) {
        EXPECT_EQ(translated(sql).rfind("refused: ", 0), 0u) << sql << " -> " << translated(sql);
    }
    EXPECT_EQ(translated(std::string("SELECT '\0' FROM T", 18)).rfind("refused: ", 0), 0u);
}

TEST(PgBackends, RepliesAreByteForByteThoseOfSqlite)
{
    TestServer sqlite(on(TestServerOptions::Backend::Sqlite));
    TestServer pg(on(TestServerOptions::Backend::Postgres));
    for (TestServer* server : {&sqlite, &pg}) {
        seedMarket(*server);
        seedValues(*server);
    }
    const RawExchange loginS =
        exchangeFrom("127.0.0.1", sqlite.port(), {"Query", loginSql("demo", "demo1234"), kUpdateDatesSql});
    const RawExchange loginP =
        exchangeFrom("127.0.0.1", pg.port(), {"Query", loginSql("demo", "demo1234"), kUpdateDatesSql});
    ASSERT_EQ(loginS.firstRows(), 1);
    EXPECT_EQ(loginP.text, loginS.text);
    const std::string cookieS = cookieOf(loginS);
    const std::string cookieP = cookieOf(loginP);

    std::vector<std::vector<std::string>> batches;
    for (const std::string& sql : clientStatements())
        batches.push_back({"Query", sql});
    // Values computed in the statement, several statements in one batch, failures and updates.
    batches.push_back({"Query",
                       "SELECT COUNT(*), SUM(c.STK_VLM), AVG(c.E_PRICE), MIN(c.STK_DATE), MAX(c.RSI), "
                       "c.E_PRICE * 3 / 7, c.STK_VLM / 1000, c.STK_VLM / 0, c.E_PRICE || '円', "
                       "abs(c.PY_RANGE), length(a.STK_NM), upper(a.STK_NM), substr(a.STK_CD, 2, 2), "
                       "ifnull(c.RSI, -1), c.E_PRICE > 300 "
                       "FROM STK_INFO a, STK_DAILY_TSE_2006 c WHERE a.STK_CD = c.STK_CD GROUP BY c.STK_CD, "
                       "a.STK_NM, a.STK_CD, c.E_PRICE, c.STK_VLM, c.PY_RANGE, c.RSI ORDER BY c.STK_CD"});
    batches.push_back(
        {"Query", kUpdateDatesSql, "SELECT a.MKT_CD, a.MKT_NM FROM MKT_INFO a ORDER BY a.MKT_CD"});
    batches.push_back({"Query", kUpdateDatesSql, "SELECT a.USR_ID FROM USR_INFO a", kUpdateDatesSql});
    batches.push_back({"Query", "SELECT a.STK_CD FROM NO_SUCH_TABLE a"});
    batches.push_back({"Update", mailChangeSql("demo", "demo@example.com", "new@example.com")});
    batches.push_back({"Update", mailChangeSql("demo", "nobody@example.com", "x@example.com")});
    batches.push_back({"Update", "DELETE FROM STK_INFO"});
    std::size_t withRows = 0;
    std::size_t rows = 0;
    for (const auto& batch : batches) {
        const RawExchange s = exchangeFrom("127.0.0.1", sqlite.port(), batch, cookieS);
        const RawExchange p = exchangeFrom("127.0.0.1", pg.port(), batch, cookieP);
        EXPECT_EQ(p.status, s.status) << batch[1];
        EXPECT_EQ(p.text, s.text) << batch[1];
        withRows += s.firstRows() > 0 ? 1u : 0u;
        rows += static_cast<std::size_t>(std::max(0, s.firstRows()));
    }
    // Most statements find rows: a comparison of empty replies would prove little.
    EXPECT_GT(withRows, batches.size() / 2) << withRows << " of " << batches.size();
    std::printf("compared %zu batches, %zu with rows, %zu rows\n", batches.size(), withRows, rows);
}

TEST(PgPolicy, TheDatabaseRolesHoldWhateverGetsPastTheServer)
{
    TestServer server(on(TestServerOptions::Backend::Postgres));
    seedMarket(server);
    auto query = server::PgDatabase::open(server.dbPath(), std::string(server::kPgQueryRole));
    ASSERT_TRUE(query) << query.error().message;
    EXPECT_TRUE(query->exec("SELECT * FROM STK_INFO, MKT_INFO, STK_UPD, STK_DAILY_TSE_2006 LIMIT 1"));
    for (const char* sql :
         {"SELECT * FROM USR_INFO", "SELECT * FROM SESSION_INFO", "SELECT * FROM LOGIN_THROTTLE",
          "SELECT * FROM LOGIN_KNOWN", "INSERT INTO STK_INFO VALUES ('1', 'x', 11)", "DELETE FROM STK_UPD",
          "CREATE TEMP TABLE T (X INT)", "CREATE TABLE T (X INT)",
          "SELECT set_config('role', 'vorteq_admin', false)", "SET ROLE vorteq_account",
          "SET SESSION AUTHORIZATION vorteq_admin"}) {
        EXPECT_FALSE(query->exec(sql)) << sql;
    }
    auto account = server::PgDatabase::open(server.dbPath(), std::string(server::kPgAccountRole));
    ASSERT_TRUE(account) << account.error().message;
    EXPECT_TRUE(
        account->exec("UPDATE USR_INFO SET E_MAIL = E_MAIL, PASS_WORD = PASS_WORD WHERE USR_ID = 'demo'"));
    for (const char* sql :
         {"UPDATE USR_INFO SET USR_STATUS = 0", "UPDATE USR_INFO SET USR_ID = 'x'", "DELETE FROM USR_INFO",
          "INSERT INTO USR_INFO (USR_ID, PASS_WORD) VALUES ('x', 'y')", "SELECT * FROM STK_DAILY_TSE_2006",
          "UPDATE STK_UPD SET UPD_DATE = 'x'", "SET ROLE vorteq_query"}) {
        EXPECT_FALSE(account->exec(sql)) << sql;
    }

    // Through the server: a statement the translation lets through is stopped by the role.
    const RawExchange login =
        exchangeFrom("127.0.0.1", server.port(), {"Query", loginSql("demo", "demo1234")});
    ASSERT_EQ(login.firstRows(), 1);
    const RawExchange stolen =
        exchangeFrom("127.0.0.1", server.port(), {"Query", "SELECT a.USR_ID, a.PASS_WORD FROM USR_INFO a"},
                     cookieOf(login));
    EXPECT_EQ(stolen.text.find("argon2"), std::string::npos);
    EXPECT_EQ(stolen.firstRows(), -1);
    EXPECT_NE(server.logLines().back().find("permission denied"), std::string::npos)
        << server.logLines().back();
}

TEST(PgPolicy, TheRequestTimeLimitEndsTheStatementInTheDatabase)
{
    TestServerOptions options = on(TestServerOptions::Backend::Postgres);
    options.limits.requestTime = std::chrono::milliseconds(300);
    TestServer server(options);
    seedMarket(server);
    server.execSql("INSERT INTO STK_DAILY_TSE_2007 (STK_CD, STK_DATE) SELECT i::text, '2007/01/04' "
                   "FROM generate_series(1, 400) i");
    const std::string cookie =
        cookieOf(exchangeFrom("127.0.0.1", server.port(), {"Query", loginSql("demo", "demo1234")}));
    const auto started = std::chrono::steady_clock::now();
    const RawExchange heavy =
        exchangeFrom("127.0.0.1", server.port(),
                     {"Query", "SELECT COUNT(*) FROM STK_DAILY_TSE_2007 a, STK_DAILY_TSE_2007 b, "
                               "STK_DAILY_TSE_2007 c, STK_DAILY_TSE_2007 d"},
                     cookie);
    EXPECT_EQ(heavy.firstRows(), -1);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
    EXPECT_NE(server.logLines().back().find("time limit"), std::string::npos) << server.logLines().back();
    // Nothing of it goes on running in the database, and the next request is served.
    EXPECT_EQ(server
                  .query("SELECT count(*) FROM pg_stat_activity WHERE usename = 'vorteq_query' AND "
                         "state = 'active'")
                  .at(0)
                  .at(0),
              "0");
    EXPECT_EQ(exchangeFrom("127.0.0.1", server.port(), {"Query", kUpdateDatesSql}, cookie).firstRows(), 2);

    // A result larger than the request may return is stopped while PostgreSQL still produces it.
    TestServerOptions few = on(TestServerOptions::Backend::Postgres);
    few.limits.maxRows = 1000;
    TestServer small(few);
    seedMarket(small);
    const std::string smallCookie =
        cookieOf(exchangeFrom("127.0.0.1", small.port(), {"Query", loginSql("demo", "demo1234")}));
    small.execSql("INSERT INTO STK_DAILY_TSE_2007 (STK_CD, STK_DATE) SELECT i::text, '2007/01/04' "
                  "FROM generate_series(1, 3000) i");
    const RawExchange many = exchangeFrom(
        "127.0.0.1", small.port(),
        {"Query", "SELECT a.STK_CD FROM STK_DAILY_TSE_2007 a, STK_DAILY_TSE_2007 b"}, smallCookie);
    EXPECT_EQ(many.firstRows(), -1);
    EXPECT_NE(small.logLines().back().find("more rows"), std::string::npos) << small.logLines().back();
    EXPECT_EQ(exchangeFrom("127.0.0.1", small.port(), {"Query", kUpdateDatesSql}, smallCookie).firstRows(),
              2);
}

TEST(PgInstances, ServersOnOneDatabaseShareSessionsAndTheLoginThrottle)
{
    TestServer first(on(TestServerOptions::Backend::Postgres));
    seedMarket(first);
    TestServerOptions same;
    same.database = first.dbPath();
    TestServer second(same);

    const RawExchange login =
        exchangeFrom("127.0.0.1", first.port(), {"Query", loginSql("demo", "demo1234")});
    ASSERT_EQ(login.firstRows(), 1);
    const RawExchange served = exchangeFrom("127.0.0.1", second.port(),
                                            {"Query", "SELECT a.STK_CD FROM STK_INFO a"}, cookieOf(login));
    EXPECT_EQ(served.firstRows(), 6);

    // Failures through one server throttle the address on the other.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(exchangeFrom("127.0.0.5", i % 2 == 0 ? first.port() : second.port(),
                               {"Query", loginSql("demo", "wrong" + std::to_string(i))})
                      .firstRows(),
                  0);
    const RawExchange fourth = exchangeFrom("127.0.0.5", second.port(), {"Query", loginSql("demo", "wrong")});
    EXPECT_EQ(fourth.header("x-vorteq-login"), "");
    const RawExchange held = exchangeFrom("127.0.0.5", first.port(), {"Query", loginSql("demo", "demo1234")});
    EXPECT_EQ(held.header("x-vorteq-login"), "throttled");

    // A password change through the second server ends the sessions the first one started.
    const RawExchange other =
        exchangeFrom("127.0.0.1", first.port(), {"Query", loginSql("demo", "demo1234")});
    ASSERT_EQ(other.firstRows(), 1);
    const RawExchange changed =
        exchangeFrom("127.0.0.1", second.port(),
                     {"Update", passwordChangeSql("demo", "demo1234", "next5678")}, cookieOf(login));
    EXPECT_EQ(changed.text.substr(0, 1), "1");
    EXPECT_EQ(exchangeFrom("127.0.0.1", first.port(), {"Query", kUpdateDatesSql}, cookieOf(other))
                  .header("x-vorteq-session"),
              "expired");
    EXPECT_EQ(
        exchangeFrom("127.0.0.1", first.port(), {"Query", kUpdateDatesSql}, cookieOf(login)).firstRows(), 2);
}

TEST(PgInstances, AServerOnADatabaseWithoutTheSchemaSaysToRunInit)
{
    PgCluster& cluster = sharedPgCluster();
    const std::string name = cluster.createDatabase();
    TestServerOptions options;
    options.database = cluster.address(name);
    try {
        TestServer server(options);
        ADD_FAILURE() << "a server started on an empty database";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("先に init"), std::string::npos) << e.what();
    }
    TestServerOptions nowhere;
    nowhere.database = "postgresql://vorteq_admin:secret@127.0.0.1:1/none";
    try {
        TestServer server(nowhere);
        ADD_FAILURE() << "a server started without a database";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("PostgreSQL に接続できません"), std::string::npos) << e.what();
        EXPECT_EQ(std::string(e.what()).find("secret"), std::string::npos) << e.what();
    }
    cluster.dropDatabase(name);
}

namespace {

// Every stock of a small demo market as import sources (the FX rates included).
std::vector<server::StockSource> demoSources(const std::shared_ptr<server::DemoMarket>& market)
{
    std::vector<server::StockSource> sources;
    for (std::size_t i = 0; i < market->instruments().size(); ++i)
        sources.push_back([market, i]() -> Result<server::StockBatch> {
            server::StockBatch batch;
            batch.stocks.push_back(market->series(i));
            return batch;
        });
    return sources;
}

} // namespace

TEST(PgImport, CopiesTheSameRowsAsTheSqliteImportAndEachStockIsAllOrNothing)
{
    server::DemoOptions options;
    options.last = Date{2006, 2, 28};
    auto market = std::make_shared<server::DemoMarket>(options);
    TestServer sqlite(on(TestServerOptions::Backend::Sqlite));
    TestServer pg(on(TestServerOptions::Backend::Postgres));
    for (TestServer* server : {&sqlite, &pg})
        server->addUser("demo", "demo1234", "デモ", "demo@example.com");
    {
        auto db = server::Database::open(sqlite.dbPath(), false);
        ASSERT_TRUE(db);
        auto done = server::importStocks(*db, demoSources(market), {});
        ASSERT_TRUE(done) << done.error().message;
    }
    auto store = server::openPostgresStockWriter(pg.dbPath());
    ASSERT_TRUE(store) << store.error().message;
    server::ImportSummary summary;
    {
        auto done = server::importStocks(**store, demoSources(market), {});
        ASSERT_TRUE(done) << done.error().message;
        summary = *done;
    }
    EXPECT_EQ(summary.imported, static_cast<int>(market->instruments().size()));
    EXPECT_EQ(pg.query("SELECT UPD_FLG, UPD_DATE FROM STK_UPD ORDER BY 1"),
              sqlite.query("SELECT UPD_FLG, UPD_DATE FROM STK_UPD ORDER BY UPD_FLG"));

    const std::string cookieS =
        cookieOf(exchangeFrom("127.0.0.1", sqlite.port(), {"Query", loginSql("demo", "demo1234")}));
    const std::string cookieP =
        cookieOf(exchangeFrom("127.0.0.1", pg.port(), {"Query", loginSql("demo", "demo1234")}));
    std::vector<std::string> statements;
    for (int day : {3, 17, 27}) {
        ScreeningCriteria criteria;
        criteria.baseDate = Date{2006, 2, day};
        statements.push_back(*buildScreeningSql(criteria, {}));
    }
    statements.push_back(*priceQuery(market->instruments()[0].code, "11", "2005/06/01", "2006/02/28"));
    statements.push_back("SELECT a.STK_CD, a.STK_NM, a.MKT_CD FROM STK_INFO a ORDER BY a.STK_CD");
    statements.push_back("SELECT a.STK_CD, a.STK_DATE, a.E_PRICE FROM STK_DAILY_FX_2006 a ORDER BY 1, 2");
    for (const std::string& sql : statements) {
        const RawExchange s = exchangeFrom("127.0.0.1", sqlite.port(), {"Query", sql}, cookieS);
        const RawExchange p = exchangeFrom("127.0.0.1", pg.port(), {"Query", sql}, cookieP);
        EXPECT_GT(s.firstRows(), 0) << sql;
        EXPECT_EQ(p.text, s.text) << sql;
    }

    // A stock whose new rows cannot all be stored keeps its old rows, and the stock beside it goes in.
    const std::string code = market->instruments()[0].code;
    const auto before = pg.query("SELECT count(*) FROM STK_DAILY_TSE_2006 WHERE STK_CD = '" + code + "'");
    server::PreparedStock broken;
    broken.code = code;
    broken.market = 11;
    broken.rows.resize(2);
    broken.rows[0].date = Date{2006, 3, 1};
    broken.rows[1].date = Date{10000, 1, 4}; // no yearly table can hold it
    server::PreparedStock fine;
    fine.code = "9999";
    fine.name = "新規";
    fine.market = 11;
    fine.rows.resize(1);
    fine.rows[0].date = Date{2006, 3, 1};
    fine.rows[0].values[3] = server::CellValue{server::CellValue::Kind::Real, 0, 0.1};
    EXPECT_FALSE((*store)->write(broken));
    EXPECT_TRUE((*store)->write(fine));
    ASSERT_TRUE((*store)->commit());
    EXPECT_EQ(pg.query("SELECT count(*) FROM STK_DAILY_TSE_2006 WHERE STK_CD = '" + code + "'"), before);
    EXPECT_EQ(
        pg.query("SELECT STK_NM, E_PRICE FROM STK_INFO, STK_DAILY_TSE_2006 d WHERE STK_INFO.STK_CD = '9999' "
                 "AND d.STK_CD = '9999'"),
        (std::vector<std::vector<std::string>>{{"新規", "0.1"}}));

    // day-order stores the rows by date, and what the server answers stays the same.
    auto owner = server::PgDatabase::open(pg.dbPath());
    ASSERT_TRUE(owner);
    auto ordered = server::clusterPostgresDailyTables(*owner, {});
    ASSERT_TRUE(ordered) << ordered.error().message;
    EXPECT_GT(*ordered, 0);
    const RawExchange after = exchangeFrom("127.0.0.1", pg.port(), {"Query", statements[1]}, cookieP);
    const RawExchange reference = exchangeFrom("127.0.0.1", sqlite.port(), {"Query", statements[1]}, cookieS);
    EXPECT_EQ(after.text, reference.text);
}

TEST(PgInstances, BehindATrustedProxyTheThrottleGoesByTheForwardedClient)
{
    TestServerOptions options = on(TestServerOptions::Backend::Postgres);
    options.http.trustedProxies = {"127.0.0.1"};
    TestServer first(options);
    seedMarket(first);
    options.database = first.dbPath();
    TestServer second(options);
    const auto via = [](const std::string& client) {
        return "X-Forwarded-For: 198.51.100.1, " + client + "\r\n";
    };
    // One client fails through the proxy (which connects from 127.0.0.1) on both servers.
    for (int i = 0; i < 4; ++i)
        exchangeFrom("127.0.0.1", i % 2 == 0 ? first.port() : second.port(),
                     {"Query", loginSql("demo", "wrong" + std::to_string(i))}, "", via("203.0.113.7"));
    EXPECT_EQ(exchangeFrom("127.0.0.1", first.port(), {"Query", loginSql("demo", "demo1234")}, "",
                           via("203.0.113.7"))
                  .header("x-vorteq-login"),
              "throttled");
    // Every other client of the proxy still logs in.
    EXPECT_EQ(exchangeFrom("127.0.0.1", second.port(), {"Query", loginSql("demo", "demo1234")}, "",
                           via("203.0.113.8"))
                  .firstRows(),
              1);
    // Anyone else's header is ignored: the failure is recorded against the connecting address.
    exchangeFrom("127.0.0.3", first.port(), {"Query", loginSql("demo", "wrong")}, "", via("203.0.113.9"));
    EXPECT_EQ(first.query("SELECT DISTINCT CLIENT_ADDR FROM LOGIN_THROTTLE ORDER BY 1"),
              (std::vector<std::vector<std::string>>{{"127.0.0.3"}, {"203.0.113.7"}}));
}
