#pragma once
// The tariff update window. Its first activation runs the whole job: the primary
// run on baza (Button2Click) and, where baza1 exists and still needs it, the
// secondary run on baza1 (Button1Click). Every step that fails raises its error,
// which ends the job where it happened and leaves the window open.
#include <optional>

#include "live/cluster/cluster_lock.h"
#include "live/kept_copy.h"
#include "live/run_record.h"
#include "live/trigger_tables.h"
#include "mysql/command.h"
#include "mysql/connection.h"
#include "mysql/query.h"
#include "tariffupdate/ListEntries.h"
#include "tariffupdate/UndoFacts.h"
#include "tariffupdate/UndoPlan.h"
#include "tariffupdate/UpdateSummary.h"
#include "ui/form.h"
#include "ui/passing_caption.h"

namespace tariffupdate {

class TForm1 : public ui::Form {
public:
    // The run reports its steps and what the server answered to the summary; a
    // summary of a dry run makes the run only read.
    TForm1(ui::Application& app, UpdateSummary& report);

    ui::Label& Label1;       // "2" when baza1 exists, "1" when it does not; the undo's database
    ui::ProgressBar& bar;    // the merge's progress; the undo's rows
    ui::Button& Button2;     // carries the primary run
    ui::Button& Button1;     // carries the secondary run

    mysql::TMyConnection MyConnection1;  // the one login; baza, then baza1
    mysql::TMyQuery lock;                // takes the lock that lets one update run at a time
    mysql::TMyQuery qBaza1;              // reads whether baza1 exists
    mysql::TMyQuery s1;                  // reads whether baza.tarifi has y2020
    mysql::TMyQuery s2;                  // reads whether baza1.tarifi has y2020
    mysql::TMyQuery t1;                  // reads the columns of a tarifa2020 in baza
    mysql::TMyQuery t2;                  // reads the columns of a tarifa2020 in baza1
    mysql::TMyQuery opis1;               // reads the character set of baza.tarifi.opis
    mysql::TMyQuery opis2;               // reads the character set of baza1.tarifi.opis
    mysql::TMyQuery dopolna;             // reads every staged row
    mysql::TMyQuery dopolna1;            // reads, and writes back, the rows of tarifi with one code
    mysql::TMyQuery CountTarifi;         // reads how many rows tarifi has, for the summary
    mysql::TMyQuery transactional;       // reads whether tarifi keeps transactions
    mysql::TMyCommand CreateTarifi;      // creates the staging table tarifa2020
    mysql::TMyCommand empty;             // empties tarifa2020
    mysql::TMyCommand InsertTarifi;      // fills tarifa2020 with the 2020 list
    mysql::TMyCommand c1;                // adds the 2020 columns to tarifi
    mysql::TMyCommand c2;                // keeps the 2019 rate and unit in cs2019, em2019
    mysql::TMyCommand c;                 // inserts one new code into tarifi
    mysql::TMyCommand drop;              // drops tarifa2020
    mysql::TMyCommand autocommitOff;     // the merge's writes on a transactional tarifi: committed in groups
    mysql::TMyCommand commit;            // ends one group
    mysql::TMyCommand autocommitOn;      // after the last group
    mysql::TMyCommand unlockTables;      // gives them back

    // What the run found and did, told as it goes; a dry run's makes the run only read.
    UpdateSummary& summary;

    // The rows of tarifi whose codes a cut run's finished holds merged (the list's
    // codes below its mark), which a run that finishes it does not look up again.
    std::uint64_t RowsOfCodesMergedBefore(const live::RunProgress& progress);
    static bool MergedBefore(const live::RunProgress& progress, const std::string& code) {
        return progress.any && (progress.toEnd || code < progress.before);
    }

    void FormActivate();
    void Button2Click(ui::Object& Sender);
    void Button1Click(ui::Object& Sender);

private:
    bool tablesLocked = false;  // the merge's or the undo's LOCK TABLES is held
    // The tables the triggers on the database's tarifi use, held with it; read
    // before its first hold and told in the summary.
    std::vector<live::TriggerTable> triggerTables_;
    void FindTriggerTables(const std::string& database);

    // While a statement waits for the server, Label1 says for what and who holds it
    // (Unit1Waits.cpp).
    void ShowWaits();
    ui::PassingCaption<ui::Label> waitCaption_{Label1};

    // What a table named tarifa2020 in a database is.
    enum class Staging { Absent, Left, Foreign };

