# SPDX-License-Identifier: GPL-3.0-or-later
"""What a core dump of the program holds: the dump as gdb's gcore writes it, the threads' saved
registers in its notes, and the step the memory journeys end a lock with (nothing of the secrets
in the memory read in place, then none in a dump)."""

import contextlib
import struct
import subprocess

from harness import SCALE
from test_authenticator_bends import memory_still_holding, search


def virtual_gib(pid):
    with open(f"/proc/{pid}/status") as status:
        return next(int(line.split()[1]) for line in status if line.startswith("VmSize:")) / (1 << 20)


@contextlib.contextmanager
def core_dump(session, run):
    """The path of the program's core dump as gcore writes it (the program goes on running);
    removed when the block ends."""
    core = session.root / "lumora.core"
    done = subprocess.run(["gcore", "-o", str(core), str(run.pid)], capture_output=True, text=True,
                          timeout=300 * SCALE)
    written = core.with_name(f"{core.name}.{run.pid}")
    try:
        assert done.returncode == 0 and written.exists(), done.stderr
        yield written
    finally:
        written.unlink(missing_ok=True)


def chunks(path):
    """A large file in pieces of 64 MiB, for search."""
    with open(path, "rb") as dump:
        while chunk := dump.read(64 << 20):
            yield chunk


def register_notes(core):
    """The notes of an ELF core file, each (thread id, note type, its bytes): a thread's notes
    follow its NT_PRSTATUS, whose pr_pid names it."""
    with open(core, "rb") as dump:
        header = dump.read(64)
        assert header[:4] == b"\x7fELF" and header[4] == 2, header[:8]
        table, entry_size, entries = struct.unpack_from("<Q", header, 32)[0], *struct.unpack_from("<HH", header, 54)
        notes, thread = [], 0
        for index in range(entries):
            dump.seek(table + index * entry_size)
            kind, _, offset, _, _, size = struct.unpack("<IIQQQQ", dump.read(40))
            if kind != 4:  # PT_NOTE
                continue
            dump.seek(offset)
            segment, at = dump.read(size), 0
            while at + 12 <= len(segment):
                name_size, desc_size, note_type = struct.unpack_from("<III", segment, at)
                desc_at = at + 12 + (name_size + 3) // 4 * 4
                desc = segment[desc_at:desc_at + desc_size]
                if note_type == 1:  # NT_PRSTATUS
                    thread = struct.unpack_from("<i", desc, 32)[0]
                notes.append((thread, note_type, desc))
                at = desc_at + (desc_size + 3) // 4 * 4
        return notes


def thread_name(pid, thread):
    try:
        with open(f"/proc/{pid}/task/{thread}/comm") as comm:
            return f"{comm.read().strip()} ({thread})"
    except OSError:
        return str(thread)


def core_holding(session, run, forms):
    """What a core dump of the program holds of the forms: (in its register notes, anywhere in
    it)."""
    with core_dump(session, run) as written:
        notes = sorted({f"{name} in note {note_type:#x} of thread {thread_name(run.pid, thread)}"
                        for thread, note_type, desc in register_notes(written) for name in search([desc], forms)})
        return notes, search(chunks(written), forms)


def nothing_left_after_the_lock(session, run, forms):
    """2 s after the lock: no form in the program's memory read in place (which does not stop it,
    as a dump would), and then none in a core dump of it, its registers included."""
    held = memory_still_holding(run.pid, forms, within=2.0)
    assert not held, f"{held} in the program's memory 2 s after the lock"
    if virtual_gib(run.pid) > 64:
        return  # a build that reserves terabytes (the sanitizers'): its dump is the memory just read
    in_registers, held = core_holding(session, run, forms)
    assert not held, f"a core dump after the lock holds {held} (in the threads' registers: {in_registers})"
