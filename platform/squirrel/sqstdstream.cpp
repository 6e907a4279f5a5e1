// blob and io libraries: byte streams in memory and in files, with the same methods.

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kvutils/StringConversion.h"
#include "platform/squirrel/sqstdcommon.h"
#include "platform/squirrel/sqstdlib.h"
#include "platform/squirrel/sqvm.h"

namespace {

// What the stream_ functions work through, whatever the kind of stream. read and write return the
// bytes actually moved, and callers take a short count as the end or an error. The virtual
// destructor is needed because releaseStream deletes through this type.
struct Stream {
    virtual ~Stream() = default;
    virtual SQInteger read(void* dst, SQInteger n) = 0;
    virtual SQInteger write(const void* src, SQInteger n) = 0;
    virtual bool seek(SQInteger offset, int origin) = 0;  // origin: SEEK_SET, SEEK_CUR, SEEK_END
    virtual SQInteger tell() = 0;
    virtual SQInteger len() = 0;
    virtual bool eos() = 0;
    virtual bool flush() = 0;
    // False once a stream can no longer be used; streamOf then refuses it, so the other methods
    // need not test for it.
    virtual bool valid() { return true; }
};

// A growable byte array with a cursor. pos stays between 0 and the size: seek refuses other values
// and blob_resize pulls it back.
struct Blob : Stream {
    std::vector<unsigned char> data;
    SQInteger pos = 0;
    SQInteger read(void* dst, SQInteger n) override
    {
        // A request beyond the end is cut to what is left, and a count of zero or less reads
        // nothing.
        SQInteger avail = static_cast<SQInteger>(data.size()) - pos;
        if (n > avail)
            n = avail;
        if (n <= 0)
            return 0;
        std::memcpy(dst, data.data() + pos, static_cast<std::size_t>(n));
        pos += n;
        return n;
    }
    SQInteger write(const void* src, SQInteger n) override
    {
        // Overwrites from the cursor and grows only past the end: 4 bytes written at position 2 of
        // a 4-byte blob make it 6 bytes long. Growing may move the data, so pointers obtained
        // earlier become stale.
        if (pos + n > static_cast<SQInteger>(data.size()))
            data.resize(static_cast<std::size_t>(pos + n));
        std::memcpy(data.data() + pos, src, static_cast<std::size_t>(n));
        pos += n;
        return n;
    }
    bool seek(SQInteger offset, int origin) override
    {
        // The offset is added for each origin, so -4 from the end of 10 bytes gives 6. The end
        // itself is a valid target; a refused seek leaves the cursor where it was.
        SQInteger target = origin == SEEK_SET ? offset : (origin == SEEK_CUR ? pos + offset : static_cast<SQInteger>(data.size()) + offset);
        if (target < 0 || target > static_cast<SQInteger>(data.size()))
            return false;
        pos = target;
        return true;
    }
    SQInteger tell() override { return pos; }
    SQInteger len() override { return static_cast<SQInteger>(data.size()); }
    bool eos() override { return pos >= static_cast<SQInteger>(data.size()); }
    bool flush() override { return true; }
};

// Wraps a C stream. After close the pointer is null and valid() turns false. The destructor closes
// as well, so a file the script never closed is closed when its instance is released.
struct File : Stream {
    std::FILE* f = nullptr;
    // False for the standard streams, which are detached on close but not closed.
    bool owned = true;
    ~File() override { close(); }
    void close()
    {
        if (f && owned)
            std::fclose(f);
        f = nullptr;
    }
    bool valid() override { return f != nullptr; }
    SQInteger read(void* dst, SQInteger n) override { return static_cast<SQInteger>(std::fread(dst, 1, static_cast<std::size_t>(n), f)); }
    SQInteger write(const void* src, SQInteger n) override { return static_cast<SQInteger>(std::fwrite(src, 1, static_cast<std::size_t>(n), f)); }
    bool seek(SQInteger offset, int origin) override { return std::fseek(f, static_cast<long>(offset), origin) == 0; }
    SQInteger tell() override { return static_cast<SQInteger>(std::ftell(f)); }
    SQInteger len() override
    {
        // The size is found by seeking to the end, so the old position is saved and restored
        // around it.
        long here = std::ftell(f);
        std::fseek(f, 0, SEEK_END);
        long size = std::ftell(f);
        std::fseek(f, here, SEEK_SET);
        return size;
    }
    bool eos() override
    {
        // C sets its end-of-file flag only after a read has failed, so one byte is read and pushed
        // back. On an interactive input this can wait for typing.
        int c = std::fgetc(f);
        if (c == EOF)
            return true;
        std::ungetc(c, f);
        return false;
    }
    bool flush() override { return std::fflush(f) == 0; }
};

// Only the addresses of these two matter: they are the type tags that tell blob and file instances
// from others.
int blobTag = 0;
int fileTag = 0;

// The pointer must have been stored as a Stream*, as the constructors do, for this cast and the
// virtual delete to be right.
SQInteger releaseStream(SQUserPointer p, SQInteger)
{
    delete static_cast<Stream*>(p);
    return 1;
}

// Gets the stream behind `this`, or null if it is of another class, was not constructed, or has
// been closed. The tag is checked before the cast, because instances of other classes may hold
// unrelated pointers.
Stream* streamOf(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    SQUserPointer tag = nullptr;
    if (SQ_FAILED(sq_gettypetag(v, 1, &tag)) || (tag != &blobTag && tag != &fileTag))
        return nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, nullptr)) || !p)
        return nullptr;
    Stream* s = static_cast<Stream*>(p);
    return s->valid() ? s : nullptr;
}

