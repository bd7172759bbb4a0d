// What lexvale._analysis keeps for each interpreter that imports it.
#pragma once

#include <Python.h>

namespace lexvale {

// Zeroes before the module's exec slot runs.
struct AnalysisState {
    bool watching;          // dict_watcher is ours (the interpreter may have none left to give)
    int dict_watcher;
    PyObject* memory_type;  // strong: the Memory type, which counting hands its arrays over in
};

// The state of the module that made `type` (one of its types), or null with an error set.
inline AnalysisState* state_of(PyTypeObject* type) noexcept {
    return static_cast<AnalysisState*>(PyType_GetModuleState(type));
}

}  // namespace lexvale
