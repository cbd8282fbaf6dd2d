#pragma once
// Queries sent ahead of their answers over a real connection, with statements and
// answers together far larger than the socket buffers of both ends: sending and
// reading must go on side by side for every answer to arrive.
#include <gtest/gtest.h>

#include <string>

#include "mysql/net/session.h"

namespace mysql_net_test {

inline void expectPipelinedLoadAnswered(mysql::Session& session) {
    constexpr int kQueries = 40;
    const std::string ballast(50000, 'q');  // makes each statement large too
    for (int i = 0; i < kQueries; ++i) {
        session.send("select repeat('" + std::string(1, static_cast<char>('a' + i % 26)) + "', " +
                     std::to_string(200000 + i) + "), '" + ballast + "'");
    }
    for (int i = 0; i < kQueries; ++i) {
        const mysql::PipelinedAnswer answer = session.receive();
        ASSERT_FALSE(answer.error) << answer.error->message();
        const auto& value = answer.result.rows.at(0).at(0);
        ASSERT_TRUE(value);
        EXPECT_EQ(value->size(), 200000u + i);
        EXPECT_EQ(value->front(), static_cast<char>('a' + i % 26));
        EXPECT_EQ(answer.result.rows.at(0).at(1), ballast);
    }
    EXPECT_EQ(session.query("select 'in step'").rows.at(0).at(0), "in step");
}

}  // namespace mysql_net_test
