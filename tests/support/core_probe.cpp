// The analysis core's Unicode functions as a module the tests call, so that
// every code point can be checked against unicodedata and str.lower. Built
// for the tests only, never installed.
#include <Python.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../ext/binding/ref.h"
#include "../../ext/core/analysis.h"
#include "../../ext/core/grammar.h"
#include "../../ext/core/plain_analysis.h"
#include "../../ext/core/prepare.h"
#include "../../ext/core/settings.h"
#include "../../ext/core/unicode/lowercase.h"
#include "../../ext/core/unicode/normalize.h"

namespace {

using davuzod::Ref;
using lexvale::core::Buffer;
using lexvale::core::NormalForm;

// Accepts exactly the strings "NFC" and "NFKC", so any other str raises ValueError. A non-str
// makes PyUnicode_AsUTF8 fail and return false with its own error already set, which lets every
// caller tell a bad form from a wrong argument count.
bool form_of(PyObject* name, NormalForm& form) {
    const char* text = PyUnicode_AsUTF8(name);
    if (text == nullptr) {
        return false;
    }
    if (std::strcmp(text, "NFC") == 0 || std::strcmp(text, "NFKC") == 0) {
        // The two accepted names differ at index 2: "NFC" has 'C' there and picks nfc, while
        // "NFKC" has 'K' there and picks nfkc.
        form = text[2] == 'C' ? NormalForm::nfc : NormalForm::nfkc;
        return true;
    }
    PyErr_Format(PyExc_ValueError, "no normal form %R", name);
    return false;
}

// Each str of `texts` (a list) through `step`, as a list.
template <typename Step>
PyObject* each(PyObject* texts, Step step) {
    // The loop below uses PyList_GET_SIZE and PyList_GET_ITEM, which do no checks, so this test is
    // what makes them valid on `texts`.
    if (!PyList_Check(texts)) {
        PyErr_SetString(PyExc_TypeError, "expected a list of str");
        return nullptr;
    }
    // The result list starts with one empty slot per text, and each pass fills its slot. If
    // PyList_New fails, `result` is empty, the loop never runs, and the release returns null with
    // MemoryError set. An early return lets the Ref drop the partly filled list.
    Ref result = Ref::steal(PyList_New(PyList_GET_SIZE(texts)));
    // One buffer serves every text. It is cleared before each step, so no code points carry over
    // from the previous text.
    Buffer<char32_t> out;
    for (Py_ssize_t i = 0; result && i < PyList_GET_SIZE(texts); ++i) {
        // A copy of the text's code points that the code must free with PyMem_Free on every path.
        // It returns null with TypeError set when an item is not a str.
        Py_UCS4* codes = PyUnicode_AsUCS4Copy(PyList_GET_ITEM(texts, i));
        if (codes == nullptr) {
            return nullptr;
        }
        out.clear();
        // The length comes from the str object, not the copy, so a U+0000 inside the text is
        // passed on like any other code point.
        Py_ssize_t length = PyUnicode_GET_LENGTH(PyList_GET_ITEM(texts, i));
        Ref made;
        // Contract of `step`: it returns false on failure. It either sets `made` to a finished
        // object, or leaves `made` empty and writes code points to `out`.
        if (!step(reinterpret_cast<const char32_t*>(codes), static_cast<std::size_t>(length), out, made)) {
            PyMem_Free(codes);
            // A step that failed without raising a Python error is taken to have run out of
            // memory.
            return PyErr_Occurred() ? nullptr : PyErr_NoMemory();
        }
        PyMem_Free(codes);
        if (!made) {
            // The 4-byte buffer becomes a str. PyUnicode_FromKindAndData stores it in the
            // narrowest kind that fits, so the result compares equal to strings Python made
            // itself.
            made = Ref::steal(PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, out.data(),
                                                        static_cast<Py_ssize_t>(out.size())));
        }
        if (!made) {
            return nullptr;
        }
        // PyList_SET_ITEM takes over the reference, so release() hands it over without a second
        // decref.
        PyList_SET_ITEM(result.get(), i, made.release());
    }
    return result.release();
}

