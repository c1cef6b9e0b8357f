// A test-only Pd external (not part of the library): [qor_layoutprobe] reports
// how Pd lays out the open help patches. On bang it walks every open patch
// whose name ends in "-help.pd" and each of its subpatches (graphs that show
// on their parent, such as arrays, are drawn inside their parent's box and
// are not walked), and posts for each canvas
//
//   qor_layout: canvas <patch>[/<subpatch>...] <window x> <window y> <width> <height>
//
// then one line per box of that canvas, in the canvas's order (the order that
// "#X connect" numbers), with its rectangle as Pd computes it for drawing:
//
//   qor_layout: box <x1> <y1> <x2> <y2> <inlets> <outlets> <class> <text>
//
// followed, for a comment, by one line per word that Pd holds as a number,
// with its place among the comment's words and the text Pd shows for it:
//
//   qor_layout: number <place> <text>
//
// and one line per connection:
//
//   qor_layout: connect <source> <outlet> <sink> <inlet>
//
// Pd knows the size of a text box only while the canvas has an editor (the
// GUI's view of it): the probe gives each canvas one for the time it
// measures, so that boxes are measured from their text at the patch's font
// as Pd draws them (without a GUI Pd uses its built-in font metrics). For an
// [cnv] the rectangle is its visible area, not the small selectable corner.
#include <m_pd.h>
#include <g_canvas.h>

#include "core/export.h"
extern "C" {
#include <m_imp.h>  // declares no C linkage of its own
}

#include <cstdlib>
#include <string>

namespace {

struct t_layoutprobe {
    t_object x_obj;
};

t_class *layoutprobe_class;

std::string box_text(t_object *o, int limit) {
    char *text = nullptr;
    int length = 0;
    binbuf_gettext(o->te_binbuf, &text, &length);
    std::string s(text ? text : "", static_cast<size_t>(length));
    if (text) freebytes(text, static_cast<size_t>(length));
    for (char &c : s)
        if (c == '\n' || c == '\t') c = ' ';
    if (static_cast<int>(s.size()) > limit) s.resize(static_cast<size_t>(limit));
    return s;
}

bool ends_with(const std::string &s, const std::string &tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

void report(t_canvas *c, const std::string &path) {
    post("qor_layout: canvas %s %d %d %d %d", path.c_str(), c->gl_screenx1, c->gl_screeny1,
         c->gl_screenx2 - c->gl_screenx1, c->gl_screeny2 - c->gl_screeny1);
    const bool had_editor = c->gl_editor != nullptr;
    if (!had_editor) canvas_create_editor(c);
    for (t_gobj *g = c->gl_list; g; g = g->g_next) {
        int x1 = 0, y1 = 0, x2 = 0, y2 = 0;
        gobj_getrect(g, c, &x1, &y1, &x2, &y2);
        t_object *o = pd_checkobject(&g->g_pd);
        const char *klass = class_getname(pd_class(&g->g_pd));
        std::string text;
        int nin = 0, nout = 0;
        if (o) {
            text = box_text(o, 80);
            nin = obj_ninlets(o);
            nout = obj_noutlets(o);
            // [cnv <selectable size> <visible width> <visible height> ...]
            const int argc = binbuf_getnatom(o->te_binbuf);
            const t_atom *argv = binbuf_getvec(o->te_binbuf);
            if (std::string(klass) == "cnv" && argc >= 4 && argv[2].a_type == A_FLOAT &&
                argv[3].a_type == A_FLOAT) {
                x2 = x1 + static_cast<int>(argv[2].a_w.w_float);
                y2 = y1 + static_cast<int>(argv[3].a_w.w_float);
            }
        }
        post("qor_layout: box %d %d %d %d %d %d %s %s", x1, y1, x2, y2, nin, nout, klass,
             text.c_str());
        if (o && o->te_type == T_TEXT) {
            const int argc = binbuf_getnatom(o->te_binbuf);
            const t_atom *argv = binbuf_getvec(o->te_binbuf);
            for (int i = 0; i < argc; i++)
                if (argv[i].a_type == A_FLOAT) {
                    char shown[MAXPDSTRING];
                    atom_string(&argv[i], shown, MAXPDSTRING);
                    post("qor_layout: number %d %s", i, shown);
                }
        }
    }
    for (t_gobj *g = c->gl_list; g; g = g->g_next) {
        t_object *o = pd_checkobject(&g->g_pd);
        if (!o) continue;
        const int source = canvas_getindex(c, g);
        for (int n = 0; n < obj_noutlets(o); n++) {
            t_outlet *out = nullptr;
            t_outconnect *oc = obj_starttraverseoutlet(o, &out, n);
            while (oc) {
                t_object *dest = nullptr;
                t_inlet *in = nullptr;
                int which = 0;
                oc = obj_nexttraverseoutlet(oc, &dest, &in, &which);
                post("qor_layout: connect %d %d %d %d", source, n,
                     canvas_getindex(c, &dest->ob_g), which);
            }
        }
    }
    if (!had_editor) canvas_destroy_editor(c);
    for (t_gobj *g = c->gl_list; g; g = g->g_next)
        if (pd_class(&g->g_pd) == canvas_class) {
            auto *sub = reinterpret_cast<t_canvas *>(g);
            if (!sub->gl_isgraph) report(sub, path + "/" + sub->gl_name->s_name);
        }
}

void *layoutprobe_new(void) {
    return pd_new(layoutprobe_class);
}

void layoutprobe_bang(t_layoutprobe *) {
    for (t_canvas *c = pd_getcanvaslist(); c; c = c->gl_next) {
        const std::string name = c->gl_name->s_name;
        if (ends_with(name, "-help.pd")) report(c, name);
    }
}

}  // namespace

QOR_EXPORT void qor_layoutprobe_setup(void) {
    layoutprobe_class = class_new(gensym("qor_layoutprobe"), (t_newmethod)layoutprobe_new,
                                  nullptr, sizeof(t_layoutprobe), CLASS_DEFAULT, A_NULL);
    class_addbang(layoutprobe_class, (t_method)layoutprobe_bang);
}
