// The merge of the staged 2020 list into tarifi: one lookup per staged code, then
// one write-back per row found, or one insert when the code is new.
#include <string>

#include "tariffupdate/Unit1.h"
#include "tariffupdate/Unit1Definition.h"

namespace tariffupdate {
namespace {

// Part of a code; empty where the code is too short, as a copy past its end is.
std::string segment(const std::string& code, std::size_t from, std::size_t count) {
    return from < code.size() ? code.substr(from, count) : std::string();
}

std::string lastTwo(const std::string& code) {
    return code.size() >= 2 ? code.substr(code.size() - 2) : code;
}

void assign(mysql::TField& to, const mysql::TField& from) {
    if (from.IsNull()) {
        to.Clear();
    } else {
        to.SetAsString(from.AsString());
    }
}

void assign(mysql::TParam& to, const mysql::TField& from) {
    if (from.IsNull()) {
        to.Clear();
    } else {
        to.SetAsString(from.AsString());
    }
}

}  // namespace

void TForm1::MergeStaged() {
    dopolna.Close();
    dopolna.Open();
    // The bar fills exactly as the merge advances.
    bar.SetMax(static_cast<int>(dopolna.RecordCount()));
    bar.SetPosition(0);
    while (!dopolna.Eof()) {
        MergeStagedRow();
        bar.StepIt();
        dopolna.Next();
    }
}

void TForm1::MergeStagedRow() {
    dopolna1.Close();
    dopolna1.ParamByName("tar").SetAsString(dopolna.FieldByName("tarifa").AsString());
    dopolna1.Open();
    if (dopolna1.RecordCount() > 0) {
        UpdateFoundRows();
    } else {
        InsertNewCode();
    }
}

void TForm1::UpdateFoundRows() {
    dopolna1.First();
    while (!dopolna1.Eof()) {
        dopolna1.Edit();
        assign(dopolna1.FieldByName("stapka"), dopolna.FieldByName("cs"));
        assign(dopolna1.FieldByName("em"), dopolna.FieldByName("em"));
        assign(dopolna1.FieldByName("ddv"), dopolna.FieldByName("ddv"));
        dopolna1.FieldByName("y2020").SetAsInteger(1);
        dopolna1.FieldByName("vazido").SetAsString("2020-12-31");
        dopolna1.Post();
        dopolna1.ApplyUpdates();  // each row is written back before the next is edited
        dopolna1.Next();
    }
}

void TForm1::InsertNewCode() {
    const std::string code = dopolna.FieldByName("tarifa").AsString();
    c.ParamByName("t1").SetAsString(segment(code, 0, 4));
    c.ParamByName("t2").SetAsString(segment(code, 4, 2));
    c.ParamByName("t3").SetAsString(segment(code, 6, 2));
    c.ParamByName("t4").SetAsString(lastTwo(code));
    c.ParamByName("op").SetAsString(kNewCodeDescription);
    assign(c.ParamByName("st"), dopolna.FieldByName("cs"));
    assign(c.ParamByName("e"), dopolna.FieldByName("em"));
    assign(c.ParamByName("tar"), dopolna.FieldByName("tarifa"));
    assign(c.ParamByName("ddv_"), dopolna.FieldByName("ddv"));
    c.Execute();
}

}  // namespace tariffupdate
