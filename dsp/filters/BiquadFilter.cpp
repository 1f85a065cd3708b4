/*
 * Designs biquad coefficients for several filter types from a frequency, a Q and a gain, and runs
 * the section over mono or stereo float blocks with all arithmetic and history in double
 * precision. updateCoefficients() first refreshes the cached frequency terms and gain term, then
 * calls design(), and commits the five coefficients only when every one of them is finite; the
 * identity flag is then set when the section passes its input unchanged. The setters skip values
 * that are nearly unchanged and call redesign(), and holdDesigns() can defer a design until it is
 * released. The block paths let an identity section with settled history pass its input through,
 * and otherwise filter the block and then clean up the state. processEffectBlended() mixes
 * filtered and dry signal, first at moving and then at settled wet gains.
 */
#include "dsp/filters/BiquadFilter.h"

#include "dsp/band/FilterTypes.h"
#include "dsp/filters/BiquadStep.h"

#include <complex>

// The two-lane loop is written with the compilers' vector operators, as the other lane widths are.
#if defined (__GNUC__) && defined (__SSE2__)
 #include <emmintrin.h>
 // Selects the two-lane SSE2 loop in processStereo; without SSE2 the two channels run as separate
 // scalar chains in one loop.
 #define ZELVAR_BIQUAD_SSE2 1
#else
 #define ZELVAR_BIQUAD_SSE2 0
#endif

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

/** Below this the difference between a section's input and output history is inaudible, so an
    identity section may stop computing without a step in its output. */
constexpr double settledHistory = 1.0e-9;

/** State this small only costs time (subnormal arithmetic) and is cleared. */
constexpr double negligibleState = 1.0e-30;

// Rounding can leave a value that should be 0 slightly negative, and std::sqrt of that would give
// NaN; here it gives 0.
double nonNegativeRoot (double value) noexcept
{
    return std::sqrt (std::max (0.0, value));
}

// design() returns this result, so non-finite coefficients never replace the ones in use.
bool allFinite (const BiquadFilter::Coefficients& c) noexcept
{
    return std::isfinite (c.b0) && std::isfinite (c.b1) && std::isfinite (c.b2)
           && std::isfinite (c.a1) && std::isfinite (c.a2);
}

// K is tan(pi f / rate). A boost scales the numerator's K/Q term by V, and a cut scales the
// denominator's term by 1/V, so a cut is the exact inverse of a boost of the same size. At 0 dB, V
// is 1, the numerator equals the denominator, and the section is the identity.
void designPeak (double K, double Q, double decibels, double V, BiquadFilter::Coefficients& c) noexcept
{
    const auto K2 = K * K;
    double D;

    if (decibels >= 0.0)
    {
        D = 1.0 + K / Q + K2;
        c.b0 = (1.0 + V * K / Q + K2) / D;
        c.b2 = (1.0 - V * K / Q + K2) / D;
        c.a2 = (1.0 - K / Q + K2) / D;
    }
    else
    {
        D = 1.0 + K / (V * Q) + K2;
        c.b0 = (1.0 + K / Q + K2) / D;
        c.b2 = (1.0 - K / Q + K2) / D;
        c.a2 = (1.0 - K / (V * Q) + K2) / D;
    }

    c.b1 = 2.0 * (K2 - 1.0) / D;
    c.a1 = c.b1;
}

