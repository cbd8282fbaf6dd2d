#pragma once
// Numbers of the client/server protocol: capability flags, commands and the first
// bytes that tell the kinds of server packets apart.
#include <cstdint>

namespace mysql::net {

namespace capability {
inline constexpr std::uint32_t kLongPassword = 0x00000001;
inline constexpr std::uint32_t kFoundRows = 0x00000002;
inline constexpr std::uint32_t kLongFlag = 0x00000004;
inline constexpr std::uint32_t kConnectWithDb = 0x00000008;
inline constexpr std::uint32_t kLocalFiles = 0x00000080;
inline constexpr std::uint32_t kProtocol41 = 0x00000200;
inline constexpr std::uint32_t kSsl = 0x00000800;
inline constexpr std::uint32_t kTransactions = 0x00002000;
inline constexpr std::uint32_t kSecureConnection = 0x00008000;
inline constexpr std::uint32_t kMultiStatements = 0x00010000;
inline constexpr std::uint32_t kPluginAuth = 0x00080000;
inline constexpr std::uint32_t kPluginAuthLenencData = 0x00200000;
inline constexpr std::uint32_t kDeprecateEof = 0x01000000;
}  // namespace capability

namespace command {
inline constexpr std::uint8_t kQuit = 0x01;
inline constexpr std::uint8_t kInitDb = 0x02;
inline constexpr std::uint8_t kQuery = 0x03;
}  // namespace command

namespace header {
inline constexpr std::uint8_t kOk = 0x00;
inline constexpr std::uint8_t kAuthMoreData = 0x01;
inline constexpr std::uint8_t kLocalInfile = 0xFB;  // also the NULL cell of a text row
inline constexpr std::uint8_t kEof = 0xFE;          // also the auth switch request
inline constexpr std::uint8_t kErr = 0xFF;
}  // namespace header

inline constexpr std::uint8_t kProtocolVersion10 = 10;
inline constexpr std::uint8_t kNullCell = 0xFB;

inline constexpr const char* kNativePasswordPlugin = "mysql_native_password";
inline constexpr const char* kCachingSha2Plugin = "caching_sha2_password";
inline constexpr const char* kEd25519Plugin = "client_ed25519";

}  // namespace mysql::net
