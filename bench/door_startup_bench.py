#!/usr/bin/env python3
"""Time from process start to the first address prompt, and peak memory of a
whole dialogue, for the real fennick on the demo installation.

The caller is remote on standard input/output (QVSTDIO=1), so nothing waits
for a terminal: the demo's configuration gets CommPort 1 and SYSINFO.DAT a
connect speed. Each run starts from a fresh copy of the installation, waits
for the prompt, then types an address and Enter (or Q with --quit).

Needs /usr/bin/time (Debian package time).
Usage: bench/door_startup_bench.py [BUILD_DIR] [--runs N] [--quit]
"""
import json, os, shutil, statistics, subprocess, sys, tempfile, time

args = [a for a in sys.argv[1:]]
quit_only = '--quit' in args
runs = 30
if '--runs' in args:
    runs = int(args[args.index('--runs') + 1])
build = next((a for a in args if not a.startswith('--') and not a.isdigit()), 'build')
fennick = os.path.abspath(os.path.join(build, 'tools', 'fennick'))
qvtool = os.path.abspath(os.path.join(build, 'tools', 'qvtool'))

work = tempfile.mkdtemp(prefix='fennick-bench.')
orig = os.path.join(work, 'orig')
subprocess.run([qvtool, 'demo', orig], check=True, stdout=subprocess.DEVNULL)
cfg = os.path.join(orig, 'ZAVEVADI.DAT')
dump = json.loads(subprocess.run([qvtool, 'rec', 'dump', 'config', cfg], check=True,
                                 capture_output=True).stdout)
dump[0]['ModemProfile']['CommPort'] = 1
with open(os.path.join(work, 'c.json'), 'w') as f:
    json.dump(dump, f)
subprocess.run([qvtool, 'rec', 'build', 'config', os.path.join(work, 'c.json'), cfg], check=True)
sysinfo = os.path.join(orig, 'QVWORK', 'NODE1', 'SYSINFO.DAT')
lines = open(sysinfo, 'rb').read().split(b'\r\n')
lines[1] = b'38400'
open(sysinfo, 'wb').write(b'\r\n'.join(lines))

times, rss = [], []
answer = b'Q\r' if quit_only else b'1:100/1\r'
for _ in range(runs):
    home = os.path.join(work, 'run')
    shutil.rmtree(home, ignore_errors=True)
    shutil.copytree(orig, home)
    env = dict(os.environ, QVSTDIO='1', QVCONSOLE='none', QVDRIVES='C=' + home)
    t0 = time.perf_counter()
    p = subprocess.Popen(['/usr/bin/time', '-f', '%M', fennick], cwd=os.path.join(home, 'QVWORK', 'NODE1'),
                         env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    seen = b''
    while b'Enter sends:' not in seen:
        chunk = os.read(p.stdout.fileno(), 65536)
        if not chunk:
            break
        seen += chunk
    t1 = time.perf_counter()
    p.stdin.write(answer)
    p.stdin.flush()
    _, err = p.communicate(timeout=30)
    times.append((t1 - t0) * 1000)
    rss.append(int(err.strip().splitlines()[-1]))
shutil.rmtree(work, ignore_errors=True)
print('runs: %d (%s)' % (runs, 'quit at once' if quit_only else 'send to 1:100/1'))
print('start to first address prompt, ms: median %.2f  min %.2f  max %.2f' %
      (statistics.median(times), min(times), max(times)))
print('peak resident memory, KiB: median %d  max %d' % (statistics.median(rss), max(rss)))