// Passing the tag makes the lookup fail for instances that are not blobs. The cast goes through
// Stream* because that is the type that was stored.
Blob* blobOf(HSQUIRRELVM v, SQInteger idx)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, idx, &p, &blobTag)) || !p)
        return nullptr;
    return static_cast<Blob*>(static_cast<Stream*>(p));
}

// sq_throwerror returns the error code, which a native function has to return in turn to raise the
// error.
SQInteger invalid(HSQUIRRELVM v) { return sq_throwerror(v, L"invalid stream or type tag"); }

SQInteger stream_len(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    sq_pushinteger(v, s->len());
    return 1;
}
SQInteger stream_tell(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    sq_pushinteger(v, s->tell());
    return 1;
}
SQInteger stream_seek(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    // The origin is a character code: 'b' for the beginning, which is the default, 'c' for the
    // current position and 'e' for the end. Others map to -1 and are refused.
    SQInteger offset = 0, origin = L'b';
    sq_getinteger(v, 2, &offset);
    if (sq_gettop(v) > 2)
        sq_getinteger(v, 3, &origin);
    int o = origin == L'c' ? SEEK_CUR : (origin == L'e' ? SEEK_END : (origin == L'b' ? SEEK_SET : -1));
    if (o < 0)
        return sq_throwerror(v, L"invalid origin");
    if (!s->seek(offset, o))
        return sq_throwerror(v, L"seek failed");
    return 0;
}
SQInteger stream_eos(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    // 1 at the end, else null
    if (s->eos())
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}
SQInteger stream_flush(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    // 1 when flushed, else null
    if (s->flush())
        sq_pushinteger(v, 1);
    else
        sq_pushnull(v);
    return 1;
}
// The format character picks size and type, and the bytes are taken in the machine's own order. A
// byte 0xFF reads as -1 with 'c' and 255 with 'b'; two of them give -1 with 's' and 65535 with
// 'w'.
SQInteger stream_readn(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    SQInteger type = 0;
    sq_getinteger(v, 2, &type);
    unsigned char buf[8];
    // A short read makes the case break out to the io error below. The bytes it did get are
    // already consumed.
    auto need = [&](SQInteger n) { return s->read(buf, n) == n; };
    switch (type) {
    case L'l': { if (!need(8)) break; std::int64_t x; std::memcpy(&x, buf, 8); sq_pushinteger(v, x); return 1; }
    case L'i': { if (!need(4)) break; std::int32_t x; std::memcpy(&x, buf, 4); sq_pushinteger(v, x); return 1; }
    case L's': { if (!need(2)) break; std::int16_t x; std::memcpy(&x, buf, 2); sq_pushinteger(v, x); return 1; }
    case L'w': { if (!need(2)) break; std::uint16_t x; std::memcpy(&x, buf, 2); sq_pushinteger(v, x); return 1; }
    case L'c': { if (!need(1)) break; sq_pushinteger(v, static_cast<signed char>(buf[0])); return 1; }
    case L'b': { if (!need(1)) break; sq_pushinteger(v, buf[0]); return 1; }
    case L'f': { if (!need(4)) break; float x; std::memcpy(&x, buf, 4); sq_pushfloat(v, x); return 1; }
    case L'd': { if (!need(8)) break; double x; std::memcpy(&x, buf, 8); sq_pushfloat(v, static_cast<SQFloat>(x)); return 1; }
    default: return sq_throwerror(v, L"invalid format");
    }
    return sq_throwerror(v, L"io error");
}
SQInteger stream_writen(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    SQInteger type = 0, i = 0;
    SQFloat f = 0;
    sq_getinteger(v, 3, &type);
    // The value is fetched both as integer and as float, and the format decides which is written.
    // Narrow formats keep the low bits: 300 written as 'b' stores 44.
    sq_getinteger(v, 2, &i);
    sq_getfloat(v, 2, &f);
    unsigned char buf[8];
    SQInteger n = 0;
    switch (type) {
    case L'l': { std::int64_t x = i; std::memcpy(buf, &x, 8); n = 8; break; }
    case L'i': { std::int32_t x = static_cast<std::int32_t>(i); std::memcpy(buf, &x, 4); n = 4; break; }
    case L's': { std::int16_t x = static_cast<std::int16_t>(i); std::memcpy(buf, &x, 2); n = 2; break; }
    case L'w': { std::uint16_t x = static_cast<std::uint16_t>(i); std::memcpy(buf, &x, 2); n = 2; break; }
    case L'c': { buf[0] = static_cast<unsigned char>(static_cast<signed char>(i)); n = 1; break; }
    case L'b': { buf[0] = static_cast<unsigned char>(i); n = 1; break; }
    case L'f': { float x = f; std::memcpy(buf, &x, 4); n = 4; break; }
    case L'd': { double x = double(f); std::memcpy(buf, &x, 8); n = 8; break; }
    default: return sq_throwerror(v, L"invalid format");
    }
    if (s->write(buf, n) != n)
        return sq_throwerror(v, L"io error");
    return 0;
}
SQInteger stream_readblob(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    SQInteger n = 0;
    sq_getinteger(v, 2, &n);
    // The upper limit is 268435456 bytes, checked before the buffer is allocated.
    if (n < 0 || n > 256 * 1024 * 1024)
        return sq_throwerror(v, L"invalid size");
    std::vector<unsigned char> buf(static_cast<std::size_t>(n));
    // The data is read first because the blob takes the size actually read: asking for 100 with 10
    // left gives a 10-byte blob. With none left it is an error, but asking for 0 gives an empty
    // blob.
    SQInteger got = n ? s->read(buf.data(), n) : 0;
    if (got <= 0 && n > 0)
        return sq_throwerror(v, L"no data left to read");
    SQUserPointer p = sqstd_createblob(v, got);
    if (got)
        std::memcpy(p, buf.data(), static_cast<std::size_t>(got));
    // sqstd_createblob left the new instance on top of the stack, and that is the return value.
    return 1;
}
SQInteger stream_writeblob(HSQUIRRELVM v)
{
    Stream* s = streamOf(v);
    if (!s)
        return invalid(v);
    Blob* b = blobOf(v, 2);
    if (!b)
        return sq_throwerror(v, L"invalid parameter");
    // The copy matters when a blob is written to itself: growing the target could move the bytes
    // being read.
    std::vector<unsigned char> copy = b->data;
    if (s->write(copy.data(), static_cast<SQInteger>(copy.size())) != static_cast<SQInteger>(copy.size()))
        return sq_throwerror(v, L"io error");
    return 0;
}

