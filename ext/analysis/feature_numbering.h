// number_features: the count matrices of a corpus's parts joined into one,
// its columns numbered by the sorted order of the features.
#pragma once

#include <Python.h>

namespace lexvale {

// number_features(parts, /), a METH_FASTCALL module function.
PyObject* number_features(PyObject* module, PyObject* const* args, Py_ssize_t nargs) noexcept;

inline constexpr char number_features_doc[] =
    "number_features(parts, /)\n--\n\n"
    "(counts, indices, indptr, index_size, terms) of the parts' count matrices joined in order. Each part\n"
    "is a tuple (counts, indices, indptr, features) whose columns are numbered in the order its features\n"
    "were first met (features: a list of distinct str in column order; arrays of int32 or int64, counts\n"
    "int64). The joined matrix is numbered as if one count had met all the features: a row's columns are\n"
    "put in the order of the features' first meeting across the parts, then each column is renumbered by\n"
    "its term's place in `terms`, all the features sorted (str order), without sorting the rows again.\n"
    "The arrays are writable buffers: counts int64, indices and indptr of index_size bytes (4 where the\n"
    "entries and columns fit).";

}  // namespace lexvale
