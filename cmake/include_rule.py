#!/usr/bin/env python3
"""The include rule: which folder's files may include which folder's headers.

Every include is written from the source root ("box_update/ports/x.h"), so
include directories alone cannot keep a layer from reaching a higher one. This
check reads every quoted #include of every C and C++ file under the root and
fails on one that the table below does not allow. It runs with each build and
as a test.

    include_rule.py ROOT [--stamp FILE]

Exit 0 when every include is allowed (and the stamp is written), 1 otherwise,
each forbidden include listed as "file:line: includes X, which FOLDER may not".
"""
import os
import re
import sys

# Folder -> the folders its files may include, besides its own. A file belongs
# to the longest folder that starts its path; "*" allows every folder.
ALLOWED = {
    # Floor 0: include nothing of the programs.
    "platform": [],
    "hidaccess": [],
    "box_update/util": [],
    "box_update/rtf": [],
    "virtual_box": ["hidaccess"],
    # Floor 1: what passes between the programs.
    "contracts": [],
    # SHA-256 and SHA256SUMS, shared by package_update and the window.
    "checksums": [],
    # Package signatures: keys, the signature file, the verifiers.
    "signature": ["checksums"],
    # The HID libraries: the record layout and their shared core; the virtual
    # one also the virtual box's wire format.
    "hidcontrol": ["hidaccess", "hidcontrol/common"],
    "hidcontrol/virtual": ["hidaccess", "hidcontrol/common", "virtual_box"],
    "virtual_box/kernel_box": ["virtual_box", "hidaccess"],
    # The loaders.
    "loader_common": ["contracts", "hidaccess", "platform"],
    "flash_loader": ["contracts", "hidaccess", "platform", "loader_common"],
    "flash_loader_basic": ["contracts", "hidaccess", "platform", "loader_common"],
    # The window: util < ports < logic; the adapters reach the logic through
    # ports, never by including it (only the program starts, below).
    "box_update/ports": ["box_update/util"],
    "box_update/logic": ["box_update/util", "box_update/ports", "checksums", "contracts", "hidaccess",
                         "signature"],
    "box_update/portable": ["box_update/util", "box_update/ports", "contracts"],
    "box_update/usb_names": ["box_update/util", "box_update/ports", "box_update/portable"],
    "box_update/qt": ["box_update/util", "box_update/ports", "box_update/portable",
                      "box_update/usb_names", "box_update/rtf", "contracts", "hidaccess",
                      "platform"],
    "box_update/win32": ["box_update/util", "box_update/ports", "box_update/portable",
                         "box_update/rtf", "contracts", "hidaccess", "platform"],
    "package_update": ["box_update/util", "box_update/ports", "box_update/portable",
                       "box_update/rtf", "checksums", "contracts", "platform", "signature"],
    # Around the programs: they may reach anything.
    "bench": ["*"],
    "fuzz": ["*"],
    "tests": ["*"],
}

# The program starts that wire the window together: they alone may include logic/.
PROGRAM_STARTS = {
    "box_update/qt/program.cpp": ["box_update/logic"],
    "box_update/win32/main_win.cpp": ["box_update/logic"],
}

SOURCE_SUFFIXES = (".c", ".cc", ".cpp", ".h", ".hpp")
SKIPPED_FOLDERS = {".git", "build"}
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(path):
    best = None
    for folder in ALLOWED:
        if (path == folder or path.startswith(folder + "/")) and (best is None or len(folder) > len(best)):
            best = folder
    return best


def sources(root):
    for top, folders, files in os.walk(root):
        # Build folders (any folder CMake configured) hold no sources of ours.
        folders[:] = sorted(f for f in folders if f not in SKIPPED_FOLDERS
                            and not os.path.exists(os.path.join(top, f, "CMakeCache.txt")))
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.relpath(os.path.join(top, name), root).replace(os.sep, "/")


def problems(root):
    found = []
    for path in sources(root):
        own = folder_of(path)
        if own is None:
            # A new folder gets its line in the table before its first file.
            found.append(f"{path}: its folder has no line in the include table")
            continue
        allowed = set(ALLOWED[own]) | set(PROGRAM_STARTS.get(path, [])) | {own}
        with open(os.path.join(root, path), encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                # A name without a folder lies beside the file that includes it.
                if "/" not in target:
                    continue
                theirs = folder_of(target)
                if theirs is None or "*" in allowed or theirs in allowed:
                    continue
                found.append(f"{path}:{number}: includes {target}, which {own}/ may not "
                             f"(allowed: {', '.join(sorted(allowed - {own})) or 'nothing'})")
    return found


def main(argv):
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    root = argv[1]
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
