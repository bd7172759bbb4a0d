// Dict watchers for the fixed vocabularies of counting calls.
#include "vocabulary_watch.h"

#include <atomic>

namespace lexvale {

namespace {

// One for every interpreter: a change in any of them makes every worker look
// its vocabulary up again, which is only slower.
std::atomic<std::uint64_t> generation{1};

int vocabulary_changed(PyDict_WatchEvent, PyObject*, PyObject*, PyObject*) noexcept {
    generation.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

}  // namespace

void start_watching(AnalysisState& state) noexcept {
    state.dict_watcher = PyDict_AddWatcher(vocabulary_changed);
    state.watching = state.dict_watcher >= 0;
    if (!state.watching) {
        PyErr_Clear();
    }
}

void stop_watching(AnalysisState& state) noexcept {
    if (state.watching && PyDict_ClearWatcher(state.dict_watcher) < 0) {
        PyErr_Clear();
    }
    state.watching = false;
}

std::uint64_t vocabulary_generation() noexcept {
    return generation.load(std::memory_order_relaxed);
}

bool watch_vocabulary(const AnalysisState& state, PyObject* vocabulary) noexcept {
    if (!state.watching) {
        return false;
    }
    if (PyDict_Watch(state.dict_watcher, vocabulary) < 0) {
        PyErr_Clear();
        return false;
    }
    return true;
}

}  // namespace lexvale
