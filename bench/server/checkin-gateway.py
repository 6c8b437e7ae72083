#!/usr/bin/env python3
"""Live check-in time through the real gateway of this PC's gym server: the
program (with its server package beside it) is started on a fresh profile
as the gym's own server, as a set-up gym PC starts (its stored server
choice is this PC), so that it runs the server behind its gateway on
127.0.0.1:47620. Then, over HTTP to the gateway, as the desk would send
them: the owner and gym are registered, N members are added through the
API (each with a paid month and a card number), and M check-ins are timed,
POST /api/v1/gyms/{g}/attendance/manual and /badge in turn, each for another
member, with the page's body (the swipe instant in `at`), the owner's bearer
token, the desk's device id and an Idempotency-Key, one connection per
request. Prints p50/p99 and the slowest in milliseconds, per way in and
overall, and the answers' statuses. No figure is checked.

usage: checkin-gateway.py <program> [--members N] [--requests M] [--identifier ID] [--artifacts DIR]

Runs itself in a network namespace of its own (the gateway's port is fixed:
another run or test on this machine cannot clash with it), inside a private
Secret Service and, without a display, under xvfb-run (the program needs
one). Expects the program built with the web build embedded
(scripts/build.sh) and its server package beside it.
"""
import argparse
import concurrent.futures
import json
import math
import os
import random
import secrets
import shutil
import statistics
import subprocess
import sys
import time
import uuid
from datetime import datetime, timezone

REPO = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(REPO, "tests", "e2e"))
from gym_pc_e2e import LOCAL, THIS_PC_SERVES, fresh_profile, gym_pc_run, local_health, wait_for_health, wait_port_free  # noqa: E402
from members_e2e import OWNER, Api  # noqa: E402
from web_e2e import Failure, e2e_arguments, enter_test_session, run_script  # noqa: E402

NAMESPACE_FLAG = "TARVO_CHECKIN_BENCH_NETNS"
FIRST = ["Amel", "Yacine", "Nadia", "Karim", "Sofiane", "Lina", "Mehdi", "Imène", "Rym", "Walid", "Chérif", "Sarah"]
LAST = ["Benali", "Haddad", "Cherif", "Boudiaf", "Mansouri", "Zerrouki", "Bouzid", "Saïdi", "Khelifi", "Hamidi"]


def enter_private_network(script):
    """Runs `script` again in a network namespace with only a loopback
    interface; where that cannot be made, runs here when the port is free."""
    if os.environ.get(NAMESPACE_FLAG) == "1":
        subprocess.run(["ip", "link", "set", "lo", "up"], check=True)
        return
    unshare = shutil.which("unshare")
    if unshare and shutil.which("ip"):
        probe = [unshare, "--net"] + ([] if os.geteuid() == 0 else ["--map-root-user"]) + ["true"]
        if subprocess.run(probe, capture_output=True).returncode == 0:
            os.environ[NAMESPACE_FLAG] = "1"
            os.execv(unshare, probe[:-1] + [sys.executable, os.path.abspath(script)] + sys.argv[1:])
    if local_health() is not None:
        raise Failure("no private network namespace here, and a gym server already answers on %s" % LOCAL)


def set_up_gym(desk, count):
    """The owner and gym, then `count` members with a paid month and a ten-digit card each (four at a time)."""
    gym = desk.must("POST", "/auth/register-gym", {
        "name": OWNER["name"], "phone": OWNER["phone"], "password": OWNER["password"],
        "password_confirmation": OWNER["password"], "locale": "en",
        "gym": {"name": OWNER["gym"], "wilaya": OWNER["wilaya"]}})["gym"]
    desk.token = desk.must("POST", "/auth/login", {"login": OWNER["phone"], "password": OWNER["password"],
                                                   "device_name": "check-in bench"})["token"]
    r = random.Random(17)
    wanted = [{"full_name": "%s %s %d" % (r.choice(FIRST), r.choice(LAST), n + 1),
               "phone": "0661%06d" % n, "badge_number": str(4_000_000_000 + n),
               "membership": {"duration_days": 30, "price": 3000, "amount_paid": 3000, "payment_method": "cash"}}
              for n in range(count)]
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(4) as pool:
        made = list(pool.map(lambda body: desk.must("POST", "/gyms/%d/members" % gym["id"], body), wanted))
    members = [(member["id"], body["badge_number"]) for member, body in zip(made, wanted)]
    return gym["id"], members, time.time() - started


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, max(0, math.ceil(q * len(ordered)) - 1))] if ordered else 0.0


