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

/** Up to 2 x numRegisters sections in four-lane registers, each section skew steps behind the one
    before it: section k works on sample t - k x skew at step t. Register p holds section p of the
    front half in its lower two lanes (left, right) and section numRegisters + p of the back half
    in its upper two; a back half with fewer sections leaves the last registers' upper lanes
    unused.

    The signal goes through a scratch of units of four floats, in place: unit u holds sample u at
    the front half's place (lanes 0, 1) and sample u - numRegisters x skew at the back half's
    (lanes 2, 3), so each register reads one unit, works on it and writes it back, and the next
    register reads it skew steps later. A register's input was written that many steps before, so
    no register waits for another within a step; the only short loops are the sections' own
    feedback. At every step the last front section's output is handed to the back half's first in
    the unit it reads skew steps later, together with the input sample the front half reads there.

    Near the block's ends a section works on padding; its state is set back to where it was before
    its first sample and taken at its last, so what it does outside the block never shows. */
template <int numRegisters, int numBack>
class SkewedGroup
{
public:
    static constexpr int skew = 4;
    static constexpr int numSections = numRegisters + numBack;

    /** The units before sample 0 that the later front registers read while the pipeline fills. */
    static constexpr int unitsBefore = (numRegisters - 1) * skew;

    /** The units a stretch of numSamples needs, from the first padding unit on. */
    static constexpr int unitsFor (int numSamples) noexcept { return unitsBefore + numSamples + (numSections + 1) * skew; }

    ZELVAR_AVX2_FUNCTION void run (BiquadFilter* const* sectionsToRun, float* left, float* right, int numSamples, float* scratch) noexcept
    {
        sections = sectionsToRun;
        units = scratch + 4 * unitsBefore;
        load();
        fillHead (left, right, numSamples);

        // The steps at which something other than the plain step happens, in order.
        struct Event
        {
            int step;
            int section;   // -1: the input runs out
            bool first;
        };

        Event events[(size_t) (2 * numSections + 1)];
        int numEvents = 0;

        for (int k = 1; k < numSections; ++k)
            events[numEvents++] = { k * skew, k, true };

        for (int k = 0; k < numSections; ++k)
            events[numEvents++] = { numSamples + k * skew, k, false };

        const auto inputEnd = std::max (0, numSamples - skew);
        events[numEvents++] = { inputEnd, -1, false };

        for (int i = 1; i < numEvents; ++i)
            for (int j = i; j > 0 && events[j - 1].step > events[j].step; --j)
                std::swap (events[j - 1], events[j]);

        int t = 0;

        for (int i = 0; i < numEvents; ++i)
        {
            const auto& event = events[i];

            if (event.step > t)
            {
                if (event.step <= inputEnd)
                    runSteps<true> (t, event.step, left, right);
                else
                    runSteps<false> (t, event.step, left, right);

                t = event.step;
            }

            if (event.section >= 0)
            {
                if (event.first)
                    restore (event.section);
                else
                    capture (event.section);
            }
        }

        writeOutput (left, right, numSamples);
    }

private:
    /** Keeps a converted input as it is: left to itself, the compiler would rather convert it
        again wherever it is read than hold it, and the conversions are the scarcest operation
        of the loop. */
    ZELVAR_AVX2_FUNCTION static void keepInRegister (__m256d& value) noexcept
    {
       #if defined (__GNUC__)
        asm ("" : "+x" (value));
       #endif
    }

    static constexpr int laneMask (bool back) noexcept { return back ? 0xc : 0x3; }

    ZELVAR_AVX2_FUNCTION static __m256d lanesOf (const BiquadFilter& front, const BiquadFilter* back, double BiquadFilter::*coefficient) noexcept
    {
        const auto f = front.*coefficient;
        const auto b = back != nullptr ? back->*coefficient : 0.0;
        return _mm256_setr_pd (f, f, b, b);
    }

    ZELVAR_AVX2_FUNCTION static __m256d stateOf (const double (&f)[2][2], const double (*b)[2][2], int index) noexcept
    {
        return _mm256_setr_pd (f[0][index], f[1][index], b != nullptr ? (*b)[0][index] : 0.0, b != nullptr ? (*b)[1][index] : 0.0);
    }

