#!/usr/bin/env python3
"""Output throughput of the real fennick to a remote caller on a pipe: the
time from the caller's R (list the nets of zone 2 of the big test nodelist,
some 13 KB that run without a pause) to the next prompt.

The caller reads as fast as the door writes. The pipe's unread bytes count
against the driver's output limit (256 bytes on a UART profile), so this is
where waiting for the reader would show.

Usage: bench/door_line_bench.py [BUILD_DIR] [--runs N]
"""
import os, select, shutil, statistics, subprocess, sys, tempfile, time

args = sys.argv[1:]
runs = int(args[args.index('--runs') + 1]) if '--runs' in args else 20
build = next((a for a in args if not a.startswith('--') and not a.isdigit()), 'build')
fennick = os.path.abspath(os.path.join(build, 'tools', 'fennick'))
qvtool = os.path.abspath(os.path.join(build, 'tools', 'qvtool'))
here = os.path.dirname(os.path.abspath(__file__))
nodelist = os.path.join(here, '..', 'tests', 'fixtures', 'nodelists', 'NODELIST.122')

work = tempfile.mkdtemp(prefix='fennick-line-bench.')
orig = os.path.join(work, 'orig')
subprocess.run([qvtool, 'demo', orig], check=True, stdout=subprocess.DEVNULL)
subprocess.run([qvtool, 'nodelist', 'compile', nodelist, '--out', orig, '--default-cost', '10'], check=True,
               stdout=subprocess.DEVNULL)
sysinfo = os.path.join(orig, 'QVWORK', 'NODE1', 'SYSINFO.DAT')
lines = open(sysinfo, 'rb').read().split(b'\r\n')
lines[1] = b'38400'
open(sysinfo, 'wb').write(b'\r\n'.join(lines))


def read_until(p, seen, text, timeout=30):
    end = time.monotonic() + timeout
    while text not in seen[-4096:]:
        if time.monotonic() > end or not select.select([p.stdout], [], [], 1)[0]:
            if time.monotonic() > end:
                raise RuntimeError('no %r; the door wrote %r' % (text, seen[-300:]))
            continue
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            raise RuntimeError('the door ended; it wrote %r' % seen[-300:])
        seen += chunk
    return seen


times, sizes = [], []
for _ in range(runs):
    home = os.path.join(work, 'run')
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(orig, home)
    env = dict(os.environ, QVSTDIO='1', QVPORTID='1', QVCONSOLE='none', QVDRIVES='C=' + home)
    p = subprocess.Popen([fennick], cwd=os.path.join(home, 'QVWORK', 'NODE1'), env=env, stdin=subprocess.PIPE,
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    seen = read_until(p, b'', b'Enter sends: ')
    for key, prompt in ((b'Z\r', b'zone): '), (b'2\r', b'Enter sends: ')):
        p.stdin.write(key)
        p.stdin.flush()
        seen = read_until(p, seen, prompt)
    before = len(seen)
    t0 = time.perf_counter()
    p.stdin.write(b'R\r')
    p.stdin.flush()
    seen = read_until(p, seen, b'net): ')
    times.append((time.perf_counter() - t0) * 1000)
    sizes.append(len(seen) - before)
    p.kill()
    p.wait()
shutil.rmtree(work, ignore_errors=True)

med = statistics.median(times)
print('net listing over a pipe: %d bytes, median %.1f ms (min %.1f, max %.1f) over %d runs, %.0f KB/s' %
      (statistics.median(sizes), med, min(times), max(times), runs, statistics.median(sizes) / med))
