// delwrite~~, delread~~, vd~~: a named ring buffer whose length is a dp pair
// of milliseconds, read at a fixed whole-sample delay set by floats or at a
// per-sample dp delay with 4-point interpolation. The per-block work lives in
// delay.h; this file is the host glue.
#include <cstddef>

#include "../core/qor_dp.h"
#include "delay.h"

// Exported by Pd 0.53 but not declared in its m_pd.h: the console error
// without an object, and the number of the current chain build.
extern "C" void error(const char *fmt, ...);
extern "C" int ugen_getsortno(void);

namespace {

// ---------------------------------------------------------------- delwrite~~

t_class *delwrite_tilde_tilde_class;

struct t_delwrite_tilde_tilde {
    t_object x_obj;
    t_symbol *name;
    double delay_ms;
    qor::basic_delay_line<t_sample> line;
    int32_t sort_number;        // chain build at which the routine was appended
    int32_t block_sort_number;  // chain build at which block_size was recorded
    int32_t block_size;
    t_float inlet_float;
};

size_t delay_bytes(int32_t length) {
    return (static_cast<size_t>(length) + 4) * sizeof(t_sample);
}

// Arguments: name, length in ms and its residual; refused (as Pd refuses
// them for [delwrite~]) when the name is a float or a length not a number.
void *delwrite_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    t_symbol *name;
    t_float f, r;
    if (!qor_dp_symbol_arg(argc, argv, 0, &name) || !qor_dp_number_arg(argc, argv, 1, &f) ||
        !qor_dp_number_arg(argc, argv, 2, &r))
        return nullptr;
    auto *x = qor_dp_new_object<t_delwrite_tilde_tilde>(delwrite_tilde_tilde_class);
    if (!x) return nullptr;
    if (!*name->s_name) name = gensym("delwrite~~");
    pd_bind(&x->x_obj.ob_pd, name);
    x->name = name;
    x->delay_ms = qor_dp_calc_sum(f, r);
    x->line.length = 0;
    x->line.samples = static_cast<t_sample *>(getbytes(delay_bytes(0)));
    x->line.write_pos = 0;
    x->sort_number = 0;
    x->block_sort_number = 0;
    x->block_size = 0;
    x->inlet_float = 0;
    return x;
}

void delwrite_tilde_tilde_free(t_delwrite_tilde_tilde *x) {
    pd_unbind(&x->x_obj.ob_pd, x->name);
    if (x->line.samples) freebytes(x->line.samples, delay_bytes(x->line.length));
}

// Records the block size once per chain build, from whichever of the writer
// and its readers runs its dsp method first.
void delwrite_tilde_tilde_note_block_size(t_delwrite_tilde_tilde *x, int n) {
    const int sort_number = ugen_getsortno();
    if (x->block_sort_number != sort_number) {
        x->block_size = n;
        x->block_sort_number = sort_number;
    }
}

// Sizes the ring for the sample rate. The same length keeps the contents and
// the write position. A delay too long for the ring, or storage that cannot
// be had, is reported and leaves the ring as it is (no ring at all before the
// first sizing: the writer then stores nothing and its readers output zeros).
void delwrite_tilde_tilde_resize(t_delwrite_tilde_tilde *x, t_float sample_rate) {
    const int32_t length = qor::delay_ring_length(static_cast<double>(sample_rate), x->delay_ms);
    if (length == 0) {
        pd_error(x, "delwrite~~: %s: delay of %g ms is too long", x->name->s_name, x->delay_ms);
        return;
    }
    if (length == x->line.length) return;
    void *grown = resizebytes(x->line.samples, delay_bytes(x->line.length), delay_bytes(length));
    if (!grown) {
        pd_error(x, "delwrite~~: %s: out of memory for a delay of %g ms", x->name->s_name,
                 x->delay_ms);
        return;
    }
    x->line.samples = static_cast<t_sample *>(grown);
    x->line.length = length;
    x->line.write_pos = 4;
}

t_int *delwrite_tilde_tilde_perform(t_int *w) {
    const auto *in = reinterpret_cast<const t_sample *>(w[1]);
    auto *line = reinterpret_cast<qor::basic_delay_line<t_sample> *>(w[2]);
    const int n = static_cast<int>(w[3]);
    qor::delwrite_run(in, n, *line);
    return w + 4;
}

void delwrite_tilde_tilde_dsp(t_delwrite_tilde_tilde *x, t_signal **sp) {
    dsp_add(delwrite_tilde_tilde_perform, 3, sp[0]->s_vec, &x->line,
            static_cast<t_int>(sp[0]->s_n));
    x->sort_number = ugen_getsortno();
    delwrite_tilde_tilde_note_block_size(x, sp[0]->s_n);
    delwrite_tilde_tilde_resize(x, sp[0]->s_sr);
}

