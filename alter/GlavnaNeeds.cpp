// What the alteration needs of the server and the account, read before the first
// ALTER.
#include <algorithm>

#include "alter/Glavna.h"
#include "alter/GlavnaDefinition.h"
#include "live/run_needs.h"

namespace alter {

// The reads and the four ALTERs (changing a column's definition needs ALTER alone);
// the copies kept before them are made with CREATE TABLE ... LIKE, INSERT ... SELECT
// and a COMMENT set by ALTER TABLE.
static const std::vector<std::string> kRunPrivileges{"SELECT", "ALTER"};
static const std::vector<std::string> kRunPrivilegesWithCopies{"SELECT", "ALTER", "CREATE", "INSERT"};

void TfGlavna::CheckRunNeeds() {
    summary.Reached("checking max_allowed_packet and the account's privileges");
    const std::size_t longest = std::max({AlterOdobrenie.BoundSQL().size(), AlterKorisnik.BoundSQL().size(),
                                          AlterProfakturi.BoundSQL().size(), MRNSBroj.BoundSQL().size()});
    live::checkRunNeeds(MyConnection1, {.database = kDatabase1,
                                        .privileges = KeepsCopies() ? kRunPrivilegesWithCopies : kRunPrivileges,
                                        .longestStatement = longest});
}

}  // namespace alter
