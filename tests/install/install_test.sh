#!/usr/bin/env bash
# Checks of the installed tree, run by CTest (tests/install/CMakeLists.txt); one job per call:
#   install_test.sh stage BUILD_DIR TREE      install BUILD_DIR into TREE/first, move to TREE/moved
#   install_test.sh remove TREE               remove what stage made
#   install_test.sh layout TREE BINDIR LIBDIR INCLUDEDIR MANDIR   the moved tree holds what it
#                                                           should
#   install_test.sh find_package TREE CONSUMER_DIR         consumer built with find_package
#   install_test.sh pkg_config TREE LIBDIR CONSUMER_DIR    consumer built with pkg-config's flags
#   install_test.sh suite_package TREE CONSUMER_DIR        a suite run by CTest in a consumer of
#                                                           find_package(conctest)
#   install_test.sh add_subdirectory SOURCE_DIR CONSUMER_DIR  consumer adding the source tree
# The consumers are built with $CMAKE (and listed with $CTEST), $CXX, $CXXFLAGS and $LDFLAGS, in
# a scratch directory that is removed on exit. Each job prints what failed and exits 1.
set -euo pipefail
CMAKE=${CMAKE:-cmake}
CTEST=${CTEST:-ctest}
CXX=${CXX:-c++}

fail() {
  echo "install_test: $*" >&2
  exit 1
}

make_scratch() {
  scratch=$(mktemp -d "${TMPDIR:-/tmp}/dbclient_install.XXXXXX")
  trap 'rm -rf "$scratch"' EXIT
}

# The consumer program, run on a socket path that does not exist.
run_consumer() {
  "$1" "$scratch/missing.sock" || fail "the consumer built with $2 did not pass"
}

# Installing at one prefix and moving the tree afterwards: anything that recorded the prefix it
# was installed at breaks, and the configured prefix plays no part.
stage() {
  local build=$1 tree=$2
  rm -rf "$tree"
  mkdir -p "$tree"
  "$CMAKE" --install "$build" --prefix "$tree/first" >/dev/null || fail "cmake --install failed"
  mv "$tree/first" "$tree/moved"
}

layout() {
  local root=$1/moved bindir=$2 libdir=$3 includedir=$4 mandir=$5
  local path
  for path in "$bindir/datagen" "$bindir/conctest" "$bindir/refserver" "$bindir/conctest-isolation" \
              "$bindir/tpcc" "$bindir/dbclient"; do
    [[ -f $root/$path && -x $root/$path ]] || fail "no program $path"
  done
  for path in "$libdir/libdbclient.a" "$includedir/dbclient/dbclient.h" \
    "$libdir/cmake/dbclient/dbclientConfig.cmake" \
    "$libdir/cmake/dbclient/dbclientConfigVersion.cmake" "$libdir/pkgconfig/dbclient.pc" \
    "$libdir/cmake/conctest/conctestConfig.cmake" \
    "$libdir/cmake/conctest/conctestConfigVersion.cmake" \
    "$libdir/cmake/conctest/conctest_suite.cmake"; do
    [[ -f $root/$path ]] || fail "no file $path"
  done
  # Only the client library, its metadata and the programs' CMake package go to the library and
  # header directories; test support code goes nowhere.
  local stray
  stray=$(cd "$root" && find "$libdir" "$includedir" -type f \
    ! -path "$libdir/libdbclient.a" ! -path "$libdir/cmake/dbclient/*" \
    ! -path "$libdir/cmake/conctest/*" \
    ! -path "$libdir/pkgconfig/dbclient.pc" ! -path "$includedir/dbclient/dbclient.h")
  [[ -z $stray ]] || fail "unexpected files installed: $stray"
  # An installed program runs from the moved tree: conctest without operands says what it needs.
  local message
  message=$("$root/$bindir/conctest" 2>&1) && fail "conctest without operands exited 0"
  [[ $message == "Test_case and outfile_path needed." ]] ||
    fail "installed conctest printed '$message'"
  # The anomaly catalogue, found by the installed conctest-isolation beside its bin directory.
  local count
  count=$(find "$root/share/conctest/anomalies" -name '*.spec' | wc -l)
  [[ $count == 14 ]] || fail "share/conctest/anomalies holds $count case files, not 14"
  message=$("$root/$bindir/conctest-isolation" -v -s "$root/missing.sock" 2>/dev/null | head -1) || true
  [[ $message == "catalogue: $root/$bindir/../share/conctest/anomalies" ]] ||
    fail "installed conctest-isolation printed '$message'"
  message=$("$root/$bindir/tpcc" --version 2>&1) || fail "installed tpcc --version failed"
  [[ $message == "tpcc "* ]] || fail "installed tpcc --version printed '$message'"
  # The dbclient program, beside the library of the same name, says what it needs.
  message=$("$root/$bindir/dbclient" 2>&1) && fail "dbclient without scripts exited 0"
  [[ $message == "dbclient: no script to play (see dbclient --help)" ]] ||
    fail "installed dbclient printed '$message'"
  # A manual page per program, titled with the installed program's name and version, with its
  # examples.
  local program title
  for program in datagen dbclient conctest conctest-suite conctest-isolation conctest-explore \
                 conctest-stress conctest-crash refserver tpcc; do
    path=$mandir/man1/$program.1
    [[ -f $root/$path ]] || fail "no manual page $path"
    message=$("$root/$bindir/$program" --version) || fail "installed $program --version failed"
    title=$(head -n 1 "$root/$path")
    [[ $title == ".TH \"${program^^}\" \"1\" \"\" \"$message\" "* ]] ||
      fail "$path starts with '$title'"
    grep -q "^\.SH SYNOPSIS$" "$root/$path" || fail "$path has no SYNOPSIS"
    grep -q "^\.SH EXAMPLES$" "$root/$path" || fail "$path has no EXAMPLES"
  done
}

