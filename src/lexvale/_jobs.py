"""``n_jobs`` as scikit-learn spells it: how many threads a call over many texts uses.

A positive count is used as given. ``None`` is one thread, unless joblib's
``parallel_config`` says otherwise; -1 is every core, -2 all but one, and so
on, as joblib counts them. Where joblib is importable, it answers for ``None``
and the negative counts (``joblib.effective_n_jobs``), so that a pipeline
configured once is obeyed here too; without it, the cores are those this
process may run on (``os.process_cpu_count``).
"""

from __future__ import annotations

import operator
import os
from collections.abc import Callable
from functools import cache

__all__ = ["thread_count"]


def thread_count(n_jobs: int | None) -> int:
    """The threads that `n_jobs` asks for, at least 1; 0 raises ``ValueError``, a non-integer ``TypeError``."""
    if n_jobs is not None:
        if isinstance(n_jobs, bool):
            raise TypeError("n_jobs must be an int or None, not bool")
        try:
            n_jobs = operator.index(n_jobs)  # NumPy's integers too, as parameter grids give them
        except TypeError:
            raise TypeError(f"n_jobs must be an int or None, not {type(n_jobs).__name__}") from None
        if n_jobs == 0:
            raise ValueError("n_jobs=0 asks for no thread: give None, a positive count, or -1 for every core")
        if n_jobs > 0:
            return n_jobs
    effective_n_jobs = _joblib_effective_n_jobs()
    if effective_n_jobs is not None:
        return max(1, int(effective_n_jobs(n_jobs)))
    if n_jobs is None:
        return 1
    cores = os.process_cpu_count() or 1
    return max(1, cores + 1 + n_jobs)


@cache
def _joblib_effective_n_jobs() -> Callable[[int | None], int] | None:
    """joblib's count of workers, imported on first use (it costs a few tens of milliseconds); None without joblib."""
    try:
        from joblib import effective_n_jobs
    except ImportError:
        return None
    return effective_n_jobs  # type: ignore[no-any-return]  # joblib ships no types
