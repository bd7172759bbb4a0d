// The Memory type: raw memory owned by a Python object, exported writable.
#include "raw_memory.h"

#include "module_state.h"

namespace lexvale {

namespace {

struct MemoryObject {
    PyObject_HEAD
    void* data;  // PyMem_Raw-owned
    Py_ssize_t size;
};

MemoryObject* as_memory(PyObject* self) noexcept {
    return reinterpret_cast<MemoryObject*>(self);
}

int memory_getbuffer(PyObject* self, Py_buffer* view, int flags) noexcept {
    return PyBuffer_FillInfo(view, self, as_memory(self)->data, as_memory(self)->size, 0, flags);
}

void memory_dealloc(PyObject* self) noexcept {
    PyTypeObject* type = Py_TYPE(self);
    PyMem_RawFree(as_memory(self)->data);
    PyObject_Free(self);
    Py_DECREF(type);
}

PyType_Slot memory_slots[] = {
    {Py_tp_doc, const_cast<char*>("Memory the native counting made, for NumPy's frombuffer(); not made from Python.")},
    {Py_bf_getbuffer, reinterpret_cast<void*>(memory_getbuffer)},
    {Py_tp_dealloc, reinterpret_cast<void*>(memory_dealloc)},
    {0, nullptr},
};

}  // namespace

PyType_Spec memory_spec = {
    .name = "lexvale._analysis.Memory",
    .basicsize = sizeof(MemoryObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = memory_slots,
};

PyObject* memory_of(PyTypeObject* pass_type, void* data, Py_ssize_t size) noexcept {
    return memory_in(state_of(pass_type), data, size);
}

PyObject* memory_in(AnalysisState* state, void* data, Py_ssize_t size) noexcept {
    // The state's type, not the module's attribute of that name, which Python code may rebind.
    PyObject* type = state == nullptr ? nullptr : state->memory_type;
    auto* memory = type == nullptr ? nullptr
                                   : reinterpret_cast<MemoryObject*>(
                                         PyType_GenericAlloc(reinterpret_cast<PyTypeObject*>(type), 0));
    if (memory == nullptr) {
        PyMem_RawFree(data);
        if (!PyErr_Occurred()) {
            PyErr_SetString(PyExc_RuntimeError, "lexvale._analysis has no Memory type");
        }
        return nullptr;
    }
    // The object took a reference to its heap type, which dealloc gives back.
    memory->data = data;
    memory->size = size;
    return reinterpret_cast<PyObject*>(memory);
}

}  // namespace lexvale
