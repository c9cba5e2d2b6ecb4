#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""The check that every view shows text as text unless it says otherwise:

    CheckViewTexts.py --root <source tree>

Reads every QML file under <root>/src and fails, naming each place, when
 - a Qt text item that reads markup (Text, Label, TextEdit, TextArea, and the controls' own
   CheckLabel, ClippedText, PlaceholderText) does not state its `textFormat` among its own members,
   or states Text.AutoText: text from outside is Text.PlainText; the program's own markup is
   Text.StyledText (or RichText) with every outside value in it escaped (Texts.escape);
 - IconLabel (QtQuick.Controls.impl) is used: it reads its text as markup and cannot be told not to;
 - a Qt Quick Controls type whose standard look draws its text as markup (Button, MenuItem,
   ComboBox, ToolTip, ...) is the standard one: it must be the shared control of the same name
   (module Lumora.Controls, folder src/ui-kit/controls/qml), which is plain, so the file imports
   Lumora.Controls after its QtQuick.Controls imports, and Lumora.Controls has one of that name.
   Built on by name (Basic.Button), the standard type must replace every part that draws text
   (its contentItem, its delegate, ...), as the shared controls do.
The shared controls that stand in for the standard ones need no statement where they are used."""

import argparse
import re
import sys
from pathlib import Path

# Qt's text items that read markup, by name; each states its textFormat.
RAW_TEXTS = {"Text", "Label", "TextEdit", "TextArea", "CheckLabel", "ClippedText", "PlaceholderText"}
# Qt's items that read markup and have no textFormat.
REFUSED = {"IconLabel"}
# The Qt Quick Controls types whose standard look draws text as markup, with the parts that
# draw it; None: no part of theirs can be replaced (a placeholder that is a child of its own).
MARKUP_CONTROLS = {
    "Button": ("contentItem",), "ToolButton": ("contentItem",), "RoundButton": ("contentItem",),
    "DelayButton": ("contentItem",), "TabButton": ("contentItem",), "CheckBox": ("contentItem",),
    "RadioButton": ("contentItem",), "Switch": ("contentItem",), "ItemDelegate": ("contentItem",),
    "CheckDelegate": ("contentItem",), "RadioDelegate": ("contentItem",), "SwitchDelegate": ("contentItem",),
    "SwipeDelegate": ("contentItem",), "TreeViewDelegate": ("contentItem",), "MenuItem": ("contentItem",),
    "MenuBarItem": ("contentItem",), "ToolTip": ("contentItem",), "ComboBox": ("delegate",),
    "Menu": ("delegate",), "MenuBar": ("delegate",), "DialogButtonBox": ("delegate",),
    "Dialog": ("header", "footer"), "GroupBox": ("label",), "Tumbler": ("delegate",),
    "MonthGrid": ("delegate",), "DayOfWeekRow": ("delegate",), "WeekNumberColumn": ("delegate",),
    "HorizontalHeaderView": ("delegate",), "VerticalHeaderView": ("delegate",),
    "TextField": None, "TextArea": None,
}
SHARED_MODULE = "Lumora.Controls"
SHARED_FOLDER = "src/ui-kit/controls/qml"
CONTROLS_MODULE = re.compile(r"^QtQuick\.Controls(\.(Basic|Fusion|Imagine|Material|Universal|macOS|Windows))?$")

TOKEN = re.compile(r"""
    (?P<space>[ \t\r\f\v]+)
  | (?P<newline>\n)
  | (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>"(?:\\.|[^"\\\n])*"|'(?:\\.|[^'\\\n])*'|`(?:\\.|[^`\\])*`)
  | (?P<name>[A-Za-z_$][A-Za-z0-9_$]*)
  | (?P<number>\d[\w.]*)
  | (?P<punct>.)
""", re.S | re.X)
REGEX_LITERAL = re.compile(r"/(?:\\.|\[(?:\\.|[^\]\\\n])*\]|[^/\\\n\[])+/[a-z]*")
# After these a slash begins a regular expression, not a division.
REGEX_AFTER = set("(,=:[!&|?{};+-*%<>~^") | {"return", "typeof", "case", "in", "of", None}


def tokens(text):
    """(kind, value, line) of the code, without spaces and comments; newlines kept as ";"-like
    ends of statements."""
    found = []
    line = 1
    position = 0
    previous = None
    while position < len(text):
        if text[position] == "/" and previous in REGEX_AFTER:
            literal = REGEX_LITERAL.match(text, position)
            if literal and not text.startswith(("//", "/*"), position):
                found.append(("regex", literal.group(), line))
                previous = "regex"
                position = literal.end()
                continue
        match = TOKEN.match(text, position)
        kind = match.lastgroup
        value = match.group()
        if kind == "newline":
            found.append(("newline", value, line))
        elif kind not in ("space", "comment"):
            found.append((kind, value, line))
            previous = value if kind in ("punct", "name") else kind
        line += value.count("\n")
        position = match.end()
    return found


def imports(code):
    """The file's imports in order: (module, alias or None)."""
    found = []
    for kind_index in range(len(code)):
        kind, value, _ = code[kind_index]
        if kind != "name" or value != "import":
            continue
        if kind_index > 0 and code[kind_index - 1][0] != "newline":
            continue
        parts = []
        index = kind_index + 1
        while index < len(code) and code[index][0] != "newline":
            parts.append(code[index][1])
            index += 1
        text = "".join(parts)
        alias = None
        if "as" in parts:
            alias = parts[parts.index("as") + 1]
            text = "".join(parts[:parts.index("as")])
        module = re.match(r"[A-Za-z_.]*[A-Za-z_]", text)
        if module:
            found.append((module.group(), alias))
    return found


