// The saving of an object box with every digit of its numbers: the save
// function qor_dp_save_exactly() gives a class.
//
// Pd saves an object box (text_save in g_text.c) as "#X obj x y", the atoms
// of its box (te_binbuf), ", f width" when the box has a set width, and ";".
// The file gets each float atom with 6 significant digits, which loses the
// library's large and exact constants ([sig~~ 16777216 1] would come back as
// 16777200 1). This save function writes the same line with each float atom
// replaced by a symbol of the float's exact text. Pd writes a symbol as it
// stands and reads such text back as the same float; copy, paste, duplicate,
// undo and redo go through the same save function and evaluate what it
// wrote without parsing it, so the object then gets the symbols, which it
// reads as the numbers they spell (qor_dp_atom_number). Every other atom
// ($1, symbols, escaped characters) goes through Pd's own binbuf_addbinbuf,
// as in Pd's save.
#include "qor_dp.h"

namespace {

// The box's atoms with each float as the symbol of its exact text.
t_binbuf *exact_atoms(const t_binbuf *box) {
    t_binbuf *out = binbuf_new();
    binbuf_add(out, binbuf_getnatom(box), binbuf_getvec(box));
    t_atom *a = binbuf_getvec(out);
    for (int i = 0, n = binbuf_getnatom(out); i < n; ++i)
        if (a[i].a_type == A_FLOAT) {
            char text[qor::exact_text_size];
            qor::exact_text(a[i].a_w.w_float, text);
            SETSYMBOL(&a[i], gensym(text));
        }
    return out;
}

void exact_save(t_gobj *z, t_binbuf *b) {
    auto *x = reinterpret_cast<t_text *>(z);
    binbuf_addv(b, "ssii", gensym("#X"), gensym("obj"), static_cast<int>(x->te_xpix),
                static_cast<int>(x->te_ypix));
    t_binbuf *atoms = exact_atoms(x->te_binbuf);
    binbuf_addbinbuf(b, atoms);
    binbuf_free(atoms);
    if (x->te_width) binbuf_addv(b, ",si", gensym("f"), static_cast<int>(x->te_width));
    binbuf_addv(b, ";");
}

}  // namespace

void qor_dp_save_exactly(t_class *c) {
    if (c) class_setsavefn(c, exact_save);
}
