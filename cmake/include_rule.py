#!/usr/bin/env python3
"""The include rule: which room's files may include which rooms' headers.

Every include is written from the source root ("box_update/ports/x.h"), so
include directories alone cannot keep a room from reaching a higher one. This
check reads every #include of ours (quoted, or in angle brackets when it starts
with one of our folders) of every C and C++ file under the root and fails on
one that the table below does not allow, on one that lies in no room
("../x.h"), and on an allowed pair that no file makes: the table is the code's
real graph, so the floors drawn from it say no more than the code does. It runs with each build and
as a test. The same table writes the README's layout and the architecture
page's floors, so the three cannot drift apart.

    include_rule.py ROOT [--stamp FILE]   check the includes
    include_rule.py ROOT --check-docs     check that the docs show this table
    include_rule.py ROOT --write-docs     write the table into the docs

Exit 0 when all is well (and the stamp is written), 1 otherwise, each fault
listed: "file:line: includes X, which FOLDER/ may not", "file:line: includes
X, which lies in no room", "FOLDER/ may include OTHER/, but no file there
does", "file: its folder has no line in the include table", "file: the ... table is not as ... writes it".
"""
import os
import re
import sys

# Room -> the rooms its files may include, besides its own. A file belongs to
# the room of its own folder: a subfolder is a room of its own and needs its
# own line, its parent's line never covers it. Only the folders around the
# programs ("*": they may include every room) cover their subfolders.
ALLOWED = {
    "platform": [],
    "hidaccess": [],
    "checksums": ["util", "platform"],
    # Package signatures: keys, the signature file, the verifiers.
    "signature": ["checksums", "util", "platform"],
    "util": [],
    "rtf": [],
    "contracts": ["hidaccess"],
    "files": ["util", "platform"],
    "hidcontrol/common": ["hidaccess"],
    "hidcontrol/hidraw": ["hidaccess", "hidcontrol/common", "contracts"],
    "hidcontrol/win32": ["hidaccess", "hidcontrol/common"],
    "hidcontrol/virtual": ["hidaccess", "contracts"],
    "loader_common": ["contracts", "hidaccess", "platform"],
    "flash_loader": ["contracts", "loader_common"],
    "flash_loader_basic": ["contracts", "loader_common"],
    "virtual_box": ["hidaccess", "contracts"],
    "virtual_box/kernel_box": ["virtual_box", "hidaccess", "contracts"],
    "virtual_box/gadget_box": ["virtual_box", "hidaccess", "contracts"],
    # The window: ports < logic; the adapters reach the logic through ports,
    # never by including it (only the program starts, below).
    "box_update/ports": ["util"],
    "box_update/logic": ["util", "files", "box_update/ports", "checksums", "contracts", "hidaccess",
                         "signature"],
    "box_update/portable": ["box_update/ports"],
    "box_update/usb_names": ["contracts"],
    "box_update/qt": ["files", "rtf", "box_update/ports", "box_update/portable", "box_update/usb_names",
                      "contracts", "platform"],
    "box_update/win32": ["files", "rtf", "box_update/ports", "box_update/portable", "platform"],
    "package_update": ["util", "files", "rtf", "checksums", "contracts", "platform", "signature"],
    # Around the programs.
    "bench": ["*"],
    "fuzz": ["*"],
    "tests": ["*"],
}

# The program starts that wire the window together: they alone may include logic/.
PROGRAM_STARTS = {
    "box_update/qt/program_qt.cpp": ["box_update/logic"],
    "box_update/win32/program_win.cpp": ["box_update/logic"],
}

