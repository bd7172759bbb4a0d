// Pass: one analyzer's settings compiled into a native pass from text to stems.
#include "pass_type.h"

#include <libstemmer.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "../binding/ref.h"
#include "../binding/signals.h"
#include "arrow_column.h"
#include "counting.h"
#include "pass_object.h"
#include "text_batch.h"

namespace lexvale {

using davuzod::Ref;

// A Token(stem, start, end, word, position) of `text`, made as the Token
// class makes it (tuple.__new__ with the fields), without running Python code.
Ref make_token(PassObject* self, PyObject* text, PyObject* stem, Py_ssize_t start, Py_ssize_t end,
               Py_ssize_t position) noexcept {
    Ref fields = Ref::steal(PyTuple_New(5));
    if (!fields) {
        return {};
    }
    PyObject* begin = PyLong_FromSsize_t(start);
    PyObject* finish = begin == nullptr ? nullptr : PyLong_FromSsize_t(end);
    PyObject* word = finish == nullptr ? nullptr : PyUnicode_Substring(text, start, end);
    PyObject* place = word == nullptr ? nullptr : PyLong_FromSsize_t(position);
    PyTuple_SET_ITEM(fields.get(), 0, Py_NewRef(stem));
    PyTuple_SET_ITEM(fields.get(), 1, begin);
    PyTuple_SET_ITEM(fields.get(), 2, finish);
    PyTuple_SET_ITEM(fields.get(), 3, word);
    PyTuple_SET_ITEM(fields.get(), 4, place);
    if (place == nullptr) {
        return {};
    }
    auto* token_type = reinterpret_cast<PyTypeObject*>(self->token);
    Ref arguments = Ref::steal(PyTuple_Pack(1, fields.get()));
    if (!arguments) {
        return {};
    }
    Ref token = Ref::steal(PyTuple_Type.tp_new(token_type, arguments.get(), nullptr));
    if (token && PyObject_GC_IsTracked(token.get())) {
        // Its fields are a str and ints: it can be in no cycle, and the
        // collector need not look at it (millions of tokens made at once
        // would otherwise set it scanning them over and over).
        PyObject_GC_UnTrack(token.get());
    }
    return token;
}

namespace {

// Collects a text's stems (or tokens) into a list made for at most `most`
// words, so that a long text's list is never copied to grow. Each word, stop
// words included, takes the next position. Words are added with the lock
// released where `unlocked` says so: they wait as entries of the worker's
// table until the next flush(), which takes the lock to make their items,
// every few thousand words (and looks for a signal then) or before the table
// forgets words.
class Collector {
public:
    Collector(PassObject* self, Worker& worker, PyObject* text, bool tokens, davuzod::Unlocked* unlocked) noexcept
        : self_(self), worker_(worker), text_(text), tokens_(tokens), unlocked_(unlocked), pending_(worker.pending) {
        pending_.clear();
    }

    // The most words the text can hold: the list is made for that many in the first flush.
    void expect(Py_ssize_t most) noexcept { most_ = self_->keep_original ? 2 * most : most; }

    bool add(Py_ssize_t start, Py_ssize_t end, const KeyBuffer& key) noexcept {
        if (key.size() > INT_MAX) {
            // libstemmer takes no longer word; the pure-Python path says so.
            too_long_ = true;
            return false;
        }
        std::int64_t at = entry_of(self_, worker_, key, [this] {
            return flush() && worker_.table.forget(worker_.buried);
        });
        if (at < 0) {
            return false;
        }
        Py_ssize_t position = words_++;
        if (!worker_.table.entries[at].stop && !pending_.push_back({at, start, end, position})) {
            return false;
        }
        return words_ % words_between_lockings != 0 || flush();
    }

    // Makes the items of the words added since the last flush, and looks for
    // a signal, with the lock held (taken for it if it was released). False
    // with an error set.
    bool flush() noexcept {
        bool released = unlocked_ != nullptr && unlocked_->released();
        if (released) {
            unlocked_->hold();
        }
        bool fine = put_pending() && PyErr_CheckSignals() >= 0;
        worker_.bury();
        if (released) {
            unlocked_->release();
        }
        return fine;
    }

    // The position the next word takes.
    Py_ssize_t position() const noexcept { return words_; }

    bool too_long() const noexcept { return too_long_; }

    Worker& worker() noexcept { return worker_; }

    // The list, all words made; the lock is held.
    Ref take() noexcept {
        if (!flush() || !make_list()) {
            return {};
        }
        return std::move(list_);
    }

    // Starts a line of analyse_lines, which drop_line() may take back.
    void begin_line() noexcept {
        line_pending_ = pending_.size();
        line_item_ = pending_.empty() ? made() : -1;
        line_position_ = words_;
    }

