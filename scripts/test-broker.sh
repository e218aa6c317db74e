#!/bin/sh
# Throw-away mosquitto broker for the tests, inside a private network namespace that holds
# only the loopback device, so no other machine can reach it (its websockets listener
# ignores bind addresses).
#
#   test-broker.sh start DIR         new CA, server certificate, password, namespace, broker
#   test-broker.sh stop DIR          stop the broker and the namespace
#   test-broker.sh broker-stop DIR [NAME]   kill one broker (the namespace stays)
#   test-broker.sh broker-start DIR [NAME]  start it again with the same ports and token
#
# mosquitto 2.0 services its websockets clients only between turns of its main loop, and an
# idle loop sleeps 100 ms in epoll_wait (the websockets sockets are not in that set); each turn
# sends one 4 KB write to a websockets client, so an idle broker delivers about 40 KB/s. A
# ticker publishes an empty message every millisecond on the plain TCP listener to keep the
# loop turning, so large messages reach websockets clients at several MB/s.
#
# Three brokers share the namespace, the CA and the password: "main" for the tests that need
# a steady broker, "spare" and "spare2" for tests that kill and restart theirs (NAME, default
# "spare").
#   test-broker.sh exec DIR CMD...   run CMD inside the namespace (directly when there is none)
set -eu

cmd=${1:-}
dir=${2:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop|broker-start|broker-stop|exec DIR [CMD...]" >&2; exit 2; }

case "$dir" in /*) ;; *) dir="$(pwd)/$dir" ;; esac

TCP_PORT=18830
WSS_PORT=18843
SPARE_TCP_PORT=18831
SPARE_WSS_PORT=18844
SPARE2_TCP_PORT=18832
SPARE2_WSS_PORT=18845

# Alive and not a zombie: nobody may reap a broker whose starter has exited.
alive() {
    kill -0 "$1" 2>/dev/null || return 1
    state=$(sed -n 's/^[0-9]* (.*) \([A-Za-z]\).*/\1/p' "/proc/$1/stat" 2>/dev/null)
    [ "$state" != Z ]
}

netns_pid() {
    [ -f "$dir/netns.pid" ] || return 1
    pid=$(cat "$dir/netns.pid")
    alive "$pid" || return 1
    echo "$pid"
}

in_netns() {
    pid=$(netns_pid) || { echo "test-broker: no network namespace in $dir" >&2; exit 1; }
    nsenter --net="/proc/$pid/ns/net" -- "$@"
}

broker_start() {
    name=$1
    log="$dir/mosquitto-$name.log"
    if [ -f "$dir/mosquitto-$name.pid" ] && alive "$(cat "$dir/mosquitto-$name.pid")"; then
        return 0
    fi
    before=0
    [ ! -f "$log" ] || before=$(wc -c < "$log")
    pid=$(netns_pid) || { echo "test-broker: no network namespace in $dir" >&2; exit 1; }
    nsenter --net="/proc/$pid/ns/net" -- mosquitto -c "$dir/mosquitto-$name.conf" >/dev/null 2>>"$log" </dev/null &
    echo $! > "$dir/mosquitto-$name.pid"
    i=0
    while [ $i -lt 100 ]; do
        if tail -c +"$((before + 1))" "$log" | grep -q " running"; then
            ticker_start "$name"
            return 0
        fi
        if ! alive "$(cat "$dir/mosquitto-$name.pid")"; then
            echo "test-broker: mosquitto exited" >&2
            cat "$log" >&2
            exit 1
        fi
        sleep 0.05
        i=$((i + 1))
    done
    echo "test-broker: mosquitto did not come up" >&2
    cat "$log" >&2
    exit 1
}

# Runs while its broker is alive, in short rounds, so nothing outlives the broker for long.
ticker_start() {
    broker=$(cat "$dir/mosquitto-$1.pid")
    port=$(sed -n 's/^listener \([0-9]*\) 127.0.0.1$/\1/p' "$dir/mosquitto-$1.conf" | head -n 1)
    pid=$(netns_pid) || return 0
    setsid nsenter --net="/proc/$pid/ns/net" -- sh -c '
        echo $$ > "$1"
        while kill -0 "$2" 2>/dev/null; do
            mosquitto_pub -h 127.0.0.1 -p "$3" -u JWT -P "$(cat "$4")" -t korva-fixture/tick -n \
                --repeat 3000 --repeat-delay 0.001 >/dev/null 2>&1 || sleep 0.05
        done' sh "$dir/ticker-$1.pid" "$broker" "$port" "$dir/token" </dev/null >/dev/null 2>&1 &
    i=0
    while [ ! -s "$dir/ticker-$1.pid" ] && [ $i -lt 100 ]; do
        sleep 0.01
        i=$((i + 1))
    done
}

