#!/usr/bin/env python3
"""The structure checks catch what they are for, on a copy of this tree with one change each.

Each case copies src/client and the two pages into a temporary folder, changes the code or a
page the way a real change would (a room split off, a control added, an entry left stale), and
runs the check as ctest runs it. Run with the repository root as the only argument.
"""
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

HERE = Path(__file__).resolve().parent
ROOT = Path(sys.argv[1] if len(sys.argv) > 1 else HERE.parent.parent).resolve()


def run(script, root, *args):
    done = subprocess.run([sys.executable, str(HERE / script), str(root), *args],
                          capture_output=True, text=True, check=False)
    return done.returncode, done.stdout + done.stderr


def edit(path, old, new):
    text = path.read_text(encoding="utf-8")
    assert old in text, f"{path} no longer holds {old!r}: the case needs a new anchor"
    path.write_text(text.replace(old, new, 1), encoding="utf-8")


class Tree(unittest.TestCase):
    def setUp(self):
        self.fresh()

    def fresh(self):
        """A new copy of the tree, in place of the one before."""
        if getattr(self, "tmp", None):
            self.tmp.cleanup()
        self.tmp = tempfile.TemporaryDirectory()
        self.root = Path(self.tmp.name)
        shutil.copytree(ROOT / "src" / "client", self.root / "src" / "client")
        (self.root / "docs").mkdir()
        for page in ("architecture.md", "glossary.md"):
            shutil.copy(ROOT / "docs" / page, self.root / "docs" / page)
        self.client = self.root / "src" / "client"
        self.in_step()

    def in_step(self):
        """Brings the copy's pages in step with its code, so that each case starts from a tree
        that passes whatever the rooms look like today."""
        run("room_table.py", self.root, "--write")
        run("check_glossary.py", self.root, "--write")
        for page, empty, filled in [
                ("architecture.md", r"^(\| `\w+` \| [^|]+ \|)  \|", r"\1 described |"),
                ("glossary.md", r"^(\| `[^`]+` \|)  \|  \|", r"\1 seen | meant |")]:
            path = self.root / "docs" / page
            path.write_text(re.sub(empty, filled, path.read_text(encoding="utf-8"), flags=re.M),
                            encoding="utf-8")

    def tearDown(self):
        self.tmp.cleanup()

    def add_room(self, name, folder, params, member):
        """A new room in folder/, held by Client, taking params."""
        header = self.client / folder / f"{member}.h"
        header.write_text(f'#pragma once\n#include "state/forward.h"\nnamespace tg {{\n'
                          f"class {name} {{\npublic:\n    {name}({params});\n"
                          f"    std::function<void()> OnDone;\n}};\n}}\n", encoding="utf-8")
        edit(self.client / "app" / "client.h", "    Dispatcher dispatcher;\n",
             f"    Dispatcher dispatcher;\n    {name} {member};\n")


