"""The type stubs of plenq (__init__.pyi) against the package as it runs: the same public
names, each function with the same parameters, every parameter and result typed."""
import ast
import builtins
import inspect
import os
import types
import unittest

import plenq

PACKAGE = os.path.dirname(plenq.__file__)


def _stubs():
    with open(os.path.join(PACKAGE, "__init__.pyi"), encoding="utf-8") as f:
        tree = ast.parse(f.read())
    names = {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names[node.name] = node
        elif isinstance(node, ast.AnnAssign) and isinstance(node.target, ast.Name):
            names[node.target.id] = node
    return names


def _public(module):
    """The public names of the module, without its submodules (which carry their own types)."""
    return {
        name for name in dir(module)
        if not name.startswith("_") and not isinstance(getattr(module, name), types.ModuleType)
    }


def _parameters(function):
    """(name, kind, default as source text or None) of each parameter of a stub."""
    arguments = function.args
    positional = arguments.posonlyargs + arguments.args
    defaults = [None] * (len(positional) - len(arguments.defaults)) + arguments.defaults
    result = []
    for i, (argument, default) in enumerate(zip(positional, defaults)):
        kind = (inspect.Parameter.POSITIONAL_ONLY if i < len(arguments.posonlyargs)
                else inspect.Parameter.POSITIONAL_OR_KEYWORD)
        result.append((argument, kind, default))
    if arguments.vararg:
        result.append((arguments.vararg, inspect.Parameter.VAR_POSITIONAL, None))
    for argument, default in zip(arguments.kwonlyargs, arguments.kw_defaults):
        result.append((argument, inspect.Parameter.KEYWORD_ONLY, default))
    if arguments.kwarg:
        result.append((arguments.kwarg, inspect.Parameter.VAR_KEYWORD, None))
    return result


class Stubs(unittest.TestCase):
    def test_public_names_all_and_stubs_agree(self):
        stubs = set(_stubs()) - {"__version__"}
        stubs = {name for name in stubs if not name.startswith("_")}
        self.assertEqual(_public(plenq), stubs, "dir(plenq) and __init__.pyi")
        self.assertEqual(set(plenq.__all__), stubs, "__all__ and __init__.pyi")
        self.assertIn("__version__", _stubs())
        self.assertTrue(os.path.isfile(os.path.join(PACKAGE, "py.typed")))

    def test_each_function_matches_its_stub(self):
        for name, node in _stubs().items():
            if not isinstance(node, ast.FunctionDef) or name.startswith("_"):
                continue
            with self.subTest(function=name):
                function = getattr(plenq, name)
                # A plain Python function: its signature shows in help(), unlike a compiled one.
                self.assertIsInstance(function, types.FunctionType)
                self.assertIsNotNone(node.returns, "result type")
                actual = list(inspect.signature(function).parameters.values())
                declared = _parameters(node)
                self.assertEqual([(p.name, p.kind) for p in actual],
                                 [(a.arg, kind) for a, kind, _ in declared])
                for parameter, (argument, _, default) in zip(actual, declared):
                    self.assertIsNotNone(argument.annotation, f"type of {argument.arg}")
                    if default is None:
                        self.assertIs(parameter.default, inspect.Parameter.empty, argument.arg)
                    elif not (isinstance(default, ast.Constant) and default.value is ...):
                        self.assertEqual(parameter.default, ast.literal_eval(default),
                                         argument.arg)

    def test_each_class_matches_its_stub(self):
        for name, node in _stubs().items():
            if not isinstance(node, ast.ClassDef) or name.startswith("_"):
                continue
            with self.subTest(cls=name):
                cls = getattr(plenq, name)
                self.assertIsInstance(cls, type)
                for base in node.bases:
                    if isinstance(base, ast.Name) and hasattr(builtins, base.id):
                        self.assertTrue(issubclass(cls, getattr(builtins, base.id)), base.id)
                for member in node.body:
                    if isinstance(member, ast.FunctionDef) and not member.name.startswith("_"):
                        self.assertTrue(callable(getattr(cls, member.name, None)), member.name)


if __name__ == "__main__":
    unittest.main()
