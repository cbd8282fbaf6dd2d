#include "alter/Glavna.h"

#include "alter/GlavnaDefinition.h"
#include "mysql/errors.h"
#include "mysql/settings.h"

namespace alter {
namespace {

mysql::ConnectParams connectionSettings(const mysql::ConnectParams& settings, const char* database) {
    mysql::ConnectParams params = settings;
    params.database = database;
    return params;
}

}  // namespace

TfGlavna::TfGlavna(ui::Application& app)
    : Form(app, kFGlavna),
      MyConnection1(connectionSettings(mysql::defaultSettings(), kDatabase1)),
      MyConnection2(connectionSettings(MyConnection1.Params(), kDatabase2)),
      lock(MyConnection1, kLockSql),
      AlterOdobrenie(MyConnection1, kAlterOdobrenieSql),
      AlterKorisnik(MyConnection1, kAlterKorisnikSql),
      AlterProfakturi(MyConnection1, kAlterProfakturiSql),
      MRNSBroj(MyConnection1, kMRNSBrojSql) {
    OnActivate = [this] { FormActivate(); };
    StatusText = [this] { return MyConnection1.Database(); };
    // The connections open with the window, once its whole definition is read:
    // a failure here ends the program before the window is shown.
    MyConnection1.Open();
    lock.Open();
    if (lock.FieldByName("taken").AsString() != "1") throw mysql::EDatabaseError(kRunLockTakenMessage);
    MyConnection2.Open();
}

void TfGlavna::FormActivate() {
    CheckColumnChanges();
    AlterOdobrenie.Execute();
    AlterKorisnik.Execute();
    AlterProfakturi.Execute();
    MRNSBroj.Execute();
    Close();
}

}  // namespace alter
