#!/usr/bin/env python3
"""Every window, control and timer of the table has an entry in docs/glossary.md.

The names are read from the code: the forms and their timers from the view structs of
ui/forms.h, the controls from the Add and AddArray calls that make them in ui/forms.cpp, and the
timers the rooms hold themselves from their FormTimer members. The glossary has a section per
form (its heading names the form in backticks) with a row per control or timer (its first cell
names it in backticks), and a section for the rooms' own timers.

    check_glossary.py ROOT           fails on a name without an entry, an entry naming nothing,
                                     or an entry whose description is empty
    check_glossary.py ROOT --write   adds an empty row for every name without one and fills
                                     the "set by" column from the code

The "set by" column lists the rooms whose code changes the control (a property written, a
control moved, filled, ordered or handed on by reference, a timer switched). It is read from the
code and rewritten by --write; the check never fails on it, since rooms are split and merged
while the controls stay, and only says when it is out of date.
"""
import re
import sys
from pathlib import Path

GLOSSARY = Path("docs") / "glossary.md"
ROOMS_TIMERS = "the rooms' own timers"  # the key of the section of timers outside the forms
ROOMS_HEADING = "## Timers the rooms hold"
HEADER = ["name", "what the player sees", "what the name means", "set by"]
RUN = "run `python3 tests/structure/check_glossary.py . --write` from the repository root"

# A form made with a computed name ("frmSpeakBox" + position) stands in the glossary as
# prefix<n>.
COMPUTED_NAME = "<n>"


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", " ", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def blank_strings(text):
    return re.sub(r'"(?:[^"\\\n]|\\.)*"', '""', text)


def brace_body(text, start):
    """The text from start (just after an opening brace) to its closing brace."""
    depth, i = 1, start
    while i < len(text) and depth:
        depth += {"{": 1, "}": -1}.get(text[i], 0)
        i += 1
    return text[start:i - 1]


def functions(text):
    """The functions defined at the left margin of a source file: (qualified name, its text
    from the name to the closing brace of its body)."""
    found = []
    for match in re.finditer(r"^(?=[A-Za-z_])[^;{}()\n]*?\b([\w:~]+)\s*\(", text, re.M):
        depth, i = 1, match.end()
        while i < len(text) and depth:
            depth += {"(": 1, ")": -1}.get(text[i], 0)
            i += 1
        # After the parameters: qualifiers, then the body, an initialiser list, or a ';'.
        while i < len(text) and text[i] not in "{;:":
            i += 1
        if i >= len(text) or text[i] == ";":
            continue
        if text[i] == ":":
            # Initialisers a(x) or a{x}, up to the brace that follows no name.
            i += 1
            while i < len(text):
                ch = text[i]
                if ch == "(":
                    depth, i = 1, i + 1
                    while i < len(text) and depth:
                        depth += {"(": 1, ")": -1}.get(text[i], 0)
                        i += 1
                    continue
                if ch == "{":
                    before = text[:i].rstrip()
                    if before and (before[-1].isalnum() or before[-1] == "_"):
                        i += len(brace_body(text, i + 1)) + 2
                        continue
                    break
                i += 1
        found.append((match.group(1), text[match.start():i + 1] + brace_body(text, i + 1) + "}"))
    return found