find_package_consumer() {
  local tree=$1/moved consumer=$2
  make_scratch
  "$CMAKE" -S "$consumer" -B "$scratch/build" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_PREFIX_PATH="$tree" >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "find_package consumer: configure failed"; }
  grep -q "^dbclient_DIR:PATH=$tree/" "$scratch/build/CMakeCache.txt" ||
    fail "find_package found a dbclient package outside $tree"
  "$CMAKE" --build "$scratch/build" >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; fail "find_package consumer: build failed"; }
  run_consumer "$scratch/build/consumer" find_package
}

# The consumer's suite runs through CTest on the moved tree's conctest-suite and refserver.
suite_package_consumer() {
  local tree=$1/moved consumer=$2
  make_scratch
  "$CMAKE" -S "$consumer" -B "$scratch/build" -DCMAKE_PREFIX_PATH="$tree" \
    >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "suite consumer: configure failed"; }
  grep -q "^conctest_DIR:PATH=$tree/" "$scratch/build/CMakeCache.txt" ||
    fail "find_package found a conctest package outside $tree"
  local listed
  listed=$(cd "$scratch/build" && "$CTEST" -N -V) || fail "ctest -N failed in the suite consumer"
  grep -q "Test command: $tree/.*/conctest-suite" <<<"$listed" ||
    { echo "$listed"; fail "the suite does not run the installed conctest-suite"; }
  grep -q -- "\"--server\" \"$tree/.*/refserver -s {socket}\"" <<<"$listed" ||
    { echo "$listed"; fail "the suite's server is not the installed refserver"; }
  (cd "$scratch/build" && "$CTEST" -V -R '^consumer_suite$') >"$scratch/ctest.log" 2>&1 ||
    { cat "$scratch/ctest.log"; fail "suite consumer: the suite failed"; }
  grep -q "ok read_own_write (" "$scratch/ctest.log" &&
    grep -q "^100% tests passed, 0 tests failed out of 1$" "$scratch/ctest.log" ||
    { cat "$scratch/ctest.log"; fail "suite consumer: the case did not run and pass"; }
  # EACH_CASE: a test per case, named SUITE/CASE; JUDGE: each is run with --judge.
  local judged
  judged=$(grep -E "^ *Test +#[0-9]+: judged_cases/" <<<"$listed" | sed 's/.*: //' | paste -sd' ')
  [[ $judged == "judged_cases/read_own_write judged_cases/wrong_expected" ]] ||
    { echo "$listed"; fail "EACH_CASE gave the tests '$judged'"; }
  grep -q -- "\"-w\" \"250\" \"--judge\" \"$consumer/judged/read_own_write.case\"" <<<"$listed" ||
    { echo "$listed"; fail "the judged case does not run one case with --judge"; }
  # The case with a wrong expected reply fails alone; the other passes, judged serializable.
  if (cd "$scratch/build" && "$CTEST" -V -R '^judged_cases/') >"$scratch/judged.log" 2>&1; then
    cat "$scratch/judged.log"
    fail "suite consumer: the case with a wrong expected reply passed"
  fi
  grep -q "^50% tests passed, 1 tests failed out of 2$" "$scratch/judged.log" &&
    grep -Eq "^[[:space:]]+[0-9]+ - judged_cases/wrong_expected \(Failed\)$" "$scratch/judged.log" &&
    grep -q "^[0-9]*: ok .*/read_own_write (" "$scratch/judged.log" &&
    grep -q "^[0-9]*: FAIL .*/wrong_expected (" "$scratch/judged.log" ||
    { cat "$scratch/judged.log"; fail "suite consumer: not the one case failing alone"; }
  # Options that do not go together stop the configure with one message.
  local refused options message
  for refused in "JUDGE|JUDGE needs WAIT_MS" "EACH_CASE JUNIT x.xml|JUNIT and EACH_CASE exclude"; do
    options=${refused%%|*} message=${refused#*|}
    mkdir -p "$scratch/refused"
    cat >"$scratch/refused/CMakeLists.txt" <<REFUSED
cmake_minimum_required(VERSION 3.20)
project(refused NONE)
enable_testing()
find_package(conctest 1.0 CONFIG REQUIRED)
add_conctest_suite(s $consumer/cases "\$<TARGET_FILE:conctest::refserver> -s {socket}" $options)
REFUSED
    if "$CMAKE" -S "$scratch/refused" -B "$scratch/refused/build" -DCMAKE_PREFIX_PATH="$tree" \
      >"$scratch/refused.log" 2>&1; then
      fail "add_conctest_suite took $options"
    fi
    grep -q "$message" "$scratch/refused.log" ||
      { cat "$scratch/refused.log"; fail "add_conctest_suite said something else for $options"; }
    rm -rf "$scratch/refused"
  done
}