// The poles are exponentials of the analog poles with zeta = 1/(2Qp); a cut narrows Q by V, and a
// zeta above 1 gives real poles (cosh). The numerator is found from squared-magnitude terms B0, B1
// and B2 whose roots give b0, b1 and b2.
void designMatchedPeak (double w0, double phi1, double Q, double V, BiquadFilter::Coefficients& c) noexcept
{
    const auto Qp = V <= 1.0 ? Q * V : Q;
    const auto zeta = 1.0 / (2.0 * Qp);

    c.a2 = std::exp (-2.0 * zeta * w0);
    c.a1 = zeta <= 1.0 ? -2.0 * std::exp (-zeta * w0) * std::cos (w0 * std::sqrt (1.0 - zeta * zeta))
                       : -2.0 * std::exp (-zeta * w0) * std::cosh (w0 * std::sqrt (zeta * zeta - 1.0));

    // phi1 is sin^2(w0/2), so phi0 is cos^2(w0/2) and phi2 equals sin^2(w0).
    const auto phi0 = 1.0 - phi1;
    const auto phi2 = 4.0 * phi0 * phi1;

    const auto A0 = std::pow (1.0 + c.a1 + c.a2, 2.0);
    const auto A1 = std::pow (1.0 - c.a1 + c.a2, 2.0);
    const auto A2 = -4.0 * c.a2;

    const auto V2 = V * V;
    const auto R1 = (A0 * phi0 + A1 * phi1 + A2 * phi2) * V2;
    const auto R2 = (A1 - A0 + 4.0 * (phi0 - phi1) * A2) * V2;

    const auto B0 = A0;
    const auto B2 = (R1 - R2 * phi1 - B0) / (4.0 * phi1 * phi1);
    const auto B1 = R2 + B0 + 4.0 * (phi1 - phi0) * B2;

    const auto W = (nonNegativeRoot (B0) + nonNegativeRoot (B1)) / 2.0;
    c.b0 = (W + nonNegativeRoot (W * W + B2)) / 2.0;
    c.b1 = (nonNegativeRoot (B0) - nonNegativeRoot (B1)) / 2.0;
    c.b2 = -B2 / (4.0 * c.b0);
}

// A one-pole lowpass. Hn is the analog prototype's magnitude 1/sqrt(1 + (w/w0)^2) at Nyquist (w =
// pi). The coefficients make (b0 + b1)/(1 + a1) = 1 at DC and (b0 - b1)/(1 - a1) = Hn at Nyquist.
// p is kept at sqrt(0.5) or above.
void designMatchedLowPass1 (double w0, BiquadFilter::Coefficients& c) noexcept
{
    const auto Hn = 2.0 / std::sqrt (std::pow (2.0 * pi / w0, 2.0) + 4.0);
    const auto p = std::max (std::sqrt (Hn), std::sqrt (0.5));
    const auto p2 = p * p;
    const auto alpha = std::tan (w0 * std::sqrt (1.0 - p2) / (2.0 * p))
                       * nonNegativeRoot ((p2 - Hn * Hn) * (1.0 - p2)) / (1.0 - p2);

    c.b0 = (alpha + Hn) / (alpha + 1.0);
    c.b1 = (alpha - Hn) / (alpha + 1.0);
    c.b2 = 0.0;
    c.a1 = (alpha - 1.0) / (alpha + 1.0);
    c.a2 = 0.0;
}

// Q >= 0.5 gives complex poles (cosine form), and lower Q gives two real poles with r =
// sqrt(zeta^2 - 1). Either way a2 = exp(-2 zeta w0). The numerator is fitted to the prototype
// magnitude at DC, pi/3 and 2pi/3; b0 + b1 + b2 = B0 = |1 + a1 + a2| gives unity gain at DC.
void designMatchedLowPass2 (double w0, double Q, BiquadFilter::Coefficients& c) noexcept
{
    const auto zeta = 1.0 / (2.0 * Q);

    if (Q >= 0.5)
    {
        c.a1 = -2.0 * std::exp (-zeta * w0) * std::cos (w0 * std::sqrt (1.0 - zeta * zeta));
    }
    else
    {
        const auto r = std::sqrt (zeta * zeta - 1.0);
        c.a1 = -(std::exp (-(zeta - r) * w0) + std::exp (-(zeta + r) * w0));
    }

    c.a2 = std::exp (-w0 / Q);

    auto prototype = [w0, Q] (double w)
    {
        return std::abs (w0 * w0 / std::complex<double> (w0 * w0 - w * w, w * w0 / Q));
    };

    const auto a1 = c.a1, a2 = c.a2;
    const auto B0 = std::abs (1.0 + a1 + a2);
    const auto B1 = prototype (pi / 3.0) * nonNegativeRoot (1.0 + a1 - a2 + a1 * a1 + a1 * a2 + a2 * a2);
    const auto B2 = prototype (2.0 * pi / 3.0) * nonNegativeRoot (1.0 - a1 - a2 + a1 * a1 - a1 * a2 + a2 * a2);

    c.b1 = (B0 - nonNegativeRoot (B0 * B0 - 2.0 * B1 * B1 + 2.0 * B2 * B2)) / 2.0;
    c.b2 = (3.0 * (B0 - c.b1) - nonNegativeRoot (12.0 * B1 * B1 - 3.0 * B0 * B0 - 6.0 * B0 * c.b1 - 3.0 * c.b1 * c.b1)) / 6.0;
    c.b0 = B0 - c.b1 - c.b2;
}

