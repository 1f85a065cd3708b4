#include "dsp/band/FilterBank.h"

// The per-block checks that let the chain run a band's settled sections in one cascade with the
// other bands', or leave a band at rest alone. What the checks find is kept until a setter, a
// new preparation or a block the bank runs itself may have changed it, so a band whose settings
// stand still costs two flag tests a block instead of a scan of its 137 notes.

bool FilterBank::blockFitsSteadyPath (int numChannels, int numSamples) const noexcept
{
    return numChannels == 2 && numSamples > 0 && numSamples <= getPreparedBlockSize()
           && numSamples <= asideBuffer.getNumSamples();
}

bool FilterBank::addSteadyCut (HighOrderFilter& cut) noexcept
{
    if (cut.isIdle())
        return true;

    if (! cut.isSteady())
        return false;

    for (auto& stage : cut.stages)
    {
        if (stage.isIdle())
            continue;

        if (! stage.isSteady())
            return false;

        plan.sections[(size_t) plan.numSections++] = &stage;
    }

    return true;
}

void FilterBank::updatePlan() noexcept
{
    // The lists are only read up to their counts, so only the counts and flags start afresh.
    plan.valid = plan.built = plan.inSeries = plan.atRest = false;
    plan.numSections = plan.numShelves = 0;

    // Only what the static branch runs on the stereo pair, with nothing fading, can go in series.
    if (! isSteady() || stereoMode != StereoMode::stereo || (dynamic && mode >= FilterMode::lowShelf)
        || ! soloLow.isIdle() || ! soloHigh.isIdle())
        return;

    const auto highest = FilterLimits::getHighestFrequency (sampleRate);

    for (size_t n = 0; n < (size_t) numGridNotes && numPendingNotes > 0; ++n)
    {
        if (! notePending[n])
            continue;

        auto& notePeak = notePeaks[n];

        if (notePeak.isIdle())
        {
            clearNotePending (n);
            continue;
        }

        // A note outside the processed range never runs, so it has no work to do until a new
        // frequency or sample rate brings it back in range (which marks it again).
        if (! isNoteRun (n, highest))
        {
            clearNotePending (n);
            continue;
        }

        if (! notePeak.isSteady())
            return;

        plan.sections[(size_t) plan.numSections++] = &notePeak;
    }

    if (! addSteadyCut (highCut) || ! addSteadyCut (lowCut))
        return;

    if (! peak.isIdle())
    {
        if (! peak.isSteady())
            return;

        plan.sections[(size_t) plan.numSections++] = &peak;
    }

    for (auto* pair : { &highShelves, &lowShelves })
    {
        for (auto& shelf : *pair)
        {
            if (shelf.isIdle())
                continue;

            if (! shelf.isSteady())
                return;

            plan.shelves[(size_t) plan.numShelves++] = &shelf;
        }
    }

    plan.built = true;
    checkPlan();
}

void FilterBank::checkPlan() noexcept
{
    plan.valid = plan.inSeries = plan.atRest = false;

    // A shelf works on the mid or the side: it never goes in series with the others, but one
    // that passes its input leaves the band at rest.
    for (int k = 0; k < plan.numShelves; ++k)
        if (! plan.shelves[(size_t) k]->isIdentity())
            return;

    // A flat section whose history still settles may come to pass its input in a later block:
    // such a plan holds for this block only.
    auto settled = true;
    auto allPass = true;

    for (int k = 0; k < plan.numSections; ++k)
    {
        const auto& section = *plan.sections[(size_t) k];
        settled = settled && ! (section.isIdentity() && ! section.passesStereoThrough());
        allPass = allPass && section.isIdentity();
    }

    for (int k = 0; k < plan.numShelves; ++k)
        settled = settled && plan.shelves[(size_t) k]->passesMonoThrough();

    plan.inSeries = plan.numShelves == 0;
    plan.atRest = settled && allPass;
    plan.valid = settled && (plan.atRest || plan.inSeries);
}

const FilterBank::SteadyPlan& FilterBank::getPlan() noexcept
{
    if (! plan.valid)
    {
        if (plan.built)
            checkPlan();
        else
            updatePlan();
    }

    return plan;
}

bool FilterBank::isAtRest (int numChannels, int numSamples) noexcept
{
    return blockFitsSteadyPath (numChannels, numSamples) && getPlan().atRest;
}

void FilterBank::passAtRest (float* const* channels, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    const auto lastIndex = numSamples - 1;
    const auto beforeLastIndex = std::max (0, numSamples - 2);
    const float lastSamples[] { channels[0][lastIndex], channels[1][lastIndex] };
    const float beforeLastSamples[] { channels[0][beforeLastIndex], channels[1][beforeLastIndex] };
    const double last[] { lastSamples[0], lastSamples[1] };
    const double beforeLast[] { beforeLastSamples[0], beforeLastSamples[1] };

    for (int k = 0; k < plan.numSections; ++k)
        for (int c = 0; c < 2; ++c)
            plan.sections[(size_t) k]->settleAsPassThrough (c, last[c], beforeLast[c], numSamples);

    if (plan.numShelves > 0)
    {
        // Member 0 sees the mid, member 1 the side, worked out as the encoding would.
        const float mid[] { (lastSamples[0] + lastSamples[1]) * 0.5f, (beforeLastSamples[0] + beforeLastSamples[1]) * 0.5f };
        const float side[] { (lastSamples[0] - lastSamples[1]) * 0.5f, (beforeLastSamples[0] - beforeLastSamples[1]) * 0.5f };

        for (int k = 0; k < plan.numShelves; ++k)
        {
            auto& shelf = *plan.shelves[(size_t) k];
            const auto* signal = (&shelf == &lowShelves[1] || &shelf == &highShelves[1]) ? side : mid;
            shelf.settleAsPassThrough (0, signal[0], signal[1], numSamples);
        }
    }

    advanceSidechain (numSamples);
}

int FilterBank::countSteadySections (int numChannels, int numSamples) noexcept
{
    if (! blockFitsSteadyPath (numChannels, numSamples))
        return -1;

    const auto& current = getPlan();
    return current.inSeries ? current.numSections : -1;
}

void FilterBank::appendSteadySections (SectionCascade& cascade, int numSamples) noexcept
{
    for (int k = 0; k < plan.numSections; ++k)
        cascade.add (*plan.sections[(size_t) k]);

    advanceSidechain (numSamples);
}