    // Drops what was added since the line began (a line given back to the
    // pure-Python path) and the positions its words took, makes the items
    // of the words before it, and forgets a word too long to stem. The
    // lock is held; the number of items made, or -1 with an error set.
    Py_ssize_t drop_line() noexcept {
        words_ = line_position_;
        too_long_ = false;
        if (line_item_ < 0) {
            pending_.resize(line_pending_);
        } else {
            pending_.clear();
            Py_ssize_t filled = made();
            if (list_) {
                Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list_.get()), line_item_);
            }
            for (Py_ssize_t i = line_item_; i < filled; ++i) {
                Ref dropped = Ref::steal(PyList_GET_ITEM(list_.get(), i));
            }
        }
        return put_pending() ? made() : -1;
    }

private:
    // Its length is always the part filled, so that an error releases only what was made.
    bool make_list() noexcept {
        if (!list_) {
            list_ = Ref::steal(PyList_New(most_));
            if (!list_) {
                return false;
            }
            Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list_.get()), 0);
        }
        return true;
    }

    bool put(Ref item) noexcept {
        Py_ssize_t filled = PyList_GET_SIZE(list_.get());
        if (filled >= most_) {
            // Past the bound of the text as written: the normal form made
            // more words of it ("½" is "1⁄2"). The list grows as lists do.
            return PyList_Append(list_.get(), item.get()) == 0;
        }
        PyList_SET_ITEM(list_.get(), filled, item.release());
        Py_SET_SIZE(reinterpret_cast<PyVarObject*>(list_.get()), filled + 1);
        return true;
    }

    bool put_pending() noexcept {
        if (pending_.empty()) {
            line_item_ = line_item_ < 0 ? made() : line_item_;
            return true;
        }
        if (!make_list()) {
            return false;
        }
        for (std::size_t i = 0; i < pending_.size(); ++i) {
            const PendingWord& word = pending_[i];
            if (line_item_ < 0 && i == line_pending_) {
                line_item_ = made();
            }
            // Owned by the entry, which no Python code can take from this worker.
            PyObject* stem = value_of(self_, worker_, word.entry);
            if (stem == nullptr) {
                return false;
            }
            Ref item = tokens_ ? make_token(self_, text_, stem, word.start, word.end, word.position)
                               : Ref::borrow(stem);
            if (!item || !put(std::move(item))) {
                return false;
            }
            if (!self_->keep_original) {
                continue;
            }
            const WordEntry& entry = worker_.table.entries[word.entry];
            Ref original;
            int kept = original_of(self_, entry.key_data(), entry.key_length, stem, original);
            if (kept < 0) {
                return false;
            }
            if (kept == 1) {
                Ref token = tokens_ ? make_token(self_, text_, original.get(), word.start, word.end, word.position)
                                    : std::move(original);
                if (!token || !put(std::move(token))) {
                    return false;
                }
            }
        }
        if (line_item_ < 0) {
            line_item_ = made();
        }
        line_pending_ = 0;
        pending_.clear();
        return true;
    }

    Py_ssize_t made() const noexcept { return list_ ? PyList_GET_SIZE(list_.get()) : 0; }

    PassObject* self_;
    Worker& worker_;
    PyObject* text_;
    bool tokens_;
    davuzod::Unlocked* unlocked_;
    bool too_long_ = false;
    Py_ssize_t words_ = 0;
    Py_ssize_t most_ = 0;
    davuzod::Buffer<PendingWord>& pending_;
    // Where the line being scanned began: its first word's index in pending_,
    // and its first item's in the list once a word before it was made (else -1).
    std::size_t line_pending_ = 0;
    Py_ssize_t line_item_ = 0;
    Py_ssize_t line_position_ = 0;
    Ref list_;
};

// ---- running text

// The shortest text scanned with the interpreter's lock released. Taking the
// lock back costs little alone but much when threads contend for it (a
// wake-up on another core each time, several microseconds): shorter texts,
// such as one document of a corpus (a fortune: 200 characters, 2 us), are
// done with the lock held. Over the fortunes one by one, 64 made one thread
// 7% slower than this, and two threads no faster.
inline constexpr Py_ssize_t unlocked_length = 2048;

enum class Mode { stems, tokens, prepared };

// Whether `text` (exact str) is in the pass's normal form, by the interpreter's check.
int confirm_normal(PassObject* self, PyObject* text) noexcept {
    Ref answer = Ref::steal(PyObject_CallFunctionObjArgs(self->is_normalized, self->form, text, nullptr));
    if (!answer) {
        return -1;
    }
    return PyObject_IsTrue(answer.get());
}

// Whether a word marked unsure (KeyBuffer::unsure) is in the pass's normal
// form: 1 it is, 0 it is not (the pure-Python path prepares it), -1 error.
int confirm_word(PassObject* self, const KeyBuffer& key) noexcept {
    Ref word = Ref::steal(PyUnicode_DecodeUTF8(key.data(), key.size(), nullptr));
    if (!word) {
        return -1;
    }
    return confirm_normal(self, word.get());
}

// A str of the characters data[0:length].
template <typename Char>
Ref str_of(const Char* data, Py_ssize_t length) noexcept {
    constexpr int kind = sizeof(Char) == 1 ? PyUnicode_1BYTE_KIND : sizeof(Char) == 2 ? PyUnicode_2BYTE_KIND
                                                                                      : PyUnicode_4BYTE_KIND;
    return Ref::steal(PyUnicode_FromKindAndData(kind, data, length));
}

