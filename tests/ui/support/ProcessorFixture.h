#pragma once

#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>

#include <thread>

namespace ZelvarTest
{
/** A real processor for widget tests: its parameter manager carries every parameter with its
    actual ranges and texts.
*/
struct ProcessorFixture : public ::testing::Test
{
    ZelvarEQAudioProcessor processor;
    ParameterManager& manager = processor.getParameterManager();

    /** Sets a parameter from a thread of its own, as a host's automation does. */
    void setFromAnotherThread (const juce::String& parameterId, float plainValue)
    {
        std::thread host ([&] { manager.setParameterValue (parameterId, plainValue, true); });
        host.join();
    }
};
} // namespace ZelvarTest
