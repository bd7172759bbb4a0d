// Whether a fixed vocabulary (a dict) is as a counting call last read it: the
// columns a worker's table learnt from it then are good again, and the next
// call looks none of its words up. Dict watchers (PyDict_AddWatcher) say
// when any watched dict changes or goes.
#pragma once

#include <Python.h>

#include <cstdint>

#include "module_state.h"

namespace lexvale {

// Sets up `state`; never fails (without a watcher nothing is reused).
void start_watching(AnalysisState& state) noexcept;
void stop_watching(AnalysisState& state) noexcept;

// A number that changes whenever a watched dict does (or goes). Read with the
// interpreter's lock held.
std::uint64_t vocabulary_generation() noexcept;

// Watches `vocabulary`: false where there is no watcher (no error set).
bool watch_vocabulary(const AnalysisState& state, PyObject* vocabulary) noexcept;

}  // namespace lexvale
