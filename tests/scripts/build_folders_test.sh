#!/usr/bin/env bash
# Usage: build_folders_test.sh <source root>
# Runs the real scripts/run and scripts/test from a copy of scripts/ with
# recorders for cmake, dpkg-query, xvfb-run and the stand-in server on PATH,
# and checks the cmake calls they make.
set -euo pipefail
source_root=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
mkdir -p "$root/tools" "$work/bin"
cp -r "$source_root/scripts" "$root/scripts"
log=$work/calls.log

# cmake: records its arguments; a build leaves the program where the real one would.
cat >"$work/bin/cmake" <<FAKE
#!/usr/bin/env bash
echo "cmake \$*" >>"$log"
if [ "\$1" = --build ]; then
  mkdir -p "\$2/app"
  printf '#!/usr/bin/env bash\necho "tarnolix \$*" >>"$log"\n' >"\$2/app/tarnolix"
  chmod +x "\$2/app/tarnolix"
fi
FAKE
# Every package is installed.
printf '#!/usr/bin/env bash\nprintf "install ok installed"\n' >"$work/bin/dpkg-query"
printf '#!/usr/bin/env bash\necho "xvfb-run $*" >>"%s"\n' "$log" >"$work/bin/xvfb-run"
# The stand-in server: writes its info file and the program's environment, then waits.
cat >"$root/tools/standin-server" <<'FAKE'
#!/usr/bin/env bash
while [ $# -gt 0 ]; do
  case $1 in --info-file) info=$2; shift ;; esac
  shift
done
echo "TARNOLIX_API_URL=http://127.0.0.1:1"
echo '{}' >"$info"
exec sleep 30
FAKE
chmod +x "$work/bin/"* "$root/tools/standin-server"
export PATH=$work/bin:$PATH
unset TARNOLIX_BUILD_DIR TARNOLIX_SANITIZE TARNOLIX_BUILD_TARGETS TARNOLIX_WERROR
export TARNOLIX_JOBS=2

fail() {
  echo "FAIL: $*"
  echo "--- calls:"
  cat "$log"
  exit 1
}

"$root/scripts/run" >"$work/run.out" 2>&1 || fail "scripts/run failed: $(cat "$work/run.out")"
run_configure=$(grep -- ' -S ' "$log" | sed -n 1p)
run_build=$(grep -- '--build' "$log" | sed -n 1p)
grep -q '^tarnolix' "$log" || fail "scripts/run did not start the program"
: >"$log"
"$root/scripts/test" >"$work/test.out" 2>&1 || fail "scripts/test failed: $(cat "$work/test.out")"
test_configure=$(grep -- ' -S ' "$log" | sed -n 1p)
test_build=$(grep -- '--build' "$log" | sed -n 1p)

[ -n "$run_configure" ] || fail "scripts/run configured nothing"
case $run_configure in *" -B $root/build "*) ;; *) fail "scripts/run configures another folder: $run_configure" ;; esac
# The same folder with the same options: neither undoes the other's configuration.
[ "$run_configure" = "$test_configure" ] ||
  fail "scripts/run and scripts/test configure differently:
  run:  $run_configure
  test: $test_configure"
[ "$run_build" = "cmake --build $root/build -j 2 --target tarnolix" ] ||
  fail "scripts/run builds more than the program: $run_build"
[ "$test_build" = "cmake --build $root/build -j 2" ] || fail "scripts/test builds: $test_build"

# Warnings as errors (as CI builds) is the folder's option for both alike.
: >"$log"
TARNOLIX_WERROR=1 "$root/scripts/run" >"$work/run.out" 2>&1 || fail "scripts/run failed: $(cat "$work/run.out")"
werror_run=$(grep -- ' -S ' "$log" | sed -n 1p)
: >"$log"
TARNOLIX_WERROR=1 "$root/scripts/test" >"$work/test.out" 2>&1 || fail "scripts/test failed: $(cat "$work/test.out")"
werror_test=$(grep -- ' -S ' "$log" | sed -n 1p)
[ "$werror_run" = "$run_configure -DTARNOLIX_WERROR=ON" ] ||
  fail "TARNOLIX_WERROR=1: scripts/run configures: $werror_run"
[ "$werror_run" = "$werror_test" ] ||
  fail "TARNOLIX_WERROR=1: scripts/run and scripts/test configure differently:
  run:  $werror_run
  test: $werror_test"
echo "PASS: run and test share $root/build configured as: ${run_configure#cmake }"
