#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need,
# when any of them is missing. Sourced by test.sh and demo.sh.
qv_packages=(cmake ninja-build g++ clang libclang-rt-14-dev pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev libncurses-dev
  libvterm-dev libtelnet-dev libsqlite3-dev liblmdb-dev libdb-dev tmux python3)
qv_missing=()
for p in "${qv_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || qv_missing+=("$p")
done
if [ ${#qv_missing[@]} -gt 0 ]; then
  echo "installing: ${qv_missing[*]}"
  SUDO=; [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq && DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq "${qv_missing[@]}" >/dev/null
fi
