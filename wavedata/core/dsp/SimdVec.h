#pragma once
// Four- and eight-float vectors for the hot loops of the transforms and
// filters. The build targets plain x86-64, where eight floats take two SSE
// halves; KLS_VECTOR_CLONES adds an AVX2 copy of a function that the loader
// picks at run time on machines that have it.

#include <cstring>

// Vector values only pass between inline functions of one translation unit,
// never across a library boundary, so the ABI note does not concern us.
#pragma GCC diagnostic ignored "-Wpsabi"

typedef float v4sf __attribute__((vector_size(16)));
typedef float v8sf __attribute__((vector_size(32)));

// GCC only: clang wants the attribute on the declaration as well, so a clang
// build runs the plain copy. Not under ThreadSanitizer either: it
// instruments the resolver, which the loader runs before the sanitizer's
// runtime is up.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && defined(__linux__) \
    && !defined(__SANITIZE_THREAD__)
#define KLS_VECTOR_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define KLS_VECTOR_CLONES
#endif

__attribute__((always_inline)) inline v8sf LoadV(const float *p)
{
    v8sf v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

__attribute__((always_inline)) inline void StoreV(float *p, const v8sf &v)
{
    std::memcpy(p, &v, sizeof v);
}

__attribute__((always_inline)) inline v8sf SplatV(float x)
{
    return v8sf{x, x, x, x, x, x, x, x};
}

// Sum of the eight lanes.
__attribute__((always_inline)) inline float SumV(const v8sf &v)
{
    return ((v[0] + v[4]) + (v[1] + v[5])) + ((v[2] + v[6]) + (v[3] + v[7]));
}
