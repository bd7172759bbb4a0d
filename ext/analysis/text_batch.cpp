// Many texts in one call: scanned with the interpreter's lock released, their lists made with it held.
//
// A call per text keeps the lock for a short text: handing it over and
// taking it back costs more than the scan (see unlocked_length). A batch
// releases it once for all its texts. Each word found waits, as an entry of
// the worker's table and its place, among the worker's pending words; a
// flush takes the lock and makes the lists of the words pending. A flush
// comes every few thousand words (to look for a signal, and to bound what
// waits), before the table forgets words, and at the end: a few takings of
// the lock for a batch of short texts, where calls take it for every text.
#include "text_batch.h"

#include <climits>
#include <cstdint>

#include "../binding/buffer.h"
#include "../binding/ref.h"
#include "../binding/unlocked.h"
#include "pass_object.h"

namespace lexvale {

using davuzod::Buffer;
using davuzod::Ref;

namespace {

// The exact str texts of a batch, held for the length of the call so that
// no Python code run meanwhile can take them away; null for any other item.
class HeldTexts {
public:
    HeldTexts() noexcept = default;
    HeldTexts(const HeldTexts&) = delete;
    HeldTexts& operator=(const HeldTexts&) = delete;
    ~HeldTexts() {
        for (PyObject* text : texts_) {
            Py_XDECREF(text);
        }
    }

    // Takes texts[start:stop] of a list; false with an error set.
    bool take(PyObject* list, Py_ssize_t start, Py_ssize_t stop) noexcept {
        if (!texts_.reserve(static_cast<std::size_t>(stop - start))) {
            return false;
        }
        for (Py_ssize_t i = start; i < stop; ++i) {
            PyObject* item = PyList_GET_ITEM(list, i);
            // Read now, with the lock held: an object's class can change, an exact str's cannot.
            texts_.push_back(PyUnicode_CheckExact(item) ? Py_NewRef(item) : nullptr);
        }
        return true;
    }

    std::size_t size() const noexcept { return texts_.size(); }
    PyObject* operator[](std::size_t at) const noexcept { return texts_[at]; }

private:
    Buffer<PyObject*> texts_;  // strong, or null
};

// How many pending words ahead a flush fetches the stem object of.
constexpr std::size_t prefetch_distance = 8;

// Where a finished text's words end among the pending words.
struct TextEnd {
    Py_ssize_t index;  // the text's in the batch
    std::size_t end;   // one past its last pending word
};

// Takes the words of a batch's texts, one text after another (begin(), the
// words, end()), and makes each text's list in `results` (a list of the
// batch's length, None where no list was made) at each flush. Words are
// added with the lock released where `unlocked` is: flush() takes it.
class BatchSink final : public WordSink {
public:
    BatchSink(PassObject* pass, Worker& worker, const HeldTexts& texts, PyObject* results, bool tokens,
              davuzod::Unlocked& unlocked) noexcept
        : pass_(pass), worker_(worker), texts_(texts), results_(results), tokens_(tokens), unlocked_(unlocked),
          pending_(worker.pending) {
        pending_.clear();
    }

    void begin(Py_ssize_t index) noexcept {
        index_ = index;
        first_ = pending_.size();
        position_ = 0;
        too_long_ = false;
        partial_ = false;
    }

    bool add(Py_ssize_t start, Py_ssize_t end, const KeyBuffer& key) noexcept override {
        if (key.size() > INT_MAX) {
            too_long_ = true;  // libstemmer takes no longer word; the pure-Python path says so
            return false;
        }
        // Pending words name their entries by index: the table forgets none before they are made.
        std::int64_t at = entry_of(pass_, worker_, key, [this] {
            return flush() && worker_.table.forget(worker_.buried);
        });
        if (at < 0) {
            return false;
        }
        Py_ssize_t position = position_++;
        const WordEntry& entry = worker_.table.entries[at];
        if (!entry.stop && !pending_.push_back({at, start, end, position, entry.value})) {
            return false;
        }
        return ++words_ % words_between_lockings != 0 || flush();
    }

    bool too_long() const noexcept override { return too_long_; }

    Worker& worker() noexcept override { return worker_; }

    // Ends the text begun last: its words stand (`done`), or it is left to
    // the pure-Python path, its words dropped and its result None. False
    // with an error set.
    bool end(bool done) noexcept {
        if (done) {
            return ends_.push_back({index_, pending_.size()});
        }
        pending_.resize(first_);
        if (!partial_) {
            return true;
        }
        // A flush made a part of its list, which goes.
        return unlocked_.locked([this] { return PyList_SetItem(results_, index_, Py_NewRef(Py_None)) == 0; });
    }

    // Makes the items of the words pending, and looks for a signal, with the
    // lock held (taken for it if it was released). False with an error set.
    bool flush() noexcept {
        return unlocked_.locked([this] {
            bool fine = make_items() && PyErr_CheckSignals() >= 0;
            worker_.bury();
            return fine;
        });
    }

private:
    bool make_items() noexcept {
        std::size_t from = 0;
        for (const TextEnd& text : ends_) {
            if (!fill(text.index, from, text.end)) {
                return false;
            }
            from = text.end;
        }
        ends_.clear();
        if (from < pending_.size()) {
            // The words so far of the text being scanned: its list is made in parts.
            if (!fill(index_, from, pending_.size())) {
                return false;
            }
            partial_ = true;
        }
        pending_.clear();
        first_ = 0;
        return true;
    }