// alpha grows with sinh(ln 2 / (2Q)), and A is the square root of the linear gain. At 0 dB, A is
// 1, b0 becomes 1, b1 equals a1 and b2 equals a2, so the shelf is the identity.
void designShelf (bool isLow, double sinW0, double cosW0, double Q, double A, BiquadFilter::Coefficients& c) noexcept
{
    const auto alpha = sinW0 * std::sinh ((double) std::log (2.0f) / (2.0 * Q));
    const auto s = 2.0 * std::sqrt (A) * alpha;

    if (isLow)
    {
        const auto a0 = (A + 1.0) + (A - 1.0) * cosW0 + s;
        c.b0 = A * ((A + 1.0) - (A - 1.0) * cosW0 + s) / a0;
        c.b1 = 2.0 * A * ((A - 1.0) - (A + 1.0) * cosW0) / a0;
        c.b2 = A * ((A + 1.0) - (A - 1.0) * cosW0 - s) / a0;
        c.a1 = -2.0 * ((A - 1.0) + (A + 1.0) * cosW0) / a0;
        c.a2 = ((A + 1.0) + (A - 1.0) * cosW0 - s) / a0;
    }
    else
    {
        const auto a0 = (A + 1.0) - (A - 1.0) * cosW0 + s;
        c.b0 = A * ((A + 1.0) + (A - 1.0) * cosW0 + s) / a0;
        c.b1 = -2.0 * A * ((A - 1.0) + (A + 1.0) * cosW0) / a0;
        c.b2 = A * ((A + 1.0) + (A - 1.0) * cosW0 - s) / a0;
        c.a1 = 2.0 * ((A - 1.0) - (A + 1.0) * cosW0) / a0;
        c.a2 = ((A + 1.0) - (A - 1.0) * cosW0 - s) / a0;
    }
}
} // namespace

// Cached per (hz, rate). A change to either re-clamps the design frequency, recomputes w0 and
// invalidates every derived term. Then only the terms that this type reads are computed, once. A
// gain sweep at a fixed frequency thus computes tan only on its first step.
void BiquadFilter::FrequencyTerms::update (int filterType, double hz, double rate) noexcept
{
    if (! (hz == forHz && rate == forRate))
    {
        forHz = hz;
        forRate = rate;
        designHz = FilterLimits::clampDesignFrequency (hz, rate);
        w0 = 2.0 * pi * designHz / rate;
        hasTangent = hasSineAndCosine = hasHalfSine = false;
    }

    const auto f = designHz;

    switch (filterType)
    {
        case peak:
            if (! hasTangent)
            {
                // Uses the clamped design frequency, not the raw hz.
                K = std::tan (pi * f / rate);
                hasTangent = true;
            }

            break;

        case matchedPeak:
            if (! hasHalfSine)
            {
                sinHalfSquared = std::pow (std::sin (w0 / 2.0), 2.0);
                hasHalfSine = true;
            }

            break;

        case highPass1:
        case highPass2:
        case bandPassBw:
        case lowShelf:
        case highShelf:
            if (! hasSineAndCosine)
            {
                sinW0 = std::sin (w0);
                cosW0 = std::cos (w0);
                hasSineAndCosine = true;
            }

            break;

        default:
            break;
    }
}

