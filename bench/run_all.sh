#!/usr/bin/env bash
# Builds the benchmarks (release) and runs them all, side by side with the
# reference tools, and prints one table. Like is compared with like: a whole
# process against a whole process (interpreter or program start included),
# in-process work against in-process work.
#
#   bash bench/run_all.sh [options of bench_service_bench]
#
# Reference tools: python-docx (python3-docx), `unzip -p | xmllint --noout`
# (unzip, libxml2-utils) and pdftotext (poppler-utils); a row whose tool is
# missing is skipped. The page-limit check needs LibreOffice (soffice).
# QUOR_BENCH_BUILD_DIR sets the build folder (default build-bench).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT=$PWD
BUILD=${QUOR_BENCH_BUILD_DIR:-build-bench}
WORK=$(mktemp -d "${TMPDIR:-/tmp}/quor_bench.XXXXXX")
trap 'rm -rf "$WORK"' EXIT

# A folder configured before keeps its build type (a RelWithDebInfo build
# folder serves as well); a new one is a release build without the tests.
if [[ -f $BUILD/CMakeCache.txt ]]; then
  cmake -S . -B "$BUILD" -DQUOR_BUILD_BENCH=ON >/dev/null
else
  launcher=()
  if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
  cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUOR_BUILD_BENCH=ON -DQUOR_BUILD_TESTS=OFF \
    "${launcher[@]}" >/dev/null
fi
cmake --build "$BUILD" --target bench_text_extraction_process bench_export_process bench_export_bench \
  bench_brief_bench bench_offline_draft_bench bench_service_bench quor_sales_api >/dev/null
B=$BUILD/bench

PYTHON=""
for candidate in python3 /usr/bin/python3; do
  if command -v "$candidate" >/dev/null && "$candidate" -c 'import docx' 2>/dev/null; then
    PYTHON=$candidate
    break
  fi
done

# ---- helpers -----------------------------------------------------------------

