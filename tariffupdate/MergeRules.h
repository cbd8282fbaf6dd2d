#pragma once
// What a row of tarifi whose code is in the 2020 list takes from the list. The
// merge applies it before writing the row back; the dry run applies it to find
// out what the write-back would set.
#include "mysql/query.h"

namespace tariffupdate {

// The list's values for one code; unset is NULL.
struct ListValues {
    mysql::Cell rate;  // stapka
    mysql::Cell unit;  // em
    mysql::Cell vat;   // ddv
};

// Sets a field or a parameter to a value, NULL when unset.
template <typename Target>
void assign(Target& to, const mysql::Cell& from) {
    if (from) {
        to.SetAsString(*from);
    } else {
        to.Clear();
    }
}

// In edit mode: stapka, em and ddv from the list, valid to 2020-12-31. y2020 is
// set to 1 by the caller: a dry run on a tarifi not yet extended has no such field.
void takeListValues(mysql::TMyQuery& found, const ListValues& values);

}  // namespace tariffupdate