// ---- blob ----
SQInteger blob_constructor(HSQUIRRELVM v)
{
    // Without an argument the blob starts empty; otherwise its bytes start as zero.
    SQInteger size = 0;
    if (sq_gettop(v) > 1)
        sq_getinteger(v, 2, &size);
    if (size < 0 || size > 256 * 1024 * 1024)
        return sq_throwerror(v, L"cannot create blob with negative size");
    auto* b = new Blob();
    b->data.resize(static_cast<std::size_t>(size));
    // Stored as a Stream*, the type that streamOf, blobOf and releaseStream cast from. The release
    // hook makes the instance own the object.
    sq_setinstanceup(v, 1, static_cast<Stream*>(b));
    sq_setreleasehook(v, 1, releaseStream);
    return 0;
}
SQInteger blob_resize(HSQUIRRELVM v)
{
    Blob* b = blobOf(v, 1);
    if (!b)
        return invalid(v);
    SQInteger size = 0;
    sq_getinteger(v, 2, &size);
    if (size < 0 || size > 256 * 1024 * 1024)
        return sq_throwerror(v, L"negative size");
    b->data.resize(static_cast<std::size_t>(size));
    // Shrinking can leave the cursor past the new end. Moving it back keeps the offsets in read
    // and write within the data.
    if (b->pos > size)
        b->pos = size;
    return 0;
}
// Reverses the bytes of each complete group: for width 4, bytes 0 and 3 change places, then 1 and
// 2. A shorter rest is left alone, so 10 bytes with width 4 change only the first 8. The cursor
// does not move.
SQInteger blob_swap(HSQUIRRELVM v, std::size_t width)
{
    Blob* b = blobOf(v, 1);
    if (!b)
        return invalid(v);
    for (std::size_t i = 0; i + width <= b->data.size(); i += width)
        for (std::size_t j = 0; j < width / 2; ++j)
            std::swap(b->data[i + j], b->data[i + width - 1 - j]);
    return 0;
}
SQInteger blob_swap2(HSQUIRRELVM v) { return blob_swap(v, 2); }
SQInteger blob_swap4(HSQUIRRELVM v) { return blob_swap(v, 4); }
SQInteger blob_get(HSQUIRRELVM v)
{
    Blob* b = blobOf(v, 1);
    if (!b)
        return invalid(v);
    if (sq_gettype(v, 2) != OT_INTEGER) {
        // Throwing null from this metamethod tells the VM that the key does not exist, as opposed
        // to an error inside the method.
        sq_pushnull(v);
        return sq_throwobject(v);
    }
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    if (i < 0 || i >= static_cast<SQInteger>(b->data.size()))
        return sq_throwerror(v, L"index out of range");
    sq_pushinteger(v, b->data[static_cast<std::size_t>(i)]);
    return 1;
}
SQInteger blob_set(HSQUIRRELVM v)
{
    Blob* b = blobOf(v, 1);
    if (!b)
        return invalid(v);
    SQInteger i = 0, val = 0;
    if (sq_gettype(v, 2) != OT_INTEGER) {
        sq_pushnull(v);
        return sq_throwobject(v);
    }
    sq_getinteger(v, 2, &i);
    sq_getinteger(v, 3, &val);
    if (i < 0 || i >= static_cast<SQInteger>(b->data.size()))
        return sq_throwerror(v, L"index out of range");
    // Keeps the low eight bits, so 256 stores 0 and -1 stores 255.
    b->data[static_cast<std::size_t>(i)] = static_cast<unsigned char>(val);
    // The assigned value is returned as it was given, not as the stored byte.
    sq_push(v, 3);
    return 1;
}
// Drives foreach: given the previous index, it returns the next one. For 3 bytes the steps are
// null, 0, 1, 2, null, where the first null asks for the start and the last ends the loop.
SQInteger blob_nexti(HSQUIRRELVM v)
{
    Blob* b = blobOf(v, 1);
    if (!b)
        return invalid(v);
    if (sq_gettype(v, 2) == OT_NULL) {
        if (b->data.empty())
            return 0;
        sq_pushinteger(v, 0);
        return 1;
    }
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    if (i + 1 < static_cast<SQInteger>(b->data.size())) {
        sq_pushinteger(v, i + 1);
        return 1;
    }
    sq_pushnull(v);
    return 1;
}
SQInteger blob_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, L"blob", -1);
    return 1;
}
// `this` is the new instance and argument 2 the original. The bytes and the cursor are copied into
// a Blob of its own, so later writes to one do not show in the other.
SQInteger blob_cloned(HSQUIRRELVM v)
{
    Blob* src = blobOf(v, 2);
    if (!src)
        return invalid(v);
    auto* b = new Blob();
    b->data = src->data;
    b->pos = src->pos;
    sq_setinstanceup(v, 1, static_cast<Stream*>(b));
    sq_setreleasehook(v, 1, releaseStream);
    return 0;
}

