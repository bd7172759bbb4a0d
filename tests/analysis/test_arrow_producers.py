"""Arrow producers that lie or fail: columns, streams and capsules made by hand with ctypes, as any producer
could make them, and the errors they must give instead of a crash or a read outside their buffers."""

import ctypes
import errno
import struct

import pytest

from lexvale import Analyzer

ANALYZER = Analyzer("english", stopwords="snowball")

# ---- the C data interface, as a producer in C would lay it out


class ArrowSchema(ctypes.Structure):
    _fields_ = [
        ("format", ctypes.c_char_p),
        ("name", ctypes.c_char_p),
        ("metadata", ctypes.c_char_p),
        ("flags", ctypes.c_int64),
        ("n_children", ctypes.c_int64),
        ("children", ctypes.c_void_p),
        ("dictionary", ctypes.c_void_p),
        ("release", ctypes.c_void_p),
        ("private_data", ctypes.c_void_p),
    ]


class ArrowArray(ctypes.Structure):
    _fields_ = [
        ("length", ctypes.c_int64),
        ("null_count", ctypes.c_int64),
        ("offset", ctypes.c_int64),
        ("n_buffers", ctypes.c_int64),
        ("n_children", ctypes.c_int64),
        ("buffers", ctypes.c_void_p),
        ("children", ctypes.c_void_p),
        ("dictionary", ctypes.c_void_p),
        ("release", ctypes.c_void_p),
        ("private_data", ctypes.c_void_p),
    ]


class ArrowArrayStream(ctypes.Structure):
    _fields_ = [
        ("get_schema", ctypes.c_void_p),
        ("get_next", ctypes.c_void_p),
        ("get_last_error", ctypes.c_void_p),
        ("release", ctypes.c_void_p),
        ("private_data", ctypes.c_void_p),
    ]


RELEASE = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
GET = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
LAST_ERROR = ctypes.CFUNCTYPE(ctypes.c_void_p, ctypes.c_void_p)

#: The release callbacks run, by the address of the structure released.
released = []


def _releaser(structure):
    @RELEASE
    def release(address):
        released.append(address)
        structure.from_address(address).release = None

    return release


RELEASE_SCHEMA = _releaser(ArrowSchema)
RELEASE_ARRAY = _releaser(ArrowArray)
RELEASE_STREAM = _releaser(ArrowArrayStream)


def address_of(function):
    return ctypes.cast(function, ctypes.c_void_p).value


_capsule_new = ctypes.pythonapi.PyCapsule_New
_capsule_new.restype = ctypes.py_object
_capsule_new.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_void_p]
_capsule_pointer = ctypes.pythonapi.PyCapsule_GetPointer
_capsule_pointer.restype = ctypes.c_void_p
_capsule_pointer.argtypes = [ctypes.py_object, ctypes.c_char_p]

# The names live as long as the module: a capsule keeps a pointer to its name.
SCHEMA_NAME, ARRAY_NAME, STREAM_NAME = b"arrow_schema", b"arrow_array", b"arrow_array_stream"


def capsule(structure, name):
    """A capsule of `structure` with no destructor: its owner, the test's producer, outlives it."""
    return _capsule_new(ctypes.addressof(structure), name, None)


# ---- buffers


def int32s(*values):
    return (ctypes.c_int32 * len(values))(*values)


def int64s(*values):
    return (ctypes.c_int64 * len(values))(*values)


def data(raw):
    return ctypes.create_string_buffer(raw, len(raw))


