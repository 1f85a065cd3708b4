#include "dsp/filters/HighOrderFilter.h"

#include "tests/dsp/FilterTestSupport.h"

#include <gtest/gtest.h>

using namespace FilterTestSupport;

namespace
{
void prepareCascade (HighOrderFilter& filter, int type, double hz, int order, double rate, int channels = 1)
{
    filter.type = type;
    filter.frequency = hz;
    filter.order = order;
    filter.prepare (makeSpec (rate, 512, channels));
}

double cascadeMagnitude (const HighOrderFilter& filter, double hz, double rate)
{
    double magnitude = 1.0;

    for (auto& stage : filter.stages)
    {
        if (stage.isEnabled())
        {
            const auto c = stage.getCoefficients();
            magnitude *= digitalMagnitude (c.b0, c.b1, c.b2, c.a1, c.a2, hz, rate);
        }
    }

    return magnitude;
}

struct LayoutCase
{
    int type, order;
    std::vector<int> stageTypes;
};
} // namespace

TEST (HighOrderFilterLayout, OrderDecidesTheSectionsAndTheirTypes)
{
    using B = BiquadFilter;
    const std::vector<LayoutCase> cases {
        { HighOrderFilter::lowPass, 1, { B::matchedLowPass1 } },
        { HighOrderFilter::highPass, 1, { B::highPass1 } },
        { HighOrderFilter::highPass, 2, { B::highPass2 } },
        { HighOrderFilter::lowPass, 7, { B::matchedLowPass2, B::matchedLowPass2, B::matchedLowPass2, B::matchedLowPass1 } },
        { HighOrderFilter::highPass, 9, { B::highPass2, B::highPass2, B::highPass2, B::highPass2, B::highPass1 } },
        { HighOrderFilter::lowPass, 12, { B::matchedLowPass2, B::matchedLowPass2, B::matchedLowPass2, B::matchedLowPass2, B::matchedLowPass2, B::matchedLowPass2 } },
    };

    for (const auto& [type, order, stageTypes] : cases)
    {
        HighOrderFilter filter;
        prepareCascade (filter, type, 1000.0, order, 48000.0);

        for (size_t i = 0; i < 6; ++i)
        {
            EXPECT_EQ (filter.stages[i].isEnabled(), i < stageTypes.size()) << type << " order " << order << " stage " << i;

            if (i < stageTypes.size())
            {
                EXPECT_EQ (filter.stages[i].type, stageTypes[i]) << type << " order " << order << " stage " << i;
            }
        }
    }
}

TEST (HighOrderFilterResponse, TheUserQRaisesOrLowersTheCornerByItsRatioToButterworth)
{
    // At the corner a Butterworth cascade is 3.01 dB down; the user's Q scales the most resonant
    // section alone, and that section's gain at the corner is its Q, so the corner moves by
    // 20 log10 (Q / 0.7071) dB whatever the order. A first-order section has no Q to scale.
    for (auto type : { HighOrderFilter::highPass, HighOrderFilter::lowPass })
    {
        for (int order = 1; order <= 12; ++order)
        {
            for (auto userQ : { 0.7071f, 1.4142f, 0.3f })
            {
                HighOrderFilter filter;
                prepareCascade (filter, type, 500.0, order, 48000.0);
                filter.setQ (userQ);

                const auto shift = order == 1 ? 0.0 : toDecibels ((double) userQ / 0.7071067811865475);
                const auto tolerance = type == HighOrderFilter::highPass ? 1.0e-6 : 0.02;
                EXPECT_NEAR (toDecibels (cascadeMagnitude (filter, 500.0, 48000.0)), -3.0103 + shift, tolerance)
                    << (type == HighOrderFilter::highPass ? "high" : "low") << " pass, order " << order << ", Q " << userQ;
            }
        }
    }
}

TEST (HighOrderFilterResponse, HighPassFollowsTheButterworthLawAtEveryOrder)
{
    for (auto [fc, rate] : { std::pair { 100.0, 48000.0 }, std::pair { 20.0, 192000.0 }, std::pair { 3000.0, 44100.0 } })
    {
        for (int order = 1; order <= 12; ++order)
        {
            HighOrderFilter filter;
            prepareCascade (filter, HighOrderFilter::highPass, fc, order, rate);
            filter.setQ ((float) HighOrderFilter::butterworthQ);

            for (auto hz : { fc / 2.0, fc, fc * 2.0 })
            {
                const auto ratio = warpedFrequency (hz, fc, rate);
                const auto expected = -10.0 * std::log10 (1.0 + std::pow (1.0 / ratio, 2.0 * order));
                EXPECT_NEAR (toDecibels (cascadeMagnitude (filter, hz, rate)), expected, 1.0e-4)
                    << "order " << order << " at " << hz << " Hz, " << rate;
            }
        }
    }
}

TEST (HighOrderFilterResponse, LowPassFollowsTheButterworthLawAtEveryOrder)
{
    for (int order = 1; order <= 12; ++order)
    {
        HighOrderFilter filter;
        prepareCascade (filter, HighOrderFilter::lowPass, 1000.0, order, 48000.0);
        filter.setQ ((float) HighOrderFilter::butterworthQ);

        for (auto hz : { 250.0, 500.0, 1000.0, 2000.0 })
        {
            const auto expected = -10.0 * std::log10 (1.0 + std::pow (hz / 1000.0, 2.0 * order));
            EXPECT_NEAR (toDecibels (cascadeMagnitude (filter, hz, 48000.0)), expected, 0.05) << "order " << order << " at " << hz;
        }
    }
}