// Cached per (decibels, type). Peak uses amplitude (+6 dB gives about 1.995), and the shelves use
// its square root (+6 dB gives about 1.413). matchedPeak at or below -100 dB gives exactly 0, and
// other types give 1.
void BiquadFilter::GainTerm::update (int filterType, double decibels) noexcept
{
    if (decibels == forDecibels && filterType == forType)
        return;

    forDecibels = decibels;
    forType = filterType;

    switch (filterType)
    {
        case peak:          value = std::pow (10.0, decibels / 20.0); break;
        case matchedPeak:   value = decibels > -100.0 ? std::pow (10.0, 0.05 * decibels) : 0.0; break;
        case lowShelf:
        case highShelf:     value = std::pow (10.0, decibels / 40.0); break;
        default:            value = 1.0; break;
    }
}

// A non-finite or non-positive Q becomes 1e-3. G is the cached decibel value and picks the boost
// or cut branch of designPeak. An unknown type or non-finite coefficients return false, so the
// caller keeps its old coefficients.
bool BiquadFilter::design (int filterType, const FrequencyTerms& terms, const GainTerm& gainTerm, double quality, double rate,
                           Coefficients& c)
{
    const auto Q = std::isfinite (quality) && quality > 0.0 ? quality : 1.0e-3;
    const auto G = gainTerm.forDecibels;
    const auto gainFactor = gainTerm.value;
    const auto w0 = terms.w0;
    const auto K = terms.K;

    switch (filterType)
    {
        case highPass1:
        {
            // b1 = -b0 puts a zero at DC. At Nyquist, (b0 - b1)/(1 - a1) = (1 + x)/(1 + x) = 1, so
            // the highest frequencies pass at unity.
            const auto x = terms.cosW0 / (1.0 + terms.sinW0);
            c.b0 = (1.0 + x) * 0.5;
            c.b1 = -c.b0;
            c.b2 = 0.0;
            c.a1 = -x;
            c.a2 = 0.0;
            break;
        }

        case highPass2:
        {
            // The numerator is proportional to (1, -2, 1), a double zero at DC, and a2 = 2 beta =
            // (1 - k)/(1 + k).
            const auto k = terms.sinW0 * (0.5 / Q);
            const auto beta = 0.5 * (1.0 - k) / (1.0 + k);
            const auto gamma = 0.5 + beta;
            c.b1 = -gamma * (1.0 + terms.cosW0);
            c.b0 = -c.b1 * 0.5;
            c.b2 = c.b0;
            c.a1 = -2.0 * gamma * terms.cosW0;
            c.a2 = 2.0 * beta;
            break;
        }

        case peak:              designPeak (K, Q, G, gainFactor, c); break;
        case matchedPeak:       designMatchedPeak (w0, terms.sinHalfSquared, Q, gainFactor, c); break;
        case matchedLowPass1:   designMatchedLowPass1 (w0, c); break;
        case matchedLowPass2:   designMatchedLowPass2 (w0, Q, c); break;

        case bandPassBw:
        {
            // Here the quality field is a bandwidth in Hz, kept inside the band like a frequency.
            const auto bandwidth = FilterLimits::clampDesignFrequency (quality, rate);
            // b1 = 0 and b2 = -b0 put zeros at both DC and Nyquist. The bandwidth sets t, and the
            // centre sets a1 through cosW0.
            const auto t = std::tan (pi * bandwidth / rate);
            const auto cot = 1.0 / t;
            c.b0 = 1.0 / (1.0 + cot);
            c.b1 = 0.0;
            c.b2 = -c.b0;
            c.a1 = -2.0 * cot * terms.cosW0 / (1.0 + cot);
            c.a2 = (cot - 1.0) / (cot + 1.0);
            break;
        }

        case lowShelf:          designShelf (true, terms.sinW0, terms.cosW0, Q, gainFactor, c); break;
        case highShelf:         designShelf (false, terms.sinW0, terms.cosW0, Q, gainFactor, c); break;

        default:
            return false;
    }

    return allFinite (c);
}