class Names:
    """What the code declares: forms in their order, each with its controls and timers."""

    def __init__(self, root):
        client = Path(root) / "src" / "client"
        header = strip_comments((client / "ui" / "forms.h").read_text(encoding="utf-8"))
        source = strip_comments((client / "ui" / "forms.cpp").read_text(encoding="utf-8"))
        self.forms = {}        # form name -> {control or timer name: kind}
        self.view_form = {}    # view struct -> form name
        self.member_form = {}  # member of Forms -> form name
        timer_members = {}     # view struct -> its FormTimer members
        for match in re.finditer(r"\bstruct\s+(\w+)\s*\{", header):
            body = brace_body(header, match.end())
            named = re.search(r"\bForm\s+form\s*\{\s*\"([^\"]+)\"\s*\}", body)
            if named:
                self.view_form[match.group(1)] = named.group(1)
            elif re.search(r"\bForm\s+form\s*;", body):
                init = re.search(match.group(1) + r"::" + match.group(1) +
                                 r"\([^)]*\)\s*:\s*form\(\s*\"([^\"]+)\"\s*\+", source)
                if init:
                    self.view_form[match.group(1)] = init.group(1) + COMPUTED_NAME
            timer_members[match.group(1)] = re.findall(r"\bFormTimer\s+(\w+)\s*;", body)
            if match.group(1) == "Forms":
                for member in re.finditer(r"^\s*(?:std::array<\s*(\w+)\s*,[^>]*>|(\w+))\s+(\w+)\s*;",
                                          body, re.M):
                    self.member_form[member.group(3)] = member.group(1) or member.group(2)
        self.member_form = {m: self.view_form[v] for m, v in self.member_form.items()
                            if v in self.view_form}
        for view, form in self.view_form.items():
            self.forms[form] = {}

        # The controls: each view's constructor adds them, itself or through a helper.
        adds, calls = {}, {}
        for name, body in functions(source):
            adds[name] = [(m.group(2), m.group(1)) for m in
                          re.finditer(r"\b(Add|AddArray)\(\s*\"(\w+)\"", body)]
            calls[name] = set(re.findall(r"\b(\w+)\s*\(", body))
        for name, body in functions(source):
            view = name.split("::")[0]
            if view not in self.view_form or not name.endswith("::" + view):
                continue
            form = self.forms[self.view_form[view]]
            added = list(adds[name])
            for helper in sorted(calls[name]):
                if helper in adds and "::" not in helper:
                    added.extend(adds[helper])
            for control, how in added:
                form.setdefault(control, "control array" if how == "AddArray" else "control")
            for timer in timer_members.get(view, []):
                timer_name = re.search(r"\b" + timer + r"\(\s*[^,()]+,\s*\"(\w+)\"", body)
                form[timer_name.group(1) if timer_name else timer] = "timer"
        # A control added more than once with indexes is an array too.
        for match in re.finditer(r"\bAdd\(\s*\"(\w+)\"\s*,\s*ControlKind::\w+\s*,\s*(?!-1\b)\w",
                                 source):
            for controls in self.forms.values():
                if controls.get(match.group(1)) == "control":
                    controls[match.group(1)] = "control array"

        # The timers the rooms hold outside the forms.
        self.room_timers = {}
        for path in sorted(client.rglob("*.h")):
            relative = path.relative_to(client)
            if relative.parts[0] == "platform" or str(relative) == "ui/forms.h":
                continue
            header_text = strip_comments(path.read_text(encoding="utf-8"))
            cpp = path.with_suffix(".cpp")
            text = strip_comments(cpp.read_text(encoding="utf-8")) if cpp.exists() else ""
            for match in re.finditer(r"\b(?:class|struct)\s+(\w+)\b[^;{()]*\{", header_text):
                body = brace_body(header_text, match.end())
                for member in re.findall(r"\bFormTimer\s+(\w+)\s*;", body):
                    named = re.search(r"\b" + member + r"\(\s*[^,]+,\s*\"(\w+)\"", text)
                    self.room_timers[named.group(1) if named else member] = (str(relative),
                                                                             match.group(1))
        self.forms[ROOMS_TIMERS] = {t: "timer" for t in self.room_timers}


# Who sets a control: the code's accesses to it, through Forms (forms_.Main.Tou), a view held
# by reference (main_.Tou) or a local alias of either (auto& m = forms_.Main; m.Tou).
ASSIGNMENT = re.compile(r"(?<![=!<>+\-*/%&|^])(?:[+\-*/%&|^]|<<|>>)?=(?!=)")
MUTATOR = re.compile(r"^(?:\[[^\]]*\])?\s*(?:->|\.)\s*(?:Move|AddItem|Clear|SetEnabled|StartAfter|"
                     r"SetInterval|SetFocus|Activate|Items\s*\.|ItemData\s*\.)")
HANDED_ON = re.compile(r"(?:\bZOrder|\bPlace|\bSetFocus)\s*\([^;]*$|[*&]\s*$|"
                       r"^\s*(?:const\s+)?Control\s*[*&]")
OBJECT_PATH = re.compile(r"(?:[\w\]\[]+\s*(?:\.|->)\s*)*$")
STATEMENT_END = re.compile(r";|\)\s*\{|\belse\s*\{|^\s*\}", re.M)


