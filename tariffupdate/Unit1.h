#pragma once
// The tariff update window. Its first activation runs the whole job: the primary
// run on baza (Button2Click) and, where baza1 exists and still needs it, the
// secondary run on baza1 (Button1Click). Every step that fails raises its error,
// which ends the job where it happened and leaves the window open.
#include "mysql/command.h"
#include "mysql/connection.h"
#include "mysql/query.h"
#include "ui/form.h"

namespace tariffupdate {

class TForm1 : public ui::Form {
public:
    explicit TForm1(ui::Application& app);

    ui::Label& Label1;       // "2" when baza1 exists, "1" when it does not
    ui::ProgressBar& bar;    // the merge's progress
    ui::Button& Button2;     // carries the primary run
    ui::Button& Button1;     // carries the secondary run

    mysql::TMyConnection MyConnection1;
    mysql::TMyQuery qBaza1;
    mysql::TMyQuery s1;
    mysql::TMyQuery s2;
    mysql::TMyQuery t1;
    mysql::TMyQuery t2;
    mysql::TMyQuery dopolna;
    mysql::TMyQuery dopolna1;
    mysql::TMyCommand CreateTarifi;
    mysql::TMyCommand InsertTarifi;
    mysql::TMyCommand c1;
    mysql::TMyCommand c2;
    mysql::TMyCommand c;
    mysql::TMyCommand drop;

    void FormActivate();
    void Button2Click(ui::Object& Sender);
    void Button1Click(ui::Object& Sender);

private:
    // Brings the current database's tarifi to 2020. extend: tarifi still lacks the
    // 2020 columns; otherwise an update that stopped mid-way is finished.
    void UpdateTarifi(bool extend);
    void MergeStaged();
    void MergeStagedRow();
    void UpdateFoundRows();
    void InsertNewCode();
};

}  // namespace tariffupdate