    // Puts the items of pending words [from, to) at the end of text `index`'s list, made if it is not yet.
    bool fill(Py_ssize_t index, std::size_t from, std::size_t to) noexcept {
        PyObject* list = PyList_GET_ITEM(results_, index);
        Py_ssize_t room = 0;
        if (list == Py_None) {
            // Made for its words (and as many originals), filled in place;
            // its length is always the part filled.
            room = static_cast<Py_ssize_t>(to - from) * (pass_->keep_original ? 2 : 1);
            Ref made = Ref::steal(PyList_New(room));
            if (!made) {
                return false;
            }
            Py_SET_SIZE(reinterpret_cast<PyVarObject*>(made.get()), 0);
            list = made.get();
            PyList_SET_ITEM(results_, index, made.release());
            Py_DECREF(Py_None);
        }
        auto put = [list, room](Ref item) {
            Py_ssize_t filled = PyList_GET_SIZE(list);
            if (filled >= room) {
                return PyList_Append(list, item.get()) == 0;
            }
            PyList_SET_ITEM(list, filled, item.release());
            Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list), filled + 1);
            return true;
        };
        PyObject* text = texts_[static_cast<std::size_t>(index)];
        for (std::size_t i = from; i < to; ++i) {
            if (i + prefetch_distance < pending_.size()) {
                // Each stem's reference count is written: its object fetched ahead, the lock held the less.
                __builtin_prefetch(pending_[i + prefetch_distance].value, 1);
            }
            const PendingWord& word = pending_[i];
            // Owned by the entry, which no Python code can take from this worker.
            PyObject* stem = word.value != nullptr ? word.value : value_of(pass_, worker_, word.entry);
            if (stem == nullptr) {
                return false;
            }
            Ref item = tokens_ ? make_token(pass_, text, stem, word.start, word.end, word.position)
                               : Ref::borrow(stem);
            if (!item || !put(std::move(item))) {
                return false;
            }
            if (!pass_->keep_original) {
                continue;
            }
            const WordEntry& entry = worker_.table.entries[word.entry];
            Ref original;
            int kept = original_of(pass_, entry.key_data(), entry.key_length, stem, original);
            if (kept < 0) {
                return false;
            }
            if (kept == 1) {
                Ref kept_item = tokens_ ? make_token(pass_, text, original.get(), word.start, word.end, word.position)
                                        : std::move(original);
                if (!kept_item || !put(std::move(kept_item))) {
                    return false;
                }
            }
        }
        return true;
    }

    PassObject* pass_;
    Worker& worker_;
    const HeldTexts& texts_;
    PyObject* results_;  // borrowed: the call's list
    bool tokens_;
    davuzod::Unlocked& unlocked_;
    Buffer<PendingWord>& pending_;  // the worker's: the texts' words since the last flush
    Buffer<TextEnd> ends_;          // the texts finished since the last flush
    Py_ssize_t index_ = 0;          // the text being scanned
    std::size_t first_ = 0;         // its first pending word
    Py_ssize_t position_ = 0;       // the position its next word takes
    bool partial_ = false;          // a flush made a part of its list
    bool too_long_ = false;
    Py_ssize_t words_ = 0;
};

// `value` as an index into a sequence of `length` items, clamped as a slice's bound is; false with an error set.
bool slice_bound(PyObject* value, Py_ssize_t length, Py_ssize_t& bound) noexcept {
    bound = PyNumber_AsSsize_t(value, PyExc_OverflowError);
    if (bound == -1 && PyErr_Occurred()) {
        return false;
    }
    if (bound < 0) {
        bound = bound + length < 0 ? 0 : bound + length;
    }
    bound = bound > length ? length : bound;
    return true;
}

}  // namespace

const char pass_batch_doc[] =
    "batch(texts, start, stop, tokens, /) -> list[list | None]\n\n"
    "For each of texts[start:stop] (a list), its stems as text() gives them, or its tokens as tokens()\n"
    "gives them: all scanned with the lock released, which is taken only to make the lists. None for a\n"
    "text that is not an exact str, or that the pass leaves to the pure-Python path.";

PyObject* pass_batch(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs != 4 || !PyList_CheckExact(args[0])) {
        PyErr_SetString(PyExc_TypeError, "batch(texts: list, start: int, stop: int, tokens: bool, /)");
        return nullptr;
    }
    PyObject* list = args[0];
    Py_ssize_t start = 0;
    Py_ssize_t stop = 0;
    int tokens = PyObject_IsTrue(args[3]);
    if (tokens < 0 || !slice_bound(args[1], PyList_GET_SIZE(list), start) ||
        !slice_bound(args[2], PyList_GET_SIZE(list), stop)) {
        return nullptr;
    }
    stop = stop < start ? start : stop;
    PassObject* pass = as_pass(self);
    HeldTexts texts;
    if (!texts.take(list, start, stop)) {
        return nullptr;
    }
    Py_ssize_t count = stop - start;
    Ref results = Ref::steal(PyList_New(count));
    if (!results) {
        return nullptr;
    }
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyList_SET_ITEM(results.get(), i, Py_NewRef(Py_None));
    }
    Lease worker(pass);
    if (!worker) {
        return nullptr;
    }
    // Declared in this order: the lock is held again before the sink, the worker and the list go.
    davuzod::Unlocked unlocked(false);
    BatchSink sink(pass, *worker, texts, results.get(), tokens != 0, unlocked);
    unlocked.release();
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* text = texts[static_cast<std::size_t>(i)];
        if (text == nullptr) {
            continue;
        }
        sink.begin(i);
        Outcome outcome = scan_text(pass, text, sink, &unlocked);
        if (outcome == Outcome::error || !sink.end(outcome == Outcome::done)) {
            unlocked.hold();
            return PyErr_Occurred() ? nullptr : PyErr_NoMemory();  // out of memory where no lock was held to say so
        }
    }
    unlocked.hold();
    if (!sink.flush()) {
        return nullptr;
    }
    return results.release();
}

}  // namespace lexvale
