#!/usr/bin/env python3
"""Load test of the offer service, on loopback only and bounded in clients
and time: many clients create runs and poll them until they end, then fetch
their results. Afterwards the service must have answered no request with an
error, hold no more file descriptors or threads than before, and its memory
must be back near where it was when idle.

    tests/resilience/load_test.py --service build/apps/quor_sales_api [--clients 50] [--seconds 120]
"""

import argparse
import pathlib
import sys
import tempfile
import threading
import time
from collections import Counter

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from service import OfferService, tender_text  # noqa: E402

MAX_CLIENTS = 200
MAX_SECONDS = 900
FINAL = ("completed", "failed", "cancelled")


def process_figures(pid):
    """(open file descriptors, threads, resident KB, peak resident KB)."""
    fds = len(list(pathlib.Path("/proc/%d/fd" % pid).iterdir()))
    status = {}
    for line in pathlib.Path("/proc/%d/status" % pid).read_text().splitlines():
        key, _, value = line.partition(":")
        status[key] = value.strip()
    return fds, int(status["Threads"]), int(status["VmRSS"].split()[0]), int(status["VmHWM"].split()[0])


def client(service, deadline, poll, answers, runs, lock):
    while time.time() < deadline:
        status, body = service.create_run(tender_text(), timeout=120)
        with lock:
            answers["create %d" % status] += 1
        if status != 200:
            time.sleep(poll)
            continue
        run_id = body["run_id"]
        with lock:
            runs.append(run_id)
        state = "queued"
        while state not in FINAL and time.time() < deadline + 600:
            time.sleep(poll)
            status, body = service.request("GET", "/v2/runs/" + run_id, timeout=60)
            with lock:
                answers["status %d" % status] += 1
            if status == 200:
                state = body["run"]["status"]
        status, _ = service.request("GET", "/v2/runs/%s/result" % run_id, timeout=60)
        with lock:
            answers["result %d" % status] += 1


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", required=True, help="the quor_sales_api program")
    parser.add_argument("--clients", type=int, default=50)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--poll", type=float, default=0.5, help="seconds between status requests of a client")
    parser.add_argument("--no-memory-check", action="store_true",
                        help="leave out the memory check (AddressSanitizer keeps freed memory in quarantine)")
    args = parser.parse_args()
    clients = max(1, min(args.clients, MAX_CLIENTS))
    seconds = max(1.0, min(args.seconds, MAX_SECONDS))
    problems = []
    with tempfile.TemporaryDirectory(prefix="quor_load_") as root:
        service = OfferService(args.service, root)
        service.start()
        try:
            # Warm up with one run, so that what stays allocated for good
            # (the worker and its tables) counts as idle.
            status, body = service.create_run(tender_text())
            while service.request("GET", "/v2/runs/" + body["run_id"])[1]["run"]["status"] not in FINAL:
                time.sleep(0.2)
            time.sleep(1)
            fds0, threads0, rss0, _ = process_figures(service.pid())
            answers, runs, lock = Counter(), [], threading.Lock()
            deadline = time.time() + seconds
            threads = [threading.Thread(target=client, args=(service, deadline, args.poll, answers, runs, lock))
                       for _ in range(clients)]
            for t in threads:
                t.start()
            for t in threads:
                t.join()
            time.sleep(3)  # connections closed, the worker idle
            fds1, threads1, rss1, peak = process_figures(service.pid())
        finally:
            service.kill()
    errors = {k: v for k, v in answers.items() if not k.endswith(" 200")}
    print("load: %d clients for %.0f s: %d runs; answers %s" % (clients, seconds, len(runs), dict(sorted(answers.items()))))
    print("idle before: %d fds, %d threads, %d MB; after: %d fds, %d threads, %d MB; peak %d MB"
          % (fds0, threads0, rss0 // 1024, fds1, threads1, rss1 // 1024, peak // 1024))
    if errors:
        problems.append("error answers: %s" % errors)
    if fds1 > fds0 + 2:
        problems.append("file descriptors leaked: %d before, %d after" % (fds0, fds1))
    if threads1 > threads0 + 2:
        problems.append("threads leaked: %d before, %d after" % (threads0, threads1))
    if not args.no_memory_check and rss1 > max(rss0 * 3 // 2, rss0 + 64 * 1024):
        problems.append("memory not back near idle: %d MB before, %d MB after" % (rss0 // 1024, rss1 // 1024))
    for p in problems:
        print("problem: " + p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
