// Selection between two dp operands for max__ and min__: the comparison is
// made on the recombined doubles, and the winner is the stored pair itself,
// never split again. Ties and NaN on either side go to the right operand.
#pragma once

#include "../core/dp.h"
#include "../core/ops.h"

namespace qor {

template <class Sel, class T>
inline basic_dp_pair<T> select_pair(basic_dp_pair<T> left, basic_dp_pair<T> right) {
    return Sel::left_wins(dp_sum(left), dp_sum(right)) ? left : right;
}

}  // namespace qor
