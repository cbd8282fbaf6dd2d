/*
 * Returns the reference for a scenario: it is taken from the cache file when the key still
 * matches, and otherwise one uninterrupted run is made on a freshly built fixture. That run's
 * packets and the resulting tarifi of each updated database are then saved. A cache hit leaves the
 * databases untouched.
 */
#include "tests/reliability/tariff_reference.h"

#include <stdexcept>

#include "tests/reliability/packet_relay.h"
#include "tests/reliability/program_runs.h"

namespace reliability {

std::vector<std::string> updatedDatabases(TariffScenario scenario) {
    // Only SecondaryPending changes baza1 as well as baza.
    return scenario == TariffScenario::SecondaryPending ? std::vector<std::string>{"baza", "baza1"}
                                                        : std::vector<std::string>{"baza"};
}

Reference tariffReference(const testing_support::SqlClient& sql, const testing_support::ServerAddress& server,
                          TariffScenario scenario, const std::filesystem::path& cacheDirectory) {
    const std::string program = testing_support::builtProgram("tariffupdate");
    const std::string key = referenceKey(program, server.port);
    // Each scenario has its own file, and all of them share the same program and port key.
    const std::filesystem::path file =
        cacheDirectory / (scenario == TariffScenario::PrimaryOnly       ? "reference-primary"
                          : scenario == TariffScenario::PrimaryManyRows ? "reference-primary-many-rows"
                                                                        : "reference-secondary");
    if (auto cached = loadReference(file, key)) return *cached;
    // The fixture is rebuilt so that the recorded run starts from the scenario's state; the
    // snapshots are taken after that run.
    createTariffFixture(sql, scenario);
    Reference made;
    made.log = recordedRun("tariffupdate", server, "the uninterrupted run");
    for (const auto& database : updatedDatabases(scenario)) {
        made.tarifi[database] = tarifiSnapshot(sql, database);
    }
    saveReference(file, key, made);
    return made;
}

}  // namespace reliability