    ZELVAR_AVX2_FUNCTION void load() noexcept
    {
        for (int p = 0; p < numRegisters; ++p)
        {
            const auto& front = *sections[p];
            const BiquadFilter* back = p < numBack ? sections[numRegisters + p] : nullptr;

            b0[p] = lanesOf (front, back, &BiquadFilter::b0);
            b1[p] = lanesOf (front, back, &BiquadFilter::b1);
            b2[p] = lanesOf (front, back, &BiquadFilter::b2);
            a1[p] = lanesOf (front, back, &BiquadFilter::a1);
            a2[p] = lanesOf (front, back, &BiquadFilter::a2);
            start[0][p] = x1[p] = stateOf (front.xState, back != nullptr ? &back->xState : nullptr, 0);
            start[1][p] = x2[p] = stateOf (front.xState, back != nullptr ? &back->xState : nullptr, 1);
            start[2][p] = y1[p] = stateOf (front.yState, back != nullptr ? &back->yState : nullptr, 0);
            start[3][p] = y2[p] = stateOf (front.yState, back != nullptr ? &back->yState : nullptr, 1);
        }
    }

    /** The padding before sample 0 and the units the front half reads before the first hand-on. */
    ZELVAR_AVX2_FUNCTION void fillHead (const float* left, const float* right, int numSamples) noexcept
    {
        for (int u = -unitsBefore; u < skew; ++u)
        {
            const auto sample = u >= 0 && u < numSamples;
            _mm_store_ps (units + 4 * u, _mm_setr_ps (sample ? left[u] : 0.0f, sample ? right[u] : 0.0f, 0.0f, 0.0f));
        }
    }

    /** Section k's state as it was before its first sample. */
    ZELVAR_AVX2_FUNCTION void restore (int k) noexcept
    {
        const auto back = k >= numRegisters;
        const auto p = back ? k - numRegisters : k;
        __m256d* states[] { x1, x2, y1, y2 };

        for (int j = 0; j < 4; ++j)
            states[j][p] = back ? _mm256_blend_pd (states[j][p], start[j][p], laneMask (true))
                                : _mm256_blend_pd (states[j][p], start[j][p], laneMask (false));
    }

    /** Section k's state after its last sample, back into the section. */
    ZELVAR_AVX2_FUNCTION void capture (int k) const noexcept
    {
        const auto back = k >= numRegisters;
        const auto p = back ? k - numRegisters : k;
        const auto half = back ? 2 : 0;
        auto& s = *sections[k];
        alignas (32) double lanes[4][4];
        _mm256_store_pd (lanes[0], x1[p]);
        _mm256_store_pd (lanes[1], x2[p]);
        _mm256_store_pd (lanes[2], y1[p]);
        _mm256_store_pd (lanes[3], y2[p]);

        for (int c = 0; c < 2; ++c)
        {
            s.xState[c][0] = lanes[0][half + c];
            s.xState[c][1] = lanes[1][half + c];
            s.yState[c][0] = lanes[2][half + c];
            s.yState[c][1] = lanes[3][half + c];
        }
    }

    /** Steps from to to; withInput: the front half's input sample skew steps ahead is in the block. */
    template <bool withInput>
    ZELVAR_AVX2_FUNCTION void runSteps (int from, int to, const float* left, const float* right) noexcept
    {
        // In locals for the loop, so that the states stay in registers.
        __m256d s1[(size_t) numRegisters], s2[(size_t) numRegisters], r1[(size_t) numRegisters], r2[(size_t) numRegisters];

        for (int p = 0; p < numRegisters; ++p)
        {
            s1[p] = x1[p];
            s2[p] = x2[p];
            r1[p] = y1[p];
            r2[p] = y2[p];
        }

        auto* const scratch = units;

        for (int t = from; t < to; ++t)
        {
            auto* const here = scratch + 4 * t;

           #pragma GCC unroll 4
            for (int p = 0; p < numRegisters; ++p)
            {
                auto* unit = here - 4 * p * skew;
                auto x = _mm256_cvtps_pd (_mm_load_ps (unit));
                keepInRegister (x);
                __m256d y;
                BiquadStep::output (b0[p], b1[p], b2[p], a1[p], a2[p], x, s1[p], s2[p], r1[p], r2[p], y);
                BiquadStep::advance (x, y, s1[p], s2[p], r1[p], r2[p]);
                const auto rounded = _mm256_cvtpd_ps (y);

                // A register without a back section leaves the upper lanes to the one before it.
                if (p < numBack)
                    _mm_store_ps (unit, rounded);
                else
                    _mm_storel_pi (reinterpret_cast<__m64*> (unit), rounded);

                if (p == numRegisters - 1)
                {
                    const auto next = t + skew;
                    const auto input = withInput ? _mm_insert_ps (_mm_load_ss (left + next), _mm_load_ss (right + next), 0x10) : _mm_setzero_ps();
                    _mm_store_ps (here + 4 * skew, _mm_movelh_ps (input, rounded));
                }
            }
        }

        for (int p = 0; p < numRegisters; ++p)
        {
            x1[p] = s1[p];
            x2[p] = s2[p];
            y1[p] = r1[p];
            y2[p] = r2[p];
        }
    }

