#!/usr/bin/env bash
# Draws the README's pictures from real Pd runs: docs/dp-error.png, the error
# of a float counter and of a dp counter ([+__ 1]) against the true count,
# past 2^24 = 16777216; docs/phasor-drift.png, how far a slow [phasor~]
# drifts from [phasor~~] over an hour; docs/lop-step.png, [lop~ 1] and
# [lop~~ 1] settling on a unit step; and docs/osc-hour.png, [osc~ 1] and
# [osc~~ 1] against the exact cosine an hour in. Builds the library first and installs
# gnuplot (Debian's gnuplot-nox) when it is missing.
#
# Each experiment is a function that writes a Pd patch recording into arrays,
# runs it, and turns the arrays into columns of a data file; plot() draws one
# data file. To add one (for example a slow phasor~ against phasor~~ over an
# hour of logical time), write another experiment_* function and call plot
# with its data file.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh gnuplot-nox
bash scripts/build.sh >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Runs a patch file headless with the library and a time limit.
run_pd() {
  timeout -k 5 300 pd -nogui -nosound -nrt -batch -noprefs -stderr \
    -path build -lib qor_dp -open "$1" </dev/null >"$work/console.txt" 2>&1 || {
    cat "$work/console.txt" >&2
    return 1
  }
}

# Prints the samples of a 32-bit float WAV file written by Pd, one a line.
wav_floats() {
  local offset
  offset=$(grep -obUa data "$1" | head -1 | cut -d: -f1)
  od -An -v -t f4 -w4 -j $((offset + 8)) "$1" | tr -d ' '
}

# Counts from 0 to 2^25 in steps of 1 with a float counter ([f] and [+ 1])
# and a dp counter ([f] and [+__ 1], the residual fed back to its own
# inlet), and records both every 2^19 counts. Data columns: count, error of
# the float counter, error of the dp counter.
experiment_counter() {
  local chunks=64 step=524288
  cat >"$work/counter.pd" <<EOF
#N canvas 0 50 800 600 12;
#X obj 10 10 loadbang;
#X obj 10 40 t b b;
#X msg 10 70 $chunks;
#X obj 10 100 until;
#X obj 10 130 t b b;
#X msg 100 130 $step;
#X obj 100 160 until;
#X obj 100 190 t b b;
#X obj 300 220 f;
#X obj 340 220 + 1;
#X obj 300 250 f;
#X obj 100 220 f;
#X obj 140 220 +__ 1;
#X obj 100 250 f;
#X obj 180 250 f;
#X obj 10 300 t b b;
#X obj 10 330 f;
#X obj 50 330 + 1;
#X obj 10 400 tabwrite vf;
#X obj 120 400 tabwrite df;
#X obj 230 400 tabwrite dr;
#X obj 500 10 array define vf $chunks;
#X obj 500 40 array define df $chunks;
#X obj 500 70 array define dr $chunks;
#X obj 400 520 soundfiler;
#X msg 400 430 write -bytes 4 $work/vf.wav vf;
#X msg 400 460 write -bytes 4 $work/df.wav df;
#X msg 400 490 write -bytes 4 $work/dr.wav dr;
#X msg 10 520 \; pd quit;
#X obj 10 460 t b b;
#X connect 0 0 1 0;
#X connect 1 1 2 0;
#X connect 1 0 29 0;
#X connect 2 0 3 0;
#X connect 3 0 4 0;
#X connect 4 1 5 0;
#X connect 5 0 6 0;
#X connect 6 0 7 0;
#X connect 7 1 8 0;
#X connect 8 0 9 0;
#X connect 9 0 8 1;
#X connect 9 0 10 1;
#X connect 7 0 11 0;
#X connect 11 0 12 0;
#X connect 12 0 11 1;
#X connect 12 1 12 1;
#X connect 12 0 13 1;
#X connect 12 1 14 1;
#X connect 4 0 15 0;
#X connect 15 1 16 0;
#X connect 16 0 17 0;
#X connect 17 0 16 1;
#X connect 16 0 18 1;
#X connect 16 0 19 1;
#X connect 16 0 20 1;
#X connect 15 0 10 0;
#X connect 15 0 13 0;
#X connect 15 0 14 0;
#X connect 10 0 18 0;
#X connect 13 0 19 0;
#X connect 14 0 20 0;
#X connect 29 1 25 0;
#X connect 29 1 26 0;
#X connect 29 1 27 0;
#X connect 25 0 24 0;
#X connect 26 0 24 0;
#X connect 27 0 24 0;
#X connect 29 0 28 0;
EOF
  run_pd "$work/counter.pd"
  paste <(wav_floats "$work/vf.wav") <(wav_floats "$work/df.wav") <(wav_floats "$work/dr.wav") |
    awk -v step=$step '{ n = NR * step; printf "%d %.17g %.17g\n", n, n - $1, n - ($2 + $3) }' \
      >"$work/counter.dat"
}

