#!/usr/bin/env python3
"""A ZKTeco fingerprint terminal speaking the push protocol under /iclock/,
as the door runs need it: the handshake that fetches its options, a poll
for commands, and attendance uploads (one tab-separated line per scan:
PIN, the terminal's wall-clock time, then status, verification and work
codes as the terminals send them).

Used by tests/e2e/doors_e2e.py and bench/doors/; also on its own, against a
relay or a gym server:

  terminal_sim.py --base http://127.0.0.1:8081 --serial CQZ7231000123 handshake
  terminal_sim.py --base ... --serial ... --zone Africa/Algiers scan 101 [102 ...]
"""
import argparse
import datetime
import http.client
import sys
import urllib.parse
import zoneinfo


class Terminal:
    """One terminal with its serial number, talking to `base` (scheme, host, port)."""

    def __init__(self, serial, base, timeout=90):
        self.serial = serial
        parts = urllib.parse.urlsplit(base)
        self.host, self.port = parts.hostname, parts.port or 80
        self.timeout = timeout

    def request(self, method, command, query, body=None):
        """Answers (status, text) of one request to /iclock/<command>?SN=…&<query>."""
        target = "/iclock/%s?SN=%s%s" % (command, urllib.parse.quote(self.serial), "&" + query if query else "")
        connection = http.client.HTTPConnection(self.host, self.port, timeout=self.timeout)
        try:
            headers = {"User-Agent": "iClock Proline", "Connection": "close"}
            if body is not None:
                headers["Content-Type"] = "text/plain"
            connection.request(method, target, body=body, headers=headers)
            answer = connection.getresponse()
            return answer.status, answer.read().decode("utf-8", "replace")
        finally:
            connection.close()

    def handshake(self):
        return self.request("GET", "cdata", "options=all&pushver=2.4.1&language=69")

    def poll(self):
        """Asks for a command, with the terminal's figures as the terminals send
        them (firmware, users, fingerprints, scans, address, fingerprint
        algorithm, face algorithm, faces to enrol, faces, functions): two
        people with a finger each."""
        return self.request("GET", "getrequest", "INFO=Ver%206.60,2,2,0,192.168.1.50,10,7,12,0,111")

    def upload_scans(self, lines):
        """Posts attendance lines (ATTLOG) as one upload; terminals end each line with a line feed."""
        body = "".join(line + "\n" for line in lines).encode()
        return self.request("POST", "cdata", "table=ATTLOG&Stamp=9999", body)


def attendance_line(pin, when):
    """A scan of `pin` at `when`, an aware datetime written as the terminal's
    wall clock (the caller gives it in the gym's time zone)."""
    return "%s\t%s\t0\t1\t0\t0\t0" % (pin, when.strftime("%Y-%m-%d %H:%M:%S"))


def now_in(zone):
    return datetime.datetime.now(zoneinfo.ZoneInfo(zone))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--base", required=True, help="the relay or server, e.g. http://127.0.0.1:8081")
    parser.add_argument("--serial", required=True)
    parser.add_argument("--zone", default="Africa/Algiers", help="the gym's time zone (the terminal's clock)")
    parser.add_argument("what", choices=("handshake", "poll", "scan"))
    parser.add_argument("pins", nargs="*")
    args = parser.parse_args()
    terminal = Terminal(args.serial, args.base)
    if args.what == "handshake":
        status, text = terminal.handshake()
    elif args.what == "poll":
        status, text = terminal.poll()
    else:
        if not args.pins:
            parser.error("scan needs at least one PIN")
        when = now_in(args.zone)
        status, text = terminal.upload_scans([attendance_line(pin, when) for pin in args.pins])
    print(status)
    print(text)
    return 0 if status == 200 else 1


if __name__ == "__main__":
    sys.exit(main())
