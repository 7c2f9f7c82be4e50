#!/usr/bin/env python3
"""The rooms' include rule (cmake/IncludeRules.cmake) on a two-room project
made for each case: an include across an unlinked library, or into another
room's internals, fails configuring and names the file; the same include
with the library linked passes."""
import subprocess
import sys
import tempfile
from pathlib import Path

rules = Path(sys.argv[1]).resolve()

# Each case: what upper/Upper.cpp includes, whether upper links lower, and
# the words the failure must say (None: configuring succeeds).
CASES = [
    ("linked", '#include "lower/Lower.h"', True, None),
    ("not linked", '#include "lower/Lower.h"', False,
     "upper includes lower/Lower.h (in upper/Upper.cpp) but does not link lower"),
    ("through a header no library lists", '#include "upper/Own.h"', False,
     "upper includes lower/Lower.h (in upper/Own.h) but does not link lower"),
    ("another room's internals", '#include "lower/detail/Inner.h"', True,
     "upper/Upper.cpp includes lower/detail/Inner.h, an internal header of lower/"),
]

PROJECT = """cmake_minimum_required(VERSION 3.25)
project(include-rule-case LANGUAGES CXX)
include({rules}/IncludeRules.cmake)
add_library(lower STATIC lower/Lower.h lower/Lower.cpp lower/detail/Inner.h)
target_include_directories(lower PUBLIC ${{PROJECT_SOURCE_DIR}})
add_library(upper STATIC upper/Upper.cpp)
target_include_directories(upper PRIVATE ${{PROJECT_SOURCE_DIR}})
if({link})
    target_link_libraries(upper PRIVATE lower)
endif()
qdr_check_includes()
"""

FILES = {
    "lower/Lower.h": "#pragma once\nint Lower();\n",
    "lower/detail/Inner.h": "#pragma once\ninline int Inner() { return 1; }\n",
    # A room's own internals are its to include.
    "lower/Lower.cpp": '#include "lower/Lower.h"\n#include "lower/detail/Inner.h"\n'
                       "int Lower() { return Inner(); }\n",
    "upper/Own.h": '#pragma once\n#include "lower/Lower.h"\n',
}

failures = []
for name, include, link, expected in CASES:
    with tempfile.TemporaryDirectory() as folder:
        source = Path(folder) / "source"
        for path, text in FILES.items():
            (source / path).parent.mkdir(parents=True, exist_ok=True)
            (source / path).write_text(text)
        (source / "upper").mkdir(exist_ok=True)
        (source / "upper/Upper.cpp").write_text(include + "\nint Upper() { return 0; }\n")
        (source / "CMakeLists.txt").write_text(
            PROJECT.format(rules=rules.as_posix(), link="TRUE" if link else "FALSE"))
        run = subprocess.run(["cmake", "-S", source, "-B", Path(folder) / "build"],
                             capture_output=True, text=True)
        said = " ".join((run.stdout + run.stderr).split())
        if expected is None and run.returncode != 0:
            failures.append(f"{name}: configuring failed:\n{run.stderr}")
        elif expected is not None and (run.returncode == 0 or expected not in said):
            failures.append(f"{name}: expected a failure saying '{expected}', got "
                            f"status {run.returncode}:\n{run.stderr}")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
