#pragma once

#include "dsp/filters/BiquadFilter.h"

#include <array>
#include <vector>

/** The reference every filter benchmark is compared with: a plain direct-form loop over the same
    sections, each channel in turn, in double precision.
*/
class PlainBiquadLoop
{
public:
    explicit PlainBiquadLoop (std::vector<BiquadFilter::Coefficients> sectionsToRun)
        : sections (std::move (sectionsToRun)),
          states (sections.size() * 2, std::array<double, 4> {})
    {
    }

    /** Runs every section over the two channels, in place. */
    void process (float* const* channels, int numSamples)
    {
        for (size_t s = 0; s < sections.size(); ++s)
        {
            const auto& c = sections[s];

            for (size_t channel = 0; channel < 2; ++channel)
            {
                auto& [x1, x2, y1, y2] = states[s * 2 + channel];
                auto* data = channels[channel];

                for (int i = 0; i < numSamples; ++i)
                {
                    const auto x = (double) data[i];
                    const auto y = c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2;
                    x2 = x1;
                    x1 = x;
                    y2 = y1;
                    y1 = y;
                    data[i] = (float) y;
                }
            }
        }
    }

    size_t getNumSections() const noexcept { return sections.size(); }

private:
    std::vector<BiquadFilter::Coefficients> sections;
    std::vector<std::array<double, 4>> states;
};
