#pragma once
// What one uninterrupted tariff update did (its packets) and left (tarifi), kept on
// disk between the test processes of one suite: ctest runs every cut point in a
// process of its own, and without the cache each would repeat the reference run.
// The key ties the cache to the program binary and the server instance.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/reliability/packet_relay.h"
#include "tests/support/sql_client.h"

namespace reliability {

struct Reference {
    std::vector<ClientPacket> log;
    std::map<std::string, testing_support::ResultRows> tarifi;  // by database
};

// The program's size and modification time and the server's port.
std::string referenceKey(const std::filesystem::path& program, std::uint16_t serverPort);

std::optional<Reference> loadReference(const std::filesystem::path& file, const std::string& key);
void saveReference(const std::filesystem::path& file, const std::string& key, const Reference& reference);

}  // namespace reliability
