#include "dsp/filters/SectionCascade.h"

#include "dsp/filters/BiquadStep.h"
#include "dsp/filters/CpuFeatures.h"

#include <algorithm>

#if defined (__GNUC__) && defined (__SSE2__)
 #include <emmintrin.h>
 #define ZELVAR_CASCADE_SSE2 1
#else
 #define ZELVAR_CASCADE_SSE2 0
#endif

#if ZELVAR_CASCADE_SSE2 && ZELVAR_HAS_AVX2_CODE
 #include <immintrin.h>
 #define ZELVAR_CASCADE_AVX2 1
#else
 #define ZELVAR_CASCADE_AVX2 0
#endif

namespace
{
#if ZELVAR_CASCADE_SSE2
/** The sections of one wavefront group, both channels in the two lanes of each register. */
template <int numSections>
struct Group
{
    __m128d b0[(size_t) numSections], b1[(size_t) numSections], b2[(size_t) numSections], a1[(size_t) numSections], a2[(size_t) numSections];
    __m128d x1[(size_t) numSections], x2[(size_t) numSections], y1[(size_t) numSections], y2[(size_t) numSections];

    /** The output of each section at the previous step, rounded to single precision. */
    __m128d carry[(size_t) numSections];

    void load (BiquadFilter* const* sections) noexcept
    {
        for (int k = 0; k < numSections; ++k)
        {
            const auto& s = *sections[k];
            b0[k] = _mm_set1_pd (s.b0);
            b1[k] = _mm_set1_pd (s.b1);
            b2[k] = _mm_set1_pd (s.b2);
            a1[k] = _mm_set1_pd (s.a1);
            a2[k] = _mm_set1_pd (s.a2);
            x1[k] = _mm_set_pd (s.xState[1][0], s.xState[0][0]);
            x2[k] = _mm_set_pd (s.xState[1][1], s.xState[0][1]);
            y1[k] = _mm_set_pd (s.yState[1][0], s.yState[0][0]);
            y2[k] = _mm_set_pd (s.yState[1][1], s.yState[0][1]);
            carry[k] = _mm_setzero_pd();
        }
    }

    void store (BiquadFilter* const* sections) const noexcept
    {
        for (int k = 0; k < numSections; ++k)
        {
            auto& s = *sections[k];
            _mm_storel_pd (&s.xState[0][0], x1[k]);
            _mm_storeh_pd (&s.xState[1][0], x1[k]);
            _mm_storel_pd (&s.xState[0][1], x2[k]);
            _mm_storeh_pd (&s.xState[1][1], x2[k]);
            _mm_storel_pd (&s.yState[0][0], y1[k]);
            _mm_storeh_pd (&s.yState[1][0], y1[k]);
            _mm_storel_pd (&s.yState[0][1], y2[k]);
            _mm_storeh_pd (&s.yState[1][1], y2[k]);
        }
    }

    /** One section's step, in the order of BiquadFilter's own loop; returns the rounded output. */
    inline __m128d step (int k, __m128d x) noexcept
    {
        __m128d y;
        BiquadStep::output (b0[k], b1[k], b2[k], a1[k], a2[k], x, x1[k], x2[k], y1[k], y2[k], y);
        BiquadStep::advance (x, y, x1[k], x2[k], y1[k], y2[k]);
        return _mm_cvtps_pd (_mm_cvtpd_ps (y));
    }

    /** The step at time t of every section that has a sample then; descending, so each section
        reads its predecessor's output of the previous step. */
    inline void partialStep (int t, int numSamples, float* left, float* right) noexcept
    {
        for (int k = numSections - 1; k >= 0; --k)
        {
            const auto n = t - k;

            if (n < 0 || n >= numSamples)
                continue;

            const auto x = k == 0 ? _mm_set_pd ((double) right[n], (double) left[n]) : carry[k - 1];
            const auto y = step (k, x);

            if (k == numSections - 1)
            {
                left[n] = (float) _mm_cvtsd_f64 (y);
                right[n] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
            }
            else
            {
                carry[k] = y;
            }
        }
    }

    void run (float* left, float* right, int numSamples) noexcept
    {
        constexpr int last = numSections - 1;
        const auto steps = numSamples + last;
        int t = 0;

        for (; t < std::min (last, steps); ++t)
            partialStep (t, numSamples, left, right);

        // Every section has a sample at these steps.
        for (; t < numSamples; ++t)
        {
            const auto out = step (last, last == 0 ? _mm_set_pd ((double) right[t], (double) left[t]) : carry[last > 0 ? last - 1 : 0]);

           #if defined (__GNUC__)
            #pragma GCC unroll 8
           #endif
            for (int k = last - 1; k >= 1; --k)
                carry[k] = step (k, carry[k - 1]);

            if constexpr (last > 0)
                carry[0] = step (0, _mm_set_pd ((double) right[t], (double) left[t]));

            left[t - last] = (float) _mm_cvtsd_f64 (out);
            right[t - last] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (out, out));
        }

