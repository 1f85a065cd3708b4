#pragma once

#include "processor/PluginProcessor.h"
#include "tests/ui/support/ComponentTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace ZelvarTest
{
/** The preferences file every processor of this test run reads; deleting it before a processor
    is made gives that processor no stored preferences.
*/
inline juce::File preferencesFile()
{
    return ZelvarEQAudioProcessor::getAppDataFolder().getChildFile ("settings.pref");
}

/** Sets a parameter from a thread of its own, as host automation does, and waits for it. */
inline void setParameterFromOtherThread (ParameterManager& manager, const juce::String& id, float plainValue)
{
    std::thread automation ([&] { manager.setParameterValue (id, plainValue, true); });
    automation.join();
}

/** The plain value of one of a band's parameters. */
inline float bandValue (ZelvarEQAudioProcessor& processor, int band, ParameterSpec BandParameterSet::* member)
{
    return processor.getParameterManager().getParameterValue ((processor.bandParameters[static_cast<size_t> (band)].get()->*member).id);
}

inline void setBandValue (ZelvarEQAudioProcessor& processor, int band, ParameterSpec BandParameterSet::* member, float value)
{
    processor.getParameterManager().setParameterValue ((processor.bandParameters[static_cast<size_t> (band)].get()->*member).id, value, true);
}

/** Lets the desktop's component animator finish whatever it is running. */
inline void finishAnimations (int timeoutMs = 2000)
{
    pumpUntil ([] { return ! juce::Desktop::getInstance().getAnimator().isAnimating(); }, timeoutMs);
}
} // namespace ZelvarTest