// Reinterprets the bits instead of converting the value: 1.0 gives 1065353216 (0x3F800000). Four
// bytes are copied, which relies on SQFloat being a 32-bit float.
SQInteger fn_castf2i(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    std::int32_t i;
    std::memcpy(&i, &f, 4);
    sq_pushinteger(v, i);
    return 1;
}
SQInteger fn_casti2f(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    // Only the low 32 bits are used, as the pattern of a float; this reverses castf2i.
    std::int32_t n = static_cast<std::int32_t>(i);
    float f;
    std::memcpy(&f, &n, 4);
    sq_pushfloat(v, f);
    return 1;
}
SQInteger fn_swap2(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    std::uint16_t s = static_cast<std::uint16_t>(i);
    // 0x1234 becomes 0x3412. The result is read as signed 16-bit, so 0x0080 becomes 0x8000, which
    // is -32768.
    sq_pushinteger(v, static_cast<std::int16_t>(static_cast<std::uint16_t>((s >> 8) | (s << 8))));
    return 1;
}
SQInteger fn_swap4(HSQUIRRELVM v)
{
    SQInteger i = 0;
    sq_getinteger(v, 2, &i);
    std::uint32_t s = static_cast<std::uint32_t>(i);
    // 1 becomes 16777216 (0x01000000). The result is signed 32-bit, so 0x80 gives a negative
    // number.
    sq_pushinteger(v, static_cast<std::int32_t>(__builtin_bswap32(s)));
    return 1;
}
SQInteger fn_swapfloat(HSQUIRRELVM v)
{
    SQFloat f = 0;
    sq_getfloat(v, 2, &f);
    // The swap is done on an integer copy of the bits, since shifting bytes needs an integer type.
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    bits = __builtin_bswap32(bits);
    std::memcpy(&f, &bits, 4);
    sq_pushfloat(v, f);
    return 1;
}

