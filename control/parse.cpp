// symtodp: a number read from a symbol, a quoted selector or a list of
// number pieces, stored as a double and sent as a dp pair, residual first.
#include "../core/qor_dp.h"
#include "parse.h"

namespace {

struct t_symtodp {
    t_object x_obj;
    double x_value;
    t_outlet *x_out_f;
    t_outlet *x_out_r;
};

t_class *symtodp_class;

void *symtodp_new(void) {
    auto *x = qor_dp_new_object<t_symtodp>(symtodp_class);
    if (!x) return nullptr;
    x->x_value = 0.0;
    x->x_out_f = outlet_new(&x->x_obj, &s_float);
    x->x_out_r = outlet_new(&x->x_obj, &s_float);
    return x;
}

void symtodp_bang(t_symtodp *x) { qor_dp_outlet_pair(x->x_out_f, x->x_out_r, x->x_value); }

void symtodp_store(t_symtodp *x, double d) {
    x->x_value = d;
    symtodp_bang(x);
}

void symtodp_float(t_symtodp *x, t_float f) { symtodp_store(x, static_cast<double>(f)); }

void symtodp_symbol(t_symtodp *x, t_symbol *s) {
    double d;
    if (qor::parse_symbol_text(s->s_name, &d)) symtodp_store(x, d);
}

// Only the selector is read; the arguments are ignored.
void symtodp_anything(t_symtodp *x, t_symbol *s, int, t_atom *) {
    double d;
    if (qor::parse_selector_text(s->s_name, &d)) symtodp_store(x, d);
}

void symtodp_list(t_symtodp *x, t_symbol *, int argc, t_atom *argv) {
    if (argc <= 0) return;
    qor::list_text text;
    for (int i = 0; i < argc; ++i)
        if (argv[i].a_type == A_FLOAT) text.append(atom_getfloatarg(i, argc, argv));
    symtodp_store(x, text.value());
}

}  // namespace

void symtodp_setup(void) {
    symtodp_class = class_new(gensym("symtodp"), (t_newmethod)symtodp_new, nullptr,
                              sizeof(t_symtodp), CLASS_DEFAULT, A_NULL);
    class_addbang(symtodp_class, (t_method)symtodp_bang);
    class_doaddfloat(symtodp_class, (t_method)symtodp_float);
    class_addsymbol(symtodp_class, (t_method)symtodp_symbol);
    class_addlist(symtodp_class, (t_method)symtodp_list);
    class_addanything(symtodp_class, (t_method)symtodp_anything);
}
