"""tools/cfdump (a script without the .py suffix) loaded as the module `cfdump`, for the tests
that check files against it."""

import importlib.machinery
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_loader = importlib.machinery.SourceFileLoader("cfdump", os.path.join(HERE, "..", "cfdump"))
_spec = importlib.util.spec_from_loader("cfdump", _loader)
cfdump = importlib.util.module_from_spec(_spec)
_loader.exec_module(cfdump)
