#!/usr/bin/python3
"""Bytes, writes and times of the menu's screen changes, step by step.

    terminal_steps.py [--baud N] [--rate BYTES_PER_S] [--settle MS] [--out DIR]
                      [--writes] [--cwd DIR] [--term NAME] -- COMMAND ARGS... -- STEP...

Runs COMMAND in a pseudo-terminal of 80 x 25 (TERM=xterm-256color, or
--term) and takes the steps in turn: "first" is the first screen, "redraw"
a SIGWINCH (the screen drawn anew, whole), "KEY*N@MS" the key N times, MS
milliseconds apart (the step's time runs from the first of them), every
other step a key (down, up, right, left, enter, or a literal). After each
step the output is read until it has been quiet for --settle ms, and kept
as DIR/stepN.raw.
With --baud the pseudo-terminal reports that output speed (as a serial line
would); with --rate it is read at that many bytes a second at most, as a
slow line would carry it. With --writes the program runs under strace and
the write(2) calls of each step are counted.

Prints one line per step: step, bytes, writes, ms from the key to the last
byte, and at the end the final screen's digest (characters and colours of
every cell but the clock's, through pyte), so that two runs can be compared.
"""
import argparse
import fcntl
import hashlib
import os
import re
import select
import signal
import struct
import subprocess
import sys
import termios
import time

KEYS = {'down': b'\x1bOB', 'up': b'\x1bOA', 'right': b'\x1bOC', 'left': b'\x1bOD',
        'enter': b'\r', 'esc': b'\x1b'}
SPEEDS = {9600: termios.B9600, 19200: termios.B19200, 2400: termios.B2400,
          4800: termios.B4800, 38400: termios.B38400, 1200: termios.B1200}


