#!/usr/bin/env python3
"""The shared console's costs, on the real fennick with a caller on a pipe
(QVSTDIO=1) and no terminal (QVCONSOLE=none), at the address prompt:

  1. latency from the caller's key to a viewer seeing the screen change: on
     the node's socket, and through qvtool console --web's WebSocket
     (the key's own trip into the door is included, so these are upper
     bounds of the door-write-to-viewer latency);
  2. the caller's echo latency with no viewer and with 16 watching viewers;
  3. the door's idle CPU (from /proc/PID/stat) with no viewer and with one
     watching viewer, over --idle-seconds each.

Each key is 'x' or Backspace in turn, so the field never fills.

Usage: bench/console_viewers_bench.py [BUILD_DIR] [--keys N] [--idle-seconds S]
"""
import base64, os, select, shutil, socket, statistics, subprocess, sys, tempfile, threading, time

args = sys.argv[1:]
keys = int(args[args.index('--keys') + 1]) if '--keys' in args else 400
idle_s = float(args[args.index('--idle-seconds') + 1]) if '--idle-seconds' in args else 30
build = next((a for a in args if not a.startswith('--') and not a.replace('.', '').isdigit()), 'build')
fennick = os.path.abspath(os.path.join(build, 'tools', 'fennick'))
qvtool = os.path.abspath(os.path.join(build, 'tools', 'qvtool'))
CLK_TCK = os.sysconf('SC_CLK_TCK')