// Both checks a word of running text may need: data[start:end] in the normal
// form as written (KeyBuffer::span_unsure), and after lower-casing
// (KeyBuffer::unsure). 1, 0 or -1 as for confirm_word.
template <typename Char>
int confirm_text_word(PassObject* self, const Char* data, Py_ssize_t start, Py_ssize_t end,
                      const KeyBuffer& key) noexcept {
    if (key.span_unsure()) {
        Ref span = str_of(data + start, end - start);
        int normal = span ? confirm_normal(self, span.get()) : -1;
        if (normal <= 0) {
            return normal;
        }
    }
    return key.unsure() ? confirm_word(self, key) : 1;
}

// Runs the words of `text` through `sink` (whose add() takes each word's
// place and prepared key, and whose too_long() tells why it refused one):
// done, python when the text is for the pure-Python path (the sink then
// holds a part of it, to be dropped), or error with an exception set. With
// `unlocked` released, the scan runs without the lock, which the checks that
// need Python take for themselves; it is as it was when this returns, and an
// error found without it may have no exception set: memory ran out.
// `text` is data's str, or null where there is none (it is made if a check
// needs it).
// Whether data[0:length], text as given, holds a character that the quick
// scan cannot prepare word by word (one to drop, a lower case that needs
// context or more than one character, one that may be outside the normal
// form), which the core then prepares whole. Not for text with a lone
// surrogate, which the pure-Python path refuses as the stemmer does.
template <typename Char>
bool needs_preparing_whole(PassObject* self, PyObject* text, const Char* data, Py_ssize_t length) noexcept {
    if (text != nullptr && PyUnicode_IS_ASCII(text)) {
        return false;
    }
    if constexpr (sizeof(Char) == 1) {
        Char seen = 0;
        for (Py_ssize_t i = 0; i < length; ++i) {
            seen |= data[i];  // no early exit: the compiler makes it a vector loop
        }
        if (seen < 0x80) {
            return false;
        }
    }
    bool confirm = false;
    return !has_surrogate(data, length) && (check_text(data, length, self->how, true, confirm) == Scan::python || confirm);
}

// Runs the words of data[0:length] through `sink` as the core prepares the
// text whole, a piece at a time (core::may_cut_before), each word's place
// moved by `base`. Like scan_into, error with no exception set when memory
// ran out.
template <typename Char, typename Sink>
Outcome scan_whole(PassObject* self, const Char* data, Py_ssize_t length, Py_ssize_t base, Sink& sink) noexcept {
    Worker& worker = sink.worker();
    KeyBuffer key;
    for (Py_ssize_t start = 0; start < length;) {
        Py_ssize_t end = start;
        worker.codes.clear();
        while (end < length) {
            char32_t code = data[end];
            if (static_cast<std::size_t>(end - start) >= core::piece_codes && core::may_cut_before(code)) {
                break;
            }
            if (!worker.codes.push_back(code)) {
                return Outcome::error;
            }
            ++end;
        }
        worker.found.clear();
        worker.found_bytes.clear();
        if (!worker.preparer.words(worker.codes.data(), worker.codes.size(), self->prepared, worker.found,
                                   worker.found_bytes)) {
            return Outcome::error;
        }
        for (const core::FoundWord& word : worker.found) {
            key.clear();
            if (!key.put_bytes(worker.found_bytes.data() + word.at, word.size)) {
                return Outcome::error;
            }
            Py_ssize_t first = base + start + static_cast<Py_ssize_t>(word.start);
            if (!sink.add(first, base + start + static_cast<Py_ssize_t>(word.end), key)) {
                return sink.too_long() ? Outcome::python : Outcome::error;
            }
        }
        start = end;
    }
    return Outcome::done;
}

template <typename Char, typename Sink>
Outcome scan_into(PassObject* self, PyObject* text, const Char* data, Py_ssize_t length, bool prepare_now,
                  Sink& sink, davuzod::Unlocked* unlocked) noexcept {
    if (prepare_now && needs_preparing_whole(self, text, data, length)) {
        return scan_whole(self, data, length, 0, sink);
    }
    KeyBuffer key;
    bool confirm = false;
    bool not_normal = false;  // a word marked unsure was not in the normal form
    Scan scan = scan_words(data, length, self->how, prepare_now, key, confirm,
                           [&](Py_ssize_t start, Py_ssize_t end, const KeyBuffer& word) {
                               if (word.unsure() || word.span_unsure()) {
                                   auto confirm_now = [&] { return confirm_text_word(self, data, start, end, word); };
                                   int normal = unlocked != nullptr ? unlocked->locked(confirm_now) : confirm_now();
                                   if (normal <= 0) {
                                       not_normal = normal == 0;
                                       return false;
                                   }
                               }
                               return sink.add(start, end, word);
                           });
    if (scan == Scan::python || (scan == Scan::error && (sink.too_long() || not_normal))) {
        return Outcome::python;
    }
    if (scan == Scan::error) {
        return Outcome::error;
    }
    if (confirm) {
        // The words stand only if the text was in the normal form already.
        auto confirm_now = [&] {
            Ref made = text == nullptr ? str_of(data, length) : Ref::borrow(text);
            return made ? confirm_normal(self, made.get()) : -1;
        };
        int normal = unlocked != nullptr ? unlocked->locked(confirm_now) : confirm_now();
        if (normal <= 0) {
            return normal == 0 ? Outcome::python : Outcome::error;
        }
    }
    return Outcome::done;
}

