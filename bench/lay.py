#!/usr/bin/env python3
"""Lays COUNT Windows installations in HOME/Games (game-00000, ...) for the
benchmark's searches and listings, each as the options say.

Usage: bench/lay.py HOME COUNT [--arch win32|win64] [--no-repair-copy]
                              [--startup damaged|same]
  --arch            a system.reg saying so (none without it)
  --no-repair-copy  drive_c/users in place of the repair copy, so that the
                    folder is an installation the search passes over
  --startup         a start-up file that differs from the repair copy, or
                    one with its bytes (none without it)
"""
import argparse
import os

REPAIR_COPY = "REM repair copy\r\n"
# The start-up file of a listing's fixture: the repair copy's bytes and more,
# so that the comparison reads past the first bytes.
SAME = "REM repair copy\r\nlh %SystemRoot%\\system32\\mscdexnt.exe\r\n"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("home")
    parser.add_argument("count", type=int)
    parser.add_argument("--arch", choices=("win32", "win64"))
    parser.add_argument("--no-repair-copy", action="store_true")
    parser.add_argument("--startup", choices=("damaged", "same"))
    options = parser.parse_args()
    repair = SAME if options.startup == "same" else REPAIR_COPY
    for i in range(options.count):
        windows = os.path.join(options.home, "Games", f"game-{i:05d}", "drive_c/windows")
        os.makedirs(os.path.join(windows, "system32"))
        if options.arch:
            with open(os.path.join(windows, "../../system.reg"), "w") as f:
                f.write(f"WINE REGISTRY Version 2\n\n#arch={options.arch}\n")
        if options.no_repair_copy:
            os.makedirs(os.path.join(windows, "../users"))
            continue
        os.makedirs(os.path.join(windows, "repair"))
        with open(os.path.join(windows, "repair/autoexec.nt"), "w") as f:
            f.write(repair)
        if options.startup:
            with open(os.path.join(windows, "system32/autoexec.nt"), "w") as f:
                f.write("damaged" if options.startup == "damaged" else repair)


main()
