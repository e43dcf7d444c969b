#!/usr/bin/env bash
# Builds the programs, creates the demo installation and runs the door in it
# for a local caller on node 1; afterwards shows what the door changed.
set -euo pipefail
cd "$(dirname "$0")"
source ./deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build --target fennick qvtool
demo="$PWD/build/demo"
rm -rf "$demo"
./build/tools/qvtool demo "$demo"
node="$demo/QVWORK/NODE1"
cp "$node/REZIVEZO.DAT" "$demo/REZIVEZO.before"
cp "$node/USERREC.BIN" "$demo/USERREC.before"

echo "== the demo installation's databases (qvtool isam check)"
./build/tools/qvtool isam check "$demo/ALLUSERS"
./build/tools/qvtool isam check "$demo/RURODOVU"

echo "== running fennick as the local caller on node 1"
set +e
fennick="$PWD/build/tools/fennick"
(cd "$node" && QVDRIVES="C=$demo" "$fennick")
rc=$?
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
