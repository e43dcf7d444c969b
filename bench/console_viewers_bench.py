#!/usr/bin/env python3
"""The shared console's costs, on the real fennick with a caller on a pipe
(QVSTDIO=1) and no terminal (QVCONSOLE=none), at the address prompt:

  1. latency from the caller's key to a viewer seeing the screen change: on
     the node's socket, and through qvtool console --web's WebSocket
     (the key's own trip into the door is included, so these are upper
     bounds of the door-write-to-viewer latency);
  2. the caller's echo latency with no viewer and with 16 watching viewers;
  3. the door's idle CPU (from /proc/PID/task/*/schedstat) with no viewer and with one
     watching viewer, over --idle-seconds each;
  4. --nodes N doors (64 by default) watched from one web server, one
     WebSocket each: key-to-viewer latency with keys typed on every node in
     turn, and the web server's CPU meanwhile.

Each key is 'x' or Backspace in turn, so the field never fills.

Usage: bench/console_viewers_bench.py [BUILD_DIR] [--keys N] [--idle-seconds S] [--nodes N]
"""
import base64, os, select, shutil, socket, statistics, subprocess, sys, tempfile, threading, time

args = sys.argv[1:]
keys = int(args[args.index('--keys') + 1]) if '--keys' in args else 400
idle_s = float(args[args.index('--idle-seconds') + 1]) if '--idle-seconds' in args else 30
nodes = int(args[args.index('--nodes') + 1]) if '--nodes' in args else 64
build = next((a for a in args if not a.startswith('--') and not a.replace('.', '').isdigit()), 'build')
fennick = os.path.abspath(os.path.join(build, 'tools', 'fennick'))
qvtool = os.path.abspath(os.path.join(build, 'tools', 'qvtool'))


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

    def __init__(self, port, token, node=1):
        self.s = socket.create_connection(('127.0.0.1', port))
        key = base64.b64encode(os.urandom(16)).decode()
        self.s.sendall(('GET /ws?token=%s&node=%d HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\n'
                        'Connection: Upgrade\r\nSec-WebSocket-Version: 13\r\nSec-WebSocket-Key: %s\r\n\r\n'
                        % (token, node, key)).encode())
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


def wait_screen(viewer):
    """Reads until the node's whole screen has come: the viewer is attached."""
    while True:
        if not select.select([viewer], [], [], 10)[0]:
            raise RuntimeError('no screen for the viewer')
        if any(t == 0x02 for t, _ in viewer.read()):
            return viewer


def first_change(p, viewer, i):
    """The latency of the first change after a viewer attached, reported on
    its own: the door takes up new viewers at its next tick."""
    return viewer_latencies(p, viewer, 1, i)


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


def viewer_latencies(p, viewer, n, first=0):
    ms = []
    for i in range(first, first + n):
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


def cpu_seconds(pid):
    """The process's CPU time: /proc/PID/schedstat's nanoseconds on a CPU,
    summed over its threads (far finer than stat's clock ticks)."""
    total = 0
    for tid in os.listdir('/proc/%d/task' % pid):
        total += int(open('/proc/%d/task/%s/schedstat' % (pid, tid)).read().split()[0])
    return total / 1e9


def idle_cpu(pid, seconds):
    t0, c0 = time.monotonic(), cpu_seconds(pid)
    time.sleep(seconds)
    return (cpu_seconds(pid) - c0) / (time.monotonic() - t0) * 100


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
    for n in range(2, nodes + 1):  # the same visit on every node (its number from its directory)
        shutil.copytree(node_dir, os.path.join(home, 'QVWORK', 'NODE%d' % n))
        subprocess.run([qvtool, 'node', str(n), 'login', '--home', home, '--minutes', '45', '--baud', '38400'],
                       check=True, stdout=subprocess.DEVNULL, env=dict(env, QVSTDIO='', QVPORTID=''))

    def start_door(n):
        d = subprocess.Popen([fennick], cwd=os.path.join(home, 'QVWORK', 'NODE%d' % n), env=env,
                             stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        procs.append(d)
        read_until(d, b'Enter sends: ')
        return d

    p = start_door(1)
    sock = os.path.join(node_dir, 'CONSOLE.1.sock')

    web = subprocess.Popen([qvtool, 'console', '--web', '127.0.0.1:0', '--dir', os.path.join(home, 'QVWORK')],
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    procs.append(web)
    url = web.stdout.readline().split()[-1]
    port, token = int(url.split(':')[2].split('/')[0]), url.split('token=')[1]

    print('console viewers, fennick at the address prompt, caller on a pipe')
    summary('caller echo, no viewer', echo_latencies(p, keys))
    v = wait_screen(SocketViewer(sock))
    first = first_change(p, v, 0)
    summary('key -> socket viewer sees the row', viewer_latencies(p, v, keys, 1))
    print('  (first change after attaching: %.3f ms)' % first[0])
    v.s.close()
    w = wait_screen(WebViewer(port, token))
    first = first_change(p, w, 1 + keys)
    summary('key -> web viewer sees the row', viewer_latencies(p, w, keys, 2 + keys))
    print('  (first change after attaching: %.3f ms)' % first[0])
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

    if nodes > 1:
        doors = [p] + [start_door(n) for n in range(2, nodes + 1)]
        viewers = [wait_screen(WebViewer(port, token, n)) for n in range(1, nodes + 1)]
        for k in range(nodes):
            first_change(doors[k], viewers[k], 0)
        time.sleep(1)
        ms = []
        c0, t0 = cpu_seconds(web.pid), time.monotonic()
        for i in range(keys):
            k = i % nodes
            ms += viewer_latencies(doors[k], viewers[k], 1, 1 + i // nodes)
        web_cpu = (cpu_seconds(web.pid) - c0) / (time.monotonic() - t0) * 100
        summary('key -> web viewer, %d nodes on one server' % nodes, ms)
        print('web server CPU meanwhile: %.2f %% of a core' % web_cpu)
finally:
    for x in procs:
        x.kill()
        x.wait()
    shutil.rmtree(work, ignore_errors=True)
