// print~~: posts the samples of a dp pair of signals, recombined into
// doubles, for as many blocks as a bang or a float asks for.
#include <cstddef>
#include <cstdint>

#include "../core/qor_dp.h"
#include "print.h"

static_assert(sizeof(t_sample) == sizeof(float), "qor_dp needs 32-bit samples");

namespace {

struct t_print_tilde_tilde {
    t_object x_obj;
    t_float inlet_float;  // float part while no signal is connected
    t_symbol *label;      // printed at the head of each block
    int32_t blocks_left;  // blocks still to print
};

t_class *print_tilde_tilde_class;

void *print_tilde_tilde_new(t_symbol *label) {
    auto *x = reinterpret_cast<t_print_tilde_tilde *>(pd_new(print_tilde_tilde_class));
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    x->label = (label && *label->s_name) ? label : gensym("print~~");
    x->blocks_left = 0;
    x->inlet_float = 0;
    return x;
}

void print_tilde_tilde_bang(t_print_tilde_tilde *x) { x->blocks_left = 1; }

// 0, negative numbers and NaN cancel what is pending.
void print_tilde_tilde_float(t_print_tilde_tilde *x, t_floatarg f) {
    x->blocks_left = qor::print_count(f);
}

// Each line goes to the console as print_line_text writes it (four values
// take at most 4 * 21 + 3 characters).
void print_tilde_tilde_line(int count, const double *v) {
    char buf[128];
    qor::print_line_text(buf, sizeof buf, count, v);
    post("%s", buf);
}

t_int *print_tilde_tilde_perform(t_int *w) {
    auto *x = reinterpret_cast<t_print_tilde_tilde *>(w[1]);
    if (x->blocks_left != 0) {
        const auto *in_f = reinterpret_cast<const t_sample *>(w[2]);
        const auto *in_r = reinterpret_cast<const t_sample *>(w[3]);
        post("%s:", x->label->s_name);
        qor::print_lines(in_f, in_r, static_cast<int>(w[4]), print_tilde_tilde_line);
        x->blocks_left -= 1;
    }
    return w + 5;
}

void print_tilde_tilde_dsp(t_print_tilde_tilde *x, t_signal **sp) {
    dsp_add(print_tilde_tilde_perform, 4, x, sp[0]->s_vec, sp[1]->s_vec,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

void print_tilde_tilde_setup(void) {
    print_tilde_tilde_class =
        class_new(gensym("print~~"), reinterpret_cast<t_newmethod>(print_tilde_tilde_new),
                  nullptr, sizeof(t_print_tilde_tilde), CLASS_DEFAULT, A_DEFSYM, A_NULL);
    class_domainsignalin(print_tilde_tilde_class,
                         static_cast<int>(offsetof(t_print_tilde_tilde, inlet_float)));
    class_addmethod(print_tilde_tilde_class, reinterpret_cast<t_method>(print_tilde_tilde_dsp),
                    gensym("dsp"), A_CANT, A_NULL);
    class_addbang(print_tilde_tilde_class, reinterpret_cast<t_method>(print_tilde_tilde_bang));
    // After class_domainsignalin, so a float on the left inlet sets the count.
    class_doaddfloat(print_tilde_tilde_class,
                     reinterpret_cast<t_method>(print_tilde_tilde_float));
}
