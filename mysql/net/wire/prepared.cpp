/*
 * Encodes the prepare, execute and close commands and decodes the prepare OK and a result set's
 * column count. encodeExecute sends every parameter as a string or NULL with its type each time.
 * decodeResultColumnCount must be told whether the metadata cache was negotiated: a mismatch
 * leaves the flag byte missing or extra, and the count is refused.
 */
#include "mysql/net/wire/prepared.h"

#include "mysql/net/wire/bytes.h"
#include "mysql/net/wire/constants.h"
#include "mysql/net/wire/resultset.h"

namespace mysql::net {

namespace {
// No cursor: the rows follow the column definitions as with a text query.
constexpr std::uint8_t kNoCursor = 0;
constexpr std::uint32_t kOneIteration = 1;
constexpr std::uint8_t kTypesFollow = 1;
}  // namespace

std::string encodePrepare(std::string_view sql) { return ByteWriter().u8(command::kStmtPrepare).raw(sql).take(); }

std::optional<PrepareOk> decodePrepareOk(std::string_view payload) {
    ByteReader in(payload);
    if (in.u8() != header::kOk) return std::nullopt;
    PrepareOk ok;
    ok.statementId = in.u32();
    ok.columnCount = in.u16();
    ok.paramCount = in.u16();
    in.skip(1);
    // The warnings are optional; without them the count stays 0.
    if (!in.atEnd()) ok.warnings = in.u16();
    // The packet must end exactly after its fields.
    if (!in.ok() || !in.atEnd() || ok.columnCount > kMaxColumns) return std::nullopt;
    return ok;
}

std::string encodeExecute(std::uint32_t statementId, const std::vector<Cell>& params) {
    ByteWriter out;
    out.u8(command::kStmtExecute).u32(statementId).u8(kNoCursor).u32(kOneIteration);
    // Without parameters no NULL bitmap or types follow.
    if (params.empty()) return out.take();
    // One bit per parameter, bit i % 8 of byte i / 8; with 10 parameters the bitmap is 2 bytes,
    // and a NULL ninth parameter (i = 8) sets bit 0 of byte 1.
    std::string nulls((params.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < params.size(); ++i) {
        if (!params[i]) nulls[i / 8] = static_cast<char>(nulls[i / 8] | (1 << (i % 8)));
    }
    out.raw(nulls).u8(kTypesFollow);
    for (const Cell& param : params) {
        // A type byte and a flag byte of 0 per parameter.
        out.u8(static_cast<std::uint8_t>(param ? FieldType::String : FieldType::Null)).u8(0);
    }
    for (const Cell& param : params) {
        // NULL parameters have no value bytes; only the bitmap marks them.
        if (param) out.lenencString(*param);
    }
    return out.take();
}

std::string encodeClose(std::uint32_t statementId) {
    return ByteWriter().u8(command::kStmtClose).u32(statementId).take();
}

std::optional<ResultColumnCount> decodeResultColumnCount(std::string_view payload, bool cacheMetadata) {
    ByteReader in(payload);
    ResultColumnCount count;
    count.count = in.lenencInt();
    if (cacheMetadata) {
        const std::uint8_t follows = in.u8();
        // Only 0 and 1 are valid; 1 means the definitions follow.
        if (follows > 1) return std::nullopt;
        count.metadataFollows = follows == 1;
    }
    // A count of 0 or over kMaxColumns is refused.
    if (!in.ok() || !in.atEnd() || count.count == 0 || count.count > kMaxColumns) return std::nullopt;
    return count;
}

}  // namespace mysql::net