# Runs [phasor~] and [phasor~~] side by side at one cycle an hour (the same
# float frequency for both) and takes a snapshot of each every minute for 59
# minutes. Data columns: minutes, how far [phasor~] is behind [phasor~~] in
# seconds of the hour-long cycle, and the dp phase itself.
experiment_phasor() {
  local freq=0.000277777785 points=60
  cat >"$work/phasor.pd" <<EOF
#N canvas 0 50 800 600 12;
#X obj 10 10 loadbang;
#X msg 10 40 \\; pd dsp 1;
#X obj 10 80 phasor~ $freq;
#X obj 200 80 phasor~~ $freq;
#X obj 10 120 metro 60000;
#X obj 10 150 t b b b;
#X obj 300 180 f;
#X obj 340 180 + 1;
#X obj 10 220 snapshot~;
#X obj 120 220 snapshot~;
#X obj 230 220 snapshot~;
#X obj 10 260 tabwrite vp;
#X obj 120 260 tabwrite pf;
#X obj 230 260 tabwrite pr;
#X obj 500 10 array define vp $points;
#X obj 500 40 array define pf $points;
#X obj 500 70 array define pr $points;
#X obj 10 320 delay 3540010;
#X obj 10 350 t b b;
#X obj 400 450 soundfiler;
#X msg 400 360 write -bytes 4 $work/vp.wav vp;
#X msg 400 390 write -bytes 4 $work/pf.wav pf;
#X msg 400 420 write -bytes 4 $work/pr.wav pr;
#X msg 10 450 \\; pd quit;
#X connect 0 0 1 0;
#X connect 0 0 4 0;
#X connect 0 0 17 0;
#X connect 4 0 5 0;
#X connect 5 2 6 0;
#X connect 6 0 7 0;
#X connect 7 0 6 1;
#X connect 6 0 11 1;
#X connect 6 0 12 1;
#X connect 6 0 13 1;
#X connect 5 1 8 0;
#X connect 5 1 9 0;
#X connect 5 1 10 0;
#X connect 2 0 8 0;
#X connect 3 0 9 0;
#X connect 3 1 10 0;
#X connect 8 0 11 0;
#X connect 9 0 12 0;
#X connect 10 0 13 0;
#X connect 17 0 18 0;
#X connect 18 1 20 0;
#X connect 18 1 21 0;
#X connect 18 1 22 0;
#X connect 20 0 19 0;
#X connect 21 0 19 0;
#X connect 22 0 19 0;
#X connect 18 0 23 0;
EOF
  run_pd "$work/phasor.pd"
  paste <(wav_floats "$work/vp.wav") <(wav_floats "$work/pf.wav") <(wav_floats "$work/pr.wav") |
    awk '{ p = $2 + $3; d = p - $1; if (d > 0.5) d -= 1; if (d < -0.5) d += 1;
           printf "%d %.17g %.17g\n", NR - 1, d * 3600, p }' >"$work/phasor.dat"
}

