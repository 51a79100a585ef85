// Small props components for the loader's tests, one per FIXTURE_KIND:
//   1 echo:       answers "Describe", "Echo", "Fail", "Throw", "Misuse", "WrongKinds",
//                 "CheckSendBuff" and "GetScoreInfo" (below)
//   2 noentry:    exports no entry function
//   3 version:    an entry of the next interface version
//   4 nocreate:   create refuses, saying why
//   5 incomplete: an entry without a call function
//   6 planted:    the echo component, with a constructor that leaves a line in the file named
//                 by $TG_PROPS_FIXTURE_MARKER each time the library is loaded
//   7 plantednoentry: that constructor, and no entry function
//   8 sysv:       the echo component with only the older (SysV) symbol hash table

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "props-api/tablegame_props.h"

namespace {

struct Instance {
    const tg_props_host* host;
};

// What the host handed over, as one text: "i5 b1 d2.5 t[abc] y3:010203 p2 ia2x3:1,2,3,4,5,6 ...".
std::string Describe(const tg_props_value& v) {
    char buf[64];
    std::string s;
    auto cells = [&](int32_t rows, int32_t cols) { return static_cast<size_t>(rows) * (cols ? cols : 1); };
    switch (v.kind) {
    case TG_PROPS_EMPTY: return "e";
    case TG_PROPS_INT32: return "i" + std::to_string(v.int_value);
    case TG_PROPS_BOOL: return "b" + std::to_string(v.int_value);
    case TG_PROPS_DOUBLE: std::snprintf(buf, sizeof buf, "d%g", v.double_value); return buf;
    case TG_PROPS_TEXT:
        return "t[" + std::string(v.text, v.text_size) + "]" + (v.text[v.text_size] == 0 ? "" : "!nul");
    case TG_PROPS_BYTES:
    case TG_PROPS_PICTURE:
        s = (v.kind == TG_PROPS_BYTES ? "y" : "p") + std::to_string(v.byte_count) + ":";
        for (size_t i = 0; i < v.byte_count; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", v.bytes[i]);
            s += buf;
        }
        return s;
    case TG_PROPS_INT32_ARRAY:
    case TG_PROPS_DOUBLE_ARRAY:
    case TG_PROPS_TEXT_ARRAY:
        s = (v.kind == TG_PROPS_INT32_ARRAY ? "ia" : v.kind == TG_PROPS_DOUBLE_ARRAY ? "da" : "ta") +
            std::to_string(v.rows) + "x" + std::to_string(v.cols) + ":";
        for (size_t i = 0; i < cells(v.rows, v.cols); ++i) {
            if (i) s += ",";
            if (v.kind == TG_PROPS_INT32_ARRAY) s += std::to_string(v.ints[i]);
            if (v.kind == TG_PROPS_DOUBLE_ARRAY) {
                std::snprintf(buf, sizeof buf, "%g", v.doubles[i]);
                s += buf;
            }
            if (v.kind == TG_PROPS_TEXT_ARRAY) s += v.texts[i];
        }
        return s;
    default: return "?";
    }
}

// Writes back a changed value of the same kind: numbers + 1, flags flipped, texts and bytes
// grown by one, arrays turned into their transpose (one dimension: reversed).
int32_t EchoOne(const tg_props_host* h, tg_props_value* v) {
    switch (v->kind) {
    case TG_PROPS_EMPTY: return h->set_text(h, v, "was empty", 9);
    case TG_PROPS_INT32: return h->set_int(h, v, v->int_value + 1);
    case TG_PROPS_BOOL: return h->set_bool(h, v, !v->int_value);
    case TG_PROPS_DOUBLE: return h->set_double(h, v, v->double_value + 1);
    case TG_PROPS_TEXT: {
        const std::string t = std::string(v->text, v->text_size) + "+";
        return h->set_text(h, v, t.data(), t.size());  // read before the old value goes
    }
    case TG_PROPS_BYTES:
    case TG_PROPS_PICTURE: {
        std::string b(reinterpret_cast<const char*>(v->bytes), v->byte_count);
        b += '\x7f';
        const auto* d = reinterpret_cast<const uint8_t*>(b.data());
        return v->kind == TG_PROPS_BYTES ? h->set_bytes(h, v, d, b.size()) : h->set_picture(h, v, d, b.size());
    }
    default: break;
    }
    const int32_t rows = v->rows, cols = v->cols;
    const size_t n = static_cast<size_t>(rows) * (cols ? cols : 1);
    auto from = [&](size_t k) {  // the cell that lands at k
        if (!cols) return n - 1 - k;
        const size_t r = k / rows, c = k % rows;  // k in the transposed cols x rows
        return c * cols + r;
    };
    const int32_t newRows = cols ? cols : rows, newCols = cols ? rows : 0;
    if (v->kind == TG_PROPS_INT32_ARRAY) {
        std::basic_string<int32_t> a(n, 0);
        for (size_t k = 0; k < n; ++k) a[k] = v->ints[from(k)];
        return h->set_int_array(h, v, newRows, newCols, a.data());
    }
    if (v->kind == TG_PROPS_DOUBLE_ARRAY) {
        std::basic_string<double> a(n, 0);
        for (size_t k = 0; k < n; ++k) a[k] = v->doubles[from(k)];
        return h->set_double_array(h, v, newRows, newCols, a.data());
    }
    std::string* copies = new std::string[n ? n : 1];
    const char** a = new const char*[n ? n : 1];
    for (size_t k = 0; k < n; ++k) {
        copies[k] = v->texts[from(k)];
        a[k] = copies[k].c_str();
    }
    const int32_t s = h->set_text_array(h, v, newRows, newCols, a);
    delete[] a;
    delete[] copies;
    return s;
}

void* Create(const tg_props_host* host) {
#if FIXTURE_KIND == 4
    host->set_error(host, "the fixture never starts");
    return nullptr;
#else
    return new Instance{host};
#endif
}

void Destroy(void* instance) { delete static_cast<Instance*>(instance); }

// "Throw" lets its exception out on purpose: the host must contain it.
[[maybe_unused]] int32_t Call(void* instance, const char* op, tg_props_value* args, int32_t argc, tg_props_value* result) {
    const tg_props_host* h = static_cast<Instance*>(instance)->host;
    const std::string name = op;
    if (name == "Describe") {  // the result: every argument as the component saw it
        std::string s;
        for (int32_t i = 0; i < argc; ++i) s += (i ? " " : "") + Describe(args[i]);
        s += " | " + Describe(*result);
        return h->set_text(h, result, s.data(), s.size());
    }
    if (name == "Echo") {
        for (int32_t i = 0; i < argc; ++i)
            if (EchoOne(h, &args[i]) != TG_PROPS_OK) return TG_PROPS_FAILED;
        // After a setter the argument describes its new value.
        std::string s;
        for (int32_t i = 0; i < argc; ++i) s += (i ? " " : "") + Describe(args[i]);
        return h->set_text(h, result, s.data(), s.size());
    }
    if (name == "Fail") {
        h->set_error(h, "it broke\nbadly");
        return TG_PROPS_FAILED;
    }
    if (name == "Throw") throw std::runtime_error("against the rules");
    if (name == "Misuse") {  // the setters' answers to what they must refuse, as an int array
        tg_props_value stranger{};
        const int32_t cells[2] = {1, 2};
        const int32_t got[] = {
            h->set_int(h, &stranger, 1),
            h->set_int(h, nullptr, 1),
            h->set_int_array(h, result, -1, 0, cells),
            h->set_int_array(h, result, 2, -1, cells),
            h->set_int_array(h, result, 3, 0, nullptr),
            h->set_int_array(h, result, 0x7fffffff, 0x7fffffff, cells),
            h->set_text(h, result, nullptr, 4),
            h->set_bytes(h, result, nullptr, 4),
            h->set_text_array(h, result, 2, 0, nullptr),
            h->set_int_array(h, result, 0, 0, nullptr),  // an empty array is fine
        };
        return h->set_int_array(h, result, static_cast<int32_t>(sizeof got / sizeof got[0]), 0, got);
    }
    if (name == "CheckSendBuff") return h->set_text(h, result, "three", 5);
    if (name == "GetScoreInfo") {  // every array as something else
        if (argc < 3) return TG_PROPS_FAILED;
        h->set_int(h, &args[0], 7);
        h->set_text(h, &args[1], "x", 1);
        h->set_bytes(h, &args[2], reinterpret_cast<const uint8_t*>("yz"), 2);
        return h->set_double(h, result, 0.5);
    }
    h->set_error(h, ("no operation " + name).c_str());
    return TG_PROPS_FAILED;
}

#if FIXTURE_KIND == 3
constexpr uint32_t kVersion = TG_PROPS_ABI_VERSION + 1;
#else
constexpr uint32_t kVersion = TG_PROPS_ABI_VERSION;
#endif

#if FIXTURE_KIND == 5
constexpr tg_props_entry kEntry{kVersion, "fixture", &Create, &Destroy, nullptr};
#else
constexpr tg_props_entry kEntry{kVersion, "fixture", &Create, &Destroy, &Call};
#endif

}  // namespace

#if FIXTURE_KIND == 6 || FIXTURE_KIND == 7
// What a library put where the table looks runs first: its constructors, inside dlopen.
__attribute__((constructor)) static void Planted() {
    if (const char* marker = std::getenv("TG_PROPS_FIXTURE_MARKER")) {
        if (FILE* f = std::fopen(marker, "a")) {
            std::fputs("loaded\n", f);
            std::fclose(f);
        }
    }
}
#endif

#if FIXTURE_KIND == 2 || FIXTURE_KIND == 7
extern "C" TG_PROPS_EXPORT const tg_props_entry* tg_props_get_something_else(void) { return &kEntry; }
#else
extern "C" TG_PROPS_EXPORT const tg_props_entry* tg_props_get_entry(void) { return &kEntry; }
#endif
