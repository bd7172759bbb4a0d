"""scikit-learn's text vectorizers, with Snowball stemming and counted natively.

``CountVectorizer``, ``TfidfVectorizer`` and ``HashingVectorizer`` take
every parameter of scikit-learn's classes of those names, with the same
meaning, beside an ``Analyzer``'s settings. With a language (English by
default) an analyzer finds and stems the words; with ``language=None`` the
analysis is scikit-learn's own, and so are the matrices, bit for bit:

>>> from lexvale import CountVectorizer
>>> vectorizer = CountVectorizer("english", stopwords="snowball")
>>> counts = vectorizer.fit_transform(["The cats were running", "A cat runs"])
>>> vectorizer.get_feature_names_out().tolist(), counts.toarray().tolist()
(['cat', 'run'], [[1, 1], [1, 1]])
>>> plain = CountVectorizer(language=None, stop_words="english")
>>> plain.fit(["The cats were running", "A cat runs"]).get_feature_names_out().tolist()
['cat', 'cats', 'running', 'runs']

Their analysing and counting run in one native pass from the documents to
the matrix's arrays, without a Python object per word. Importing this
module imports scikit-learn, SciPy and NumPy; ``import lexvale`` alone does
not.
"""

from ._count import CountVectorizer
from ._hashing import HashingVectorizer
from ._tfidf import TfidfVectorizer

__all__ = ["CountVectorizer", "HashingVectorizer", "TfidfVectorizer"]

# The classes are documented where users import them from.
for _class in (CountVectorizer, TfidfVectorizer, HashingVectorizer):
    _class.__module__ = "lexvale"
del _class