pkg_config_consumer() {
  local tree=$1/moved libdir=$2 consumer=$3
  command -v pkg-config >/dev/null || fail "pkg-config is not installed"
  make_scratch
  local flags
  flags=$(PKG_CONFIG_PATH=$tree/$libdir/pkgconfig pkg-config --cflags --libs dbclient) ||
    fail "pkg-config does not find dbclient in $tree/$libdir/pkgconfig"
  # shellcheck disable=SC2086 # the flags are words
  "$CXX" -std=c++17 $CXXFLAGS "$consumer/consumer.cc" -o "$scratch/consumer" $flags $LDFLAGS ||
    fail "pkg-config consumer: build with '$flags' failed"
  run_consumer "$scratch/consumer" pkg-config
}

add_subdirectory_consumer() {
  local source=$1 consumer=$2
  make_scratch
  "$CMAKE" -S "$consumer" -B "$scratch/build" -DCMAKE_CXX_COMPILER="$CXX" \
    -DDBTESTTOOLS_SOURCE_DIR="$source" -DBUILD_TESTING=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_SQLite3=ON \
    >"$scratch/configure.log" 2>&1 ||
    { cat "$scratch/configure.log"; fail "add_subdirectory consumer: configure failed"; }
  grep -q "refserver left out: SQLite3 not found" "$scratch/configure.log" ||
    fail "add_subdirectory consumer: no message that refserver is left out"
  "$CMAKE" --build "$scratch/build" -j "${INSTALL_TEST_JOBS:-4}" >"$scratch/build.log" 2>&1 ||
    { cat "$scratch/build.log"; fail "add_subdirectory consumer: build failed"; }
  run_consumer "$scratch/build/consumer" add_subdirectory
  local listed
  listed=$(cd "$scratch/build" && "$CTEST" -N) || fail "ctest -N failed in the consumer"
  grep -q "^Total Tests: 0$" <<<"$listed" ||
    { echo "$listed"; fail "the added tree declared tests in the consumer"; }
}

job=${1:-}
shift || true
case $job in
  stage) stage "$@" ;;
  remove) rm -rf "$1" ;;
  layout) layout "$@" ;;
  find_package) find_package_consumer "$@" ;;
  pkg_config) pkg_config_consumer "$@" ;;
  suite_package) suite_package_consumer "$@" ;;
  add_subdirectory) add_subdirectory_consumer "$@" ;;
  *) fail "unknown job '$job'" ;;
esac
