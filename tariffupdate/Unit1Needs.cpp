// What the update needs of the server and the account, read before the database's
// first change.
#include "live/run_needs.h"
#include "tariffupdate/Unit1.h"

namespace tariffupdate {

// The statements of the update: the staging table made or emptied (TRUNCATE needs
// DROP), filled and dropped, tarifi copied and extended, read and written back under
// LOCK TABLES.
static const std::vector<std::string> kRunPrivileges{"SELECT", "INSERT", "UPDATE",     "CREATE",
                                                     "DROP",   "ALTER",  "LOCK TABLES"};

void TForm1::CheckRunNeeds() {
    // The list load is by far the longest statement the update sends.
    live::checkRunNeeds(MyConnection1, {.database = MyConnection1.Database(),
                                        .privileges = kRunPrivileges,
                                        .longestStatement = InsertTarifi.BoundSQL().size()});
}

}  // namespace tariffupdate
