#!/usr/bin/env python3
"""CPU cost of qor_dp signal objects against Pd's own objects, measured in Pd.

For every pair of the table below the script writes four patches: a chain of
N stages of the qor_dp object, the same patch with no stage (its "empty"
patch), and the same two for the vanilla counterpart. One run of Pd (batch
mode, -nosound -nrt) then opens them in turn from a driver patch, lets each
run for a stretch of logical time and times that stretch with Pd's own
[cputime] (CPU milliseconds, 10 ms steps on Linux), [realtime] and [timer].

Fairness and stability:
- Everything that is not the chain (sources, tables, delay writers, Pd's
  scheduler, the per-tick cost of the driver) is in the empty patch too and
  is subtracted: the cost per stage is
      (cost per sample of the chain patch - cost per sample of its empty
       patch) / N.
- The chain is built and its buffers allocated when the patch opens; timing
  starts only after a warm-up in logical time, so neither the graph rebuild
  nor the first touches of memory are counted.
- Each pair's trial length (in logical time) is calibrated once, from the
  real time of a short run of its vanilla chain, so that a vanilla chain trial
  costs about TARGET ms of CPU whatever the object: long enough to make the
  10 ms steps of [cputime] small.
- The four patches are alternated ROUNDS times (forward, then reverse order),
  and the table reports the median over the rounds.
- A stage is one qor_dp object or the vanilla objects that carry the same
  signals (two +~ for one +~~). The per-object call overhead of Pd is part of
  what is measured: two vanilla objects pay it twice, one qor_dp object once.

Pairs whose qor_dp object Pd cannot create ("couldn't create") are reported
as not available. Two control rows compare vanilla with vanilla to check the
harness itself: the same chain on both sides (ratio near 1) and a chain of
twice the work (ratio near 2). A third, two sig~ against one, is the
yardstick of sig~~ (two signals written against one).
"""

import argparse
import csv
import os
import re
import shutil
import statistics
import subprocess
import sys
from dataclasses import dataclass, field
from typing import List, Optional, Tuple

# --------------------------------------------------------------------------
# How a patch side is described.
#
# head:  objects every patch of that side holds, the empty one included
#        (sources, arrays, delay writers, load-time messages).
# wires: connections inside the head, (from, outlet, to, inlet).
# feed:  the signals that the first stage reads as its "previous stage",
#        as (head object, outlet).
# stage: the objects of one stage.
# links: connections into a stage, (source, inlet object, inlet) where the
#        source is ("p", k) for signal k of the previous stage, ("h", i, o)
#        for outlet o of head object i, or ("s", i, o) for outlet o of the
#        stage's own object i.
# out:   the signals the stage hands to the next one, as (stage object,
#        outlet); an empty list makes every stage read the head (fan-out).
# --------------------------------------------------------------------------


@dataclass
class Side:
    head: List[str]
    wires: List[Tuple[int, int, int, int]]
    feed: List[Tuple[int, int]]
    stage: List[str]
    links: List[Tuple[tuple, int, int]]
    out: List[Tuple[int, int]] = field(default_factory=list)


# Sources: a dp pair (float part, residual) and a second operand pair.
def _binop(objs, b, b_res, vanilla):
    head = ["sig~ 0.3", "sig~ 1e-09", f"sig~ {b}", f"sig~ {b_res}"]
    if not vanilla:  # one dp object: pair in, pair out
        return Side(head, [], [(0, 0), (1, 0)], [objs],
                    [(("p", 0), 0, 0), (("p", 1), 0, 1),
                     (("h", 2, 0), 0, 2), (("h", 3, 0), 0, 3)],
                    [(0, 0), (0, 1)])
    # two float objects, one on each signal of the pair
    return Side(head, [], [(0, 0), (1, 0)], [objs, objs],
                [(("p", 0), 0, 0), (("h", 2, 0), 0, 1),
                 (("p", 1), 1, 0), (("h", 3, 0), 1, 1)],
                [(0, 0), (1, 0)])


def binop(obj, b, b_res):
    """Signal variant: left pair chained, right pair from two sources."""
    return _binop(obj, b, b_res, vanilla=False)


def binop_vanilla(obj, b, b_res):
    """Two float objects (signal right inlet) carrying the two signals."""
    return _binop(obj, b, b_res, vanilla=True)


def scalar(obj):
    """Scalar variant: the pair chained, the operand in the creation args."""
    return Side(["sig~ 0.3", "sig~ 1e-09"], [], [(0, 0), (1, 0)], [obj],
                [(("p", 0), 0, 0), (("p", 1), 0, 1)], [(0, 0), (0, 1)])


