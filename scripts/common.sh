# Shared by the scripts: the build folder and the configure/build step.
top=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${KELMO_BUILD_DIR:-$top/build}

kelmo_build() {
  if [[ ! -f "$build/build.ninja" ]]; then
    cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
  fi
  cmake --build "$build" -j2 "$@"
}

# Qt WebEngine refuses its sandbox as root; only our scripts turn it off.
if [[ $(id -u) -eq 0 ]]; then
  export QTWEBENGINE_DISABLE_SANDBOX=1
fi
