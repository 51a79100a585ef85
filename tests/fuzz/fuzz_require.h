#pragma once
// The fuzz targets' checks: a broken promise is named before the abort, so a crash report says
// which check failed.

#include <cstdio>
#include <cstdlib>

#define Require(cond)                                                                      \
    do {                                                                                   \
        if (!(cond)) {                                                                     \
            std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                  \
        }                                                                                  \
    } while (0)
