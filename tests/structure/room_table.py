#!/usr/bin/env python3
"""The room table of docs/architecture.md is the code's.

The table between the marker comments is made from the code (rooms.py): every room, its file,
the records, windows and rooms its constructor takes, and its hooks. Only the "what it does"
column is written by hand, and kept as it stands when the table is made again.

    room_table.py ROOT            fails listing every difference between the table and the code
    room_table.py ROOT --write    rewrites the table from the code, keeping the descriptions

A room new to the code gets an empty description, which the check reports until it is written.
"""
import sys
from pathlib import Path

import rooms
from check_layers import LAYERS

DOC = Path("docs") / "architecture.md"
BEGIN = "<!-- rooms:begin (made by tests/structure/room_table.py --write) -->"
END = "<!-- rooms:end -->"
HEADER = ["room", "file", "what it does", "records", "windows and ports",
          "rooms it calls", "hooks (set by its holder)"]

# Rooms that the others reach the outside world through; the table lists them beside the
# windows and ports they stand for, not among the rooms called.
SHELL_HOLDS = ("Runtime", "Transport", "WebPanels")

RUN = "run `python3 tests/structure/room_table.py . --write` from the repository root"


def names(items):
    return ", ".join(f"`{i}`" for i in items) or "—"


def cells_of(room, description):
    place = room.file
    if room.held_by != "Client":
        place += f" (held by `{room.held_by}`)"
    outside = room.windows + room.others + [r for r in room.rooms if r in SHELL_HOLDS]
    called = [r for r in room.rooms if r not in SHELL_HOLDS]
    return [f"`{room.name}`", place, description, names(room.records),
            ", ".join(outside) or "—", ", ".join(called) or "—", names(room.hooks)]


def folder_rank(room):
    folder = room.file.rsplit("/", 1)[0]
    return LAYERS.index(folder) if folder in LAYERS else len(LAYERS)


def row(cells):
    return "| " + " | ".join(cells) + " |"


def parse_row(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def read_table(text):
    """The rows between the markers: room name -> cells; None when the markers are missing."""
    if BEGIN not in text or END not in text:
        return None, None
    inside = text.split(BEGIN, 1)[1].split(END, 1)[0]
    rows = {}
    for line in inside.splitlines():
        if not line.startswith("|"):
            continue
        cells = parse_row(line)
        if cells == HEADER or all(set(c) <= set("-: ") for c in cells):
            continue
        rows[cells[0].strip("`")] = cells
    return rows, inside


def make_table(code_rooms, present):
    ordered = sorted(enumerate(code_rooms), key=lambda ir: (folder_rank(ir[1]), ir[0]))
    lines = [row(HEADER), row(["---"] * len(HEADER))]
    for _, room in ordered:
        description = present.get(room.name, [""] * 3)[2] if present else ""
        lines.append(row(cells_of(room, description)))
    return "\n" + "\n".join(lines) + "\n"


def differences(code_rooms, present):
    found = []
    by_name = {r.name: r for r in code_rooms}
    for room in code_rooms:
        if room.name not in present:
            found.append(f"room `{room.name}` ({room.file}) is in the code but not in the table")
            continue
        want = cells_of(room, present[room.name][2])
        have = present[room.name]
        for column, (a, b) in enumerate(zip(have, want)):
            if a != b:
                found.append(f"room `{room.name}`, {HEADER[column]}: the table says {a!r}, "
                             f"the code says {b!r}")
        if len(have) != len(want):
            found.append(f"room `{room.name}`: the row has {len(have)} cells, not {len(want)}")
    for name in present:
        if name not in by_name:
            found.append(f"room `{name}` is in the table but the code has no such room")
    for room in code_rooms:
        if room.name in present and not present[room.name][2]:
            found.append(f"room `{room.name}` ({room.file}) has no description: say what it "
                         f"does in its \"what it does\" cell in {DOC}")
    return found


def main(argv):
    write = "--write" in argv
    args = [a for a in argv if a != "--write"]
    root = Path(args[0] if args else ".")
    doc = root / DOC
    text = doc.read_text(encoding="utf-8")
    code_rooms = rooms.load(root)
    if not code_rooms:
        print("found no rooms: Client's members could not be read from src/client/app/client.h")
        return 1
    present, inside = read_table(text)
    if present is None:
        print(f"{DOC} has no room table between {BEGIN!r} and {END!r}")
        return 1
    table = make_table(code_rooms, present)
    if write:
        if table != inside:
            doc.write_text(text.replace(BEGIN + inside + END, BEGIN + table + END),
                           encoding="utf-8")
            print(f"rewrote the room table of {DOC}")
        missing = [r.name for r in code_rooms if not present.get(r.name, [""] * 3)[2]]
        for name in missing:
            print(f"room `{name}` has no description yet: write one in {DOC}")
        return 0
    found = differences(code_rooms, present)
    if not found and table != inside:
        found.append("the table's rows are not in the code's order or not laid out as made")
    for line in found:
        print(line)
    if found:
        print(f"The room table of {DOC} differs from the code: {RUN}, then describe every "
              f"room whose \"what it does\" cell is empty.")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
