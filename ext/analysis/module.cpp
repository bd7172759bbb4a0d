// lexvale._analysis: the analyzer's native pass, private to lexvale.
#include <Python.h>

#include <cstdint>
#include <utility>

#include "../binding/ref.h"
#include "arrow_column.h"
#include "feature_numbering.h"
#include "line_stemmer.h"
#include "module_state.h"
#include "ngrams.h"
#include "pass_type.h"
#include "plain_pass.h"
#include "raw_memory.h"
#include "../core/unicode/char_classes.h"
#include "vocabulary_watch.h"
#include "word_table.h"

namespace lexvale {

using davuzod::Ref;

namespace {

AnalysisState& state_of_module(PyObject* module) noexcept {
    return *static_cast<AnalysisState*>(PyModule_GetState(module));
}

int analysis_exec(PyObject* module) noexcept {
    AnalysisState& state = state_of_module(module);
    start_watching(state);
    for (auto [name, spec] : {std::pair{"Pass", &pass_spec}, std::pair{"PlainPass", &plain_pass_spec},
                              std::pair{"LineStemmer", &line_stemmer_spec}, std::pair{"Memory", &memory_spec}}) {
        Ref type = Ref::steal(PyType_FromModuleAndSpec(module, spec, nullptr));
        if (!type || PyModule_AddObjectRef(module, name, type.get()) < 0) {
            return -1;
        }
        if (spec == &memory_spec) {
            state.memory_type = type.release();
        }
    }
    // The Unicode the character tables were written from: the analyzer uses
    // the pass only when the interpreter's is the same.
    return PyModule_AddStringConstant(module, "UNICODE_VERSION", unicode_version);
}

// The word tables' fast hash of `data` with this process's seed, so that
// tests can choose words that collide under it.
PyObject* word_hash(PyObject*, PyObject* data) noexcept {
    char* bytes = nullptr;
    Py_ssize_t size = 0;
    if (PyBytes_AsStringAndSize(data, &bytes, &size) < 0) {
        return nullptr;
    }
    return PyLong_FromUnsignedLongLong(
        static_cast<std::uint64_t>(fast_word_hash(bytes, static_cast<std::size_t>(size), word_hash_seed())));
}

PyMethodDef analysis_functions[] = {
    {"word_ngrams", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(word_ngrams)), METH_FASTCALL,
     word_ngrams_doc},
    {"arrow_export_array", arrow_export_array, METH_O,
     "arrow_export_array(column, /) -> (arrow_schema, arrow_array): the stems' column, exported."},
    {"arrow_export_stream", arrow_export_stream, METH_O,
     "arrow_export_stream(column, /) -> arrow_array_stream: the stems' column as a stream of one array."},
    {"arrow_length", arrow_length, METH_O, "arrow_length(column, /) -> int: the column's rows."},
    {"number_features", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(number_features)), METH_FASTCALL,
     number_features_doc},
    {"word_hash", word_hash, METH_O, "word_hash(data, /) -> int: the word tables' fast hash of the bytes."},
    {nullptr, nullptr, 0, nullptr},
};

int analysis_traverse(PyObject* module, visitproc visit, void* arg) noexcept {
    Py_VISIT(state_of_module(module).memory_type);
    return 0;
}

int analysis_clear(PyObject* module) noexcept {
    Py_CLEAR(state_of_module(module).memory_type);
    return 0;
}

void analysis_free(void* module) noexcept {
    analysis_clear(static_cast<PyObject*>(module));
    stop_watching(state_of_module(static_cast<PyObject*>(module)));
}

// Each interpreter gets a module of its own, with types of its own; nothing
// else outlives a call but each object's own stemmer and table, so
// interpreters with their own GILs share no state through the module but an
// atomic count of vocabulary changes.
PyModuleDef_Slot analysis_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(analysis_exec)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef analysis_module = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "lexvale._analysis",
    .m_doc = "The analyzer's native pass from running text to stems; private to lexvale.",
    .m_size = sizeof(AnalysisState),
    .m_methods = analysis_functions,
    .m_slots = analysis_slots,
    .m_traverse = analysis_traverse,
    .m_clear = analysis_clear,
    .m_free = analysis_free,
};

}  // namespace

}  // namespace lexvale

PyMODINIT_FUNC PyInit__analysis() {
    return PyModuleDef_Init(&lexvale::analysis_module);
}
