// Memory: a block of the raw allocator's memory that a Python object owns and
// exports through the buffer protocol, so that NumPy arrays take what the
// counting made without a copy.
#pragma once

#include <Python.h>

namespace lexvale {

struct AnalysisState;

extern PyType_Spec memory_spec;

// A Memory object (of the type the module of `pass_type` keeps in its
// state) that owns `data` (PyMem_Raw-allocated, `size` bytes; freed here if
// this fails), or null with an error set.
PyObject* memory_of(PyTypeObject* pass_type, void* data, Py_ssize_t size) noexcept;

// The same, of the Memory type that `state` (a module's, or null with an error set) keeps.
PyObject* memory_in(AnalysisState* state, void* data, Py_ssize_t size) noexcept;

}  // namespace lexvale
