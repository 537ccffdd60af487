#!/usr/bin/env bash
# FTP over TLS benchmark of tovra-cli against vsftpd (TLS required for login
# and data, session reuse required, passive mode), compared in the same run
# with curl --ssl-reqd (one process per file) and lftp mirror -R with
# ftp:ssl-force:
#   1. one 200 MiB file (target: at least 0.8 x curl's throughput),
#   2. 400 small files (target: no slower than curl per file).
# Needs root (vsftpd). usage: bench/tls_bench.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
cli=$build/src/cli/tovra-cli
[[ -x $cli ]] || { echo "build tovra-cli first" >&2; exit 2; }
work=$(mktemp -d /tmp/tovra-tls-bench-XXXXXX)
chmod 755 "$work"
mkdir -p "$work/root" "$work/local/many"
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=localhost \
  -keyout "$work/key.pem" -out "$work/cert.pem" >/dev/null 2>&1
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
VSFTPD_TLS=$work/cert.pem:$work/key.pem FTP_PEERS_STATE_BASE=$work \
  tests/support/vsftpd/start-vsftpd.sh "$port" "$work/root" "$work/vsftpd.pid" >/dev/null
trap 'kill "$(cat "$work/vsftpd.pid")" 2>/dev/null; rm -rf "$work"' EXIT
export TOVRA_PASSWORD=pass
pin=$("$cli" cert --host 127.0.0.1 --port "$port" | sed -n 's/^SHA-256: //p')
tovra=("$cli" put --host 127.0.0.1 --port "$port" --user web --passive --tls explicit --pin "$pin")

now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", b - a }'; }
timed() { local t0; t0=$(now); "$@"; seconds "$t0" "$(now)"; }
reset_root() { find "$work/root" -mindepth 1 -delete; }

echo "== 1. one 200 MiB file"
head -c 200M /dev/urandom >"$work/local/big.bin"
put_tovra() { "${tovra[@]}" --remote-dir . "$work/local/big.bin" >/dev/null; }
put_curl() { curl -s -S --ssl-reqd -k -T "$work/local/big.bin" "ftp://web:pass@127.0.0.1:$port/big.bin"; }
put_lftp() {
  lftp -e "set ftp:ssl-force true; set ssl:verify-certificate no; set ftp:passive-mode true; put $work/local/big.bin -o big.bin; bye" \
    -u web,pass -p "$port" 127.0.0.1 >/dev/null
}
for tool in tovra curl lftp; do
  reset_root
  t=$(timed "put_$tool")
  cmp -s "$work/local/big.bin" "$work/root/big.bin" || { echo "$tool: stored file differs" >&2; exit 1; }
  echo "$tool: $t s, $(awk -v t="$t" 'BEGIN { printf "%.1f", 200 / t }') MiB/s"
done

echo "== 2. 400 small files"
for i in $(seq 1 400); do head -c $((200 + i * 7)) /dev/urandom >"$work/local/many/f$i.html"; done
files=("$work"/local/many/*)
many_tovra() { "${tovra[@]}" --remote-dir many "${files[@]}" >/dev/null; }
many_curl() {
  for f in "${files[@]}"; do
    curl -s -S --ssl-reqd -k --ftp-create-dirs -T "$f" "ftp://web:pass@127.0.0.1:$port/many/"
  done
}
many_lftp() {
  lftp -e "set ftp:ssl-force true; set ssl:verify-certificate no; set ftp:passive-mode true; mirror -R $work/local/many many; bye" \
    -u web,pass -p "$port" 127.0.0.1 >/dev/null
}
for tool in tovra curl lftp; do
  reset_root
  t=$(timed "many_$tool")
  n=$(find "$work/root/many" -type f | wc -l)
  echo "$tool: $t s for $n files"
done