// normalize(texts, form) puts each text in the form `form_of` reads from args[1], and returns the
// results as new str.
PyObject* probe_normalize(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    NormalForm form{};
    if (nargs != 2 || !form_of(args[1], form)) {
        // `nargs != 2` is tested first, so args[1] is never read when it is missing. If form_of
        // raised, its error passes through; otherwise the argument count was wrong and a TypeError
        // names the call shape.
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "normalize(texts, form)");
    }
    // `form` is captured by value. `made` stays empty, so `each` builds the str from `out`.
    return each(args[0], [form](const char32_t* text, std::size_t length, Buffer<char32_t>& out, Ref&) {
        return lexvale::core::normalize(text, length, form, out);
    });
}

// surely_normal(texts, form) gives one bool per text from the core's quick check. `out` is unused
// here.
PyObject* probe_surely_normal(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    NormalForm form{};
    if (nargs != 2 || !form_of(args[1], form)) {
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "surely_normal(texts, form)");
    }
    return each(args[0], [form](const char32_t* text, std::size_t length, Buffer<char32_t>&, Ref& made) {
        // The answer is a Python bool, stored in `made`, so `each` never builds a str for this
        // text.
        made = Ref::borrow(lexvale::core::surely_normal(text, length, form) ? Py_True : Py_False);
        return true;
    });
}

PyObject* probe_starts_segment(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    NormalForm form{};
    if (nargs != 2 || !form_of(args[1], form)) {
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "starts_segment(texts, form)");
    }
    return each(args[0], [form](const char32_t* text, std::size_t length, Buffer<char32_t>&, Ref& made) {
        // Only the first code point is checked and the rest of the text is ignored. An empty text
        // gives False without calling the core.
        made = Ref::borrow(length > 0 && lexvale::core::starts_segment(text[0], form) ? Py_True : Py_False);
        return true;
    });
}

// decompose(texts, form) returns the full decomposition of each text, built in `out` by the core.
PyObject* probe_decompose(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    NormalForm form{};
    if (nargs != 2 || !form_of(args[1], form)) {
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "decompose(texts, form)");
    }
    return each(args[0], [form](const char32_t* text, std::size_t length, Buffer<char32_t>& out, Ref&) {
        return lexvale::core::decompose(text, length, form, out);
    });
}

// classes(texts): the class bits of each text's first code point.
PyObject* probe_classes(PyObject*, PyObject* texts) {
    // An empty text gives 0. If PyLong_FromUnsignedLong fails, `made` is empty and the step
    // returns false, so `each` passes the MemoryError on.
    return each(texts, [](const char32_t* text, std::size_t length, Buffer<char32_t>&, Ref& made) {
        made = Ref::steal(PyLong_FromUnsignedLong(length > 0 ? lexvale::core::classes_of(text[0]) : 0));
        return static_cast<bool>(made);
    });
}

PyObject* probe_lower(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    // With the wrong argument count, dotted_i becomes -1 with no error set, which gives the
    // TypeError below. If PyObject_IsTrue itself fails, it also returns -1, but its own error
    // passes through.
    int dotted_i = nargs == 2 ? PyObject_IsTrue(args[1]) : -1;
    if (dotted_i < 0) {
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "lower(texts, dotted_i)");
    }
    // The rules are built once and copied into the lambda, so every text is lowered with the same
    // setting.
    lexvale::core::CaseRules rules{dotted_i != 0};
    return each(args[0], [rules](const char32_t* text, std::size_t length, Buffer<char32_t>& out, Ref&) {
        return lexvale::core::lower(text, length, rules, out);
    });
}

