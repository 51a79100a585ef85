/*
 * tablegame_props.h - the C interface between the table (the host) and a props component.
 *
 * A props component is a shared library ("plugin/tools/PropDll.so" in the table's own folder
 * tree, beside its bin/). It exports one function, tg_props_get_entry, which returns a pointer
 * to a constant tg_props_entry. The entry's first field is the interface version; a host reads that field
 * first and uses nothing else of the entry unless it equals the host's TG_PROPS_ABI_VERSION.
 *
 * The host calls operations by name ("Initdll", "GetBaoInfo", ...) with an array of tagged
 * values. Arguments the component writes (the by-reference arguments) and the result are written
 * only through the setter functions of tg_props_host, which copy what they are given: each side
 * owns its own memory, and neither frees the other's.
 *
 * Plain C99; usable from C and C++. docs/props-component.md describes the whole contract,
 * including every operation and its argument order.
 */
#ifndef TABLEGAME_PROPS_H
#define TABLEGAME_PROPS_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Bumped whenever any structure below or the meaning of a field changes. A host accepts a
 * component only when both say the same number. */
#define TG_PROPS_ABI_VERSION 1u

/* The exported name of the entry function, for dlsym. */
#define TG_PROPS_ENTRY_SYMBOL "tg_props_get_entry"

#if defined(_WIN32)
#define TG_PROPS_EXPORT __declspec(dllexport)
#else
#define TG_PROPS_EXPORT __attribute__((visibility("default")))
#endif

/* Value kinds (tg_props_value.kind). */
#define TG_PROPS_EMPTY 0        /* no value; also an omitted argument */
#define TG_PROPS_INT32 1        /* int_value */
#define TG_PROPS_BOOL 2         /* int_value: 0 false, 1 true */
#define TG_PROPS_DOUBLE 3       /* double_value */
#define TG_PROPS_TEXT 4         /* text, text_size: UTF-8 */
#define TG_PROPS_BYTES 5        /* bytes, byte_count */
#define TG_PROPS_PICTURE 6      /* bytes, byte_count: a whole PNG or GIF file */
#define TG_PROPS_INT32_ARRAY 7  /* rows, cols, ints */
#define TG_PROPS_DOUBLE_ARRAY 8 /* rows, cols, doubles */
#define TG_PROPS_TEXT_ARRAY 9   /* rows, cols, texts */

/* Status codes: of a call (0 or TG_PROPS_FAILED) and of the setters. */
#define TG_PROPS_OK 0
#define TG_PROPS_FAILED 1         /* call: the operation failed or raised an error */
#define TG_PROPS_E_TARGET (-1)    /* setter: not an argument or the result of the running call */
#define TG_PROPS_E_VALUE (-2)     /* setter: a null pointer, a negative or too large size */
#define TG_PROPS_E_MEMORY (-3)    /* setter: the host could not copy the value */

/*
 * One argument or result. Only the fields of its kind mean anything; the rest are zero.
 * Arrays: rows elements when cols is 0 (one dimension), else rows x cols elements stored row
 * after row (element (r, c) at r * cols + c). Every pointer is host memory, valid until the
 * call returns or until the value is written through a setter, whichever comes first; after a
 * setter the value describes the new contents.
 */
typedef struct tg_props_value {
    int32_t kind;
    int32_t int_value;        /* TG_PROPS_INT32, TG_PROPS_BOOL */
    double double_value;      /* TG_PROPS_DOUBLE */
    const char* text;         /* TG_PROPS_TEXT: UTF-8, followed by a NUL (not counted) */
    size_t text_size;         /* bytes of text */
    const uint8_t* bytes;     /* TG_PROPS_BYTES, TG_PROPS_PICTURE */
    size_t byte_count;
    int32_t rows;             /* arrays */
    int32_t cols;             /* arrays: 0 = one dimension */
    const int32_t* ints;      /* TG_PROPS_INT32_ARRAY */
    const double* doubles;    /* TG_PROPS_DOUBLE_ARRAY */
    const char* const* texts; /* TG_PROPS_TEXT_ARRAY: NUL-terminated UTF-8 each, never null */
} tg_props_value;

typedef struct tg_props_host tg_props_host;

/*
 * What the host hands the component at create. The structure and its functions stay valid
 * until destroy returns. Setters may be called only during a call, only on that call's
 * arguments or result, and only on the thread that made the call; they copy what they are
 * given (the component keeps ownership of its own buffers) and return a TG_PROPS_ status.
 * Array cells: rows elements when cols is 0, else rows x cols; cells may be null only when
 * that count is 0.
 */
struct tg_props_host {
    uint32_t abi_version; /* the host's TG_PROPS_ABI_VERSION */
    void* host_data;      /* the host's own; the component leaves it alone */

    int32_t (*set_empty)(const tg_props_host* host, tg_props_value* target);
    int32_t (*set_int)(const tg_props_host* host, tg_props_value* target, int32_t value);
    int32_t (*set_bool)(const tg_props_host* host, tg_props_value* target, int32_t value);
    int32_t (*set_double)(const tg_props_host* host, tg_props_value* target, double value);
    /* size bytes of UTF-8 (a NUL among them ends the text). */
    int32_t (*set_text)(const tg_props_host* host, tg_props_value* target, const char* utf8,
                        size_t size);
    int32_t (*set_bytes)(const tg_props_host* host, tg_props_value* target,
                         const uint8_t* data, size_t size);
    /* A whole PNG or GIF file. */
    int32_t (*set_picture)(const tg_props_host* host, tg_props_value* target,
                           const uint8_t* data, size_t size);
    int32_t (*set_int_array)(const tg_props_host* host, tg_props_value* target, int32_t rows,
                             int32_t cols, const int32_t* cells);
    int32_t (*set_double_array)(const tg_props_host* host, tg_props_value* target, int32_t rows,
                                int32_t cols, const double* cells);
    /* Each cell a NUL-terminated UTF-8 text; a null cell stands for an empty text. */
    int32_t (*set_text_array)(const tg_props_host* host, tg_props_value* target, int32_t rows,
                              int32_t cols, const char* const* cells);
    /* One line saying why the running call fails; the host shows it in its log. */
    int32_t (*set_error)(const tg_props_host* host, const char* message);
};

/*
 * The component's entry. abi_version comes first and stays first in every version.
 *  create:  a new instance for this host, or null when the component cannot start.
 *  destroy: ends an instance made by create; the host calls nothing on it afterwards.
 *  call:    the operation by name (ASCII, as the operation list spells it; case matters),
 *           argc arguments in args (args may be null when argc is 0) and the result, which the
 *           host sets to TG_PROPS_EMPTY before the call. Returns TG_PROPS_OK when the operation
 *           ran, TG_PROPS_FAILED when it failed; an unknown operation fails. No C++ exception
 *           and no longjmp may leave call, create or destroy.
 * One thread calls everything; a component that starts threads of its own calls no host
 * function from them.
 */
typedef struct tg_props_entry {
    uint32_t abi_version; /* TG_PROPS_ABI_VERSION the component was built for */
    const char* name;     /* for logs, e.g. "PropClient.PropDll" */
    void* (*create)(const tg_props_host* host);
    void (*destroy)(void* instance);
    int32_t (*call)(void* instance, const char* operation, tg_props_value* args, int32_t argc,
                    tg_props_value* result);
} tg_props_entry;

/* Exported by every component; returns its constant entry (never null). */
TG_PROPS_EXPORT const tg_props_entry* tg_props_get_entry(void);

typedef const tg_props_entry* (*tg_props_get_entry_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* TABLEGAME_PROPS_H */
