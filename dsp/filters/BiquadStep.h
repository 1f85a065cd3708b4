#pragma once

/** One step of a direct-form I section, written once for every place that runs one: a double for
    a single channel, or a vector of doubles (the compilers' vector types, such as __m128d and
    __m256d) for channels or sections side by side, where every lane does exactly what the
    single-channel step does.

    The older output is folded in first, so only one multiply-subtract waits for the newest one.
    Arguments are taken by reference: the functions are always inlined, so a wide vector never
    crosses a call made without the instruction set it needs.
*/
#if defined (__GNUC__)
 #define ZELVAR_BIQUAD_STEP_INLINE inline __attribute__ ((always_inline))
#else
 #define ZELVAR_BIQUAD_STEP_INLINE inline
#endif

namespace BiquadStep
{
/** The section's output for input x, from its coefficients and histories (x1, y1 the newest). */
template <typename Value>
ZELVAR_BIQUAD_STEP_INLINE void output (const Value& b0, const Value& b1, const Value& b2, const Value& a1, const Value& a2,
                                       const Value& x, const Value& x1, const Value& x2, const Value& y1, const Value& y2,
                                       Value& y) noexcept
{
    y = (b0 * x + b1 * x1 + b2 * x2 - a2 * y2) - a1 * y1;
}

/** Moves the histories on by one sample, x and y becoming the newest. */
template <typename Value>
ZELVAR_BIQUAD_STEP_INLINE void advance (const Value& x, const Value& y, Value& x1, Value& x2, Value& y1, Value& y2) noexcept
{
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
}
} // namespace BiquadStep
