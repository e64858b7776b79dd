# Shared by the bench scripts (sourced, not run).

# Installs the peers and tools a bench needs, only when missing: they are
# not build dependencies, so scripts/install-deps leaves them out.
install_bench_packages() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Prints the program to time in build tree $1: the kelvara executable, or the
# test runner of its command line when only the tests were built.
kelvara_in_build() {
  local program="$1/bin/kelvara"
  [ -x "$program" ] || program="$1/tests/kelvara_cli_runner"
  if [ ! -x "$program" ]; then
    echo "build kelvara (or kelvara_cli_runner) in $1 first" >&2
    return 1
  fi
  echo "$program"
}
