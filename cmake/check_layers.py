#!/usr/bin/env python3
"""Layer check: every #include "..." of a module's sources names a header of the module itself or of
a module it declares directly (DEPS / PRIVATE_DEPS of its one-line CMakeLists.txt).

A module is a folder under src/, tests/ or bench/ with a CMakeLists.txt (ecs_library, ecs_test, ecs_bench,
ecs_fuzz or a plain target); it owns the files of that
folder (not of its children). Quoted includes are looked up as the compiler does: next to the
including file, then under src/, then in the test support folders. Headers of test folders that are
not libraries (shared fixtures) may be included by any test or benchmark.

Usage: check_layers.py [ROOT]   exit status 0 when clean, 1 with one line per violation.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), ".."))
TOPS = ("src", "tests", "bench")
SOURCE_ENDINGS = (".h", ".hpp", ".cpp", ".cc", ".inl")
# Where quoted includes are found besides the including file's folder (the include directories of
# the project's targets).
SEARCH = ["src", "tests/support", "tests/support/lua"]
KEYWORDS = {"DEPS", "PRIVATE_DEPS", "SOURCES", "TIMEOUT", "PUBLIC", "PRIVATE", "INTERFACE", "STATIC", "SHARED"}
# Every test program links test_support (cmake/Ecs.cmake).
IMPLICIT = {"ecs_test": {"test_support"}}

DEFINE = re.compile(r"\b(ecs_library|ecs_test|ecs_bench|ecs_fuzz|add_library|add_executable)\s*\(\s*([A-Za-z0-9_]+)")
LINK = re.compile(r"\btarget_link_libraries\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
SET = re.compile(r"\bset\s*\(\s*([A-Za-z0-9_]+)([^)]*)\)", re.S)
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


class Module:
    def __init__(self, name, kind, folder, cmake):
        self.name, self.kind, self.folder, self.cmake = name, kind, folder, cmake
        self.declared = set()
        self.deps = set(IMPLICIT.get(kind, ()))


def strip_comments(text):
    return "\n".join(line.split("#", 1)[0] for line in text.splitlines())


def read_modules():
    modules = {}  # folder (relative) -> Module
    for top in TOPS:
        for dirpath, dirnames, filenames in os.walk(os.path.join(ROOT, top)):
            dirnames.sort()
            if "CMakeLists.txt" not in filenames:
                continue
            cmake = os.path.join(dirpath, "CMakeLists.txt")
            text = strip_comments(open(cmake, encoding="utf-8").read())
            folder = os.path.relpath(dirpath, ROOT)
            variables = {}
            for m in SET.finditer(text):
                variables[m.group(1)] = m.group(2).split()
            define = DEFINE.search(text)
            if not define:
                continue
            kind, name = define.group(1), define.group(2)
            body_start = define.end()
            if kind == "ecs_fuzz":  # ecs_fuzz(DEPS ...): one program per source, no name of its own
                name = "fuzz_targets:" + folder
                body_start = define.start(2)
            module = Module(name, kind, folder, os.path.relpath(cmake, ROOT))
            args = []
            if kind.startswith("ecs_"):
                # ecs_x(name DEPS ... PRIVATE_DEPS ... SOURCES ...): the names after DEPS and PRIVATE_DEPS.
                body = text[body_start:].split(")", 1)[0]
                section = None
                for token in body.split():
                    if token in KEYWORDS:
                        section = token
                    elif section in ("DEPS", "PRIVATE_DEPS"):
                        args.append(token)
            for m in LINK.finditer(text):
                if m.group(1) == name:
                    args += m.group(2).split()
            for token in args:
                var = re.fullmatch(r"\$\{([A-Za-z0-9_]+)\}", token)
                for t in (variables.get(var.group(1), []) if var else [token]):
                    t = t.strip("\"")
                    if t not in KEYWORDS and "::" not in t and not t.startswith("$"):
                        module.declared.add(t)
                        module.deps.add(t)
            modules[folder] = module
    return modules


def resolve(include, source_dir):
    candidates = [os.path.join(source_dir, include)] + [os.path.join(ROOT, s, include) for s in SEARCH]
    for c in candidates:
        if os.path.isfile(c):
            return os.path.relpath(os.path.normpath(c), ROOT)
    return None


def main():
    modules = read_modules()
    by_name = {m.name: m for m in modules.values()}
    problems = []
    for folder, module in sorted(modules.items()):
        for dep in sorted(module.declared):
            if dep not in by_name:  # third-party targets are spelt with "::"
                problems.append(f"{module.cmake}: {module.name} declares {dep}, which is not a module")
        path = os.path.join(ROOT, folder)
        for entry in sorted(os.listdir(path)):
            if not entry.endswith(SOURCE_ENDINGS):
                continue
            source = os.path.join(folder, entry)
            with open(os.path.join(ROOT, source), encoding="utf-8", errors="replace") as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    header = resolve(m.group(1), path)
                    if header is None:
                        problems.append(f"{source}:{number}: \"{m.group(1)}\" is not a file of the project")
                        continue
                    owner = modules.get(os.path.dirname(header))
                    if owner is None or owner is module or owner.name in module.deps:
                        continue
                    if owner.kind in ("ecs_test", "ecs_bench", "add_executable") and module.kind in ("ecs_test", "ecs_bench", "ecs_fuzz"):
                        continue  # a shared test fixture
                    problems.append(f"{source}:{number}: \"{m.group(1)}\" belongs to {owner.name}, "
                                    f"not declared by {module.name} ({module.cmake})")
    for p in problems:
        print(p)
    if problems:
        print(f"layer check: {len(problems)} problem(s); declare the module in the DEPS of the one that "
              "includes it, or move the code to the layer it belongs to")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
