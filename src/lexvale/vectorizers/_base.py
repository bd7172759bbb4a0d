"""What the three vectorizers share: their analysis parameters, the callables they build, and how they count.

The classes derive from scikit-learn's public ``BaseEstimator``, not from
its vectorizers: they use none of scikit-learn's private names, so that a
scikit-learn release cannot change their results without notice.
"""

from __future__ import annotations

import copy
import inspect
import re
import warnings
from collections.abc import Callable, Collection
from typing import Any

from sklearn.base import BaseEstimator

from .._native import plain_pass
from ..analyzer import Analyzer
from ._analysis import (
    CharNgrams, CharWordNgrams, Decoder, LexvaleAnalysis, LexvaleTokenizer, Listed, Preprocessor, ThroughCallable,
    WordNgrams,
)
from ._counting import Counting
from ._parameters import (
    DEFAULT_TOKEN_PATTERN, SCIKIT_ANALYSIS, accent_stripper, analyzer_settings, check_counting, check_form,
    check_ngram_range, scikit_stop_words, warn_unused,
)

__all__ = ["TextVectorizer", "refuse_single_string"]


def refuse_single_string(documents: object) -> None:
    """A str where documents are expected would be read as one document a character: refused."""
    if isinstance(documents, str):
        raise ValueError("Iterable over raw text documents expected, string object received.")


