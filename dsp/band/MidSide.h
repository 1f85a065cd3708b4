#pragma once

/** The mid/side pair of a stereo pair, in place: mid = (l + r) / 2 and side = (l - r) / 2, and
    back: l = mid + side, r = mid - side. */
inline void encodeMidSide (float* left, float* right, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto l = left[i], r = right[i];
        left[i] = (l + r) * 0.5f;
        right[i] = (l - r) * 0.5f;
    }
}

inline void decodeMidSide (float* mid, float* side, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
    {
        const auto m = mid[i], s = side[i];
        mid[i] = m + s;
        side[i] = m - s;
    }
}