// Nothing is designed until a positive finite rate has been set, and designPending stays untouched
// until then. A non-finite gain is designed as 0 dB. designCount counts failed attempts too.
void BiquadFilter::updateCoefficients()
{
    if (! (filterSampleRate > 0.0) || ! std::isfinite (filterSampleRate))
        return;

    designPending = false;

    // A dynamic section is redesigned for every gain step at a fixed frequency: its
    // frequency-dependent terms are worked out once per frequency and rate.
    frequencyTerms.update (type, frequency, filterSampleRate);
    gainTerm.update (type, std::isfinite (gainDb) ? gainDb : 0.0);
    ++designCount;

    Coefficients designed;

    // On failure the previous coefficients and the identity flag stay in force.
    if (! design (type, frequencyTerms, gainTerm, q, filterSampleRate, designed))
        return;

    b0 = designed.b0;
    b1 = designed.b1;
    b2 = designed.b2;
    a1 = designed.a1;
    a2 = designed.a2;
    // The numerator equals the denominator exactly, so the transfer function is 1; a 0 dB peak or
    // shelf ends here.
    identity = b0 == 1.0 && b1 == a1 && b2 == a2;
}

// Changes within approximatelyEqual tolerance cause no redesign; setType compares exactly.
void BiquadFilter::setGainDecibels (float decibels)
{
    const auto value = (double) decibels;

    if (juce::approximatelyEqual (value, gainDb))
        return;

    gainDb = value;
    redesign();
}

void BiquadFilter::setQ (double newQ)
{
    if (juce::approximatelyEqual (newQ, q))
        return;

    q = newQ;
    redesign();
}

void BiquadFilter::setFrequency (double hz)
{
    if (juce::approximatelyEqual (hz, frequency))
        return;

    frequency = hz;
    redesign();
}

void BiquadFilter::setType (int newType)
{
    if (newType == type)
        return;

    type = newType;
    redesign();
}

// Releasing the hold runs one design if one was marked pending meanwhile.
void BiquadFilter::holdDesigns (bool shouldHold)
{
    designsHeld = shouldHold;

    if (! shouldHold && designPending)
        updateCoefficients();
}

void BiquadFilter::clearState() noexcept
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 2; ++i)
            xState[c][i] = yState[c][i] = 0.0;
}

// The rate is set before designing, because updateCoefficients does nothing without it; the
// history is cleared afterwards.
void BiquadFilter::prepareEffect (const juce::dsp::ProcessSpec& spec)
{
    filterSampleRate = spec.sampleRate;
    updateCoefficients();
    clearState();
}

// Any non-finite entry restarts the channel from silence. Otherwise, values below 1e-30 are
// flushed to 0 so that later samples avoid subnormal arithmetic.
void BiquadFilter::sanitiseState (int channel) noexcept
{
    auto& x = xState[channel];
    auto& y = yState[channel];

    if (! (std::isfinite (x[0]) && std::isfinite (x[1]) && std::isfinite (y[0]) && std::isfinite (y[1])))
    {
        x[0] = x[1] = y[0] = y[1] = 0.0;
        return;
    }

    for (auto* value : { &x[0], &x[1], &y[0], &y[1] })
        if (std::abs (*value) < negligibleState)
            *value = 0.0;
}

// Fills the history as an identity section would have, with x equal to y equal to the input; index
// 0 is the newest sample. historySettled therefore stays true, and a later real design starts from
// consistent history. A one-sample block shifts the older sample back first.
void BiquadFilter::passThrough (const float* data, int channel, int numSamples) noexcept
{
    auto& x = xState[channel];
    auto& y = yState[channel];

    if (numSamples >= 2)
    {
        x[0] = y[0] = (double) data[numSamples - 1];
        x[1] = y[1] = (double) data[numSamples - 2];
    }
    else if (numSamples == 1)
    {
        x[1] = x[0];
        y[1] = y[0];
        x[0] = y[0] = (double) data[0];
    }
}

// The moving blend asks the run for each sample's wet gain and sets dry = 1 - wet; the settled
// blend reuses one pair computed before the loop.
template <BiquadFilter::Blend blend>
inline void BiquadFilter::nextGains (WetGainRun& run, float settledDry, float& wet, float& dry) noexcept
{
    if constexpr (blend == Blend::moving)
    {
        wet = run.nextMovingWet();
        dry = 1.0f - wet;
    }
    else
    {
        wet = run.settledWet;
        dry = settledDry;
    }
}