template <typename Char>
PyObject* analyse_text(PassObject* self, PyObject* text, const Char* data, Py_ssize_t length, Mode mode) noexcept {
    bool prepare_now = mode != Mode::prepared;
    if (!prepare_now && has_surrogate(data, length)) {
        Py_RETURN_NONE;
    }
    Lease worker(self);
    if (!worker) {
        return nullptr;
    }
    // Declared in this order: the lock is held again before the list and the worker go.
    davuzod::Unlocked unlocked(false);
    Collector collector(self, *worker, text, mode == Mode::tokens, &unlocked);
    if (length >= unlocked_length) {
        unlocked.release();
    }
    collector.expect(most_words(data, length));
    Outcome outcome = scan_into(self, text, data, length, prepare_now, collector, &unlocked);
    unlocked.hold();
    switch (outcome) {
    case Outcome::python:
        Py_RETURN_NONE;
    case Outcome::error:
        return PyErr_Occurred() ? nullptr : PyErr_NoMemory();
    default:
        return collector.take().release();
    }
}

// Gives the line text[start:end] back to the pure-Python path: its words
// dropped, and a hole (index in the results, start, end, position of its
// first word) added to `holes`. False with the lock held and an error set.
bool take_back(Collector& collector, PyObject* holes, davuzod::Unlocked& unlocked, Py_ssize_t start, Py_ssize_t end,
               Py_ssize_t position) noexcept {
    bool added = unlocked.locked([&] {
        Py_ssize_t index = collector.drop_line();
        Ref entry = index < 0 ? Ref() : Ref::steal(Py_BuildValue("(nnnn)", index, start, end, position));
        return entry && PyList_Append(holes, entry.get()) == 0;
    });
    if (!added) {
        unlocked.hold();
    }
    return added;
}

// The stems (or tokens) of the lines of `text` that the pass prepares alone,
// and the lines it leaves to the pure-Python path: (results, holes), each
// hole (index in results, start, end, position of its first word) of a line;
// positions after a hole count none of its words. Lines part at "\n", which no
// step of the chain crosses.
template <typename Char>
PyObject* analyse_lines(PassObject* self, PyObject* text, const Char* data, Py_ssize_t length, bool tokens) noexcept {
    Lease worker(self);
    Ref holes = Ref::steal(PyList_New(0));
    if (!worker || !holes) {
        return nullptr;
    }
    // Declared in this order: the lock is held again before the list and the worker go.
    davuzod::Unlocked unlocked(false);
    Collector collector(self, *worker, text, tokens, &unlocked);
    if (length >= unlocked_length) {
        unlocked.release();
    }
    collector.expect(most_words(data, length));
    KeyBuffer key;
    for (Py_ssize_t start = 0;;) {
        const Char* newline = std::find(data + start, data + length, Char('\n'));
        Py_ssize_t end = newline - data;
        bool confirm = false;
        bool not_normal = false;
        collector.begin_line();
        Py_ssize_t position = collector.position();
        if (needs_preparing_whole(self, nullptr, data + start, end - start)) {
            Outcome outcome = scan_whole(self, data + start, end - start, start, collector);
            if (outcome == Outcome::error) {
                unlocked.hold();
                if (!PyErr_Occurred()) {
                    PyErr_NoMemory();  // ran out where no lock was held to say so
                }
                return nullptr;
            }
            if (outcome == Outcome::python && !take_back(collector, holes.get(), unlocked, start, end, position)) {
                return nullptr;
            }
            if (end == length) {
                break;
            }
            start = end + 1;
            continue;
        }
        Scan scan = scan_words(data + start, end - start, self->how, true, key, confirm,
                               [&](Py_ssize_t word_start, Py_ssize_t word_end, const KeyBuffer& word) {
                                   if (word.unsure() || word.span_unsure()) {
                                       int normal = unlocked.locked([&] {
                                           return confirm_text_word(self, data, start + word_start, start + word_end,
                                                                    word);
                                       });
                                       if (normal <= 0) {
                                           not_normal = normal == 0;
                                           return false;
                                       }
                                   }
                                   return collector.add(start + word_start, start + word_end, word);
                               });
        if (scan == Scan::error && !collector.too_long() && !not_normal) {
            unlocked.hold();
            if (!PyErr_Occurred()) {
                PyErr_NoMemory();  // ran out where no lock was held to say so
            }
            return nullptr;
        }
        bool hole = scan != Scan::done;
        if (!hole && confirm) {
            int normal = unlocked.locked([&] {
                Ref line = Ref::steal(PyUnicode_Substring(text, start, end));
                return line ? confirm_normal(self, line.get()) : -1;
            });
            if (normal < 0) {
                unlocked.hold();
                return nullptr;
            }
            hole = normal == 0;
        }
        if (hole && !take_back(collector, holes.get(), unlocked, start, end, position)) {
            return nullptr;
        }
        if (end == length) {
            break;
        }
        start = end + 1;
    }
    unlocked.hold();
    Ref results = collector.take();
    return results ? PyTuple_Pack(2, results.get(), holes.get()) : nullptr;
}

}  // namespace

