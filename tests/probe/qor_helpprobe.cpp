// A test-only Pd external (not part of the library): [qor_helpprobe] asks Pd
// which help patch every other object box of its canvas would open. On bang
// it posts, for each box, one line
//
//   qor_helpprobe: <box text> TAB <class> TAB <help name> TAB <help dir> TAB <found>
//
// where help name and dir are what Pd's Help uses for the object's class
// (class_gethelpname, class_gethelpdir: they follow class_sethelpsymbol and
// the directory the class was loaded from) and <found> is the patch that
// Help's first lookup finds: "<help name>-help.pd" in the help dir, then on
// Pd's search path, as a full path, or "-" when there is none. A box that did
// not create is of class "text".
#include <m_pd.h>
#include <g_canvas.h>

#include "core/export.h"

#include <unistd.h>

#include <string>

namespace {

struct t_helpprobe {
    t_object x_obj;
    t_glist *x_canvas;
};

t_class *helpprobe_class;

void *helpprobe_new(void) {
    auto *x = reinterpret_cast<t_helpprobe *>(pd_new(helpprobe_class));
    x->x_canvas = canvas_getcurrent();
    return x;
}

void helpprobe_bang(t_helpprobe *x) {
    if (!x->x_canvas) return;
    for (t_gobj *g = x->x_canvas->gl_list; g; g = g->g_next) {
        t_object *o = pd_checkobject(&g->g_pd);
        if (!o || o == &x->x_obj || o->te_type != T_OBJECT) continue;
        char *text = nullptr;
        int length = 0;
        binbuf_gettext(o->te_binbuf, &text, &length);
        const std::string box(text ? text : "", static_cast<size_t>(length));
        if (text) freebytes(text, static_cast<size_t>(length));
        const t_class *c = pd_class(&o->ob_pd);
        const char *helpname = class_gethelpname(c);
        const char *helpdir = class_gethelpdir(c);
        std::string found = "-";
        char dirbuf[MAXPDSTRING];
        char *name = nullptr;
        const std::string file = std::string(helpname) + "-help.pd";
        const int fd = open_via_path(helpdir && *helpdir ? helpdir : ".", file.c_str(), "",
                                     dirbuf, &name, MAXPDSTRING, 0);
        if (fd >= 0) {
            close(fd);
            found = std::string(dirbuf) + "/" + name;
        }
        post("qor_helpprobe: %s\t%s\t%s\t%s\t%s", box.c_str(), class_getname(c), helpname,
             helpdir ? helpdir : "", found.c_str());
    }
}

}  // namespace

QOR_EXPORT void qor_helpprobe_setup(void) {
    helpprobe_class = class_new(gensym("qor_helpprobe"), (t_newmethod)helpprobe_new, nullptr,
                                sizeof(t_helpprobe), CLASS_DEFAULT, A_NULL);
    class_addbang(helpprobe_class, (t_method)helpprobe_bang);
}
