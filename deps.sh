#!/usr/bin/env bash
# Installs the Debian packages that are missing, when any are. Sourced by
# demo.sh (what building and running the programs needs) and by test.sh
# (that, and what the tests, the fuzz replay and the benchmarks need):
#   source ./deps.sh        # build and run
#   source ./deps.sh test   # build, run and test
qv_packages=(cmake ninja-build g++ pkg-config nlohmann-json3-dev libcli11-dev libncurses-dev libtelnet-dev libboost-dev tmux python3)
if [ "${1:-}" = test ]; then
  qv_packages+=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev telnet systemd
    man-db groff-base bsdextrautils dpkg-dev file
    libsqlite3-dev liblmdb-dev libdb-dev crashmail chromium chromium-driver)
fi
qv_missing=()
for p in "${qv_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || qv_missing+=("$p")
done
if [ ${#qv_missing[@]} -gt 0 ]; then
  echo "installing: ${qv_missing[*]}"
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${qv_missing[@]}" >/dev/null
fi
