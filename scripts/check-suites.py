#!/usr/bin/env python3
"""Makes sure `make check` runs every test of the host build somewhere: a
test either carries the label of the tests only the host build runs, or the
sanitizer build has it too (by name; a test executable the host build has
not built, by the executable's name). Fails and lists the tests that would
run nowhere.

    check-suites.py HOST_BUILD_DIR SANITIZER_BUILD_DIR LABEL
"""
import json
import pathlib
import subprocess
import sys


def tests(build_dir):
    out = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                         capture_output=True, text=True, check=True).stdout
    return json.loads(out)["tests"]


def name_of(test):
    """The test's name without the parameter GoogleTest's discovery appends
    to value-parameterised tests (it may print addresses, which differ
    between builds)."""
    return test["name"].split("  # GetParam()")[0]


def labels(test):
    for prop in test.get("properties", []):
        if prop["name"] == "LABELS":
            return prop["value"]
    return []


def main():
    host_dir, sanitizer_dir, label = sys.argv[1:4]
    sanitized = tests(sanitizer_dir)
    names = {name_of(t) for t in sanitized}
    executables = {pathlib.Path(t["command"][0]).name for t in sanitized if t.get("command")}
    nowhere = []
    for t in tests(host_dir):
        name = name_of(t)
        if label in labels(t) or name in names:
            continue
        if name.endswith("_NOT_BUILT") and name[: -len("_NOT_BUILT")] in executables:
            continue
        nowhere.append(name)
    if nowhere:
        print(f"tests of {host_dir} that `make check` would run nowhere (neither labelled {label} "
              f"nor in {sanitizer_dir}):", *nowhere, sep="\n  ")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
