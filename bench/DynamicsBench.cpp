#include "bench/BenchSupport.h"
#include "bench/PlainBiquadLoop.h"
#include "dsp/band/BandConfiguration.h"
#include "dsp/band/FilterBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

// Dynamic bands, timed through FilterBank and as a plain direct-form loop over as many biquad
// sections as the bands run (every dynamic filter and its detector). The signal is noise around
// the threshold, so every gain moves and every update redesigns its filter: the worst case.
// "realtime" is seconds of 48 kHz audio per second of processing; 100 / realtime is the share of
// one core in percent.

namespace
{
constexpr double dynamicsRate = 48000.0;
constexpr int dynamicsBlock = 512;

struct DynamicBand
{
    int mode = FilterMode::peak;
    float frequency = 1000.0f;
    float gain = -12.0f;
    float windowWidth = 5.0f;
    float ratio = 4.0f;
};

std::unique_ptr<FilterBank> makeDynamicBank (const DynamicBand& band)
{
    BandSettings settings;
    settings.frequency = band.frequency;
    settings.gain = band.gain;
    settings.inKey = { true, false, true, false, true, true, false, true, false, true, false, true };
    settings.windowWidth = band.windowWidth;
    settings.q = 50.0f;
    settings.filterMode = band.mode;
    settings.order = 2;

    auto bank = std::make_unique<FilterBank>();
    configureBand (settings, baseNoteGrid(), *bank);
    bank->setThreshold (-30.0f);
    bank->setRatio (band.ratio);
    bank->setAttack (5.0f);
    bank->setRelease (50.0f);
    bank->setDynamic (true);
    bank->prepare ({ dynamicsRate, (juce::uint32) dynamicsBlock, 2 });

    // The graph is open: every ring is being written.
    (void) bank->readSnapshot (-1, 0.0f);

    for (int n = 0; n < FilterBank::numGridNotes; ++n)
        (void) bank->readSnapshot (n, 0.0f);

    return bank;
}

/** The sections a settled dynamic bank runs per stereo frame: each dynamic filter and its detector. */
std::vector<BiquadFilter::Coefficients> dynamicSections (const FilterBank& bank)
{
    std::vector<BiquadFilter::Coefficients> sections;

    if (FilterMode::isHarmonic (bank.getFilterMode()))
    {
        for (int n = 0; n < FilterBank::numGridNotes; ++n)
        {
            const auto& filter = bank.getNoteDynamicPeak (n);

            if (filter.isEnabled() && bank.isNoteInProcessedRange (n))
            {
                sections.push_back (filter.getCoefficients());
                sections.push_back (bank.getNoteDetector (n).getCoefficients());
            }
        }
    }
    else
    {
        const auto mode = bank.getFilterMode();
        const auto& filter = mode == FilterMode::peak ? bank.getDynamicPeakSection()
                           : (mode <= FilterMode::magicLowShelf ? bank.getShelfMembers (false, true)[0] : bank.getShelfMembers (true, true)[0]);
        sections.push_back (filter.getCoefficients());
        sections.push_back (bank.getDetectorSection().getCoefficients());
    }

    return sections;
}

void runDynamicBanks (benchmark::State& state, const std::vector<DynamicBand>& bands)
{
    std::vector<std::unique_ptr<FilterBank>> banks;

    for (const auto& band : bands)
        banks.push_back (makeDynamicBank (band));

    StereoNoiseBlock<dynamicsBlock> block (1, 0.1f);
    StereoNoiseBlock<dynamicsBlock> sidechainNoise (2, 0.1f);
    juce::AudioBuffer<float> sidechain (sidechainNoise.pointers.data(), 2, dynamicsBlock);
    std::size_t sections = 0;

    for (int i = 0; i < 20; ++i)
        for (auto& bank : banks)
        {
            bank->setSidechainBuffer (&sidechain);
            bank->process (block.pointers.data(), 2, dynamicsBlock);
        }

    for (auto& bank : banks)
        sections += dynamicSections (*bank).size();

    for (auto _ : state)
    {
        for (auto& bank : banks)
        {
            bank->setSidechainBuffer (&sidechain);
            bank->process (block.pointers.data(), 2, dynamicsBlock);
        }

        // Drain the rings as the graph would, off the timed path's thread in real use.
        state.PauseTiming();

        for (auto& bank : banks)
            for (int n = -1; n < FilterBank::numGridNotes; ++n)
                (void) bank->readSnapshot (n, 1000.0f);

        state.ResumeTiming();
        benchmark::DoNotOptimize (block.data[0][0]);
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = (double) sections;
    state.counters["realtime"] = benchmark::Counter ((double) dynamicsBlock / dynamicsRate, benchmark::Counter::kIsIterationInvariantRate);
}

void runDynamicPlainLoop (benchmark::State& state, const std::vector<DynamicBand>& bands)
{
    std::vector<BiquadFilter::Coefficients> sections;
    StereoNoiseBlock<dynamicsBlock> block (1, 0.1f);

    for (const auto& band : bands)
    {
        auto bank = makeDynamicBank (band);

        for (int i = 0; i < 20; ++i)
            bank->process (block.pointers.data(), 2, dynamicsBlock);

        const auto active = dynamicSections (*bank);
        sections.insert (sections.end(), active.begin(), active.end());
    }

    PlainBiquadLoop loop (std::move (sections));

    for (auto _ : state)
    {
        loop.process (block.pointers.data(), dynamicsBlock);

        benchmark::DoNotOptimize (block.data[0][0]);
        benchmark::ClobberMemory();
    }

    state.counters["sections"] = (double) loop.getNumSections();
}

void registerDynamicCase (const std::string& name, std::vector<DynamicBand> bands)
{
    registerBankAndPlainLoop (name, std::move (bands), runDynamicBanks, runDynamicPlainLoop);
}

[[maybe_unused]] const bool dynamicCasesRegistered = []
{
    const DynamicBand peak { FilterMode::peak, 1000.0f, -12.0f, 5.0f };
    const DynamicBand shelf { FilterMode::magicLowShelf, 300.0f, -12.0f, 5.0f };
    const DynamicBand harmonic { FilterMode::harmonicPeakPlusMinus, 440.0f, -12.0f, 5.0f };

    registerDynamicCase ("Dynamic/Peak", { peak });
    registerDynamicCase ("Dynamic/MagicLowShelf", { shelf });
    registerDynamicCase ("Dynamic/HarmonicPeakPlusMinus/5oct", { harmonic });
    registerDynamicCase ("Dynamic/SixHarmonicPeakPlusMinus/5oct", std::vector<DynamicBand> (6, harmonic));

    // Ratio 1 holds every gain still: the same work without a single redesign.
    auto steady = harmonic;
    steady.ratio = 1.0f;
    registerDynamicCase ("Dynamic/HarmonicPeakPlusMinus/5oct/SteadyGains", { steady });
    return true;
}();
} // namespace
