#!/usr/bin/env bash
# Runs the ticker's X display tests (ticker_x11_test.cpp) on a private Xvfb.
#   ticker_x11_test.sh <controls_tests> <work folder>
# Exits 77 (skipped) when Xvfb is missing.
set -uo pipefail
source "$(dirname "$0")/../app/e2e_lib.sh"
tests=$1
work=$2
e2e_setup "$work" Xvfb
start_xvfb
"$tests" --gtest_filter='TickerX11Test.*'
