"""Keeps the core's layers honest: reads every include of src/core and names the ones that
reach across. Text stands on nothing, files on text, the ground on both, each subsystem on the
ground, files and text, the windows also on the web views they hold, and only the loop may reach
into every subsystem."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"/]+)/[^"]*"', re.MULTILINE)
ALLOWED = {
    "text": {"text"},
    "files": {"files", "text"},
    "ground": {"ground", "files", "text"},
    "windows": {"ground", "files", "text", "windows", "web"},
}
TOP = "loop"


def crossings(core):
    found = []
    folders = {p.name for p in core.iterdir() if p.is_dir()}
    for source in sorted(core.rglob("*")):
        if source.suffix not in {".h", ".cpp"}:
            continue
        layer = source.relative_to(core).parts[0]
        if layer == TOP or len(source.relative_to(core).parts) < 2:
            continue
        allowed = ALLOWED.get(layer, {"ground", "files", "text", layer})
        for target in INCLUDE.findall(source.read_text(encoding="utf-8")):
            if target in folders and target not in allowed:
                found.append(f"{source.relative_to(core)} includes {target}/")
    return found


def main():
    core = pathlib.Path(sys.argv[1])
    if not core.is_dir():
        print(f"no such folder: {core}")
        return 2
    found = crossings(core)
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
