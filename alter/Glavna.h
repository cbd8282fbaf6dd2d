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

    mysql::TMyConnection MyConnection1;
    mysql::TMyConnection MyConnection2;
    mysql::TMyQuery lock;
    mysql::TMyCommand AlterOdobrenie;
    mysql::TMyCommand AlterKorisnik;
    mysql::TMyCommand AlterProfakturi;
    mysql::TMyCommand MRNSBroj;

    void FormActivate();

private:
    // Reads what the statements would do to the stored values, and stops the job
    // before the first statement when one would lose or cut any of them.
    void CheckColumnChanges();
};

}  // namespace alter
