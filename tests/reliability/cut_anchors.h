#pragma once
// The places the cut tests name: how a cut falls, and the heads of the programs'
// requests as the relay sees them go out (the command byte, then the first bytes of
// the text), enough to tell each statement from the others.
#include <string>

#include "tests/reliability/packet_relay.h"

namespace reliability {

constexpr auto kBefore = CutMode::AfterServerPacket;          // the next request is lost
constexpr auto kUnanswered = CutMode::AfterNextClientPacket;  // its answer is lost

// Any GET_LOCK: each program takes its lock first.
inline const std::string kLock = "\x03SELECT GET_LOCK(";

namespace tariffupdate_requests {
inline const std::string kSchemataCheck = "\x03SELECT *\r\nFROM information_schema.schemata";
inline const std::string kColumnCheck = "\x03SELECT *\r\nFROM information_schema.columns";
inline const std::string kStagingCheck = "\x03SELECT t.table_type";
inline const std::string kCreateStaging = "\x03" "CREATE TABLE `tarifa2020`";
inline const std::string kEmptyStaging = "\x03" "TRUNCATE TABLE tarifa2020";
inline const std::string kLoadStaging = "\x03INSERT INTO `tarifa2020`";
inline const std::string kExtend = "\x03" "ALTER TABLE `tarifi`";
inline const std::string kFillCopy = "\x03INSERT INTO `baza`.`tarifi_before_2020`";
// The copy's marks, the second once every row is in.
inline const std::string kMarkCopy = "\x03" "ALTER TABLE `baza`.`tarifi_before_2020`";
// Each hold of the merge: it takes the tables, keeps the 2019 rates of its range of
// codes, merges its codes and lets the tables go.
inline const std::string kTakeTables = "\x03LOCK TABLES tarifi WRITE";
inline const std::string kCopy2019 = "\x03UPDATE tarifi\r\nSET cs2019";
inline const std::string kReadStaged = "\x03select *\r\nfrom tarifa2020";
// The merge prepares its lookup once, then sends each as an execution of it (the
// only executions of a run).
inline const std::string kPrepareLookup = "\x16select *\r\nfrom tarifi\r\nwhere tarifa=?";
inline const std::string kLookup = "\x17";
inline const std::string kWriteBack = "\x03UPDATE `";
inline const std::string kInsertCode = "\x03insert into tarifi";
inline const std::string kDrop = "\x03" "drop table if exists tarifa2020";
inline const std::string kSelectBaza1 = "\x02" "baza1";  // COM_INIT_DB
}  // namespace tariffupdate_requests

namespace alter_requests {
inline const std::string kOdobrenie = "\x03" "ALTER TABLE `gbaza`.`korisnik`\r\n  CHANGE COLUMN `odobrenie`";
inline const std::string kBrgar = "\x03" "ALTER TABLE `gbaza`.`korisnik`\r\n  CHANGE COLUMN `brgar`";
inline const std::string kRbroj = "\x03" "ALTER TABLE `gbaza`.`profakturi`";
inline const std::string kSbr = "\x03" "ALTER TABLE `gbaza`.`sbroj`";
}  // namespace alter_requests

}  // namespace reliability
