#include "tariffupdate/Unit1.h"

#include "mysql/settings.h"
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
    return {std::string(tariff::tarifa2020Statement())};
}

}  // namespace

TForm1::TForm1(ui::Application& app)
    : Form(app, kForm1),
      Label1(AddLabel(kLabel1)),
      bar(AddProgressBar(kBar)),
      Button2(AddButton(kButton2)),
      Button1(AddButton(kButton1)),
      MyConnection1(connectionSettings()),
      qBaza1(MyConnection1, kQBaza1Sql),
      s1(MyConnection1, kS1Sql),
      s2(MyConnection1, kS2Sql),
      t1(MyConnection1, kT1Sql),
      t2(MyConnection1, kT2Sql),
      dopolna(MyConnection1, kDopolnaSql, {.cachedUpdates = true}),
      dopolna1(MyConnection1, kDopolna1Sql, {.cachedUpdates = true}),
      CreateTarifi(MyConnection1, kCreateTarifiSql),
      InsertTarifi(MyConnection1, insertTarifiSql()),
      c1(MyConnection1, kC1Sql),
      c2(MyConnection1, kC2Sql),
      c(MyConnection1, kCSql),
      drop(MyConnection1, kDropSql) {
    OnActivate = [this] { FormActivate(); };
    Button2.OnClick = [this](ui::Object& sender) { Button2Click(sender); };
    Button1.OnClick = [this](ui::Object& sender) { Button1Click(sender); };
}

void TForm1::FormActivate() { Button2.Click(); }

void TForm1::Button2Click(ui::Object& /*Sender*/) {
    qBaza1.Open();  // the first use opens the connection to baza
    Label1.SetCaption(qBaza1.RecordCount() > 0 ? "2" : "1");
    Button2.SetEnabled(false);
    bar.SetPosition(10);

    s1.Close();
    s1.Open();
    t1.Close();
    t1.Open();
    if (s1.RecordCount() == 0) {
        UpdateTarifi(true);
    } else if (t1.RecordCount() > 0) {
        UpdateTarifi(false);
    }
    drop.Execute();

    if (Label1.Caption() != "2") {
        Close();
        return;
    }
    s2.Close();
    s2.Open();
    t2.Close();
    t2.Open();
    if (s2.RecordCount() > 0 && t2.RecordCount() == 0) {
        Close();  // baza1 is up to date
        return;
    }
    Button1.Click();
}

void TForm1::Button1Click(ui::Object& /*Sender*/) {
    MyConnection1.SetDatabase(kSecondaryDatabase);
    MyConnection1.Open();
    // The primary run left s2 open: a row there means baza1's update stopped mid-way.
    const bool extend = s2.RecordCount() == 0;
    UpdateTarifi(extend);
    drop.Execute();
    Close();
}

void TForm1::UpdateTarifi(bool extend) {
    // A staging table left by a run that failed before extending tarifi must not
    // block this one, and a resumed run needs the whole list again.
    drop.Execute();
    CreateTarifi.Execute();
    InsertTarifi.Execute();
    if (extend) c1.Execute();
    c2.Execute();
    bar.SetPosition(10);
    MergeStaged();
}

}  // namespace tariffupdate
