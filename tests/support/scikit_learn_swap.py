"""A pytest plugin that runs scikit-learn's own tests of its text vectorizers on lexvale's.

Loaded with ``-p scikit_learn_swap`` before the test module is collected, it
puts lexvale's three vectorizers, in their ``language=None`` form (the
analysis scikit-learn's, the counting lexvale's), in the place of
scikit-learn's in ``sklearn.feature_extraction.text``, so that the module's
imports and its parametrized tests take them. It records which tests built
one, and each test's outcome, in the JSON file that ``LEXVALE_SWAP_REPORT``
names.
"""

import inspect
import json
import os

import pytest
import sklearn.feature_extraction.text as text

import lexvale

_current: list[str] = [""]
_built: set[str] = set()
_outcomes: dict[str, str] = {}


def _scikit_learn_form(cls):
    """`cls` with ``language=None`` by default, which records the test that builds it."""
    signature = inspect.signature(cls.__init__)
    signature = signature.replace(parameters=[
        parameter.replace(default=None) if parameter.name == "language" else parameter
        for parameter in signature.parameters.values()
    ])

    def __init__(self, *args, **kwargs):
        _built.add(_current[0])
        bound = signature.bind(self, *args, **kwargs)
        bound.apply_defaults()
        cls.__init__(self, **{name: value for name, value in bound.arguments.items() if name != "self"})

    __init__.__signature__ = signature
    return type(cls.__name__, (cls,), {"__init__": __init__, "__module__": __name__, "__qualname__": cls.__name__})


CountVectorizer = _scikit_learn_form(lexvale.CountVectorizer)
TfidfVectorizer = _scikit_learn_form(lexvale.TfidfVectorizer)
HashingVectorizer = _scikit_learn_form(lexvale.HashingVectorizer)
text.CountVectorizer = CountVectorizer
text.TfidfVectorizer = TfidfVectorizer
text.HashingVectorizer = HashingVectorizer


@pytest.hookimpl(wrapper=True)
def pytest_runtest_protocol(item, nextitem):
    _current[0] = item.nodeid
    try:
        return (yield)
    finally:
        _current[0] = ""


def pytest_collection_modifyitems(items):
    # A parametrization made at import builds its vectorizers before any test runs: the test owns them.
    for item in items:
        callspec = getattr(item, "callspec", None)
        if callspec is not None and any(
                isinstance(value, (lexvale.CountVectorizer, lexvale.HashingVectorizer))
                for value in callspec.params.values()):
            _built.add(item.nodeid)


def pytest_runtest_logreport(report):
    # A test's outcome is its first phase's that did not pass, else its call's.
    if _outcomes.get(report.nodeid, "passed") == "passed" and (report.when == "call" or report.outcome != "passed"):
        _outcomes[report.nodeid] = report.outcome


def pytest_sessionfinish(session):
    with open(os.environ["LEXVALE_SWAP_REPORT"], "w", encoding="utf-8") as file:
        json.dump({"outcomes": _outcomes, "built": sorted(_built)}, file)