# Feeds a unit step to [lop~ 1] (from [sig~ 1]) and to [lop~~ 1] (from
# [sig~~ 1]) and takes a snapshot of each every 100 ms for 20 s. Data
# columns: seconds, how far below 1 each is.
experiment_lop() {
  local points=201
  cat >"$work/lop.pd" <<EOF
#N canvas 0 50 800 600 12;
#X obj 10 10 loadbang;
#X msg 10 40 \\; pd dsp 1;
#X obj 10 80 sig~ 1;
#X obj 10 110 lop~ 1;
#X obj 200 80 sig~~ 1;
#X obj 200 110 lop~~ 1;
#X obj 10 150 metro 100;
#X obj 10 180 t b b b;
#X obj 300 210 f;
#X obj 340 210 + 1;
#X obj 10 240 snapshot~;
#X obj 120 240 snapshot~;
#X obj 230 240 snapshot~;
#X obj 10 280 tabwrite lv;
#X obj 120 280 tabwrite lf;
#X obj 230 280 tabwrite lr;
#X obj 500 10 array define lv $points;
#X obj 500 40 array define lf $points;
#X obj 500 70 array define lr $points;
#X obj 10 320 delay 20050;
#X obj 10 350 t b b;
#X obj 400 450 soundfiler;
#X msg 400 360 write -bytes 4 $work/lv.wav lv;
#X msg 400 390 write -bytes 4 $work/lf.wav lf;
#X msg 400 420 write -bytes 4 $work/lr.wav lr;
#X msg 10 450 \\; pd quit;
#X connect 0 0 1 0;
#X connect 0 0 6 0;
#X connect 0 0 19 0;
#X connect 2 0 3 0;
#X connect 4 0 5 0;
#X connect 4 1 5 1;
#X connect 6 0 7 0;
#X connect 7 2 8 0;
#X connect 8 0 9 0;
#X connect 9 0 8 1;
#X connect 8 0 13 1;
#X connect 8 0 14 1;
#X connect 8 0 15 1;
#X connect 7 1 10 0;
#X connect 7 1 11 0;
#X connect 7 1 12 0;
#X connect 3 0 10 0;
#X connect 5 0 11 0;
#X connect 5 1 12 0;
#X connect 10 0 13 0;
#X connect 11 0 14 0;
#X connect 12 0 15 0;
#X connect 19 0 20 0;
#X connect 20 1 22 0;
#X connect 20 1 23 0;
#X connect 20 1 24 0;
#X connect 22 0 21 0;
#X connect 23 0 21 0;
#X connect 24 0 21 0;
#X connect 20 0 25 0;
EOF
  run_pd "$work/lop.pd"
  # The first snapshot comes before any DSP (0 for both): from 100 ms on.
  paste <(wav_floats "$work/lv.wav") <(wav_floats "$work/lf.wav") <(wav_floats "$work/lr.wav") |
    awk 'NR > 1 { printf "%.1f %.17g %.17g\n", (NR - 1) / 10, 1 - $1, 1 - ($2 + $3) }' >"$work/lop.dat"
}

# Draws the lop data file as a PNG, the distance below 1 on a log scale.
plot_lop() {
  local data=$1 out=$2
  gnuplot <<EOF
set terminal pngcairo size 800,420 font "sans,11" noenhanced
set output "$out"
set title "A unit step into [lop~ 1] and [lop~~ 1] at 44100 Hz: how far below 1"
set xlabel "seconds"
set ylabel "1 minus the output"
set logscale y
set format y "1e%L"
set key right top
set grid
plot "$data" using 1:2 with lines lw 2 title "[lop~ 1] (float state): stalls 2.1e-4 below 1", \
     "$data" using 1:3 with lines lw 2 dt 2 title "[lop~~ 1] (double state)"
EOF
}