def time_checkins(desk, gym_id, members, count):
    """`count` check-ins, manual and badge in turn, each for another member; [(kind, ms, status)]."""
    r = random.Random(23)
    order = members[:]
    r.shuffle(order)
    timed = []

    def one(kind, member_id, badge):
        at = datetime.now(timezone.utc).isoformat(timespec="milliseconds").replace("+00:00", "Z")
        path, body = (("manual", {"gym_member_id": member_id, "at": at}) if kind == "manual"
                      else ("badge", {"badge": badge, "at": at}))
        started = time.perf_counter()
        status, answer = desk.call("POST", "/gyms/%d/attendance/%s" % (gym_id, path), body,
                                   {"Idempotency-Key": str(uuid.uuid4())})
        ms = (time.perf_counter() - started) * 1000
        if status not in (200, 422):
            raise Failure("POST attendance/%s answered %d: %r" % (path, status, answer))
        return ms, (answer.get("data") or {}).get("status", "?")

    # The first requests warm the workers' caches.
    for i in range(4):
        one(("manual", "badge")[i % 2], *order[i])
    for i, (member_id, badge) in enumerate(order[4:4 + count]):
        kind = ("manual", "badge")[i % 2]
        ms, status = one(kind, member_id, badge)
        timed.append((kind, ms, status))
    return timed


def report(members, seconds, timed):
    print("bench checkin gateway: %d members added through the API in %.1f s (%.0f ms each, four at a time); "
          "%d check-ins over HTTP to %s, one connection each" % (len(members), seconds, seconds * 1000 / len(members),
                                                                 len(timed), LOCAL))
    for kind in ("manual", "badge", None):
        values = [ms for k, ms, _ in timed if kind is None or k == kind]
        print("bench checkin gateway: %s: p50 %.1f ms, p99 %.1f ms, slowest %.1f ms, mean %.1f ms (%d runs)"
              % (kind or "all", quantile(values, 0.5), quantile(values, 0.99), max(values), statistics.mean(values),
                 len(values)))
    statuses = {}
    for _, _, status in timed:
        statuses[status] = statuses.get(status, 0) + 1
    print("bench checkin gateway: answers %s" % json.dumps(statuses, sort_keys=True))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--members", type=int, default=2000)
    parser.add_argument("--requests", type=int, default=400)
    args = e2e_arguments(parser)
    enter_private_network(__file__)
    if not enter_test_session(__file__):
        return 1
    count = max(2, min(args.requests, args.members - 4))
    with gym_pc_run(args, "checkin-bench") as (program, root):
        subprocess.run(["secret-tool", "clear", "service", args.identifier, "account", "api-token"])
        fresh_profile(root, "profile")
        device = secrets.token_hex(24)
        # A set-up gym PC: its server choice is this PC, so the page starts the server at once.
        program.store_local(dict(THIS_PC_SERVES, **{"corvel.lang": "en", "tarvo.deviceId": device}))
        program.start(os.path.join(args.artifacts, "checkin-bench-program.log"))
        wait_for_health()
        # The gateway's API as the owner at this desk, as the page calls it.
        desk = Api(device, language="en", timeout=30)
        gym_id, members, seconds = set_up_gym(desk, args.members)
        timed = time_checkins(desk, gym_id, members, count)
        report(members, seconds, timed)
        program.stop()
        wait_port_free()
    return 0


if __name__ == "__main__":
    run_script(main)
