#include "tariffupdate/Unit1.h"

#include <iterator>

#include "mysql/errors.h"
#include "mysql/settings.h"
#include "rtl/exception.h"
#include "tariffupdate/Unit1Definition.h"
#include "tariffupdate/resource/tarifa2020.h"

namespace tariffupdate {
namespace {

mysql::ConnectParams connectionSettings() {
    mysql::ConnectParams params = mysql::defaultSettings();
    params.database = kPrimaryDatabase;
    return params;
}

std::vector<std::string> insertTarifiSql() {
    return {std::string(tariffupdate::tarifa2020Statement())};
}

std::string lowerAscii(std::string text) {
    for (char& ch : text) {
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
    }
    return text;
}

// The columns CreateTarifi makes, in order, by name and type: InsertTarifi fills
// them by position.
bool isStagingTable(mysql::TMyQuery& check) {
    static const char* const kColumns[][2] = {
        {"tarifa", "varchar"}, {"em", "varchar"}, {"cs", "decimal"}, {"ddv", "tinyint"}};
    if (check.RecordCount() != std::size(kColumns)) return false;
    check.First();
    for (const auto& [name, type] : kColumns) {
        if (check.FieldByName("table_type").AsString() != "BASE TABLE" ||
            lowerAscii(check.FieldByName("column_name").AsString()) != name ||
            lowerAscii(check.FieldByName("data_type").AsString()) != type) {
            return false;
        }
        check.Next();
    }
    return true;
}

}  // namespace

TForm1::TForm1(ui::Application& app)
    : Form(app, kForm1),
      Label1(AddLabel(kLabel1)),
      bar(AddProgressBar(kBar)),
      Button2(AddButton(kButton2)),
      Button1(AddButton(kButton1)),
      MyConnection1(connectionSettings()),
      lock(MyConnection1, kLockSql),
      qBaza1(MyConnection1, kQBaza1Sql),
      s1(MyConnection1, kS1Sql),
      s2(MyConnection1, kS2Sql),
      t1(MyConnection1, kT1Sql),
      t2(MyConnection1, kT2Sql),
      opis1(MyConnection1, kOpis1Sql),
      opis2(MyConnection1, kOpis2Sql),
      dopolna(MyConnection1, kDopolnaSql, {.cachedUpdates = true}),
      dopolna1(MyConnection1, kDopolna1Sql, {.cachedUpdates = true}),
      CreateTarifi(MyConnection1, kCreateTarifiSql),
      empty(MyConnection1, kEmptyTarifiSql),
      InsertTarifi(MyConnection1, insertTarifiSql()),
      c1(MyConnection1, kC1Sql),
      c2(MyConnection1, kC2Sql),
      c(MyConnection1, kCSql),
      drop(MyConnection1, kDropSql) {
    OnActivate = [this] { FormActivate(); };
    StatusText = [this] { return MyConnection1.Database(); };
    Button2.OnClick = [this](ui::Object& sender) { Button2Click(sender); };
    Button1.OnClick = [this](ui::Object& sender) { Button1Click(sender); };
}

void TForm1::FormActivate() { Button2.Click(); }

void TForm1::Button2Click(ui::Object& /*Sender*/) {
    TakeRunLock();
    qBaza1.Open();
    Label1.SetCaption(qBaza1.RecordCount() > 0 ? "2" : "1");
    Button2.SetEnabled(false);
    bar.SetPosition(kBarStarted);

    s1.Close();
    s1.Open();
    t1.Close();
    const Staging staging = CheckStaging(t1, kPrimaryDatabase);
    if (s1.RecordCount() == 0 || staging == Staging::Left) {
        CheckDescriptionText(opis1, kPrimaryDatabase);
        UpdateTarifi(s1.RecordCount() == 0, staging == Staging::Left);
    }
    drop.Execute();

    if (Label1.Caption() != "2") {
        Close();
        return;
    }
    s2.Close();
    s2.Open();
    t2.Close();
    if (CheckStaging(t2, kSecondaryDatabase) == Staging::Absent && s2.RecordCount() > 0) {
        Close();  // baza1 is up to date
        return;
    }
    Button1.Click();
}

void TForm1::Button1Click(ui::Object& /*Sender*/) {
    MyConnection1.SetDatabase(kSecondaryDatabase);
    MyConnection1.Open();
    CheckDescriptionText(opis2, kSecondaryDatabase);
    // The primary run left s2 and t2 open: what they found decides how baza1 is updated.
    UpdateTarifi(s2.RecordCount() == 0, CheckStaging(t2, kSecondaryDatabase) == Staging::Left);
    drop.Execute();
    Close();
}

void TForm1::TakeRunLock() {
    MyConnection1.Open();
    lock.Close();
    lock.Open();
    if (lock.FieldByName("taken").AsString() != "1") throw mysql::EDatabaseError(kRunLockTakenMessage);
}

TForm1::Staging TForm1::CheckStaging(mysql::TMyQuery& check, const char* database) {
    if (!check.Active()) check.Open();
    if (check.RecordCount() == 0) return Staging::Absent;
    if (isStagingTable(check)) return Staging::Left;
    throw rtl::Exception(foreignStagingMessage(database));
}

void TForm1::UpdateTarifi(bool extend, bool stagingLeft) {
    if (stagingLeft) {
        empty.Execute();
    } else {
        CreateTarifi.Execute();
    }
    InsertTarifi.Execute();
    if (extend) c1.Execute();
    c2.Execute();
    bar.SetPosition(kBarStarted);
    MergeStaged();
}

}  // namespace tariffupdate
