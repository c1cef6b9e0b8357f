#!/usr/bin/env bash
# Sets up, builds, and runs the demo patch headless in Pd, which quits once
# the patch has loaded (and the demo has counted).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
timeout -k 5 60 pd -nogui -nosound -nrt -batch -noprefs -stderr \
  -path build -lib qor_dp -open examples/demo.pd -send "pd quit" </dev/null
