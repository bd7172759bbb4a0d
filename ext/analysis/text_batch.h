// Many texts analysed in one call, the Pass method behind Analyzer.map.
#pragma once

#include <Python.h>

namespace lexvale {

// batch(texts, start, stop, tokens, /)
PyObject* pass_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept;
extern const char pass_batch_doc[];

}  // namespace lexvale