# What each folder holds, in the order the README lists them; every room of
# the table above has its line here. Folders without C or C++ sources have no
# room above and are listed for the map alone.
HOLDS = {
    "platform": "the adapters for each platform (`*_posix.cpp`, `*_win.cpp`): sleep, program folder, "
                "program arguments, replacing a file by rename, opening and reading files (wide paths and "
                "delete sharing on Windows), an owned Windows handle, the DLL search limited to System32; "
                "a monotonic clock",
    "hidaccess": "the device record's byte layout (one header for the programs and every library of ours), "
                 "the device table, the HID port, the run-time binding of the "
                 "HID access library and the call into it (the x86 thunk for either calling convention)",
    "checksums": "SHA-256 and the reader of a package's `SHA256SUMS`, shared by `package_update` and "
                 "`box_update`",
    "signature": "package signatures: the signature file (`SHA256SUMS.sig`) and public-key readers, the "
                 "ECDSA P-256 verifier over the system's library (libcrypto on Linux, CNG on Windows), "
                 "and on Linux the signer `package_update` uses",
    "util": "small text and byte helpers shared by `box_update` and `package_update`: lines, case folding, "
            "file masks, byte order",
    "rtf": "a small reader of the rich-text instructions (for the Qt window and `package_update --check`), "
           "and the rule by which both windows tell RTF from plain text",
    "contracts": "what passes between the programs: the names of the logs, markers, scripts, texts and "
                 "folder, the bootloaders' table (ids, search orders, product-string markers and the "
                 "scripts they select), the log lines the verdict reads, the script-label rule, the progress file's "
                 "format, the virtual box's presence line and its loopback wire format",
    "files": "the file-system port and its implementation in standard C++, shared by `box_update` and "
             "`package_update`",
    "hidcontrol/common": "the core both real-USB HID libraries share: records, path rules, framing, one "
                         "handle per path, over a port to the system's HID stack",
    "hidcontrol/hidraw": "the HID library on Linux over sysfs and hidraw (`hid_system_hidraw.cpp`), its "
                         "entry (`library_hidraw.cpp`) and the udev rule it writes from the bootloaders' table at build "
                         "time (`write_udev_rule`)",
    "hidcontrol/win32": "the HID library on Windows over setupapi and hid (`hid_system_win.cpp`) and its "
                        "entry (`library_win.cpp`)",
    "hidcontrol/virtual": "the HID library of the virtual box (`library_virtual.cpp`): the loopback link to "
                          "`virtual_box`",
    "loader_common": "what both loaders share: log lines, tokens and numbers, command reports, the "
                     "bootloader search, the firmware image, the program start, the progress file, and the one "
                     "main loop (`pass_steps.h`)",
    "flash_loader": "the flash loader: text and numeric commands, signature, runs of up to 104 blocks",
    "flash_loader_basic": "the basic loader: numeric commands, one block per acknowledge",
    "virtual_box": "the virtual control box: a bootloader emulator, its loopback server and the HID "
                   "report descriptor its USB forms share",
    "virtual_box/kernel_box": "`usb_kernel_box`: the virtual box's bootloader as an emulated kernel USB "
                              "device (umockdev), for the real-USB tests",
    "virtual_box/gadget_box": "`usb_gadget_box`: the virtual box's bootloader as a USB HID gadget on the "
                              "kernel's dummy controller, for the QEMU guest (`scripts/usb_vm/`)",
    "box_update/ports": "the interfaces through which the window's logic reaches the world (view and "
                        "window layout, form events, registry, processes, device changes and their "
                        "records, local time)",
    "box_update/logic": "what the window decides: `TForm1`, the device reaction, the verdict, the USB "
                        "monitor `TUsbClass`, the window's texts",
    "box_update/portable": "adapters in plain standard C++: local time, a steady clock, the empty "
                           "registry of a system without one",
    "box_update/usb_names": "how a USB device that Linux reports is described to the monitor in the "
                            "texts Windows would give it (portable code)",
    "box_update/qt": "the window on Linux (Qt6 Widgets, udev); only its program start includes `logic/`",
    "box_update/win32": "the window on Windows (Win32, RichEdit, device notifications, registry); only its "
                        "program start includes `logic/`",
    "package_update": "`package_update`: builds an update package from a description and checks packages; "
                      "code-signs and verifies Windows programs through `osslsigncode` (a child process)",
    "install": "the Linux installation: launcher, desktop entry, icon, CPack `.deb`",
    "tests": "unit tests, end-to-end, fault and GUI tests; `tests/fakes/` the stand-ins shared with the "
             "fuzz targets (fake clocks, scripted HID device, fake view, files and a registry in memory) "
             "and the tests' child processes and loader stage",
    "fuzz": "libFuzzer targets for every reader of outside bytes, with seed corpora",
    "bench": "benchmarks (not part of the tests)",
    "demo": "sample data of our own: instructions, hand-made update scripts (shell and `.bat`), the demo "
            "package (`make_package.sh`)",
    "cmake": "this table (`include_rule.py`), the hardening flags, the mingw-w64 cross builds for Windows "
             "(`toolchains/`)",
}

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
SKIPPED_FOLDERS = {".git", "build"}
# Trees of their own inside this one: the check's test tree breaks the rule on purpose.
OTHER_TREES = {"tests/include_rule/broken_tree"}
# Quoted includes, and angle includes, which name ours when they start with one
# of our folders (<box_update/...>); the rest are the system's.
INCLUDE = re.compile(r'^\s*#\s*include\s*(?:"([^"]+)"|<([^>]+)>)')
EVERY_ROOM = "*"


