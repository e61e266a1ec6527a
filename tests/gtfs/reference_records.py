#!/usr/bin/env python3
"""The records that the rules give for a feed, worked out a second time and
apart from the program, with Python's csv and zipfile modules: what
tests/gtfs/expected/ holds for the shared feeds.  The GoogleTest
SharedFeeds.* compares the program's records with those files; this script,
run as the CTest test SharedFeedsReference, compares its own.

    reference_records.py FEEDS EXPECTED   compare every expected file
    reference_records.py FEED.zip [--kuerzen] [--ort-aus-namen]   print them

Each record is a line "Name|District|lines|type", the lines without the
zeros after them.  Only what the shared feeds need: UTF-8 files, the needed
columns, no choice by line, agency, day or area.
"""
import collections
import csv
import io
import os
import re
import sys
import unicodedata
import zipfile

TYPES = ["Bus", "Straßenbahn", "S-Bahn", "U-Bahn", "sonstiges"]


def vehicle(route_type):
    try:
        t = int(route_type.strip())
    except ValueError:
        return 4
    if t in (3, 11) or 200 <= t <= 299 or 700 <= t <= 899:
        return 0
    if t in (0, 5) or 900 <= t <= 999:
        return 1
    if t == 2 or 100 <= t <= 199 or t in (403, 404):
        return 2
    if t == 1 or 400 <= t <= 402:
        return 3
    return 4


def line_number(name):
    m = re.fullmatch(r"(?:[A-Za-z]{1,3} ?)?([0-9]+)", name.strip())
    if not m:
        return 0
    n = int(m.group(1))
    return n if 1 <= n <= 255 else 0


def records(path, cut, district_from_name):
    archive = zipfile.ZipFile(path)

    def rows(name):
        with archive.open(name) as f:
            return list(csv.DictReader(io.TextIOWrapper(f, encoding="utf-8-sig", newline="")))

    kind, parent, name, order = {}, {}, {}, []
    for s in rows("stops.txt"):
        stop = s["stop_id"].strip()
        if stop in kind:
            continue
        location = s.get("location_type", "").strip()
        kind[stop] = 0 if location in ("", "0") else 1 if location == "1" else 2
        parent[stop] = s.get("parent_station", "").strip()
        name[stop] = s["stop_name"]
        order.append(stop)

    def station(stop):
        if kind[stop] != 0:
            return None
        p = parent[stop]
        return p if p and kind.get(p) == 1 else stop

    routes = {}
    for r in rows("routes.txt"):
        routes.setdefault(r["route_id"].strip(), (r.get("route_short_name", "").strip(), r["route_type"]))
    trips = {}
    for t in rows("trips.txt"):
        if t["route_id"].strip() in routes:
            trips.setdefault(t["trip_id"].strip(), t["route_id"].strip())
    counts = collections.defaultdict(collections.Counter)
    for st in rows("stop_times.txt"):
        trip, stop = st["trip_id"].strip(), st["stop_id"].strip()
        if trip in trips and stop in kind and station(stop) is not None:
            counts[station(stop)][trips[trip]] += 1

    result = []
    for stop in order:
        if stop not in counts:
            continue
        text = unicodedata.normalize("NFC", name[stop].strip()).strip()
        district = ""
        if district_from_name:
            if text.endswith(")") and " (" in text:
                k = text.rfind(" (")
                text, district = text[:k].strip(), text[k + 2:-1].strip()
            elif ", " in text:
                k = text.find(", ")
                text, district = text[k + 2:].strip(), text[:k].strip()
        if cut:
            text, district = text[:30], district[:30]
        by_line, by_vehicle = collections.Counter(), [0] * 5
        for route, n in counts[stop].items():
            if line_number(routes[route][0]):
                by_line[line_number(routes[route][0])] += n
            by_vehicle[vehicle(routes[route][1])] += n
        top = sorted(by_line.items(), key=lambda x: (-x[1], x[0]))[:10]
        lines = ",".join(str(n) for n in sorted(n for n, _ in top))
        kind_of = max(range(5), key=lambda k: (by_vehicle[k], -k))
        key = (text.encode("cp1252"), district.encode("cp1252"), stop.encode())
        result.append((key, f"{text}|{district}|{lines}|{TYPES[kind_of]}"))
    return [line for _, line in sorted(result)]


def options_of(expected_name):
    """feed.zip.kuerzen.ort-aus-namen.txt: the feed and its options."""
    parts = expected_name[: -len(".txt")].split(".zip")
    return parts[0] + ".zip", parts[1].split(".")[1:]


def main(args):
    if args and args[0].endswith(".zip"):
        for line in records(args[0], "--kuerzen" in args, "--ort-aus-namen" in args):
            print(line)
        return 0
    feeds, expected = args
    if not os.path.isdir(feeds):
        print(f"{feeds} fehlt: nichts zu vergleichen")
        return 0
    failed = 0
    for name in sorted(os.listdir(expected)):
        feed, options = options_of(name)
        with open(os.path.join(expected, name), encoding="utf-8") as f:
            want = f.read().splitlines()
        got = records(os.path.join(feeds, feed), "kuerzen" in options, "ort-aus-namen" in options)
        if got != want:
            failed += 1
            print(f"{name}: the reference gives other records than the file holds", file=sys.stderr)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