def scalar_vanilla(obj):
    """Two scalar float objects, one on each signal of the pair."""
    return Side(["sig~ 0.3", "sig~ 1e-09"], [], [(0, 0), (1, 0)], [obj, obj],
                [(("p", 0), 0, 0), (("p", 1), 1, 0)], [(0, 0), (1, 0)])


def chained(obj, head, feed, links, out):
    return Side(head, [], feed, [obj], links, out)


# A ramp over [-1000, 1000) with a residual, read by every stage (fan-out):
# the stages see values of every integer part, not only [0, 1).
RAMP = ["phasor~ 0.5", "*~ 2000", "-~ 1000", "sig~ 1e-09"]
RAMP_WIRES = [(0, 0, 1, 0), (1, 0, 2, 0)]

# An index ramp over [1, 4001) into a 4096-point array, read by every stage.
TABLE = ["table bench_array 4096", "phasor~ 3", "*~ 4000", "+~ 1", "sig~ 0"]
TABLE_WIRES = [(1, 0, 2, 0), (2, 0, 3, 0)]

# A wavetable of 512 + 3 points (the layout tabosc4~ needs) and a frequency.
OSC_TABLE = ["table bench_wave 515", "sig~ 440"]

# A delay writer of 1000 ms fed by a sine, and a delay time of 10 to 110 ms.
def delay_head(writer):
    return ([f"{writer} bench_delay 1000", "osc~ 440",
             "phasor~ 2", "*~ 100", "+~ 10", "sig~ 1e-09"],
            [(1, 0, 0, 0), (2, 0, 3, 0), (3, 0, 4, 0)])


# A message at load time sets every line on a ramp that outlasts any trial:
# the ramp time first, then the target.
VLINE_RAMP = ["loadbang", "t b b", "1e+09", "1"]
VLINE_RAMP_WIRES = [(0, 0, 1, 0), (1, 1, 2, 0), (1, 0, 3, 0)]


def vline_ramping(obj, ramp_inlet):
    head = list(VLINE_RAMP)
    return Side(head, list(VLINE_RAMP_WIRES), [], [obj],
                [(("h", 2, 0), 0, ramp_inlet), (("h", 3, 0), 0, 0)], [])


# --------------------------------------------------------------------------
# The pairs. Each row: name, qor_dp side, vanilla side, note.
# --------------------------------------------------------------------------

