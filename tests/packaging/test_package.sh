#!/usr/bin/env bash
# test_package.sh BUILD VERSION PROGRAM,PROGRAM,...
# Installs the build into a temporary prefix and works from there: every
# program answers --version and --help, nothing installed points back into
# the build, the host finds and loads the three plug-ins of the
# installation, makes a new site from the installed template and drivers,
# and the installed jobs gather a simulated terminal of a demo site and
# consolidate. Then builds the .deb and checks its file list and control
# fields. Prints one line per failed check; exit status 1 when any failed.
# KEEP_WORK=1 keeps the temporary folder (in BUILD) for a look.
set -uo pipefail

build="$1"
version="$2"
IFS=, read -r -a programs <<<"$3"
plugins=(TermConsole TxnLedger TillLedger)
units=(canteen-gather.service canteen-gather.timer canteen-consolidate.service canteen-consolidate.timer)
for u in "$(dirname "$0")"/../../packaging/systemd/*.service "$(dirname "$0")"/../../packaging/systemd/*.timer; do
  case " ${units[*]} " in *" $(basename "$u") "*) ;; *) units+=("$(basename "$u")") ;; esac
done

work="$(mktemp -d -p "$build" test_package.XXXXXX)"
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && { kill "$sim_pid" 2>/dev/null; wait "$sim_pid" 2>/dev/null; }
  [ -n "${KEEP_WORK:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

failures=0
fail() { echo "FAILED: $*"; failures=$((failures + 1)); }
check() { local what="$1"; shift; "$@" >"$work/out" 2>&1 || { fail "$what"; sed 's/^/    /' "$work/out"; }; }

prefix="$work/prefix"
if ! cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  fail "cmake --install"; cat "$work/install.log"; exit 1
fi
bin="$prefix/bin"

# Every program of the build, installed, with --version and --help (no display).
for p in "${programs[@]}"; do
  [ -x "$bin/$p" ] || { fail "$p not installed in bin/"; continue; }
  out="$("$bin/$p" --version 2>&1)" || fail "$p --version exits $?"
  [ "$out" = "$p $version" ] || fail "$p --version prints '$out', not '$p $version'"
  "$bin/$p" --help >"$work/help" 2>&1 || fail "$p --help exits $?"
  grep -q -- '--version' "$work/help" || fail "$p --help lists no options"
done
# The installed address tools of the driver folder run from there.
for tool in NetAddrTool SerialTool; do
  out="$("$prefix/lib/canteen/CY/$tool" --version 2>&1)" || fail "lib/canteen/CY/$tool --version exits $?: $out"
done

# Nothing installed finds its libraries in the build tree.
while IFS= read -r f; do
  if file -b "$f" | grep -q '^ELF'; then
    rp="$(readelf -d "$f" | sed -n 's/.*R\(UN\)\{0,1\}PATH.*\[\(.*\)\]/\2/p')"
    case "$rp" in *"$build"*) fail "${f#"$prefix"/} has the run path $rp" ;; esac
  fi
done < <(find "$prefix" -type f)

# The host's plug-ins: the installation's, loaded with their entry.
if "$bin/canteen-host" --list-plugins >"$work/plugins" 2>&1; then
  for p in "${plugins[@]}"; do
    grep -q " $p .* $prefix/lib/canteen/plugins/$p.so\$" "$work/plugins" ||
      fail "--list-plugins shows no $p from $prefix/lib/canteen/plugins"
  done
else
  fail "canteen-host --list-plugins"; cat "$work/plugins"
fi

# A new site from the installed template and drivers.
site="$work/site"
check "canteen-host --new-site" sh -c "printf 'first-admin-pw\nk3P9xq\n' | '$bin/canteen-host' --new-site '$site'"
for f in Config.ini canteen.db Language/Chinese.ini Rpt/CY CY/RK730.DLL CY/K960.DLL CY/NetAddrTool; do
  [ -e "$site/$f" ] || fail "the new site has no $f"
done

# A demo site (the new site's files, a demo database whose terminals answer
# on a loopback block of their own): one terminal gathered by the installed
# job through the installed drivers, then consolidated.
demo="$work/demo"
mkdir "$demo"
cp -r "$site/Config.ini" "$site/Language" "$site/Rpt" "$site/CY" "$demo/"
block="$("$bin/canteen-termsim" --pick-block)"
check "canteen-sql --init --demo" "$bin/canteen-sql" --db "$demo/canteen.db" --init --demo --network "$block" --months 1
"$bin/canteen-termsim" --site "$demo" --fill 10002:40:10002 --control 0 >"$work/termsim.log" 2>&1 &
sim_pid=$!
for _ in $(seq 1 100); do grep -q '^ready' "$work/termsim.log" && break; sleep 0.1; done
grep -q '^ready' "$work/termsim.log" || { fail "canteen-termsim not ready"; cat "$work/termsim.log"; }
count() { "$bin/canteen-sql" --db "$demo/canteen.db" -e "select count(*) from $1" 2>/dev/null | grep -E '^[0-9]+$' | tail -1; }
before="$(count cyBill)"
check "canteen-job gather" "$bin/canteen-job" --site "$demo" gather --jh 10002 --wait 0
check "canteen-job consolidate" "$bin/canteen-job" --site "$demo" consolidate
after="$(count cyBill)"
[ -n "$before" ] && [ -n "$after" ] && [ "$after" -eq $((before + 40)) ] ||
  fail "cyBill holds ${before:-?} rows before and ${after:-?} after gathering 40 records and consolidating"

# The .deb: programs, plug-ins, drivers, site template, desktop entry, icon,
# units and manual pages.
deb=
if (mkdir "$work/deb" && cd "$work/deb" && cpack -G DEB --config "$build/CPackConfig.cmake") >"$work/cpack.log" 2>&1; then
  deb="$(ls "$work"/deb/canteen_*.deb 2>/dev/null | head -1)"
  [ -n "$deb" ] || { fail "cpack made no .deb in $work/deb"; tail -20 "$work/cpack.log"; }
else
  fail "cpack -G DEB"; tail -20 "$work/cpack.log"
fi
if [ -n "$deb" ]; then
  dpkg-deb -c "$deb" | awk '{print $NF}' | sed 's|^\./||' >"$work/deb.list"
  expect=(usr/share/applications/canteen-host.desktop usr/share/icons/hicolor/scalable/apps/canteen-host.svg
          usr/share/canteen/site/Language/Chinese.ini usr/share/canteen/site/Language/English.ini
          usr/lib/canteen/CY/RK730.DLL usr/lib/canteen/CY/NetAddrTool usr/lib/canteen/libcanteen_core.so)
  for p in "${programs[@]}"; do expect+=("usr/bin/$p" "usr/share/man/man1/$p.1.gz"); done
  for p in "${plugins[@]}"; do expect+=("usr/lib/canteen/plugins/$p.so"); done
  for u in "${units[@]}"; do expect+=("usr/lib/systemd/system/$u"); done
  for f in "${expect[@]}"; do grep -qx "$f" "$work/deb.list" || fail "the .deb has no $f"; done
  grep -q '^usr/share/canteen/site/Rpt/CY/.' "$work/deb.list" || fail "the .deb has no report templates"
  depends="$(dpkg-deb -f "$deb" Depends)"
  for d in adduser libqt6widgets6 libsqlite3-0; do
    case "$depends" in *"$d"*) ;; *) fail "the .deb does not depend on $d: $depends" ;; esac
  done
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "the .deb's version is not $version"
  dpkg-deb -x "$deb" "$work/root"
  check "desktop-file-validate" desktop-file-validate "$work/root/usr/share/applications/canteen-host.desktop"
  # the packaged manual pages are those of the programs
  for p in "${programs[@]}"; do
    page="$(zcat "$work/root/usr/share/man/man1/$p.1.gz" 2>/dev/null)"
    grep -q "^\.TH ${p^^} .*\"$p $version\"" <<<"$page" || fail "the manual page of $p is not that of $p $version"
    grep -qF -- '\-\-help' <<<"$page" || fail "the manual page of $p lists no options"
  done
fi

if [ "$failures" -gt 0 ]; then
  echo "$failures failed"
  exit 1
fi
echo "installed in $prefix, the .deb $deb: every check passed"
