"""The lexvale package as users meet it: a cheap import, typing, signatures, documentation; no import circles."""

import ast
import doctest
import importlib
import inspect
import os
import pkgutil
import subprocess
import sys
from pathlib import Path

import pytest

import lexvale
from conftest import CHECKOUT, missing, run_child

# Every Python module of the package, found as the import system finds them
# (the native module, built apart, has no doctests).
MODULES = ["lexvale"] + sorted(
    info.name for info in pkgutil.walk_packages(lexvale.__path__, "lexvale.")
    if info.name not in ("lexvale.__main__", "lexvale._analysis")
)


def test_import_is_cheap():
    result = run_child(
        """
        import sys, lexvale
        heavy = {"sklearn", "pandas", "dask", "numpy", "scipy", "joblib", "distributed", "difflib"}
        print(sorted(heavy & set(sys.modules)))
        """
    )
    assert result.stdout.strip() == "[]"


# Modules that import what lexvale works with but does not need.
NEEDS = {"lexvale.vectorizers": ("sklearn", "scipy", "numpy")}


@pytest.mark.parametrize("name", MODULES)
def test_docstring_examples_run(name):
    absent = missing(*NEEDS.get(name, ()))
    if absent:
        pytest.skip(f"{name} needs {', '.join(absent)}, not installed here")
    module = importlib.import_module(name)
    assert module.__doc__
    failures, attempted = doctest.testmod(module, optionflags=doctest.ELLIPSIS)
    assert failures == 0
    if name in ("lexvale.analyzer", "lexvale.languages", "lexvale.stemmers", "lexvale._reference.casing",
                "lexvale._reference.folding", "lexvale.stoplists", "lexvale.surface"):
        assert attempted > 0


def test_sources_alone_on_the_path_make_no_module_of_their_folders(tmp_path):
    # src/ alone on the path, no site-packages and no build: nothing there
    # passes for the extension module (no folder imports as a namespace
    # package of its name), so the import fails plainly, naming it.
    result = subprocess.run(
        [sys.executable, "-S", "-c", "import lexvale"],
        capture_output=True, text=True, cwd=tmp_path, env=dict(os.environ, PYTHONPATH=str(CHECKOUT / "src")),
    )
    assert result.returncode == 1
    assert result.stderr.strip().splitlines()[-1] == "ModuleNotFoundError: No module named 'Davuzod'", result.stderr


def test_typed_package_marker():
    assert (Path(lexvale.__file__).parent / "py.typed").is_file()


@pytest.mark.parametrize(
    "callable_, signature",
    [
        (lexvale.stemmer, "(language: 'str' = 'english', cache_size: 'int' = 10000) -> 'Davuzod.Davuzod'"),
        (lexvale.Analyzer.__call__, "(self, text: 'str') -> 'list[str]'"),
        (lexvale.Analyzer.stem_words, "(self, words: 'Iterable[str]') -> 'list[str]'"),
        (lexvale.Analyzer.map, "(self, texts: 'Iterable[str]', *, n_jobs: 'int | None' = None) -> 'list[list[str]]'"),
        (lexvale.Analyzer.map_tokens,
         "(self, texts: 'Iterable[str]', *, n_jobs: 'int | None' = None) -> 'list[list[Token]]'"),
    ],
)
def test_signatures(callable_, signature):
    assert str(inspect.signature(callable_)) == signature


def test_analyzer_signature_lists_every_setting():
    parameters = inspect.signature(lexvale.Analyzer).parameters
    assert list(parameters) == ["language", "lowercase", "normalize", "pattern", "stopwords", "protected",
                                "overrides", "fold_accents", "keep_original", "ngram_range", "cache_size"]
    assert parameters["language"].default == "english"
    # The defaults the signature shows are those an analyzer made without
    # settings keeps, and repr leaves out.
    assert {name: p.default for name, p in parameters.items()} == lexvale.Analyzer().get_params()
    assert repr(lexvale.Analyzer()) == "Analyzer('english')"
    assert parameters["cache_size"].default == lexvale.Analyzer().cache_size == 50000
    assert all(p.kind is inspect.Parameter.KEYWORD_ONLY for name, p in parameters.items() if name != "language")


def test_every_public_name_is_documented():
    for name in lexvale.__all__:
        home = f"lexvale.{lexvale._HOMES[name]}" if name in lexvale._HOMES else None
        if home in NEEDS and missing(*NEEDS[home]):
            continue  # documented where its libraries are installed
        obj = getattr(lexvale, name)
        if callable(obj):
            assert inspect.getdoc(obj), name


# ---- import circles: no module of the package imports one that imports it back


def import_graph(folder, name):
    """The modules of the package `name` in `folder`, each with those of them it imports and the line it does so.

    Every import statement counts, wherever it stands: at the top, inside a
    function, under ``TYPE_CHECKING``. ``from P import n`` reads ``n`` from
    P's namespace, so it imports P, and ``P.n`` too where that is a module.
    The package that the import system starts before any of its modules is
    not counted: every module would be in a circle with its package. Stubs
    stand for modules built from other sources (the native module).
    """
    files = {}
    for path in sorted(folder.rglob("*.py*")):
        if path.suffix in (".py", ".pyi") and "__pycache__" not in path.parts:
            parts = [name, *path.relative_to(folder).with_suffix("").parts]
            if parts[-1] == "__init__":
                parts.pop()
            files.setdefault(".".join(parts), path)  # the source, where there is one, before its stub
    graph = {}
    for module, path in files.items():
        package = module if path.stem == "__init__" else module.rpartition(".")[0]
        imported = graph[module] = {}
        for node in ast.walk(ast.parse(path.read_bytes(), str(path))):
            if isinstance(node, ast.Import):
                targets = [alias.name for alias in node.names]
            elif isinstance(node, ast.ImportFrom):
                if node.level:
                    base = package.split(".")[: package.count(".") + 2 - node.level]
                    origin = ".".join([*base, node.module] if node.module else base)
                else:
                    origin = node.module
                targets = [origin, *(f"{origin}.{alias.name}" for alias in node.names)]
            else:
                continue
            for target in targets:
                if target in files and target != module:
                    imported[target] = min(imported.get(target, node.lineno), node.lineno)
    return graph


