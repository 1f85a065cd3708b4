#include "bench/BenchSupport.h"
#include "bench/PlainBiquadLoop.h"
#include "dsp/band/BandConfiguration.h"
#include "dsp/band/FilterBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Every band case is timed twice in the same run: through FilterBank, and as a plain direct-form
// loop over as many biquad sections as the band really runs. BenchMain.cpp prints the ratios.

namespace
{
constexpr double benchRate = 48000.0;
constexpr int benchBlock = 512;

struct BandCase
{
    float frequency = 1000.0f;
    float gain = 6.0f;
    std::array<bool, 12> inKey { true, false, true, false, true, true, false, true, false, true, false, true };
    float windowQ = 1.0f;
    float windowWidth = 2.0f;
    float qPercent = 50.0f;
    int mode = FilterMode::peak;
    int order = 2;
    bool power = true;

    void apply (FilterBank& bank, const juce::Array<float>& grid) const
    {
        BandSettings settings;
        settings.frequency = frequency;
        settings.gain = gain;
        settings.inKey = inKey;
        settings.windowQ = windowQ;
        settings.windowWidth = windowWidth;
        settings.q = qPercent;
        settings.filterMode = mode;
        settings.order = order;
        settings.power = power;
        configureBand (settings, grid, bank);
    }
};

std::vector<std::unique_ptr<FilterBank>> makeBanks (const std::vector<BandCase>& bands)
{
    std::vector<std::unique_ptr<FilterBank>> banks;

    for (const auto& band : bands)
    {
        auto bank = std::make_unique<FilterBank>();
        band.apply (*bank, baseNoteGrid());
        bank->prepare ({ benchRate, (juce::uint32) benchBlock, 2 });
        banks.push_back (std::move (bank));
    }

    // Let every fade settle, as in a band that has been running for a while.
    StereoNoiseBlock<benchBlock> block;

    for (int i = 0; i < 20; ++i)
        for (auto& bank : banks)
            bank->process (block.pointers.data(), 2, benchBlock);

    return banks;
}

/** The biquad sections a settled bank really computes (stereo-equivalent: a mid/side shelf pair,
    one member per channel, counts as one). */
std::vector<BiquadFilter::Coefficients> activeSections (const FilterBank& bank)
{
    std::vector<BiquadFilter::Coefficients> sections;

    if (bank.isFadedOut())
        return sections;

    auto add = [&] (const BiquadFilter& f)
    {
        if (! f.isFadedOut() && ! f.isIdentity())
            sections.push_back (f.getCoefficients());
    };

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        if (bank.isNoteInProcessedRange (n))
            add (bank.getNotePeak (n));

    for (auto* cut : { &bank.getLowCut(), &bank.getHighCut() })
        if (! cut->isFadedOut())
            for (auto& stage : cut->stages)
                add (stage);

    add (bank.getPeakSection());
    add (bank.getShelfMembers (false, false)[0]);
    add (bank.getShelfMembers (true, false)[0]);
    return sections;
}

void runBanks (benchmark::State& state, const std::vector<BandCase>& bands)
{
    auto banks = makeBanks (bands);
    StereoNoiseBlock<benchBlock> block;
    std::size_t sections = 0;

    for (auto& bank : banks)
        sections += activeSections (*bank).size();

    for (auto _ : state)
    {
        for (auto& bank : banks)
            bank->process (block.pointers.data(), 2, benchBlock);

        benchmark::DoNotOptimize (block.data[0][0]);
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = (double) sections;
}

/** The reference: each section over the whole block, one channel after the other. */
void runPlainLoop (benchmark::State& state, const std::vector<BandCase>& bands)
{
    std::vector<BiquadFilter::Coefficients> sections;

    for (auto& bank : makeBanks (bands))
    {
        const auto active = activeSections (*bank);
        sections.insert (sections.end(), active.begin(), active.end());
    }

    PlainBiquadLoop loop (std::move (sections));
    StereoNoiseBlock<benchBlock> block;

    for (auto _ : state)
    {
        loop.process (block.pointers.data(), benchBlock);

        benchmark::DoNotOptimize (block.data[0][0]);
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = (double) loop.getNumSections();
}

std::vector<BandCase> single (int mode)
{
    BandCase band;
    band.mode = mode;
    band.frequency = mode == FilterMode::lowCut ? 100.0f : (mode == FilterMode::highCut ? 8000.0f : 1000.0f);
    return { band };
}

std::vector<BandCase> harmonic (int mode, float octaves)
{
    BandCase band;
    band.mode = mode;
    band.frequency = 440.0f;
    band.windowWidth = octaves;
    return { band };
}

std::vector<BandCase> sixDefaultBands (float gain)
{
    std::vector<BandCase> bands;

    for (int b = 0; b < 6; ++b)
    {
        BandCase band;
        band.mode = b == 0 ? FilterMode::magicLowShelf : (b == 5 ? FilterMode::magicHighShelf : FilterMode::harmonicPeak);
        band.frequency = 20.0f * std::pow (1000.0f, (float) (b + 1) / 7.0f);
        band.gain = gain;
        bands.push_back (band);
    }

    return bands;
}

void registerCase (const std::string& name, std::vector<BandCase> bands)
{
    registerBankAndPlainLoop (name, std::move (bands), runBanks, runPlainLoop);
}

[[maybe_unused]] const bool registered = []
{
    const char* modeNames[] { "LowCut", "HighCut", "LowShelf", "MagicLowShelf", "HighShelf", "MagicHighShelf",
                              "Peak", "HarmonicPeak", "HarmonicPeakPlusMinus" };

    for (int mode = 0; mode < FilterMode::numModes; ++mode)
        registerCase (std::string ("Mode/") + modeNames[mode], single (mode));

    registerCase ("LowCutOrder12", [] { auto b = single (FilterMode::lowCut); b[0].order = 12; return b; }());
    registerCase ("HarmonicPeak/2oct", harmonic (FilterMode::harmonicPeak, 2.0f));
    registerCase ("HarmonicPeak/5oct", harmonic (FilterMode::harmonicPeak, 5.0f));
    registerCase ("HarmonicPeakPlusMinus/2oct", harmonic (FilterMode::harmonicPeakPlusMinus, 2.0f));
    registerCase ("HarmonicPeakPlusMinus/5oct", harmonic (FilterMode::harmonicPeakPlusMinus, 5.0f));
    registerCase ("SixBanks/defaults", sixDefaultBands (0.0f));
    registerCase ("SixBanks/defaultsBoosted6dB", sixDefaultBands (6.0f));
    registerCase ("Idle/PowerOff", [] { auto b = single (FilterMode::harmonicPeak); b[0].power = false; return b; }());
    registerCase ("Idle/NoNoteSelected", [] { auto b = harmonic (FilterMode::harmonicPeak, 2.0f); b[0].inKey.fill (false); return b; }());
    return true;
}();
} // namespace
