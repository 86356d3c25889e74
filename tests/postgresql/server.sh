#!/usr/bin/env bash
# server.sh COMMAND [ARGS...] - runs COMMAND beside a throwaway PostgreSQL server.
#
# Makes a cluster with initdb in a new temporary folder, starts it with pg_ctl listening on a Unix
# socket in that folder only (no TCP), runs COMMAND with MW_POSTGRESQL_SOCKET_DIR naming the
# folder, and stops the server and removes the folder when COMMAND ends, fails or is interrupted.
# The cluster's superuser is "mw" (database "postgres"), trusted on the socket; every other role logs in
# with its password. Run as root, the server runs as the system user "postgres", made when missing.
# Answers COMMAND's status, or failure with the server's log when the server does not start.
set -euo pipefail

[ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }

bindir=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bindir" ] && [ -x "$bindir/pg_ctl" ] || {
  echo "server.sh: no PostgreSQL server installed (/usr/lib/postgresql/*/bin/pg_ctl); run ./run setup" >&2
  exit 1
}

as_server=()
if [ "$(id -u)" -eq 0 ]; then
  getent passwd postgres >/dev/null ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin postgres
  as_server=(runuser -u postgres --)
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/mwpg.XXXXXX")
[ ${#as_server[@]} -eq 0 ] || chown postgres "$dir"

stop() {
  if [ -f "$dir/data/postmaster.pid" ]; then
    "${as_server[@]}" "$bindir/pg_ctl" stop -D "$dir/data" -m immediate -s >/dev/null 2>&1 || true
  fi
  rm -rf "$dir"
}
trap stop EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

"${as_server[@]}" "$bindir/initdb" -D "$dir/data" -U mw --no-locale -E UTF8 --no-sync --auth-local=trust \
  --auth-host=reject >"$dir/initdb.log" 2>&1 || {
  cat "$dir/initdb.log" >&2
  echo "server.sh: initdb failed in $dir/data" >&2
  exit 1
}
cat >"$dir/data/pg_hba.conf" <<'EOF'
local all mw trust
local all all scram-sha-256
EOF
# A throwaway cluster: nothing needs to survive a crash, so it does not wait for the disk.
"${as_server[@]}" "$bindir/pg_ctl" start -D "$dir/data" -l "$dir/server.log" -w -s \
  -o "-c listen_addresses='' -c unix_socket_directories='$dir' -c fsync=off -c synchronous_commit=off -c full_page_writes=off" || {
  cat "$dir/server.log" >&2 2>/dev/null || true
  echo "server.sh: the PostgreSQL server did not start (log above)" >&2
  exit 1
}

status=0
MW_POSTGRESQL_SOCKET_DIR=$dir "$@" || status=$?
exit "$status"
