"""Starts the real offer service on a free loopback port with its own data
folder, and talks HTTP to it, for the crash-loop and load tests. Model calls
go to a closed loopback port, so every run drafts its deterministic content;
nothing leaves the machine."""

import http.client
import json
import os
import pathlib
import shutil
import signal
import subprocess
import threading
import time
import urllib.error
import urllib.request
import uuid

START_LINE = "Quor-Sales API running on http://127.0.0.1:"


class OfferService:
    def __init__(self, program, root, template=None, extra_env=None):
        self.program = str(program)
        self.root = pathlib.Path(root)
        (self.root / "res").mkdir(parents=True, exist_ok=True)
        if template and pathlib.Path(template).exists():
            shutil.copy(template, self.root / "res" / "Tarjouspohja.docx")
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("QUOR_SALES_", "STYLVANE_", "ZENTREL_"))}
        self.env.update({
            "QUOR_SALES_RESOURCES_DIR": str(self.root / "res"),
            "QUOR_SALES_DATA_DIR": str(self.root / "data"),
            "QUOR_SALES_PORT": "0",
            "QUOR_SALES_OPENAI_BASE_URL": "http://127.0.0.1:9",
            "QUOR_SALES_OPENAI_LOG_ENABLED": "0",
        })
        self.env.update(extra_env or {})
        self.proc = None
        self.port = None

    @property
    def runs_dir(self):
        return self.root / "data" / "outputs" / "runs"

    def start(self, timeout=60):
        self.proc = subprocess.Popen([self.program], env=self.env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True)
        deadline = time.time() + timeout
        line = ""
        while time.time() < deadline:
            line = self.proc.stdout.readline()
            if line.startswith(START_LINE) or not line:
                break
        if not line.startswith(START_LINE):
            self.kill()
            raise RuntimeError("the service did not start: %r" % line)
        self.port = int(line[len(START_LINE):].strip())
        # Keep reading standard output so the service never blocks on it.
        threading.Thread(target=lambda out=self.proc.stdout: [None for _ in out], daemon=True).start()

    def kill(self):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGKILL)
            self.proc.wait()
        self.proc = None

    def pid(self):
        return self.proc.pid if self.proc else None

    # --- HTTP

    def request(self, method, path, body=None, headers=None, timeout=30):
        """(status, JSON body or None); status 0 when there was no answer."""
        req = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), data=body,
                                     method=method, headers=headers or {})
        try:
            with urllib.request.urlopen(req, timeout=timeout) as r:
                return r.status, _json(r.read())
        except urllib.error.HTTPError as e:
            return e.code, _json(e.read())
        except (OSError, ValueError, http.client.HTTPException):
            return 0, None

    def create_run(self, text, key="sk-resilience-test", timeout=60):
        boundary = uuid.uuid4().hex
        body = ("--%s\r\nContent-Disposition: form-data; name=\"files\"; filename=\"tarjous.txt\"\r\n"
                "Content-Type: text/plain\r\n\r\n%s\r\n--%s--\r\n" % (boundary, text, boundary)).encode()
        return self.request("POST", "/v2/runs", body, {
            "Content-Type": "multipart/form-data; boundary=" + boundary, "X-OpenAI-Key": key}, timeout)

    def post_json(self, path, value, timeout=60):
        return self.request("POST", path, json.dumps(value).encode(), {"Content-Type": "application/json"}, timeout)


def _json(data):
    try:
        return json.loads(data)
    except ValueError:
        return None


def tender_text(words=80):
    return " ".join(["Tarjouspyyntö koskee koulutuspalveluja ja niiden arviointia."] * (words // 7 + 1))


def approved_payload():
    return {"title": "Tarjous", "review_approved": True,
            "sections": [{"key": "background", "title": "1. Tausta", "paragraphs": ["Tausta ja tavoitteet."]}],
            "pricing_placeholders": {"total": "[[HINTA_YHTEENSA]]", "breakdown": "[[HINNOITTELURAKENNE]]",
                                     "terms": "[[KAUPALLISET_EHDOT]]"}}
