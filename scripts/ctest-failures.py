#!/usr/bin/env python3
"""Prints the last lines of each failed case's output from a ctest run.

Usage: ctest-failures.py <LastTest.log> <LastTestsFailed.log>

ctest prints a failing case's output where the case ends, long before its
summary; a log that is read from its end shows only the summary. This prints
the end of each failure's output once more, to come last.
"""
import re
import sys

LINES = 12
MOST = 6


def main():
    try:
        log = open(sys.argv[1], encoding="utf-8", errors="replace").read()
        failed = [line.split(":", 1)[1].strip() for line in open(sys.argv[2], encoding="utf-8", errors="replace")
                  if ":" in line]
    except (IndexError, OSError) as e:
        print("no ctest logs to read: %s" % e)
        return
    outputs = {}
    for part in re.split(r"^\d+/\d+ Test: ", log, flags=re.M)[1:]:
        name = part.split("\n", 1)[0].strip()
        found = re.search(r"^Output:\n-+\n(.*?)^<end of output>", part, flags=re.M | re.S)
        outputs[name] = found.group(1).rstrip("\n").split("\n") if found else []
    for name in failed[:MOST]:
        lines = [l for l in outputs.get(name, []) if l.strip()]
        print("---- %s failed; the end of its output:" % name)
        for line in lines[-LINES:]:
            print("  " + line[:300])
    if len(failed) > MOST:
        print("---- and %d more failed cases" % (len(failed) - MOST))


if __name__ == "__main__":
    main()
