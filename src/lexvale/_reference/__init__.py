"""The analyzer's chain in pure Python: the reference, and the path that ``LEXVALE_NO_EXTENSIONS=1`` selects.

One module per step, in the order text goes through them:

* ``preparation``: characters that print as nothing dropped, the normal
  form, the lower case of ``casing``, and offsets mapped back to the text;
* ``word_pattern``: what a word is (``DEFAULT_PATTERN``);
* ``chain``: words cut, stop words dropped, protected and overridden words
  fixed and the rest stemmed, accents taken off (``folding``), n-grams made;

and ``rules``, each language's own rules, the one table that preparation,
stop words and the native pass read. The native pass (``lexvale._analysis``)
runs the same chain compiled and is held to this one; settings, words of
settings and ``Analyzer.prepare`` are prepared here on either path.
"""
