#!/bin/sh
# Runs a test in a network namespace of its own, so that the runner's machine-wide single-instance
# name meets neither a real runner nor another test. Exits 77 (skipped) where no namespace can be made.
if unshare -n true 2>/dev/null; then exec unshare -n "$@"; fi
if unshare -rn true 2>/dev/null; then exec unshare -rn "$@"; fi
echo "isolated.sh: cannot make a network namespace; skipped" >&2
exit 77
