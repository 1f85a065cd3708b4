#pragma once

#include "dsp/filters/BiquadFilter.h"

/** Runs a series of settled stereo sections over a block as a wavefront: at each step section k
    works on sample n - k while section k - 1 works on sample n - k + 1, so the sections' feedback
    chains run side by side instead of one after the other.

    Every section does the same arithmetic in the same order as when each is processed over the
    whole block in turn, including the rounding of its output to single precision before the
    next section reads it, so the output and the states it leaves are bit-identical to that.

    Only for sections whose block template would call the filter directly: enabled, fully wet,
    with no ramp moving. The caller checks that with BiquadFilter::isSteady().
*/
class SectionCascade
{
public:
    /** The most sections one call takes. */
    static constexpr int maxSections = 256;

    /** The register width the sections run in: the widest this machine has, or two lanes
        (both channels of one section) everywhere, which gives the same output. */
    enum class Lanes
    {
        widest,
        twoLanes
    };

    explicit SectionCascade (Lanes lanesToUse = Lanes::widest) noexcept : lanes (lanesToUse) {}

    void clear() noexcept                { numSections = 0; }
    bool isEmpty() const noexcept        { return numSections == 0; }
    int size() const noexcept            { return numSections; }

    /** False when full; the caller then processes what it has and starts again. */
    bool add (BiquadFilter& section) noexcept
    {
        if (numSections >= maxSections)
            return false;

        sections[numSections++] = &section;
        return true;
    }

    /** Runs the sections in their order, in place on both channels, then clears the list. */
    void process (float* left, float* right, int numSamples) noexcept;

    /** True when this cascade runs the four-lane version (two sections per register). */
    bool usesWideLanes() const noexcept;

private:
    Lanes lanes = Lanes::widest;
    BiquadFilter* sections[maxSections] {};
    int numSections = 0;
};
