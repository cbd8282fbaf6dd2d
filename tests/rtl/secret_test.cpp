// A password's buffer is zeroed, all of it; a process holding one is not dumpable.
#include "rtl/secret.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Secret, ZeroingClearsTheWholeBufferAndEmptiesTheString) {
    std::string secret(64, 'S');
    secret.resize(8);  // a shorter secret now, the longer one still in the buffer
    const char* buffer = secret.data();
    const std::size_t capacity = secret.capacity();
    rtl::zeroSecret(secret);
    EXPECT_TRUE(secret.empty());
    ASSERT_EQ(secret.data(), buffer) << "zeroed where it stood, not moved";
    EXPECT_EQ(std::string(buffer, capacity), std::string(capacity, '\0'));
}

TEST(Secret, AProcessHoldingOneIsNotDumpable) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int before = ::prctl(PR_GET_DUMPABLE);
        rtl::holdingSecret();
        ::_exit(before == 1 && ::prctl(PR_GET_DUMPABLE) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