class TextVectorizer(BaseEstimator):  # type: ignore[misc]  # scikit-learn is untyped
    """The analysis parameters of a vectorizer, and the analysis they make."""

    # The methods whose results make the analysis: a subclass that overrides
    # one is honoured, its features counted as its analyzer gives them.
    _ANALYSIS_METHODS = ("decode", "build_preprocessor", "build_tokenizer", "build_analyzer")

    def _keep_parameters(self, given: dict[str, Any]) -> None:
        """Keeps each parameter of ``__init__`` as given, as scikit-learn's estimators do."""
        for name, value in given.items():
            if name not in ("self", "__class__"):
                setattr(self, name, value)

    def _params(self) -> dict[str, Any]:
        return self.get_params(deep=False)  # type: ignore[no-any-return]

    def _checked_params(self) -> dict[str, Any]:
        """The parameters, refused where they are of the wrong kind or where the form of analysis would
        ignore them."""
        params = self._params()
        check_form(params)
        check_counting(params)
        check_ngram_range(params["ngram_range"])
        return params

    def _warn_unused(self) -> None:
        if self.language is None:
            warn_unused(self._params())

    # ---- the analysis

    def lexvale_analyzer(self) -> Analyzer:
        """The analyzer the parameters make (``ValueError`` or ``TypeError`` for bad settings, and with
        ``language=None``, whose analysis is scikit-learn's); the same one while they stay the same, so that a
        transform after a fit finds the stems the fit remembered."""
        if self.language is None:
            raise ValueError("with language=None, the analysis is scikit-learn's: there is no lexvale analyzer")
        settings = analyzer_settings(self._params())
        made: tuple[dict[str, Any], Analyzer] | None = getattr(self, "_made_analyzer", None)
        if made is not None and made[0] == settings:
            return made[1]
        analyzer = Analyzer(**settings)
        # A copy of the settings: a list of stop words changed in place is a change too.
        self._made_analyzer = (copy.deepcopy(settings), analyzer)
        return analyzer

    def _is_own_analysis(self) -> bool:
        return all(getattr(type(self), name) is getattr(TextVectorizer, name) for name in self._ANALYSIS_METHODS)

    def _decoder(self) -> Callable[[Any], Any]:
        if type(self).decode is TextVectorizer.decode:
            return Decoder(self.input, self.encoding, self.decode_error)
        return self.decode

    def decode(self, doc: Any) -> Any:
        """The document as text: read from a file (``input="file"``) or a file name (``"filename"``), and
        bytes decoded by `encoding` and `decode_error`."""
        return Decoder(self.input, self.encoding, self.decode_error)(doc)

    def build_preprocessor(self) -> Callable[[Any], Any]:
        """What is done to a document before its words are found: `preprocessor` if given; else, with
        ``language=None``, ``str.lower`` (with `lowercase`) and then `strip_accents`; with a language,
        nothing (the analyzer prepares the text itself)."""
        if self.preprocessor is not None:
            return self.preprocessor  # type: ignore[no-any-return]
        if self.language is not None:
            return Preprocessor(False, None)
        return Preprocessor(bool(self.lowercase), accent_stripper(self.strip_accents))

    def build_tokenizer(self) -> Callable[[str], list[str]]:
        """What finds the words of preprocessed text: `tokenizer` if given; else, with ``language=None``,
        the matches of `token_pattern` (its group, where it has one); with a language, the words the
        analyzer stems, as written, stop words left out."""
        if self.tokenizer is not None:
            return self.tokenizer  # type: ignore[no-any-return]
        if self.language is not None:
            return LexvaleTokenizer(self.lexvale_analyzer())
        pattern = re.compile(self.token_pattern)
        if pattern.groups > 1:
            raise ValueError(
                "More than 1 capturing group in token pattern. Only a single group should be captured."
            )
        return pattern.findall

    def get_stop_words(self) -> frozenset[str] | None:
        """The stop words: scikit-learn's `stop_words` with ``language=None`` ("english" is its English
        list), else the analyzer's, as prepared (None where there are none)."""
        if self.language is None:
            return scikit_stop_words(self.stop_words)
        return self.lexvale_analyzer().stopwords or None

    def build_analyzer(self) -> Callable[[Any], Any]:
        """A callable that turns a document into its features; it pickles."""
        params = self._params()
        check_form(params)
        ngram_range = check_ngram_range(params["ngram_range"])
        decode = self._decoder()
        if self.language is not None:
            preprocess = None
            if self.preprocessor is not None or type(self).build_preprocessor is not TextVectorizer.build_preprocessor:
                preprocess = self.build_preprocessor()
            return LexvaleAnalysis(decode, preprocess, self.lexvale_analyzer())
        analyzer = self.analyzer
        if callable(analyzer):
            return ThroughCallable(decode, analyzer)
        if analyzer == "char":
            return CharNgrams(decode, self.build_preprocessor(), ngram_range)
        if analyzer == "char_wb":
            return CharWordNgrams(decode, self.build_preprocessor(), ngram_range)
        if analyzer == "word":
            stop_words = self.get_stop_words()
            preprocess = self.build_preprocessor()
            tokenize = self.build_tokenizer()
            if stop_words:
                self._check_stop_words(stop_words, preprocess, tokenize)
            return WordNgrams(decode, preprocess, tokenize, stop_words, ngram_range)
        raise ValueError(f"{analyzer} is not a valid tokenization scheme/analyzer")

    def _check_stop_words(self, stop_words: Collection[str], preprocess: Callable[[Any], Any],
                          tokenize: Callable[[str], list[str]]) -> None:
        """Warns, once for each list, when the stop words analysed as text give words that are not stop
        words: they would then not be dropped as written."""
        if getattr(self, "_checked_stop_words", None) == stop_words:
            return
        self._checked_stop_words = stop_words
        astray: set[str] = set()
        try:
            for word in stop_words:
                astray.update(token for token in tokenize(preprocess(word)) if token not in stop_words)
        except Exception:  # a preprocessor that takes documents other than text: nothing to tell
            return
        if astray:
            warnings.warn(
                "Your stop_words may be inconsistent with your preprocessing. Tokenizing the stop words "
                f"generated tokens {sorted(astray)!r} not in stop_words.", UserWarning, stacklevel=3,
            )

    def _counting(self) -> Counting:
        """How this vectorizer's documents become features: natively where the analysis is a language's own
        and the native pass can analyse, else through ``build_analyzer()``'s callable."""
        analyse = self.build_analyzer()
        if not self._is_own_analysis():
            return Counting(Listed(analyse))
        if self.language is None:
            return Counting(Listed(analyse), plain=self._plain_pass())
        if self.ngram_range != (1, 1):
            return Counting(analyse)
        analyzer = self.lexvale_analyzer()
        native = analyzer._ready().native
        if native is None:
            return Counting(analyse)
        decode = self._decoder()
        if self.preprocessor is None and isinstance(decode, Decoder) and decode.is_identity():
            return Counting(analyse, native)
        prepare = decode if self.preprocessor is None else ThroughCallable(decode, self.preprocessor)
        return Counting(analyse, native, prepare, analyzer)

    def _plain_pass(self) -> Any:
        """scikit-learn's analysis compiled, where these parameters ask for its default analysis (the
        preprocessing and tokenizing its own, documents read as given); else None."""
        if (self.analyzer not in ("word", "char", "char_wb") or self.preprocessor is not None
                or self.input != "content" or self.strip_accents not in (None, "unicode", "ascii")
                or self.analyzer == "word" and (self.tokenizer is not None or self.token_pattern != DEFAULT_TOKEN_PATTERN)):
            return None
        return plain_pass(self.analyzer, bool(self.lowercase), self.strip_accents,
                          check_ngram_range(self.ngram_range), self.get_stop_words() if self.analyzer == "word" else None)

    # ---- scikit-learn's protocols

    def __sklearn_tags__(self) -> Any:
        tags = super().__sklearn_tags__()
        tags.input_tags.string = True
        tags.input_tags.two_d_array = False
        return tags

    def __setstate__(self, state: dict[str, Any]) -> None:
        # Release 3.1's vectorizers kept scikit-learn's analysis parameters as
        # class attributes and their weighting, the analyzer they made, under
        # other names: a pickle of theirs loads as the same vectorizer.
        state = dict(state)
        state.pop("_lexvale_made", None)
        if "_tfidf" in state:
            state["_weighting"] = state.pop("_tfidf")
        names = inspect.signature(type(self).__init__).parameters
        for name, default in {**SCIKIT_ANALYSIS, "n_jobs": None}.items():
            if name in names:
                state.setdefault(name, default)
        super().__setstate__(state)

