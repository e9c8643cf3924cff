#!/usr/bin/env bash
# `scripts/run --demo` with a stand-in player: the demo provider lives exactly as long
# as the player, however the player ends, and a port that is taken is refused before
# anything starts.
#   tst_run_demo.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
# Job control gives every started script its own process group, as a terminal does,
# so Ctrl+C can be sent to the group.
set -m

run=$1/scripts/run
build=$2
provider=$build/tools/demo-provider/velora-demo-provider
work=$(mktemp -d)
export HOME=$work/home XDG_CACHE_HOME=$work/cache # the provider's media cache
export VELORA_SKIP_BUILD=1 VELORA_BUILD_DIR=$build VELORA_PLAYER_BIN=$work/stand-in-player
export STAND_IN_MARK=$work/player-ran

failures=0
fail() { echo "FAIL ($name): $*"; failures=$((failures + 1)); }

listening() ( exec 3<>"/dev/tcp/127.0.0.1/$1" ) 2>/dev/null

# Below the ephemeral range, where the other tests' servers get their ports.
free_port() {
  local p
  for _ in $(seq 100); do
    p=$((20000 + RANDOM % 12000))
    if ! listening "$p"; then echo "$p"; return 0; fi
  done
  return 1
}

# The ids of demo provider processes started for the port, by whatever path.
providers_on() {
  local d cmd
  for d in /proc/[0-9]*; do
    cmd=$(tr '\0' ' ' 2>/dev/null <"$d/cmdline") || continue
    case $cmd in
      velora-demo-provider" --port $1 " | */velora-demo-provider" --port $1 ") echo "${d#/proc/}" ;;
    esac
  done
}

# Waits up to $2 seconds for process $1 to end; false when it does not.
ends_within() {
  for _ in $(seq $(($2 * 10))); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.1
  done
  return 1
}

# Ends what a case left behind (processes it started, by their ids).
leftovers=()
clean_up() {
  local pid
  for pid in "${leftovers[@]}"; do
    kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  leftovers=()
}
trap 'clean_up; rm -rf "$work"' EXIT

# The stand-in records its id and whether the provider accepted a connection when it
# started, then exits, crashes or stays until it is ended.
cat >"$VELORA_PLAYER_BIN" <<'EOF'
#!/usr/bin/env bash
answered=no
if ( exec 3<>"/dev/tcp/127.0.0.1/$VELORA_DEMO_PORT" ) 2>/dev/null; then answered=yes; fi
echo "$$ $answered" >"$STAND_IN_MARK"
case $STAND_IN_MODE in
  exit) exit 0 ;;
  crash) ulimit -c 0; kill -SEGV $$ ;;
  stay) exec sleep 120 ;;
esac
EOF
chmod +x "$VELORA_PLAYER_BIN"

if [ ! -x "$provider" ]; then
  echo "FAIL: $provider is not built"
  exit 1
fi
port=$(free_port) || { echo "FAIL: no free port"; exit 1; }
export VELORA_DEMO_PORT=$port

# name | what the stand-in player does | signal sent to the script once the player runs | exit status
cases=(
  "player exits at once|exit||0"
  "player crashes|crash||139"
  "Ctrl+C in the terminal|stay|INT to the process group|130"
  "script terminated|stay|TERM to the script|143"
)
for row in "${cases[@]}"; do
  IFS='|' read -r name mode signal expected <<<"$row"
  rm -f "$STAND_IN_MARK"
  STAND_IN_MODE=$mode "$run" --demo >"$work/out" 2>"$work/err" &
  script=$!
  if [ -n "$signal" ]; then
    for _ in $(seq 300); do [ -s "$STAND_IN_MARK" ] && break; sleep 0.1; done
    case $signal in
      INT*) kill -INT -- "-$script" ;;
      TERM*) kill -TERM "$script" ;;
    esac
  fi
  if ends_within "$script" 60; then
    wait "$script"
    status=$?
    [ "$status" = "$expected" ] || fail "the script ended with $status, expected $expected"
  else
    fail "the script did not end"
    leftovers+=("$script")
  fi

  read -r player answered <"$STAND_IN_MARK" 2>/dev/null || fail "the player did not start"
  if [ -n "${player:-}" ]; then
    [ "$answered" = yes ] || fail "the player started before the demo provider listened"
    ends_within "$player" 5 || { fail "the player is still running"; leftovers+=("$player"); }
  fi
  grep -q "Demo provider on http://127.0.0.1:$port — connect with" "$work/out" || fail "no connect line: $(cat "$work/out")"
  left=$(providers_on "$port")
  if [ -n "$left" ]; then
    fail "a demo provider is left running (process $left)"
    mapfile -t ids <<<"$left"
    leftovers+=("${ids[@]}")
  fi
  ! listening "$port" || fail "port $port is still taken"
  clean_up
  echo "done: $name"
done

name="port already taken"
rm -f "$STAND_IN_MARK"
"$provider" --port "$port" >/dev/null &
blocker=$!
leftovers+=("$blocker")
for _ in $(seq 300); do listening "$port" && break; sleep 0.1; done
STAND_IN_MODE="exit" "$run" --demo >"$work/out" 2>"$work/err" &
script=$!
if ends_within "$script" 60; then
  if wait "$script"; then fail "the script succeeded"; fi
else
  fail "the script did not end"
  leftovers+=("$script")
fi
grep -q VELORA_DEMO_PORT "$work/err" || fail "the message does not name VELORA_DEMO_PORT: $(cat "$work/err")"
grep -q "Demo provider on" "$work/out" && fail "a connect line was printed"
[ ! -e "$STAND_IN_MARK" ] || fail "the player was started"
kill -0 "$blocker" 2>/dev/null || fail "the program holding the port was ended"
left=$(providers_on "$port")
if [ "$left" != "$blocker" ]; then
  fail "demo providers on the port: $left (only $blocker expected)"
  mapfile -t ids <<<"$left"
  leftovers+=("${ids[@]}")
fi
clean_up
echo "done: $name"

if [ "$failures" != 0 ]; then
  echo "$failures check(s) failed"
  exit 1
fi
echo "all cases passed"
