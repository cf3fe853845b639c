# Shell functions for the run and test commands (sourced, not run).

# Starts `qpx-server serve` on 127.0.0.1 with a free port chosen by the kernel; sets
# QPX_SERVER_PID and QPX_SERVER_PORT. Its output goes to $2 (a log file).
qpx_start_server() {
  local dsn=$1 log=$2 bin=${QPX_BIN:-build/bin} i
  "$bin/qpx-server" serve --db "$dsn" --listen 127.0.0.1:0 >"$log" 2>&1 &
  QPX_SERVER_PID=$!
  for i in $(seq 1 300); do
    QPX_SERVER_PORT=$(sed -n 's/^listening on 127\.0\.0\.1:\([0-9]\+\)$/\1/p' "$log" | head -n1)
    [ -n "$QPX_SERVER_PORT" ] && return 0
    kill -0 "$QPX_SERVER_PID" 2>/dev/null || { cat "$log" >&2; return 1; }
    sleep 0.1
  done
  echo "o servidor não respondeu a tempo; veja $log" >&2
  return 1
}

qpx_stop_server() {
  [ -n "${QPX_SERVER_PID:-}" ] || return 0
  kill "$QPX_SERVER_PID" 2>/dev/null || true
  wait "$QPX_SERVER_PID" 2>/dev/null || true
  QPX_SERVER_PID=
}

# A throwaway PostgreSQL cluster: data and unix socket in a private temporary folder, no TCP
# listener, trust only on that socket. Run as "postgres" when we are root (initdb refuses
# root). Sets QPX_PG_DSN; returns 1 (and sets nothing) when PostgreSQL is not installed.
qpx_start_pg() {
  local bin
  bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)
  [ -x "$bin/initdb" ] || return 1
  QPX_PG_DIR=$(mktemp -d /tmp/qpx-pg.XXXXXX)
  QPX_PG_AS=()
  if [ "$(id -u)" -eq 0 ]; then
    id postgres >/dev/null 2>&1 || return 1
    chown postgres "$QPX_PG_DIR"
    QPX_PG_AS=(runuser -u postgres --)
  fi
  QPX_PG_BIN=$bin
  local port
  port=$(( 20000 + (RANDOM % 30000) ))
  "${QPX_PG_AS[@]}" "$bin/initdb" -D "$QPX_PG_DIR/data" -U postgres -A trust --no-sync >"$QPX_PG_DIR/initdb.log" 2>&1 || { cat "$QPX_PG_DIR/initdb.log" >&2; return 1; }
  "${QPX_PG_AS[@]}" "$bin/pg_ctl" -D "$QPX_PG_DIR/data" -l "$QPX_PG_DIR/server.log" -w \
    -o "-c listen_addresses='' -k $QPX_PG_DIR -p $port -c fsync=off" start >/dev/null || { cat "$QPX_PG_DIR/server.log" >&2; return 1; }
  export QPX_PG_DSN="host=$QPX_PG_DIR port=$port dbname=postgres user=postgres"
}

qpx_stop_pg() {
  [ -n "${QPX_PG_DIR:-}" ] || return 0
  "${QPX_PG_AS[@]}" "$QPX_PG_BIN/pg_ctl" -D "$QPX_PG_DIR/data" -m fast -w stop >/dev/null 2>&1 || true
  rm -rf "$QPX_PG_DIR"
  QPX_PG_DIR=
}
