#!/usr/bin/env python3
"""Crash-loop test of the offer service: start it, create runs, poll them,
export and delete some, kill -9 the process at a random moment, and check
every run folder before and after the next start:

- state.json, run_manifest.json and every events.jsonl line parse;
- no folder is left under construction, and no run reads queued or running
  after a restart (nothing would ever run it): unfinished runs read failed
  with RUN_INTERRUPTED;
- no run that the service confirmed is lost, and no run whose deletion it
  confirmed comes back;
- every exported .docx in a run folder is a whole document.

    tests/resilience/crash_loop.py --service build/apps/quor_sales_api [--kills 100] [--seed N]
"""

import argparse
import json
import pathlib
import random
import sys
import tempfile
import threading
import time
import zipfile

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))
from service import OfferService, approved_payload, tender_text  # noqa: E402


class Client:
    """Creates, polls, exports and deletes runs until told to stop, and
    remembers what the service confirmed."""

    def __init__(self, service, rng, confirmed, deleted, asked_deleted, lock):
        self.service, self.rng = service, rng
        self.confirmed, self.deleted, self.lock = confirmed, deleted, lock
        self.asked_deleted = asked_deleted  # deletions sent, confirmed or not
        self.stop = threading.Event()

    def run(self):
        while not self.stop.wait(self.rng.uniform(0.0, 0.05)):
            action = self.rng.random()
            with self.lock:
                known = sorted(self.confirmed - self.deleted)
            if action < 0.45 or not known:
                status, body = self.service.create_run(tender_text(), timeout=20)
                if status == 200 and body and body.get("run_id"):
                    with self.lock:
                        self.confirmed.add(body["run_id"])
            elif action < 0.75:
                self.service.request("GET", "/v2/runs/" + self.rng.choice(known), timeout=5)
            elif action < 0.92:
                self.service.post_json("/v2/runs/%s/export-docx" % self.rng.choice(known),
                                       {"approved_payload": approved_payload()}, timeout=30)
            else:
                run_id = self.rng.choice(known)
                with self.lock:
                    self.asked_deleted.add(run_id)
                status, body = self.service.post_json("/delete-run-data", {"run_id": run_id}, timeout=30)
                if status == 200 and body and body.get("ok"):
                    with self.lock:
                        self.deleted.add(run_id)


def check_folders(service, confirmed, deleted, asked_deleted, after_restart, unfinished=None):
    """Problems found on disk; with after_restart, also asks the service about
    the runs that were unfinished at the kill. Adds the unfinished runs it
    sees to `unfinished` when given."""
    problems = []
    runs = service.runs_dir
    incoming = runs / ".incoming"
    if after_restart and incoming.exists() and any(incoming.iterdir()):
        problems.append("runs under construction were left after the restart")
    present = set()
    for folder in sorted(p for p in runs.glob("run_*") if p.is_dir()):
        run_id = folder.name
        present.add(run_id)
        state = {}
        for name in ("state.json", "run_manifest.json"):
            try:
                value = json.loads((folder / name).read_text(encoding="utf-8"))
                if not isinstance(value, dict):
                    raise ValueError("not an object")
                if name == "state.json":
                    state = value
            except (OSError, ValueError) as e:
                problems.append("%s/%s: %s" % (run_id, name, e))
        if state.get("status") in ("queued", "running"):
            if after_restart:
                problems.append("%s: reads %s after the restart, with no worker to run it" % (run_id, state["status"]))
            elif unfinished is not None:
                unfinished.add(run_id)
        try:
            for line in (folder / "events.jsonl").read_text(encoding="utf-8").splitlines():
                if line.strip():
                    json.loads(line)
        except (OSError, ValueError) as e:
            problems.append("%s/events.jsonl: %s" % (run_id, e))
        for docx in folder.glob("*.docx"):
            try:
                with zipfile.ZipFile(docx) as z:
                    if z.testzip() is not None or "word/document.xml" not in z.namelist():
                        raise ValueError("damaged")
            except (OSError, ValueError, zipfile.BadZipFile) as e:
                problems.append("%s: half-written document %s (%s)" % (run_id, docx.name, e))
        if after_restart and unfinished and run_id in unfinished:
            status, body = service.request("GET", "/v2/runs/" + run_id, timeout=10)
            run = (body or {}).get("run") or {}
            error = run.get("error") or {}
            if status != 200 or run.get("status") != "failed" or error.get("error_code") != "RUN_INTERRUPTED":
                problems.append("%s: unfinished at the kill, after the restart %s %s" % (run_id, status, run))
    # A deletion the kill cut off may or may not have happened.
    for run_id in sorted(confirmed - asked_deleted - present):
        problems.append("%s: a confirmed run is lost" % run_id)
    for run_id in sorted(deleted & present):
        problems.append("%s: a deleted run came back" % run_id)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--service", required=True, help="the quor_sales_api program")
    parser.add_argument("--template", help="offer template for the exports (default: beside the program)")
    parser.add_argument("--kills", type=int, default=100)
    parser.add_argument("--clients", type=int, default=4)
    parser.add_argument("--max-delay", type=float, default=2.0, help="longest time before a kill, in seconds")
    parser.add_argument("--seed", type=int, default=int(time.time()))
    args = parser.parse_args()
    rng = random.Random(args.seed)
    template = args.template or pathlib.Path(args.service).resolve().parent.parent / "resources" / "Tarjouspohja.docx"
    confirmed, deleted, asked_deleted, lock = set(), set(), set(), threading.Lock()
    failures = interrupted = 0
    with tempfile.TemporaryDirectory(prefix="quor_crash_loop_") as root:
        service = OfferService(args.service, root, template)
        unfinished = set()
        for kill in range(1, args.kills + 1):
            service.start()
            problems = check_folders(service, confirmed, deleted, asked_deleted, after_restart=kill > 1,
                                     unfinished=unfinished)
            unfinished = set()
            clients = [Client(service, random.Random(rng.random()), confirmed, deleted, asked_deleted, lock)
                       for _ in range(args.clients)]
            threads = [threading.Thread(target=c.run, daemon=True) for c in clients]
            for t in threads:
                t.start()
            time.sleep(rng.uniform(0.05, args.max_delay))
            service.kill()
            for c in clients:
                c.stop.set()
            for t in threads:
                t.join(timeout=60)
            # The moment of the kill: nothing half-written on disk.
            problems += check_folders(service, confirmed, deleted, asked_deleted, after_restart=False,
                                      unfinished=unfinished)
            interrupted += len(unfinished)
            for p in problems:
                print("kill %d: %s" % (kill, p))
            failures += len(problems)
        service.start()
        final = check_folders(service, confirmed, deleted, asked_deleted, after_restart=True, unfinished=unfinished)
        for p in final:
            print("final: %s" % p)
        failures += len(final)
        service.kill()
    print("crash loop: %d kills, %d runs confirmed, %d deleted, %d unfinished at a kill, %d problems (seed %d)"
          % (args.kills, len(confirmed), len(deleted), interrupted, failures, args.seed))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
