"""A ``sqlite3`` connection that says why lexvale's tokenizer refused a table's settings.

SQLite's own error for settings that make no tokenizer says only "error in
tokenizer constructor"; the extension keeps the reason, which
``SELECT lexvale_check()`` gives, and this connection warns it
(``TokenizerWarning``) before the error goes on. Made on first use, so that
``import lexvale.sqlite`` imports no ``sqlite3``.
"""

from __future__ import annotations

import functools
import os
import sqlite3
import warnings
from collections.abc import Iterable
from typing import Any, Self

from ._tokenizer_warning import TokenizerWarning

__all__ = ["warning_connection_class"]

_REFUSED = "error in tokenizer constructor"


def _warn_why(connection: sqlite3.Connection, error: sqlite3.OperationalError) -> None:
    if _REFUSED not in str(error):
        return
    try:
        (reason,) = sqlite3.Connection.execute(connection, "SELECT lexvale_check()").fetchone()
    except sqlite3.Error:
        return  # a connection gone, or one the extension was never loaded into
    if reason:
        warnings.warn(reason, TokenizerWarning, skip_file_prefixes=(os.path.dirname(__file__),))


class _WarningCursor(sqlite3.Cursor):
    def execute(self, sql: str, parameters: Any = (), /) -> Self:
        try:
            return super().execute(sql, parameters)
        except sqlite3.OperationalError as error:
            _warn_why(self.connection, error)
            raise

    def executemany(self, sql: str, parameters: Iterable[Any], /) -> Self:
        try:
            return super().executemany(sql, parameters)
        except sqlite3.OperationalError as error:
            _warn_why(self.connection, error)
            raise

    def executescript(self, script: str, /) -> sqlite3.Cursor:
        try:
            return super().executescript(script)
        except sqlite3.OperationalError as error:
            _warn_why(self.connection, error)
            raise


class _WarningConnection(sqlite3.Connection):
    def cursor(self, factory: Any = _WarningCursor) -> Any:
        return super().cursor(factory)

    def _warning_cursor(self) -> sqlite3.Cursor:
        return super().cursor(_WarningCursor)

    def execute(self, sql: str, parameters: Any = (), /) -> sqlite3.Cursor:
        return self._warning_cursor().execute(sql, parameters)

    def executemany(self, sql: str, parameters: Iterable[Any], /) -> sqlite3.Cursor:
        return self._warning_cursor().executemany(sql, parameters)

    def executescript(self, script: str, /) -> sqlite3.Cursor:
        return self._warning_cursor().executescript(script)


@functools.cache
def warning_connection_class() -> type[sqlite3.Connection]:
    """The connection class of ``lexvale.sqlite.connect``."""
    _WarningConnection.__module__ = _WarningCursor.__module__ = "lexvale.sqlite"
    return _WarningConnection
