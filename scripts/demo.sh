#!/usr/bin/env bash
# Sets up, builds, and runs the demo patch headless in Pd.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
bash scripts/build.sh
timeout -k 5 60 pd -nogui -nosound -nrt -batch -noprefs -stderr \
  -path build -lib qor_dp -open examples/demo.pd </dev/null
