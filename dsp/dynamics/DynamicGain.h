#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

/** The dynamic gain law of a band or note, in single precision.

    With g the static gain, L the detected level, T the threshold and c = (T - L) x (1 - 1/ratio):
    a cut (g <= 0) starts at the threshold and deepens by (1 - 1/ratio) dB per dB above it, never
    beyond g; a boost (g > 0) starts at the threshold and grows by (1 - 1/ratio) dB per dB below
    it, never beyond g.
*/
struct DynamicGainLaw
{
    static constexpr float silentLevelDecibels = -100.0f;

    static float compute (float staticGainDb, float levelDb, float thresholdDb, float ratio) noexcept
    {
        const auto c = (thresholdDb - levelDb) * (1.0f - 1.0f / ratio);

        if (staticGainDb <= 0.0f)
        {
            if (levelDb < thresholdDb)
                return 0.0f;

            return juce::jmax (staticGainDb, juce::jmin (0.0f, c));
        }

        if (levelDb > thresholdDb)
            return 0.0f;

        return c < 0.0f ? 0.0f : juce::jmin (staticGainDb, c);
    }

    /** 20 log10 (x) for a positive normal float, without a library call: the exponent comes from
        the bits, the mantissa (folded into [0.707, 1.414)) from a short atanh series. Its error
        stays below 1e-5 dB. */
    static float fastDecibels (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));

        auto exponent = (int) ((bits >> 23) & 0xffu) - 127;
        bits = (bits & 0x007fffffu) | 0x3f800000u;

        float mantissa;
        std::memcpy (&mantissa, &bits, sizeof (mantissa));

        if (mantissa > 1.41421356f)
        {
            mantissa *= 0.5f;
            ++exponent;
        }

        const auto t = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto t2 = t * t;
        const auto naturalLog = 2.0f * t * (1.0f + t2 * (1.0f / 3.0f + t2 * (1.0f / 5.0f + t2 * (1.0f / 7.0f))));

        constexpr float decibelsPerNeper = 8.68588963806504f;    // 20 / ln 10
        constexpr float decibelsPerOctave = 6.02059991327962f;   // 20 log10 2
        return naturalLog * decibelsPerNeper + (float) exponent * decibelsPerOctave;
    }

    /** The detected level of a mean absolute detector output: 20 log10 (mean) floored at -100 dB;
        silence and anything non-finite count as -100 dB. */
    static float levelDecibels (float mean) noexcept
    {
        constexpr float silentMean = 1.0e-5f;   // -100 dB

        if (! (mean > silentMean) || ! (mean <= std::numeric_limits<float>::max()))
            return silentLevelDecibels;

        return fastDecibels (mean);
    }
};

/** The gain law with its settings fixed for one block, working on linear detector levels.

    Wherever the result does not depend on the exact level (below the threshold of a cut, above
    the threshold of a boost, or past the point where the gain reaches its limit) it is decided
    by one comparison, so the level's logarithm is only taken inside the range where the gain
    moves.
*/
class BlockGainLaw
{
public:
    BlockGainLaw (float staticGainDb, float thresholdDb, float ratio) noexcept
        : gain (std::isfinite (staticGainDb) ? staticGainDb : 0.0f),
          threshold (thresholdDb),
          ratioValue (ratio),
          slope (1.0f - 1.0f / ratio)
    {
        flat = ! (slope > 0.0f) || gain == 0.0f;

        if (! flat)
        {
            // The gain reaches its limit where |c| = |g|; beyond that only the sign of the level
            // against this point matters.
            thresholdMean = std::pow (10.0f, threshold / 20.0f);
            limitMean = std::pow (10.0f, (threshold - gain / slope) / 20.0f);
            silentTarget = levelTarget (DynamicGainLaw::silentLevelDecibels);
        }
    }

    float operator() (float mean) const noexcept
    {
        if (flat)
            return 0.0f;

        // NaN and infinity fail every comparison below and end up as silence.
        if (gain < 0.0f)
        {
            if (! (mean >= thresholdMean) || ! (mean <= std::numeric_limits<float>::max()))
                return silentTarget;

            if (mean > limitMean)
                return gain;
        }
        else
        {
            if (mean > thresholdMean && mean <= std::numeric_limits<float>::max())
                return 0.0f;

            if (! (mean >= limitMean) || ! (mean <= std::numeric_limits<float>::max()))
                return silentTarget;
        }

        return levelTarget (DynamicGainLaw::levelDecibels (mean));
    }

    /** The settings as the law holds them, for code that works out several laws side by side. */
    bool isFlat() const noexcept                { return flat; }
    float getGain() const noexcept              { return gain; }
    float getThreshold() const noexcept         { return threshold; }
    float getSlope() const noexcept             { return slope; }
    float getThresholdMean() const noexcept     { return thresholdMean; }
    float getLimitMean() const noexcept         { return limitMean; }
    float getSilentTarget() const noexcept      { return silentTarget; }

private:
    float levelTarget (float levelDb) const noexcept
    {
        return DynamicGainLaw::compute (gain, levelDb, threshold, ratioValue);
    }

    float gain, threshold, ratioValue, slope;
    bool flat = true;
    float thresholdMean = 0.0f, limitMean = 0.0f, silentTarget = 0.0f;
};

/** A BlockGainLaw kept from block to block and made anew only when one of its settings changes,
    so a block costs no powers unless the law really moved. */
class CachedGainLaw
{
public:
    const BlockGainLaw& get (float staticGainDb, float thresholdDb, float ratio) noexcept
    {
        if (! valid || ! sameBits (staticGainDb, gain) || ! sameBits (thresholdDb, threshold) || ! sameBits (ratio, ratioValue))
        {
            law = BlockGainLaw (staticGainDb, thresholdDb, ratio);
            gain = staticGainDb;
            threshold = thresholdDb;
            ratioValue = ratio;
            valid = true;
        }

        return law;
    }

private:
    // Bits, not values: a NaN setting matches itself, and -0 and +0 stay apart as they came.
    static bool sameBits (float a, float b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (a)) == 0;
    }

    BlockGainLaw law { 0.0f, 0.0f, 1.0f };
    float gain = 0.0f, threshold = 0.0f, ratioValue = 1.0f;
    bool valid = false;
};
