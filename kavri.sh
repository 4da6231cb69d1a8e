#!/bin/sh
# Sets up, builds, runs and tests KAVRI on a Debian or Ubuntu machine.
#   ./kavri.sh run [ARGS...]     install what is missing, build, start the program
#   ./kavri.sh test              install what is missing, build, run every test
#   ./kavri.sh test --sanitize   the same, built with AddressSanitizer and UBSan
#   ./kavri.sh build             install what is missing and build only
#   ./kavri.sh bench             build and run the benchmarks (see docs/PERFORMANCE.md)
#   ./kavri.sh fuzz [SECONDS] [--parallel=N]
#                                build the fuzz targets with clang and run each for SECONDS
#                                (default 60), N of them at once (see docs/FUZZING.md)
#   ./kavri.sh check             clang-format and clang-tidy over the program's code
#   ./kavri.sh package           build the Debian package build-package/kavri_VERSION_ARCH.deb
#   ./kavri.sh packages          print the package names this machine's distribution gets
# Debian 12 and Ubuntu 22.04 and 24.04 are supported (docs/COMMAND_LINE.md, "Platforms").
set -eu

here=$(cd "$(dirname "$0")" && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Debian packages the build, the program and its tests need.
build_packages="g++ cmake ninja-build pkg-config libncurses-dev libserialport-dev libz80ex-dev"
test_packages="libgtest-dev libgmock-dev tmux binutils-z80 pasmo z80asm locales"
# The peers the benchmarks measure against (GNU as and ld in binutils-z80, vim) and valgrind,
# which counts their instructions.
bench_packages="libbenchmark-dev binutils-z80 pasmo z80asm z80dasm valgrind vim"
# clang and its runtimes (libFuzzer, AddressSanitizer, UBSan).
fuzz_packages="clang libclang-rt-dev"
check_packages="clang-format clang-tidy"
# The manual page (scdoc), the package's dependencies (dpkg-shlibdeps from dpkg-dev, which needs
# file) and its check.
package_packages="scdoc dpkg-dev file"

# Package names that differ between the supported distributions, chosen by /etc/os-release
# (KAVRI_OS_RELEASE names another file, to see what another distribution gets).
os_release=${KAVRI_OS_RELEASE:-/etc/os-release}
# shellcheck disable=SC1090
distro=$(. "$os_release" 2>/dev/null && echo "${ID:-}-${VERSION_ID:-}") || distro=unknown
case "$distro" in
  debian-12) ;;
  ubuntu-22.04)
    # No libclang-rt-dev there: clang 14's sanitizer and fuzzer runtimes are in
    # libclang-common-14-dev.
    fuzz_packages="clang libclang-common-14-dev"
    ;;
  ubuntu-24.04)
    # clang is clang 18 there; its runtimes are libclang-rt-18-dev.
    fuzz_packages="clang libclang-rt-18-dev"
    ;;
  *)
    echo "kavri.sh: $distro is not a supported distribution (Debian 12, Ubuntu 22.04, 24.04);" \
      "using Debian 12's package names" >&2
    ;;
esac

# The program's own C++ sources: what the format and tidy checks look at.
code_dirs="platform base config ui dialogs source editor symbols asm import link board debug shell fuzz bench tests"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

ensure_packages() {
  missing=""
  for p in "$@"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing="$missing $p"
    fi
  done
  if [ -n "$missing" ]; then
    echo "kavri.sh: installing$missing" >&2
    as_root env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    # A name the package lists do not hold would fail the install without saying which.
    unknown=""
    for p in $missing; do
      if ! apt-cache show "$p" >/dev/null 2>&1; then unknown="$unknown $p"; fi
    done
    if [ -n "$unknown" ]; then
      echo "kavri.sh: the package lists hold no$unknown (on Ubuntu these are in the universe" \
        "component: sudo add-apt-repository universe)" >&2
      exit 1
    fi
    # shellcheck disable=SC2086
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >&2
  fi
}

configure_and_build() {
  dir=$1
  shift
  cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKAVRI_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}

