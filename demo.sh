#!/usr/bin/env bash
# Builds the programs, creates the demo installation and runs the door in it
# for a local caller on node 1; afterwards shows what the door changed.
#   ./demo.sh                 the local caller on this terminal
#   ./demo.sh --telnet PORT   serve the demo on TCP port PORT: every telnet
#                             caller gets a node of its own (2 to 9)
set -euo pipefail
cd "$(dirname "$0")"
telnet_port=
case "${1:-}" in
  --telnet)
    [ -n "${2:-}" ] || { echo "usage: ./demo.sh [--telnet PORT]" >&2; exit 2; }
    telnet_port=$2 ;;
  "") ;;
  -h|--help) sed -n '2,6s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: ./demo.sh [--telnet PORT]" >&2; exit 2 ;;
esac
source ./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target fennick qvtool
demo="$PWD/build/demo"
rm -rf "$demo"
./build/tools/qvtool demo "$demo"
node="$demo/QVWORK/NODE1"
export QVDRIVES="C=$demo"

if [ -n "$telnet_port" ]; then
  echo "== serving the demo: telnet localhost $telnet_port (Ctrl-C stops)"
  exec ./build/tools/qvtool serve "$telnet_port" --home "$demo" --nodes 2-9 --copy "$demo/NMAIL.BBS"
fi

cp "$node/REZIVEZO.DAT" "$demo/REZIVEZO.before"
cp "$node/USERREC.BIN" "$demo/USERREC.before"

echo "== the demo installation's databases (qvtool isam check)"
./build/tools/qvtool isam check "$demo/ALLUSERS"
./build/tools/qvtool isam check "$demo/RURODOVU"

# Without a terminal (CI, a pipe) the same session runs on a detached tmux
# terminal and a scripted caller types: the nets of zone 1, net 100, its
# nodes, then the address 1:100/1. Every step waits for the screen it needs.
tmux_demo() { tmux -S "$term_dir/tmux.sock" -f /dev/null "$@"; }
screen_now() { tmux_demo capture-pane -p -t demo 2>/dev/null | sed -e 's/ *$//' -e '/^$/N;/^\n$/D'; }
wait_screen() {
  local deadline=$((SECONDS + 30))
  until screen_now | grep -qF -- "$1"; do
    if [ $SECONDS -ge $deadline ]; then
      echo "the door never showed \"$1\"; its screen:"
      screen_now
      return 1
    fi
    sleep 0.1
  done
}
scripted_session() {
  local status="$term_dir/fennick.status" cmd deadline
  printf -v cmd 'cd %q && QVDRIVES=%q %q; echo $? >%q' "$node" "C=$demo" "$fennick" "$status"
  tmux_demo new-session -d -s demo -x 80 -y 25 "$cmd" || return 1
  wait_screen "Enter sends:" &&
    tmux_demo send-keys -t demo R Enter && wait_screen "Net number (Enter keeps the current net):" &&
    tmux_demo send-keys -t demo 100 Enter && wait_screen "Net  : 100" &&
    tmux_demo send-keys -t demo N Enter && wait_screen "Node, or node.point" &&
    tmux_demo send-keys -t demo Enter && wait_screen "Node : 0" &&
    tmux_demo send-keys -t demo -l 1:100/1 && wait_screen "sends: 1:100/" || {
      tmux_demo kill-server 2>/dev/null
      return 1
    }
  echo "-- the caller's last screen, before the final Enter:"
  screen_now
  echo "--"
  tmux_demo send-keys -t demo Enter
  deadline=$((SECONDS + 60))
  until [ -s "$status" ] || [ $SECONDS -ge $deadline ]; do sleep 0.1; done
  tmux_demo kill-server 2>/dev/null
  [ -s "$status" ] || { echo "the door did not end"; return 1; }
  return "$(cat "$status")"
}

# The BBS logs the caller in on the node when the visit starts: the caller's
# time runs from now, however long ago the demo was built.
echo "== logging the caller in on node 1 (qvtool node 1 login)"
./build/tools/qvtool node 1 login --home "$demo" --minutes 45

echo "== running fennick as the local caller on node 1"
set +e
fennick="$PWD/build/tools/fennick"
if [ -t 0 ]; then
  (cd "$node" && QVDRIVES="C=$demo" "$fennick")
else
  echo "(no terminal here: the session runs on a detached tmux terminal with a scripted caller)"
  term_dir=$(mktemp -d)
  scripted_session
fi
rc=$?
[ -z "${term_dir:-}" ] || rm -rf "$term_dir"
set -e
echo "fennick ended with exit code $rc"

echo "== what changed"
field() { ./build/tools/qvtool rec dump "$1" "$2" | python3 -c "import json,sys; r=json.load(sys.stdin)[0]; print($3)"; }
if [ -f "$node/REZIVEZO.DAT" ]; then
  echo "REZIVEZO.DAT FidoTo:   $(field msghdr "$node/REZIVEZO.DAT" "r['FidoTo']")"
  echo "REZIVEZO.DAT FidoFrom: $(field msghdr "$node/REZIVEZO.DAT" "r['FidoFrom']")"
else
  echo "REZIVEZO.DAT is gone: the message was cancelled"
fi
echo "NetMailBalance before: $(field user "$demo/USERREC.before" "r['NetMailBalance']")"
echo "NetMailBalance after:  $(field user "$node/USERREC.BIN" "r['NetMailBalance']")"
echo "SYSINFO.DAT line 6:    $(sed -n 6p "$node/SYSINFO.DAT" | tr -d '\r')"