class RoomTable(Tree):
    def test_a_tree_in_step_passes(self):
        self.assertEqual(run("room_table.py", self.root), (0, ""))

    def test_a_room_split_off_is_reported_until_written_and_described(self):
        self.add_room("DealFlow", "protocol", "TableState& table, HandState& hand, Forms& forms, "
                      "Wall& wall, Transport& net", "deal_flow")
        code, out = run("room_table.py", self.root)
        self.assertEqual(code, 1)
        self.assertIn("room `DealFlow` (protocol/deal_flow) is in the code but not in the table",
                      out)
        self.assertIn("--write", out)

        page_path = self.root / "docs" / "architecture.md"
        words = lambda text: next(line for line in text.splitlines()
                                  if line.startswith("| `Dispatcher`")).split("|")[3]
        described_before = words(page_path.read_text(encoding="utf-8"))
        code, out = run("room_table.py", self.root, "--write")
        self.assertEqual(code, 0)
        self.assertIn("`DealFlow` has no description yet", out)
        page = (self.root / "docs" / "architecture.md").read_text(encoding="utf-8")
        row = next(line for line in page.splitlines() if line.startswith("| `DealFlow`"))
        self.assertEqual(row, "| `DealFlow` | protocol/deal_flow |  | `Table`, `Hand` | Forms, "
                              "Transport | Wall | `OnDone` |")
        # The rooms already described keep their words.
        self.assertEqual(words(page), described_before)

        code, out = run("room_table.py", self.root)
        self.assertEqual(code, 1)
        self.assertIn("room `DealFlow` (protocol/deal_flow) has no description", out)

        edit(self.root / "docs" / "architecture.md", "| `DealFlow` | protocol/deal_flow |  |",
             "| `DealFlow` | protocol/deal_flow | deals the tiles |")
        self.assertEqual(run("room_table.py", self.root), (0, ""))

    def test_each_kind_of_drift_names_the_room_and_the_column(self):
        cases = [
            # A constructor that takes one more room.
            (lambda t: edit(t.client / "table" / "wall.h", "General& general",
                            "General& general, Audio& audio"),
             "room `Wall`, rooms it calls: the table says 'General', the code says "
             "'General, Audio'"),
            # A room Client no longer holds.
            (lambda t: edit(t.client / "app" / "client.h", "    Records records;\n", ""),
             "room `Records` is in the table but the code has no such room"),
            # A record no longer passed.
            (lambda t: edit(t.client / "audio" / "audio.h", "SeatingState& seating",
                            "int seating"),
             "room `Audio`, records: the table says '`Seating`', the code says '—'"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                self.fresh()
                change(self)
                code, out = run("room_table.py", self.root)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)


class Glossary(Tree):
    def test_a_tree_in_step_passes(self):
        self.assertEqual(run("check_glossary.py", self.root), (0, ""))

    def test_names_without_entries_and_entries_without_names_fail(self):
        cases = [
            (lambda t: edit(t.client / "ui" / "forms.cpp",
                            '    Bird = &form.Add("Bird", ControlKind::Image, -1, t);',
                            '    Bird = &form.Add("Bird", ControlKind::Image, -1, t);\n'
                            '    form.AddArray("Flag", ControlKind::Image, 4, t);'),
             "control array `Flag` of `MainForm` has no entry"),
            # A control of a dialog made through a helper, as the chat windows' strip is.
            (lambda t: edit(t.client / "ui" / "forms.cpp",
                            '    label->Caption = strip;',
                            '    label->Caption = strip;\n'
                            '    form.Add("Grip", ControlKind::Image);'),
             "control `Grip` of `Talk` has no entry"),
            (lambda t: edit(t.client / "net" / "reconnect.h", "class Reconnect {",
                            "class Reconnect {\n    FormTimer retry_;"),
             "timer `retry_` of a room has no entry"),
            (lambda t: edit(t.client / "ui" / "forms.h", "struct ExitView {",
                            'struct NoticeView {\n    Form form{"frmNotice"};\n};\n\n'
                            "struct ExitView {"),
             "form `frmNotice` has no section"),
            (lambda t: edit(t.root / "docs" / "glossary.md", "| `pbCancel` |",
                            "| `pbAbort` |"),
             "has an entry `pbAbort` under `frmExit`, which the code does not make"),
            (lambda t: edit(t.root / "docs" / "glossary.md",
                            "The seconds left in the turn, in bold green on the countdown plate.",
                            ""),
             "`Number` of `MainForm` has an empty description"),
        ]
        for change, message in cases:
            with self.subTest(message=message):
                self.fresh()
                change(self)
                code, out = run("check_glossary.py", self.root)
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)

    def test_write_adds_a_row_to_describe_and_the_check_asks_for_it(self):
        edit(self.client / "ui" / "forms.cpp",
             '    Bird = &form.Add("Bird", ControlKind::Image, -1, t);',
             '    Bird = &form.Add("Bird", ControlKind::Image, -1, t);\n'
             '    form.Add("Flag", ControlKind::Image, -1, t);')
        self.assertEqual(run("check_glossary.py", self.root, "--write")[0], 0)
        page = (self.root / "docs" / "glossary.md").read_text(encoding="utf-8")
        self.assertIn("| `Flag` |  |  | — (as ui/forms makes it) |", page)
        code, out = run("check_glossary.py", self.root)
        self.assertEqual(code, 1)
        self.assertIn("control `Flag` of `MainForm` has an empty description", out)

    def test_a_new_room_setting_a_control_changes_set_by_and_never_fails(self):
        (self.client / "table" / "flags.cpp").write_text(
            '#include "table/flags.h"\nnamespace tg {\n'
            "void Flags::Show() {\n    MainFormView& m = forms_.Main;\n"
            "    m.Bird->Visible = true;\n    if (m.Host->Visible) Count();\n}\n}\n",
            encoding="utf-8")
        code, out = run("check_glossary.py", self.root)
        self.assertEqual(code, 0)
        self.assertIn('"set by" cells differ from the code', out)
        run("check_glossary.py", self.root, "--write")
        page = (self.root / "docs" / "glossary.md").read_text(encoding="utf-8")
        bird = next(line for line in page.splitlines() if line.startswith("| `Bird` |"))
        host = next(line for line in page.splitlines() if line.startswith("| `Host` |"))
        self.assertIn("`Flags` (table)", bird)
        self.assertNotIn("`Flags`", host)  # read, not set
        self.assertEqual(run("check_glossary.py", self.root), (0, ""))


