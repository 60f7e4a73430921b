#!/usr/bin/env bash
# ./build.sh test            install, build the sanitized test tree, run every test
# ./build.sh example         install, build the optimised tree, run the example
# ./build.sh bench [regex]   install, build the optimised tree, run the benchmarks
# ./build.sh fuzz [seconds]  install, build the fuzzers with clang, run each
set -euo pipefail
cd "$(dirname "$0")"

PACKAGES=(
  g++ cmake ninja-build pkg-config
  libboost-dev libboost-system-dev libboost-thread-dev libboost-date-time-dev libboost-locale-dev
  zlib1g-dev libisal-dev qtbase5-dev libtinyxml-dev
  python3 python3-dev python3-numpy python3-pytest
  libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev
  clang libclang-rt-14-dev locales strace
  iproute2 util-linux  # network namespaces for the tests on the fixed port
)
JOBS=${ZARN_JOBS:-$(nproc)}

install_packages() {
  local missing=()
  for p in "${PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing: ${missing[*]}"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y --no-install-recommends "${missing[@]}"
}

configure() {  # configure DIR [cmake options...]
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$JOBS"
}

release_tree() {
  configure build/release -DCMAKE_BUILD_TYPE=Release "$@"
}

cmd=${1:-test}
if [ "$cmd" = bench ]; then
  PACKAGES+=(python3-h5py python3-tifffile)  # baselines of the Python benchmarks
fi
install_packages
case "$cmd" in
  test)
    configure build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DZARN_SANITIZE=ON -DZARN_TESTS=ON
    # Leak checking stays on; a sanitizer report fails its test.
    ctest --test-dir build/test -j "$JOBS" --output-on-failure
    ;;
  example)
    release_tree
    build/release/examples/zarn_example
    PYTHONPATH=build/release/python /usr/bin/python3 examples/korpy_example.py
    ;;
  bench)
    filter=${2:-.}
    release_tree -DZARN_BENCHMARKS=ON
    for bin in build/release/benchmarks/bench_*; do
      name=$(basename "$bin"); name=${name#bench_}
      echo "$name" | grep -Eq "$filter" || continue
      script=$(ls benchmarks/*/"$name".py 2>/dev/null | head -n1 || true)
      if [ -n "$script" ]; then
        /usr/bin/python3 "$script" "$bin"
      else
        "$bin"
      fi
    done
    # The binding's benchmarks are Python scripts over the built module.
    for script in benchmarks/binding/*.py; do
      [ -e "$script" ] || continue
      basename "$script" .py | grep -Eq "$filter" || continue
      PYTHONPATH=build/release/python /usr/bin/python3 "$script" build/release
    done
    ;;
  fuzz)
    seconds=${2:-60}
    configure build/fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" \
      -DCMAKE_CXX_COMPILER=clang++ -DZARN_FUZZ=ON -DZARN_EXAMPLES=OFF
    mkdir -p build/fuzz/work build/fuzz/artifacts
    for bin in build/fuzz/fuzz/fuzz_*; do
      name=$(basename "$bin"); name=${name#fuzz_}
      corpus=$(ls -d fuzz/*/corpus/"$name" | head -n1)
      work=build/fuzz/work/$name
      mkdir -p "$work"
      echo "== fuzzing $name for ${seconds}s"
      # New inputs go to the work folder; the stored corpus is only read.
      "$bin" "$work" "$corpus" -max_total_time="$seconds" \
        -artifact_prefix=build/fuzz/artifacts/"$name"- -print_final_stats=1
    done
    ;;
  *)
    echo "usage: $0 test | example | bench [regex] | fuzz [seconds]" >&2
    exit 2
    ;;
esac