Outcome scan_text(PassObject* self, PyObject* text, WordSink& sink, davuzod::Unlocked* unlocked) noexcept {
    Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    void* data = PyUnicode_DATA(text);
    switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND:
        return scan_into(self, text, static_cast<const Py_UCS1*>(data), length, true, sink, unlocked);
    case PyUnicode_2BYTE_KIND:
        return scan_into(self, text, static_cast<const Py_UCS2*>(data), length, true, sink, unlocked);
    default:
        return scan_into(self, text, static_cast<const Py_UCS4*>(data), length, true, sink, unlocked);
    }
}

namespace {

// Decodes strict UTF-8 (as the interpreter's decoder takes it: no overlong
// form, no surrogate, nothing past U+10FFFF) into `out`. False for bytes it
// refuses, or when memory runs out (out_of_memory set).
bool decode_utf8(const unsigned char* bytes, std::size_t size, davuzod::Buffer<Py_UCS4>& out,
                 bool& out_of_memory) noexcept {
    out.clear();
    if (!out.reserve(size)) {
        out_of_memory = true;
        return false;
    }
    for (std::size_t i = 0; i < size;) {
        unsigned char lead = bytes[i];
        Py_UCS4 code = 0;
        std::size_t follow = 0;
        Py_UCS4 least = 0;
        if (lead < 0x80) {
            out.push_back(lead);  // within the room reserved: a code point takes a byte at least
            ++i;
            continue;
        }
        if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1F, follow = 1, least = 0x80;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0F, follow = 2, least = 0x800;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07, follow = 3, least = 0x10000;
        } else {
            return false;
        }
        if (size - i <= follow) {
            return false;
        }
        for (std::size_t k = 1; k <= follow; ++k) {
            unsigned char next = bytes[i + k];
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        out.push_back(code);
        i += follow + 1;
    }
    return true;
}

}  // namespace

Outcome scan_utf8(PassObject* self, const char* bytes, Py_ssize_t size, WordSink& sink, davuzod::Unlocked& unlocked,
                  davuzod::Buffer<Py_UCS4>& decoded, Ref& text) noexcept {
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    if (std::all_of(data, data + size, [](unsigned char byte) { return byte < 0x80; })) {
        return scan_into(self, nullptr, static_cast<const Py_UCS1*>(data), size, true, sink, &unlocked);
    }
    bool out_of_memory = false;
    if (decode_utf8(data, static_cast<std::size_t>(size), decoded, out_of_memory)) {
        return scan_into(self, nullptr, static_cast<const Py_UCS4*>(decoded.data()),
                         static_cast<Py_ssize_t>(decoded.size()), true, sink, &unlocked);
    }
    if (out_of_memory) {
        return Outcome::error;
    }
    // The interpreter's decoder says what is wrong, as it would for the str.
    return unlocked.locked([&] {
        text = Ref::steal(PyUnicode_DecodeUTF8(bytes, size, nullptr));
        return text ? scan_text(self, text.get(), sink, &unlocked) : Outcome::error;
    });
}

