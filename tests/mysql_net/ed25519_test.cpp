// MariaDB's ed25519 authentication: the public key derived from a password is the
// one MariaDB stores for it (as a MariaDB 10.11 server stored them for
// IDENTIFIED VIA ed25519 USING PASSWORD('...')), and the
// signature of a nonce passes a standard Ed25519 verification, made here with
// OpenSSL, an implementation apart from the one that signs.
#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <vector>

#include "mysql/net/auth/ed25519.h"
#include "mysql/net/errors.h"
#include "mysql/net/exchange/login.h"
#include "mysql/net/exchange/replay.h"
#include "packet_builders.h"

namespace {

using namespace mysql::net;
namespace t = mysql_net_test;

// MariaDB shows the key in base64 without the padding.
std::string base64(const std::string& bytes) {
    // The buffer holds 4 characters for each 3 input bytes, rounded up, plus 1 for the NUL that
    // EVP_EncodeBlock writes. For a 32-byte key this is 4*11+1 = 45.
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    // EVP_EncodeBlock returns the length without the NUL. For a 32-byte key this is 44 characters,
    // ending in one '='. After the padding is stripped below, 43 remain, which is the length of
    // the stored keys in the cases.
    out.resize(static_cast<std::size_t>(length));
    while (!out.empty() && out.back() == '=') out.pop_back();
    return out;
}

// Any failure to build the key or the context returns false, so a malformed key counts as not
// verifying. Ed25519 in OpenSSL takes no digest and is checked in one call to EVP_DigestVerify.
bool verifies(const std::string& publicKey, const std::string& message, const std::string& signature) {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(publicKey.data()),
                                    publicKey.size()),
        &EVP_PKEY_free);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                            reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

struct KeyCase {
    std::string password;
    std::string storedKey;
};

class Ed25519Key : public testing::TestWithParam<KeyCase> {};

TEST_P(Ed25519Key, IsTheOneMariaDbStores) { EXPECT_EQ(base64(ed25519PublicKey(GetParam().password)), GetParam().storedKey); }

INSTANTIATE_TEST_SUITE_P(Passwords, Ed25519Key,
                         testing::Values(KeyCase{"foo", "vubFBzIrapbfHct1/J72dnUryz5VS7lA6XHH8sIx4TI"},
                                         KeyCase{"foobar", "qv2mG6HWCuy32Slb5xhV4THStewNz2VINVPbgk+XAJ8"},
                                         KeyCase{"foo bar", "Y5fV74JAVRMOK2cdnUsYS+WW9sXaaL/o+6WGKOgqnzc"}));

TEST(Ed25519Signature, PassesAStandardVerification) {
    // The nonce is 32 bytes, and its last byte is a 0.
    const std::string nonce = "0123456789abcdef0123456789abcde" + std::string(1, '\0');
    for (const std::string& password :
         std::vector<std::string>{"", "foo", std::string(100, 'x'), std::string("\xe0\xe1\0z", 4)}) {
        const std::string signature = ed25519Signature(password, nonce);
        ASSERT_EQ(signature.size(), 64u);
        EXPECT_TRUE(verifies(ed25519PublicKey(password), nonce, signature)) << password;
        // The signature must fail under the key of a different password, which shows that verifies
        // does not accept everything.
        EXPECT_FALSE(verifies(ed25519PublicKey(password + "!"), nonce, signature)) << password;
    }
}

LoginSettings login() {
    LoginSettings settings;
    settings.user = "maint_ed25519";
    settings.password = "secret";
    return settings;
}

// An auth-switch packet: 0xFE, the plugin name ending in a NUL, then the plugin's data.
std::string switchTo(const std::string& plugin, const std::string& data) {
    return "\xFE" + plugin + std::string(1, '\0') + data;
}

// The nonce is the 32 bytes as sent, a final 0 included: it is not a NUL terminator.
TEST(Ed25519Login, AnswersTheSwitchWithTheSignatureOfTheWholeNonce) {
    const std::string nonce = "abcdefghijklmnopqrstuvwxyz01234" + std::string(1, '\0');
    LoginExchange exchange(login());
    const std::string written = replayExchange(
        exchange, t::frame(0, t::greeting()) + t::frame(2, switchTo("client_ed25519", nonce)) + t::frame(4, t::ok()));
    const std::string expected = t::frame(3, ed25519Signature("secret", nonce));
    ASSERT_GE(written.size(), expected.size());
    // Only the tail of what was written is compared, because the signature is the client's last
    // packet.
    EXPECT_EQ(t::hex(written.substr(written.size() - expected.size())), t::hex(expected));
}

TEST(Ed25519Login, NonceOfAnotherSizeIsMalformed) {
    LoginExchange exchange(login());
    try {
        // kNonce is not 32 bytes long, so the ed25519 answer cannot be built and nothing after the
        // switch is needed.
        replayExchange(exchange, t::frame(0, t::greeting()) + t::frame(2, switchTo("client_ed25519", t::kNonce)));
        FAIL() << "accepted";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2027) << error.message();
    }
}

}  // namespace
