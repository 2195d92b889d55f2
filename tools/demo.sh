#!/usr/bin/env bash
# Creates the demo site in build/demo-site and opens the suite on it. On a
# machine without a display the three main windows are rendered to PNG
# files in the site instead.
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

"$bin/canteen-sql" --db "$site/canteen.db" --init --demo --network "$block"
echo "$password" | "$bin/canteen-host" --site "$site" --set-password admin >/dev/null
echo "demo site: $site"
echo "database:  $site/canteen.db"
echo "operator:  admin (password: $password)"
echo "terminals: $block.10-$block.17, port 8090; play them with: $bin/canteen-termsim --site $site"
echo "note:      the first password of a site without any is set freely; after that"
echo "           --set-password needs the operator's current password or an administrator's (--authorize)"

open_cmd="$bin/canteen-host --site $site"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ "${CI:-}" != "true" ]; then
  exec $open_cmd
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
echo "open the suite on a display with: $open_cmd"
exit $status