void reg(HSQUIRRELVM v, const SQChar* name, SQFUNCTION f, SQInteger n, const SQChar* mask)
{
    sq::registerFunction(v, name, f, n, mask);
}

// Adds the shared methods to the class on top of the stack, so it has to run after sq_newclass and
// before the class is bound to its name.
void streamMethods(HSQUIRRELVM v)
{
    reg(v, L"len", stream_len, 1, L"x");
    reg(v, L"tell", stream_tell, 1, L"x");
    // A negative count is a minimum: at least `this` and the offset, with the origin optional.
    reg(v, L"seek", stream_seek, -2, L"xnn");
    reg(v, L"eos", stream_eos, 1, L"x");
    reg(v, L"flush", stream_flush, 1, L"x");
    reg(v, L"readn", stream_readn, 2, L"xn");
    reg(v, L"writen", stream_writen, 3, L"xnn");
    reg(v, L"readblob", stream_readblob, 2, L"xn");
    reg(v, L"writeblob", stream_writeblob, 2, L"xx");
}

// ---- io ----
SQInteger file_constructor(HSQUIRRELVM v)
{
    const SQChar* path = L"";
    const SQChar* mode = L"r";
    if (SQ_FAILED(sq_getstring(v, 2, &path)))
        return sq_throwerror(v, L"wrong parameter");
    if (sq_gettop(v) > 2)
        sq_getstring(v, 3, &mode);
    // The mode may contain only the characters r, w, a, b and +, and must not be empty.
    std::string m = KVutils::wideToUtf8(mode);
    if (m.find_first_not_of("rwab+") != std::string::npos || m.empty())
        return sq_throwerror(v, L"invalid file mode");
    std::FILE* f = std::fopen(KVutils::wideToUtf8(path).c_str(), m.c_str());
    // Failing before the File exists leaves the instance without a stream, and its methods would
    // then report an invalid one.
    if (!f)
        return sq_throwerror(v, L"cannot open file");
    auto* file = new File();
    file->f = f;
    sq_setinstanceup(v, 1, static_cast<Stream*>(file));
    sq_setreleasehook(v, 1, releaseStream);
    return 0;
}
// Looks the instance up directly instead of through streamOf, which refuses closed files; closing
// twice is therefore harmless. The File object itself stays until the instance is released.
SQInteger file_close(HSQUIRRELVM v)
{
    SQUserPointer p = nullptr;
    if (SQ_FAILED(sq_getinstanceup(v, 1, &p, &fileTag)) || !p)
        return invalid(v);
    static_cast<File*>(static_cast<Stream*>(p))->close();
    return 0;
}
SQInteger file_typeof(HSQUIRRELVM v)
{
    sq_pushstring(v, L"file", -1);
    return 1;
}

