"""tools/cfdump (a script without the .py suffix) loaded as the module `cfdump`, for the tests
that check files against it."""

import importlib.machinery
import importlib.util
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("cfdump", os.path.join(HERE, "..", "cfdump"))
_spec = importlib.util.spec_from_loader("cfdump", _loader)
cfdump = importlib.util.module_from_spec(_spec)
_loader.exec_module(cfdump)


class WrittenFiles(unittest.TestCase):
    """Runs the writer (a program given as the first argument, see main) into a temporary folder
    once for the class; its output lines "name: value" become `facts`."""

    writer = None
    data_limit = 1 << 20

    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.TemporaryDirectory()
        out = subprocess.run([WrittenFiles.writer, cls.folder.name], check=True,
                             capture_output=True, text=True).stdout
        cls.facts = dict(line.split(": ") for line in out.splitlines())

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def read(self, name):
        """The file's bytes and its dump."""
        with open(os.path.join(self.folder.name, name), "rb") as f:
            data = f.read()
        return data, cfdump.dump(cfdump.Container(data), self.data_limit)


def main():
    WrittenFiles.writer = sys.argv.pop(1)
    unittest.main()
