# Sourced: clang_fuzzer_present tells whether clang++ and its libFuzzer runtime are
# installed (clang does not bring the runtime along when recommended packages are skipped);
# clang_fuzzer_install installs them from Debian when they are not.
clang_fuzzer_present() {
  command -v clang++ >/dev/null || return 1
  [ -f "$(clang++ -print-runtime-dir 2>/dev/null)/libclang_rt.fuzzer-$(uname -m).a" ]
}
clang_fuzzer_install() {
  clang_fuzzer_present && return 0
  local sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  # libFuzzer's runtime is only recommended by clang: named, so that it comes along.
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq clang libclang-rt-dev
}
