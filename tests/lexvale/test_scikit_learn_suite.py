"""scikit-learn's own tests of its text vectorizers, run on lexvale's in their ``language=None`` form."""

import json
import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import SANITIZED, needs_scikit_learn

# The suite checks results, which the release run does; the native counting it reaches is the vectorizer
# tests' too, which the sanitizer runs keep.
pytestmark = [needs_scikit_learn, pytest.mark.skipif(SANITIZED, reason="results are the release run's to check")]

SUPPORT = Path(__file__).resolve().parent.parent / "support"

#: The tests that reach scikit-learn's private names, which lexvale's classes do not have, and why.
REACHING_PRIVATE_NAMES = {
    "test_tfidf_vectorizer_setters": "reads the weighting as the private attribute _tfidf",
    "test_tfidfvectorizer_export_idf": "reads the weighting as the private attribute _tfidf",
    "test_vectorizer_stop_words_inconsistent": "deletes the private cache _stop_words_id and calls the private "
                                               "_check_stop_words_consistency",
    "test_stop_word_validation_custom_preprocessor": "calls the private _check_stop_words_consistency",
    "test_countvectorizer_sort_features_64bit_sparse_indices": "calls the private _sort_features",
}


def base_name(nodeid):
    return nodeid.split("::")[-1].split("[")[0]


@pytest.fixture(scope="module")
def suite(tmp_path_factory):
    """The outcome of each of scikit-learn's tests, and the tests that built a lexvale vectorizer."""
    report = tmp_path_factory.mktemp("suite") / "report.json"
    environment = {**os.environ, "LEXVALE_SWAP_REPORT": str(report),
                   "PYTHONPATH": os.pathsep.join([str(SUPPORT), *sys.path])}
    finished = subprocess.run(
        [sys.executable, "-m", "pytest", "-q", "-p", "no:cacheprovider", "-p", "scikit_learn_swap",
         "-W", "ignore::DeprecationWarning", "--pyargs", "sklearn.feature_extraction.tests.test_text"],
        env=environment, capture_output=True, text=True, timeout=900, cwd=tmp_path_factory.getbasetemp(),
    )
    if not report.exists():
        pytest.fail(f"scikit-learn's tests did not run:\n{finished.stdout[-3000:]}\n{finished.stderr[-3000:]}")
    found = json.loads(report.read_text(encoding="utf-8"))
    return found["outcomes"], set(found["built"]), finished.stdout


def test_every_test_that_builds_a_vectorizer_passes_but_those_reaching_private_names(suite):
    outcomes, built, output = suite
    counted = {nodeid: outcome for nodeid, outcome in outcomes.items() if nodeid in built}
    failing = {nodeid for nodeid, outcome in counted.items() if outcome != "passed"}
    unexpected = sorted(nodeid for nodeid in failing if base_name(nodeid) not in REACHING_PRIVATE_NAMES)
    assert not unexpected, output[-6000:]
    # The list is exact: a test of it that passes is taken off.
    assert {base_name(nodeid) for nodeid in failing} == set(REACHING_PRIVATE_NAMES)


def test_the_suite_ran_on_lexvales_vectorizers(suite):
    outcomes, built, _ = suite
    assert len(outcomes) > 120
    counted = [nodeid for nodeid in outcomes if nodeid in built]
    # Most of the module builds a vectorizer; the tests of the transformer and of accent stripping do not.
    assert len(counted) > 90
    assert not any("test_strip_accents" == base_name(nodeid) for nodeid in counted)
