# Shared by the scripts: the build folder and the configure/build step.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KELMO_BUILD_DIR:-$top/build}

# Whether a build folder still needs configuring as a test build: the test,
# demo and benchmark builds trust the repository's update test key (never a
# package: scripts/package names a real key).
kelmo_unconfigured() { # folder
  [[ ! -f "$1/build.ninja" ]] || ! grep -q '^KELMO_TRUST_TEST_KEY:BOOL=ON' "$1/CMakeCache.txt" 2>/dev/null
}

kelmo_build() {
  if kelmo_unconfigured "$build"; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELMO_TRUST_TEST_KEY=ON >/dev/null
  fi
  cmake --build "$build" -j2 "$@"
}

# Qt WebEngine refuses its sandbox as root; only our scripts turn it off.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
