#pragma once
// The column alteration window. Both connections log in while the window is
// created; the first activation runs the four statements and closes the window.
#include "mysql/command.h"
#include "mysql/connection.h"
#include "mysql/query.h"
#include "ui/form.h"

namespace alter {

class TfGlavna : public ui::Form {
public:
    explicit TfGlavna(ui::Application& app);

    mysql::TMyConnection MyConnection1;  // logs in to gbaza, the database that is altered
    mysql::TMyConnection MyConnection2;  // logs in at start; nothing uses it
    mysql::TMyQuery lock;                // takes the lock that lets one alteration run at a time
    mysql::TMyCommand AlterOdobrenie;    // changes korisnik.odobrenie
    mysql::TMyCommand AlterKorisnik;     // changes korisnik.brgar
    mysql::TMyCommand AlterProfakturi;   // changes profakturi.rbroj
    mysql::TMyCommand MRNSBroj;          // changes sbroj.Sbr

    void FormActivate();

private:
    // Reads what the statements would do to the stored values, and stops the job
    // before the first statement when one would lose or cut any of them.
    void CheckColumnChanges();
};

}  // namespace alter