def pct(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def summary(name, ms):
    print('%-44s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%d keys)' %
          (name, statistics.median(ms), pct(ms, 99), max(ms), len(ms)))


class Frames:
    """Console protocol frames from a byte stream."""

    def __init__(self):
        self.buf = b''

    def feed(self, data):
        self.buf += data
        out = []
        while len(self.buf) >= 3:
            n = self.buf[1] | (self.buf[2] << 8)
            if len(self.buf) < 3 + n:
                break
            out.append((self.buf[0], self.buf[3:3 + n]))
            self.buf = self.buf[3 + n:]
        return out


class SocketViewer:
    """A watching viewer on the node's socket."""

    def __init__(self, path):
        self.s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.s.connect(path)
        self.frames = Frames()

    def fileno(self):
        return self.s.fileno()

    def read(self):
        return self.frames.feed(self.s.recv(65536))


class WebViewer:
    """A watching browser on the web server's WebSocket (server frames are unmasked)."""

    def __init__(self, port, token):
        self.s = socket.create_connection(('127.0.0.1', port))
        key = base64.b64encode(os.urandom(16)).decode()
        self.s.sendall(('GET /ws?token=%s&node=1 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n'
                        'Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: %s\r\n\r\n'
                        % (token, key)).encode())
        head = b''
        while b'\r\n\r\n' not in head:
            head += self.s.recv(1)
        assert b' 101 ' in head.split(b'\r\n')[0], head
        self.raw = b''
        self.frames = Frames()

    def fileno(self):
        return self.s.fileno()

    def read(self):
        self.raw += self.s.recv(65536)
        out = []
        while len(self.raw) >= 2:
            n, at = self.raw[1] & 0x7F, 2
            if n == 126:
                if len(self.raw) < 4:
                    break
                n, at = int.from_bytes(self.raw[2:4], 'big'), 4
            elif n == 127:
                if len(self.raw) < 10:
                    break
                n, at = int.from_bytes(self.raw[2:10], 'big'), 10
            if len(self.raw) < at + n:
                break
            payload, self.raw = self.raw[at:at + n], self.raw[at + n:]
            out += self.frames.feed(payload)
        return out


def drain(viewers, stop):
    """Reads the viewers until `stop` is set (watchers that keep up)."""
    while not stop.is_set():
        ready = select.select(viewers, [], [], 0.2)[0]
        for v in ready:
            v.read()


def read_until(p, text, timeout=30):
    seen, end = b'', time.monotonic() + timeout
    while text not in seen:
        if time.monotonic() > end:
            raise RuntimeError('no %r; the door wrote %r' % (text, seen[-300:]))
        if select.select([p.stdout], [], [], 1)[0]:
            chunk = os.read(p.stdout.fileno(), 65536)
            if not chunk:
                raise RuntimeError('the door ended')
            seen += chunk
    return seen


def type_key(p, i):
    os.write(p.stdin.fileno(), b'x' if i % 2 == 0 else b'\b')


def echo_latencies(p, n):
    ms = []
    for i in range(n):
        t0 = time.perf_counter()
        type_key(p, i)
        if not select.select([p.stdout], [], [], 10)[0] or not os.read(p.stdout.fileno(), 65536):
            raise RuntimeError('no echo')
        ms.append((time.perf_counter() - t0) * 1000)
        time.sleep(0.002)
    return ms


def viewer_latencies(p, viewer, n):
    ms = []
    for i in range(n):
        while select.select([viewer], [], [], 0)[0]:
            viewer.read()
        t0 = time.perf_counter()
        type_key(p, i)
        got = False
        while not got:
            if not select.select([viewer], [], [], 10)[0]:
                raise RuntimeError('the viewer saw nothing')
            got = any(t == 0x03 for t, _ in viewer.read())  # a ROW
        ms.append((time.perf_counter() - t0) * 1000)
        while select.select([p.stdout], [], [], 0)[0]:
            os.read(p.stdout.fileno(), 65536)
        time.sleep(0.002)
    return ms


def cpu_ticks(pid):
    fields = open('/proc/%d/stat' % pid).read().rsplit(')', 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime


def idle_cpu(pid, seconds):
    t0, c0 = time.monotonic(), cpu_ticks(pid)
    time.sleep(seconds)
    return (cpu_ticks(pid) - c0) / CLK_TCK / (time.monotonic() - t0) * 100


work = tempfile.mkdtemp(prefix='fennick-console-bench.')
procs = []
try:
    home = os.path.join(work, 'bbs')
    subprocess.run([qvtool, 'demo', home], check=True, stdout=subprocess.DEVNULL)
    sysinfo = os.path.join(home, 'QVWORK', 'NODE1', 'SYSINFO.DAT')
    lines = open(sysinfo, 'rb').read().split(b'\r\n')
    lines[1] = b'38400'
    open(sysinfo, 'wb').write(b'\r\n'.join(lines))
    env = {k: v for k, v in os.environ.items() if not k.startswith('QV')}
    env.update(QVSTDIO='1', QVPORTID='1', QVCONSOLE='none', QVDRIVES='C=' + home)
    node_dir = os.path.join(home, 'QVWORK', 'NODE1')
    p = subprocess.Popen([fennick], cwd=node_dir, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    procs.append(p)
    read_until(p, b'Enter sends: ')
    sock = os.path.join(node_dir, 'CONSOLE.1.sock')

    web = subprocess.Popen([qvtool, 'console', '--web', '127.0.0.1:0', '--dir', os.path.join(home, 'QVWORK')],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    procs.append(web)
    url = web.stdout.readline().split()[-1]
    port, token = int(url.split(':')[2].split('/')[0]), url.split('token=')[1]

    print('console viewers, fennick at the address prompt, caller on a pipe')
    summary('caller echo, no viewer', echo_latencies(p, keys))
    v = SocketViewer(sock)
    summary('key -> socket viewer sees the row', viewer_latencies(p, v, keys))
    v.s.close()
    w = WebViewer(port, token)
    summary('key -> web viewer sees the row', viewer_latencies(p, w, keys))
    w.s.close()

    watchers = [SocketViewer(sock) for _ in range(16)]
    stop = threading.Event()
    t = threading.Thread(target=drain, args=(watchers, stop))
    t.start()
    time.sleep(0.5)
    summary('caller echo, 16 watching viewers', echo_latencies(p, keys))
    stop.set()
    t.join()
    for x in watchers:
        x.s.close()

    time.sleep(1)
    print('door idle CPU, no viewer:        %.4f %% of a core over %.0f s' % (idle_cpu(p.pid, idle_s), idle_s))
    watcher = SocketViewer(sock)
    stop = threading.Event()
    t = threading.Thread(target=drain, args=([watcher], stop))
    t.start()
    time.sleep(0.5)
    print('door idle CPU, 1 watching viewer: %.4f %% of a core over %.0f s' % (idle_cpu(p.pid, idle_s), idle_s))
    stop.set()
    t.join()
finally:
    for x in procs:
        x.kill()
        x.wait()
    shutil.rmtree(work, ignore_errors=True)