def validity(*valid):
    bits = sum(1 << row for row, is_valid in enumerate(valid) if is_valid)
    return (ctypes.c_uint8 * ((len(valid) + 7) // 8))(*bits.to_bytes((len(valid) + 7) // 8, "little"))


def views(*entries):
    """A views buffer: each entry a bytes (inline, 12 or fewer) or (length, buffer, offset) for a view elsewhere."""
    packed = b"".join(
        struct.pack("<i12s", len(entry), entry) if isinstance(entry, bytes)
        else struct.pack("<i4sii", entry[0], b"????", entry[1], entry[2])
        for entry in entries
    )
    return data(packed)


class Column:
    """A column of strings as its producer hands it over: (arrow_schema, arrow_array) capsules."""

    def __init__(self, format, buffers, length, *, offset=0, null_count=0, n_buffers=None, no_buffers=False):
        self.buffers = buffers  # kept alive with the column
        pointers = [None if buffer is None else ctypes.addressof(buffer) for buffer in buffers]
        self.pointers = (ctypes.c_void_p * max(len(pointers), 1))(*pointers)
        self.schema = ArrowSchema(format=format, name=b"", flags=2, release=address_of(RELEASE_SCHEMA))
        self.array = ArrowArray(
            length=length, null_count=null_count, offset=offset,
            n_buffers=len(buffers) if n_buffers is None else n_buffers,
            buffers=None if no_buffers else ctypes.addressof(self.pointers),
            release=address_of(RELEASE_ARRAY),
        )

    def __arrow_c_array__(self, requested_schema=None):
        return capsule(self.schema, SCHEMA_NAME), capsule(self.array, ARRAY_NAME)


def strings(texts, *, large=False, length=None, **options):
    """A string (or large_string) column of `texts`, None for a null row (of `length` rows, if given)."""
    offsets, raw = [0], b""
    for text in texts:
        raw += (text or "").encode()
        offsets.append(len(raw))
    return Column(b"U" if large else b"u",
                  [validity(*(text is not None for text in texts)), (int64s if large else int32s)(*offsets),
                   data(raw)],
                  len(texts) if length is None else length, null_count=texts.count(None), **options)


def string_views(texts):
    """A string_view column of `texts`: the short ones inline, the others in one data buffer."""
    raw, entries = b"", []
    for text in texts:
        encoded = (text or "").encode()
        if len(encoded) <= 12:
            entries.append(encoded)
        else:
            entries.append((len(encoded), 0, len(raw)))
            raw += encoded
    return Column(b"vu", [validity(*(text is not None for text in texts)), views(*entries), data(raw),
                          int64s(len(raw))], len(texts), null_count=texts.count(None))


# ---- the result, read through the same interface


def to_lists(stem_column):
    """A StemColumn's rows as lists of stems (None for a null row), read from its exported buffers."""
    schema_capsule, array_capsule = stem_column.__arrow_c_array__()
    schema = ArrowSchema.from_address(_capsule_pointer(schema_capsule, SCHEMA_NAME))
    rows = ArrowArray.from_address(_capsule_pointer(array_capsule, ARRAY_NAME))
    assert schema.format == b"+l"
    items = ArrowArray.from_address(ctypes.cast(rows.children, ctypes.POINTER(ctypes.c_void_p))[0])
    row_buffers = ctypes.cast(rows.buffers, ctypes.POINTER(ctypes.c_void_p))
    item_buffers = ctypes.cast(items.buffers, ctypes.POINTER(ctypes.c_void_p))
    row_starts = ctypes.cast(row_buffers[1], ctypes.POINTER(ctypes.c_int32))
    item_starts = ctypes.cast(item_buffers[1], ctypes.POINTER(ctypes.c_int32))
    valid = ctypes.cast(row_buffers[0], ctypes.POINTER(ctypes.c_uint8)) if row_buffers[0] else None
    text = ctypes.string_at(item_buffers[2], item_starts[items.length]) if items.length else b""
    result = []
    for row in range(rows.length):
        if valid is not None and not valid[row // 8] >> (row % 8) & 1:
            result.append(None)
            continue
        result.append([text[item_starts[i]:item_starts[i + 1]].decode()
                       for i in range(row_starts[row], row_starts[row + 1])])
    return result


def expected(texts):
    return [None if text is None else ANALYZER(text) for text in texts]


TEXTS = ["The cats", None, "were running over the connections", "", "Houses"]


@pytest.mark.parametrize("make", [strings, lambda texts: strings(texts, large=True), string_views],
                         ids=["string", "large_string", "string_view"])
def test_a_sound_column_made_by_hand_is_read_as_pyarrow_columns_are(make):
    assert to_lists(ANALYZER.arrow(make(TEXTS))) == expected(TEXTS)


# ---- columns that must be refused, each with what is wrong

LONG = b"connections were running"  # longer than a view holds inline

HOSTILE = {
    "offsets going backwards": (
        lambda: Column(b"u", [None, int32s(0, 3996, 10), data(b"x" * 4000)], 2),
        "row 1 ends at offset 10, before its start at 3996"),
    "large offsets going backwards": (
        lambda: Column(b"U", [None, int64s(0, 3996, 10), data(b"x" * 4000)], 2),
        "row 1 ends at offset 10, before its start at 3996"),
    "a negative first offset": (
        lambda: Column(b"u", [None, int32s(-5, 3), data(b"abc")], 1), "row 0 starts at offset -5"),
    "a negative first offset in a slice": (
        lambda: Column(b"u", [None, int32s(0, -1, 3), data(b"abc")], 1, offset=1), "row 0 starts at offset -1"),
    "a negative length": (lambda: strings(["cats"], length=-1), "its offset 0 and length -1"),
    "a negative offset": (lambda: strings(["cats"], offset=-1), "its offset -1 and length 1"),
    "an offset and length that overflow": (
        lambda: Column(b"u", [None, int32s(0, 1), data(b"a")], 2**62, offset=2**62),
        f"its offset {2**62} and length {2**62}"),
    "a string array of two buffers": (
        lambda: Column(b"u", [None, int32s(0, 1)], 1), "2 buffers, where its type has 3"),
    "a large_string array of four buffers": (
        lambda: Column(b"U", [None, int64s(0, 1), data(b"a"), data(b"b")], 1), "4 buffers, where its type has 3"),
    "a string_view array of two buffers": (
        lambda: Column(b"vu", [None, views(b"cats")], 1), "2 buffers, where its type has 3 or more"),
    "no buffers at all": (lambda: Column(b"u", [None, None, None], 1, no_buffers=True), "no offsets buffer"),
    "no offsets buffer": (lambda: Column(b"u", [None, None, data(b"a")], 1), "no offsets buffer"),
    "no views buffer": (lambda: Column(b"vu", [None, None, int64s()], 1), "no views buffer"),
    "offsets into a data buffer it lacks": (
        lambda: Column(b"u", [None, int32s(0, 4), None], 1), "its offsets reach byte 4 of a data buffer it lacks"),
    "a view of negative length": (
        lambda: Column(b"vu", [None, views(b"cats", (-20, 0, 0)), data(LONG), int64s(len(LONG))], 2),
        "row 1 is a view of negative length -20"),
    "a view of a data buffer it lacks": (
        lambda: Column(b"vu", [None, views((len(LONG), 5, 0)), data(LONG), int64s(len(LONG))], 1),
        "row 0 is a view of data buffer 5, of the 1 it has"),
    "a view of a negative data buffer": (
        lambda: Column(b"vu", [None, views((len(LONG), -1, 0)), data(LONG), int64s(len(LONG))], 1),
        "row 0 is a view of data buffer -1, of the 1 it has"),
    "a view past its buffer's end": (
        lambda: Column(b"vu", [None, views((20, 0, 100_000)), data(b"x" * 28), int64s(28)], 1),
        "row 0 is a view of bytes 100000 to 100020 of data buffer 0, which has 28"),
    "a view whose end overflows 32 bits": (
        lambda: Column(b"vu", [None, views((100, 0, 2**31 - 10)), data(b"x" * 28), int64s(28)], 1),
        f"row 0 is a view of bytes {2**31 - 10} to {2**31 + 90} of data buffer 0, which has 28"),
    "a view at a negative offset": (
        lambda: Column(b"vu", [None, views((len(LONG), 0, -4)), data(LONG), int64s(len(LONG))], 1),
        "row 0 is a view of bytes -4 to"),
    "a view of a null data buffer": (
        lambda: Column(b"vu", [None, views((len(LONG), 0, 0)), None, int64s(len(LONG))], 1),
        "row 0 is a view of data buffer 0, which it lacks or gives no size of"),
    "a view whose buffer has no size": (
        lambda: Column(b"vu", [None, views((len(LONG), 0, 0)), data(LONG), None], 1),
        "row 0 is a view of data buffer 0, which it lacks or gives no size of"),
}


@pytest.mark.parametrize("case", HOSTILE)
def test_a_column_whose_buffers_lie_is_refused_naming_what_is_wrong(case):
    make, why = HOSTILE[case]
    with pytest.raises(ValueError, match="invalid Arrow column: " + why.replace("(", r"\(")):
        ANALYZER.arrow(make())


class Recording(Analyzer):
    """An analyzer with a call of its own, which the Arrow path gives each row: the calls show what was read."""

    rows: list[str] = []

    def __call__(self, text):
        Recording.rows.append(text)
        return super().__call__(text)


def test_a_column_is_checked_whole_before_any_row_is_analysed():
    column = Column(b"u", [None, int32s(0, 4, 8, 2), data(b"catsdogs")], 3)
    Recording.rows.clear()
    with pytest.raises(ValueError, match="row 2 ends at offset 2"):
        Recording().arrow(column)
    assert Recording.rows == []
    assert to_lists(Recording().arrow(strings(["cats", "dogs"]))) == [["cat"], ["dog"]]
    assert Recording.rows == ["cats", "dogs"]  # what the check would have seen, had it let a row through


@pytest.mark.parametrize("column, rows", [
    # A slice reads only its own offsets: those around it may be anything.
    (Column(b"u", [None, int32s(99, 0, 4, -7), data(b"cats")], 1, offset=1), ["cats"]),
    # A null row's view is not read, whatever it holds.
    (Column(b"vu", [validity(False, True), views((-5, 9, -9), b"dogs"), int64s()], 2, null_count=1),
     [None, "dogs"]),
    # Rows of no bytes need no data buffer; nor does an array of no rows need any buffer.
    (Column(b"u", [None, int32s(0, 0, 0), None], 2), ["", ""]),
    (Column(b"u", [None, None, None], 0, no_buffers=True), []),
    (Column(b"n", [], 3), [None, None, None]),
], ids=["slice", "null view", "empty strings", "no rows", "nulls"])
def test_what_is_never_read_is_not_refused(column, rows):
    assert to_lists(ANALYZER.arrow(column)) == expected(rows)


# ---- streams

class Stream:
    """An arrow_array_stream of `columns`' arrays, whose callbacks are Python (through ctypes): `fail_at` the
    call of get_next that fails with `code` (-1 for get_schema), and says `message` if it is not None."""

    def __init__(self, columns, *, fail_at=None, code=errno.EIO, message=b"producer failed midway"):
        self.columns = columns
        self.fail_at = fail_at
        self.code = code
        self.calls = 0
        self.message = None if message is None else ctypes.create_string_buffer(message)
        self.get_schema = GET(self._get_schema)
        self.get_next = GET(self._get_next)
        self.last_error = LAST_ERROR(lambda _: ctypes.addressof(self.message))
        self.stream = ArrowArrayStream(
            get_schema=address_of(self.get_schema), get_next=address_of(self.get_next),
            get_last_error=None if message is None else address_of(self.last_error),
            release=address_of(RELEASE_STREAM))

    def _get_schema(self, _, out):
        if self.fail_at == -1:
            return self.code
        ctypes.memmove(out, ctypes.addressof(self.columns[0].schema), ctypes.sizeof(ArrowSchema))
        return 0

    def _get_next(self, _, out):
        call, self.calls = self.calls, self.calls + 1
        if call == self.fail_at:
            return self.code
        if call < len(self.columns):
            ctypes.memmove(out, ctypes.addressof(self.columns[call].array), ctypes.sizeof(ArrowArray))
        else:
            ArrowArray.from_address(out).release = None  # the end
        return 0

    def __arrow_c_stream__(self, requested_schema=None):
        return capsule(self.stream, STREAM_NAME)


def test_a_stream_made_by_hand_is_read_to_its_end_and_released():
    stream = Stream([string_views(TEXTS[:2]), string_views(TEXTS[2:])])
    released.clear()
    assert to_lists(ANALYZER.arrow(stream)) == expected(TEXTS)
    assert ctypes.addressof(stream.stream) in released
    assert stream.stream.release is None


@pytest.mark.parametrize("code, error", [
    (errno.EIO, OSError), (errno.ENOENT, FileNotFoundError), (errno.ENOMEM, MemoryError),
    (errno.EINVAL, ValueError), (errno.ENOSYS, NotImplementedError),
])
@pytest.mark.parametrize("fail_at", [-1, 0, 1], ids=["schema", "first array", "second array"])
def test_a_producers_failure_reaches_the_caller_with_its_words(code, error, fail_at):
    stream = Stream([strings(["cats"]), strings(["dogs"])], fail_at=fail_at, code=code)
    released.clear()
    with pytest.raises(error, match="producer failed midway") as raised:
        ANALYZER.arrow(stream)
    assert type(raised.value) is error
    if error is OSError:
        assert raised.value.errno == code
    # The stream is released, by a Python callback run while the error was pending, and the error survives.
    assert stream.stream.release is None


def test_a_producer_that_gives_no_reason_is_still_heard():
    with pytest.raises(OSError, match="it gave no reason"):
        ANALYZER.arrow(Stream([strings(["cats"])], fail_at=1, message=None))


def test_a_hostile_array_of_a_stream_names_its_row_in_the_whole_column():
    first = strings(["cats", "dogs"])
    stream = Stream([first, Column(b"u", [None, int32s(0, 4, 2), data(b"cats")], 2)])
    released.clear()
    with pytest.raises(ValueError, match="row 3 ends at offset 2"):
        ANALYZER.arrow(stream)
    assert stream.stream.release is None
    assert len(released) >= 3  # each array and the schema given out, and the stream


def test_capsules_released_or_consumed_already_are_refused():
    column = strings(["cats"])
    column.array.release = None  # as a consumer that moved the array out leaves it
    with pytest.raises(ValueError, match="released already"):
        ANALYZER.arrow(column)
    stream = Stream([strings(["cats"])])
    assert ANALYZER.arrow(stream) is not None
    with pytest.raises(ValueError, match="the Arrow stream was released already"):
        ANALYZER.arrow(stream)  # a stream is read once


def test_a_stream_without_its_callbacks_is_refused():
    stream = Stream([strings(["cats"])])
    stream.stream.get_next = None
    with pytest.raises(ValueError, match="invalid Arrow stream: it lacks its callbacks"):
        ANALYZER.arrow(stream)
