#!/usr/bin/env bash
# scripts/check-gcc on a compile_commands.json of its own: a source g++ rejects fails the
# check with g++'s words, a good one passes, a unity batch of a source the build has not
# written yet is skipped by name, and a folder without the file is a clear error.
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
mkdir -p "$dir/Unity"
printf 'template <class T> int f(T t) { return t.size(); }\nint g() { return f(1); }\n' > "$dir/bad.cpp"
printf 'int good() { return 1; }\n' > "$dir/good.cpp"
printf '#include "%s/not-written-yet.cpp"\n' "$dir" > "$dir/Unity/unity_0_cxx.cxx"
entry() { printf '{"directory": "%s", "file": "%s", "command": "g++ -std=c++20 -MD -MT x.o -MF x.o.d -o x.o -c %s"}' "$dir" "$1" "$1"; }
printf '[%s, %s, %s]\n' "$(entry "$dir/good.cpp")" "$(entry "$dir/bad.cpp")" "$(entry "$dir/Unity/unity_0_cxx.cxx")" \
  > "$dir/compile_commands.json"
out=$("$check" "$dir" 2 2>&1); status=$?
[ "$status" -eq 1 ] || fail "a source g++ rejects: status $status, not 1: $out"
grep -q "does not compile $dir/bad.cpp" <<<"$out" || fail "the failing source is not named: $out"
grep -q "non-class type" <<<"$out" || fail "g++'s own words are missing: $out"
grep -q "skipped $dir/Unity/unity_0_cxx.cxx: made by the build" <<<"$out" || fail "the unwritten batch is not named: $out"
grep -q "1 of 2 compile commands check out" <<<"$out" || fail "wrong count: $out"
[ ! -e "$dir/x.o" ] || fail "an object was written"
printf '[%s]\n' "$(entry "$dir/good.cpp")" > "$dir/compile_commands.json"
out=$("$check" "$dir" 2 2>&1) || fail "a good source fails: $out"
out=$("$check" "$dir/none" 2>&1); status=$?
[ "$status" -eq 2 ] && grep -q "cannot read" <<<"$out" || fail "a folder without the file: status $status: $out"
echo "check-gcc: all cases passed"