cmd=${1:-run}
[ $# -gt 0 ] && shift
case "$cmd" in
  run)
    ensure_packages $build_packages
    configure_and_build "$here/build" -DKAVRI_BUILD_TESTS=OFF -DKAVRI_BUILD_BENCHMARKS=OFF
    exec "$here/build/shell/kavri" "$@"
    ;;
  build)
    ensure_packages $build_packages
    configure_and_build "$here/build" -DKAVRI_BUILD_TESTS=OFF -DKAVRI_BUILD_BENCHMARKS=OFF
    ;;
  test)
    ensure_packages $build_packages $test_packages
    # The time limit of a test that has none of its own: the longest tests/CMakeLists.txt gives
    # (every discovered test has its own there); the sanitizers make the program slower.
    if [ "${1:-}" = "--sanitize" ]; then
      dir="$here/build-sanitize"
      timeout=540
      configure_and_build "$dir" -DKAVRI_SANITIZE=ON -DKAVRI_BUILD_BENCHMARKS=OFF
      export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
      export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    else
      dir="$here/build-test"
      timeout=180
      configure_and_build "$dir" -DKAVRI_BUILD_BENCHMARKS=OFF
    fi
    cd "$dir" && ctest --output-on-failure --timeout "$timeout" -j "$jobs"
    ;;
  bench)
    ensure_packages $build_packages $test_packages $bench_packages
    # The program as the package builds it (the C++ runtime and curses linked in).
    configure_and_build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DKAVRI_BUILD_TESTS=OFF \
      -DKAVRI_STATIC_LIBSTDCXX=ON
    sh "$here/bench/run.sh" "$here/build-bench"
    ;;
  fuzz)
    seconds=60
    options=""
    for a in "$@"; do
      case "$a" in
        --parallel=*) options="$options $a" ;;
        '' | *[!0-9]*)
          echo "usage: $0 fuzz [SECONDS] [--parallel=N]" >&2
          exit 2
          ;;
        *) seconds=$a ;;
      esac
    done
    ensure_packages $build_packages $fuzz_packages
    configure_and_build "$here/build-fuzz" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
      -DKAVRI_FUZZ=ON -DKAVRI_BUILD_TESTS=OFF -DKAVRI_BUILD_BENCHMARKS=OFF
    # shellcheck disable=SC2086
    sh "$here/fuzz/run.sh" "$here/build-fuzz" "$seconds" $options
    ;;
  check)
    ensure_packages $build_packages $test_packages $bench_packages $check_packages
    cd "$here"
    # shellcheck disable=SC2086
    files=$(git ls-files -- $(for d in $code_dirs; do printf '%s/*.cpp %s/*.h ' "$d" "$d"; done))
    echo "kavri.sh: clang-format" >&2
    # shellcheck disable=SC2086
    clang-format --dry-run --Werror $files
    dir="$here/build-test"
    configure_and_build "$dir" -DKAVRI_BUILD_BENCHMARKS=OFF
    echo "kavri.sh: clang-tidy" >&2
    # Every translation unit of the program and its tests, as the test build compiles them (clang
    # does not know some of the GCC warning options, and its -Wconversion takes in
    # -Wsign-conversion, which GCC's leaves out: off, as in a clang build).
    run-clang-tidy -p "$dir" -j "$jobs" -quiet -extra-arg=-Wno-unknown-warning-option \
      -extra-arg=-Wno-sign-conversion "^$here/($(echo $code_dirs | tr ' ' '|'))/" >"$dir/tidy.log" 2>&1 ||
      { grep -E "(error|warning):" "$dir/tidy.log" | sort -u >&2; echo "kavri.sh: clang-tidy found problems" >&2; exit 1; }
    # The optimised build of the program and the benchmarks: -O3 finds warnings -O2 does not.
    echo "kavri.sh: Release build" >&2
    configure_and_build "$here/build-bench" -DCMAKE_BUILD_TYPE=Release -DKAVRI_BUILD_TESTS=OFF
    echo "kavri.sh: format, tidy and Release build clean" >&2
    ;;
  package)
    ensure_packages $build_packages $package_packages
    dir="$here/build-package"
    rm -f "$dir"/kavri_*.deb
    # The C++ runtime and curses are linked into the program: it starts without resolving their
    # symbols (docs/DECISIONS.md, "The C++ runtime of the release build", "The libraries of the
    # release build").
    cmake -S "$here" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr \
      -DKAVRI_WERROR=ON -DKAVRI_BUILD_TESTS=OFF -DKAVRI_BUILD_BENCHMARKS=OFF \
      -DKAVRI_STATIC_LIBSTDCXX=ON >/dev/null
    cmake --build "$dir" -j "$jobs"
    (cd "$dir" && cpack -G DEB >/dev/null)
    sh "$here/packaging/check_deb.sh" "$dir"/kavri_*.deb
    echo "kavri.sh: built $(ls "$dir"/kavri_*.deb); install it with: sudo apt install $(ls "$dir"/kavri_*.deb)" >&2
    ;;
  packages)
    echo "build: $build_packages"
    echo "test: $test_packages"
    echo "bench: $bench_packages"
    echo "fuzz: $fuzz_packages"
    echo "check: $check_packages"
    echo "package: $package_packages"
    ;;
  *)
    echo "usage: $0 run|test [--sanitize]|build|bench|check|fuzz [SECONDS] [--parallel=N]|package|packages" >&2
    exit 2
    ;;
esac
