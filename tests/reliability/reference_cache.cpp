/*
 * Keeps a Reference in a text file whose first line is its key. Next come a packet count and one
 * line per packet, "serverPacketsBefore connection sequence head", with the head in hex. Then, for
 * each database, a line "name rowcount" followed by that many tab-separated rows. loadReference
 * returns std::nullopt on a missing file, a key that differs, a short table or no tables at all,
 * so the caller remakes the reference.
 */
#include "tests/reliability/reference_cache.h"

#include <fstream>
#include <sstream>

#include "rtl/hex_text.h"

namespace reliability {
namespace {

std::string toHex(const std::string& bytes) { return rtl::hexText(bytes); }

std::string fromHex(const std::string& text) {
    std::string bytes;
    // Reads pairs of hex digits, so "0a41" gives two bytes; an odd last digit is dropped, and
    // std::stoi throws on a pair that is not hex.
    for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
        bytes += static_cast<char>(std::stoi(text.substr(i, 2), nullptr, 16));
    }
    return bytes;
}

// Cells are HEX() text, "NULL" or column names: no tab or line break in them.
std::vector<std::string> splitTabs(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    // The last cell is pushed after the loop, so "a\tb\t" yields "a", "b" and "".
    for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1) {
        cells.push_back(line.substr(start, tab - start));
    }
    cells.push_back(line.substr(start));
    return cells;
}

}  // namespace

// Rebuilding the program changes its size or time stamp, and a different server instance changes
// the port; either one turns the key into a cache miss.
std::string referenceKey(const std::filesystem::path& program, std::uint16_t serverPort) {
    const auto stamp = std::filesystem::last_write_time(program).time_since_epoch().count();
    return std::to_string(std::filesystem::file_size(program)) + "-" + std::to_string(stamp) + "-" +
           std::to_string(serverPort);
}

std::optional<Reference> loadReference(const std::filesystem::path& file, const std::string& key) {
    std::ifstream in(file);
    std::string line;
    if (!std::getline(in, line) || line != key) return std::nullopt;
    Reference reference;
    std::size_t count = 0;
    in >> count;
    for (std::size_t i = 0; i < count; ++i) {
        ClientPacket packet;
        unsigned sequence = 0;
        std::string head;
        in >> packet.serverPacketsBefore >> packet.connection >> sequence >> head;
        packet.sequence = static_cast<std::uint8_t>(sequence);
        // "-" stands for an empty head, because an empty token cannot be read back with
        // operator>>.
        packet.head = fromHex(head == "-" ? "" : head);
        reference.log.push_back(std::move(packet));
    }
    std::string database;
    while (in >> database >> count) {
        // Consumes the rest of the "name count" line so that the next getline reads the first row.
        std::getline(in, line);
        auto& rows = reference.tarifi[database];
        for (std::size_t i = 0; i < count && std::getline(in, line); ++i) rows.push_back(splitTabs(line));
        // A file cut short inside a table is not accepted as a reference.
        if (rows.size() != count) return std::nullopt;
    }
    if (reference.tarifi.empty()) return std::nullopt;
    return reference;
}

void saveReference(const std::filesystem::path& file, const std::string& key, const Reference& reference) {
    std::ostringstream out;
    out << key << "\n" << reference.log.size() << "\n";
    for (const ClientPacket& packet : reference.log) {
        const std::string head = toHex(packet.head);
        out << packet.serverPacketsBefore << " " << packet.connection << " " << unsigned{packet.sequence} << " "
            << (head.empty() ? "-" : head) << "\n";
    }
    for (const auto& [database, rows] : reference.tarifi) {
        out << database << " " << rows.size() << "\n";
        for (const auto& row : rows) {
            for (std::size_t i = 0; i < row.size(); ++i) out << (i == 0 ? "" : "\t") << row[i];
            out << "\n";
        }
    }
    // Written whole, then renamed into place: a reader never sees half a file.
    const auto partial = file.string() + ".partial";
    // The temporary stream is flushed and closed at the end of this statement, before the rename.
    std::ofstream(partial) << out.str();
    std::filesystem::rename(partial, file);
}

}  // namespace reliability