t_delwrite_tilde_tilde *delay_find_writer(t_symbol *name) {
    return reinterpret_cast<t_delwrite_tilde_tilde *>(
        pd_findbyclass(name, delwrite_tilde_tilde_class));
}

// 0 when the writer's routine was appended earlier in this chain build, else
// the block size recorded for the writer.
int32_t delay_order_offset(const t_delwrite_tilde_tilde *w) {
    return w->sort_number == ugen_getsortno() ? 0 : w->block_size;
}

// ---------------------------------------------------------------- delread~~

t_class *delread_tilde_tilde_class;

struct t_delread_tilde_tilde {
    t_object x_obj;
    t_symbol *name;
    t_float residual_in;
    double delay_ms;
    int32_t delay_samples;  // read by the perform routine at every block
    t_float samples_per_ms;
    t_float block_size_float;
    int32_t order_offset;
};

void delread_tilde_tilde_update(t_delread_tilde_tilde *x, int32_t ring_length) {
    x->delay_samples = qor::delread_delay_samples(x->delay_ms, x->samples_per_ms,
                                                  x->block_size_float, x->order_offset,
                                                  ring_length);
}

void *delread_tilde_tilde_new(t_symbol *, int argc, t_atom *argv) {
    auto *x = qor_dp_new_object<t_delread_tilde_tilde>(delread_tilde_tilde_class);
    if (!x) return nullptr;
    x->name = (argc >= 1 && argv[0].a_type == A_SYMBOL) ? atom_getsymbolarg(0, argc, argv)
                                                         : &s_;
    const t_float f = qor_dp_float_arg(argc, argv, 1);
    const t_float r = qor_dp_float_arg(argc, argv, 2);
    x->residual_in = 0;
    x->delay_ms = qor_dp_calc_sum(f, r);
    x->delay_samples = 0;
    x->samples_per_ms = 1.0f;
    x->block_size_float = 1.0f;
    x->order_offset = 0;
    if (t_delwrite_tilde_tilde *w = delay_find_writer(x->name))
        delread_tilde_tilde_update(x, w->line.length);
    floatinlet_new(&x->x_obj, &x->residual_in);
    outlet_new(&x->x_obj, &s_signal);
    return x;
}

void delread_tilde_tilde_float(t_delread_tilde_tilde *x, t_floatarg f) {
    t_delwrite_tilde_tilde *w = delay_find_writer(x->name);
    x->delay_ms = qor_dp_calc_sum(f, x->residual_in);
    if (w) delread_tilde_tilde_update(x, w->line.length);
}

t_int *delread_tilde_tilde_perform(t_int *w) {
    auto *out = reinterpret_cast<t_sample *>(w[1]);
    const auto *line = reinterpret_cast<const qor::basic_delay_line<t_sample> *>(w[2]);
    const auto *delay = reinterpret_cast<const int32_t *>(w[3]);
    const int n = static_cast<int>(w[4]);
    qor::delread_run(out, n, *line, *delay);
    return w + 5;
}

void delread_tilde_tilde_dsp(t_delread_tilde_tilde *x, t_signal **sp) {
    t_delwrite_tilde_tilde *w = delay_find_writer(x->name);
    x->samples_per_ms = static_cast<t_float>(static_cast<double>(sp[0]->s_sr) * 0.001);
    x->block_size_float = static_cast<t_float>(sp[0]->s_n);
    if (!w) {
        if (*x->name->s_name) error("delread~~: %s: no such delwrite~~", x->name->s_name);
        // Pd leaves an outlet nobody writes holding whatever its reused
        // buffer held last; a missing writer reads as silence instead.
        dsp_add_zero(sp[0]->s_vec, sp[0]->s_n);
        return;
    }
    delwrite_tilde_tilde_note_block_size(w, sp[0]->s_n);
    x->order_offset = delay_order_offset(w);
    // A writer whose dsp method has not run yet in this build sizes its ring
    // after this reader: clamp against the length it is about to get.
    int32_t ring_length = w->line.length;
    if (w->sort_number != ugen_getsortno()) {
        const int32_t ahead = qor::delay_ring_length(static_cast<double>(sp[0]->s_sr), w->delay_ms);
        if (ahead) ring_length = ahead;
    }
    delread_tilde_tilde_update(x, ring_length);
    dsp_add(delread_tilde_tilde_perform, 4, sp[0]->s_vec, &w->line, &x->delay_samples,
            static_cast<t_int>(sp[0]->s_n));
}

// ---------------------------------------------------------------- vd~~

