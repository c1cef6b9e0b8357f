#!/usr/bin/env bash
# Draws docs/dp-error.png for the README from real Pd runs: the error of a
# float counter and of a dp counter ([+__ 1]) against the true count, past
# 2^24 = 16777216. Builds the library first and installs gnuplot (Debian's
# gnuplot-nox) when it is missing.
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
experiment_counter
plot "$work/counter.dat" docs/dp-error.png \
  "Counting by 1 in Pd: a float counter stops at 2^24 = 16777216" "count"
echo "wrote docs/dp-error.png"
tail -3 "$work/counter.dat"