// The preparation's settings: (lowercase, form or None, dotted_i, kept_joiners, mutation_letters, mutated_vowels).
bool preparing_of(PyObject* settings, lexvale::core::Preparing& how) {
    PyObject* form = nullptr;
    PyObject* lists[3] = {};
    int lowercase = 0;
    int dotted_i = 0;
    // The tuple must hold exactly six items: two bools for "p", any object for the form, and three
    // str for "U". The three str are borrowed, so no decref is needed.
    if (!PyArg_ParseTuple(settings, "pOpUUU", &lowercase, &form, &dotted_i, &lists[0], &lists[1], &lists[2])) {
        return false;
    }
    how.lowercase = lowercase != 0;
    // None turns normalization off. form_of is only consulted for a real value, so the default
    // `how.form` stays when it is unused.
    how.normalize = form != Py_None;
    if (how.normalize && !form_of(form, how.form)) {
        return false;
    }
    how.case_rules.dotted_i = dotted_i != 0;
    // Tuple items four to six fill these lists in this order.
    lexvale::core::CodeList* targets[3] = {&how.kept_joiners, &how.mutation_letters, &how.mutated_vowels};
    for (int i = 0; i < 3; ++i) {
        for (Py_ssize_t k = 0; k < PyUnicode_GET_LENGTH(lists[i]); ++k) {
            // Code points are added one at a time. A false from `add` is reported as ValueError,
            // and the lists filled so far remain in `how`.
            if (!targets[i]->add(PyUnicode_READ_CHAR(lists[i], k))) {
                PyErr_SetString(PyExc_ValueError, "too many code points");
                return false;
            }
        }
    }
    return true;
}

// prepare_words(texts, settings): for each text, its words as (start, end, prepared word).
PyObject* probe_prepare_words(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    lexvale::core::Preparing how;
    if (nargs != 2 || !preparing_of(args[1], how)) {
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "prepare_words(texts, settings)");
    }
    // The preparer and both buffers are shared across texts by reference capture, so they are
    // cleared at the start of each text.
    lexvale::core::Preparer preparer;
    Buffer<lexvale::core::FoundWord> found;
    Buffer<char> bytes;
    return each(args[0], [&](const char32_t* text, std::size_t length, Buffer<char32_t>&, Ref& made) {
        found.clear();
        bytes.clear();
        // `found` receives one record per word, and `bytes` receives the prepared words back to
        // back. Each record's `at` and `size` locate its slice within `bytes`.
        if (!preparer.words(text, length, how, found, bytes)) {
            return false;
        }
        made = Ref::steal(PyList_New(static_cast<Py_ssize_t>(found.size())));
        for (std::size_t i = 0; made && i < found.size(); ++i) {
            const auto& word = found[i];
            // "(nns#)" builds (start, end, str). The str is decoded from `size` bytes starting at
            // `at`, so a slice that is not valid UTF-8 fails here.
            Ref item = Ref::steal(Py_BuildValue("(nns#)", static_cast<Py_ssize_t>(word.start),
                                                static_cast<Py_ssize_t>(word.end), bytes.data() + word.at,
                                                static_cast<Py_ssize_t>(word.size)));
            if (!item) {
                // The partly filled list is dropped, so `made` is empty. The step then returns
                // false and `each` passes on the error Py_BuildValue set.
                made.reset();
                break;
            }
            PyList_SET_ITEM(made.get(), static_cast<Py_ssize_t>(i), item.release());
        }
        return static_cast<bool>(made);
    });
}

// prepare_word(words, settings): each word prepared as a whole word.
PyObject* probe_prepare_word(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    lexvale::core::Preparing how;
    if (nargs != 2 || !preparing_of(args[1], how)) {
        return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_TypeError, "prepare_word(words, settings)");
    }
    lexvale::core::Preparer preparer;
    // Each word is prepared as a whole word into `out`, and `each` turns `out` into the str.
    return each(args[0], [&](const char32_t* text, std::size_t length, Buffer<char32_t>& out, Ref&) {
        return preparer.word(text, length, how, out);
    });
}

// A list of str as the core's word list; `storage` keeps the bytes.
bool word_list_of(PyObject* list, std::vector<std::string>& storage, std::vector<const char*>& words,
                  std::vector<std::size_t>& sizes, lexvale::core::WordList& out) {
    // None leaves `out` as it was and counts as success.
    if (list == Py_None) {
        return true;
    }
    // PySequence_List accepts any iterable, which lets probe_analyze pass the dict's keys and
    // values objects directly.
    Ref items = Ref::steal(PySequence_List(list));
    if (!items) {
        return false;
    }
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(items.get()); ++i) {
        Py_ssize_t size = 0;
        const char* bytes = PyUnicode_AsUTF8AndSize(PyList_GET_ITEM(items.get(), i), &size);
        if (bytes == nullptr) {
            return false;
        }
        // All strings are stored before any pointer is taken. A later emplace_back may reallocate
        // `storage` and move the strings, which would leave pointers taken earlier dangling.
        storage.emplace_back(bytes, static_cast<std::size_t>(size));
    }
    for (const std::string& word : storage) {
        words.push_back(word.data());
        sizes.push_back(word.size());
    }
    // `out` points into `words` and `sizes`, and those point into `storage`. All three vectors
    // must outlive every use of `out`.
    out = {words.data(), sizes.data(), words.size()};
    return true;
}

