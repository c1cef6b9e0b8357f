// The array lookup shared by the six table classes: find a host array by
// name, check that its elements are plain floats, and report failures on the
// console with the class's own texts.
#pragma once

#include <m_pd.h>

namespace qor {

// A class's console texts; each takes the array name for its %s.
struct table_texts {
    const char *no_such_array;
    const char *bad_template;
};

// Looks the array `name` up. On success fills *count and *words and returns
// the array. Otherwise reports through pd_error with `owner` (nothing for a
// name with empty text) and returns null, leaving *count and *words alone.
t_garray *table_lookup(void *owner, t_symbol *name, const table_texts &texts, int *count,
                       t_word **words);

// The set operation of the signal classes: the lookup above; on success the
// array is marked as used in DSP (the host then rebuilds the chain whenever
// it is resized or deleted), on failure *words becomes null. *count keeps its
// last value after a failure.
void table_attach(void *owner, t_symbol *name, const table_texts &texts, int *count,
                  t_word **words);

}  // namespace qor