def _pairs():
    rows = []
    # Control rows: vanilla against vanilla.
    rows.append(("control: 2 +~ vs 2 +~", binop_vanilla("+~", 0.25, 0),
                 binop_vanilla("+~", 0.25, 0), "harness check, expect 1"))
    rows.append(("control: 4 +~ vs 2 +~",
                 Side(["sig~ 0.3", "sig~ 1e-09", "sig~ 0.25", "sig~ 0"], [],
                      [(0, 0), (1, 0)], ["+~", "+~", "+~", "+~"],
                      [(("p", 0), 0, 0), (("h", 2, 0), 0, 1),
                       (("s", 0, 0), 1, 0), (("h", 2, 0), 1, 1),
                       (("p", 1), 2, 0), (("h", 3, 0), 2, 1),
                       (("s", 2, 0), 3, 0), (("h", 3, 0), 3, 1)],
                      [(1, 0), (3, 0)]),
                 binop_vanilla("+~", 0.25, 0), "harness check, expect 2"))
    # Signal arithmetic, signal and scalar variants.
    arith = [("+~~", "+~", 0.25), ("-~~", "-~", 0.25), ("*~~", "*~", 1.001),
             ("/~~", "/~", 1.001), ("max~~", "max~", 0.5),
             ("min~~", "min~", 0.5)]
    for q, v, b in arith:
        rows.append((f"{q} vs 2 {v}", binop(q, b, 1e-09),
                     binop_vanilla(v, b, 1e-09), "signal variant"))
    for q, v, b in arith:
        rows.append((f"{q} {b} vs 2 {v} {b}", scalar(f"{q} {b} 1e-09"),
                     scalar_vanilla(f"{v} {b}"), "scalar variant"))
    # Generators and processors.
    rows.append(("wrap~~ vs wrap~",
                 Side(RAMP, RAMP_WIRES, [], ["wrap~~"],
                      [(("h", 2, 0), 0, 0), (("h", 3, 0), 0, 1)]),
                 Side(RAMP, RAMP_WIRES, [], ["wrap~"], [(("h", 2, 0), 0, 0)]),
                 "every stage reads a ramp over [-1000, 1000)"))
    sh_head = ["sig~ 0.3", "sig~ 1e-09", "phasor~ 1000", "sig~ 0"]
    rows.append(("samphold~~ vs samphold~",
                 chained("samphold~~", sh_head, [(0, 0), (1, 0)],
                         [(("p", 0), 0, 0), (("p", 1), 0, 1),
                          (("h", 2, 0), 0, 2), (("h", 3, 0), 0, 3)],
                         [(0, 0), (0, 1)]),
                 chained("samphold~", sh_head, [(0, 0)],
                         [(("p", 0), 0, 0), (("h", 2, 0), 0, 1)], [(0, 0)]),
                 "chained; control from a 1000 Hz phasor~"))
    rows.append(("phasor~~ vs phasor~",
                 Side(["sig~ 440"], [], [], ["phasor~~"], [(("h", 0, 0), 0, 0)]),
                 Side(["sig~ 440"], [], [], ["phasor~"], [(("h", 0, 0), 0, 0)]),
                 "440 Hz"))
    # The oscillators: cos~~ reads a 440 Hz phase with a residual, the
    # others run at 440 Hz from a constant frequency signal.
    rows.append(("cos~~ vs cos~",
                 Side(["phasor~ 440", "sig~ 1e-09"], [], [], ["cos~~"],
                      [(("h", 0, 0), 0, 0), (("h", 1, 0), 0, 1)]),
                 Side(["phasor~ 440"], [], [], ["cos~"], [(("h", 0, 0), 0, 0)]),
                 "a 440 Hz phase"))
    rows.append(("osc~~ vs osc~",
                 Side(["sig~ 440"], [], [], ["osc~~"], [(("h", 0, 0), 0, 0)]),
                 Side(["sig~ 440"], [], [], ["osc~"], [(("h", 0, 0), 0, 0)]),
                 "440 Hz"))
    rows.append(("tabosc4~~ vs tabosc4~",
                 Side(OSC_TABLE, [], [], ["tabosc4~~ bench_wave"], [(("h", 1, 0), 0, 0)]),
                 Side(OSC_TABLE, [], [], ["tabosc4~ bench_wave"], [(("h", 1, 0), 0, 0)]),
                 "515 points, 440 Hz"))
    for q, v in (("tabread~~", "tabread~"), ("tabread4~~", "tabread4~")):
        rows.append((f"{q} vs {v}",
                     Side(TABLE, TABLE_WIRES, [], [f"{q} bench_array"],
                          [(("h", 3, 0), 0, 0), (("h", 4, 0), 0, 1)]),
                     Side(TABLE, TABLE_WIRES, [], [f"{v} bench_array"],
                          [(("h", 3, 0), 0, 0)]),
                     "4096 points, moving index"))
    qh, qw = delay_head("delwrite~~")
    vh, vw = delay_head("delwrite~")
    rows.append(("vd~~ vs delread4~",
                 Side(qh, qw, [], ["vd~~ bench_delay"],
                      [(("h", 4, 0), 0, 0), (("h", 5, 0), 0, 1)]),
                 Side(vh, vw, [], ["delread4~ bench_delay"],
                      [(("h", 4, 0), 0, 0)]),
                 "delay 10 to 110 ms, moving"))
    rows.append(("delread~~ vs delread~",
                 Side(qh, qw, [], ["delread~~ bench_delay 10"], []),
                 Side(vh, vw, [], ["delread~ bench_delay 10"], []),
                 "10 ms"))
    rows.append(("vline~~ vs vline~ (idle)",
                 Side([], [], [], ["vline~~"], []),
                 Side([], [], [], ["vline~"], []), "no segment"))
    rows.append(("vline~~ vs vline~ (ramping)", vline_ramping("vline~~", 2),
                 vline_ramping("vline~", 1), "one long ramp"))
    # The signal bridge: a constant pair out, the last sample of a pair in.
    rows.append(("sig~~ vs sig~",
                 Side([], [], [], ["sig~~ 16777216 1"], []),
                 Side([], [], [], ["sig~ 16777216"], []), "constant, no input"))
    # What writing a second signal costs: the yardstick of sig~~, which
    # writes two where sig~ writes one.
    rows.append(("control: 2 sig~ vs sig~",
                 Side([], [], [], ["sig~ 16777216", "sig~ 1"], []),
                 Side([], [], [], ["sig~ 16777216"], []), "two signals written against one"))
    rows.append(("snapshot~~ vs snapshot~",
                 Side(["sig~ 0.3", "sig~ 1e-09"], [], [], ["snapshot~~"],
                      [(("h", 0, 0), 0, 0), (("h", 1, 0), 0, 1)]),
                 Side(["sig~ 0.3"], [], [], ["snapshot~"], [(("h", 0, 0), 0, 0)]),
                 "every stage reads the same pair"))
    # The filters: every stage reads the same input pair (fan-out), so each
    # runs its recursion on sane values; the raw ones take their coefficient
    # as signals, the others a constant cutoff (Pd 0.53's lop~ takes its
    # cutoff as floats only).
    raw_head = ["sig~ 0.3", "sig~ 1e-09", "sig~ 0.5", "sig~ 0"]
    for q, v in (("rpole~~", "rpole~"), ("rzero~~", "rzero~"),
                 ("rzero_rev~~", "rzero_rev~")):
        rows.append((f"{q} vs {v}",
                     Side(raw_head, [], [], [q],
                          [(("h", 0, 0), 0, 0), (("h", 1, 0), 0, 1),
                           (("h", 2, 0), 0, 2), (("h", 3, 0), 0, 3)]),
                     Side(raw_head, [], [], [v],
                          [(("h", 0, 0), 0, 0), (("h", 2, 0), 0, 1)]),
                     "coefficient 0.5 as a signal"))
    for q, v, args, note in (("lop~~", "lop~", "1000", "cutoff 1000 Hz"),
                             ("hip~~", "hip~", "100", "cutoff 100 Hz"),
                             ("bp~~", "bp~", "1000 5", "1000 Hz, q 5"),
                             ("biquad~~", "biquad~", "1.7 -0.85 0.3 0.2 0.1",
                              "resonant coefficients")):
        rows.append((f"{q} vs {v}",
                     Side(["sig~ 0.3", "sig~ 1e-09"], [], [], [f"{q} {args}"],
                          [(("h", 0, 0), 0, 0), (("h", 1, 0), 0, 1)]),
                     Side(["sig~ 0.3"], [], [], [f"{v} {args}"],
                          [(("h", 0, 0), 0, 0)]),
                     note))
    return rows