        for (; t < steps; ++t)
            partialStep (t, numSamples, left, right);
    }
};

template <int numSections>
void runGroup (BiquadFilter* const* sections, float* left, float* right, int numSamples) noexcept
{
    Group<numSections> group;
    group.load (sections);
    group.run (left, right, numSamples);
    group.store (sections);
}

void runSections (BiquadFilter* const* sections, int count, float* left, float* right, int numSamples) noexcept
{
    // Groups this small keep their states in the sixteen vector registers.
    constexpr int groupSize = 3;

    for (int first = 0; first < count; first += groupSize)
    {
        switch (std::min (groupSize, count - first))
        {
            case 1:  runGroup<1> (sections + first, left, right, numSamples); break;
            case 2:  runGroup<2> (sections + first, left, right, numSamples); break;
            default: runGroup<3> (sections + first, left, right, numSamples); break;
        }
    }
}

#if ZELVAR_CASCADE_AVX2
// Every function from here to the run-time check is compiled for AVX2 (see CpuFeatures.h).

/** Up to 2 x numRegisters sections in four-lane registers: register p holds section p of the
    front half in its lower two lanes (left, right) and section numRegisters + p of the back half
    in its upper two. The back half runs lagBehind samples behind the front half and reads the
    front half's output from the buffer, where it was written some steps before; so no lane waits
    for another lane of its own register, and each register's only short loop is its own feedback.
    A back half with fewer sections is padded with zero sections whose output nobody reads. */
template <int numRegisters>
struct WideGroup
{
    static constexpr int lagBehind = numRegisters + 2;

    __m256d b0[(size_t) numRegisters], b1[(size_t) numRegisters], b2[(size_t) numRegisters];
    __m256d a1[(size_t) numRegisters], a2[(size_t) numRegisters];
    __m256d x1[(size_t) numRegisters], x2[(size_t) numRegisters], y1[(size_t) numRegisters], y2[(size_t) numRegisters];
    __m256d carry[(size_t) numRegisters];
    int numBack = 0;

    ZELVAR_AVX2_FUNCTION static __m256d lanesOf (double front, double back) noexcept
    {
        return _mm256_setr_pd (front, front, back, back);
    }

    ZELVAR_AVX2_FUNCTION static __m256d stateOf (const BiquadFilter& front, const BiquadFilter* back, bool input, int index) noexcept
    {
        const auto& f = input ? front.xState : front.yState;

        if (back == nullptr)
            return _mm256_setr_pd (f[0][index], f[1][index], 0.0, 0.0);

        const auto& b = input ? back->xState : back->yState;
        return _mm256_setr_pd (f[0][index], f[1][index], b[0][index], b[1][index]);
    }

    /** count from numRegisters + 1 to 2 x numRegisters. */
    ZELVAR_AVX2_FUNCTION void load (BiquadFilter* const* sections, int count) noexcept
    {
        numBack = count - numRegisters;

        for (int p = 0; p < numRegisters; ++p)
        {
            const auto& front = *sections[p];
            const BiquadFilter* back = p < numBack ? sections[numRegisters + p] : nullptr;

            b0[p] = lanesOf (front.b0, back != nullptr ? back->b0 : 0.0);
            b1[p] = lanesOf (front.b1, back != nullptr ? back->b1 : 0.0);
            b2[p] = lanesOf (front.b2, back != nullptr ? back->b2 : 0.0);
            a1[p] = lanesOf (front.a1, back != nullptr ? back->a1 : 0.0);
            a2[p] = lanesOf (front.a2, back != nullptr ? back->a2 : 0.0);
            x1[p] = stateOf (front, back, true, 0);
            x2[p] = stateOf (front, back, true, 1);
            y1[p] = stateOf (front, back, false, 0);
            y2[p] = stateOf (front, back, false, 1);
            carry[p] = _mm256_setzero_pd();
        }
    }

    ZELVAR_AVX2_FUNCTION void store (BiquadFilter* const* sections) const noexcept
    {
        for (int p = 0; p < numRegisters; ++p)
        {
            alignas (32) double lanes[4][4];
            _mm256_store_pd (lanes[0], x1[p]);
            _mm256_store_pd (lanes[1], x2[p]);
            _mm256_store_pd (lanes[2], y1[p]);
            _mm256_store_pd (lanes[3], y2[p]);

            for (int half = 0; half < (p < numBack ? 2 : 1); ++half)
            {
                auto& s = *sections[half == 0 ? p : numRegisters + p];

                for (int c = 0; c < 2; ++c)
                {
                    s.xState[c][0] = lanes[0][2 * half + c];
                    s.xState[c][1] = lanes[1][2 * half + c];
                    s.yState[c][0] = lanes[2][2 * half + c];
                    s.yState[c][1] = lanes[3][2 * half + c];
                }
            }
        }
    }