# Median wall-clock seconds of N runs of a command, its output discarded.
# The clock is the shell's own (EPOCHREALTIME): a `date` process started to
# read it would add its own start-up, several milliseconds here, to every
# timing.
median_seconds() {
  local n=$1
  shift
  local times=() start end
  for ((i = 0; i < n; i++)); do
    start=${EPOCHREALTIME/,/.}
    if ! "$@" >/dev/null 2>&1; then
      echo "error: $1"
      return 0
    fi
    end=${EPOCHREALTIME/,/.}
    times+=("$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.4f", b - a }')")
  done
  printf '%s\n' "${times[@]}" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

# The value of "name: value" in a program's output.
field() { awk -v k="$1:" '$1 == k { print $2; exit }' <<<"$2"; }

# Real time (seconds) of a Google Benchmark case, and the value of its
# counter when a third argument names one ("error: ..." when it failed).
gbench() {
  local program=$1 name=$2 counter=${3:-}
  "$program" --benchmark_filter="^${name}\$" --benchmark_format=json 2>/dev/null |
    "${PYTHON:-python3}" -c '
import json, sys
name, counter = sys.argv[1], sys.argv[2]
for b in json.load(sys.stdin)["benchmarks"]:
    if b.get("run_name", b["name"]) != name:
        continue
    if b.get("error_occurred"):
        print("error:", b.get("error_message", ""))
    else:
        seconds = b["real_time"] * {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1}[b["time_unit"]]
        print(seconds, b.get(counter, "") if counter else "")
    break' "$name" "$counter"
}

have() { command -v "$1" >/dev/null; }

printf -v RULE '%*s' 118 ''
RULE=${RULE// /-}
header() { printf '\n%s\n%-46s %10s   %-28s %10s %9s   %s\n%s\n' "$1" "measure" "quor" "reference" "its time" \
  "quor/ref" "target" "$RULE"; }
figures() { printf '\n%s\n%-52s %-40s %s\n%s\n' "$1" "measure" "value" "target" "$RULE"; }
# row MEASURE QUOR_SECONDS REFERENCE REF_SECONDS TARGET
row() {
  local ratio="-"
  if [[ -n $2 && -n $4 && $2 != error* && $4 != error* ]]; then
    ratio=$(awk -v q="$2" -v r="$4" 'BEGIN { if (r > 0) printf "%.2f", q / r; else print "-" }')
  fi
  printf '%-46s %10s   %-28s %10s %9s   %s\n' "$1" "$(secs "$2")" "$3" "$(secs "$4")" "$ratio" "$5"
}
# single MEASURE VALUE TARGET
single() { printf '%-52s %-40s %s\n' "$1" "$2" "$3"; }
secs() {
  if [[ -z $1 ]]; then echo "-"; elif [[ $1 == error* ]]; then echo "failed"; else
    awk -v s="$1" 'BEGIN { if (s < 1) printf "%.1f ms", s * 1000; else printf "%.2f s", s }'; fi
}

echo "Quor benchmarks: $(awk -F= '/^CMAKE_BUILD_TYPE:/ { print $2 }' "$BUILD/CMakeCache.txt") build, $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg), $(date -u +%Y-%m-%dT%H:%MZ)"
[[ -z $PYTHON ]] && echo "(python3-docx not found: python-docx rows skipped)"

# ---- text extraction -------------------------------------------------------------

DOCX=$WORK/large.docx
PDF=$WORK/large.pdf
"$B/bench_text_extraction_process" --write-docx "$DOCX" 9
"$B/bench_text_extraction_process" --write-pdf "$PDF" 300
xml_mb=$(unzip -l "$DOCX" word/document.xml 2>/dev/null | awk 'NR == 4 { printf "%.1f", $1 / 1048576 }')

header "Text extraction (DOCX: document.xml of ${xml_mb:-9} MB; PDF: 300 pages)"
quor_docx=$(median_seconds 5 "$B/bench_text_extraction_process" "$DOCX")
py_docx=""
[[ -n $PYTHON ]] && py_docx=$(median_seconds 5 "$PYTHON" bench/python_docx_text.py "$DOCX")
row "DOCX text, whole process" "$quor_docx" "python-docx" "$py_docx" "<= 0.25 (4x faster)"
if have unzip && have xmllint; then
  inflate_parse() { unzip -p "$DOCX" word/document.xml | xmllint --noout -; }
  row "DOCX text, whole process" "$quor_docx" "unzip -p | xmllint --noout" "$(median_seconds 5 inflate_parse)" "<= 1.2"
fi
in_process=$("$B/bench_text_extraction_process" "$DOCX" --time 7)
py_in=""
[[ -n $PYTHON ]] && py_in=$(field extract_s "$("$PYTHON" bench/python_docx_text.py "$DOCX" --time 3)")
row "DOCX text, in-process" "$(field extract_s "$in_process")" "python-docx, in-process" "$py_in" ""
row "DOCX text, in-process" "$(field extract_s "$in_process")" "libzip inflate + pugixml parse" \
  "$(field inflate_parse_s "$in_process")" ""
if have pdftotext; then
  row "PDF text, whole process (runs pdftotext)" "$(median_seconds 5 "$B/bench_text_extraction_process" "$PDF")" \
    "pdftotext" "$(median_seconds 5 pdftotext "$PDF" -)" ""
fi

# ---- export ----------------------------------------------------------------------

TEMPLATE=$BUILD/resources/Tarjouspohja.docx
PAYLOAD=$WORK/payload.json
"$B/bench_export_process" --write-payload "$PAYLOAD"
header "Offer export (60 pages, eight chapters of 40 paragraphs)"
# The export writes into one folder as python-docx writes over one file: a
# removal between the exports would be timed with them.
export_once() { "$B/bench_export_process" "$PAYLOAD" "$WORK/export"; }
py_whole=""
py_export=""
if [[ -n $PYTHON ]]; then
  py_whole=$(median_seconds 5 "$PYTHON" bench/python_docx_same_content.py "$TEMPLATE" "$PAYLOAD" "$WORK/py.docx")
  py_export=$(field export_s "$("$PYTHON" bench/python_docx_same_content.py "$TEMPLATE" "$PAYLOAD" "$WORK/py.docx" --time 5)")
fi
row "export, whole process" "$(median_seconds 5 export_once)" "python-docx, same content" "$py_whole" \
  "<= 0.2 (5x faster)"
row "export, in-process" "$(gbench "$B/bench_export_bench" BM_OfferExport60Pages | cut -d' ' -f1)" "python-docx, in-process" \
  "$py_export" "<= 0.2 (5x faster)"
figures "Offer export with the work-plan page-limit check (LibreOffice, private profile reused), in-process"
if have soffice && have pdftotext; then
  read -r checked first < <(gbench "$B/bench_export_bench" BM_OfferExport60PagesWithPageCheck/iterations:3 first_call_s)
  single "export with the page-limit check, first call" "$(secs "$first")" ""
  single "export with the page-limit check, later calls" "$(secs "$checked")" ""
else
  single "export with the page-limit check" "skipped" "(soffice or pdftotext missing)"
fi

# ---- reading and drafting --------------------------------------------------------

figures "Reading and drafting, in-process (fixture tender repeated)"
single "brief + plan, 300 pages" "$(secs "$(gbench "$B/bench_brief_bench" BM_BriefAndPlan | cut -d' ' -f1)")" "< 0.2 s"
single "offline draft + finalize, 300 pages" \
  "$(secs "$(gbench "$B/bench_offline_draft_bench" BM_OfflineDraftAndFinalize/300 | cut -d' ' -f1)")" ""
single "offline draft + finalize, 3000 pages" \
  "$(secs "$(gbench "$B/bench_offline_draft_bench" BM_OfflineDraftAndFinalize/3000 | cut -d' ' -f1)")" ""

# ---- the service as a whole process ---------------------------------------------

service=$("$B/bench_service_bench" "$@" 2>"$WORK/service.log") || {
  echo "service benchmark failed:"
  cat "$WORK/service.log"
  exit 1
}
pages=$(field tender_pages "$service")
runs=$(field runs "$service")
figures "The service over HTTP ($(field pollers "$service") pollers every $(field poll_period_ms "$service") ms, $runs runs of $pages pages)"
single "offline run of $pages pages, upload to completed" "$(secs "$(field run_median_s "$service")")" "< 1 s"
single "export of a 12-page run's draft" "$(secs "$(field export_small_run_median_s "$service")")" ""
single "export of a $pages-page run's draft" "$(secs "$(field export_large_run_median_s "$service")")" \
  "independent of the tender's size"
single "export with the page-limit check, first / second" \
  "$(secs "$(field export_with_page_check_first_s "$service")") / $(secs "$(field export_with_page_check_second_s "$service")")" \
  "check: $(field page_check_status "$service")"
for phase in during_runs during_exports; do
  single "status poll ${phase/_/ }: p50 / p99 / p99.9 / max" \
    "$(field ${phase}_poll_p50_ms "$service") / $(field ${phase}_poll_p99_ms "$service") / $(field ${phase}_poll_p999_ms "$service") / $(field ${phase}_poll_max_ms "$service") ms" \
    "p99 < 5, p99.9 < 50 ($(field ${phase}_polls "$service") polls)"
done
single "status polls without an answer" "$(field poll_failures "$service")" "0"
single "idle resident memory, start / after the runs" \
  "$(field idle_rss_start_mb "$service") / $(field idle_rss_after_runs_mb "$service") MB" "< 100 MB after ten"
single "idle threads, start / after the runs" \
  "$(field idle_threads_start "$service") / $(field idle_threads_after_runs "$service")" ""
