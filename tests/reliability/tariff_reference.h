#pragma once
// The reference a cut run is judged by: one uninterrupted tariff update of a
// scenario's fixture, its packets recorded by a relay that never cuts, and the tarifi
// it left. Made once per program build and server and kept in the cache directory.
#include <filesystem>

#include "tests/reliability/reference_cache.h"
#include "tests/support/server_env.h"
#include "tests/support/tarifi_fixture.h"

namespace reliability {

using testing_support::TariffScenario;

// The databases the scenario's update changes.
std::vector<std::string> updatedDatabases(TariffScenario scenario);

// Leaves the scenario's databases as the reference run did when it makes one.
Reference tariffReference(const testing_support::SqlClient& sql, const testing_support::ServerAddress& server,
                          TariffScenario scenario, const std::filesystem::path& cacheDirectory);

}  // namespace reliability