    /** The last section's output of sample s is in the upper lanes of unit s + numRegisters x skew. */
    ZELVAR_AVX2_FUNCTION void writeOutput (float* left, float* right, int numSamples) const noexcept
    {
        const auto* out = units + 4 * numRegisters * skew;
        int i = 0;

        for (; i + 4 <= numSamples; i += 4)
        {
            const auto* u = out + 4 * i;
            const auto first = _mm_unpackhi_ps (_mm_load_ps (u), _mm_load_ps (u + 4));
            const auto second = _mm_unpackhi_ps (_mm_load_ps (u + 8), _mm_load_ps (u + 12));
            _mm_storeu_ps (left + i, _mm_movelh_ps (first, second));
            _mm_storeu_ps (right + i, _mm_movehl_ps (second, first));
        }

        for (; i < numSamples; ++i)
        {
            left[i] = out[4 * i + 2];
            right[i] = out[4 * i + 3];
        }
    }

    BiquadFilter* const* sections = nullptr;
    float* units = nullptr;
    __m256d b0[(size_t) numRegisters], b1[(size_t) numRegisters], b2[(size_t) numRegisters];
    __m256d a1[(size_t) numRegisters], a2[(size_t) numRegisters];
    __m256d x1[(size_t) numRegisters], x2[(size_t) numRegisters], y1[(size_t) numRegisters], y2[(size_t) numRegisters];
    __m256d start[4][(size_t) numRegisters];
};

/** The longest stretch a four-lane group takes at once, and the scratch it runs in. */
constexpr int wideStretchLength = 512;
constexpr int wideScratchUnits = SkewedGroup<3, 3>::unitsFor (wideStretchLength);

/** Shorter blocks run in two-lane groups: filling and emptying the four-lane pipeline would
    cost more than it saves. */
constexpr int shortestWideBlock = 24;

template <int numRegisters, int numBack>
ZELVAR_AVX2_FUNCTION void runSkewedGroup (BiquadFilter* const* sections, float* left, float* right, int numSamples, float* scratch) noexcept
{
    static_assert (SkewedGroup<numRegisters, numBack>::unitsFor (wideStretchLength) <= wideScratchUnits);

    for (int first = 0; first < numSamples; first += wideStretchLength)
    {
        SkewedGroup<numRegisters, numBack> group;
        group.run (sections, left + first, right + first, std::min (wideStretchLength, numSamples - first), scratch);
    }
}

ZELVAR_AVX2_FUNCTION void runSectionsWide (BiquadFilter* const* sections, int count, float* left, float* right, int numSamples) noexcept
{
    if (numSamples < shortestWideBlock)
    {
        runSections (sections, count, left, right, numSamples);
        return;
    }

    alignas (32) float scratch[4 * wideScratchUnits];

    // Groups of at most six, as even as they come, so no group is left with one or two sections.
    constexpr int groupSize = 6;
    const auto numGroups = (count + groupSize - 1) / groupSize;

    for (int group = 0, first = 0; group < numGroups; ++group)
    {
        const auto size = (count - first) / (numGroups - group) + ((count - first) % (numGroups - group) != 0 ? 1 : 0);
        const auto start = first;
        first += size;

        // Fewer than four sections gain nothing from a second half.
        switch (size)
        {
            case 4:  runSkewedGroup<2, 2> (sections + start, left, right, numSamples, scratch); break;
            case 5:  runSkewedGroup<3, 2> (sections + start, left, right, numSamples, scratch); break;
            case 6:  runSkewedGroup<3, 3> (sections + start, left, right, numSamples, scratch); break;
            default: runSections (sections + start, size, left, right, numSamples); break;
        }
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
