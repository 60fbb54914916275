#!/usr/bin/env python3
"""Runs the layer check on a small tree: a module that includes a header of a module it does not
declare fails with file:line, the header, its owner and the module; declaring it makes it pass."""
import os
import subprocess
import sys
import tempfile

CHECK = sys.argv[1]


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


def run(root):
    r = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True)
    return r.returncode, r.stdout


def expect(cond, what, out):
    if not cond:
        print("FAILED:", what, "\n", out)
        sys.exit(1)


with tempfile.TemporaryDirectory() as root:
    write(root, "src/low/CMakeLists.txt", "ecs_library(low)\n")
    write(root, "src/low/low.h", "#pragma once\n")
    write(root, "src/mid/CMakeLists.txt", "ecs_library(mid DEPS low)\n")
    write(root, "src/mid/mid.h", '#pragma once\n#include "low/low.h"\n#include <vector>\n')
    write(root, "src/top/CMakeLists.txt", "ecs_library(top DEPS mid)\n")
    write(root, "src/top/top.cpp", '#include "top/top.h"\n#include "mid/mid.h"\n#include "low/low.h"\n')
    write(root, "src/top/top.h", "#pragma once\n")
    write(root, "tests/top/CMakeLists.txt", "ecs_test(top_tests DEPS top)\n")
    write(root, "tests/top/top_test.cpp", '#include "mid/mid.h"\n#include "missing/nothing.h"\n')

    code, out = run(root)
    expect(code == 1, "undeclared includes fail the check", out)
    expect('src/top/top.cpp:3: "low/low.h" belongs to low, not declared by top (src/top/CMakeLists.txt)' in out,
           "a transitive-only module is reported with file and line", out)
    expect('tests/top/top_test.cpp:1: "mid/mid.h" belongs to mid, not declared by top_tests' in out,
           "tests follow the same rule", out)
    expect('tests/top/top_test.cpp:2: "missing/nothing.h" is not a file of the project' in out,
           "an include that names no file is reported", out)
    expect("src/mid/" not in out, "declared includes pass", out)

    write(root, "src/top/CMakeLists.txt", "ecs_library(top DEPS mid low)\n")
    write(root, "tests/top/CMakeLists.txt", "ecs_test(top_tests DEPS top mid)\n")
    write(root, "tests/top/top_test.cpp", '#include "mid/mid.h"\n')
    code, out = run(root)
    expect(code == 0 and out == "", "a tree that declares what it includes passes", out)

    write(root, "src/top/CMakeLists.txt", "ecs_library(top DEPS mid low nosuch)\n")
    code, out = run(root)
    expect(code == 1 and "top declares nosuch, which is not a module" in out, "a misspelt module name fails", out)
print("ok")
