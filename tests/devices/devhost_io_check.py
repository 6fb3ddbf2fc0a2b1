#!/usr/bin/env python3
"""Checks `devhost --role io` from outside, as the configuration application and
the main camera of the device text protocol would talk to it.

    devhost_io_check.py --devhost PATH --base 127.X.Y [--dir FOLDER]

The IO module runs at BASE.2 (mask 255.255.255.0, uuid io-1); the application
answers at BASE.4:10410, the camera at BASE.3:10412 and hears the module's repair
broadcasts at BASE.255:10412. Prints "OK" and exits 0, or "FAIL: ..." and 1.
"""
import argparse
import json
import os
import queue
import socket
import subprocess
import sys
import tempfile
import threading
import time

WAIT = 10.0


class Fail(Exception):
    pass


def udp(addr, port):
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind((addr, port))
    s.settimeout(0.2)
    return s


class Host:
    """devhost with its events read on a thread."""

    def __init__(self, cmd, cwd):
        self.proc = subprocess.Popen(cmd, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, text=True, bufsize=1)
        self.events = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.proc.stdout:
            self.events.put(json.loads(line))

    def event(self, ev, **match):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            try:
                e = self.events.get(timeout=end - time.monotonic())
            except queue.Empty:
                break
            if e.get("ev") == ev and all(e.get(k) == v for k, v in match.items()):
                return e
        raise Fail("no event %s %s" % (ev, match))

    def send(self, line):
        self.proc.stdin.write(line + "\n")
        self.proc.stdin.flush()


class Camera:
    """The main camera: answers heartbeats while `answering`, queues the rest."""

    def __init__(self, base):
        self.io = (base + ".2", 10411)
        self.sock = udp(base + ".3", 10412)
        self.bcast = udp(base + ".255", 10412)
        self.answering = False
        self.heartbeats = 0
        self.got = queue.Queue()
        self.stop = False
        for s in (self.sock, self.bcast):
            threading.Thread(target=self._read, args=(s,), daemon=True).start()

    def _read(self, s):
        while not self.stop:
            try:
                data, _ = s.recvfrom(4096)
            except socket.timeout:
                continue
            if data == b"<S;3;io-1>":
                self.heartbeats += 1
                if self.answering:
                    self.sock.sendto(b"<C;3;cam-1>", self.io)
            else:
                self.got.put(data)

    def expect(self, data):
        end = time.monotonic() + WAIT
        while time.monotonic() < end:
            try:
                if self.got.get(timeout=end - time.monotonic()) == data:
                    return
            except queue.Empty:
                break
        raise Fail("camera did not get %r" % data)


def ask(app, io, text, want):
    app.sendto(text, io)
    end = time.monotonic() + WAIT
    while time.monotonic() < end:
        try:
            data, _ = app.recvfrom(4096)
        except socket.timeout:
            continue
        if data == want:
            return
        raise Fail("asked %r, got %r, want %r" % (text, data, want))
    raise Fail("asked %r, no answer" % text)


def check(args, folder):
    base = args.base
    io = (base + ".2", 10411)
    host = Host([args.devhost, "--role", "io", "--iface", "io0,%s.2,255.255.255.0,02:00:00:00:00:02" % base,
                 "--uuid", "io-1"], folder)
    try:
        host.event("ready", uuid="io-1")
        host.event("link", state=0)
        app = udp(base + ".4", 10410)
        cam = Camera(base)

        ask(app, io, b"<A;1>", b"<S;1;io-1;0;;>")
        ask(app, io, ("<A;2;;cam-1;%s.3>" % base).encode(), b"<S;2;io-1;OK>")
        with open(os.path.join(folder, "iocfg.json")) as f:
            cfg = json.load(f)
        if cfg != {"pi_io_uuid": "io-1", "pi_maincam_uuid": "cam-1", "pi_maincam_ip": base + ".3"}:
            raise Fail("iocfg.json %r" % cfg)

        host.event("link", state=1)
        cam.expect(("<S;4;io-1;%s.2>" % base).encode())  # repair broadcast on the subnet
        cam.answering = True
        cam.sock.sendto(("<C;4;cam-1;%s.3>" % base).encode(), io)
        host.event("link", state=2)

        cam.sock.sendto(b"<C;6;cam-1;1,0,1,0,1,0,1,0>", io)
        cam.expect(b"<S;6;io-1;OK>")
        host.event("outputs", values=[1, 0, 1, 0, 1, 0, 1, 0])

        host.send("input 2 1")
        cam.expect(b"<S;5;io-1;0,0,1,0,0,0,0,0>")
        ask(app, io, b"<A;7>", b"<S;7;io-1;0,0,1,0,0,0,0,0;1,0,1,0,1,0,1,0>")
        if cam.heartbeats == 0:
            raise Fail("no heartbeat reached the camera")

        cam.answering = False  # the camera falls silent: outputs drop, then the link
        host.event("outputs", values=[0] * 8)
        host.event("link", state=1)
        cam.expect(("<S;4;io-1;%s.2>" % base).encode())

        host.send("quit")
        if host.proc.wait(timeout=WAIT) != 0:
            raise Fail("devhost exit code %d" % host.proc.returncode)
        cam.stop = True
    finally:
        if host.proc.poll() is None:
            host.proc.kill()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--devhost", required=True)
    p.add_argument("--base", required=True, help="first three parts of the loopback addresses, e.g. 127.0.0")
    p.add_argument("--dir")
    args = p.parse_args()
    try:
        if args.dir:
            check(args, args.dir)
        else:
            with tempfile.TemporaryDirectory() as d:
                check(args, d)
    except Fail as e:
        print("FAIL:", e)
        return 1
    print("OK")
    return 0


if __name__ == "__main__":
    sys.exit(main())