namespace {

PyObject* dispatch_text(PyObject* self, PyObject* text, Mode mode) noexcept {
    if (!PyUnicode_Check(text)) {
        PyErr_Format(PyExc_TypeError, "expected a str, not %T", text);
        return nullptr;
    }
    if (!PyUnicode_CheckExact(text)) {
        Py_RETURN_NONE;  // a subclass's methods may differ from str's
    }
    Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    void* data = PyUnicode_DATA(text);
    switch (PyUnicode_KIND(text)) {
    case PyUnicode_1BYTE_KIND:
        return analyse_text(as_pass(self), text, static_cast<const Py_UCS1*>(data), length, mode);
    case PyUnicode_2BYTE_KIND:
        return analyse_text(as_pass(self), text, static_cast<const Py_UCS2*>(data), length, mode);
    default:
        return analyse_text(as_pass(self), text, static_cast<const Py_UCS4*>(data), length, mode);
    }
}

PyObject* pass_text(PyObject* self, PyObject* text) noexcept {
    return dispatch_text(self, text, Mode::stems);
}

PyObject* pass_tokens(PyObject* self, PyObject* text) noexcept {
    return dispatch_text(self, text, Mode::tokens);
}

PyObject* pass_prepared_text(PyObject* self, PyObject* text) noexcept {
    return dispatch_text(self, text, Mode::prepared);
}

// lines(text, tokens, /) -> (list, holes)
PyObject* pass_lines(PyObject* self, PyObject* const* args, Py_ssize_t nargs) noexcept {
    if (nargs != 2 || !PyUnicode_CheckExact(args[0])) {
        PyErr_SetString(PyExc_TypeError, "lines(text: str, tokens: bool, /)");
        return nullptr;
    }
    int tokens = PyObject_IsTrue(args[1]);
    if (tokens < 0) {
        return nullptr;
    }
    Ref text = Ref::borrow(args[0]);
    Py_ssize_t length = PyUnicode_GET_LENGTH(text.get());
    void* data = PyUnicode_DATA(text.get());
    switch (PyUnicode_KIND(text.get())) {
    case PyUnicode_1BYTE_KIND:
        return analyse_lines(as_pass(self), text.get(), static_cast<const Py_UCS1*>(data), length, tokens != 0);
    case PyUnicode_2BYTE_KIND:
        return analyse_lines(as_pass(self), text.get(), static_cast<const Py_UCS2*>(data), length, tokens != 0);
    default:
        return analyse_lines(as_pass(self), text.get(), static_cast<const Py_UCS4*>(data), length, tokens != 0);
    }
}

// ---- words already split

// data[0:length] prepared whole by the core as a word, its UTF-8 in `key`;
// false when memory runs out (MemoryError: the lock is held).
template <typename Char>
bool prepare_word_whole(PassObject* self, Worker& worker, const Char* data, Py_ssize_t length, KeyBuffer& key) noexcept {
    worker.codes.clear();
    core::Buffer<char32_t>& word = worker.codes;
    if (!word.reserve(static_cast<std::size_t>(length))) {
        PyErr_NoMemory();
        return false;
    }
    for (Py_ssize_t i = 0; i < length; ++i) {
        word.push_back(data[i]);
    }
    std::size_t size = word.size();
    // The preparer reads the word whole before it appends its prepared form after it.
    if (!worker.preparer.word(word.data(), size, self->prepared, word)) {
        PyErr_NoMemory();
        return false;
    }
    for (std::size_t i = size; i < word.size(); ++i) {
        if (!key.put(word[i])) {
            return false;
        }
    }
    return true;
}

// One result per word, none dropped. With `prepare_now`, each word is
// prepared here; None when one needs the pure-Python path.
PyObject* analyse_words(PassObject* self, PyObject* words, bool prepare_now) noexcept {
    if (!PyList_CheckExact(words)) {
        PyErr_Format(PyExc_TypeError, "expected a list, not %T", words);
        return nullptr;
    }
    Py_ssize_t count = PyList_GET_SIZE(words);
    Lease worker(self);
    if (!worker) {
        return nullptr;
    }
    Ref results = Ref::steal(PyList_New(count));
    if (!results) {
        return nullptr;
    }
    // Filled in place; its length is always the part filled.
    Py_SET_SIZE(reinterpret_cast<PyVarObject*>(results.get()), 0);
    KeyBuffer key;
    for (Py_ssize_t i = 0; i < count && i < PyList_GET_SIZE(words); ++i) {
        Ref word = Ref::borrow(PyList_GET_ITEM(words, i));
        if (!PyUnicode_CheckExact(word.get())) {
            Py_RETURN_NONE;
        }
        Py_ssize_t length = PyUnicode_GET_LENGTH(word.get());
        key.clear();
        bool fine = true;
        auto encode = [&](auto* data) {
            if (!prepare_now) {
                if (has_surrogate(data, length)) {
                    fine = false;
                    return true;
                }
                return copy_span(data, 0, length, key);
            }
            if (has_surrogate(data, length)) {
                fine = false;  // the pure-Python path refuses it as the stemmer does
                return true;
            }
            bool confirm = false;
            // A NUL parts words, each with its own mutation.
            bool whole = (self->how.mutation_letters.count != 0 && self->how.lowercase &&
                          std::find(data, data + length, 0) != data + length) ||
                         (!PyUnicode_IS_ASCII(word.get()) &&
                          (check_text(data, length, self->how, false, confirm) == Scan::python || confirm));
            if (whole) {
                return prepare_word_whole(self, *worker, data, length, key);
            }
            Scan prepared = prepare_span(data, 0, length, self->how, key);
            if (prepared == Scan::done && key.unsure()) {
                int normal = confirm_word(self, key);
                if (normal < 0) {
                    return false;
                }
                fine = normal == 1;
                return true;
            }
            fine = prepared == Scan::done;
            return prepared != Scan::error;
        };
        bool encoded = true;
        switch (PyUnicode_KIND(word.get())) {
        case PyUnicode_1BYTE_KIND:
            encoded = encode(static_cast<const Py_UCS1*>(PyUnicode_DATA(word.get())));
            break;
        case PyUnicode_2BYTE_KIND:
            encoded = encode(static_cast<const Py_UCS2*>(PyUnicode_DATA(word.get())));
            break;
        default:
            encoded = encode(static_cast<const Py_UCS4*>(PyUnicode_DATA(word.get())));
        }
        if (!encoded) {
            return nullptr;
        }
        if (!fine || key.size() > INT_MAX) {
            Py_RETURN_NONE;
        }
        std::int64_t at = entry_now(self, *worker, key);
        PyObject* result = at < 0 ? nullptr : value_of(self, *worker, at);
        if (result == nullptr) {
            return nullptr;
        }
        PyList_SET_ITEM(results.get(), i, Py_NewRef(result));
        Py_SET_SIZE(reinterpret_cast<PyVarObject*>(results.get()), i + 1);
        if ((i + 1) % davuzod::items_between_signal_checks == 0 && PyErr_CheckSignals() < 0) {
            return nullptr;
        }
    }
    return results.release();
}

PyObject* pass_words(PyObject* self, PyObject* words) noexcept {
    return analyse_words(as_pass(self), words, true);
}

PyObject* pass_prepared_words(PyObject* self, PyObject* words) noexcept {
    return analyse_words(as_pass(self), words, false);
}

// What the idle workers' tables look like, for tests of their hashing: for
// each, (hashing with the keyed hash, words, the longest run of taken slots:
// no probe passes more).
PyObject* pass_tables(PyObject* self, PyObject*) noexcept {
    Ref report = Ref::steal(PyList_New(0));
    for (Worker* worker = as_pass(self)->idle; report && worker != nullptr; worker = worker->next_idle) {
        const WordTable& table = worker->table;
        std::size_t longest = 0;
        std::size_t run = 0;
        // Twice round, for a run that wraps past the end.
        for (std::size_t i = 0; i < 2 * table.capacity && longest < table.capacity; ++i) {
            run = table.slots[i & (table.capacity - 1)] != 0 ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        Ref row = Ref::steal(Py_BuildValue("(Nnn)", PyBool_FromLong(table.keyed), static_cast<Py_ssize_t>(table.count),
                                           static_cast<Py_ssize_t>(longest)));
        if (!row || PyList_Append(report.get(), row.get()) < 0) {
            return nullptr;
        }
    }
    return report.release();
}

// ---- lifecycle

int pass_traverse(PyObject* self, visitproc visit, void* arg) noexcept {
    Py_VISIT(Py_TYPE(self));
    Py_VISIT(as_pass(self)->form);
    Py_VISIT(as_pass(self)->is_normalized);
    Py_VISIT(as_pass(self)->fold);
    Py_VISIT(as_pass(self)->token);
    Py_VISIT(as_pass(self)->entries);
    return 0;
}

int pass_clear(PyObject* self) noexcept {
    Py_CLEAR(as_pass(self)->form);
    Py_CLEAR(as_pass(self)->is_normalized);
    Py_CLEAR(as_pass(self)->fold);
    Py_CLEAR(as_pass(self)->token);
    Py_CLEAR(as_pass(self)->entries);
    return 0;
}

void pass_dealloc(PyObject* self) noexcept {
    PyObject_GC_UnTrack(self);
    pass_clear(self);
    PassObject* pass = as_pass(self);
    while (Worker* worker = pass->idle) {
        pass->idle = worker->next_idle;
        delete_worker(worker);
    }
    PyMem_RawFree(std::exchange(pass->algorithm, nullptr));
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

// Fills `set` with the characters of `text`; false (ValueError) when they do not fit.
bool code_set_from(PyObject* text, const char* name, CodeSet& set) noexcept {
    Py_ssize_t length = PyUnicode_GET_LENGTH(text);
    if (length > CodeSet::capacity) {
        PyErr_Format(PyExc_ValueError, "%s holds at most %d characters, not %zd", name, CodeSet::capacity, length);
        return false;
    }
    set.count = static_cast<int>(length);
    for (Py_ssize_t i = 0; i < length; ++i) {
        set.codes[i] = PyUnicode_READ_CHAR(text, i);
    }
    return true;
}

// Pass(algorithm, lowercase, normalize, cache_size, entries, is_normalized, fold, token, kept_joiners, dotted_i,
//      mutation_letters, mutated_vowels, keep_original)
PyObject* pass_new(PyTypeObject* type, PyObject* args, PyObject* kwargs) noexcept {
    static const char* keywords[] = {"algorithm", "lowercase", "normalize", "cache_size", "entries",
                                     "is_normalized", "fold", "token", "kept_joiners", "dotted_i",
                                     "mutation_letters", "mutated_vowels", "keep_original", nullptr};
    const char* algorithm = nullptr;
    int lowercase = 0;
    PyObject* form = nullptr;
    Py_ssize_t cache_size = 0;
    PyObject* entries = nullptr;
    PyObject* is_normalized = nullptr;
    PyObject* fold = nullptr;
    PyObject* token = nullptr;
    PyObject* kept_joiners = nullptr;
    int dotted_i = 0;
    PyObject* mutation_letters = nullptr;
    PyObject* mutated_vowels = nullptr;
    int keep_original = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "spOnO!OOO!UpUUp:Pass", const_cast<char**>(keywords), &algorithm,
                                     &lowercase, &form, &cache_size, &PyDict_Type, &entries, &is_normalized, &fold,
                                     &PyType_Type, &token, &kept_joiners, &dotted_i, &mutation_letters,
                                     &mutated_vowels, &keep_original)) {
        return nullptr;
    }
    if (!PyType_IsSubtype(reinterpret_cast<PyTypeObject*>(token), &PyTuple_Type)) {
        PyErr_SetString(PyExc_TypeError, "token must be a tuple subclass");
        return nullptr;
    }
    bool nfc = false;
    bool nfkc = false;
    if (form != Py_None) {
        nfc = PyUnicode_Check(form) && PyUnicode_CompareWithASCIIString(form, "NFC") == 0;
        nfkc = PyUnicode_Check(form) && PyUnicode_CompareWithASCIIString(form, "NFKC") == 0;
        if (!nfc && !nfkc) {
            PyErr_Format(PyExc_ValueError, "normalize must be 'NFC', 'NFKC' or None, not %R", form);
            return nullptr;
        }
    }
    Ref self = Ref::steal(type->tp_alloc(type, 0));
    if (!self) {
        return nullptr;
    }
    PassObject* pass = as_pass(self.get());
    std::size_t name_size = std::strlen(algorithm) + 1;
    pass->algorithm = static_cast<char*>(PyMem_RawMalloc(name_size));
    if (pass->algorithm == nullptr) {
        return PyErr_NoMemory();
    }
    std::memcpy(pass->algorithm, algorithm, name_size);
    pass->form = Py_NewRef(form);
    pass->is_normalized = Py_NewRef(is_normalized);
    pass->fold = Py_NewRef(fold);
    pass->folds = fold != Py_None;
    pass->token = Py_NewRef(token);
    pass->entries = PyDict_Copy(entries);
    if (pass->entries == nullptr) {
        return nullptr;
    }
    pass->bound = cache_size;
    pass->keep_original = keep_original != 0;
    Preparing& how = pass->how;
    how.lowercase = lowercase != 0;
    how.normal_form = nfc || nfkc;
    how.unsure = nfc ? char_nfc_unsure : nfkc ? char_nfkc_unsure : 0;
    how.harmless = nfc ? char_nfc_harmless : nfkc ? char_nfkc_harmless : 0;
    how.dotted_i = dotted_i != 0;
    if (!code_set_from(kept_joiners, "kept_joiners", how.kept_joiners) ||
        !code_set_from(mutation_letters, "mutation_letters", how.mutation_letters) ||
        !code_set_from(mutated_vowels, "mutated_vowels", how.mutated_vowels)) {
        return nullptr;
    }
    core::Preparing& prepared = pass->prepared;
    prepared.lowercase = how.lowercase;
    prepared.normalize = how.normal_form;
    prepared.form = nfc ? core::NormalForm::nfc : core::NormalForm::nfkc;
    prepared.case_rules.dotted_i = how.dotted_i;
    prepared.kept_joiners = how.kept_joiners;
    prepared.mutation_letters = how.mutation_letters;
    prepared.mutated_vowels = how.mutated_vowels;
    // The first worker, made now: an unknown algorithm or a bad entry is refused here.
    pass->idle = new_worker(pass);
    if (pass->idle == nullptr) {
        return nullptr;
    }
    return self.release();
}

PyMethodDef pass_methods[] = {
    {"count", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(pass_count)), METH_FASTCALL, pass_count_doc},
    {"arrow", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(pass_arrow)), METH_FASTCALL, pass_arrow_doc},
    {"hash_count", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(pass_hash_count)), METH_FASTCALL,
     pass_hash_count_doc},
    {"batch", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(pass_batch)), METH_FASTCALL, pass_batch_doc},
    {"text", pass_text, METH_O, "text(text, /) -> list[str] | None: the stems of running text, stop words dropped."},
    {"tokens", pass_tokens, METH_O, "tokens(text, /) -> list[Token] | None: each word's stem and place in text."},
    {"lines", reinterpret_cast<PyCFunction>(reinterpret_cast<void*>(pass_lines)), METH_FASTCALL,
     "lines(text, tokens, /) -> (results, holes): text or tokens line by line, with the lines left to Python."},
    {"prepared_text", pass_prepared_text, METH_O,
     "prepared_text(text, /) -> list[str] | None: text.text for text that is already prepared."},
    {"words", pass_words, METH_O, "words(words, /) -> list[str] | None: one result per word, none dropped."},
    {"prepared_words", pass_prepared_words, METH_O,
     "prepared_words(words, /) -> list[str] | None: words for words that are already prepared."},
    {"tables", pass_tables, METH_NOARGS,
     "tables() -> list[tuple[bool, int, int]]: each idle worker's table: keyed hash, words, longest run of slots."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot pass_slots[] = {
    {Py_tp_doc, const_cast<char*>(
        "Pass(algorithm, lowercase, normalize, cache_size, entries, is_normalized, fold, token, kept_joiners,\n"
        "     dotted_i, mutation_letters, mutated_vowels, keep_original)\n\n"
        "An analyzer's settings compiled: running text to stems in one pass. Each\n"
        "method returns None for input it leaves to the pure-Python path.")},
    {Py_tp_new, reinterpret_cast<void*>(pass_new)},
    {Py_tp_dealloc, reinterpret_cast<void*>(pass_dealloc)},
    {Py_tp_traverse, reinterpret_cast<void*>(pass_traverse)},
    {Py_tp_clear, reinterpret_cast<void*>(pass_clear)},
    {Py_tp_methods, pass_methods},
    {0, nullptr},
};

}  // namespace

PyType_Spec pass_spec = {
    .name = "lexvale._analysis.Pass",
    .basicsize = sizeof(PassObject),
    .itemsize = 0,
    .flags = Py_TPFLAGS_DEFAULT | Py_TPFLAGS_HAVE_GC | Py_TPFLAGS_IMMUTABLETYPE,
    .slots = pass_slots,
};

}  // namespace lexvale
