// What a fresh update sends before its merge, read on the wire: the server trims
// trailing blanks and semicolons before it logs a statement, so only here does it show
// that a statement goes out exactly as its lines are joined, and that the tariff list
// goes out byte for byte as one statement.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>

#include "tariffupdate/resource/tarifa2020.h"
#include "tests/support/recording_proxy.h"
#include "tests/support/statement_texts.h"
#include "tests/support/tarifi_fixture.h"
#include "tests/tariffupdate/program_test.h"

namespace tariffupdate_test {

using namespace testing_support;  // the fixtures and helpers of tests/support

namespace {

class Wire : public TariffupdateTest {};

TEST_F(Wire, FreshUpdateSendsItsStatementsAsTheirLinesJoined) {
    createDatabaseWithTarifi(sql_, "baza", KeyLayout::PrimaryKey, storyRows());
    std::vector<std::string> sent;
    {
        const testing_support::RecordingProxy proxy(server_);
        const testing_support::ProgramRun run = testing_support::runConsoleProgram("tariffupdate", proxy.address());
        ASSERT_EQ(run.exitCode, 0) << run.err;
        sent = proxy.sentByClients();
    }
    ASSERT_EQ(sent.size(), 1u) << "one connection for the whole job";
    const std::vector<std::string> queries = testing_support::textQueries(sent[0]);
    namespace texts = statement_texts::tariffupdate;
    const std::vector<std::string> expectedStart{
        statement_texts::kServerVariables, statement_texts::kReplicationSources,
        texts::kLock,          texts::kLockWaitLimits,
        texts::kSecondaryCheck,
        texts::kUpdatedCheck,  texts::kStagingCheck,
        texts::kTarifiCheck,   texts::kRunRecordCheck,
        texts::kCopyCheck,
        texts::kDescriptionCharset, texts::kDescriptionRoundTrip,
        statement_texts::kRunNeedsFacts, statement_texts::kPublicGrants,
        statement_texts::heldPrivileges("baza"),
        statement_texts::triggersOf("baza", "tarifi"),  // none: the lock holds tarifi and tarifa2020 only
        texts::kRunRecordCheck, texts::kInnodbCheck, texts::kCreateRunRecord,
        texts::kRecordRunStart, texts::kReadRunRecordStart,  // these two go on with the run's token
        texts::kCreateStaging,
        texts::kCreateCopy,    texts::kReadTarifiOptions,
        texts::kMarkCopying,
        texts::kCopyColumns,   texts::kCopyPieceColumn, texts::kCopyLogging, texts::kCopyFirstBound,
        texts::kReadCommitted, texts::kFillCopy,
        texts::kMarkComplete + " AUTO_INCREMENT=8",  // the story's rows have ids 1 to 7
        std::string(tariffupdate::tarifa2020Statement()),
        texts::kExtendTarifi,
        texts::kCountTarifi,   texts::kReadStaged,
        texts::kReadTransactional, texts::kReadKeys, texts::kReadCharsets, texts::kReloadPrivilege,
        // The first hold of the merge: its 2019 copy takes the codes below the second
        // hold's first code and the rows without a code.
        texts::kLockTables,
        texts::kCopy2019 + "\r\n  and (tarifa < '" + texts::kSecondHoldFirstCode + "' or tarifa is null)",
    };
    ASSERT_GE(queries.size(), expectedStart.size());
    for (std::size_t i = 0; i < expectedStart.size(); ++i) {
        const bool tokenFollows = expectedStart[i] == texts::kRecordRunStart || expectedStart[i] == texts::kReadRunRecordStart;
        if (!tokenFollows) {
            EXPECT_EQ(queries[i].size(), expectedStart[i].size()) << "statement " << i;
        }
        EXPECT_TRUE(tokenFollows ? queries[i].starts_with(expectedStart[i]) : queries[i] == expectedStart[i])
            << "statement " << i << " begins: " << queries[i].substr(0, 80);
    }
    // Every hold lets the tables go before the next takes them. The holds' 2019
    // copies take the list's codes range after range, each from where the one before
    // ended, the last to the end.
    std::size_t holds = 0, unlocks = 0;
    std::string from = texts::kSecondHoldFirstCode;
    bool first = true, last = false;
    for (const std::string& query : queries) {
        if (query == texts::kLockTables) {
            EXPECT_EQ(holds, unlocks) << "a hold taken while one is still held";
            ++holds;
        }
        if (query == texts::kUnlockTables) ++unlocks;
        if (!query.starts_with(texts::kCopy2019)) continue;
        if (std::exchange(first, false)) continue;  // checked with the start above
        EXPECT_FALSE(last) << "a 2019 copy after the last: " << query;
        const std::string ranged = texts::kCopy2019 + "\r\n  and tarifa >= '" + from + "'";
        if (query == ranged) {
            last = true;
            continue;
        }
        const std::string bounded = ranged + " and tarifa < '";
        ASSERT_TRUE(query.starts_with(bounded) && query.ends_with("'")) << query;
        const std::string before = query.substr(bounded.size(), query.size() - bounded.size() - 1);
        EXPECT_LT(from, before);
        from = before;
    }
    EXPECT_TRUE(last) << "no 2019 copy took the codes to the end of the list";
    EXPECT_GE(holds, texts::kLeastHoldsPerUpdate);
    EXPECT_EQ(holds, unlocks);
    ASSERT_GE(queries.size(), 3u);
    EXPECT_EQ(queries[queries.size() - 3], texts::kUnlockTables);
    EXPECT_EQ(queries[queries.size() - 2], texts::kDropStaging);
    EXPECT_TRUE(queries.back().starts_with(texts::kRecordFinishedStart)) << queries.back();

    // The lookup is prepared once and executed once per code of the list, each code
    // once, as the parameter.
    EXPECT_EQ(testing_support::preparedTexts(sent[0]), std::vector<std::string>{texts::kLookupPrepared});
    const std::string_view list = tariffupdate::tarifa2020Statement();
    std::size_t codes = 0;
    for (std::size_t at = list.find("\r\n"); at != std::string_view::npos; at = list.find("\r\n", at + 2)) ++codes;
    std::set<std::string> executedCodes;
    for (const auto& params : testing_support::executedParameters(sent[0], 1)) {
        ASSERT_EQ(params.size(), 1u);
        ASSERT_TRUE(params[0]);
        executedCodes.insert(*params[0]);
    }
    EXPECT_EQ(executedCodes.size(), codes);
    EXPECT_EQ(testing_support::executedParameters(sent[0], 1).size(), codes);
}

}  // namespace
}  // namespace tariffupdate_test