def elements(code):
    """Every object declaration: (qualifier or None, type, line, members), members being the
    names bound at the object's own level ("textFormat", "contentItem", ...)."""
    meaningful = [t for t in code if t[0] != "newline"]
    found = []
    stack = []  # per open brace: the element's record, or None for a block of code
    for index, (kind, value, line) in enumerate(meaningful):
        if value == "{" and kind == "punct":
            record = None
            before = meaningful[index - 1] if index > 0 else None
            # "Type {", "Qualifier.Type {", "Type on property {"
            start = index - 1
            if before and before[0] == "name" and index >= 3 and meaningful[index - 2][1] == "on" \
                    and meaningful[index - 3][0] == "name":
                start = index - 3
            if start >= 0 and meaningful[start][0] == "name" and meaningful[start][1][:1].isupper():
                type_name = meaningful[start][1]
                qualifier = None
                if start >= 2 and meaningful[start - 1][1] == "." and meaningful[start - 2][0] == "name":
                    qualifier = meaningful[start - 2][1]
                    ahead = meaningful[start - 3] if start >= 3 else None
                    if ahead and ahead[1] == ".":
                        qualifier = None  # a longer path: not a type
                        type_name = None
                if type_name is not None:
                    record = (qualifier, type_name, meaningful[start][2], {})
                    found.append(record)
            stack.append(record)
        elif value == "}" and kind == "punct":
            if stack:
                stack.pop()
        elif stack and stack[-1] is not None and kind == "name":
            following = meaningful[index + 1] if index + 1 < len(meaningful) else None
            previous = meaningful[index - 1] if index > 0 else None
            if following and following[1] == ":" and previous and previous[1] in ("{", ";", "}") or \
                    following and following[1] == ":" and previous and previous[2] < line:
                members = stack[-1][3]
                value_tokens = []
                cursor = index + 2
                while cursor < len(meaningful) and meaningful[cursor][2] == meaningful[index + 2][2] \
                        and meaningful[cursor][1] not in (";", "{", "}"):
                    value_tokens.append(meaningful[cursor][1])
                    cursor += 1
                members.setdefault(value, "".join(value_tokens))
    return found


def shared_controls(root):
    folder = root / SHARED_FOLDER
    return {path.stem for path in folder.glob("*.qml")} if folder.is_dir() else set()


def faults_of(path, relative, shared):
    text = path.read_text(encoding="utf-8")
    code = tokens(text)
    imported = imports(code)
    aliases = {alias: module for module, alias in imported if alias}
    # The order of the unqualified imports that provide the controls: the later one wins.
    last_controls = max((i for i, (m, a) in enumerate(imported) if a is None and CONTROLS_MODULE.match(m)), default=-1)
    last_shared = max((i for i, (m, a) in enumerate(imported) if a is None and m == SHARED_MODULE), default=-1)
    faults = []
    for qualifier, type_name, line, members in elements(code):
        where = f"{relative}:{line}"
        module = aliases.get(qualifier) if qualifier else None
        if qualifier and module is None:
            continue  # a type of a module not imported under that name here, or a property path
        named = f"{qualifier}.{type_name}" if qualifier else type_name
        if type_name in REFUSED and (not qualifier or module.startswith("QtQuick.Controls")):
            faults.append(f"{where}: {named} reads its text as markup and cannot be told otherwise: use a Text "
                          "that states its textFormat")
            continue
        if type_name in RAW_TEXTS and (not qualifier or module.startswith(("QtQuick", "Lumora.Controls"))):
            stated = members.get("textFormat")
            if stated is None:
                faults.append(f"{where}: {named} states no textFormat (Text.PlainText for text from outside, "
                              "Text.StyledText for the program's own markup with its values escaped)")
            elif stated.endswith("AutoText"):
                faults.append(f"{where}: {named} reads its text as markup when it looks like markup (AutoText): "
                              "state Text.PlainText, or Text.StyledText with the values escaped")
        if type_name not in MARKUP_CONTROLS:
            continue
        parts = MARKUP_CONTROLS[type_name]
        if qualifier:
            if not CONTROLS_MODULE.match(module):
                continue
            missing = [part for part in parts or () if part not in members]
            if parts is None:
                faults.append(f"{where}: {named} draws its placeholder as markup and it cannot be replaced: build "
                              "on QtQuick.Templates (as the shared controls do) or use the shared one")
            elif missing:
                faults.append(f"{where}: {named} draws its text as markup unless its {', '.join(missing)} is "
                              f"replaced: use the shared {type_name} of {SHARED_MODULE}")
            continue
        if last_controls < 0:
            continue  # not a Qt Quick Controls type here
        if type_name not in shared:
            faults.append(f"{where}: {type_name} draws its text as markup and {SHARED_MODULE} has no plain one: "
                          f"add one to {SHARED_FOLDER} or use another control")
        elif last_shared < last_controls:
            faults.append(f"{where}: {type_name} is the standard one here, which draws its text as markup: import "
                          f"{SHARED_MODULE} after QtQuick.Controls")
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--root", required=True)
    arguments = parser.parse_args()
    root = Path(arguments.root).resolve()
    shared = shared_controls(root)
    reported = []
    for path in sorted((root / "src").rglob("*.qml")):
        reported.extend(faults_of(path, path.relative_to(root).as_posix(), shared))
    for fault in reported:
        print(fault)
    if reported:
        print(f"{len(reported)} fault(s): see the top of cmake/CheckViewTexts.py for the rule", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
