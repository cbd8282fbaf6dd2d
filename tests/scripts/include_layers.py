#!/usr/bin/env python3
"""The source folders' layers, top to bottom, and what each may include.

    programs (tariffupdate/, alter/)
    ui/ (the window layer)       live/ (a run beside a live application)
                                 mysql/ (the data-access components)
                                 mysql/settings/  ->  mysql/net/
    rtl/ (the small runtime)

A folder includes itself and the folders below it, never one above or beside it.
Prints every include that breaks that and fails; run with the source tree's root.
"""
import pathlib
import re
import sys

# Folder -> the folders its files may include besides its own. Sub-folders belong
# to their folder (live/cluster/ to live/, mysql/net/wire/ to mysql/net/).
ALLOWED = {
    "rtl": set(),
    "mysql/net": {"rtl"},
    "mysql/settings": {"mysql/net", "rtl"},
    "mysql": {"mysql/settings", "mysql/net", "rtl"},
    "live": {"mysql", "mysql/settings", "mysql/net", "rtl"},
    "ui": {"rtl"},
    "tariffupdate": {"ui", "live", "mysql", "mysql/settings", "mysql/net", "rtl"},
    "alter": {"ui", "live", "mysql", "mysql/settings", "mysql/net", "rtl"},
}
# The most specific folder first, so that mysql/net/x.h is mysql/net's.
FOLDERS = sorted(ALLOWED, key=lambda folder: -folder.count("/"))
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def folder_of(path: str):
    for folder in FOLDERS:
        if path == folder or path.startswith(folder + "/"):
            return folder
    return None


def upward_includes(root: pathlib.Path):
    for folder in ALLOWED:
        for source in sorted((root / folder).rglob("*")):
            if source.suffix not in (".h", ".cpp"):
                continue
            relative = source.relative_to(root).as_posix()
            own = folder_of(relative)
            if own != folder:
                continue  # a sub-folder with a layer of its own is checked as that
            for included in INCLUDE.findall(source.read_text(encoding="utf-8", errors="replace")):
                target = folder_of(included)
                if target is None and "/" not in included:
                    target = own  # beside the including file
                if target is None and (root / included).exists():
                    target = included.split("/")[0]  # a folder of the tree that is no layer (tests/, bench/)
                if target is None or target == own or target in ALLOWED[own]:
                    continue  # target None: a file the build makes
                yield f"{relative}: {own}/ includes {included} ({target}/)"


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else ".")
    missing = [folder for folder in ALLOWED if not (root / folder).is_dir()]
    if missing:
        print("no such folder: " + ", ".join(missing))
        return 1
    broken = list(upward_includes(root))
    for line in broken:
        print(line)
    return 1 if broken else 0


if __name__ == "__main__":
    sys.exit(main())
