#!/usr/bin/env python3
"""Composes the one table scripts/bench prints: every performance figure we track, ours beside
the baseline or the peer where there is one, and the target. Reads what the benchmarks left in
RESULTS_DIR; a benchmark that did not run shows as "not run".

    bench_report.py RESULTS_DIR > bench.md"""

import json
import os
import re
import statistics
import sys

results = sys.argv[1]


def text(name):
    path = os.path.join(results, name)
    return open(path, encoding="utf-8", errors="replace").read() if os.path.exists(path) else None


def load_json(name):
    t = text(name)
    try:
        return json.loads(t) if t else None
    except ValueError:
        return None


def keyvalues(name):
    t = text(name) or ""
    return {m.group(1): m.group(2) for m in re.finditer(r"^(\w+) (\S+)$", t, re.M)}


def rate(x):
    return f"{x / 1e6:.1f} M/s" if x >= 1e6 else f"{x:,.0f}/s"


rows = []  # (figure, ours, beside, target, met)


def row(figure, ours, beside, target, met=None):
    mark = "" if met is None else ("yes" if met else "**no**")
    rows.append((figure, ours, beside, target, mark))


# Google Benchmark: medians of the repetitions, items per second (CPU time).
bench = load_json("rules.json")
per_second = {}
if bench:
    samples = {}
    for b in bench.get("benchmarks", []):
        if b.get("run_type") == "iteration" and "items_per_second" in b:
            samples.setdefault(b["run_name"], []).append(b["items_per_second"])
    per_second = {k: statistics.median(v) for k, v in samples.items()}


def bm(name):
    name = name.replace(" ", "")
    return next((v for k, v in per_second.items() if name in k.replace(" ", "")), None)


compare = keyvalues("compare.txt")
for near, label, target in (("false", "random hands", 62e6), ("true", "near-winning hands", 38e6)):
    new, old = bm(f"WinCheck<TableCheck, {near}>"), bm(f"WinCheck<SearchCheck, {near}>")
    if new and old:
        row(f"win check, two wildcard kinds, {label} (Google Benchmark, median)", rate(new),
            f"search it replaced: {rate(old)} (× {new / old:.1f})", f"≥ {rate(target)}", new >= target)
    else:
        row(f"win check, {label}", "not run", "", f"≥ {rate(target)}")
if compare:
    differ = int(compare.get("random_differ", -1)) + int(compare.get("near_win_differ", -1))
    hands = int(compare.get("random_hands", 0)) + int(compare.get("near_win_hands", 0))
    row("win check verdicts against the search", f"{differ} differ of {hands:,} hands",
        f"{int(compare.get('random_wins', 0)):,} / {int(compare.get('near_win_wins', 0)):,} of them win "
        "(random / near-winning)", "0 differ", differ == 0)
    size = int(compare.get("table_bytes", 0))
    build = float(compare.get("table_build_seconds", 0))
    row("win check tables: size, build time (CPU)", f"{size / 2**20:.2f} MiB, {build:.3f} s", "",
        "≤ 64 MiB, ≤ 0.3 s", size <= 64 * 2**20 and build <= 0.3)
else:
    row("win check verdicts against the search", "not run", "", "0 differ")

sim = bm("BM_SimulatedHands")
row("simulated bot hands, one core (Google Benchmark, median)", rate(sim) if sim else "not run", "",
    "≥ 50,000/s", sim >= 50000 if sim else None)
simulate = text("simulate.txt") or ""
m = re.search(r"(\d+) hands per second", simulate)
if m:
    failed = re.search(r"(\d+) failed", simulate)
    row("tianjin-server --simulate (wall clock, tables built on the way)", f"{int(m.group(1)):,}/s",
        f"{failed.group(1) if failed else '?'} hands failed", "")

load = load_json("load.json")
if load:
    seated = load.get("seated", load["tables"])
    row(f"one server, {seated} tables of a person and 3 bots, {load['seconds']:.0f} s",
        f"{100 * load['core_share']:.0f} % of a core, {load['peak_mib']:.1f} MiB",
        f"{load['hands']} hands finished" + (f"; {load['dropped']} connections refused" if load.get("dropped") else "")
        + (f"; the server waited {load['run_queue_seconds']:.1f} s in the run queue for a CPU (load average "
           f"{' '.join(load['load_average'])} at the end)" if "run_queue_seconds" in load else ""),
        "2,000 tables ≤ 1 core", seated >= 2000 and load["core_share"] <= 1.0)
    row("answer to the next packet out, beyond the 60 ms send gap (p50 / p99 / max)",
        f"{load['p50_ms']:.2f} / {load['p99_ms']:.2f} / {load['max_ms']:.2f} ms",
        f"{load['answers']:,} answers, by the kernel's receive stamps"
        + (f"; as the load script read them {load['seen_p50_ms']:.2f} / {load['seen_p99_ms']:.2f} / "
           f"{load['seen_max_ms']:.2f} ms" if "seen_p99_ms" in load else ""),
        "p99 ≤ 5 ms", load["p99_ms"] <= 5)
