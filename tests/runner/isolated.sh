#!/bin/sh
# Runs a test in a network namespace of its own, so that the runner's machine-wide single-instance
# name meets neither a real runner nor another test. Exits 77 (skipped) where no namespace can be made.
# Without root the namespace comes with a user namespace that maps the caller to itself, so the
# test keeps its own uid: mapped to root it would take itself for root without being able to act
# as another user.
if unshare -n true 2>/dev/null; then exec unshare -n "$@"; fi
if unshare -cn true 2>/dev/null; then exec unshare -cn "$@"; fi
echo "isolated.sh: cannot make a network namespace; skipped" >&2
exit 77
