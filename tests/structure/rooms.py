"""The client's rooms as the code declares them.

A room is a class that Client holds as a member (or that a room holds as a member: the props
bridge's chests), and whose constructor takes a reference to a shared record, a window or
another room. Everything here is read from the headers of src/client: the records are the
members of ClientState, the windows the classes of ui/forms.h, and a room's references are the
parameters of its widest constructor. Nothing is listed by hand, so a room split in two shows up
as two rooms as soon as Client holds them.
"""
import re
from dataclasses import dataclass, field
from pathlib import Path

# Folders outside the core's rooms: the shell, the interfaces it implements, and the records.
NOT_ROOMS = ("platform", "ports", "state")

CLASS = re.compile(r"\b(class|struct)\s+(\w+)\b[^;{()]*\{")
MEMBER = re.compile(
    r"^\s*(?:std::(?:unique_ptr|optional)<\s*(\w+)\s*>|(\w+))\s+(\w+)\s*(?:\{[^;]*\})?;",
    re.M)
HOOK = re.compile(r"^\s*std::function<.*>\s+(\w+)\s*(?:=[^;]*|\{[^;]*\})?;", re.M)


@dataclass
class Room:
    name: str
    file: str                    # the header's path under src/client, without ".h"
    held_by: str                 # "Client" or the room that holds it
    references: list = field(default_factory=list)  # the constructor's reference types, in order
    records: list = field(default_factory=list)     # the ClientState members it receives
    windows: list = field(default_factory=list)     # the forms it receives
    others: list = field(default_factory=list)      # the ports and helpers it receives
    rooms: list = field(default_factory=list)       # the rooms it receives
    hooks: list = field(default_factory=list)       # its std::function members


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def class_bodies(text):
    """Every class or struct of a header: name -> its body (the text between its braces)."""
    bodies = {}
    for match in CLASS.finditer(text):
        depth, start = 1, match.end()
        i = start
        while i < len(text) and depth:
            depth += {"{": 1, "}": -1}.get(text[i], 0)
            i += 1
        bodies.setdefault(match.group(2), text[start:i - 1])
    return bodies


def top_level(body):
    """The body with every nested brace pair (inline functions, nested classes) taken out."""
    out, depth = [], 0
    for ch in body:
        if ch == "{":
            depth += 1
        if depth == 0:
            out.append(ch)
        if ch == "}":
            depth -= 1
            if depth == 0:
                out.append("{}")
    return "".join(out)


def split_parameters(text):
    parts, depth, current = [], 0, []
    for ch in text:
        if ch in "<([":
            depth += 1
        elif ch in ">)]":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append("".join(current))
            current = []
        else:
            current.append(ch)
    if "".join(current).strip():
        parts.append("".join(current))
    return [p.strip() for p in parts]


def constructor_references(name, body):
    """The reference parameters' types of the class's widest constructor (copies left out)."""
    best = None
    for match in re.finditer(r"(?<![~\w])" + name + r"\s*\(", body):
        before = body[:match.start()].rstrip()
        if before and before[-1] not in ";{}:" and not before.endswith("explicit"):
            continue
        depth, i = 1, match.end()
        while i < len(body) and depth:
            depth += {"(": 1, ")": -1}.get(body[i], 0)
            i += 1
        params = split_parameters(body[match.end():i - 1])
        if any(re.search(r"\b" + name + r"\s*&", p) for p in params):
            continue  # a copy or move constructor
        if best is None or len(params) > len(best):
            best = params
    refs = []
    for param in best or []:
        typed = re.match(r"(?:const\s+)?([\w:]+)\s*&\s*\w*", param)
        if typed:
            refs.append(typed.group(1).split("::")[-1])
    return refs


def window_name(view):
    """A form's name in the tables: MainFormView -> MainForm, VosSetView -> VosSet."""
    return view[:-4] if view.endswith("View") else view


def load(root):
    """Every room of the client, Client's members first in their order, each held room after
    its holder."""
    client = Path(root) / "src" / "client"
    classes = {}  # name -> (file, body)
    for header in sorted(client.rglob("*.h")):
        relative = header.relative_to(client)
        text = strip_comments(header.read_text(encoding="utf-8"))
        for name, body in class_bodies(text).items():
            classes.setdefault(name, (str(relative.with_suffix("")), body))

    records = {}  # struct name -> ClientState member
    state_body = classes.get("ClientState", ("", ""))[1]
    for match in MEMBER.finditer(top_level(state_body)):
        records[match.group(1) or match.group(2)] = match.group(3)
    windows = {name for name, (file, _) in classes.items() if file == "ui/forms"}

    def members(body):
        for match in MEMBER.finditer(top_level(body)):
            yield match.group(1) or match.group(2)

    # The candidates: Client's members, then the members of each candidate, breadth first.
    order, holder = [], {}
    queue = [("Client", t) for t in members(classes.get("Client", ("", ""))[1])]
    while queue:
        owner, type_name = queue.pop(0)
        if type_name in holder or type_name not in classes or type_name in records:
            continue
        file = classes[type_name][0]
        if file.split("/")[0] in NOT_ROOMS or type_name in windows:
            continue
        holder[type_name] = owner
        order.append(type_name)
        queue.extend((type_name, t) for t in members(classes[type_name][1]))

    references = {name: constructor_references(name, classes[name][1]) for name in order}
    # A room receives at least one record, window or room; a helper (a timer, a log) does not.
    rooms = set(order)
    changed = True
    while changed:
        changed = False
        for name in list(rooms):
            if not any(r in records or r in windows or (r in rooms and r != name)
                       for r in references[name]):
                rooms.discard(name)
                changed = True

    result = []
    for name in order:
        if name not in rooms:
            continue
        holder_name = holder[name]
        while holder_name != "Client" and holder_name not in rooms:
            holder_name = holder[holder_name]
        body = classes[name][1]
        room = Room(name=name, file=classes[name][0], held_by=holder_name,
                    references=references[name])
        for ref in references[name]:
            if ref in records:
                room.records.append(records[ref])
            elif ref in windows:
                room.windows.append(window_name(ref))
            elif ref in rooms:
                room.rooms.append(ref)
            else:
                room.others.append(ref)
        room.hooks = HOOK.findall(top_level(body))
        result.append(room)
    return result


def width_figure(rooms, bar="#"):
    """The rooms' constructor widths as lines of a bar chart, widest first."""
    ranked = sorted(rooms, key=lambda r: (-len(r.references), r.name))
    label = max((len(r.name) for r in ranked), default=0)
    return [f"  {r.name:<{label}} {len(r.references):>3} {bar * len(r.references)}"
            for r in ranked]