    /** One register's step, each lane in the order of BiquadFilter's own loop; returns the rounded output. */
    ZELVAR_AVX2_FUNCTION inline __m256d step (int p, __m256d x) noexcept
    {
        __m256d y;
        BiquadStep::output (b0[p], b1[p], b2[p], a1[p], a2[p], x, x1[p], x2[p], y1[p], y2[p], y);
        BiquadStep::advance (x, y, x1[p], x2[p], y1[p], y2[p]);
        return _mm256_cvtps_pd (_mm256_cvtpd_ps (y));
    }

    /** The first register's input: the block's sample for the front, the front's output for the back. */
    ZELVAR_AVX2_FUNCTION static __m256d firstInput (const float* left, const float* right, int frontSample, int backSample) noexcept
    {
        const auto front = _mm_cvtps_pd (_mm_setr_ps (left[frontSample], right[frontSample], 0.0f, 0.0f));
        const auto back = _mm_cvtps_pd (_mm_setr_ps (left[backSample], right[backSample], 0.0f, 0.0f));
        return _mm256_insertf128_pd (_mm256_castpd128_pd256 (front), back, 1);
    }

    ZELVAR_AVX2_FUNCTION static void write (float* left, float* right, int n, __m128d value) noexcept
    {
        left[n] = (float) _mm_cvtsd_f64 (value);
        right[n] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (value, value));
    }

    /** A step near the block's ends, where some lanes have no sample: those keep their state. */
    ZELVAR_AVX2_FUNCTION void edgeStep (int t, float* left, float* right, int numSamples) noexcept
    {
        auto inRange = [numSamples] (int n) { return n >= 0 && n < numSamples; };
        const auto input = firstInput (left, right, inRange (t) ? t : 0, inRange (t - lagBehind) ? t - lagBehind : 0);

        for (int p = numRegisters - 1; p >= 0; --p)
        {
            const auto frontValid = inRange (t - p);
            const auto backValid = p < numBack && inRange (t - p - lagBehind);

            if (! frontValid && ! backValid)
                continue;

            const auto keep = _mm256_setr_pd (frontValid ? 0.0 : -1.0, frontValid ? 0.0 : -1.0, backValid ? 0.0 : -1.0, backValid ? 0.0 : -1.0);
            const auto oldX1 = x1[p], oldX2 = x2[p], oldY1 = y1[p], oldY2 = y2[p];
            carry[p] = step (p, p == 0 ? input : carry[p - 1]);
            x1[p] = _mm256_blendv_pd (x1[p], oldX1, keep);
            x2[p] = _mm256_blendv_pd (x2[p], oldX2, keep);
            y1[p] = _mm256_blendv_pd (y1[p], oldY1, keep);
            y2[p] = _mm256_blendv_pd (y2[p], oldY2, keep);
        }

        writeOutputs (t, left, right, numSamples);
    }

    ZELVAR_AVX2_FUNCTION void writeOutputs (int t, float* left, float* right, int numSamples) const noexcept
    {
        const auto frontOut = t - (numRegisters - 1);

        if (frontOut >= 0 && frontOut < numSamples)
            write (left, right, frontOut, _mm256_castpd256_pd128 (carry[numRegisters - 1]));

        const auto backOut = t - (numBack - 1) - lagBehind;

        if (backOut >= 0 && backOut < numSamples)
            write (left, right, backOut, _mm256_extractf128_pd (carry[numBack - 1], 1));
    }

    ZELVAR_AVX2_FUNCTION void run (float* left, float* right, int numSamples) noexcept
    {
        const auto steps = numSamples + numBack - 1 + lagBehind;
        const auto fullFrom = numBack - 1 + lagBehind;
        int t = 0;

        for (; t < std::min (fullFrom, steps); ++t)
            edgeStep (t, left, right, numSamples);

        // Every real lane has a sample at these steps.
        for (; t < numSamples; ++t)
        {
            const auto input = firstInput (left, right, t, t - lagBehind);

           #pragma GCC unroll 4
            for (int p = numRegisters - 1; p >= 1; --p)
                carry[p] = step (p, carry[p - 1]);

            carry[0] = step (0, input);

            write (left, right, t - (numRegisters - 1), _mm256_castpd256_pd128 (carry[numRegisters - 1]));
            write (left, right, t - (numBack - 1) - lagBehind, _mm256_extractf128_pd (carry[numBack - 1], 1));
        }

        for (; t < steps; ++t)
            edgeStep (t, left, right, numSamples);
    }
};