PAIRS = _pairs()

# The signal classes of the library that have no pair, and why. Every signal
# class of core/families.def has a pair above or a line here: --check-pairs
# (run by the test command) fails otherwise, and on a pair or a line for a
# class the library does not have.
NO_PAIR = {
    "print~~": "its work is printing to the console, which would dominate",
    "tabwrite~~": "records one array once per start; a chain of writers measures the array",
    "delwrite~~": "runs in the head of every delay pair, measured with its readers",
}


def family_classes(path):
    """The classes of core/families.def: {class: vanilla counterpart}."""
    with open(path) as f:
        text = re.sub(r"//[^\n]*", "", f.read())
    found = re.findall(r'QOR_CLASS\(\s*"([^"]*)"\s*,\s*"([^"]*)"', text)
    return {names.split()[0]: vanilla for names, vanilla in found}


def check_pairs(families_path):
    """Problems of the pairs against the object list (empty: none)."""
    classes = family_classes(families_path)
    problems = []
    paired = {}
    for name, _, _, _ in PAIRS:
        if name.startswith("control:"):
            continue
        left, right = name.split(" vs ", 1)
        qor = left.split()[0]
        words = right.split()
        vanilla = words[1] if words[0] == "2" else words[0]
        paired.setdefault(qor, set()).add(vanilla)
    for qor, vanillas in sorted(paired.items()):
        if qor not in classes:
            problems.append(f"the pair of {qor}: no such class in {families_path}")
        elif {classes[qor]} != vanillas:
            problems.append(f"{qor} is paired with {', '.join(sorted(vanillas))}, "
                            f"its vanilla counterpart is {classes[qor]}")
    for qor in sorted(NO_PAIR):
        if qor not in classes:
            problems.append(f"NO_PAIR names {qor}, which is not a class of {families_path}")
        elif qor in paired:
            problems.append(f"{qor} has a pair and a NO_PAIR line")
    for qor in classes:
        if qor.endswith("~") and qor not in paired and qor not in NO_PAIR:
            problems.append(f"the signal class {qor} has no pair and no NO_PAIR line")
    return problems

# --------------------------------------------------------------------------
# Patch writing.
# --------------------------------------------------------------------------