# Runs [osc~ 1] and [osc~~ 1] side by side for an hour and records both, with
# a [phasor~~ 1] beside them, over the second that follows. The phasor's
# phase tells the position n of each sample in its cycle (n / 44100 to far
# better than a sample), so the exact value is cos(2 pi n / 44100). Data
# columns: seconds after the hour, how far [osc~] and [osc~~] are from it.
experiment_osc() {
  local points=44100
  cat >"$work/osc.pd" <<EOF
#N canvas 0 50 800 600 12;
#X obj 10 10 loadbang;
#X msg 10 40 \\; pd dsp 1;
#X obj 10 80 osc~ 1;
#X obj 120 80 osc~~ 1;
#X obj 260 80 phasor~~ 1;
#X obj 400 40 delay 3.6e+06;
#X obj 10 160 tabwrite~ vo;
#X obj 120 160 tabwrite~ of;
#X obj 200 160 tabwrite~ or;
#X obj 280 160 tabwrite~ pf;
#X obj 360 160 tabwrite~ pr;
#X obj 500 200 array define vo $points;
#X obj 500 230 array define of $points;
#X obj 500 260 array define or $points;
#X obj 500 290 array define pf $points;
#X obj 500 320 array define pr $points;
#X obj 10 220 delay 3.6012e+06;
#X obj 10 250 t b b b b b b;
#X obj 400 520 soundfiler;
#X msg 400 370 write -bytes 4 $work/vo.wav vo;
#X msg 400 400 write -bytes 4 $work/of.wav of;
#X msg 400 430 write -bytes 4 $work/or.wav or;
#X msg 400 460 write -bytes 4 $work/pf.wav pf;
#X msg 400 490 write -bytes 4 $work/pr.wav pr;
#X msg 10 520 \\; pd quit;
#X connect 0 0 1 0;
#X connect 0 0 5 0;
#X connect 0 0 16 0;
#X connect 2 0 6 0;
#X connect 3 0 7 0;
#X connect 3 1 8 0;
#X connect 4 0 9 0;
#X connect 4 1 10 0;
#X connect 5 0 6 0;
#X connect 5 0 7 0;
#X connect 5 0 8 0;
#X connect 5 0 9 0;
#X connect 5 0 10 0;
#X connect 16 0 17 0;
#X connect 17 5 19 0;
#X connect 17 4 20 0;
#X connect 17 3 21 0;
#X connect 17 2 22 0;
#X connect 17 1 23 0;
#X connect 19 0 18 0;
#X connect 20 0 18 0;
#X connect 21 0 18 0;
#X connect 22 0 18 0;
#X connect 23 0 18 0;
#X connect 17 0 24 0;
EOF
  run_pd "$work/osc.pd"
  # Read with every bit of each float (od prints too few digits for 10^-9).
  python3 - "$work" >"$work/osc.dat" <<'PY'
import math, struct, sys
def floats(path):
    data = open(path, "rb").read()
    at = data.index(b"data") + 8
    return struct.unpack("<%df" % ((len(data) - at) // 4), data[at:])
w = sys.argv[1]
vo, of, orr, pf, pr = (floats(f"{w}/{n}.wav") for n in ("vo", "of", "or", "pf", "pr"))
for k in range(0, len(vo), 49):
    m = round((pf[k] + pr[k]) * 44100) % 44100
    c = math.cos(2 * math.pi * m / 44100)
    print(f"{k / 44100:.6f} {abs(vo[k] - c):.6g} {abs(of[k] + orr[k] - c):.6g}")
PY
}

# Draws the osc data file as a PNG, the distances on a logarithmic scale
# (an exact sample is drawn at 1e-16).
plot_osc() {
  local data=$1 out=$2
  gnuplot <<EOF
set terminal pngcairo size 800,420 font "sans,11" noenhanced
set output "$out"
set title "An hour in at 44100 Hz: [osc~ 1] and [osc~~ 1] against the exact cosine"
set xlabel "seconds after the hour"
set ylabel "distance from cos(2 pi n / 44100)"
set logscale y
set format y "%.0e"
set key right center
set grid
plot "$data" using 1:(\$2 > 0 ? \$2 : 1e-16) with lines lw 2 title "[osc~ 1]", \
     "$data" using 1:(\$3 > 0 ? \$3 : 1e-16) with lines lw 2 title "[osc~~ 1]"
EOF
}

# Draws the phasor data file as a PNG.
plot_phasor() {
  local data=$1 out=$2
  gnuplot <<EOF
set terminal pngcairo size 800,420 font "sans,11" noenhanced
set output "$out"
set title "One cycle an hour: how far [phasor~] falls behind [phasor~~]"
set xlabel "minutes"
set ylabel "seconds behind"
set key left top
set grid
plot "$data" using 1:2 with lines lw 2 title "[phasor~] behind [phasor~~] (seconds of the cycle)"
EOF
}

# Draws a data file (count, float error, dp error) as a PNG.
plot() {
  local data=$1 out=$2 title=$3 xlabel=$4
  gnuplot <<EOF
set terminal pngcairo size 800,420 font "sans,11" noenhanced
set output "$out"
set title "$title"
set xlabel "$xlabel"
set ylabel "error (true value minus counter)"
set format x "%.0s%c"
set format y "%.0s%c"
set key left top
set grid
plot "$data" using 1:2 with lines lw 2 title "float counter [f] x [+ 1]", \
     "$data" using 1:3 with lines lw 2 dt 2 title "dp counter [f] x [+__ 1]"
EOF
}

mkdir -p docs
experiment_phasor
plot_phasor "$work/phasor.dat" docs/phasor-drift.png
echo "wrote docs/phasor-drift.png"
tail -2 "$work/phasor.dat"
experiment_lop
plot_lop "$work/lop.dat" docs/lop-step.png
echo "wrote docs/lop-step.png"
sed -n '1p;10p;50p;$p' "$work/lop.dat"
experiment_osc
plot_osc "$work/osc.dat" docs/osc-hour.png
echo "wrote docs/osc-hour.png"
tail -2 "$work/osc.dat"
experiment_counter
plot "$work/counter.dat" docs/dp-error.png \
  "Counting by 1 in Pd: a float counter stops at 2^24 = 16777216" "count"
echo "wrote docs/dp-error.png"
tail -3 "$work/counter.dat"