// analyze(texts, algorithm, lowercase, form, stopwords, protected, overrides, fold_accents, keep_original):
// each text's tokens as (stem, start byte, end byte, position) by the core's settings and analysis, or the
// settings' error as ValueError.
PyObject* probe_analyze(PyObject*, PyObject* args) {
    PyObject* texts = nullptr;
    const char* algorithm = nullptr;
    int lowercase = 0;
    PyObject* form = nullptr;
    PyObject* stopwords = nullptr;
    PyObject* protected_words = nullptr;
    PyObject* overrides = nullptr;
    int fold_accents = 0;
    int keep_original = 0;
    // The call takes exactly nine items: a list of texts, the algorithm as a str, a bool, form,
    // stopwords, protected, a dict of overrides, and two bools.
    if (!PyArg_ParseTuple(args, "O!spOOOO!pp", &PyList_Type, &texts, &algorithm, &lowercase, &form, &stopwords,
                          &protected_words, &PyDict_Type, &overrides, &fold_accents, &keep_original)) {
        return nullptr;
    }
    lexvale::core::SettingsRequest request;
    request.algorithm = algorithm;
    request.lowercase = lowercase != 0;
    request.normalize = form != Py_None;
    if (request.normalize && !form_of(form, request.form)) {
        return nullptr;
    }
    // There is one slot per word list: 0 for stop words, 1 for protected words, 2 for override
    // words and 3 for override stems. All four live until the function returns.
    std::vector<std::string> storage[4];
    std::vector<const char*> words[4];
    std::vector<std::size_t> sizes[4];
    // The str "snowball" selects the core's own stop words. Any other value that is not None is
    // read as a word list.
    if (PyUnicode_Check(stopwords) && PyUnicode_CompareWithASCIIString(stopwords, "snowball") == 0) {
        request.stop_words = lexvale::core::StopWords::snowball;
    } else if (stopwords != Py_None) {
        request.stop_words = lexvale::core::StopWords::listed;
        if (!word_list_of(stopwords, storage[0], words[0], sizes[0], request.stop_list)) {
            return nullptr;
        }
    }
    // A dict gives its keys and its values in the same order, so override word i pairs with
    // override stem i. If PyDict_Keys fails, `values` stays empty and the test below returns null
    // with its error.
    Ref keys = Ref::steal(PyDict_Keys(overrides));
    Ref values = keys ? Ref::steal(PyDict_Values(overrides)) : Ref();
    if (!values || !word_list_of(protected_words, storage[1], words[1], sizes[1], request.protected_words) ||
        !word_list_of(keys.get(), storage[2], words[2], sizes[2], request.override_words) ||
        !word_list_of(values.get(), storage[3], words[3], sizes[3], request.override_stems)) {
        return nullptr;
    }
    request.fold_accents = fold_accents != 0;
    request.keep_original = keep_original != 0;
    auto settings = std::make_unique<lexvale::core::Settings>();
    lexvale::core::SettingsError error;
    if (!lexvale::core::build_settings(request, *settings, error)) {
        // An empty message means the failure was allocation, which is raised as MemoryError.
        // Otherwise the core's message becomes the ValueError.
        return error.message[0] != 0 ? PyErr_Format(PyExc_ValueError, "%s", error.message) : PyErr_NoMemory();
    }
    lexvale::core::Analysis analysis(*settings);
    // A settings object that built but is not ready is reported as an algorithm the stemmer
    // library lacks.
    if (!analysis.ready()) {
        return PyErr_Format(PyExc_ValueError, "libstemmer has no algorithm %s", algorithm);
    }
    Ref result = Ref::steal(PyList_New(0));
    for (Py_ssize_t i = 0; result && i < PyList_GET_SIZE(texts); ++i) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(PyList_GET_ITEM(texts, i), &size);
        // When a text is not a str, `tokens` stays empty and the function returns null with the
        // TypeError from PyUnicode_AsUTF8AndSize.
        Ref tokens = text == nullptr ? Ref() : Ref::steal(PyList_New(0));
        if (!tokens) {
            return nullptr;
        }
        // The lambda captures nothing, so it can serve as a plain callback. `context` is this
        // text's token list, and a false return reports a failed Py_BuildValue or append.
        auto sink = [](void* context, const lexvale::core::Token& token) {
            Ref item = Ref::steal(Py_BuildValue("(s#nnn)", token.text, static_cast<Py_ssize_t>(token.size),
                                                static_cast<Py_ssize_t>(token.start),
                                                static_cast<Py_ssize_t>(token.end),
                                                static_cast<Py_ssize_t>(token.position)));
            return item && PyList_Append(static_cast<PyObject*>(context), item.get()) == 0;
        };
        lexvale::core::Status status = analysis.tokenize(text, static_cast<std::size_t>(size), sink, tokens.get());
        if (status != lexvale::core::Status::done) {
            // If the sink failed, its Python error passes through. Otherwise the status code is
            // reported as RuntimeError.
            return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_RuntimeError, "the analysis stopped: %d",
                                                              static_cast<int>(status));
        }
        if (PyList_Append(result.get(), tokens.get()) < 0) {
            return nullptr;
        }
    }
    return result.release();
}