class Patch:
    def __init__(self):
        self.lines = []
        self.count = 0

    def _pos(self):
        return 10 + (self.count % 20) * 30, 10 + (self.count // 20) * 30

    def obj(self, text):
        x, y = self._pos()
        self.lines.append(f"#X obj {x} {y} {text};")
        self.count += 1
        return self.count - 1

    def msg(self, text):
        x, y = self._pos()
        self.lines.append(f"#X msg {x} {y} {text};")
        self.count += 1
        return self.count - 1

    def connect(self, a, o, b, i):
        self.lines.append(f"#X connect {a} {o} {b} {i};")


def is_message(text):
    # Head entries made only of numbers are message boxes.
    try:
        [float(t) for t in text.split()]
        return True
    except ValueError:
        return False


def chain_patch(side: Side, n: int, block: int) -> str:
    """A patch holding side's head and n stages inside a [block~] subpatch."""
    p = Patch()
    head = [p.msg(t) if is_message(t) else p.obj(t) for t in side.head]
    for a, o, b, i in side.wires:
        p.connect(head[a], o, head[b], i)
    prev = [(head[h], o) for h, o in side.feed]
    for _ in range(n):
        st = [p.obj(t) for t in side.stage]
        for src, obj, inlet in side.links:
            if src[0] == "p":
                a, o = prev[src[1]]
            elif src[0] == "h":
                a, o = head[src[1]], src[2]
            else:
                a, o = st[src[1]], src[2]
            p.connect(a, o, st[obj], inlet)
        if side.out:
            prev = [(st[s], o) for s, o in side.out]
    p.obj(f"block~ {block}")
    return ("#N canvas 0 0 600 400 12;\n#N canvas 0 0 600 400 chain 0;\n"
            + "\n".join(p.lines)
            + "\n#X restore 10 10 pd chain;\n")


# The driver: reads the list of runs from trials.txt and for each line
#   run <mode> <file> <dir>
# prints "OPEN: <mode>", opens the patch, waits WARMUP ms of logical time,
# starts [cputime], [realtime] and [timer], waits (mode 1: CALIB ms; mode 0:
# the calibrated duration), prints "RESULT: <cpu ms> <real ms> <logical ms>",
# closes the patch and goes on with the next line. A calibration run (mode 1)
# sets the duration of the following trials to TARGET ms of real time at the
# rate it measured, within [DMIN, DMAX] ms of logical time.
def driver_patch(warmup, calib, target, dmin, dmax, gap):
    p = Patch()
    lb = p.obj("loadbang")
    t0 = p.obj("t b b b")
    rd = p.msg("read trials.txt")
    tx = p.obj("text define bench_trials")
    dsp = p.msg("\\; pd dsp 1")
    nx = p.obj("r bench_next")
    cnt = p.obj("f")
    inc = p.obj("+ 1")
    get = p.obj("text get bench_trials")
    trim = p.obj("list trim")
    rt = p.obj("route run quit")
    quit_ = p.msg("\\; pd quit")
    tbl = p.obj("t b l")
    unp = p.obj("unpack f s s")
    mode = p.obj("f")
    fsym = p.obj("symbol")
    dsym = p.obj("symbol")
    t3 = p.obj("t b b b")
    prt_open = p.obj("print OPEN")
    t_open = p.obj("t b b")
    pk_open = p.obj("pack s s")
    open_ = p.msg("\\; pd open \\$1 \\$2")
    dw = p.obj(f"del {warmup}")
    start = p.obj("t b b b b")
    cpu = p.obj("cputime")
    real = p.obj("realtime")
    tim = p.obj("timer")
    sel = p.obj("sel 1")
    fcal = p.obj(f"f {calib}")
    tb = p.obj("t b")
    dur = p.obj(f"f {dmin}")
    drun = p.obj("del")
    stop = p.obj("t b b b b")
    pk = p.obj("pack f f f")
    tll = p.obj("t l l")
    prt = p.obj("print RESULT")
    spig = p.obj("spigot")
    unp3 = p.obj("unpack f f f")
    div = p.obj("/")
    ex = p.obj(f"expr min(max({target}/$f1 \\, {dmin}) \\, {dmax})")
    prt_dur = p.obj("print DUR")
    close = p.msg("\\; pd-\\$1 menuclose")
    csym = p.obj("symbol")
    dg = p.obj(f"del {gap}")
    c = p.connect
    c(lb, 0, t0, 0)
    c(t0, 2, rd, 0)
    c(rd, 0, tx, 0)
    c(t0, 1, dsp, 0)
    c(t0, 0, cnt, 0)
    c(nx, 0, cnt, 0)
    c(cnt, 0, inc, 0)
    c(inc, 0, cnt, 1)
    c(cnt, 0, get, 0)
    c(get, 0, trim, 0)
    c(trim, 0, rt, 0)
    c(rt, 1, quit_, 0)
    c(rt, 0, tbl, 0)
    c(tbl, 1, unp, 0)
    c(unp, 0, mode, 1)
    c(unp, 0, spig, 1)
    c(unp, 1, fsym, 1)
    c(unp, 2, dsym, 1)
    c(tbl, 0, t3, 0)
    c(t3, 2, mode, 0)
    c(mode, 0, prt_open, 0)
    c(t3, 1, t_open, 0)
    c(t_open, 1, dsym, 0)
    c(dsym, 0, pk_open, 1)
    c(t_open, 0, fsym, 0)
    c(fsym, 0, pk_open, 0)
    c(pk_open, 0, open_, 0)
    c(t3, 0, dw, 0)
    c(dw, 0, start, 0)
    c(start, 3, tim, 0)
    c(start, 2, real, 0)
    c(start, 1, cpu, 0)
    # the duration: CALIB for a calibration run, else the calibrated one
    sel_in = p.obj("f")
    c(unp, 0, sel_in, 1)
    c(start, 0, sel_in, 0)
    c(sel_in, 0, sel, 0)
    c(sel, 0, fcal, 0)
    c(fcal, 0, drun, 0)
    c(sel, 1, tb, 0)
    c(tb, 0, dur, 0)
    c(dur, 0, drun, 0)
    c(drun, 0, stop, 0)
    c(stop, 3, tim, 1)
    c(tim, 0, pk, 2)
    c(stop, 2, real, 1)
    c(real, 0, pk, 1)
    c(stop, 1, cpu, 1)
    c(cpu, 0, pk, 0)
    c(pk, 0, tll, 0)
    c(tll, 1, prt, 0)
    c(tll, 0, spig, 0)
    c(spig, 0, unp3, 0)
    c(unp3, 2, div, 1)
    c(unp3, 1, div, 0)
    c(div, 0, ex, 0)
    c(ex, 0, dur, 1)
    c(ex, 0, prt_dur, 0)
    c(unp, 1, csym, 1)
    c(stop, 0, csym, 0)
    c(csym, 0, close, 0)
    c(stop, 0, dg, 0)
    c(dg, 0, cnt, 0)
    return "#N canvas 0 0 800 600 12;\n" + "\n".join(p.lines) + "\n"


# --------------------------------------------------------------------------
# Running and reading the results.
# --------------------------------------------------------------------------

KINDS = ("qN", "qE", "vN", "vE")


# --------------------------------------------------------------------------
# The vector path the library takes here and the targets for it.
# --------------------------------------------------------------------------

PATHS = ("scalar", "sse2", "avx2", "avx2+fma", "avx512")


def cpu_flags():
    """The instruction-set flags the processor reports (Linux)."""
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("flags"):
                    return set(line.split(":", 1)[1].split())
    except OSError:
        pass
    return set()


def library_path(flags, setting):
    """The path core/simd.h chooses for these flags and QOR_DP_SIMD."""
    if "avx512f" in flags and "avx2" in flags and "fma" in flags:
        best = "avx512"
    elif "avx2" in flags:
        best = "avx2+fma" if "fma" in flags else "avx2"
    elif "sse2" in flags:
        best = "sse2"
    else:
        best = "scalar"
    want = {"scalar": "scalar", "sse2": "sse2", "avx2": "avx2+fma",
            "avx512": "avx512"}.get(setting or "", best)
    return PATHS[min(PATHS.index(want), PATHS.index(best))]


def target(pair, path):
    """The ratio a pair should reach on a path, or None."""
    if pair.startswith("vd~~"):
        return 1.1
    if re.match(r"(rpole|rzero|rzero_rev|lop|hip|bp|biquad)~~ ", pair):
        return 1.3
    vector = path in ("avx2", "avx2+fma", "avx512")
    if re.match(r"(cos|osc|tabosc4)~~ ", pair):
        return 1.3 if vector else None
    if pair.startswith("phasor~~ "):
        return 1.2 if vector else None
    m = re.match(r"(\+|-|\*|/|max|min)~~ ", pair)
    if not m:
        return None
    if path == "avx512":
        return 1.3 if m.group(1) == "/" else 1.1
    if path in ("avx2", "avx2+fma"):
        return 1.8
    return None


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--lib-dir", default=os.path.join(here, "..", "build"),
                    help="directory holding qor_dp.pd_linux")
    ap.add_argument("--work", default=None,
                    help="scratch directory for patches (default build/bench-run)")
    ap.add_argument("--csv", default=os.path.join(here, "results.csv"))
    ap.add_argument("--md", default=os.path.join(here, "results.md"))
    ap.add_argument("-n", "--stages", type=int,
                    default=int(os.environ.get("BENCH_N", 64)))
    ap.add_argument("--rounds", type=int,
                    default=int(os.environ.get("BENCH_ROUNDS", 5)))
    ap.add_argument("--target-ms", type=float,
                    default=float(os.environ.get("BENCH_TARGET_MS", 600)),
                    help="CPU ms of one vanilla chain trial")
    ap.add_argument("--block", type=int,
                    default=int(os.environ.get("BENCH_BLOCK", 64)))
    ap.add_argument("--rate", type=int, default=44100)
    ap.add_argument("--only", default=os.environ.get("BENCH_ONLY", ""),
                    help="regular expression: run only the pairs it matches")
    ap.add_argument("--pd", default=shutil.which("pd") or "pd",
                    help="the Pd to measure in; a Pd64 binary (puredata64) measures the "
                         "Pd64 module against Pd64's own objects")
    ap.add_argument("--timeout", type=float, default=3600)
    ap.add_argument("--check-pairs", action="store_true",
                    help="only check the pairs against core/families.def")
    args = ap.parse_args()

    if args.check_pairs:
        problems = check_pairs(os.path.join(here, "..", "core", "families.def"))
        for p in problems:
            print(f"bench: {p}")
        if problems:
            sys.exit(1)
        print("bench: every signal class has a pair or a NO_PAIR line")
        return

    lib_dir = os.path.abspath(args.lib_dir)
    # Pd64 (a Pd of 64-bit floats: "puredata64", "pd64") loads the Pd64
    # module, Pd the .pd_linux one; the vanilla side is that Pd's own objects.
    module = ("qor_dp.linux-amd64-64.so" if re.search(r"(puredata|pd)64$", args.pd)
              else "qor_dp.pd_linux")
    if not os.path.exists(os.path.join(lib_dir, module)):
        sys.exit(f"bench: no {module} in {lib_dir}; build first")
    work = os.path.abspath(args.work or os.path.join(lib_dir, "bench-run"))
    if re.search(r"[\s;,$\\]", work):
        sys.exit(f"bench: the scratch directory must not hold spaces or "
                 f"; , $ \\ (Pd would split it): {work}")
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)

    pairs = [(i, p) for i, p in enumerate(PAIRS)
             if not args.only or re.search(args.only, p[0])]
    if not pairs:
        sys.exit("bench: no pair matches --only")

    # Write the patches and the list of runs.
    runs = []  # (pair index, kind or "calib")
    lines = []
    for i, (name, qside, vside, _) in pairs:
        files = {}
        for kind, side, n in (("qN", qside, args.stages), ("qE", qside, 0),
                              ("vN", vside, args.stages), ("vE", vside, 0)):
            fname = f"p{i:02d}_{kind}.pd"
            with open(os.path.join(work, fname), "w") as f:
                f.write(chain_patch(side, n, args.block))
            files[kind] = fname
        # The first pair calibrates twice: the first run also warms up the
        # machine (clock frequency, caches) and is thrown away.
        for _ in range(2 if not runs else 1):
            runs.append((i, "calib"))
            lines.append(f"run 1 {files['vN']} {work};")
        for r in range(args.rounds):
            order = ("qE", "qN", "vE", "vN") if r % 2 == 0 else ("vN", "vE", "qN", "qE")
            for kind in order:
                runs.append((i, kind))
                lines.append(f"run 0 {files[kind]} {work};")
    lines.append("quit;")
    with open(os.path.join(work, "trials.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(work, "driver.pd"), "w") as f:
        f.write(driver_patch(warmup=300, calib=3000, target=args.target_ms,
                             dmin=3000, dmax=5e6, gap=10))

    flags = cpu_flags()
    path = library_path(flags, os.environ.get("QOR_DP_SIMD"))
    isa = " ".join(f for f in ("sse2", "avx2", "fma", "avx512f") if f in flags)
    setting = os.environ.get("QOR_DP_SIMD")
    isa_line = (f"instruction set: {isa or 'none of sse2 avx2 fma avx512f'}; "
                f"qor_dp vector path: {path}"
                + (f" (QOR_DP_SIMD={setting})" if setting else ""))
    print(f"bench: {isa_line}", flush=True)

    cmd = [args.pd, "-nogui", "-nosound", "-nrt", "-batch", "-noprefs",
           "-stderr", "-r", str(args.rate), "-path", lib_dir, "-lib", "qor_dp",
           "-open", os.path.join(work, "driver.pd")]
    print(f"bench: {len(pairs)} pairs, N = {args.stages}, {args.rounds} rounds, "
          f"block {args.block}, {args.rate} Hz, ~{args.target_ms:g} ms per "
          f"vanilla chain trial", flush=True)
    log_path = os.path.join(work, "pd.log")
    with open(log_path, "w") as logf:
        try:
            subprocess.run(cmd, stderr=logf, stdout=subprocess.DEVNULL,
                           stdin=subprocess.DEVNULL, timeout=args.timeout)
        except subprocess.TimeoutExpired:
            sys.exit(f"bench: Pd did not finish in time; log in {log_path}")
    with open(log_path) as f:
        log = f.read().splitlines()

    # Attribute each RESULT, and every error printed while a patch was open,
    # to the run whose OPEN marker came before it.
    results = []  # per run: dict(cpu, real, logical, errors)
    cur = None
    for line in log:
        if line.startswith("OPEN:"):
            cur = {"errors": []}
            results.append(cur)
        elif line.startswith("RESULT:") and cur is not None:
            cpu, real, logical = (float(x) for x in line.split()[1:4])
            cur.update(cpu=cpu, real=real, logical=logical)
        elif cur is not None and ("couldn't create" in line or
                                  "connection failed" in line or
                                  line.startswith("error:") or
                                  "no such" in line):
            cur["errors"].append(line.strip())
    if len(results) != len(runs) or any("cpu" not in r for r in results):
        sys.stderr.write("\n".join(log[-30:]) + "\n")
        sys.exit(f"bench: Pd reported {len(results)} of {len(runs)} runs; "
                 f"log in {work}/pd.log")

    per_sample = 1000.0 / args.rate  # logical ms per sample

    def cost(trials, side, clock):
        """ns per sample per stage, one value per round."""
        out = []
        for full, empty in zip(trials[side + "N"], trials[side + "E"]):
            c_full = full[clock] / (full["logical"] / per_sample)
            c_empty = empty[clock] / (empty["logical"] / per_sample)
            out.append((c_full - c_empty) * 1e6 / args.stages)
        return out

    rows = []
    for i, (name, qside, vside, note) in pairs:
        mine = [(k, r) for (pi, k), r in zip(runs, results) if pi == i]
        q_errors = [e for k, r in mine if k[0] == "q" for e in r["errors"]]
        v_errors = [e for k, r in mine if k[0] != "q" for e in r["errors"]]
        trials = {k: [r for kk, r in mine if kk == k] for k in KINDS}
        row = {"pair": name, "note": note, "n": args.stages, "path": path,
               "target": target(name, path),
               "block": args.block, "rate": args.rate, "rounds": args.rounds,
               "trial_ms_logical": median([r["logical"] for r in trials["vN"]])}
        if v_errors:
            # the vanilla side must always build: this is a fault of the table
            row["status"] = "error (vanilla): " + v_errors[0]
        elif any("couldn't create" in e for e in q_errors):
            row["status"] = "not available"
        elif q_errors:
            row["status"] = "error: " + q_errors[0]
        else:
            row["status"] = "ok"
        for clock in ("cpu", "real"):
            v = cost(trials, "v", clock) if not v_errors else []
            if v:
                row[f"vanilla_ns_{clock}"] = median(v)
            if row["status"] != "ok":
                continue
            q = cost(trials, "q", clock)
            ratios = [a / b for a, b in zip(q, v) if b > 0]
            mv = median(v)
            row[f"qor_ns_{clock}"] = median(q)
            row[f"ratio_{clock}"] = median(q) / mv if mv > 0 else float("nan")
            row[f"ratio_min_{clock}"] = min(ratios) if ratios else float("nan")
            row[f"ratio_max_{clock}"] = max(ratios) if ratios else float("nan")
        rows.append(row)

    fields = ["pair", "status", "target", "path", "qor_ns_cpu", "vanilla_ns_cpu", "ratio_cpu",
              "ratio_min_cpu", "ratio_max_cpu", "qor_ns_real", "vanilla_ns_real",
              "ratio_real", "ratio_min_real", "ratio_max_real", "n", "block",
              "rate", "rounds", "trial_ms_logical", "note"]
    with open(args.csv, "w", newline="") as f:
        w = csv.DictWriter(f, fieldnames=fields, extrasaction="ignore")
        w.writeheader()
        for row in rows:
            w.writerow({k: (f"{v:.4g}" if isinstance(v, float) else v)
                        for k, v in row.items()})

    def fmt(x, form):
        return format(x, form) if isinstance(x, float) else "-"

    def fmt_target(row):
        t, r = row.get("target"), row.get("ratio_cpu")
        if t is None:
            return "-"
        if not isinstance(r, float):
            return f"<= {t:g}"
        return f"<= {t:g} " + ("met" if r <= t else "missed")
    head = ("| pair | qor_dp ns/sample | vanilla ns/sample | ratio | "
            "ratio range | target | real-time ratio | status |")
    md = [f"N = {args.stages} stages, block {args.block}, {args.rate} Hz, "
          f"{args.rounds} rounds; ns per sample per stage from [cputime], "
          f"median over the rounds.", "", isa_line + ".", "", head,
          "|---|---:|---:|---:|---:|---:|---:|---|"]
    for row in rows:
        md.append(f"| {row['pair']} | {fmt(row.get('qor_ns_cpu'), '.3f')} | "
                  f"{fmt(row.get('vanilla_ns_cpu'), '.3f')} | "
                  f"{fmt(row.get('ratio_cpu'), '.2f')} | "
                  + (f"{row['ratio_min_cpu']:.2f}-{row['ratio_max_cpu']:.2f}"
                     if "ratio_min_cpu" in row else "-")
                  + f" | {fmt_target(row)}"
                  + f" | {fmt(row.get('ratio_real'), '.2f')} | {row['status']} |")
    with open(args.md, "w") as f:
        f.write("\n".join(md) + "\n")
    print("\n".join(md))
    print(f"\nbench: wrote {args.csv} and {args.md}")


if __name__ == "__main__":
    main()