def main():
    argv = sys.argv[1:]
    if '--' not in argv:
        sys.exit(__doc__)
    first = argv.index('--')
    rest = argv[first + 1:]
    if '--' not in rest:
        sys.exit(__doc__)
    second = rest.index('--')
    command, steps = rest[:second], rest[second + 1:]
    ap = argparse.ArgumentParser()
    ap.add_argument('--baud', type=int)
    ap.add_argument('--rate', type=float)
    ap.add_argument('--settle', type=float, default=300.0)
    ap.add_argument('--out', default='.')
    ap.add_argument('--cwd')
    ap.add_argument('--writes', action='store_true')
    ap.add_argument('--term', default='xterm-256color')
    ap.add_argument('--syscalls', action='store_true',
                    help='trace every system call and count them per step')
    args = ap.parse_args(argv[:first])
    os.makedirs(args.out, exist_ok=True)
    if args.cwd and '/' in command[0]:
        command[0] = os.path.abspath(command[0])
    trace = os.path.join(os.path.abspath(args.out), 'writes.trace')
    if args.writes or args.syscalls:
        args.writes = True
        command = ['strace', '-f', '-ttt', '-xx', '-s', '1000000', '-e',
                   'trace=all' if args.syscalls else 'trace=write',
                   '-e', 'signal=none', '-o', trace] + command

    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack('HHHH', 25, 80, 0, 0))
    if args.baud:
        mode = termios.tcgetattr(slave)
        mode[4] = mode[5] = SPEEDS[args.baud]
        termios.tcsetattr(slave, termios.TCSANOW, mode)
    env = dict(os.environ, TERM=args.term, LANG='C.UTF-8', LC_ALL='C.UTF-8')
    env.pop('LINES', None)
    env.pop('COLUMNS', None)
    child = subprocess.Popen(command, stdin=slave, stdout=slave, stderr=slave, cwd=args.cwd,
                             env=env, start_new_session=True,
                             preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))

    import pyte
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import pyte_erase  # noqa: F401  (erasing reaches every cell)

    class Stream(pyte.ByteStream):
        def feed(self, data):
            pyte.Stream.feed(self, self.utf8_decoder.decode(data))

        def select_other_charset(self, code):
            pass

    screen = pyte.Screen(80, 25)
    stream = Stream(screen)
    stream.use_utf8 = False

    def read_step(started, typing=()):
        """Reads until quiet; returns (bytes, ms to the last byte). `typing`
        holds (time, bytes) of keys still to be written meanwhile."""
        typing = list(typing)
        data = bytearray()
        last = None
        budget = 0.0
        tick = time.monotonic()
        while True:
            now = time.monotonic()
            while typing and now >= typing[0][0]:
                os.write(master, typing.pop(0)[1])
                last = None  # the quiet counts from the last key's answer
            if typing:
                time.sleep(min(0.001, max(0.0, typing[0][0] - now)))
            quiet_from = last if last is not None else started
            wait = (args.settle / 1000.0) if last is not None else 10.0
            if now - quiet_from > wait and not typing:
                break
            if args.rate:
                # An idle line keeps no credit: at most 10 ms of bytes at once.
                budget = min(budget + (now - tick) * args.rate, max(1.0, args.rate * 0.01))
                tick = now
                want = int(budget)
                if want <= 0:
                    time.sleep(0.001 if typing else 0.005)
                    continue
            else:
                want = 65536
            ready, _, _ = select.select([master], [], [], 0.001 if typing else 0.01)
            if not ready:
                continue
            chunk = os.read(master, want)
            if not chunk:
                break
            if args.rate:
                budget -= len(chunk)
            data += chunk
            last = time.monotonic()
        return bytes(data), (None if last is None else (last - started) * 1000.0)

    marks = []
    results = []
    def usage():
        with open('/proc/%d/status' % child.pid) as f:
            status = f.read()
        switches = sum(int(re.search(r'^%s:\s*(\d+)' % name, status, re.M).group(1))
                       for name in ('voluntary_ctxt_switches', 'nonvoluntary_ctxt_switches'))
        with open('/proc/%d/schedstat' % child.pid) as f:
            ns = int(f.read().split()[0])
        return switches, ns

    for i, step in enumerate(steps):
        started = time.monotonic()
        marks.append(0.0 if i == 0 else time.time())
        if step.startswith('idle='):
            # Nothing typed for that many seconds: the program's wake-ups
            # (context switches) and CPU time meanwhile.
            seconds = float(step[5:])
            switches0, ns0 = usage()
            data = bytearray()
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                ready, _, _ = select.select([master], [], [], max(0.0, end - time.monotonic()))
                if ready:
                    data += os.read(master, 65536)
            switches1, ns1 = usage()
            stream.feed(bytes(data))
            print('idle %.0f s wakeups %d cpu_ms %.3f bytes %d' % (
                seconds, switches1 - switches0, (ns1 - ns0) / 1e6, len(data)))
            results.append([step, len(data), None])
            continue
        typing = []
        burst = re.match(r'^(\w+)\*(\d+)@(\d+(?:\.\d+)?)$', step)
        if burst:
            key = KEYS.get(burst.group(1), burst.group(1).encode())
            typing = [(started + k * float(burst.group(3)) / 1000.0, key)
                      for k in range(int(burst.group(2)))]
        elif step == 'redraw':
            os.killpg(child.pid, signal.SIGWINCH)
        elif step != 'first':
            os.write(master, KEYS.get(step, step.encode()))
        data, ms = read_step(started, typing)
        with open(os.path.join(args.out, 'step%d.raw' % i), 'wb') as f:
            f.write(data)
        stream.feed(data)
        results.append([step, len(data), ms])
    marks.append(time.time() + 1e6)
    os.write(master, b'\x1b')
    try:
        child.wait(timeout=5)
    except subprocess.TimeoutExpired:
        child.kill()
        child.wait()
    os.close(master)
    os.close(slave)

    writes = [None] * len(steps)
    if args.writes:
        writes = [0] * len(steps)
        calls = [0] * len(steps)
        frames = [0] * len(steps)
        last_write = [None] * len(steps)
        any_call = re.compile(r'^\d+\s+(\d+\.\d+) \w+\(')
        # Each write of every step kept as DIR/stepN.writeK.raw, for the
        # floor of one animation frame.
        pattern = re.compile(r'^\d+\s+(\d+\.\d+) write\(1, "((?:\\x[0-9a-f]{2})*)"')
        with open(trace) as f:
            for line in f:
                m = any_call.match(line)
                if m:
                    t = float(m.group(1))
                    for i in range(len(steps)):
                        if marks[i] <= t < marks[i + 1]:
                            calls[i] += 1
                            break
                m = pattern.match(line)
                if not m:
                    continue
                t = float(m.group(1))
                for i in range(len(steps)):
                    if marks[i] <= t < marks[i + 1]:
                        data = bytes.fromhex(m.group(2).replace('\\x', ''))
                        name = 'step%d.write%d.raw' % (i, writes[i])
                        with open(os.path.join(args.out, name), 'wb') as out:
                            out.write(data)
                        writes[i] += 1
                        # Writes less than 2 ms apart belong to one frame.
                        if last_write[i] is None or t - last_write[i] > 0.002:
                            frames[i] += 1
                        last_write[i] = t
                        name = 'step%d.frame%d.raw' % (i, frames[i] - 1)
                        with open(os.path.join(args.out, name), 'ab') as out:
                            out.write(data)
                        break
    for i, ((step, n, ms), w) in enumerate(zip(results, writes)):
        line = 'step %-6s bytes %6d writes %4s ms %s' % (
            step, n, '-' if w is None else w, '-' if ms is None else '%.0f' % ms)
        if args.syscalls:
            line += ' syscalls %d' % calls[i]
        print(line)
    digest = hashlib.sha1()
    for y in range(25):
        for x in range(80):
            if y == 1 and 3 <= x <= 20:
                continue  # the clock and the date
            c = screen.buffer[y][x]
            blank = c.data == ' ' and not c.reverse and not c.underscore
            digest.update(repr((c.data, None if blank else c.fg, c.bg, None if blank else c.bold,
                                c.reverse)).encode())
    print('screen %s' % digest.hexdigest()[:16])


if __name__ == '__main__':
    main()