SQInteger io_loadfile(HSQUIRRELVM v)
{
    const SQChar* path = L"";
    sq_getstring(v, 2, &path);
    SQBool printerror = SQFalse;
    if (sq_gettop(v) > 2)
        sq_getbool(v, 3, &printerror);
    if (SQ_FAILED(sqstd_loadfile(v, path, printerror)))
        return SQ_ERROR;
    // The compiled closure is on top of the stack and becomes the return value.
    return 1;
}
SQInteger io_dofile(HSQUIRRELVM v)
{
    const SQChar* path = L"";
    sq_getstring(v, 2, &path);
    SQBool printerror = SQFalse;
    if (sq_gettop(v) > 2)
        sq_getbool(v, 3, &printerror);
    sq_push(v, 1);  // this of the caller becomes the script's this
    if (SQ_FAILED(sqstd_dofile(v, path, SQTrue, printerror)))
        return SQ_ERROR;
    return 1;
}
SQInteger io_writeclosuretofile(HSQUIRRELVM v) { return sq_throwerror(v, L"not supported"); }

// Expects on top of the stack a table that already holds the class "file". The instance is created
// without running the constructor, so the File is attached here by hand.
void pushStdStream(HSQUIRRELVM v, const SQChar* name, std::FILE* f)
{
    sq_pushstring(v, name, -1);
    sq_pushstring(v, L"file", -1);
    sq_get(v, -3);
    sq_createinstance(v, -1);
    auto* file = new File();
    file->f = f;
    // Keeps a script's close(), or the release of the instance, from closing the stream for the
    // whole process.
    file->owned = false;
    sq_setinstanceup(v, -1, static_cast<Stream*>(file));
    sq_setreleasehook(v, -1, releaseStream);
    // Drops the class from between the name and the instance, so that newslot finds key and value
    // next to each other above the table.
    sq_remove(v, -2);
    sq_newslot(v, -3, SQFalse);
}

} // namespace