    // Logs in and, before any change, stops the job on a replica; on a Galera node
    // it stops it when a table to change is not InnoDB, and takes the lock of the
    // update that every node sees.
    void CheckServer();
    // Logs in and takes the server-side lock of the update, or stops the job before
    // any change when another run holds it.
    void TakeRunLock();
    // Opens the check unless it is open and says what it found; a table that is not ours stops
    // the job before any change in that database.
    Staging CheckStaging(mysql::TMyQuery& check, const char* database);
    // Stops the job before any change in the database when it has no table tarifi;
    // a staging table of ours that an earlier start left there is removed first.
    void RequireTarifi(const char* database, Staging staging);
    // Whether a read finds every code of the built-in list with a row with y2020 = 1
    // in the database's tarifi (which must have the 2020 columns).
    bool AllCodesMerged(const char* database);
    // What the database needs (Unit1Found.cpp), from the run record, whether tarifi
    // lacks the 2020 columns (extend) and the staging table; reads only, but for a
    // record left unfinished by a run that had dropped its staging table.
    Finding Decide(const char* database, bool extend, Staging staging);
    // Stops the job before any change when the database's tarifi, which an
    // unfinished update left, is damaged (a MyISAM table found so by CHECK TABLE).
    void RequireWholeTarifi(const char* database);
    static bool isDone(Finding found) { return found == Finding::UpToDate || found == Finding::Finished; }
    // Stops the job before any change: the update may be unfinished or changed since.
    [[noreturn]] void StopUnrecorded(const char* database);
    // For a finished update: listed codes without a row with y2020 = 1 and rows at
    // another rate than the list's, which the application changed since.
    void ReadChangedSince(const char* database);
    static live::RunRecordTable runRecordOf(const std::string& database);
    void RecordStarted();
    void RecordFinished(const char* database);
    void RecordFoundFinished(const char* database);  // an earlier version's update, found done
    void ReportRecord();
    live::RunRecord record_;     // of the database worked on
    live::RunProgress progress_; // how far an unfinished run of it got
    Finding secondaryFound_ = Finding::Absent;
    // Finds out with reads how the description of a new code would reach the
    // database's tarifi.opis, and stops the job before any change there when the
    // application would not read it back as that text.
    void CheckDescriptionText(mysql::TMyQuery& column, const char* database);
    // Brings the current database's tarifi to 2020. extend: tarifi still lacks the
    // 2020 columns; stagingLeft: an update stopped mid-way and its staging table,
    // the mark of the unfinished update, is reloaded in place rather than replaced.
    void CheckRunNeeds();  // max_allowed_packet and privileges, before the database's first change
    void UpdateTarifi(bool extend, bool stagingLeft);
    // Sends the step's statement; a table another connection holds is waited for a
    // few seconds at a time, up to the run's lock-wait-timeout.
    void ExecuteStep(mysql::TMyCommand& statement, Step step);
    bool MayFlushTables();  // the account may FLUSH tarifi (RELOAD)
    void LockTables();  // for one hold of the merge (Unit1Merge.cpp)
    // What a step's statement waits for when another connection holds it.
    std::string waitedFor(Step step) const;
    void CountRows();
    void DropStaging();
    void PreviewUpdate(bool extend);  // the dry run's UpdateTarifi: reads only
    // What the copy leaves to the server and how rows of tarifi are found again,
    // told in the summary; `extend`: with the 2020 columns still to add.
    mysql::TableIdentity ForetellTarifi(bool extend);
    bool countMatches_ = false;  // the dry run counts the rows each write-back would match
    void PreviewCode(const ListEntry& entry, std::uint64_t position);
    // Whether the write-back would match more rows than the one it was built for.
    bool MatchesOtherRows(const mysql::RowWriteBack& writeBack);
    void MergeStaged();

    std::optional<live::cluster::ClusterLock> clusterLock_;  // held on a Galera node until the program ends

    // The copy of tarifi kept before the update (Unit1Backup.cpp). CheckCopy reads, in
    // the checks, what is under the copy's name; a table that is not our copy stops
    // the job before any change in the database when the update would need the name.
    // KeepCopy makes the copy before the update's first change to tarifi (the staging
    // table, made before it, marks a run that passed these checks).
    void CheckCopy(const char* database, Finding found);
    void KeepCopy(bool extend);
    // --undo: in each database, takes back the update's own changes to tarifi row by
    // row, as its copy says them, and drops the 2020 columns (with --dry-run, says
    // what it would do); the application's later writes stay.
    void UndoRun();
    void ShowUndoOf(const char* database);
    void UndoDatabase(const char* database);
    UndoTable PlanUndo(const char* database, const std::vector<std::string>& primaryKey);
    void GiveRowsBack(const char* database, const UndoTable& now);
    UndoTable undoCopy_;  // the copy's rows, as the undo read them
    UndoPlan undoPlan_;
    UndoColumns undoFacts_;                // what tarifi's columns leave to the server
    std::vector<ForeignKeyRef> references_;  // the foreign keys that refer to tarifi
    bool KeepsCopies() const;

    live::FoundCopy copyFound_;
};

}  // namespace tariffupdate
