// Unlocked: a stretch of native work with the interpreter's lock released,
// for other threads to run Python meanwhile.
#pragma once

#include <Python.h>

namespace davuzod {

// Releases the lock when made (if asked to), and takes it back when it ends.
// Work inside touches no Python object; the rare step that needs one takes
// the lock for itself (hold(), then release()). Code that waits for another
// lock of its own while holding the interpreter's could deadlock against a
// thread that holds that lock and waits here: nothing inside waits for one.
class Unlocked {
public:
    explicit Unlocked(bool release_now = true) noexcept {
        if (release_now) {
            release();
        }
    }
    Unlocked(const Unlocked&) = delete;
    Unlocked& operator=(const Unlocked&) = delete;
    ~Unlocked() { hold(); }

    void release() noexcept {
        if (saved_ == nullptr) {
            saved_ = PyEval_SaveThread();
        }
    }

    void hold() noexcept {
        if (saved_ != nullptr) {
            PyEval_RestoreThread(saved_);
            saved_ = nullptr;
        }
    }

    bool released() const noexcept { return saved_ != nullptr; }

    // Runs `step` with the lock held, and leaves it as it was.
    template <typename Step>
    auto locked(Step step) noexcept {
        bool was_released = released();
        hold();
        auto result = step();
        if (was_released) {
            release();
        }
        return result;
    }

private:
    PyThreadState* saved_ = nullptr;
};

}  // namespace davuzod
