#pragma once
// The column alteration window. Both connections log in while the window is
// created; the first activation runs the four statements and closes the window.
#include <optional>
#include <string>
#include <vector>

#include "alter/AlterSummary.h"
#include "alter/ColumnDefinition.h"
#include "live/cluster/cluster_lock.h"
#include "live/kept_copy.h"
#include "mysql/command.h"
#include "mysql/connection.h"
#include "mysql/query.h"
#include "ui/form.h"
#include "ui/passing_caption.h"

namespace alter {

class TfGlavna : public ui::Form {
public:
    // The run reports what it found and did to the summary; a summary of a dry run
    // makes it only read.
    TfGlavna(ui::Application& app, AlterSummary& report);

    mysql::TMyConnection MyConnection1;  // logs in to gbaza, the database that is altered
    mysql::TMyConnection MyConnection2;  // logs in at start; nothing uses it
    mysql::TMyQuery lock;                // takes the lock that lets one alteration run at a time
    mysql::TMyCommand AlterOdobrenie;    // changes korisnik.odobrenie
    mysql::TMyCommand AlterKorisnik;     // changes korisnik.brgar
    mysql::TMyCommand AlterProfakturi;   // changes profakturi.rbroj
    mysql::TMyCommand MRNSBroj;          // changes sbroj.Sbr
    mysql::TMyQuery ColumnDefinitions;   // reads the four columns' definitions for the summary

    void FormActivate();

private:
    void CheckRunNeeds();  // max_allowed_packet and privileges, before the first ALTER

    struct Definition {
        ColumnFacts facts;
        std::string tableCharset;
    };
    // A column's facts from the row of a query that reads type, charset, nullable and dflt.
    static ColumnFacts FactsOf(mysql::TMyQuery& columns);
    // Logs in to both databases. Before any change it stops on a replica, and on a
    // Galera node when a table to alter is not InnoDB; it takes the alteration's lock,
    // there also the one every node sees.
    void OpenConnections();
    // Reads what the statements would do to the stored values of the columns as
    // they are now, and stops the job (the run before its first statement, the dry
    // run alike) when one would refuse or change any of them.
    void CheckStoredValues(const std::vector<std::optional<Definition>>& before);
    // The current definitions of the altered columns; a missing one is left out.
    std::vector<std::optional<Definition>> ReadDefinitions();
    void Alter(mysql::TMyCommand& statement, const PlannedColumn& column);
    // Reads the definitions again, after the statements or after a failure, into the summary.
    void ReadDefinitionsAfter();

    // The copies kept before the first ALTER (GlavnaBackup.cpp): each table the
    // statements will change is copied, after every copy's name was checked; a
    // dry run only says which.
    void KeepCopies(const std::vector<std::optional<Definition>>& before);
    std::vector<std::string> TablesToChange(const std::vector<std::optional<Definition>>& before) const;
    bool KeepsCopies() const;
    // --undo: gives each column the definition its table's copy holds back, with
    // ALTER, once reads found that every value stored fits it (a dry run says what
    // it would do), then closes the window.
    void UndoRun();
    // The definitions of the altered columns as a copy holds them; a missing one is left out.
    std::vector<std::optional<Definition>> ReadCopyDefinitions(const std::string& copy);

    AlterSummary& summary;
    std::optional<live::cluster::ClusterLock> clusterLock_;  // held on a Galera node until the program ends

    // While a statement waits for the server, the window's title says for what and
    // who holds it (GlavnaWaits.cpp): the window has no label.
    void ShowWaits();
    ui::PassingCaption<ui::Form> waitCaption_;
};

}  // namespace alter
