// The array lookup shared by the table classes.
#include "lookup.h"

namespace qor {

t_garray *table_lookup(void *owner, t_symbol *name, const table_texts &texts, int *count,
                       t_word **words) {
    // The search matches garray_class only, which is what makes the cast valid.
    auto *array = reinterpret_cast<t_garray *>(pd_findbyclass(name, garray_class));
    if (!array) {
        if (*name->s_name) pd_error(owner, texts.no_such_array, name->s_name);
        return nullptr;
    }
    // Locals take the results, so a failed call leaves the caller's count and words untouched.
    int n = 0;
    t_word *w = nullptr;
    if (!garray_getfloatwords(array, &n, &w)) {
        pd_error(owner, texts.bad_template, name->s_name);
        return nullptr;
    }
    *count = n;
    *words = w;
    return array;
}

void table_attach(void *owner, t_symbol *name, const table_texts &texts, int *count,
                  t_word **words) {
    // A null words pointer is enough to stop reads: tabread_block and tabread4_block test it
    // before using a stale count.
    if (t_garray *array = table_lookup(owner, name, texts, count, words))
        garray_usedindsp(array);
    else
        *words = nullptr;
}

}  // namespace qor
