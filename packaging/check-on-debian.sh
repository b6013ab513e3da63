#!/usr/bin/env bash
# Checks the program on another Debian release, as a new user there would
# meet it:
#   1. in a minimal root of that release (debootstrap), the checkout runs the
#      README's test command, `make test`, with warnings as errors;
#   2. in a second fresh root of that release, apt installs the package built
#      on this machine (build-package/*.deb, from `make package`) with its
#      dependencies, and `vren-kesto --help`, `vren-kesto list` (no writer:
#      status 2) and the window (offscreen, five seconds) start.
#
#   sudo bash packaging/check-on-debian.sh SUITE      # e.g. trixie, bookworm
#   sudo bash packaging/check-on-debian.sh --package-only SUITE   # step 2 alone
#
# The roots live in one folder under ${TMPDIR:-/var/tmp}. Whatever happens
# (success, a failure, Ctrl-C, SIGTERM), the processes left in the roots are
# ended, their mounts undone and the folder removed; nothing outside it is
# written. The release's packages come from the Debian archive this machine's
# apt already uses (KESTO_DEBIAN_MIRROR overrides it).
# Exit status: 0 passed, 1 a step failed, 2 bad usage or missing package.
set -euo pipefail

usage() { echo "usage: $0 [--package-only] SUITE   (a Debian release: trixie, bookworm, ...)" >&2; exit 2; }
PACKAGE_ONLY=0
if [ "${1:-}" = --package-only ]; then
  PACKAGE_ONLY=1
  shift
