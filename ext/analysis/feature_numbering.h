// number_features: the count matrices of a corpus's parts joined into one,
// its columns numbered by the sorted order of the features.
#pragma once

#include <Python.h>

namespace lexvale {

// number_features(parts, /), a METH_FASTCALL module function.
PyObject* number_features(PyObject* module, PyObject* const* args, Py_ssize_t nargs) noexcept;

inline constexpr char number_features_doc[] =
    "number_features(parts, /)\n--\n\n"
    "(counts, indices, indptr, index_size, terms) of the parts' count matrices, each a tuple (counts, indices, indptr, features) whose columns are numbered\n"
    "in the order its features were first met (features: a list of distinct str in column order; arrays of\n"
    "int32 or int64, counts int64), joined in order into one matrix numbered as if one count had met all\n"
    "their features: a row's columns are put in the order of the features' first meeting across the parts,\n"
    "and each column is then renumbered by its term's place in `terms`, all the features sorted (str order),\n"
    "without sorting the rows again. The arrays are writable buffers: counts int64, indices and indptr of\n"
    "index_size bytes (4 where the entries and columns fit).";

}  // namespace lexvale
