#!/usr/bin/env bash
# Creates the demo site in build/demo-site, starts the terminal simulator
# for its terminals (stopped again when the script ends) and opens the suite
# on it. On a machine without a display the three main windows are rendered
# to PNG files in the site instead, and the terminal window once more after
# each of gathering, time synchronisation and blacklist synchronisation,
# with its progress dialog.
set -euo pipefail

build="$1"
shift || true
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
site="$build/demo-site"
bin="$build/bin"
password="${CANTEEN_DEMO_PASSWORD:-demo}"
export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"

# The demo's terminals get a loopback block of their own (127.A.B.10-17), so
# that a demo and other runs on this machine (tests, another demo copy) never
# answer each other's gathers.
block="${CANTEEN_LOOPBACK_BLOCK:-$("$bin/canteen-termsim" --pick-block)}"
export CANTEEN_LOOPBACK_BLOCK="$block"

rm -rf "$site"
mkdir -p "$site"
cp -r "$here/site/." "$site/"
if [ -d "$build/sim/CY" ]; then
  mkdir -p "$site/CY"
  cp "$build/sim/CY/"* "$site/CY/"
fi
# The address tools of "修改IP/机号", for the simulated terminals.
if [ -x "$bin/canteen-addrtool" ]; then
  mkdir -p "$site/CY"
  cp "$bin/canteen-addrtool" "$site/CY/NetAddrTool"
  cp "$bin/canteen-addrtool" "$site/CY/SerialTool"
fi
# Drivers are loaded only from a CY folder and files nobody else may write.
[ -d "$site/CY" ] && chmod -R go-w "$site/CY"
cat > "$site/Config.ini" <<INI
[Config]
DB_type=1
Language=1
Skin_NO=01
debug=0

[cy_para]
FKJ_JH=65021
TCP=0
PRINT_TITLE=第一食堂 欢迎光临
PRINT_END=谢谢惠顾，请妥善保管餐卡
LastLogID=0

[app_para]
sbcsdm=2

[Database]
Connection=sqlite:canteen.db
INI

"$bin/canteen-sql" --db "$site/canteen.db" --init --demo --network "$block" --months 12
echo "$password" | "$bin/canteen-host" --site "$site" --set-password admin >/dev/null
echo "demo site: $site"
echo "database:  $site/canteen.db"
echo "operator:  admin (password: $password)"
echo "note:      the first password of a site without any is set freely; after that"
echo "           --set-password needs the operator's current password or an administrator's (--authorize)"

# The terminals of the demo site, played by the simulator until this script
# ends (the host exits, or the pictures are made). The consumption terminals
# hold a day's records to gather.
sim_log="$site/termsim.log"
fills=()
for jh in 10002 10003 10004 10005 10006; do fills+=(--fill "$jh:40:$jh"); done
"$bin/canteen-termsim" --site "$site" "${fills[@]}" --control 0 >"$sim_log" 2>&1 &
sim_pid=$!
stop_sim() { kill "$sim_pid" 2>/dev/null || true; wait "$sim_pid" 2>/dev/null || true; }
trap stop_sim EXIT
for _ in $(seq 1 100); do
  grep -q '^ready' "$sim_log" 2>/dev/null && break
  if ! kill -0 "$sim_pid" 2>/dev/null; then
    echo "terminal simulator did not start:" >&2
    cat "$sim_log" >&2
    exit 1
  fi
  sleep 0.1
done
grep -q '^ready' "$sim_log" || { echo "terminal simulator not ready" >&2; exit 1; }
sed -n 's/^control //p' "$sim_log" > "$site/CY/termsim.control"
echo "terminals: $block.10-$block.17, port 8090, played by the simulator until the host exits (log: $sim_log)"

open_cmd="$bin/canteen-host --site $site"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${CI:-}" != "true" ]; then
  # Not exec: the simulator is stopped when the host exits.
  $open_cmd
  exit $?
fi

# No display: render the three main windows instead.
status=0
for module in 702 732 733; do
  shot="$site/window-$module.png"
  if CANTEEN_PASSWORD="$password" QT_QPA_PLATFORM=offscreen \
      "$bin/canteen-host" --site "$site" --module "$module" --operator admin --screenshot "$shot" >/dev/null; then
    echo "window $module: $shot"
  else
    echo "window $module: not rendered" >&2
    status=1
  fi
done
# The terminal window after each terminal operation, with its progress dialog.
for op in btnGather btnTime btnBlack; do
  shot="$site/window-702-$op.png"
  if CANTEEN_PASSWORD="$password" QT_QPA_PLATFORM=offscreen \
      "$bin/canteen-host" --site "$site" --module 702 --operator admin --screenshot "$shot" --click "$op" >/dev/null; then
    echo "window 702 after $op: $shot, ${shot%.png}-frmWait.png"
  else
    echo "window 702 after $op: not rendered" >&2
    status=1
  fi
done
# TxnLedger with this month's detail of every person.
shot="$site/window-732-btCel.png"
if CANTEEN_PASSWORD="$password" QT_QPA_PLATFORM=offscreen \
    "$bin/canteen-host" --site "$site" --module 732 --operator admin --screenshot "$shot" --click btCel >/dev/null; then
  echo "window 732 after btCel: $shot"
else
  echo "window 732 after btCel: not rendered" >&2
  status=1
fi
# TillLedger with this month's detail by terminal and meal period, the
# results window, the early-lunch list and the transfer records.
for screens in till_screens transfer_screens; do
  if [ -x "$build/tests/$screens" ]; then
    QT_QPA_PLATFORM=offscreen "$build/tests/$screens" "$site" "$site/tillledger" 2>/dev/null | grep '\.png$' | sed 's/^/window 733: /' || status=1
  fi
done
echo "open the suite on a display with: $open_cmd"
exit $status
