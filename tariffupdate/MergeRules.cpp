/*
 * Sets stapka, em and ddv of the found row from the list, NULL where unset, and sets vazido to
 * 2020-12-31.
 */
#include "tariffupdate/MergeRules.h"

namespace tariffupdate {
void takeListValues(mysql::TMyQuery& found, const ListValues& values) {
    assign(found.FieldByName("stapka"), values.rate);
    assign(found.FieldByName("em"), values.unit);
    assign(found.FieldByName("ddv"), values.vat);
    found.FieldByName("vazido").SetAsString("2020-12-31");
}

}  // namespace tariffupdate
