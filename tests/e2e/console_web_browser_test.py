#!/usr/bin/env python3
"""qvtool console --web in a real headless browser (chromium, driven through
chromedriver's WebDriver HTTP protocol with the standard library only).

A door runs on a demo installation without a terminal (QVCONSOLE=none); the
web server serves its console; the page must show the status window and a
code page 437 frame character as its Unicode glyph, a key typed in the page
must reach the door (F7: five minutes more, in NODEINFO.DAT and on the
screen), and requests without the token or with a wrong one are refused.

Usage: console_web_browser_test.py QVTOOL FENNICK DEMO_SOURCES
"""
import json
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

QVTOOL, FENNICK, DEMO = sys.argv[1:4]
NODE1 = 241 * 2           # NODEINFO.DAT: the system record, nodes 0 and 1
TIME_OFF = NODE1 + 142 + 2  # node 1's TimeOff, seconds part
F7 = "\ue037"             # WebDriver's key code for F7


def eventually(check, what, deadline=30.0):
    end = time.time() + deadline
    last = None
    while time.time() < end:
        last = check()
        if last:
            return last
        time.sleep(0.1)
    raise AssertionError(f"{what}: not within {deadline} s (last: {last!r})")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class WebDriver:
    """The few WebDriver commands the test needs."""

    def __init__(self, port, profile):
        self.base = f"http://127.0.0.1:{port}"
        caps = {"capabilities": {"alwaysMatch": {"browserName": "chrome", "goog:chromeOptions": {
            "binary": shutil.which("chromium") or "/usr/bin/chromium",
            "args": ["--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                     f"--user-data-dir={profile}", "--window-size=1200,900"]}}}}
        self.session = self.call("POST", "/session", caps)["sessionId"]

    def call(self, method, path, body=None):
        data = json.dumps(body).encode() if body is not None else None
        req = urllib.request.Request(self.base + path, data=data, method=method,
                                     headers={"Content-Type": "application/json"})
        with urllib.request.urlopen(req, timeout=60) as res:
            return json.loads(res.read())["value"]

    def s(self, method, path, body=None):
        return self.call(method, f"/session/{self.session}{path}", body)

    def go(self, url):
        self.s("POST", "/url", {"url": url})

    def script(self, code):
        return self.s("POST", "/execute/sync", {"script": code, "args": []})

    def type_into(self, css, text):
        el = self.s("POST", "/element", {"using": "css selector", "value": css})
        ref = next(iter(el.values()))
        self.s("POST", f"/element/{ref}/value", {"text": text})

    def quit(self):
        try:
            self.s("DELETE", "")
        except Exception:
            pass


def screen_text(driver):
    """What the terminal widget has drawn, as the browser renders it."""
    text = driver.script("const r = document.querySelector('.xterm-rows'); return r ? r.innerText : '';")
    return (text or "").replace("\u00a0", " ")


def status(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as res:
            return res.status, res.read()
    except urllib.error.HTTPError as e:
        return e.code, e.read()
    except (urllib.error.URLError, ConnectionError):
        return 0, b""


def websocket_status(port, target):
    """The HTTP status a WebSocket upgrade to `target` is answered with."""
    with socket.create_connection(("127.0.0.1", port), timeout=10) as s:
        s.sendall((f"GET {target} HTTP/1.1\r\nHost: 127.0.0.1:{port}\r\nUpgrade: websocket\r\n"
                   "Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n").encode())
        return int(s.recv(4096).split(b" ", 2)[1])


def time_off(home):
    with open(os.path.join(home, "NODEINFO.DAT"), "rb") as f:
        return struct.unpack_from("<i", f.read(), TIME_OFF)[0]


def main():
    tmp = tempfile.mkdtemp(prefix="qvweb.")
    procs = []
    driver = None
    try:
        home = os.path.join(tmp, "bbs")
        subprocess.run([QVTOOL, "demo", home, "--source", DEMO], check=True, capture_output=True)
        node_dir = os.path.join(home, "QVWORK", "NODE1")
        env = {k: v for k, v in os.environ.items() if not k.startswith("QV")}
        env.update({"QVDRIVES": "C=" + home, "QVCONSOLE": "none", "SHELL": "/bin/sh"})
        door = subprocess.Popen([FENNICK], cwd=node_dir, env=env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        procs.append(door)
        eventually(lambda: os.path.exists(os.path.join(node_dir, "CONSOLE.1.sock")), "the door's console socket")

        web = subprocess.Popen([QVTOOL, "console", "--web", "127.0.0.1:0", "--dir", os.path.join(home, "QVWORK")],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        procs.append(web)
        line = web.stdout.readline()
        assert "?token=" in line, line
        url = line.split()[-1]
        base, token = url.split("/?token=")
        port = int(base.rsplit(":", 1)[1])

        # Without the token, or with another, nothing is served.
        for target, want in [("/", 401), ("/?token=" + "0" * len(token), 403), ("/xterm.js", 401),
                             ("/nodes?token=x" + token, 403)]:
            code, body = status(base + target)
            assert code == want, (target, code)
            assert b"<html" not in body and b"Terminal" not in body, (target, body[:80])
        assert websocket_status(port, "/ws?node=1") == 401
        assert websocket_status(port, f"/ws?token={token[:-1]}&node=1") == 403
        assert status(base + "/nodes?token=" + token) == (200, b"[1]")

        driver_port = free_port()
        chromedriver = subprocess.Popen(["chromedriver", f"--port={driver_port}"],
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(chromedriver)
        eventually(lambda: status(f"http://127.0.0.1:{driver_port}/status")[0] == 200, "chromedriver")
        driver = WebDriver(driver_port, os.path.join(tmp, "profile"))

        driver.go(url)
        eventually(lambda: "Time  45" in screen_text(driver), "the status window in the page")
        text = screen_text(driver)
        # The status window's frame is code page 437 line drawing (C4h, CDh
        # and their corners): shown as the box characters, never as the
        # Latin-1 letters the same bytes would be.
        assert any(c in text for c in "─═│║┌┐└┘╔╗╚╝"), text
        assert not any(c in text for c in "ÄÍ³º"), text
        eventually(lambda: "keyboard is yours" in driver.script(
            "return document.getElementById('status').textContent;"), "the keyboard taken")

        before = time_off(home)
        driver.type_into(".xterm-helper-textarea", F7)
        eventually(lambda: time_off(home) == before + 300, "F7 from the page in NODEINFO.DAT")
        eventually(lambda: "Time  50" in screen_text(driver), "the new time in the page")
        if os.environ.get("QV_WEB_SCREENSHOT"):  # a picture of the page, to look at
            import base64
            with open(os.environ["QV_WEB_SCREENSHOT"], "wb") as f:
                f.write(base64.b64decode(driver.s("GET", "/screenshot")))
        print("1 passed, 0 failed")
        return 0
    finally:
        if driver:
            driver.quit()
        for p in reversed(procs):
            try:
                os.killpg(p.pid, 15) if p is procs[0] else p.terminate()
                p.wait(timeout=10)
            except Exception:
                p.kill()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