def room_of(path):
    """The room of a file: its own folder's line, or a folder around the programs."""
    folder = os.path.dirname(path)
    if folder in ALLOWED:
        return folder
    while folder:
        folder = os.path.dirname(folder)
        if EVERY_ROOM in ALLOWED.get(folder, []):
            return folder
    return None


def sources(root):
    for top, folders, files in os.walk(root):
        # Build folders (any folder CMake configured) hold no sources of ours.
        here = os.path.relpath(top, root).replace(os.sep, "/")
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS
                            and not os.path.exists(os.path.join(top, f, "CMakeCache.txt"))
                            and os.path.normpath(f"{here}/{f}").replace(os.sep, "/") not in OTHER_TREES)
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")


def our_include(line):
    """The path an include line names when it is one of ours, else None."""
    match = INCLUDE.match(line)
    if not match:
        return None
    quoted, angled = match.groups()
    if quoted is not None:
        # A name without a folder lies beside the file that includes it.
        return quoted if "/" in quoted else None
    tops = {room.split("/")[0] for room in ALLOWED}
    return angled if angled.split("/")[0] in tops else None


def problems(root):
    found = []
    used = set()
    for path in sources(root):
        own = room_of(path)
        if own is None:
            # A new folder gets its line in the table before its first file.
            found.append(f"{path}: its folder has no line in the include table")
            continue
        starts = set(PROGRAM_STARTS.get(path, []))
        allowed = set(ALLOWED[own]) | starts | {own}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                target = our_include(line)
                if target is None:
                    continue
                theirs = room_of(target)
                if theirs is None:
                    # "../logic/x.h" or a folder of no room: the table cannot judge it.
                    found.append(f"{path}:{number}: includes {target}, which lies in no room "
                                 f"(write it from the source root)")
                    continue
                if EVERY_ROOM in allowed or theirs in allowed:
                    if theirs != own:
                        used.add((path if theirs in starts else own, theirs))
                    continue
                found.append(f"{path}:{number}: includes {target}, which {own}/ may not "
                             f"(allowed: {', '.join(sorted(allowed - {own})) or 'nothing'})")
    return found + unused(used)


def unused(used):
    """Allowed pairs no file makes: the table would draw a dependency the code lacks."""
    found = []
    for room, others in ALLOWED.items():
        for other in others:
            if other != EVERY_ROOM and (room, other) not in used:
                found.append(f"{room}/ may include {other}/, but no file there does "
                             f"(take it off the table)")
    for path, others in PROGRAM_STARTS.items():
        for other in others:
            if (path, other) not in used:
                found.append(f"{path} may include {other}/, but does not (take it off the table)")
    return found


