#!/usr/bin/env python3
"""The client's rooms include each other one way only, and only the byte map reads packets.

Every folder of the client core may include itself and the folders below it in LAYERS; the
Qt shell (platform/) and main.cpp sit on top and may include anything. Like wire/, the game's
tiles and win check (src/rules/, shared with the server) may be included from every room.
Outside src/wire, no file of the client or of the programs beside it names a packet offset,
reads a field by hand or takes a message's values by their position: packets are built by the
builders of wire/messages.h and read as the typed events and commands of wire/server_events.h
and wire/client_events.h. Run with the repository root as the only argument; prints every breach
and exits 1 if there is one.

It also prints how many references each room's constructor takes, widest first: a figure to
watch (a room that needs ever more of the others may be two rooms), never a reason to fail.
"""
import re
import sys
from pathlib import Path

# Bottom first. A new room goes above everything it calls and below everything that calls it.
# A room that is a folder of its own inside another ("table/spectator") has its own place.
LAYERS = ["ports", "state", "ui", "audio", "net", "table", "table/spectator", "hints", "chat",
          "settlement", "props", "autoplay", "protocol", "app"]

# The frame's offsets and the field readers and writers: only the byte map uses them.
BYTE_MAP_ONLY = re.compile(
    r"\b(kCommandLow|kCommandHigh|kSeatByte|kValuesAt|kPayloadAt|kSessionKeyAt|"
    r"kReconnectKeyAt|kChatTextAt|kChatSelectorAt|GetU16LE|GetU32LE|GetU32BE|PutU16LE|"
    r"PutU32LE|PutU32BE|GetValueSigned|PutValue|ReadOneByteText|ReadMixedText|"
    r"ReadTwoByteText|WriteText)\b|\braw\[")

# A message's four values by position ("m.Values[3]"): outside the byte map a message is read
# through the fields of its event.
POSITIONAL_VALUES = re.compile(r"\bValues\b")

# Libraries outside the client that every room may include.
SHARED = ("wire", "rules")

# Generators anyone could work out from what they see: every draw in the programs comes from
# rules/random.h (the operating system's generator, or a ChaCha20 key from it).
GUESSABLE_GENERATOR = re.compile(
    r"\b(mt19937(_64)?|minstd_rand0?|default_random_engine|random_device|ranlux\w+|knuth_b)\b|"
    r"(?<![\w:.>])(std::)?s?rand\s*\(")

# The programs beside the client, held to the same byte map.
OTHER_PROGRAMS = ["server", "rules", "lobby", "signin", "props-demo"]

INCLUDE = re.compile(r'^\s*#\s*include\s+"((?:[a-z_]+/)+)')


def layer_of(folders):
    """The room order's name for a path's folders: the longest listed prefix."""
    for n in range(len(folders), 0, -1):
        name = "/".join(folders[:n])
        if name in LAYERS:
            return name
    return folders[0] if folders else None


def code_lines(path):
    for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
        stripped = line.split("//", 1)[0]
        if stripped.strip():
            yield number, stripped


def byte_map_breaches(where, line):
    if BYTE_MAP_ONLY.search(line):
        yield f"{where}: reads or writes packet bytes outside wire/messages.h"
    if POSITIONAL_VALUES.search(line):
        yield f"{where}: takes a message's values by position; read the fields of its event"
    if GUESSABLE_GENERATOR.search(line):
        yield f"{where}: draws from a generator anyone could work out; use rules/random.h"


def main(root):
    client = Path(root) / "src" / "client"
    breaches = []
    for path in sorted(client.rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        relative = path.relative_to(client)
        folder = layer_of(list(relative.parts[:-1])) if len(relative.parts) > 1 else None
        for number, line in code_lines(path):
            where = f"src/client/{relative}:{number}"
            breaches.extend(byte_map_breaches(where, line))
            match = INCLUDE.match(line)
            if not match or folder in (None, "platform"):
                continue
            target = layer_of(match.group(1).strip("/").split("/"))
            if target in SHARED or target == folder:
                continue
            if folder not in LAYERS:
                breaches.append(f"{where}: folder {folder}/ has no place in the room order")
            elif target not in LAYERS[: LAYERS.index(folder)]:
                breaches.append(f"{where}: {folder}/ includes {target}/, which is not below it")
    for program in OTHER_PROGRAMS:
        folder = Path(root) / "src" / program
        for path in sorted(folder.rglob("*")) if folder.is_dir() else []:
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in code_lines(path):
                where = f"{path.relative_to(root)}:{number}"
                breaches.extend(byte_map_breaches(where, line))
    for breach in breaches:
        print(breach)
    print_constructor_widths(root)
    return 1 if breaches else 0


def print_constructor_widths(root):
    """The references each room's constructor takes, as a bar per room, widest first."""
    import rooms  # beside this file; loaded here so that LAYERS can be imported without it
    try:
        found = rooms.load(root)
    except Exception as error:  # the figure is for reading; it never fails the check
        print(f"constructor widths: could not read the rooms ({error})")
        return
    print(f"constructor widths (references each room's constructor takes), {len(found)} rooms:")
    for line in rooms.width_figure(found):
        print(line)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1] if len(sys.argv) > 1 else "."))
