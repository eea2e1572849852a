#!/usr/bin/env bash
# Runs the README's walk-through as a new user would, against the built
# services and the fake model host (tools/fake_chat_server): the README's
# command blocks marked <!-- walkthrough: background --> are started in the
# background (the two services), those marked <!-- walkthrough: run --> are
# then run in order in one shell. Every answer that `curl` receives there is
# checked against the service's API description (scripts/check_openapi.py),
# and must be a success; every document the walk-through opens must open in
# python-docx.
#
#   BUILD_DIR        build folder with the services and fake_chat_server
#                    (default build/)
#   WALKTHROUGH_OFFER_PORT, WALKTHROUGH_STYLIZER_PORT
#                    ports to use instead of the README's 5006 and 5007
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
export BUILD_DIR="${BUILD_DIR:-build}"
offer_port="${WALKTHROUGH_OFFER_PORT:-5006}"
stylizer_port="${WALKTHROUGH_STYLIZER_PORT:-5007}"
work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "README walk-through: $*" >&2
  for log in "$work"/*.log; do
    [ -f "$log" ] && { echo "--- $log" >&2; tail -n 40 "$log" >&2; }
  done
  exit 1
}

for port in "$offer_port" "$stylizer_port"; do
  if command curl -s -o /dev/null "http://127.0.0.1:$port/"; then
    fail "port $port is taken; set WALKTHROUGH_OFFER_PORT / WALKTHROUGH_STYLIZER_PORT"
  fi
done

# The README's blocks of one kind, each ending with a line "#--- end".
blocks() {
  awk -v kind="$1" '
    /^<!-- walkthrough: / { want = ($3 == kind); next }
    /^```bash$/ && want { inside = 1; next }
    /^```$/ && inside { print "#--- end"; inside = 0; want = 0; next }
    inside { print }
  ' README.md | sed -e "s/127\.0\.0\.1:5006/127.0.0.1:$offer_port/g" -e "s/127\.0\.0\.1:5007/127.0.0.1:$stylizer_port/g"
}

# The fake model host answers every chat request with a small document.
setsid "$BUILD_DIR/tools/fake_chat_server" --rules tests/fixtures/walkthrough_chat_rules.json --port 0 \
  >"$work/fake_model.out" 2>"$work/fake_model.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/fake_model.out" ] && break; sleep 0.1; done
model_port="$(head -n 1 "$work/fake_model.out")"
[ -n "$model_port" ] || fail "the fake model host did not start"

export QUOR_SALES_OPENAI_BASE_URL="http://127.0.0.1:$model_port"
export STYLVANE_OPENAI_BASE_URL="http://127.0.0.1:$model_port"
export OPENAI_API_KEY="sk-walkthrough"
export QUOR_SALES_PORT="$offer_port" STYLVANE_PORT="$stylizer_port"
export QUOR_SALES_DATA_DIR="$work/offer-data" STYLVANE_DATA_DIR="$work/stylizer-data"

# The services, each started as the README says and awaited before the next.
n=0
while IFS= read -r -d $'\x1e' block; do
  [ -n "${block//[[:space:]]/}" ] || continue
  n=$((n + 1))
  setsid bash -c "$block" >"$work/service_$n.log" 2>&1 &
  pids+=($!)
  port="$offer_port"; [ "$n" -ge 2 ] && port="$stylizer_port"
  up=""
  for _ in $(seq 1200); do
    if command curl -s -o /dev/null -X OPTIONS "http://127.0.0.1:$port/"; then up=1; break; fi
    kill -0 "${pids[-1]}" 2>/dev/null || break
    sleep 1
  done
  [ -n "$up" ] || fail "the service of block $n did not answer on port $port"
done < <(blocks background | awk '/^#--- end$/ { printf "\036"; next } { print }')
[ "$n" -eq 2 ] || fail "expected the README to start two services, found $n blocks"

# The user's shell: curl checks every answer, and opening a document checks
# that it is a readable DOCX.
cat >"$work/walkthrough.sh" <<EOF
set -euo pipefail
cd "$root"
WALKTHROUGH_WORK="$work"
OFFER_PORT="$offer_port"
EOF
cat >>"$work/walkthrough.sh" <<'EOF'
curl() {
  local method="" url="" data="" prev="" a
  for a in "$@"; do
    [ "$prev" = "-X" ] && method="$a"
    case "$a" in -F|--form|-d|--data|--data-binary) data=1 ;; http://*) url="$a" ;; esac
    prev="$a"
  done
  [ -n "$method" ] || { [ -n "$data" ] && method=POST || method=GET; }
  local body headers code
  body=$(mktemp "$WALKTHROUGH_WORK/answer_XXXXXX")
  headers="$body.headers"
  code=$(command curl "$@" -o "$body" -D "$headers" -w '%{http_code}')
  cat "$body"
  local type; type=$( (grep -i '^content-type:' "$headers" || true) | tail -n 1 | cut -d' ' -f2- | tr -d '\r')
  local doc=docs/stylizer_openapi.json
  case "$url" in "http://127.0.0.1:$OFFER_PORT/"*) doc=docs/openapi.json ;; esac
  local target="/${url#http://*/}"
  if ! python3 scripts/check_openapi.py --answer "$doc" "$method" "$target" "$code" "$type" "$body" >&2 ||
     [ "$code" -lt 200 ] || [ "$code" -ge 300 ]; then
    echo "$method $target answered $code: $(head -c 400 "$body")" >>"$WALKTHROUGH_WORK/failures"
  fi
}
xdg-open() {
  if ! python3 -c 'import docx, sys; d = docx.Document(sys.argv[1]); sys.exit(0 if any(p.text.strip() for p in d.paragraphs) else 1)' "$1"; then
    echo "cannot open $1 as a DOCX with text" >>"$WALKTHROUGH_WORK/failures"
  fi
  echo "$1" >>"$WALKTHROUGH_WORK/opened"
}
open() { xdg-open "$@"; }
EOF
blocks run | grep -v '^#--- end$' >>"$work/walkthrough.sh"

# The README's python3 is the system one (python3-docx, python3-jsonschema).
PATH="/usr/bin:$PATH" bash "$work/walkthrough.sh" >"$work/walkthrough.log" 2>&1 ||
  fail "a walk-through command failed (see walkthrough.log)"
[ ! -s "$work/failures" ] || fail "$(cat "$work/failures")"
opened=$(wc -l <"$work/opened" 2>/dev/null || echo 0)
[ "$opened" -ge 2 ] || fail "the walk-through opened $opened documents, expected the offer and the memo"
answers=$(find "$work" -name 'answer_*' ! -name '*.headers' | wc -l)
echo "README walk-through passed: $answers answers checked against the API descriptions, $opened documents opened"