// The plain analysis's settings from (analyzer, lowercase, strip_accents, min_n, max_n, stop_words), or the
// settings' error as ValueError.
bool plain_settings_of(PyObject* const* args, lexvale::core::PlainSettings& settings) {
    // Here args[0] is the analyzer, not the texts. Every conversion runs before the single check
    // below, and PyErr_Occurred catches a failed PyLong_AsSsize_t, which returns -1.
    const char* kind = PyUnicode_AsUTF8(args[0]);
    int lowercase = PyObject_IsTrue(args[1]);
    // None becomes the empty string, which matches neither "unicode" nor "ascii" and so means no
    // stripping.
    const char* strip = args[2] == Py_None ? "" : PyUnicode_AsUTF8(args[2]);
    Py_ssize_t min_n = PyLong_AsSsize_t(args[3]);
    Py_ssize_t max_n = PyLong_AsSsize_t(args[4]);
    if (kind == nullptr || lowercase < 0 || strip == nullptr || PyErr_Occurred()) {
        return false;
    }
    lexvale::core::PlainRequest request;
    using lexvale::core::AccentStripping;
    using lexvale::core::FeatureKind;
    // Any analyzer other than "char" or "char_wb", such as "word", selects whole words.
    request.kind = std::strcmp(kind, "char") == 0      ? FeatureKind::characters
                   : std::strcmp(kind, "char_wb") == 0 ? FeatureKind::word_characters
                                                       : FeatureKind::words;
    request.lowercase = lowercase != 0;
    request.strip_accents = std::strcmp(strip, "unicode") == 0 ? AccentStripping::unicode
                            : std::strcmp(strip, "ascii") == 0 ? AccentStripping::ascii
                                                               : AccentStripping::none;
    // Negative sizes are clamped to 0 before the cast to size_t, so for example min_n -3 becomes 0
    // rather than a huge value.
    request.min_n = static_cast<std::size_t>(min_n < 0 ? 0 : min_n);
    request.max_n = static_cast<std::size_t>(max_n < 0 ? 0 : max_n);
    // These vectors are local. `request.stop_words` points into them and is used only by
    // build_plain_settings inside this function.
    std::vector<std::string> storage;
    std::vector<const char*> words;
    std::vector<std::size_t> sizes;
    if (!word_list_of(args[5], storage, words, sizes, request.stop_words)) {
        return false;
    }
    lexvale::core::SettingsError error;
    if (!lexvale::core::build_plain_settings(request, settings, error)) {
        // An empty message means the failure was allocation, so MemoryError is raised with empty
        // text.
        PyErr_Format(error.message[0] != 0 ? PyExc_ValueError : PyExc_MemoryError, "%s", error.message);
        return false;
    }
    return true;
}