class Layers(Tree):
    def test_widths_are_printed_widest_first_and_never_fail(self):
        code, out = run("check_layers.py", self.root)
        self.assertEqual(code, 0, out)
        widths = [int(line.split()[1]) for line in out.splitlines() if line.startswith("  ")]
        self.assertGreater(len(widths), 20)
        self.assertEqual(widths, sorted(widths, reverse=True))

    def test_a_breach_still_fails_and_the_widths_still_print(self):
        edit(self.client / "table" / "wall.cpp", '#include "table/wall.h"',
             '#include "table/wall.h"\n#include "app/session.h"')
        code, out = run("check_layers.py", self.root)
        self.assertEqual(code, 1)
        self.assertIn("table/ includes app/, which is not below it", out)
        self.assertIn("constructor widths", out)

    def test_the_shared_rules_may_be_included_from_any_room_and_the_server_from_none(self):
        edit(self.client / "table" / "wall.cpp", '#include "table/wall.h"',
             '#include "table/wall.h"\n#include "rules/win_check.h"')
        self.assertEqual(run("check_layers.py", self.root)[0], 0)
        edit(self.client / "table" / "wall.cpp", '#include "rules/win_check.h"',
             '#include "server/rules/hand.h"')
        code, out = run("check_layers.py", self.root)
        self.assertEqual(code, 1)
        self.assertIn("table/ includes server/, which is not below it", out)

    def test_a_message_read_by_position_fails_in_the_client_and_beside_it(self):
        server = self.root / "src" / "server" / "table"
        server.mkdir(parents=True)
        (server / "relay.cpp").write_text(
            "int Relay(const View& v) {\n"
            "    // Values(3) names the sub-code in the protocol's words: a comment may say so.\n"
            "    return v.Values[3];\n}\n", encoding="utf-8")
        edit(self.client / "protocol" / "seating.cpp", "namespace tg {",
             "namespace tg {\nint Peek(const ServerMessage& m) { return m.Values[1]; }")
        code, out = run("check_layers.py", self.root)
        self.assertEqual(code, 1)
        breaches = [line for line in out.splitlines() if "by position" in line]
        self.assertEqual(len(breaches), 2, out)
        self.assertTrue(breaches[0].startswith("src/client/protocol/seating.cpp:"), breaches)
        self.assertTrue(breaches[1].startswith("src/server/table/relay.cpp:3:"), breaches)

    def test_a_generator_anyone_could_work_out_fails(self):
        edit(self.client / "table" / "wall.cpp", "namespace tg {",
             "namespace tg {\nint Face() { static std::mt19937 rng{1}; return rng() % 6; }\n"
             "int Pick(int n) { return std::rand() % n; }\n"
             "// std::mt19937 named in a comment is no draw.")
        code, out = run("check_layers.py", self.root)
        self.assertEqual(code, 1)
        breaches = [line for line in out.splitlines() if "generator anyone could work out" in line]
        self.assertEqual(len(breaches), 2, out)


if __name__ == "__main__":
    unittest.main(argv=[sys.argv[0]], verbosity=1)