extern "C" {

// Pushes a new blob and returns its bytes for the caller to fill. sqstd_register_bloblib must have
// run first; without its registry entry the result is null. The pointer holds until the blob is
// resized, grows or is released. For size 0 it may be null too.
SQUIRREL_API SQUserPointer sqstd_createblob(HSQUIRRELVM v, SQInteger size)
{
    sq_pushregistrytable(v);
    sq_pushstring(v, L"std_blob", -1);
    if (SQ_FAILED(sq_rawget(v, -2))) {
        sq_pop(v, 1);
        return nullptr;
    }
    // First the registry and then the class are removed from below, so only the instance remains.
    sq_remove(v, -2);
    sq_createinstance(v, -1);
    sq_remove(v, -2);
    auto* b = new Blob();
    b->data.resize(static_cast<std::size_t>(size > 0 ? size : 0));
    sq_setinstanceup(v, -1, static_cast<Stream*>(b));
    sq_setreleasehook(v, -1, releaseStream);
    return b->data.data();
}

// The pointer refers to the blob's own storage, not a copy, and goes stale when the blob grows or
// is resized.
SQUIRREL_API SQRESULT sqstd_getblob(HSQUIRRELVM v, SQInteger idx, SQUserPointer* ptr)
{
    Blob* b = blobOf(v, idx);
    if (!b)
        return SQ_ERROR;
    *ptr = b->data.data();
    return SQ_OK;
}

SQUIRREL_API SQInteger sqstd_getblobsize(HSQUIRRELVM v, SQInteger idx)
{
    Blob* b = blobOf(v, idx);
    // -1 means the value is not a blob; an empty blob gives 0.
    return b ? static_cast<SQInteger>(b->data.size()) : -1;
}

SQUIRREL_API SQRESULT sqstd_register_bloblib(HSQUIRRELVM v)
{
    // The name waits below the class while the methods are added, until sq_newslot binds the two
    // in the table.
    sq_pushstring(v, L"blob", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &blobTag);
    reg(v, L"constructor", blob_constructor, -1, L"xn");
    streamMethods(v);
    reg(v, L"resize", blob_resize, 2, L"xn");
    reg(v, L"swap2", blob_swap2, 1, L"x");
    reg(v, L"swap4", blob_swap4, 1, L"x");
    reg(v, L"_get", blob_get, 2, L"x.");
    reg(v, L"_set", blob_set, 3, L"x.n");
    reg(v, L"_nexti", blob_nexti, 2, L"x.");
    reg(v, L"_typeof", blob_typeof, 1, L"x");
    reg(v, L"_cloned", blob_cloned, 2, L"xx");
    // kept in the registry so C code can make blobs whatever the scripts do to the global
    sq_pushregistrytable(v);
    sq_pushstring(v, L"std_blob", -1);
    // The class lies below the registry table and the key, hence -3.
    sq_push(v, -3);
    sq_rawset(v, -3);
    // Removes the registry table, so the class is on top again for the newslot into the caller's
    // table.
    sq_pop(v, 1);
    sq_newslot(v, -3, SQFalse);
    // The class is now bound and the caller's table is on top, so these become plain functions in
    // it, apart from the blob methods of similar name.
    reg(v, L"castf2i", fn_castf2i, 2, L".n");
    reg(v, L"casti2f", fn_casti2f, 2, L".n");
    reg(v, L"swap2", fn_swap2, 2, L".n");
    reg(v, L"swap4", fn_swap4, 2, L".n");
    reg(v, L"swapfloat", fn_swapfloat, 2, L".n");
    return SQ_OK;
}

SQUIRREL_API SQRESULT sqstd_register_iolib(HSQUIRRELVM v)
{
    sq_pushstring(v, L"file", -1);
    sq_newclass(v, SQFalse);
    sq_settypetag(v, -1, &fileTag);
    reg(v, L"constructor", file_constructor, -2, L"xss");
    streamMethods(v);
    reg(v, L"close", file_close, 1, L"x");
    reg(v, L"_typeof", file_typeof, 1, L"x");
    // The class has to be in the table before the standard streams are made, because pushStdStream
    // looks it up there.
    sq_newslot(v, -3, SQFalse);
    pushStdStream(v, L"stdout", stdout);
    pushStdStream(v, L"stdin", stdin);
    pushStdStream(v, L"stderr", stderr);
    reg(v, L"loadfile", io_loadfile, -2, L".sb");
    reg(v, L"dofile", io_dofile, -2, L".sb");
    reg(v, L"writeclosuretofile", io_writeclosuretofile, 3, L".sc");
    return SQ_OK;
}

SQUIRREL_API SQRESULT sqstd_loadfile(HSQUIRRELVM v, const SQChar* filename, SQBool printerror)
{
    // Binary mode passes the bytes through untranslated, so the marker checks below see the file
    // as stored.
    std::FILE* f = std::fopen(KVutils::wideToUtf8(filename).c_str(), "rb");
    if (!f)
        return sq_throwerror(v, L"cannot open the file");
    std::string bytes;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        bytes.append(buf, n);
    std::fclose(f);
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFA && static_cast<unsigned char>(bytes[1]) == 0xFA)
        return sq_throwerror(v, L"not supported");  // compiled code files
    // A UTF-8 byte order mark is removed so that it does not reach the compiler as a character of
    // the script.
    if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        bytes.erase(0, 3);
    std::wstring text = KVutils::utf8ToWide(bytes);
    // The file name is passed as the source name. On success the compiled closure is left on top
    // of the stack.
    return sq_compilebuffer(v, text.c_str(), static_cast<SQInteger>(text.size()), filename, printerror);
}

SQUIRREL_API SQRESULT sqstd_dofile(HSQUIRRELVM v, const SQChar* filename, SQBool retval, SQBool printerror)
{
    // expects `this` for the script on top of the stack
    if (SQ_FAILED(sqstd_loadfile(v, filename, printerror)))
        return SQ_ERROR;
    // The stack holds `this` and then the closure; a second `this` is pushed as the call's one
    // argument.
    sq_push(v, -2);
    if (SQ_FAILED(sq_call(v, 1, retval, SQTrue))) {
        // The call leaves the closure in place, so it is popped here. The caller's `this` stays on
        // the stack.
        sq_pop(v, 1);
        return SQ_ERROR;
    }
    if (retval) {
        // Takes the closure out from under the result, leaving `this` and then the result.
        sq_remove(v, -2);
    } else {
        sq_pop(v, 1);
    }
    return SQ_OK;
}

}