// plain_features(texts, analyzer, lowercase, strip_accents, min_n, max_n, stop_words): each text's features by
// the plain analysis, as str.
PyObject* probe_plain_features(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 7 || !PyList_Check(args[0])) {
        return PyErr_Format(PyExc_TypeError,
                            "plain_features(texts, analyzer, lowercase, strip_accents, min_n, max_n, stop_words)");
    }
    auto settings = std::make_unique<lexvale::core::PlainSettings>();
    // args + 1 passes the six settings arguments, so plain_settings_of sees the analyzer at index
    // 0.
    if (!plain_settings_of(args + 1, *settings)) {
        return nullptr;
    }
    lexvale::core::PlainAnalysis analysis(*settings);
    Ref result = Ref::steal(PyList_New(0));
    for (Py_ssize_t i = 0; result && i < PyList_GET_SIZE(args[0]); ++i) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(PyList_GET_ITEM(args[0], i), &size);
        Ref features = text == nullptr ? Ref() : Ref::steal(PyList_New(0));
        if (!features) {
            return nullptr;
        }
        // Each feature is decoded strictly. Bytes that are not UTF-8 raise UnicodeDecodeError, and
        // the false return stops the analysis.
        auto sink = [](void* context, const char* feature, std::size_t length) {
            Ref item = Ref::steal(PyUnicode_DecodeUTF8(feature, static_cast<Py_ssize_t>(length), "strict"));
            return item && PyList_Append(static_cast<PyObject*>(context), item.get()) == 0;
        };
        lexvale::core::Status status = analysis.features(text, static_cast<std::size_t>(size), sink, features.get());
        if (status != lexvale::core::Status::done) {
            return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_RuntimeError, "the analysis stopped: %d",
                                                              static_cast<int>(status));
        }
        if (PyList_Append(result.get(), features.get()) < 0) {
            return nullptr;
        }
    }
    return result.release();
}

// plain_preprocess(texts, lowercase, strip_accents): each text as the plain analysis preprocesses it.
PyObject* probe_plain_preprocess(PyObject*, PyObject* const* args, Py_ssize_t nargs) {
    if (nargs != 3 || !PyList_Check(args[0])) {
        return PyErr_Format(PyExc_TypeError, "plain_preprocess(texts, lowercase, strip_accents)");
    }
    // Only lowercase and strip_accents come from the caller. The analyzer is "word", min_n and
    // max_n are 1, and stop words are None; slots 0, 3 and 4 are filled below.
    PyObject* settings_args[6] = {nullptr, args[1], args[2], nullptr, nullptr, Py_None};
    Ref kind = Ref::steal(PyUnicode_FromString("word"));
    Ref one = Ref::steal(PyLong_FromLong(1));
    if (!kind || !one) {
        return nullptr;
    }
    settings_args[0] = kind.get();
    // `kind` and `one` stay owned by their Refs until plain_settings_of has read them, so the
    // borrowed pointers in `settings_args` stay valid.
    settings_args[3] = settings_args[4] = one.get();
    auto settings = std::make_unique<lexvale::core::PlainSettings>();
    if (!plain_settings_of(settings_args, *settings)) {
        return nullptr;
    }
    lexvale::core::PlainAnalysis analysis(*settings);
    Ref result = Ref::steal(PyList_New(0));
    Buffer<char> out;
    for (Py_ssize_t i = 0; result && i < PyList_GET_SIZE(args[0]); ++i) {
        Py_ssize_t size = 0;
        const char* text = PyUnicode_AsUTF8AndSize(PyList_GET_ITEM(args[0], i), &size);
        bool not_utf8 = false;
        if (text == nullptr) {
            return nullptr;
        }
        // A false return means either the text was not UTF-8, raised as ValueError, or allocation
        // failed, raised as MemoryError.
        if (!analysis.preprocess(text, static_cast<std::size_t>(size), out, not_utf8)) {
            return not_utf8 ? PyErr_Format(PyExc_ValueError, "not UTF-8") : PyErr_NoMemory();
        }
        Ref made = Ref::steal(PyUnicode_DecodeUTF8(out.data(), static_cast<Py_ssize_t>(out.size()), "strict"));
        if (!made || PyList_Append(result.get(), made.get()) < 0) {
            return nullptr;
        }
    }
    return result.release();
}

