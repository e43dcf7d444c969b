#!/usr/bin/env bash
# `cmake --install` into a DESTDIR and the Debian package CPack builds: every
# file in its place, the installed programs run and find their data, the
# manual pages render without a warning, the bash completion completes, and
# the package depends on the libraries the programs link.
# Usage: install_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

root="$work/root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >"$work/install.log" || { cat "$work/install.log"; fail "cmake --install"; }
for f in usr/bin/fennick usr/bin/qvtool \
  usr/share/man/man1/fennick.1.gz usr/share/man/man1/qvtool.1.gz usr/share/man/man5/fennick-files.5.gz \
  usr/share/bash-completion/completions/qvtool \
  usr/share/fennick/demo/prompts/ENGLISH.TXT usr/share/fennick/demo/prompts/ENGLISH.RIP \
  usr/share/fennick/demo/NODELIST.001 usr/share/fennick/demo/COST.CFG usr/share/fennick/demo/NMAIL.BBS \
  usr/share/fennick/web/console.html usr/share/fennick/web/console.js usr/share/fennick/web/console.css \
  usr/share/fennick/web/vendor/xterm/xterm.js usr/share/fennick/web/vendor/xterm/xterm.css \
  usr/share/fennick/web/vendor/xterm/LICENSE \
  usr/share/doc/fennick/README.md usr/share/doc/fennick/examples/inetd/fennick.inetd \
  usr/share/doc/fennick/examples/systemd/fennick-telnet.socket \
  usr/share/doc/fennick/examples/systemd/fennick-telnet@.service; do
  [ -f "$root/$f" ] || fail "not installed: $f"
done
[ -x "$root/usr/bin/fennick" ] && [ -x "$root/usr/bin/qvtool" ] || fail "programs not executable"

# The installed programs, away from the build tree.
[ "$("$root/usr/bin/fennick" --version)" = "fennick 4.00" ] || fail "fennick --version"
[ "$("$root/usr/bin/qvtool" --version)" = "qvtool 4.00" ] || fail "qvtool --version"
"$root/usr/bin/qvtool" help node | grep -q "Usage: qvtool node" || fail "qvtool help node"
# qvtool demo takes the installed sources, and the installed door runs in it.
(cd "$work" && "$root/usr/bin/qvtool" demo "$work/demo" >/dev/null) || fail "the installed qvtool demo"
grep -q "Hello" "$work/demo/QVWORK/NODE1/REZIVEZO.DAT" || fail "demo message header"
"$root/usr/bin/qvtool" prompts check "$work/demo/QUORVEL.PRM" >/dev/null || fail "installed prompt set incomplete"
# The installed qvtool console --web serves the installed page and widget.
printf 'installtesttoken0123\n' >"$work/token"
"$root/usr/bin/qvtool" console --web 127.0.0.1:0 --dir "$work/demo/QVWORK" --token-file "$work/token" \
  >"$work/web.out" 2>&1 &
web_pid=$!
python3 - "$work/web.out" "$root/usr/share/fennick/web/vendor/xterm/xterm.js" <<'PY' || { kill $web_pid; fail "the installed web console"; }
import sys, time, urllib.request, urllib.error
for _ in range(100):
    line = open(sys.argv[1]).read()
    if "token=" in line:
        break
    time.sleep(0.1)
url = line.split()[-1]
base = url.split("/?")[0]
assert url.endswith("?token=installtesttoken0123"), line
assert urllib.request.urlopen(base + "/xterm.js?token=installtesttoken0123").read() == open(sys.argv[2], "rb").read()
try:
    urllib.request.urlopen(base + "/")
    sys.exit("served without the token")
except urllib.error.HTTPError as e:
    assert e.code == 401, e.code
PY
kill $web_pid
wait $web_pid 2>/dev/null || true

# Manual pages: whole, and without a formatting warning.
for page in man1/fennick.1 man1/qvtool.1 man5/fennick-files.5; do
  gzip -dc "$root/usr/share/man/$page.gz" >"$work/page"
  warnings=$(groff -man -ww -z "$work/page" 2>&1)
  [ -z "$warnings" ] || fail "$page: $warnings"
  rendered=$(MANWIDTH=80 man -l "$work/page" 2>/dev/null | col -b)
  grep -q "^NAME" <<<"$rendered" || fail "$page does not render"
  grep -q "SEE ALSO" <<<"$rendered" || fail "$page has no SEE ALSO"
done

# The bash completion, as bash calls it.
complete_words() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qvtool; echo "${COMPREPLY[*]}"' \
    _ "$root/usr/share/bash-completion/completions/qvtool" "$@"
}
[ "$(complete_words qvtool no)" = "nodelist node" ] || fail "completion of a command: $(complete_words qvtool no)"
[ "$(complete_words qvtool node 3 lo)" = "login logout" ] || fail "completion of node's commands"
[ "$(complete_words qvtool rec dump m)" = "modem msghdr" ] || fail "completion of record types"
[ "$(complete_words qvtool node 3 set TimeO)" = "TimeOff= TimeOff.D= TimeOff.T=" ] || fail "completion of node fields"
[ "$(complete_words qvtool console --t)" = "--token-file" ] || fail "completion of console's options"

# The Debian package: the same files, the libraries as dependencies (the C++
# run-time is linked into both programs, except in a sanitizer build).
cpack -G DEB -B "$work/pkg" --config "$build/CPackConfig.cmake" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pkg/fennick_*.deb)
depends=$(dpkg-deb -f "$deb" Depends)
for lib in libc6 libncursesw6 libtelnet2; do
  grep -q "$lib" <<<"$depends" || fail "the package does not depend on $lib: $depends"
done
description=$(dpkg-deb -f "$deb" Description)
grep -q ";" <<<"$description" && fail "the package description is broken up: $description"
listing=$(dpkg-deb -c "$deb")
grep -q "\./usr/bin/fennick$" <<<"$listing" || fail "package lacks fennick"
grep -q "\./usr/share/man/man5/fennick-files.5.gz$" <<<"$listing" || fail "package lacks fennick-files(5)"
dpkg-deb -x "$deb" "$work/unpacked"
[ "$("$work/unpacked/usr/bin/fennick" --version)" = "fennick 4.00" ] || fail "packaged fennick"
echo "installed, packaged and run: all in place"