else:
    row("one server, tables of 4 bots over loopback", "not run", "", "2,000 tables ≤ 1 core, p99 ≤ 5 ms")

game = text("game.txt")
m = game and re.search(r"hands: (\d+).*?client CPU: ([\d.]+) s total, ([\d.]+) s per hand; peak memory ([\d.]+) MiB",
                       game, re.S)
steady = game and re.search(r"client CPU after the first hand: ([\d.]+) s per hand over (\d+) hands", game)
spread = game and re.search(r"client CPU per hand after the first: median ([\d.]+) s, from ([\d.]+) to ([\d.]+) s",
                           game)
if m and steady and spread:
    row(f"client CPU per hand, 1024×768, animations on (median of hands 2 to {m.group(1)})",
        f"{spread.group(1)} s",
        f"from {spread.group(2)} to {spread.group(3)} s a hand; mean {steady.group(1)} s; {m.group(3)} s a hand "
        f"over all {m.group(1)} hands, with the start-up, the first drawing of the pictures and the bench's "
        "screenshot", "≤ 0.25 s", float(spread.group(1)) <= 0.25)
elif m and steady:
    row(f"client CPU per hand, 1024×768, animations on (hands 2 to {m.group(1)})", f"{steady.group(1)} s",
        f"{m.group(3)} s over all {m.group(1)} hands, with the start-up, the first drawing of the pictures "
        "and the bench's screenshot", "≤ 0.25 s", float(steady.group(1)) <= 0.25)
elif m:
    row(f"client CPU per hand, 1024×768, animations on ({m.group(1)} hands)", f"{m.group(3)} s", "", "≤ 0.25 s",
        float(m.group(3)) <= 0.25)
later_peak = game and re.search(r"client peak memory after the first hand: ([\d.]+) MiB", game)
bare = game and re.search(r"a bare Qt window: peak memory ([\d.]+) MiB", game)
if m:
    beside = [f"{later_peak.group(1)} MiB from the second hand on (without the first hand's screenshot)"] \
        if later_peak else []
    if bare:
        beside.append(f"a bare Qt window set up as the client's: {bare.group(1)} MiB "
                      f"(the client {float(m.group(4)) - float(bare.group(1)):.1f} MiB above it)")
    row("client peak resident memory", f"{m.group(4)} MiB", "; ".join(beside), "≤ 40 MiB", float(m.group(4)) <= 40)
else:
    row("client CPU per hand, client peak memory", "not run" if game is None else "failed (see game.txt)", "",
        "≤ 0.25 s, ≤ 40 MiB")

render = load_json("render.json")
if render:
    cpu_ns = {}
    for b in render.get("benchmarks", []):
        if b.get("run_type") == "iteration":
            cpu_ns.setdefault(b["run_name"], []).append(b["cpu_time"] * {"ns": 1, "us": 1e3, "ms": 1e6}[b["time_unit"]])
    med = {k: statistics.median(v) / 1e3 for k, v in cpu_ns.items()}
    if all(k in med for k in ("BM_ChangesNothingMoved", "BM_RepaintOneTileMoved", "BM_RepaintWholeTable")):
        row("the window's drawing: what changed / one tile moved and repainted / the whole table (median)",
            f"{med['BM_ChangesNothingMoved']:.1f} / {med['BM_RepaintOneTileMoved']:.1f} / "
            f"{med['BM_RepaintWholeTable']:.0f} µs", "a table in play, 1024×768, offscreen", "")

startup = load_json("startup.json")
if startup:
    ratio = startup["ours_median_s"] / startup["peer_median_s"]
    row("start to first window", f"{startup['ours_median_s']:.3f} s", f"xmj {startup['peer_median_s']:.3f} s "
        f"(× {ratio:.2f}, {startup['runs']} paired runs)", "≤ 0.9 × xmj", ratio <= 0.9)
else:
    note = (text("startup.txt") or "").strip().splitlines()
    row("start to first window, beside xmj", "not run", note[-1][:100] if note else "", "≤ 0.9 × xmj")
idle = game and re.search(r"client idle: ([\d.]+) s CPU in 20 s; resident ([\d.]+) MiB", game)
if idle:
    row("client CPU while idle (waiting at 正在连接服务器...), 20 s", f"{idle.group(1)} s",
        f"resident {idle.group(2)} MiB then", "≤ 0.01 s", float(idle.group(1)) <= 0.01)
else:
    row("client CPU while idle (waiting at 正在连接服务器...), 20 s",
        "not run" if game is None else "not measured (see game.txt)", "", "≤ 0.01 s")

print("# Benchmark figures\n")
machine = (text("machine.txt") or "").strip()
if machine:
    print(machine + "\n")
print("| figure | ours | beside | target | met |")
print("|---|---|---|---|---|")
for r in rows:
    print("| " + " | ".join(r) + " |")