// resolve_language(names): the algorithm each name resolves to, or None.
PyObject* probe_resolve_language(PyObject*, PyObject* names) {
    if (!PyList_Check(names)) {
        return PyErr_Format(PyExc_TypeError, "expected a list of str");
    }
    // The result is pre-sized, and each slot gets the algorithm's name or a new reference to None.
    Ref result = Ref::steal(PyList_New(PyList_GET_SIZE(names)));
    for (Py_ssize_t i = 0; result && i < PyList_GET_SIZE(names); ++i) {
        Py_ssize_t size = 0;
        const char* name = PyUnicode_AsUTF8AndSize(PyList_GET_ITEM(names, i), &size);
        if (name == nullptr) {
            return nullptr;
        }
        // A null result means the name resolves to no algorithm.
        const char* found = lexvale::core::resolve_language(name, static_cast<std::size_t>(size));
        PyList_SET_ITEM(result.get(), i, found != nullptr ? PyUnicode_FromString(found) : Py_NewRef(Py_None));
    }
    return result.release();
}

PyObject* probe_unicode_version(PyObject*, PyObject*) {
    // The core's version string comes back as a new str.
    return PyUnicode_FromString(lexvale::core::unicode_version());
}

// The fastcall functions do not have the PyCFunction signature, so they are cast through a plain
// function pointer. METH_FASTCALL tells Python how to call them. The all-null entry ends the
// table.
PyMethodDef probe_methods[] = {
    {"normalize", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_normalize)), METH_FASTCALL,
     "normalize(texts, form): each text in NFC or NFKC"},
    {"surely_normal", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_surely_normal)),
     METH_FASTCALL, "surely_normal(texts, form): the quick check of each text"},
    {"starts_segment", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_starts_segment)),
     METH_FASTCALL, "starts_segment(texts, form): whether each text's first code point starts a segment"},
    {"decompose", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_decompose)), METH_FASTCALL,
     "decompose(texts, form): each text's full decomposition (NFD for NFC, NFKD for NFKC)"},
    {"classes", probe_classes, METH_O, "classes(texts): the class bits of each text's first code point"},
    {"plain_features", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_plain_features)),
     METH_FASTCALL, "plain_features(texts, analyzer, lowercase, strip_accents, min_n, max_n, stop_words)"},
    {"plain_preprocess", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_plain_preprocess)),
     METH_FASTCALL, "plain_preprocess(texts, lowercase, strip_accents): each text preprocessed"},
    {"lower", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_lower)), METH_FASTCALL,
     "lower(texts, dotted_i): each text in lower case"},
    {"prepare_words", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_prepare_words)),
     METH_FASTCALL, "prepare_words(texts, settings): each text's words as (start, end, prepared word)"},
    {"prepare_word", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(probe_prepare_word)),
     METH_FASTCALL, "prepare_word(words, settings): each word prepared as a whole word"},
    {"analyze", probe_analyze, METH_VARARGS,
     "analyze(texts, algorithm, lowercase, form, stopwords, protected, overrides, fold_accents, keep_original)"},
    {"resolve_language", probe_resolve_language, METH_O, "resolve_language(names): each name's algorithm, or None"},
    {"unicode_version", probe_unicode_version, METH_NOARGS, "the Unicode version of the core's data"},
    {nullptr, nullptr, 0, nullptr},
};

// The module declares that it runs under a per-interpreter GIL and does not need the GIL. The zero
// slot ends the list.
PyModuleDef_Slot probe_slots[] = {
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {Py_mod_gil, Py_MOD_GIL_NOT_USED},
    {0, nullptr},
};

// A state size of 0 means the module keeps no per-module state. Passing slots makes Python create
// it by multi-phase initialization.
PyModuleDef probe_module = {
    PyModuleDef_HEAD_INIT, "core_probe", "The analysis core's Unicode functions, for the tests.", 0, probe_methods,
    probe_slots, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_core_probe() {
    // Only the definition is returned. Python then creates the module from it and applies
    // `probe_slots`.
    return PyModuleDef_Init(&probe_module);
}