t_class *vd_tilde_tilde_class;

struct t_vd_tilde_tilde {
    t_object x_obj;
    t_symbol *name;
    t_float samples_per_ms;
    int32_t order_offset;
    t_float inlet_float;
};

void *vd_tilde_tilde_new(t_symbol *name) {
    auto *x = qor_dp_new_object<t_vd_tilde_tilde>(vd_tilde_tilde_class);
    if (!x) return nullptr;
    if (!*name->s_name) name = gensym("vd~~");
    x->name = name;
    x->samples_per_ms = 1.0f;
    x->order_offset = 0;
    x->inlet_float = 0;
    inlet_new(&x->x_obj, &x->x_obj.ob_pd, &s_signal, &s_signal);
    outlet_new(&x->x_obj, &s_signal);
    return x;
}

t_int *vd_tilde_tilde_perform(t_int *w) {
    const auto *left = reinterpret_cast<const t_sample *>(w[1]);
    const auto *right = reinterpret_cast<const t_sample *>(w[2]);
    auto *out = reinterpret_cast<t_sample *>(w[3]);
    const auto *line = reinterpret_cast<const qor::basic_delay_line<t_sample> *>(w[4]);
    const auto *x = reinterpret_cast<const t_vd_tilde_tilde *>(w[5]);
    const int n = static_cast<int>(w[6]);
    qor::vd_fast(left, right, out, n, *line, x->samples_per_ms, x->order_offset);
    return w + 7;
}

void vd_tilde_tilde_dsp(t_vd_tilde_tilde *x, t_signal **sp) {
    t_delwrite_tilde_tilde *w = delay_find_writer(x->name);
    x->samples_per_ms = static_cast<t_float>(static_cast<double>(sp[0]->s_sr) * 0.001);
    if (!w) {
        error("vd~~: %s: no such delwrite~~", x->name->s_name);
        dsp_add_zero(sp[2]->s_vec, sp[2]->s_n);
        return;
    }
    delwrite_tilde_tilde_note_block_size(w, sp[0]->s_n);
    x->order_offset = delay_order_offset(w);
    dsp_add(vd_tilde_tilde_perform, 6, sp[0]->s_vec, sp[1]->s_vec, sp[2]->s_vec, &w->line, x,
            static_cast<t_int>(sp[0]->s_n));
}

}  // namespace

// The three classes share the help patch delay~~-help.pd.
void delay_tilde_tilde_setup(void) {
    delwrite_tilde_tilde_class =
        class_new(gensym("delwrite~~"), (t_newmethod)delwrite_tilde_tilde_new,
                  (t_method)delwrite_tilde_tilde_free, sizeof(t_delwrite_tilde_tilde),
                  CLASS_DEFAULT, A_GIMME, A_NULL);
    qor_dp_save_exactly(delwrite_tilde_tilde_class);
    class_domainsignalin(delwrite_tilde_tilde_class,
                         static_cast<int>(offsetof(t_delwrite_tilde_tilde, inlet_float)));
    class_sethelpsymbol(delwrite_tilde_tilde_class, gensym("delay~~"));
    class_addmethod(delwrite_tilde_tilde_class, (t_method)delwrite_tilde_tilde_dsp,
                    gensym("dsp"), A_CANT, A_NULL);

    delread_tilde_tilde_class =
        class_new(gensym("delread~~"), (t_newmethod)delread_tilde_tilde_new, nullptr,
                  sizeof(t_delread_tilde_tilde), CLASS_DEFAULT, A_GIMME, A_NULL);
    class_sethelpsymbol(delread_tilde_tilde_class, gensym("delay~~"));
    qor_dp_save_exactly(delread_tilde_tilde_class);
    class_addmethod(delread_tilde_tilde_class, (t_method)delread_tilde_tilde_dsp,
                    gensym("dsp"), A_CANT, A_NULL);
    class_doaddfloat(delread_tilde_tilde_class, (t_method)delread_tilde_tilde_float);

    vd_tilde_tilde_class =
        class_new(gensym("vd~~"), (t_newmethod)vd_tilde_tilde_new, nullptr,
                  sizeof(t_vd_tilde_tilde), CLASS_DEFAULT, A_DEFSYM, A_NULL);
    class_domainsignalin(vd_tilde_tilde_class,
                         static_cast<int>(offsetof(t_vd_tilde_tilde, inlet_float)));
    class_sethelpsymbol(vd_tilde_tilde_class, gensym("delay~~"));
    class_addmethod(vd_tilde_tilde_class, (t_method)vd_tilde_tilde_dsp, gensym("dsp"), A_CANT,
                    A_NULL);
}
