"""Runs the package's tests with pytest where the interpreter has it, else with unittest.

    python3 python/tests/run.py [NAME...]   (NAME: a test file's stem, e.g. test_stubs)

The tests are unittest cases, so that every interpreter runs them; plenq is imported from
sys.path (PYTHONPATH=build/python for the build tree, or an installed wheel).
"""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))


def main(names):
    try:
        import pytest
    except ImportError:
        pytest = None
    if pytest is not None:
        files = [os.path.join(HERE, n + ".py") for n in names] or [HERE]
        return pytest.main(["-q", "-p", "no:cacheprovider", *files])
    sys.path.insert(0, HERE)
    loader = unittest.defaultTestLoader
    if names:
        suite = loader.loadTestsFromNames(names)
    else:
        suite = loader.discover(HERE, top_level_dir=HERE)
    result = unittest.TextTestRunner(verbosity=1).run(suite)
    return 0 if result.wasSuccessful() else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