def setters(root, names):
    """(form, name) -> the rooms that set it, as "folder/Class"."""
    client = Path(root) / "src" / "client"
    forms_members = "|".join(sorted(names.member_form, key=len, reverse=True))
    through_forms = re.compile(r"\b(?:" + forms_members + r")\b(?:\[[^\]]*\])?\s*\.\s*(\w+)")
    found = {}
    for path in sorted(client.rglob("*.cpp")):
        relative = path.relative_to(client)
        if relative.parts[0] == "platform" or str(relative) == "ui/forms.cpp":
            continue
        folder = "/".join(relative.parts[:-1]) or "."
        text = blank_strings(strip_comments(path.read_text(encoding="utf-8")))
        header = path.with_suffix(".h")
        held = {}  # member name -> form, for the views a class holds by reference
        if header.exists():
            for view, member in re.findall(r"\b(\w+View)\s*&\s*(\w+)\s*;",
                                           strip_comments(header.read_text(encoding="utf-8"))):
                if view in names.view_form:
                    held[member] = names.view_form[view]
        defined = [n.split("::")[0] for n, _ in functions(text) if "::" in n]
        main_class = max(set(defined), key=defined.count) if defined else relative.stem
        for name, body in functions(text):
            owner = name.split("::")[0] if "::" in name else main_class
            aliases = dict(held)
            for alias, member in re.findall(
                    r"\b(\w+)\s*=\s*(?:[\w\->]+\s*\.\s*)?(" + forms_members +
                    r")\b(?:\[[^\]]*\])?\s*;", body):
                aliases[alias] = names.member_form[member]
            for view, alias in re.findall(r"\b(\w+View)\s*&\s*(\w+)\s*[=,)]", body):
                if view in names.view_form:
                    aliases[alias] = names.view_form[view]
            pattern = None
            if aliases:
                pattern = re.compile(r"(?<![\w.>])(" + "|".join(map(re.escape, aliases)) +
                                     r")\s*(?:\.|->)\s*(\w+)")
            start = 0
            for end_match in list(STATEMENT_END.finditer(body)) + [None]:
                end = end_match.start() if end_match else len(body)
                statement = body[start:end]
                start = end_match.end() if end_match else len(body)
                hits = []
                for match in through_forms.finditer(statement):
                    member = re.match(r"\b(\w+)", statement[match.start():]).group(1)
                    hits.append((names.member_form[member], match.group(1), match))
                if pattern:
                    for match in pattern.finditer(statement):
                        hits.append((aliases[match.group(1)], match.group(2), match))
                for form, control, match in hits:
                    if control not in names.forms.get(form, {}):
                        continue
                    assignment = ASSIGNMENT.search(statement)
                    before = statement[:match.start()]
                    before = before[:OBJECT_PATH.search(before).start()]
                    if ((assignment and assignment.start() > match.start()) or
                            MUTATOR.match(statement[match.end():]) or
                            HANDED_ON.search(before)):
                        found.setdefault((form, control), set()).add(f"{folder}/{owner}")
    for timer, (header, holder) in names.room_timers.items():
        found[(ROOMS_TIMERS, timer)] = {f"{Path(header).parent}/{holder}"}
    return found


def set_by_cell(rooms):
    if not rooms:
        return "— (as ui/forms makes it)"
    return ", ".join(f"`{r.rsplit('/', 1)[1]}` ({r.rsplit('/', 1)[0]})" for r in sorted(
        rooms, key=lambda r: (r.rsplit("/", 1)[1], r)))


def cells(line):
    return [c.strip() for c in line.strip().strip("|").split("|")]


def entry_name(cell):
    """`AnNiu(0..8)` -> AnNiu; None when the cell names nothing in backticks."""
    match = re.match(r"`([^`(]+)", cell)
    return match.group(1).strip() if match else None


def read_glossary(text):
    """Sections in order: (key, heading line index, {name: (line index, cells)})."""
    sections = []
    lines = text.splitlines()
    for i, line in enumerate(lines):
        if line.startswith("## "):
            if line.strip() == ROOMS_HEADING:
                sections.append((ROOMS_TIMERS, i, {}))
            else:
                named = re.match(r"## `([^`]+)`", line)
                sections.append((named.group(1) if named else None, i, {}))
        elif line.startswith("| `") and sections:
            row = cells(line)
            sections[-1][2][entry_name(row[0])] = (i, row)
    return sections


