# Private network and mount namespaces for the runs of the real program (sourced by the end-to-end
# scripts, the Xvfb runner tests and scripts/bench-start). Root gets them as they are; an ordinary
# user gets them inside a user namespace in which it is root (unshare -r), where the system allows
# one: enough to bring up loopback and mount tmpfs folders there, and nothing outside.

# private_namespaces: sets private_ns to the command that runs a program in them; where they
# cannot be made here, returns 1 with the reason in private_ns_why.
private_namespaces() {
  local why
  if unshare -n -m true 2>/dev/null; then
    private_ns=(unshare -n -m --propagation private)
    return 0
  fi
  if why=$(unshare -r -n -m true 2>&1); then
    private_ns=(unshare -r -n -m --propagation private)
    return 0
  fi
  private_ns_why="no network and mount namespaces can be made here, neither as root nor in a user namespace (${why:-unshare failed}; kernel.unprivileged_userns_clone or user.max_user_namespaces may forbid them)"
  return 1
}

# private_tmpfs DIR MODE: a tmpfs of this namespace at DIR. Where DIR is missing and cannot be made
# (its parent is real root's, seen from a user namespace), the parent becomes a tmpfs of its own
# that holds what the parent held, each entry bound in, and DIR beside them.
private_tmpfs() {
  local dir=$1 mode=$2 parent keep entry name
  if ! mkdir -p "$dir" 2>/dev/null; then
    parent=$(dirname "$dir")
    keep=$(mktemp -d)
    mount --rbind "$parent" "$keep"
    mount -t tmpfs -o mode=755 tmpfs "$parent"
    for entry in "$keep"/* "$keep"/.[!.]* "$keep"/..?*; do
      name=${entry##*/}
      if [[ -L $entry ]]; then cp -P "$entry" "$parent/$name"; continue; fi
      [[ -e $entry ]] || continue
      # mount itself may have made one already (libmount's /run/mount).
      if [[ -d $entry ]]; then mkdir -p "$parent/$name"; elif [[ ! -e $parent/$name ]]; then : >"$parent/$name"; fi
      mount --rbind "$entry" "$parent/$name"
    done
    umount -l "$keep"
    rmdir "$keep"
    mkdir "$dir"
  fi
  mount -t tmpfs -o mode="$mode" tmpfs "$dir"
}
