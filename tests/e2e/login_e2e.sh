#!/usr/bin/env bash
# Login and leave, with real processes: the scripted peer plays the game server (login.peer),
# the stand-in lobby launches the real TableGame offscreen, and we look at what crosses the
# wire, what the lobby is told, and what the client shows (inspection snapshot).
#
#   login_e2e.sh TABLEGAME LOBBY SCRIPTED_PEER LOGIN_PEER_SCRIPT
#
# Every wait is bounded; every process we start is ended on the way out.
set -uo pipefail

table_game=$1 lobby=$2 peer=$3 script=$4
user=alice
key=K3y-0123456789
caption=jjbxj

work=$(mktemp -d "${TMPDIR:-/tmp}/tg-e2e-login.XXXXXX")
export TABLEGAME_RUNTIME_DIR=$work/bus
unset XDG_RUNTIME_DIR
peer_pid= lobby_pid=
failed=0

# exited PID: the process is gone or a zombie (kill -0 still succeeds on our own zombies).
exited() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
    stat=${stat##*) }
    [[ ${stat%% *} == Z ]]
}

cleanup() {
    local pid
    for pid in $lobby_pid $peer_pid; do
        kill -TERM "$pid" 2>/dev/null
    done
    # The lobby stops the client on SIGTERM; give it the time it takes, then insist.
    for pid in $lobby_pid $peer_pid; do
        for _ in $(seq 50); do
            exited "$pid" && break
            sleep 0.1
        done
    done
    for pid in $lobby_pid $peer_pid; do
        kill -KILL "$pid" 2>/dev/null
    done
    # A client the lobby could not stop (it prints the pid it started).
    pid=$(sed -n 's/^lobby: started .* (pid \([0-9]*\))$/\1/p' "$work/lobby.out" 2>/dev/null | head -1)
    [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    if ((failed)); then
        for f in peer.out peer.err peer.log lobby.out snapshot.json snapshot-after-leave.json; do
            [[ -f $work/$f ]] && { echo "----- $f"; cat "$work/$f"; }
        done
    fi
    rm -rf "$work"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    failed=1
    exit 1
}
ok() { echo "ok: $*"; }

# wait_for SECONDS DESCRIPTION COMMAND...: polls the command every 0.1 s. A watched process
# that ends meanwhile fails at once rather than at the deadline.
watched=()
wait_for() {
    local seconds=$1 what=$2 pid
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || fail "gave up after ${seconds}s waiting for $what"
        for pid in "${watched[@]}"; do
            exited "$pid" && fail "process $pid ended while waiting for $what"
        done
        sleep 0.1
    done
}

hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }

for tool in jq od; do
    command -v $tool >/dev/null || fail "$tool is missing (scripts/setup installs it)"
done

# --- the game server stand-in, on a free port
"$peer" --port 0 --script "$script" --log "$work/peer.log" >"$work/peer.out" 2>"$work/peer.err" &
peer_pid=$!
wait_for 5 "the peer's port" grep -qs '^port ' "$work/peer.out"
port=$(awk '/^port /{print $2; exit}' "$work/peer.out")

# --- the lobby, which launches the client
"$lobby" --client "$table_game" --server "127.0.0.1:$port" --user "$user" --key "$key" \
    --location "测试房间" --headless --inspect >"$work/lobby.out" 2>&1 &
lobby_pid=$!
watched=("$peer_pid" "$lobby_pid")

# The login carries the command line's user and key; the keep-alive shows the login reply
# was taken (it starts the keep-alive timer).
login_line() { grep -m1 ' cmd=18 ' "$work/peer.log" 2>/dev/null; }
wait_for 20 "the login packet" eval 'login_line >/dev/null'
wait_for 20 "a keep-alive after the login" grep -qs ' cmd=24 ' "$work/peer.log"
login=$(login_line)
[[ $login == *" seat=0 v=0,0,0,256 "* ]] || fail "login header (seat 0, byte 14 = 1): $login"
[[ $login == *"nz=16:$(hex "$user") "* ]] || fail "user name not at 16: $login"
[[ $login == *" 32:$(hex "$key")" ]] || fail "login key not at 32 (or bytes after it): $login"
ok "login packet: $login"

