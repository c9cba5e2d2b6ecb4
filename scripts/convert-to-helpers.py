#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# Rewrites hand-written code to the shared helpers of common/core/common:
#   setters  property setters to Veyra::Common::SetProperty (PropertyValue.h):
#                if (m == v) return;  m = v;  emit S(...);   (at the end of the function)
#                if (m != v) { m = v; emit S(...); }
#            become  if (Veyra::Common::SetProperty(m, v)) { emit S(...); }
#            Setters that do more than that stay as they are.
#   guards   the lifetime checks of coroutines (a std::shared_ptr<bool> member "alive_" set false
#            or dropped when the object ends, copied or weakly held by its coroutines and asked
#            after each co_await) to Veyra::Common::LifetimeGuard / LifetimeWatch
#            (LifetimeGuard.h). A class is converted when its header (or source) declares the
#            member; every use of the member and of the "alive" copies in that class's files is
#            rewritten.
# Usage: scripts/convert-to-helpers.py [setters|guards|all] [source tree]   (default: all, this tree)
# Re-runnable: what was converted no longer matches. Run scripts/format.sh afterwards.
import os
import re
import subprocess
import sys

mode = sys.argv[1] if len(sys.argv) > 1 else 'all'
root = sys.argv[2] if len(sys.argv) > 2 else os.path.join(os.path.dirname(os.path.abspath(__file__)), '..')
if mode not in ('setters', 'guards', 'all'):
    sys.exit('usage: convert-to-helpers.py [setters|guards|all] [source tree]')
os.chdir(root)
files = subprocess.run(['git', 'ls-files', 'src/*.cpp', 'src/*.h'], capture_output=True, text=True).stdout.split()


def add_include(text, include):
    """`include` after the file's last project include (else after #pragma once)."""
    include = '#include "%s"' % include
    if include in text:
        return text
    lines = text.split('\n')
    last = max((i for i, l in enumerate(lines) if l.startswith('#include "')), default=None)
    if last is None:
        last = next((i for i, l in enumerate(lines) if l.startswith('#pragma once')), 0)
        lines[last + 1:last + 1] = ['', include]
    else:
        lines.insert(last + 1, include)
    return '\n'.join(lines)


# ---- setters ----

ID = r'[A-Za-z_][\w.]*(?:->[\w.]+)*'
MOVE = r'(?P<mv>std::move\()?(?P=v)(?(mv)\))'
def early(first, second):
    return re.compile(
        r'(?P<ind>[ \t]*)if \((?P<' + first + '>' + ID + r') == (?P<' + second + '>' + ID + r')\)(?: \{)?\n'
        r'[ \t]*return;\n(?:[ \t]*\}\n)?'
        r'[ \t]*(?P=m) = ' + MOVE + r';\n'
        r'[ \t]*emit (?P<sig>\w+\([^;\n]*\));\n'
        r'(?=(?P<close>[ \t]*)\}\n)')
def guarded(first, second):
    return re.compile(
        r'(?P<ind>[ \t]*)if \((?P<' + first + '>' + ID + r') != (?P<' + second + '>' + ID + r')\) \{\n'
        r'[ \t]*(?P=m) = ' + MOVE + r';\n'
        r'[ \t]*emit (?P<sig>\w+\([^;\n]*\));\n'
        r'[ \t]*\}\n')
patterns = [early('m', 'v'), early('v', 'm'), guarded('m', 'v'), guarded('v', 'm')]
def replace(match, header):
    # An early return must leave the whole function: its closing brace is the function's
    # (column 0 in a source file, a class member's in a header), else the setter stays.
    close = match.groupdict().get('close')
    if close is not None and len(close) != (4 if header else 0):
        return match.group(0)
    ind = match.group('ind')
    value = ('std::move(%s)' if match.group('mv') else '%s') % match.group('v')
    return '%sif (Veyra::Common::SetProperty(%s, %s)) {\n%s    emit %s;\n%s}\n' % (
        ind, match.group('m'), value, ind, match.group('sig'), ind)

def convert_setters():
    total = 0
    for f in files:
        if f.endswith('common/core/common/PropertyValue.h'):
            continue
        text = open(f).read()
        count = 0
        for p in patterns:
            before = text
            text = p.sub(lambda m: replace(m, f.endswith('.h')), text)
            count += len(p.findall(before)) - len(p.findall(text))
        if count:
            open(f, 'w').write(add_include(text, 'common/core/common/PropertyValue.h'))
            total += count
            print('%3d %s' % (count, f))
    print('%d setters' % total)


# ---- guards ----

DECL = re.compile(r'std::shared_ptr<bool> alive_(?: = std::make_shared<bool>\(true\))?;')
W = 'Veyra::Common::LifetimeWatch'


def convert(text):
    rules = [
        (DECL, 'Veyra::Common::LifetimeGuard alive_;'),
        (re.compile(r',?\n?[ \t]*alive_\(std::make_shared<bool>\(true\)\)'), ''),
        (re.compile(r'\*alive_ = false;'), 'alive_.End();'),
        (re.compile(r'alive_ = std::make_shared<bool>\(false\);'), 'alive_.End();'),
        (re.compile(r'\balive_\.reset\(\);'), 'alive_.End();'),
        # copies and weak holds of the member
        (re.compile(r'(?:const )?(?:auto|std::shared_ptr<bool>|std::weak_ptr<bool>) alive = alive_;'),
         'const ' + W + ' alive = alive_.Watch();'),
        (re.compile(r'alive = std::weak_ptr<bool>\(alive_\)'), 'alive = alive_.Watch()'),
        (re.compile(r'alive = alive_\b(?!\.)'), 'alive = alive_.Watch()'),
        # handed to coroutines and helpers as an argument
        (re.compile(r'(?<=[(,] )alive_(?=[,)])|(?<=\()alive_(?=[,)])'), 'alive_.Watch()'),
        (re.compile(r'\{this, alive_\}'), '{this, alive_.Watch()}'),
        (re.compile(r'std::(?:shared|weak)_ptr<bool> alive\b'), W + ' alive'),
        # the checks
        (re.compile(r'!alive\.expired\(\)'), 'alive'),
        (re.compile(r'\balive\.expired\(\)'), '!alive'),
        (re.compile(r'\*alive\b(?!_)'), 'alive'),
    ]
    for pattern, replacement in rules:
        text = pattern.sub(replacement, text)
    # "set false, then a new dead flag" ends the watches once
    return re.sub(r'([ \t]*)alive_\.End\(\);\n\1alive_\.End\(\);\n', r'\1alive_.End();\n', text)


def convert_guards():
    # The classes' files: a header that declares the member and its source beside it, or a
    # source that declares it itself.
    owners = [f for f in files if DECL.search(open(f).read())]
    targets = set(owners)
    for f in owners:
        if f.endswith('.h') and os.path.exists(f[:-2] + '.cpp'):
            targets.add(f[:-2] + '.cpp')
    for f in sorted(targets):
        text = open(f).read()
        new = convert(text)
        if new != text:
            if 'LifetimeGuard alive_;' in new:
                new = add_include(new, 'common/core/common/LifetimeGuard.h')
            open(f, 'w').write(new)
            print('converted', f)
    print('%d files' % len(targets))


if mode in ('setters', 'all'):
    convert_setters()
if mode in ('guards', 'all'):
    convert_guards()