// Coefficients and history are held in locals for the loop and written back after it. The run is
// copied in and out, so a settled segment that follows continues where the moving one stopped. A
// null run is passed only with Blend::none.
template <BiquadFilter::Blend blend>
void BiquadFilter::processMono (float* data, int numSamples, WetGainRun* run) noexcept
{
    const auto c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    auto x1 = xState[0][0], x2 = xState[0][1], y1 = yState[0][0], y2 = yState[0][1];
    auto gains = run != nullptr ? *run : WetGainRun {};
    const auto settledDry = 1.0f - gains.settledWet;

    for (int i = 0; i < numSamples; ++i)
    {
        const auto in = data[i];
        const auto x = (double) in;
        double y;
        BiquadStep::output (c0, c1, c2, d1, d2, x, x1, x2, y1, y2, y);
        BiquadStep::advance (x, y, x1, x2, y1, y2);

        if constexpr (blend == Blend::none)
        {
            data[i] = (float) y;
        }
        else
        {
            float wet, dry;
            nextGains<blend> (gains, settledDry, wet, dry);
            data[i] = (float) y * wet + in * dry;
        }
    }

    xState[0][0] = x1;
    xState[0][1] = x2;
    yState[0][0] = y1;
    yState[0][1] = y2;

    if (run != nullptr)
        *run = gains;
}

template <BiquadFilter::Blend blend>
void BiquadFilter::processStereo (float* left, float* right, int numSamples, WetGainRun* run) noexcept
{
    auto gains = run != nullptr ? *run : WetGainRun {};
    const auto settledDry = 1.0f - gains.settledWet;

   #if ZELVAR_BIQUAD_SSE2
    // Both channels in the two lanes of one register: the same operations in the same order as
    // the mono loop, so each channel's result is identical to filtering it alone.
    const auto c0 = _mm_set1_pd (b0), c1 = _mm_set1_pd (b1), c2 = _mm_set1_pd (b2);
    const auto d1 = _mm_set1_pd (a1), d2 = _mm_set1_pd (a2);
    // _mm_set_pd takes (high, low): channel 0 goes in the low lane and channel 1 in the high lane,
    // matching the stores at the end.
    auto x1 = _mm_set_pd (xState[1][0], xState[0][0]);
    auto x2 = _mm_set_pd (xState[1][1], xState[0][1]);
    auto y1 = _mm_set_pd (yState[1][0], yState[0][0]);
    auto y2 = _mm_set_pd (yState[1][1], yState[0][1]);

    for (int i = 0; i < numSamples; ++i)
    {
        if constexpr (blend != Blend::none)
        {
            // The pair's inputs, outputs and blend in the low lanes of single-precision registers:
            // per lane the same conversions, products and sum as the template's blend.
            const auto in = _mm_unpacklo_ps (_mm_load_ss (left + i), _mm_load_ss (right + i));
            // The low two floats of in are left then right, widened to the same lane order as the
            // history.
            const auto x = _mm_cvtps_pd (in);
            __m128d y;
            BiquadStep::output (c0, c1, c2, d1, d2, x, x1, x2, y1, y2, y);
            BiquadStep::advance (x, y, x1, x2, y1, y2);

            float wet, dry;
            nextGains<blend> (gains, settledDry, wet, dry);
            // The right result sits in lane 1, and the shuffle moves it to lane 0 for
            // _mm_store_ss.
            const auto out = _mm_add_ps (_mm_mul_ps (_mm_cvtpd_ps (y), _mm_set1_ps (wet)), _mm_mul_ps (in, _mm_set1_ps (dry)));
            _mm_store_ss (left + i, out);
            _mm_store_ss (right + i, _mm_shuffle_ps (out, out, 1));
        }
        else
        {
            const auto x = _mm_set_pd ((double) right[i], (double) left[i]);
            __m128d y;
            BiquadStep::output (c0, c1, c2, d1, d2, x, x1, x2, y1, y2, y);
            BiquadStep::advance (x, y, x1, x2, y1, y2);

            left[i] = (float) _mm_cvtsd_f64 (y);
            right[i] = (float) _mm_cvtsd_f64 (_mm_unpackhi_pd (y, y));
        }
    }

    // storel and storeh split each register back into the channel 0 and channel 1 history.
    _mm_storel_pd (&xState[0][0], x1);
    _mm_storeh_pd (&xState[1][0], x1);
    _mm_storel_pd (&xState[0][1], x2);
    _mm_storeh_pd (&xState[1][1], x2);
    _mm_storel_pd (&yState[0][0], y1);
    _mm_storeh_pd (&yState[1][0], y1);
    _mm_storel_pd (&yState[0][1], y2);
    _mm_storeh_pd (&yState[1][1], y2);
   #else
    const auto c0 = b0, c1 = b1, c2 = b2, d1 = a1, d2 = a2;
    auto lx1 = xState[0][0], lx2 = xState[0][1], ly1 = yState[0][0], ly2 = yState[0][1];
    auto rx1 = xState[1][0], rx2 = xState[1][1], ry1 = yState[1][0], ry2 = yState[1][1];

    for (int i = 0; i < numSamples; ++i)
    {
        const auto leftIn = left[i], rightIn = right[i];
        const auto lx = (double) leftIn;
        const auto rx = (double) rightIn;
        double ly, ry;
        BiquadStep::output (c0, c1, c2, d1, d2, lx, lx1, lx2, ly1, ly2, ly);
        BiquadStep::output (c0, c1, c2, d1, d2, rx, rx1, rx2, ry1, ry2, ry);
        BiquadStep::advance (lx, ly, lx1, lx2, ly1, ly2);
        BiquadStep::advance (rx, ry, rx1, rx2, ry1, ry2);

        if constexpr (blend == Blend::none)
        {
            left[i] = (float) ly;
            right[i] = (float) ry;
        }
        else
        {
            float wet, dry;
            nextGains<blend> (gains, settledDry, wet, dry);
            left[i] = (float) ly * wet + leftIn * dry;
            right[i] = (float) ry * wet + rightIn * dry;
        }
    }

    xState[0][0] = lx1;
    xState[0][1] = lx2;
    yState[0][0] = ly1;
    yState[0][1] = ly2;
    xState[1][0] = rx1;
    xState[1][1] = rx2;
    yState[1][0] = ry1;
    yState[1][1] = ry2;
   #endif

    if (run != nullptr)
        *run = gains;
}