def import_circles(graph):
    """Each group of modules that import each other, sorted, and a circle through its first module: the modules
    in the order they import one another, back to the first."""
    order, lowest, stack, groups = {}, {}, [], []

    def visit(module):  # Tarjan's strongly connected components
        order[module] = lowest[module] = len(order)
        stack.append(module)
        for other in graph[module]:
            if other not in order:
                visit(other)
                lowest[module] = min(lowest[module], lowest[other])
            elif other in stack:
                lowest[module] = min(lowest[module], order[other])
        if lowest[module] == order[module]:
            group = set()
            while module not in group:
                group.add(stack.pop())
            if len(group) > 1:
                groups.append(group)

    for module in sorted(graph):
        if module not in order:
            visit(module)
    circles = []
    for group in groups:
        # The shortest way from the group's first module back to it, inside the group.
        first = min(group)
        came_from = {}
        frontier = [first]
        while first not in came_from:
            reached = []
            for module in frontier:
                for other in sorted(graph[module]):
                    if other in group and other not in came_from:
                        came_from[other] = module
                        reached.append(other)
            frontier = reached
        circle = [first]
        while len(circle) == 1 or circle[-1] != first:
            circle.append(came_from[circle[-1]])
        circles.append((sorted(group), circle[::-1]))
    return sorted(circles)


def describe(graph, group, circle):
    steps = ", ".join(f"{module} imports {other} (line {graph[module][other]})" for module, other in zip(circle, circle[1:]))
    return f"{', '.join(group)} import each other; for one: {steps}"


def test_no_module_of_the_package_imports_one_that_imports_it_back():
    folder = Path(lexvale.__file__).parent
    graph = import_graph(folder, "lexvale")
    # Every Python module that the import system finds in the package's folder (the native module, where
    # it is installed there, is built from C++ and imports none of them).
    found = {info.name for info in pkgutil.walk_packages([str(folder)], "lexvale.")} - {"lexvale._analysis"}
    assert {"lexvale", *found} <= set(graph)
    # The package's public names are imported by name on first use, which no import statement shows.
    for home in lexvale._HOMES.values():
        graph["lexvale"].setdefault(f"lexvale.{home}", 0)
    circles = import_circles(graph)
    assert not circles, "\n".join(describe(graph, group, circle) for group, circle in circles)


@pytest.mark.parametrize(
    "files, circle",
    [
        pytest.param({"a.py": "from .b import f", "b.py": "from .a import g"}, {"pkg.a", "pkg.b"}, id="at-import"),
        pytest.param({"a.py": "from .b import f", "b.py": "def g():\n    from .a import h"}, {"pkg.a", "pkg.b"},
                     id="inside-a-function"),
        pytest.param({"a.py": "TYPE_CHECKING = False\nif TYPE_CHECKING:\n    from .b import B", "b.py": "from . import a"},
                     {"pkg.a", "pkg.b"}, id="for-the-type-checker"),
        pytest.param({"a.py": "from .b import f", "b.py": "from .c import g", "c.py": "import pkg.a"},
                     {"pkg.a", "pkg.b", "pkg.c"}, id="three-round"),
        pytest.param({"__init__.py": "from .runner import run", "runner.py": "def run():\n    from . import chunks",
                      "chunks.py": ""}, {"pkg", "pkg.runner"}, id="through-the-package-namespace"),
        pytest.param({"a.py": "import pkg.sub.b", "sub/__init__.py": "", "sub/b.py": "from ..a import f"},
                     {"pkg.a", "pkg.sub.b"}, id="across-subpackages"),
        pytest.param({"sub/__init__.py": "from .b import f", "sub/b.py": "from ..c import g",
                      "c.py": "from .sub import h"}, {"pkg.sub", "pkg.sub.b", "pkg.c"}, id="into-a-subpackage"),
        pytest.param({"__init__.py": "from .a import f", "a.py": "from .b import g\nfrom ._native import Pass",
                      "b.py": "import os", "_native.pyi": "class Pass: ..."}, None, id="one-way"),
        pytest.param({"__init__.py": "", "a.py": "from . import b", "b.py": ""}, None, id="sibling-by-its-package"),
        pytest.param({"__init__.py": "from . import a", "a.py": "import pkgutil\nfrom os import path"}, None,
                     id="names-that-only-begin-alike"),
    ],
)
def test_the_circle_finder_finds_circles_of_every_kind_and_no_other(tmp_path, files, circle):
    for name, source in {"__init__.py": "", **files}.items():
        path = tmp_path / "pkg" / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(source + "\n")
    graph = import_graph(tmp_path / "pkg", "pkg")
    found = import_circles(graph)
    assert [set(group) for group, _ in found] == ([circle] if circle else [])
    for group, each in found:
        assert each[0] == each[-1] == group[0] and set(each) <= set(group)
        assert all(other in graph[module] for module, other in zip(each, each[1:]))
