// A settings file someone else could point elsewhere: a link of another user on the
// way to it is refused, and the file checked is the file read, however often a link
// to it is flipped meanwhile.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "rtl/exception.h"
#include "tests/mysql/settings_fixture.h"

namespace {

namespace fs = std::filesystem;
using settings_test::Settings;

// A link someone else owns can be pointed elsewhere between any check and any
// read: one met anywhere on the way to the file refuses it.
TEST_F(Settings, RefusesALinkAnotherUserOwns) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives links away";
    constexpr uid_t kNobody = 65534;
    struct LinkCase {
        const char* name;
        const char* named;        // under the test's directory
        uid_t fileLinkOwner;      // of file.cnf -> sub/x.cnf
        uid_t directoryLinkOwner; // of dir -> sub
        uid_t chainLinkOwner;     // of chain.cnf -> file.cnf
        const char* refusal;      // null: read
    };
    const LinkCase cases[] = {
        {"OwnLink", "file.cnf", 0, 0, 0, nullptr},
        {"OwnLinkToADirectory", "dir/x.cnf", 0, 0, 0, nullptr},
        {"LinkOfAnotherUser", "file.cnf", kNobody, 0, 0, "/file.cnf', which belongs to another user (uid 65534)"},
        {"DirectoryLinkOfAnotherUser", "dir/x.cnf", 0, kNobody, 0, "/dir', which belongs to another user"},
        {"LinkOfAnotherUserFurtherOn", "chain.cnf", kNobody, 0, 0, "/file.cnf', which belongs to another user"},
        {"OwnLinksAllTheWay", "chain.cnf", 0, 0, 0, nullptr},
        {"FirstLinkOfAnotherUser", "chain.cnf", 0, 0, kNobody, "/chain.cnf', which belongs to another user"},
    };
    fs::create_directories(dir_ / "sub");
    write("sub/x.cnf", "[client]\nhost=there\n");
    for (const LinkCase& c : cases) {
        const auto link = [&](const char* name, const fs::path& target, uid_t owner) {
            fs::remove(dir_ / name);
            fs::create_symlink(target, dir_ / name);
            ASSERT_EQ(::lchown((dir_ / name).c_str(), owner, static_cast<gid_t>(-1)), 0);
        };
        link("file.cnf", dir_ / "sub" / "x.cnf", c.fileLinkOwner);
        link("dir", "sub", c.directoryLinkOwner);
        link("chain.cnf", "file.cnf", c.chainLinkOwner);
        sources_.maintenanceFiles = {dir_ / c.named};
        const std::string error = loadError();
        if (c.refusal == nullptr) {
            EXPECT_EQ(error, "") << c.name;
        } else {
            EXPECT_NE(error.find("is reached through the link '" + dir_.string()), std::string::npos)
                << c.name << ": " << error;
            EXPECT_NE(error.find(c.refusal), std::string::npos) << c.name << ": " << error;
        }
    }
}

// The file checked is the file read: a link flipped between a file that may be
// used and one that may not, while the settings are read again and again, never
// gets the second one's settings through.
TEST_F(Settings, AFileSwappedWhileReadIsNeverTakenUnchecked) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root gives files away";
    const fs::path good = write("good.cnf", "[client]\nhost=good\n");
    const fs::path bad = write("bad.cnf", "[client]\nhost=bad\n", 0644);
    ASSERT_EQ(::chown(bad.c_str(), 65534, static_cast<gid_t>(-1)), 0);
    const fs::path named = dir_ / "named.cnf";
    fs::create_symlink(good, named);
    std::atomic<bool> done = false;
    std::thread flipper([&] {
        for (bool toBad = true; !done; toBad = !toBad) {
            const fs::path next = dir_ / "next.cnf";
            fs::remove(next);
            fs::create_symlink(toBad ? bad : good, next);
            fs::rename(next, named);
        }
    });
    sources_.maintenanceFiles = {named};
    int good_ = 0, refused = 0, bad_ = 0;
    for (int i = 0; i < 3000; ++i) {
        try {
            const std::string host = load().params.host;
            (host == "good" ? good_ : bad_)++;
        } catch (const rtl::Exception&) {
            refused++;
        }
    }
    done = true;
    flipper.join();
    EXPECT_EQ(bad_, 0) << good_ << " read as they should be, " << refused << " refused";
}

}  // namespace