// Sums both input-to-output history differences. For example, x = {0.5, 0.25} with y = {0.5,
// 0.250000002} gives 2e-9, which is above 1e-9 and so not settled.
bool BiquadFilter::historySettled (int channel) const noexcept
{
    return std::abs (xState[channel][0] - yState[channel][0]) + std::abs (xState[channel][1] - yState[channel][1]) <= settledHistory;
}

// Same history update as passThrough, from given samples; a block shorter than two shifts in one
// sample.
void BiquadFilter::settleAsPassThrough (int channel, double last, double beforeLast, int numSamples) noexcept
{
    auto& x = xState[channel];
    auto& y = yState[channel];

    if (numSamples >= 2)
    {
        x[0] = y[0] = last;
        x[1] = y[1] = beforeLast;
    }
    else
    {
        x[1] = x[0];
        y[1] = y[0];
        x[0] = y[0] = last;
    }
}

bool BiquadFilter::passesStereoThrough() const noexcept
{
    return identity && historySettled (0) && historySettled (1);
}

bool BiquadFilter::passesMonoThrough() const noexcept
{
    return identity && historySettled (0);
}

void BiquadFilter::processEffect (juce::AudioBuffer<float>& buffer)
{
    processSteady (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), buffer.getNumSamples());
}

// At most two channels are filtered, and any further channels are left untouched. The state is
// sanitised once per block rather than per sample.
void BiquadFilter::processSteady (float* const* channels, int numChannelsGiven, int numSamples) noexcept
{
    const auto numChannels = juce::jmin (2, numChannelsGiven);

    if (numChannels <= 0 || numSamples <= 0)
        return;

    auto* left = channels[0];

    if (numChannels == 2)
    {
        auto* right = channels[1];

        if (passesStereoThrough())
        {
            passThrough (left, 0, numSamples);
            passThrough (right, 1, numSamples);
            return;
        }

        processStereo<Blend::none> (left, right, numSamples, nullptr);
        sanitiseState (0);
        sanitiseState (1);
        return;
    }

    if (identity && historySettled (0))
    {
        passThrough (left, 0, numSamples);
        return;
    }

    processMono<Blend::none> (left, numSamples, nullptr);
    sanitiseState (0);
}

