#!/usr/bin/env bash
# Checks a built vren-kesto-configurator .deb the way an installing machine
# would see it: its files and their modes, its control fields and maintainer
# scripts, the programs it carries, an installation with dpkg (as root), and
# lintian's verdict. Needs lintian, desktop-file-utils, appstream and
# bash-completion.
# Usage: bash packaging/check-package.sh PACKAGE.deb
set -uo pipefail

if [ $# -ne 1 ] || [ ! -f "$1" ]; then
  echo "usage: $0 PACKAGE.deb" >&2
  exit 2
fi
DEB=$(realpath "$1")
NAME=vren-kesto-configurator
METAINFO=example.velmont.vren_kesto_configurator.metainfo.xml
SETTINGS=etc/vren-kesto/Config-VREN_Kesto_Configurator.ini

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
ROOT=$WORK/root
CONTROL=$WORK/control

passed=0
failed=0
pass() { passed=$((passed + 1)); echo "PASS: $1"; }
fail() { failed=$((failed + 1)); echo "FAIL: $1"; }
# check DESCRIPTION COMMAND...: the command's success is the check's.
check() {
  local what=$1; shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

if ! dpkg-deb -x "$DEB" "$ROOT" || ! dpkg-deb -e "$DEB" "$CONTROL"; then
  fail "dpkg-deb unpacks $DEB"
  echo "$passed passed, $failed failed"
  exit 1
fi
pass "dpkg-deb unpacks $DEB"

field() { dpkg-deb -f "$DEB" "$1"; }
VERSION=$(field Version)

# ---------------------------------------------------------------- files
# What the package holds, with the mode each entry must have; anything else
# in it (a test program, the demo bench, a stray build file) is a fault.
declare -A EXPECTED=(
  [usr/bin/VREN_Kesto_Configurator]=-rwxr-xr-x
  [usr/bin/vren-kesto]=-rwxr-xr-x
  [usr/lib/udev/rules.d/70-vren-kesto.rules]=-rw-r--r--
  [usr/share/applications/$NAME.desktop]=-rw-r--r--
  [usr/share/icons/hicolor/scalable/apps/$NAME.svg]=-rw-r--r--
  [usr/share/man/man1/VREN_Kesto_Configurator.1.gz]=-rw-r--r--
  [usr/share/man/man1/vren-kesto.1.gz]=-rw-r--r--
  [usr/share/doc/$NAME/copyright]=-rw-r--r--
  [usr/share/doc/$NAME/changelog.gz]=-rw-r--r--
  [usr/share/metainfo/$METAINFO]=-rw-r--r--
  [usr/share/bash-completion/completions/vren-kesto]=-rw-r--r--
  [etc/vren-kesto/Config-VREN_Kesto_Configurator.ini]=-rw-r--r--
)

declare -A LISTED=()
bad_entries=()
while read -r perms owner _size _date _time path _rest; do
  path=${path#./}
  path=${path%/}
  [ -n "$path" ] || continue
  [ "$owner" = root/root ] || bad_entries+=("$path is owned by $owner")
  case $perms in
    d*) [ "$perms" = drwxr-xr-x ] || bad_entries+=("folder $path has mode $perms") ;;
    *)
      LISTED[$path]=$perms
      if [ -z "${EXPECTED[$path]:-}" ]; then
        bad_entries+=("unexpected file $path")
      elif [ "$perms" != "${EXPECTED[$path]}" ]; then
        bad_entries+=("$path has mode $perms, not ${EXPECTED[$path]}")
      fi
      ;;
  esac
done < <(dpkg-deb -c "$DEB")

for path in "${!EXPECTED[@]}"; do
  if [ -n "${LISTED[$path]:-}" ]; then pass "holds /$path (${EXPECTED[$path]})"; else fail "holds /$path"; fi
done
if [ ${#bad_entries[@]} -eq 0 ]; then
  pass "no other files, folders 0755, everything owned by root"
else
  fail "file list: $(printf '%s; ' "${bad_entries[@]}")"
fi

# Programs are stripped ELF executables.
for prog in VREN_Kesto_Configurator vren-kesto; do
  f=$ROOT/usr/bin/$prog
  [ -f "$f" ] || continue
  desc=$(file -b "$f")
  check "/usr/bin/$prog is a stripped ELF executable" \
    bash -c '[[ $1 == ELF*executable* && $1 == *", stripped"* ]]' _ "$desc"
done

# The tool starts from the unpacked tree with this machine's libraries and
# tells the package's version.
if [ -x "$ROOT/usr/bin/vren-kesto" ]; then
  out=$("$ROOT/usr/bin/vren-kesto" --version 2>&1)
  check "vren-kesto --version says $VERSION (it said: $out)" \
    bash -c '[[ $1 == *"$2"* ]]' _ "$out" "$VERSION"
fi

# Compressed the way lintian wants: gzip -9 without name or time stamp
# (FLG without FNAME, MTIME 0, XFL 2 = best compression).
for gz in usr/share/man/man1/VREN_Kesto_Configurator.1.gz usr/share/man/man1/vren-kesto.1.gz \
          usr/share/doc/$NAME/changelog.gz; do
  f=$ROOT/$gz
  [ -f "$f" ] || continue
  header=$(od -An -tx1 -N10 "$f" | tr -d ' \n')
  flg=$((16#${header:6:2}))
  check "/$gz is gzip -9n" bash -c '
    gzip -t "$1" && [ "${2:0:4}" = 1f8b ] && [ $(($3 & 8)) -eq 0 ] &&
    [ "${2:8:8}" = 00000000 ] && [ "${2:16:2}" = 02 ]' _ "$f" "$header" "$flg"
done

# The man pages name their program.
for page in VREN_Kesto_Configurator vren-kesto; do
  f=$ROOT/usr/share/man/man1/$page.1.gz
  [ -f "$f" ] || continue
  check "man page $page(1) names $page" \
    bash -c 'zcat "$1" | grep -A1 "^\.SH NAME" | tail -1 | sed "s/\\\\-/-/g" | grep -q "^$2 -"' _ "$f" "$page"
done

# The changelog's newest entry is this version.
if [ -f "$ROOT/usr/share/doc/$NAME/changelog.gz" ]; then
  top=$(zcat "$ROOT/usr/share/doc/$NAME/changelog.gz" | head -1)
  check "changelog's newest entry is $NAME ($VERSION) (it is: $top)" \
    bash -c '[[ $1 == "$2 ($3) "* ]]' _ "$top" "$NAME" "$VERSION"
fi

# The udev rule tags the writers for the seat and opens them to nobody else.
rule=$ROOT/usr/lib/udev/rules.d/70-vren-kesto.rules
if [ -f "$rule" ]; then
  check "udev rule tags 2f1a:0018 uaccess, without MODE or ACTION" bash -c '
    grep -v "^#" "$1" | grep -q "ATTRS{idVendor}==\"2f1a\", ATTRS{idProduct}==\"0018\", TAG+=\"uaccess\"" &&
    ! grep -v "^#" "$1" | grep -Eq "MODE|ACTION"' _ "$rule"
fi

desktop=$ROOT/usr/share/applications/$NAME.desktop
if [ -f "$desktop" ]; then
  check "desktop file starts VREN_Kesto_Configurator with the package's icon" bash -c '
    grep -qx "Exec=VREN_Kesto_Configurator" "$1" && grep -qx "Icon=$2" "$1"' _ "$desktop" "$NAME"
  if command -v desktop-file-validate >/dev/null; then
    check "desktop-file-validate" desktop-file-validate "$desktop"
  else
    echo "SKIP: desktop-file-validate (install desktop-file-utils)"
  fi
fi

# The machine's settings file changes nothing until an administrator says
# so: every key is there, commented out, and only section lines are active.
settings=$ROOT/$SETTINGS
if [ -f "$settings" ]; then
  check "/$SETTINGS has every line a comment, blank or a section" bash -c '
    ! grep -Ev "^[[:space:]]*(;.*)?$|^\[[A-Za-z]+\]$" "$1"' _ "$settings"
  for key in SelectChip DownloadSpeed Buzzer VerifyAfterSave Ports BaseUrl; do
    check "/$SETTINGS holds $key, commented out" grep -q "^;$key=" "$settings"
  done
fi

metainfo=$ROOT/usr/share/metainfo/$METAINFO
if [ -f "$metainfo" ]; then
  if command -v appstreamcli >/dev/null; then
    check "appstreamcli validate --no-net $METAINFO" appstreamcli validate --no-net "$metainfo"
  else
    fail "appstreamcli is installed (package appstream)"
  fi
  check "metainfo launches the package's desktop file" \
    grep -q "<launchable type=\"desktop-id\">$NAME.desktop</launchable>" "$metainfo"
fi

# The completion, run the way bash runs it after a Tab: the last word is
# the one completed.
completion=$ROOT/usr/share/bash-completion/completions/vren-kesto
if [ -f "$completion" ]; then
  if [ -f /usr/share/bash-completion/bash_completion ]; then
    mkdir -p "$WORK/files/sub"
    touch "$WORK/files/a.ini" "$WORK/files/b.bin"
    complete_words() {
      (cd "$WORK/files" && bash -c '
        source /usr/share/bash-completion/bash_completion; source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
        COMP_LINE="${COMP_WORDS[*]}"; COMP_POINT=${#COMP_LINE}
        _vren_kesto vren-kesto "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}" 2>/dev/null
        printf "%s\n" "${COMPREPLY[@]}" | sort | xargs' _ "$completion" vren-kesto "$@")
    }
    while IFS='|' read -r words expected; do
      read -ra argv <<< "$words"
      [[ -z $words || $words == *" " ]] && argv+=("")
      got=$(complete_words "${argv[@]}")
      check "completion of 'vren-kesto $words' is '$expected' (it is '$got')" test "$got" = "$expected"
    done <<'CASES'
|init list load report save
l|list load
--json |init list load report save
--trace t.txt |init list load report save
save |a.ini sub
save a.ini |
save --|--auto --help --json --no-verify --trace --version --writers
save a.ini --auto --|--help --json --no-verify --ports --trace --version
save a.ini --auto --ports usb:1-2 |
save a.ini --auto --ports |*
save a.ini --writers 1 --|--help --json --no-verify --trace --version --writers
load --|--help --json --output --trace --version
init --|--help --json --trace --version --writers --yes
report --|--csv --dir --help --json --since --until --version
report --dir |sub
load -o |a.ini b.bin sub
init --writers 1,|1,1 1,10 1,2 1,3 1,4 1,5 1,6 1,7 1,8 1,9
CASES
  else
    fail "bash-completion is installed"
  fi
fi

# ---------------------------------------------------------------- control
check "Package is $NAME" test "$(field Package)" = "$NAME"
check "conffiles lists /$SETTINGS alone" test "$(cat "$CONTROL/conffiles" 2>/dev/null)" = "/$SETTINGS"
depends=$(field Depends)
echo "Depends: $depends"
for lib in libqt6core6 libqt6gui6 libqt6widgets6 libqt6network6 libusb-1.0-0 libusb-0.1-4 libudev1 libssl3; do
  check "Depends names $lib with a version" bash -c '[[ ", $1" == *", $2 (>= "* ]]' _ "$depends" "$lib"
done
# libsystemd's symbols file dates the journal calls before any release, so
# dpkg-shlibdeps names it without a version.
check "Depends names libsystemd0" bash -c '[[ ", $1," == *", libsystemd0"[,\ ]* ]]' _ "$depends"

# Maintainer scripts: executable shell scripts that stop on errors, reload
# udev only where it runs, and never fail the installation when udevadm does.
STUB=$WORK/stub
mkdir -p "$STUB"
cat > "$STUB/udevadm" <<'EOF'
#!/bin/sh
echo "$*" >> "$UDEVADM_LOG"
exit 1
EOF
chmod +x "$STUB/udevadm"
for script in postinst postrm; do
  f=$CONTROL/$script
  if [ ! -f "$f" ]; then fail "control holds $script"; continue; fi
  check "$script is 0755, #!/bin/sh, set -e, valid sh" bash -c '
    [ "$(stat -c %a "$1")" = 755 ] && [ "$(head -1 "$1")" = "#!/bin/sh" ] &&
    grep -qx "set -e" "$1" && sh -n "$1"' _ "$f"
  arg=configure
  [ $script = postrm ] && arg=remove
  log=$WORK/$script.udevadm
  : > "$log"
  if ! UDEVADM_LOG=$log PATH=$STUB:$PATH sh "$f" "$arg"; then
    fail "$script $arg succeeds though udevadm fails"
    continue
  fi
  if [ -d /run/udev/control ] || [ -S /run/udev/control ]; then
    check "$script $arg reloads the rules and triggers the writers" bash -c '
      grep -qx "control --reload-rules" "$1" &&
      grep -qx "trigger --subsystem-match=usb --attr-match=idVendor=2f1a" "$1"' _ "$log"
  else
    check "$script $arg leaves udevadm alone where udev does not run" test ! -s "$log"
  fi
done
log=$WORK/upgrade.udevadm
: > "$log"
check "postrm upgrade neither fails nor calls udevadm" bash -c '
  UDEVADM_LOG=$1 PATH=$2:$PATH sh "$3" upgrade "$4" && [ ! -s "$1" ]' _ "$log" "$STUB" "$CONTROL/postrm" "$VERSION"

# ---------------------------------------------------------------- install
# As an administrator would: dpkg -i, then the tool from the PATH. A package
# that was not installed before is purged again afterwards.
if [ "$(id -u)" -eq 0 ]; then
  was_installed=$(dpkg-query -W -f='${Status}' "$NAME" 2>/dev/null | grep -c "ok installed")
  if dpkg -i "$DEB" > "$WORK/dpkg.log" 2>&1; then
    pass "dpkg -i $DEB"
    help=$(/usr/bin/vren-kesto --help 2>&1)
    check "vren-kesto --help from the installed package" bash -c '[[ $1 == "Usage: vren-kesto "* ]]' _ "$help"
    check "dpkg knows /$SETTINGS as a conffile" bash -c '
      dpkg-query -W -f="\${Conffiles}\n" "$1" | grep -q "^ /$2 [0-9a-f]\{32\}"' _ "$NAME" "$SETTINGS"
    if [ "$was_installed" = 0 ]; then
      dpkg --purge "$NAME" > "$WORK/purge.log" 2>&1 || fail "dpkg --purge $NAME: $(cat "$WORK/purge.log")"
    fi
  else
    fail "dpkg -i $DEB: $(tail -5 "$WORK/dpkg.log")"
  fi
else
  echo "SKIP: dpkg -i (needs root)"
fi

# ---------------------------------------------------------------- lintian
if command -v lintian >/dev/null; then
  echo "--- lintian $DEB"
  lintian_args=(--fail-on error --display-info)
  # CI runs as root; lintian only warns about it.
  [ "$(id -u)" -eq 0 ] && lintian_args+=(--allow-root)
  if lintian "${lintian_args[@]}" "$DEB"; then
    pass "lintian reports no error"
  else
    fail "lintian reports errors"
  fi
else
  fail "lintian is installed"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