# The docs: the floors follow from the table, a room one above the highest it
# may include.
def floors():
    known = {}

    def floor(room, path):
        if room in path:
            raise ValueError(f"the include table runs in a circle: {' -> '.join(path + [room])}")
        if room not in known:
            known[room] = 1 + max((floor(other, path + [room]) for other in ALLOWED[room]), default=-1)
        return known[room]

    for room in ALLOWED:
        if EVERY_ROOM not in ALLOWED[room]:
            floor(room, [])
    return known


def folder_list(rooms):
    return ", ".join(f"`{room}/`" for room in rooms)


def may_include(room):
    if room not in ALLOWED:
        return "no C or C++ sources"
    if EVERY_ROOM in ALLOWED[room]:
        return "every room"
    return folder_list(ALLOWED[room]) or "nothing of ours"


def layout_table():
    lines = ["| Folder | What it holds | May include |", "|---|---|---|"]
    lines += [f"| `{folder}/` | {text} | {may_include(folder)} |" for folder, text in HOLDS.items()]
    return lines


def program_starts_line():
    starts = " and ".join(f"`{path}`" for path in PROGRAM_STARTS)
    rooms = folder_list(sorted({room for extra in PROGRAM_STARTS.values() for room in extra}))
    return f"Besides its room's line, only {starts} may include {rooms}: they wire the window together."


def floors_table():
    lines = ["| Floor | Room | May include |", "|---|---|---|"]
    ranked = floors()
    for room in sorted(ranked, key=lambda room: (ranked[room], list(ALLOWED).index(room))):
        lines.append(f"| {ranked[room]} | `{room}/` | {may_include(room)} |")
    around = [room for room in ALLOWED if EVERY_ROOM in ALLOWED[room]]
    lines.append(f"| around | {folder_list(around)} | every room |")
    return lines + ["", program_starts_line()]


GENERATED = [
    ("README.md", "layout", lambda: layout_table() + ["", program_starts_line()]),
    ("docs/architecture.md", "floors", floors_table),
]


def marks(name):
    return (f"<!-- written by cmake/include_rule.py --write-docs: {name} -->",
            f"<!-- end of {name} -->")


def docs(root, write):
    found = []
    for path, name, make in GENERATED:
        begin, end = marks(name)
        try:
            with open(os.path.join(root, path), encoding="utf-8") as page:
                text = page.read()
        except OSError:
            found.append(f"{path}: missing, it should show the include table's {name}")
            continue
        first, last = text.find(begin), text.find(end)
        if first < 0 or last < first:
            found.append(f"{path}: no {name} block ({begin} ... {end})")
            continue
        wanted = "\n".join([begin] + make() + [end])
        now = text[first:last + len(end)]
        if now == wanted:
            continue
        if write:
            with open(os.path.join(root, path), "w", encoding="utf-8") as page:
                page.write(text[:first] + wanted + text[last + len(end):])
        else:
            found.append(f"{path}: the {name} table is not as cmake/include_rule.py writes it "
                         f"(run: cmake/include_rule.py . --write-docs)")
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
    missing = [room for room in ALLOWED if room not in HOLDS]
    if missing:
        print(f"rooms without a line in HOLDS ({__file__}): {', '.join(missing)}", file=sys.stderr)
        return 1
    if "--check-docs" in argv or "--write-docs" in argv:
        found = docs(root, "--write-docs" in argv)
        for line in found:
            print(line, file=sys.stderr)
        return 1 if found else 0
    stamp = argv[argv.index("--stamp") + 1] if "--stamp" in argv else None
    found = problems(root)
    for line in found:
        print(line, file=sys.stderr)
    if found:
        print(f"include rule broken {len(found)} time(s); the table is in {__file__}", file=sys.stderr)
        return 1
    if stamp:
        with open(stamp, "w", encoding="utf-8") as out:
            out.write("ok\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