fi
[ $# -eq 1 ] || usage
SUITE=$1
[[ $SUITE =~ ^[a-z][a-z0-9-]*$ ]] || usage

cd "$(dirname "$0")/.."
REPO=$(pwd)

say() { echo "=== check-on-debian $SUITE: $*"; }
fail() { echo "check-on-debian $SUITE: FAILED: $*" >&2; exit 1; }

if [ "$(id -u)" -ne 0 ]; then
  echo "check-on-debian: needs root (debootstrap, chroot, mount): sudo bash $0 $SUITE" >&2
  exit 2
fi

shopt -s nullglob
debs=("$REPO"/build-package/vren-kesto-configurator_*.deb)
shopt -u nullglob
if [ ${#debs[@]} -ne 1 ]; then
  echo "check-on-debian: expected one build-package/vren-kesto-configurator_*.deb (make package), found ${#debs[@]}" >&2
  exit 2
fi
DEB=${debs[0]}

if ! command -v debootstrap >/dev/null; then
  apt-get update -q
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap
fi

# The Debian archive this machine's apt reads (not its security archive).
# shellcheck disable=SC2016 # apt's own $(FIELD) placeholders
MIRROR=${KESTO_DEBIAN_MIRROR:-$(apt-get indextargets --format '$(REPO_URI)' \
  'Origin: Debian' 'Label: Debian' 'Identifier: Packages' 2>/dev/null | head -n 1)}
MIRROR=${MIRROR:-http://deb.debian.org/debian/}

# Its real path: the mounts under it are found by that name.
WORK=$(realpath "$(mktemp -d "${TMPDIR:-/var/tmp}/kesto-debian-$SUITE.XXXXXX")")
BASE=$WORK/base
TESTROOT=$WORK/test
PKGROOT=$WORK/package

# Processes whose root directory is inside $WORK: only this script's chroots.
processes_in_work() {
  local p link
  for p in /proc/[0-9]*; do
    link=$(readlink "$p/root" 2>/dev/null) || continue
    case "$link" in "$WORK" | "$WORK"/*) echo "${p#/proc/}" ;; esac
  done
}

# Mount points inside $WORK, deepest first. /proc/self/mountinfo escapes
# blanks as \040; our paths have none.
mounts_in_work() {
  awk -v w="$WORK" '$5 == w || index($5, w "/") == 1 { print $5 }' /proc/self/mountinfo | sort -r
}

# The command running in the background (see in_background), if any.
CHILD=

cleanup() {
  local rc=$? m
  local -a pids
  # A second Ctrl-C must not stop the cleanup half way, with mounts left.
  trap - EXIT
  trap '' INT TERM
  set +e
  if [ -n "$CHILD" ]; then
    kill -TERM -- "-$CHILD" 2>/dev/null
    wait "$CHILD" 2>/dev/null
  fi
  mapfile -t pids < <(processes_in_work)
  if [ ${#pids[@]} -gt 0 ]; then
    kill -TERM "${pids[@]}" 2>/dev/null
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      mapfile -t pids < <(processes_in_work)
      [ ${#pids[@]} -eq 0 ] && break
      sleep 0.5
    done
    [ ${#pids[@]} -gt 0 ] && kill -KILL "${pids[@]}" 2>/dev/null && sleep 0.5
  fi
  for m in $(mounts_in_work); do
    umount "$m" 2>/dev/null || umount -l "$m"
  done
  if [ -n "$(mounts_in_work)" ]; then
    # Never remove files through a mount that is still there.
    echo "check-on-debian: could not undo the mounts under $WORK; it is left in place:" >&2
    mounts_in_work >&2
    [ "$rc" -eq 0 ] && rc=1
  else
    rm -rf --one-file-system "$WORK"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'echo "check-on-debian: interrupted" >&2; exit 130' INT
trap 'echo "check-on-debian: terminated" >&2; exit 143' TERM

# A private /dev (a tmpfs with the usual nodes, its own pty instance), the
# kernel's /proc and a read-only /sys: the root sees no device of this machine.
mount_root() {
  local root=$1 n name major minor
  mount -t proc -o nosuid,nodev,noexec proc "$root/proc"
  mount -t sysfs -o ro,nosuid,nodev,noexec sysfs "$root/sys"
  mount -t tmpfs -o nosuid,mode=0755,size=512m tmpfs "$root/dev"
  for n in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
    IFS=: read -r name major minor <<<"$n"
    if ! mknod -m 0666 "$root/dev/$name" c "$major" "$minor" 2>/dev/null; then
      touch "$root/dev/$name"
      mount --bind "/dev/$name" "$root/dev/$name"
    fi
  done
  mkdir -m 1777 "$root/dev/shm"
  mkdir "$root/dev/pts"
  mount -t devpts -o newinstance,ptmxmode=0666,mode=0620 devpts "$root/dev/pts"
  ln -s pts/ptmx "$root/dev/ptmx"
  ln -s /proc/self/fd "$root/dev/fd"
  ln -s /proc/self/fd/0 "$root/dev/stdin"
  ln -s /proc/self/fd/1 "$root/dev/stdout"
  ln -s /proc/self/fd/2 "$root/dev/stderr"
  cp -L /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

# Long commands run in the background and the script waits for them: bash
# runs a trap only once the foreground command has ended, while `wait`
# returns at once on a signal. Each gets a process group of its own, which
# the cleanup ends whole (debootstrap's downloads, make's compilers).
# `--log FILE` sends its output there (not by a redirection of this
# function, which would swallow the traps' messages too).
in_background() {
  local rc=0
  if [ "$1" = --log ]; then
    local log=$2
    shift 2
    setsid "$@" >"$log" 2>&1 &
  else
    setsid "$@" &
  fi
  CHILD=$!
  wait "$CHILD" || rc=$?
  CHILD=
  return "$rc"
}

# Runs a command in a root with a clean environment.
in_root() {
  local root=$1
  shift
  in_background chroot "$root" /usr/bin/env -i \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TERM=dumb DEBIAN_FRONTEND=noninteractive \
    "$@"
}

started=$SECONDS
elapsed() { echo "$((SECONDS - started)) s"; }

say "minimal root from $MIRROR"
include="make"
case "$MIRROR" in https:*) include=$include,ca-certificates ;; esac
in_background --log "$WORK/debootstrap.log" \
  debootstrap --variant=minbase --include="$include" "$SUITE" "$BASE" "$MIRROR" ||
  { tail -n 30 "$WORK/debootstrap.log" >&2; fail "debootstrap of $SUITE"; }
say "root made ($(elapsed))"

# ----------------------------------------------------------------- make test
# Run with sudo, root reads a checkout another user owns: git allows it for
# these commands only.
repo_git() { git -c safe.directory='*' -C "$REPO" "$@"; }

# Each root is a copy of the pristine one, so the package's root holds
# nothing the test run installed.
run_tests() {
  cp -a "$BASE" "$TESTROOT"
  mount_root "$TESTROOT"
  # The checkout as it is: its commit, cloned, with the tracked changes not
  # yet committed and the files not yet added (ignored ones aside).
  repo_git rev-parse --verify -q HEAD >/dev/null || fail "$REPO is not a git checkout with a commit"
  git -c safe.directory='*' clone -q --no-hardlinks "$REPO" "$TESTROOT/src"
  git -C "$TESTROOT/src" checkout -q --detach "$(repo_git rev-parse HEAD)"
  if ! repo_git diff --quiet HEAD; then
    repo_git diff --binary HEAD | git -C "$TESTROOT/src" apply --whitespace=nowarn
  fi
  repo_git ls-files -z --others --exclude-standard |
    tar -C "$REPO" --null -T - -cf - | tar -C "$TESTROOT/src" -xf -

  say "make test CMAKE_FLAGS=-DKESTO_WERROR=ON in $SUITE"
  if ! in_root "$TESTROOT" sh -c 'cd /src && make test CMAKE_FLAGS="-DKESTO_WERROR=ON"'; then
    ctestlog=$TESTROOT/src/build/Testing/Temporary/LastTestsFailed.log
    if [ -s "$ctestlog" ]; then
      fail "make test in $SUITE; failing tests: $(cut -d: -f2- "$ctestlog" | tr '\n' ' ')"
    fi
    fail "make test in $SUITE (see above)"
  fi
  say "make test passed ($(elapsed))"
}
# Called on its own (not in a list such as `|| run_tests`), where set -e holds.
if [ "$PACKAGE_ONLY" -eq 0 ]; then
  run_tests
fi

# ------------------------------------------------------- the package installs
cp -a "$BASE" "$PKGROOT"
mount_root "$PKGROOT"
cp "$DEB" "$PKGROOT/tmp/"
say "apt install $(basename "$DEB") in a fresh $SUITE root"
in_root "$PKGROOT" sh -c 'apt-get update -q && apt-get install -y -q --no-install-recommends /tmp/*.deb' ||
  fail "installing $(basename "$DEB") in $SUITE"

say "vren-kesto --help"
in_root "$PKGROOT" vren-kesto --help >/dev/null || fail "vren-kesto --help in $SUITE"

say "vren-kesto list (no writer: status 2)"
rc=0
in_root "$PKGROOT" vren-kesto list || rc=$?
[ "$rc" -eq 2 ] || fail "vren-kesto list in $SUITE ended with status $rc, not 2"

say "VREN_Kesto_Configurator offscreen for five seconds"
# timeout's status 124 says the window was still running after five seconds.
rc=0
# shellcheck disable=SC2016 # expanded in the root
in_root "$PKGROOT" sh -c 'export XDG_RUNTIME_DIR=$(mktemp -d) QT_QPA_PLATFORM=offscreen &&
  timeout -s TERM 5 VREN_Kesto_Configurator' || rc=$?
[ "$rc" -eq 124 ] || fail "VREN_Kesto_Configurator in $SUITE ended with status $rc within five seconds"

say "passed ($(elapsed))"