# --- what the client shows
snapshot() { # snapshot FILE: asks for one and waits for it to land
    rm -f "$1"
    "$lobby" --inspect-window "$caption" "$1" || fail "could not post to the client's window"
    wait_for 10 "the inspection snapshot $1" test -s "$1"
    jq -e . "$1" >/dev/null || fail "the snapshot is not JSON"
}
snapshot "$work/snapshot.json"
check() { # check DESCRIPTION JQ-EXPRESSION [FILE]
    jq -e "$2" "${3:-$work/snapshot.json}" >/dev/null || fail "$1 ($2)"
    ok "$1"
}
check 'Sysmsg(0) reads 连接服务器成功！' '.lists["Sysmsg(0)"] == ["连接服务器成功！"]'
check 'logged in' '.state.LoggedIn == true'
check 'decision time 8 s from the nibble 4' '.state.TurnSeconds == 8'
check 'automatic play after 3 timeouts' '.state.TimeoutLimit == 3'
check 'the welcome line' '.lists["Sysmsg(1)"][0] | startswith("欢迎进入可喜游戏中心 ")'
check 'reconnecting allowed, with the key from the game start' \
    '.state.ReconnectAllowed == true and .state.ReconnectKey == 305419896'
check 'the location from the command line' \
    '[.forms[] | select(.name == "MainForm") | .controls[] | select(.name == "Location")][0].caption == "测试房间"'
check 'the game start restored the table window' \
    '[.forms[] | select(.name == "MainForm")][0].windowState == "normal"'

# --- what the lobby was told: 22 before the login went out, 771 for the accepted login,
# and a minimise when the table window came up.
lobby_got() { grep -n -m1 "^lobby: received $1\$" "$work/lobby.out" | cut -d: -f1; }
lobby_has() { [[ -n $(lobby_got "$1") ]]; }
wait_for 5 "the lobby to log 771" lobby_has '771 0 0'
n22=$(lobby_got '22 0 0') n771=$(lobby_got '771 0 0')
[[ -n $n22 ]] || fail "the lobby never got 22"
((n22 < n771)) || fail "the lobby got 771 before 22"
ok "lobby got 22, then 771"
[[ -n $(lobby_got '274 61472 0') ]] || fail "the lobby was not minimised when the table came up"
ok "lobby minimised when the table window was restored"

# --- the lobby sends the client away from the table
watched=("$lobby_pid")  # from here on the peer is expected to finish
"$lobby" --post "$caption" 1024 || fail "could not post 1024"
wait_for 10 "the leave packet" grep -q ' cmd=16 seat=0 v=0,0,0,0 nz=$' "$work/peer.log"
ok "leave packet: $(grep -m1 ' cmd=16 ' "$work/peer.log")"
# The leave closes the connection, which ends the peer's hold.
wait_for 10 "the client to close the connection" exited "$peer_pid"
wait "$peer_pid"
rc=$?
peer_pid=
((rc == 0)) || fail "the peer's script failed (exit $rc)"
ok "the client closed the connection"

# Off the table the client stays alive, minimised, waiting for the lobby.
snapshot "$work/snapshot-after-leave.json"
check 'minimised after leaving' \
    '[.forms[] | select(.name == "MainForm")][0].windowState != "normal"' "$work/snapshot-after-leave.json"
check 'the message line cleared by the leave' '.lists["Sysmsg(0)"] == []' "$work/snapshot-after-leave.json"
kill -0 "$lobby_pid" 2>/dev/null || fail "the lobby (and so the client) ended after the leave"

# --- the lobby's SIGTERM ends the client and the lobby
client_pid=$(sed -n 's/^lobby: started .* (pid \([0-9]*\))$/\1/p' "$work/lobby.out" | head -1)
watched=()
kill -TERM "$lobby_pid"
wait_for 10 "the lobby to stop" exited "$lobby_pid"
wait "$lobby_pid"
lobby_pid=
exited "$client_pid" || fail "the client outlived its lobby"
ok "SIGTERM to the lobby ended the client too"
echo "PASS"