ticker_stop() {
    pidfile="$dir/ticker-$1.pid"
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    [ -n "$pid" ] && kill -- "-$pid" 2>/dev/null || true
}

broker_stop() {
    ticker_stop "$1"
    pidfile="$dir/mosquitto-$1.pid"
    [ -f "$pidfile" ] || return 0
    pid=$(cat "$pidfile")
    rm -f "$pidfile"
    kill "-$2" "$pid" 2>/dev/null || return 0
    i=0
    while alive "$pid"; do
        i=$((i + 1))
        if [ $i -gt 100 ]; then
            kill -9 "$pid" 2>/dev/null || true
            break
        fi
        sleep 0.05
    done
}

write_conf() {
    cat > "$dir/mosquitto-$1.conf" <<CONF
user $(id -un)
allow_anonymous false
password_file $dir/passwd
persistence false
log_dest stderr
log_type error
log_type warning
log_type notice
log_type information
log_timestamp_format %H:%M:%S
listener $2 127.0.0.1
listener $3 127.0.0.1
protocol websockets
cafile $dir/ca.crt
certfile $dir/server.crt
keyfile $dir/server.key
CONF
}

case "$cmd" in
start)
    "$0" stop "$dir" 2>/dev/null || true
    rm -rf "$dir"
    mkdir -p "$dir"
    cd "$dir"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout ca.key -out ca.crt -days 2 -subj "/CN=Korva Test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
    openssl req -newkey rsa:2048 -nodes -keyout server.key -out server.csr -subj "/CN=localhost" 2>/dev/null
    printf "subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth\n" > san.ext
    openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -out server.crt -days 2 \
        -extfile san.ext 2>/dev/null
    token="tok-$(openssl rand -hex 16)"
    mosquitto_passwd -c -b passwd JWT "$token"
    printf '%s' "$token" > token
    write_conf main $TCP_PORT $WSS_PORT
    write_conf spare $SPARE_TCP_PORT $SPARE_WSS_PORT
    write_conf spare2 $SPARE2_TCP_PORT $SPARE2_WSS_PORT
    # The namespace lives as long as this sleeper (or anything else inside it).
    setsid unshare -n sh -c 'ip link set lo up && echo $$ > "$1/netns.pid" && exec sleep 3600' sh "$dir" \
        </dev/null >/dev/null 2>&1 &
    i=0
    until netns_pid >/dev/null; do
        i=$((i + 1))
        [ $i -lt 100 ] || { echo "test-broker: could not make a network namespace (needs unshare -n)" >&2; exit 1; }
        sleep 0.05
    done
    broker_start main
    broker_start spare
    broker_start spare2
    cat > broker.env <<ENV
TCP_PORT=$TCP_PORT
WSS_PORT=$WSS_PORT
SPARE_TCP_PORT=$SPARE_TCP_PORT
SPARE_WSS_PORT=$SPARE_WSS_PORT
SPARE2_TCP_PORT=$SPARE2_TCP_PORT
SPARE2_WSS_PORT=$SPARE2_WSS_PORT
TOKEN=$token
CA=$dir/ca.crt
CERT=$dir/server.crt
KEY=$dir/server.key
ENV
    ;;
stop)
    [ -d "$dir" ] || exit 0
    broker_stop main TERM
    broker_stop spare TERM
    broker_stop spare2 TERM
    if pid=$(netns_pid); then
        kill "$pid" 2>/dev/null || true
    fi
    rm -f "$dir/netns.pid"
    ;;
broker-start)
    broker_start "${3:-spare}"
    ;;
broker-stop)
    broker_stop "${3:-spare}" KILL
    ;;
exec)
    shift 2
    if pid=$(netns_pid); then
        exec nsenter --net="/proc/$pid/ns/net" -- "$@"
    fi
    exec "$@"
    ;;
*)
    echo "test-broker: unknown command $cmd" >&2
    exit 2
    ;;
esac
