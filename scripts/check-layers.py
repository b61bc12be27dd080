#!/usr/bin/env python3
"""The house's floors, checked: every #include of the program's own headers and every library a
folder's CMakeLists.txt links must go to the folder itself or to a folder it may use (the table
below, from the architecture). Prints each include or link that reaches up and exits 1 when
there is one.
    python3 scripts/check-layers.py [source-dir]"""
import re
import sys
from pathlib import Path

# folder -> the folders it may use besides itself. `deploy` is the generated deployment
# configuration: plain data, usable from every floor.
MAY_USE = {
    "base": {"deploy"},
    "sysinfo": {"base", "deploy"},
    "product": {"base", "deploy"},
    "trust": {"base", "deploy"},
    "config": {"sysinfo", "product", "trust", "base", "deploy"},
    "report": {"sysinfo", "product", "trust", "base", "deploy"},
    "engine": {"config", "report", "trust", "sysinfo", "product", "base", "deploy"},
    "ui/layer": {"base", "deploy"},
    "ui/screens": {"ui/layer", "engine", "report", "trust", "product", "base", "deploy"},
    "app": {"ui/screens", "ui/layer", "engine", "config", "report", "trust", "sysinfo",
            "product", "base", "deploy"},
}
# The one way up into the engine from the screens: the task and its callback interface.
ONLY_HEADERS = {("ui/screens", "engine"): {"engine/uninstall_task.h"}}
# CMake library name -> folder.
LIBRARIES = {"base": "base", "sysinfo": "sysinfo", "product": "product", "trust": "trust",
             "config": "config", "config_resources": "config", "report": "report",
             "engine": "engine", "ui_layer": "ui/layer", "ui_screens": "ui/screens",
             "app": "app", "ZemNetUL": "report"}


def folder_of(relative):
    parts = relative.split("/")
    if parts[0] == "ui" and len(parts) > 2:
        return "ui/" + parts[1]
    return parts[0] if len(parts) > 1 else None


def main():
    root = Path(sys.argv[1] if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent)
    problems = []
    for folder in MAY_USE:
        base_dir = root / folder
        if not base_dir.is_dir():
            continue
        for source in sorted(base_dir.rglob("*")):
            if source.suffix not in (".cpp", ".h", ".rc") or not source.is_file():
                continue
            relative = source.relative_to(root).as_posix()
            owner = folder_of(relative)
            if owner != folder:
                continue  # a nested folder of its own (ui/layer inside ui)
            for number, line in enumerate(source.read_text(encoding="utf-8").splitlines(), 1):
                match = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                if not match:
                    continue
                target = match.group(1)
                used = folder_of(target)
                if used is None or used not in MAY_USE or used == folder:
                    continue
                allowed = used in MAY_USE[folder]
                only = ONLY_HEADERS.get((folder, used))
                if allowed and only is not None and target not in only:
                    allowed = False
                if not allowed:
                    problems.append(f"{relative}:{number}: includes {target} ({folder} may not "
                                    f"use {used})")
        cmake = base_dir / "CMakeLists.txt"
        if cmake.is_file():
            text = re.sub(r"#[^\n]*", "", cmake.read_text(encoding="utf-8"))
            for call in re.finditer(r"target_link_libraries\s*\(([^)]*)\)", text):
                for word in call.group(1).split()[1:]:
                    used = LIBRARIES.get(word)
                    if used is None or used == folder:
                        continue
                    if used not in MAY_USE[folder]:
                        problems.append(f"{cmake.relative_to(root).as_posix()}: links {word} "
                                        f"({folder} may not use {used})")
    for problem in problems:
        print(problem)
    if problems:
        print(f"check-layers: {len(problems)} include(s) or link(s) reach up a floor")
        return 1
    print("check-layers: every include and link goes to its own floor or below")
    return 0


if __name__ == "__main__":
    sys.exit(main())
