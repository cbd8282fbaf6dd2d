// The password proofs, checked the way the server checks them: with only the
// stored hash of the password and the nonce, computed here with OpenSSL's
// one-shot digests; and the RSA encryption, decrypted with the private key.
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>

#include <memory>

#include "mysql/net/auth/rsa_password.h"
#include "mysql/net/auth/scramble.h"
#include "mysql/net/errors.h"
#include "packet_builders.h"
#include "rsa_key.h"

namespace {

using namespace mysql::net;
using mysql_net_test::hex;
using mysql_net_test::kNonce;

std::string oneShotSha1(const std::string& data) {
    unsigned char out[SHA_DIGEST_LENGTH];
    SHA1(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string oneShotSha256(const std::string& data) {
    unsigned char out[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), out);
    return std::string(reinterpret_cast<char*>(out), sizeof out);
}

std::string xorWith(std::string left, const std::string& right) {
    for (std::size_t i = 0; i < left.size(); ++i) left[i] = static_cast<char>(left[i] ^ right[i % right.size()]);
    return left;
}

// The server keeps SHA1(SHA1(password)) (PASSWORD('password') is
// *2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19); it recovers SHA1(password) from the
// proof and checks that it hashes to the stored value.
TEST(NativePassword, ProofPassesTheServersCheck) {
    const std::string stored = oneShotSha1(oneShotSha1("password"));
    ASSERT_EQ(hex(stored), "2470C0C06DEE42FD1618BB99005ADCA2EC9D1E19");
    const std::string proof = nativePasswordScramble("password", kNonce);
    ASSERT_EQ(proof.size(), 20u);
    const std::string recovered = xorWith(proof, oneShotSha1(kNonce + stored));
    EXPECT_EQ(hex(oneShotSha1(recovered)), hex(stored));
    EXPECT_NE(proof, nativePasswordScramble("password", "another nonce 20 byt"));
}

TEST(CachingSha2, ProofPassesTheServersCheck) {
    const std::string password = "caching-sha2 proof test password";
    const std::string stored = oneShotSha256(oneShotSha256(password));
    const std::string proof = cachingSha2Scramble(password, kNonce);
    ASSERT_EQ(proof.size(), 32u);
    const std::string recovered = xorWith(proof, oneShotSha256(stored + kNonce));
    EXPECT_EQ(hex(oneShotSha256(recovered)), hex(stored));
}

TEST(PasswordProofs, EmptyPasswordSendsAnEmptyProof) {
    EXPECT_EQ(nativePasswordScramble("", kNonce), "");
    EXPECT_EQ(cachingSha2Scramble("", kNonce), "");
}

TEST(RsaPassword, DecryptsToPasswordWithNulXorNonce) {
    const mysql_net_test::RsaKey key;
    const std::string password = "a password longer than the twenty-byte nonce";
    const std::string sent = rsaEncryptPassword(key.publicPem(), password, kNonce);
    EXPECT_EQ(sent.size(), 256u);  // one block of the 2048-bit key
    EXPECT_EQ(xorWith(key.decrypt(sent), kNonce), password + std::string(1, '\0'));
}

TEST(RsaPassword, UnusableKeyIsAClearPluginError) {
    try {
        rsaEncryptPassword("not a key", "pw", kNonce);
        FAIL() << "no error";
    } catch (const mysql::EMyError& error) {
        EXPECT_EQ(error.errorCode(), 2061);
        EXPECT_NE(error.message().find("caching_sha2_password"), std::string::npos);
    }
}

}  // namespace
