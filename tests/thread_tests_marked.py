#!/usr/bin/env python3
"""Every test that starts a thread runs in the ThreadSanitizer stage: such a test is defined with
ZEM_THREAD_TEST or ZEM_THREAD_TEST_F (support/ThreadTest.h), which that stage selects. Lists each
test defined with TEST or TEST_F whose body starts a thread, directly or through a class of the
tests that does, and fails when there is one.

Usage: thread_tests_marked.py TESTS_DIR
"""
import pathlib
import re
import sys

THREAD_CALLS = ("std::thread", "std::jthread", "pthread_create")
TEST_START = re.compile(r"^(ZEM_THREAD_TEST_F|ZEM_THREAD_TEST|TEST_F|TEST)\((\w+),\s*(\w+)\)", re.M)
CLASS_START = re.compile(r"^(?:class|struct)\s+(\w+)[^;]*$", re.M)


def thread_classes(sources):
    """Classes of the tests (defined at namespace scope) whose definition starts a thread."""
    names = set()
    for text in sources.values():
        for match in CLASS_START.finditer(text):
            end = text.find("\n};", match.end())
            if end >= 0 and any(call in text[match.end():end] for call in THREAD_CALLS):
                names.add(match.group(1))
    return names


def main():
    root = pathlib.Path(sys.argv[1])
    files = sorted(root.rglob("*.cpp")) + sorted(root.rglob("*.h"))
    sources = {path: path.read_text(encoding="utf-8", errors="replace") for path in files}
    starters = list(THREAD_CALLS) + [re.compile(r"\b%s\b" % name) for name in thread_classes(sources)]
    unmarked = []
    for path, text in sources.items():
        tests = list(TEST_START.finditer(text))
        for i, match in enumerate(tests):
            if match.group(1).startswith("ZEM_THREAD_TEST"):
                continue
            end = tests[i + 1].start() if i + 1 < len(tests) else len(text)
            body = text[match.end():end]
            # Up to the end of the test's own body: the first line that closes it.
            close = body.find("\n}\n")
            body = body if close < 0 else body[:close]
            if any((s in body) if isinstance(s, str) else s.search(body) for s in starters):
                unmarked.append("%s: %s.%s" % (path.relative_to(root), match.group(2), match.group(3)))
    for line in unmarked:
        print("starts a thread but is not a ZEM_THREAD_TEST: " + line)
    return 1 if unmarked else 0


if __name__ == "__main__":
    sys.exit(main())