bool BiquadFilter::processEffectBlended (float* const* channels, int numChannels, int numSamples, WetGainRun& run) noexcept
{
    // Only where the template's own way would filter every channel it blends; a section passing
    // its input through, an empty block or channels the filter does not run take the template's way.
    if (numSamples <= 0)
        return false;

    // The samples whose gain moves with the ramp, then those at its settled gain.
    const auto moving = juce::jlimit (0, numSamples, run.numMoving);

    // false tells the caller to blend in its own way; a pass-through section never reaches the
    // filtering here.
    if (numChannels == 2 && ! passesStereoThrough())
    {
        processStereo<Blend::moving> (channels[0], channels[1], moving, &run);
        processStereo<Blend::settled> (channels[0] + moving, channels[1] + moving, numSamples - moving, &run);
        sanitiseState (0);
        sanitiseState (1);
        return true;
    }

    if (numChannels == 1 && ! passesMonoThrough())
    {
        processMono<Blend::moving> (channels[0], moving, &run);
        processMono<Blend::settled> (channels[0] + moving, numSamples - moving, &run);
        sanitiseState (0);
        return true;
    }

    return false;
}

float BiquadFilter::processSample (float sample, int channel)
{
    // Only channels 0 and 1 have history; any other channel returns its sample unchanged.
    if (channel < 0 || channel > 1)
        return sample;

    auto& x = xState[channel];
    auto& y = yState[channel];
    const auto in = (double) sample;
    double out;
    BiquadStep::output (b0, b1, b2, a1, a2, in, x[0], x[1], y[0], y[1], out);
    BiquadStep::advance (in, out, x[0], x[1], y[0], y[1]);

    // A non-finite result clears the history, so the next sample starts from silence.
    if (! std::isfinite (out))
        x[0] = x[1] = y[0] = y[1] = 0.0;

    return (float) out;
}

// For matchedLowPass2, matchedLowPass1 and peak, this returns the analog prototype's magnitude at
// the clamped design frequency, not the response of the current coefficients. At hz equal to the
// centre frequency, the peak case gives 1/Vinv, for example about 1.995 for +6 dB; a cut uses the
// reciprocal ratio.
double BiquadFilter::getMagnitudeForFrequency (float hz) const
{
    const auto rate = getSampleRate();
    const auto f = FilterLimits::clampDesignFrequency (frequency, rate);
    const auto w = 2.0 * pi * (double) hz / rate;
    const auto w0 = 2.0 * pi * f / rate;
    const auto Q = q > 0.0 ? q : 1.0e-3;
    using Complex = std::complex<double>;

    switch (type)
    {
        case matchedLowPass2:
            return std::abs (w0 * w0 / Complex (w0 * w0 - w * w, w * w0 / Q));

        case matchedLowPass1:
            return std::abs (1.0 / Complex (1.0, w / w0));

        case peak:
        {
            const auto Vinv = std::pow (10.0, -std::abs (gainDb) / 20.0);
            const Complex wide (w0 * w0 - w * w, w * w0 / (Q * Vinv));
            const Complex narrow (w0 * w0 - w * w, w * w0 / Q);
            return gainDb >= 0.0 ? std::abs (wide / narrow) : std::abs (narrow / wide);
        }

        default:
            break;
    }

    // This path evaluates |H(e^jw)| from the current coefficients, with the rate rounded to float
    // precision first.
    const auto digitalW = 2.0 * pi * (double) hz / (double) (float) rate;
    const auto z1 = std::polar (1.0, -digitalW);
    const auto z2 = std::polar (1.0, -2.0 * digitalW);
    return std::abs (b0 + b1 * z1 + b2 * z2) / std::abs (1.0 + a1 * z1 + a2 * z2);
}