template <int numRegisters>
ZELVAR_AVX2_FUNCTION void runWideGroup (BiquadFilter* const* sections, int count, float* left, float* right, int numSamples) noexcept
{
    WideGroup<numRegisters> group;
    group.load (sections, count);
    group.run (left, right, numSamples);
    group.store (sections);
}

ZELVAR_AVX2_FUNCTION void runSectionsWide (BiquadFilter* const* sections, int count, float* left, float* right, int numSamples) noexcept
{
    // Groups of at most six, as even as they come, so no group is left with one or two sections.
    constexpr int groupSize = 6;
    const auto numGroups = (count + groupSize - 1) / groupSize;

    for (int group = 0, first = 0; group < numGroups; ++group)
    {
        const auto size = (count - first) / (numGroups - group) + ((count - first) % (numGroups - group) != 0 ? 1 : 0);
        const auto start = first;
        first += size;

        // Fewer than four sections gain nothing from a second half.
        if (size < 4)
            runSections (sections + start, size, left, right, numSamples);
        else if (size == 4)
            runWideGroup<2> (sections + start, size, left, right, numSamples);
        else
            runWideGroup<3> (sections + start, size, left, right, numSamples);
    }
}

#endif
#else
void runSections (BiquadFilter* const* sections, int count, float* left, float* right, int numSamples) noexcept
{
    for (int k = 0; k < count; ++k)
    {
        float* channels[] = { left, right };
        sections[k]->process (channels, 2, numSamples);
    }
}
#endif

/** A section that passes its input ends with the signal at its place as both histories. */
void settlePassThrough (BiquadFilter& section, const double* last, const double* beforeLast, int numSamples) noexcept
{
    for (int c = 0; c < 2; ++c)
        section.settleAsPassThrough (c, last[c], beforeLast[c], numSamples);
}
} // namespace

bool SectionCascade::usesWideLanes() const noexcept
{
   #if ZELVAR_CASCADE_AVX2
    return lanes == Lanes::widest && CpuFeatures::hasAvx2();
   #else
    return false;
   #endif
}

void SectionCascade::process (float* left, float* right, int numSamples) noexcept
{
    const auto count = numSections;
    numSections = 0;

    if (count <= 0 || numSamples <= 0)
        return;

    // A section that would split this block into parts is run through its own template.
    for (int k = 0; k < count; ++k)
    {
        if (sections[k]->getPreparedBlockSize() < numSamples)
        {
            for (int j = 0; j < count; ++j)
            {
                float* channels[] = { left, right };
                sections[j]->process (channels, 2, numSamples);
            }

            return;
        }
    }

    // Sections that pass their input are left out of the arithmetic; their histories are the
    // signal at their place, which is what the next filtering section reads (or the output).
    BiquadFilter* filtering[maxSections];
    int numFiltering = 0;
    bool passes[maxSections];

    for (int k = 0; k < count; ++k)
    {
        passes[k] = sections[k]->passesStereoThrough();

        if (! passes[k])
            filtering[numFiltering++] = sections[k];
    }

    // The input's last two samples, for sections that pass it before any filtering one.
    const auto lastIndex = numSamples - 1;
    const auto beforeLastIndex = std::max (0, numSamples - 2);
    const double inputLast[] { left[lastIndex], right[lastIndex] };
    const double inputBeforeLast[] { left[beforeLastIndex], right[beforeLastIndex] };

   #if ZELVAR_CASCADE_AVX2
    if (usesWideLanes())
        runSectionsWide (filtering, numFiltering, left, right, numSamples);
    else
   #endif
        runSections (filtering, numFiltering, left, right, numSamples);

    if (numFiltering < count)
    {
        const double outputLast[] { left[lastIndex], right[lastIndex] };
        const double outputBeforeLast[] { left[beforeLastIndex], right[beforeLastIndex] };
        int seenFiltering = 0;

        for (int k = 0; k < count; ++k)
        {
            if (! passes[k])
            {
                ++seenFiltering;
                continue;
            }

            if (seenFiltering == 0)
            {
                settlePassThrough (*sections[k], inputLast, inputBeforeLast, numSamples);
            }
            else if (seenFiltering == numFiltering)
            {
                settlePassThrough (*sections[k], outputLast, outputBeforeLast, numSamples);
            }
            else
            {
                // The next filtering section's input history is the signal here.
                const auto& next = *filtering[seenFiltering];
                const double last[] { next.xState[0][0], next.xState[1][0] };
                const double beforeLast[] { next.xState[0][1], next.xState[1][1] };
                settlePassThrough (*sections[k], last, beforeLast, numSamples);
            }
        }
    }

    // Cleared only now: the histories above are the signal as it was.
    for (int k = 0; k < numFiltering; ++k)
    {
        filtering[k]->sanitiseState (0);
        filtering[k]->sanitiseState (1);
    }
}