def problems(names, sections):
    found = []
    by_key = {key: entries for key, _, entries in sections if key}
    for form, controls in names.forms.items():
        if form not in by_key:
            found.append(f"form `{form}` has no section (`## \\`{form}\\` ...`) in {GLOSSARY}"
                         if form != ROOMS_TIMERS else
                         f"{GLOSSARY} has no section {ROOMS_HEADING!r} for the rooms' timers")
            continue
        of = f"of `{form}`" if form != ROOMS_TIMERS else "of a room"
        for control, kind in controls.items():
            if control not in by_key[form]:
                found.append(f"{kind} `{control}` {of} has no entry in {GLOSSARY}")
            else:
                row = by_key[form][control][1]
                if len(row) < 3 or not row[1] or not row[2]:
                    found.append(f"{kind} `{control}` {of} has an empty description in "
                                 f"{GLOSSARY}: say what the player sees and what the name means")
    for key, entries in by_key.items():
        if key not in names.forms:
            found.append(f"{GLOSSARY} has a section for `{key}`, which no view of ui/forms.h "
                         f"makes")
            continue
        for control in entries:
            if control not in names.forms[key]:
                found.append(f"{GLOSSARY} has an entry `{control}` under `{key}`, which the code "
                             f"does not make")
    return found


def write(doc, text, names, found):
    lines = text.splitlines()
    sections = read_glossary(text)
    inserts = {}  # line index -> rows to put after it
    for key, heading, entries in sections:
        if key not in names.forms:
            continue
        for control, (i, row) in entries.items():
            if control in names.forms[key]:
                row = (row + [""] * 4)[:4]
                row[3] = set_by_cell(found.get((key, control)))
                lines[i] = "| " + " | ".join(row) + " |"
        missing = [c for c in names.forms[key] if c not in entries]
        if missing:
            last = max([i for i, _ in entries.values()], default=heading)
            inserts[last] = ["| " + " | ".join([f"`{c}`", "", "",
                                                set_by_cell(found.get((key, c)))]) + " |"
                             for c in missing]
    out = []
    for i, line in enumerate(lines):
        out.append(line)
        out.extend(inserts.get(i, []))
    present = {key for key, _, _ in sections}
    for form, controls in names.forms.items():
        if form in present:
            continue
        out += ["", ROOMS_HEADING if form == ROOMS_TIMERS else f"## `{form}`", "",
                "| " + " | ".join(HEADER) + " |", "|" + "---|" * len(HEADER)]
        out += ["| " + " | ".join([f"`{c}`", "", "", set_by_cell(found.get((form, c)))]) + " |"
                for c in controls]
    new = "\n".join(out) + "\n"
    if new != text:
        doc.write_text(new, encoding="utf-8")
        print(f"rewrote {GLOSSARY}")


def main(argv):
    writing = "--write" in argv
    args = [a for a in argv if a != "--write"]
    root = Path(args[0] if args else ".")
    names = Names(root)
    if len(names.forms) < 2 or not any(names.forms.values()):
        print("read no forms or controls from src/client/ui/forms.h and forms.cpp")
        return 1
    doc = root / GLOSSARY
    text = doc.read_text(encoding="utf-8") if doc.exists() else "# Glossary\n"
    found = setters(root, names)
    if writing:
        write(doc, text, names, found)
        text = doc.read_text(encoding="utf-8")
    sections = read_glossary(text)
    broken = problems(names, sections)
    for line in broken:
        print(line)
    if broken:
        print(f"{GLOSSARY} does not match the forms of the code: {RUN} to add a row for every "
              f"new name, then describe it; remove the entries of names the code no longer has.")
        return 0 if writing else 1
    stale = sum(1 for key, _, entries in sections if key in names.forms
                for control, (_, row) in entries.items()
                if (row + [""] * 4)[3] != set_by_cell(found.get((key, control))))
    if stale:
        print(f"note: {stale} \"set by\" cells differ from the code (rooms were split or "
              f"rewired); {RUN} to refresh them")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
