"""How many threads an ``n_jobs`` asks for, as scikit-learn and joblib count them."""

from __future__ import annotations

import os

__all__ = ["thread_count"]


def thread_count(n_jobs: int | None) -> int:
    """The threads for `n_jobs`: ``None`` one, unless joblib's ``parallel_config`` sets ``n_jobs``; ``-1``
    every core this process may use, ``-2`` all but one, and so on; a positive number itself."""
    if n_jobs == 0:
        raise ValueError("n_jobs == 0 has no meaning: give None, a positive number, or -1 for every core")
    try:
        from joblib import effective_n_jobs
    except ImportError:
        if n_jobs is None:
            return 1
        if n_jobs > 0:
            return n_jobs
        return max((os.process_cpu_count() or 1) + 1 + n_jobs, 1)
    return max(int(effective_n_jobs(n_jobs)), 1)
