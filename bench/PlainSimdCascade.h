#pragma once

#include "dsp/filters/BiquadFilter.h"

#include <emmintrin.h>

#include <vector>

/** The second reference of the cascade benchmarks: the plain way to run sections in series with
    SIMD, both channels in the two lanes of one SSE2 register, every section in turn on each
    frame, double precision from the input to the output (no rounding between sections).
*/
class PlainSimdCascade
{
public:
    explicit PlainSimdCascade (const std::vector<BiquadFilter::Coefficients>& sectionsToRun)
    {
        for (const auto& c : sectionsToRun)
            sections.push_back ({ _mm_set1_pd (c.b0), _mm_set1_pd (c.b1), _mm_set1_pd (c.b2), _mm_set1_pd (c.a1), _mm_set1_pd (c.a2),
                                  _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd(), _mm_setzero_pd() });
    }

    /** Runs every section over the two channels, in place. */
    void process (float* left, float* right, int numSamples) noexcept
    {
        auto* first = sections.data();
        auto* end = first + sections.size();

        for (int i = 0; i < numSamples; ++i)
        {
            auto x = _mm_set_pd ((double) right[i], (double) left[i]);

            for (auto* s = first; s != end; ++s)
            {
                const auto y = _mm_sub_pd (_mm_sub_pd (_mm_add_pd (_mm_add_pd (_mm_mul_pd (s->b0, x), _mm_mul_pd (s->b1, s->x1)), _mm_mul_pd (s->b2, s->x2)),
                                                      _mm_mul_pd (s->a1, s->y1)),
                                           _mm_mul_pd (s->a2, s->y2));
                s->x2 = s->x1;
                s->x1 = x;
                s->y2 = s->y1;
                s->y1 = y;
                x = y;
            }

            left[i] = (float) _mm_cvtsd_f64 (x);
            right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (x, x));
        }
    }

    size_t getNumSections() const noexcept { return sections.size(); }

    /** New coefficients for one section; its history stays. */
    void setCoefficients (size_t index, const BiquadFilter::Coefficients& c) noexcept
    {
        auto& s = sections[index];
        s.b0 = _mm_set1_pd (c.b0);
        s.b1 = _mm_set1_pd (c.b1);
        s.b2 = _mm_set1_pd (c.b2);
        s.a1 = _mm_set1_pd (c.a1);
        s.a2 = _mm_set1_pd (c.a2);
    }

private:
    struct Section
    {
        __m128d b0, b1, b2, a1, a2, x1, x2, y1, y2;
    };

    std::vector<Section> sections;
};
