#pragma once

/** The processor features the filters' wider code paths need, checked once at run time.

    Code for a wider instruction set is compiled only in the functions that carry its attribute,
    so the rest of the plug-in runs on any x86-64 processor; such a function is called only after
    the check below said yes. The attribute names AVX2 alone: FMA stays off, so no multiply and
    add is ever fused and every lane rounds as the two-lane code does.
*/
#if defined (__GNUC__) && defined (__x86_64__)
 #define ZELVAR_HAS_AVX2_CODE 1
 #define ZELVAR_AVX2_FUNCTION __attribute__ ((target ("avx2")))
#else
 #define ZELVAR_HAS_AVX2_CODE 0
 #define ZELVAR_AVX2_FUNCTION
#endif

namespace CpuFeatures
{
/** True when this processor runs the AVX2 code paths. */
inline bool hasAvx2() noexcept
{
   #if ZELVAR_HAS_AVX2_CODE
    static const bool supported = __builtin_cpu_supports ("avx2") != 0;
    return supported;
   #else
    return false;
   #endif
}
} // namespace CpuFeatures
