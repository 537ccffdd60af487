# Shared by the FTP benchmarks, sourced from the top of the source tree: a
# scratch folder, and tests/support/ftp_server.py serving a folder on loopback
# as user bench, password secret. Both go when the script exits.

# Sets $work to a new scratch folder named $1-XXXXXX.
make_work_folder() {
  # Files live in memory where possible, so disk speed does not blur the figures.
  local base=/tmp
  [[ -d /dev/shm && -w /dev/shm ]] && base=/dev/shm
  work=$(mktemp -d "$base/$1-XXXXXX")
  trap remove_work_folder EXIT
}

# Serves folder $1; sets $port and $url (ftp://bench:secret@127.0.0.1:port).
start_ftp_server() {
  local keepalive=$work/keepalive
  mkfifo "$keepalive"
  # The server stops when its stdin closes: hold the fifo open until we exit.
  /usr/bin/python3 tests/support/ftp_server.py "$1" bench secret <"$keepalive" >"$work/port" &
  server=$!
  exec 9>"$keepalive"
  for _ in $(seq 100); do [[ -s $work/port ]] && break; sleep 0.1; done
  port=$(awk '{print $2}' "$work/port")
  [[ -n $port ]] || { echo "the FTP server did not start" >&2; exit 1; }
  url=ftp://bench:secret@127.0.0.1:$port
}

remove_work_folder() {
  if [[ -n ${server:-} ]]; then
    exec 9>&-
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
