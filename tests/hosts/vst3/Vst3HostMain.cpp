#include "tests/hosts/support/ScratchHome.h"
#include "tests/hosts/vst3/Vst3CostMeasurement.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstring>

int main (int argc, char** argv)
{
    ZelvarHostTest::useScratchHome();

    // "--measure-cost [bundle]" times the processing of the built plug-in (or of another build
    // of it) instead of running the tests.
    if (argc >= 2 && std::strcmp (argv[1], "--measure-cost") == 0)
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        return ZelvarHostTest::measureProcessingCost (juce::File (argc > 2 ? argv[2] : ZELVAR_VST3_BUNDLE));
    }

    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    return RUN_ALL_TESTS();
}
