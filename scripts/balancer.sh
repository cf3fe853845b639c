#!/usr/bin/env bash
# Several `qpx-server serve` processes on one (PostgreSQL) database behind HAProxy, on this
# machine. The servers listen on 127.0.0.1 ports of their own and trust only the balancer's
# PROXY line (so each workstation's address is the one counted and throttled, not the
# balancer's); the balancer passes the connections through untouched (TLS included), checks
# GET /health every second and, when a connection to a server fails, tries another: it never
# sends a request again once a server has it.
#
# uso: scripts/balancer.sh --db DSN [--servers N] [--listen HOST:PORTA] [--threads N]
#                          [--tls-cert ARQ.pem --tls-key ARQ.pem] [-- mais opções de serve]
# Prints one line per server ("servidor N: pid P em 127.0.0.1:PORTA"), then
# "balanceador: pid P em HOST:PORTA", and runs until SIGINT/SIGTERM or until the balancer ends;
# then stops every process it started. QPX_SERVER_EXE names the server (default build/bin).
set -euo pipefail
cd "$(dirname "$0")/.."

DB="" SERVERS=2 LISTEN=127.0.0.1:8421 THREADS="" TLS_CERT="" TLS_KEY=""
EXTRA=()
while [ $# -gt 0 ]; do
  case $1 in
    --db) DB=$2; shift 2 ;;
    --servers) SERVERS=$2; shift 2 ;;
    --listen) LISTEN=$2; shift 2 ;;
    --threads) THREADS=$2; shift 2 ;;
    --tls-cert) TLS_CERT=$2; shift 2 ;;
    --tls-key) TLS_KEY=$2; shift 2 ;;
    --) shift; EXTRA=("$@"); break ;;
    *) echo "balancer.sh: opção desconhecida: $1" >&2; exit 2 ;;
  esac
done
fail() { echo "balancer.sh: $*" >&2; exit 1; }
[ -n "$DB" ] || fail "informe --db DSN"
[[ $SERVERS =~ ^[0-9]+$ ]] && [ "$SERVERS" -ge 1 ] && [ "$SERVERS" -le 64 ] || fail "--servers espera de 1 a 64"
FRONT_HOST=${LISTEN%:*} FRONT_PORT=${LISTEN##*:}
FRONT_HOST=${FRONT_HOST#[}; FRONT_HOST=${FRONT_HOST%]}
[[ $FRONT_PORT =~ ^[0-9]+$ ]] && [ "$FRONT_PORT" -ge 1 ] && [ "$FRONT_PORT" -le 65535 ] || fail "--listen espera HOST:PORTA"
if [ -n "$TLS_CERT$TLS_KEY" ] && { [ -z "$TLS_CERT" ] || [ -z "$TLS_KEY" ]; }; then
  fail "--tls-cert e --tls-key vão juntos"
fi
# Passwords cross the balancer: off this machine only over TLS.
case $FRONT_HOST in
  127.*|localhost|::1) ;;
  *) [ -n "$TLS_CERT" ] || fail "fora do loopback ($FRONT_HOST) o balanceador exige --tls-cert e --tls-key" ;;
esac
HAPROXY=$(command -v haproxy || true)
[ -z "$HAPROXY" ] && [ -x /usr/sbin/haproxy ] && HAPROXY=/usr/sbin/haproxy
[ -n "$HAPROXY" ] || fail "haproxy não instalado (scripts/deps.sh)"
SERVER=${QPX_SERVER_EXE:-build/bin/qpx-server}
[ -x "$SERVER" ] || fail "$SERVER não encontrado (scripts/build.sh)"

DIR=$(mktemp -d /tmp/qpx-balancer.XXXXXX)
PIDS=()
stop_all() {
  local pid
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${PIDS[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$DIR"
}
trap stop_all EXIT
trap 'exit 0' INT TERM

SERVE=(serve --db "$DB" --listen 127.0.0.1:0 --trusted-proxy 127.0.0.1)
[ -n "$THREADS" ] && SERVE+=(--threads "$THREADS")
[ -n "$TLS_CERT" ] && SERVE+=(--tls-cert "$TLS_CERT" --tls-key "$TLS_KEY")
SERVE+=("${EXTRA[@]}")
BACKENDS=""
for n in $(seq 1 "$SERVERS"); do
  "$SERVER" "${SERVE[@]}" >"$DIR/server$n.out" 2>"$DIR/server$n.log" &
  pid=$!
  PIDS+=("$pid")
  port=""
  for _ in $(seq 1 300); do
    port=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]\+\)$/\1/p' "$DIR/server$n.out" | head -n1)
    [ -n "$port" ] && break
    kill -0 "$pid" 2>/dev/null || { cat "$DIR/server$n.log" >&2; fail "o servidor $n não iniciou"; }
    sleep 0.1
  done
  [ -n "$port" ] || fail "o servidor $n não respondeu a tempo"
  echo "servidor $n: pid $pid em 127.0.0.1:$port"
  BACKENDS+="    server s$n 127.0.0.1:$port"$'\n'
done

# Health checks over the servers' own protocol: with TLS the check only asks whether the
# process answers, so it does not verify the certificate (the clients do).
CHECK_TLS=""
[ -n "$TLS_CERT" ] && CHECK_TLS=" check-ssl verify none"
# Each connection takes two descriptors (client and server side): what the system allows.
HARD=$(ulimit -Hn)
[ "$HARD" = unlimited ] && HARD=1048576
MAXCONN=$(( (HARD - 200) / 2 ))
[ "$MAXCONN" -gt 20000 ] && MAXCONN=20000
[ "$MAXCONN" -lt 256 ] && MAXCONN=256
BIND=$FRONT_HOST
[[ $BIND == *:* ]] && BIND="[$BIND]"
cat >"$DIR/haproxy.cfg" <<EOF
global
    maxconn $MAXCONN

defaults
    mode tcp
    timeout connect 2s
    # above the client's 120 s for an answer; a server ends an idle connection after 15 s
    timeout client 150s
    timeout server 150s
    timeout check 2s
    # only a connection that could not be made is tried again, on another server
    retries 3
    option redispatch 1

frontend qpx
    bind $BIND:$FRONT_PORT
    default_backend qpx_servers

backend qpx_servers
    balance leastconn
    option httpchk
    http-check send meth GET uri /health
    http-check expect status 200
    default-server send-proxy check check-send-proxy$CHECK_TLS inter 1s fastinter 250ms fall 2 rise 2
$BACKENDS
EOF
"$HAPROXY" -c -q -f "$DIR/haproxy.cfg" || fail "configuração do haproxy recusada"
"$HAPROXY" -db -f "$DIR/haproxy.cfg" >"$DIR/haproxy.log" 2>&1 &
HAPROXY_PID=$!
PIDS+=("$HAPROXY_PID")
for _ in $(seq 1 100); do
  if (exec 3<>"/dev/tcp/$FRONT_HOST/$FRONT_PORT") 2>/dev/null; then
    echo "balanceador: pid $HAPROXY_PID em $FRONT_HOST:$FRONT_PORT"
    wait "$HAPROXY_PID" || true
    exit 0
  fi
  kill -0 "$HAPROXY_PID" 2>/dev/null || { cat "$DIR/haproxy.log" >&2; fail "o haproxy não iniciou"; }
  sleep 0.1
done
cat "$DIR/haproxy.log" >&2
fail "o balanceador não respondeu em $FRONT_HOST:$FRONT_PORT"