TEST (HighOrderFilterResponse, ReferencePoints)
{
    HighOrderFilter fourth;
    prepareCascade (fourth, HighOrderFilter::highPass, 100.0, 4, 48000.0);
    EXPECT_NEAR (toDecibels (cascadeMagnitude (fourth, 100.0, 48000.0)), -3.01, 0.01);
    EXPECT_NEAR (toDecibels (cascadeMagnitude (fourth, 50.0, 48000.0)), -24.10, 0.01);

    // Designed in double, an order-12 low cut keeps its corner at high rates.
    HighOrderFilter twelfth;
    prepareCascade (twelfth, HighOrderFilter::highPass, 20.0, 12, 192000.0);
    EXPECT_NEAR (toDecibels (cascadeMagnitude (twelfth, 20.0, 192000.0)), -3.01, 0.01);
}

TEST (HighOrderFilterResponse, ProcessedSineAgreesWithTheDrawnMagnitude)
{
    struct Case { int type; double fc; int order; double probe; };

    for (auto [type, fc, order, probe] : { Case { HighOrderFilter::highPass, 200.0, 8, 150.0 },
                                           Case { HighOrderFilter::highPass, 60.0, 3, 90.0 },
                                           Case { HighOrderFilter::lowPass, 2000.0, 5, 2500.0 },
                                           Case { HighOrderFilter::lowPass, 5000.0, 12, 4000.0 } })
    {
        HighOrderFilter filter;
        prepareCascade (filter, type, fc, order, 48000.0, 2);

        const auto drawn = toDecibels (filter.getMagnitudeForFrequency ((float) probe));
        const auto measured = toDecibels (measureGain (filter, probe, 48000.0, 2));
        EXPECT_NEAR (measured, drawn, 0.1) << type << " order " << order;
    }
}

TEST (HighOrderFilterOrder, RaisingTheOrderFadesTheNewSectionInAndKeepsTheOthersState)
{
    HighOrderFilter filter;
    prepareCascade (filter, HighOrderFilter::highPass, 300.0, 4, 48000.0);

    std::vector<float> block (512);

    for (size_t i = 0; i < block.size(); ++i)
        block[i] = (float) std::sin (0.05 * (double) i);

    float* channels[] = { block.data() };
    filter.process (channels, 1, 512);
    filter.process (channels, 1, 512);
    filter.process (channels, 1, 512);

    ASSERT_TRUE (filter.stages[2].isFadedOut());
    const auto stateBefore = filter.stages[0].yState[0][0];

    filter.setOrder (6);

    EXPECT_TRUE (filter.stages[2].isEnabled());
    EXPECT_TRUE (filter.stages[2].isRamping());
    EXPECT_EQ (filter.stages[2].getWetLevelDecibels(), -100.0f);
    EXPECT_EQ (filter.stages[0].yState[0][0], stateBefore);
    EXPECT_NEAR (filter.stages[0].q, 1.0 / (2.0 * std::sin (pi / 12.0)) * 0.7071 / 0.7071067811865475, 1.0e-12);

    filter.process (channels, 1, 512);
    EXPECT_GT (filter.stages[2].getWetLevelDecibels(), -100.0f);
    EXPECT_LT (filter.stages[2].getWetLevelDecibels(), 0.0f);
}

TEST (HighOrderFilterOrder, OrdersOutsideOneToTwelveAreHandledSafely)
{
    HighOrderFilter filter;
    prepareCascade (filter, HighOrderFilter::lowPass, 1000.0, 4, 48000.0);

    filter.setOrder (40);
    EXPECT_EQ (filter.order, 12);
    EXPECT_EQ (filter.getNumActiveStages(), 6);

    filter.setOrder (0);

    for (auto& stage : filter.stages)
        EXPECT_FALSE (stage.isEnabled());

    std::vector<float> block (2048, 0.3f);
    float* channels[] = { block.data() };
    filter.process (channels, 1, 2048);
    filter.process (channels, 1, 2048);
    std::fill (block.begin(), block.end(), 0.3f);
    filter.process (channels, 1, 2048);
    EXPECT_EQ (block.back(), 0.3f);
}

TEST (HighOrderFilterSetters, SameValueDoesNotRedesign)
{
    HighOrderFilter filter;
    filter.q = (double) 0.7071f;
    prepareCascade (filter, HighOrderFilter::highPass, 1000.0, 2, 48000.0);

    filter.stages[0].b0 = 42.0;
    filter.setFrequency (1000.0f);
    filter.setQ (0.7071f);
    filter.setGainDecibels (0.0f);
    EXPECT_EQ (filter.stages[0].b0, 42.0);

    filter.setFrequency (1200.0f);
    EXPECT_NE (filter.stages[0].b0, 42.0);
    EXPECT_EQ (filter.stages[0].frequency, (double) 1200.0f);
}
