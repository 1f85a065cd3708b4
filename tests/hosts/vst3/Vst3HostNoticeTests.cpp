// What a VST3 host hears from the plug-in (edits, gestures, restarts, output parameter changes)
// and what it knows of the parameter values, through a host of our own.

#include "tests/hosts/vst3/Vst3BareHost.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace ZelvarHostTest;

constexpr int numParameters = 192;
constexpr int firstBandParameter = 8;
constexpr int parametersPerBand = 30;
constexpr int noteToggleOffset = 18;
constexpr int scaleSwitchIndex = 191;

#define ZELVAR_REQUIRE_HOST(host) ASSERT_TRUE ((host).getError().empty()) << (host).getError()

/** Values away from the defaults: band frequencies (logarithmic), releases (skewed), gains. */
void automateSessionValues (Vst3BareHost& host)
{
    for (int band = 0; band < 6; ++band)
    {
        const auto base = firstBandParameter + band * parametersPerBand;
        host.automate (base + 4, 0.1234567 + 0.137 * band);
        host.automate (base + 10, 0.3333333 + 0.09 * band);
        host.automate (base + 2, 0.61 - 0.05 * band);
    }

    host.automate (3, 0.5731);
}

/** Every note toggle set against the scale all three slots start with. */
void automateTogglesAgainstTheDefaultScale (Vst3BareHost& host)
{
    const auto values = host.knownValues();

    for (int band = 0; band < 6; ++band)
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
        {
            const auto index = firstBandParameter + band * parametersPerBand + noteToggleOffset + pitchClass;
            host.automate (index, values[static_cast<std::size_t> (index)] > 0.5 ? 0.0 : 1.0);
        }
}

int countMismatches (const std::vector<double>& hostValues, const std::vector<double>& pluginValues, std::string& first)
{
    int mismatches = 0;

    for (std::size_t index = 0; index < hostValues.size() && index < pluginValues.size(); ++index)
        if (std::abs (hostValues[index] - pluginValues[index]) > 1.0e-6 && mismatches++ == 0)
            first = "index " + std::to_string (index) + ": host " + std::to_string (hostValues[index]) + ", plug-in "
                    + std::to_string (pluginValues[index]);

    return mismatches;
}

/** The plug-in's own values as the controller gives them once synchronised from the processor. */
std::vector<double> pluginValues (Vst3BareHost& host)
{
    host.syncControllerFromProcessor();
    return host.knownValues();
}
} // namespace

TEST (Vst3HostNotices, ARestoreAndTwoSecondsOfBlocksAfterItAreNoEdit)
{
    std::vector<char> state;
    {
        Vst3BareHost session;
        ZELVAR_REQUIRE_HOST (session);
        ASSERT_EQ (session.getParameterCount(), numParameters);
        automateSessionValues (session);
        session.automate (scaleSwitchIndex, 0.5);
        session.processFor (200);
        state = session.getState();
    }

    Vst3BareHost loaded;
    ZELVAR_REQUIRE_HOST (loaded);
    loaded.processFor (200);
    loaded.handler.reset();
    loaded.outputChanges = 0;
    loaded.answersToSync = 0;

    loaded.restore (state);
    EXPECT_EQ (loaded.handler.edits() + loaded.handler.restarts, 0) << "during the restore: " << loaded.handler.describe();
    EXPECT_EQ (loaded.answersToSync, 1) << "the controller's one values-changed notice, its answer to setComponentState";

    loaded.processFor (2000);
    EXPECT_EQ (loaded.handler.edits() + loaded.handler.restarts, 0) << "after the restore: " << loaded.handler.describe();
    EXPECT_EQ (loaded.outputChanges, 0) << "the plug-in changed no parameter of its own";
}

TEST (Vst3HostView, AfterAHostAutomatedSlotSwitchTheHostsViewEqualsThePlugInsWithoutAnEdit)
{
    Vst3BareHost host;
    ZELVAR_REQUIRE_HOST (host);
    automateTogglesAgainstTheDefaultScale (host);
    host.processFor (300);
    host.handler.reset();

    host.automate (scaleSwitchIndex, 1.0);
    host.processFor (1000);

    EXPECT_EQ (host.handler.edits(), 0) << host.handler.describe();
    EXPECT_GT (host.outputChanges, 0) << "the loaded toggles reach the host as the plug-in's own changes";

    const auto known = host.knownValues();
    EXPECT_EQ (known[firstBandParameter + noteToggleOffset + 1], 0.0) << "C# of band 0 is off again: the slot was loaded";

    std::string first;
    EXPECT_EQ (countMismatches (known, pluginValues (host), first), 0) << first;
}

TEST (Vst3HostView, ARoundTripAfterASlotSwitchRestoresWhatTheHostKnew)
{
    std::vector<char> state;
    std::vector<double> hostValues;
    {
        Vst3BareHost first;
        ZELVAR_REQUIRE_HOST (first);
        automateTogglesAgainstTheDefaultScale (first);
        first.automate (scaleSwitchIndex, 0.5);
        first.processFor (1000);
        state = first.getState();
        hostValues = first.knownValues();
    }

    Vst3BareHost second;
    ZELVAR_REQUIRE_HOST (second);
    second.restore (state);
    second.processFor (300);

    std::string firstMismatch;
    EXPECT_EQ (countMismatches (hostValues, second.knownValues(), firstMismatch), 0) << firstMismatch;
}

//==============================================================================
namespace
{
/** What JUCE's host passes on of the plug-in's edits, gestures and restarts. */
struct ListenerCount : public juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++edits; }
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++gestures; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override { ++changes; }

    std::string describe() const
    {
        return std::to_string (edits.load()) + " edits, " + std::to_string (gestures.load()) + " gesture calls, "
               + std::to_string (changes.load()) + " changes";
    }

    std::atomic<int> edits { 0 }, gestures { 0 }, changes { 0 };
};
} // namespace

// In the suite the display wrapper runs: it opens a real window.
TEST (Vst3EditorTest, OpeningResizingAndClosingTheEditorTellsTheHostNothing)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through the host tests' xvfb wrapper";

    juce::AudioPluginFormatManager formatManager;
    formatManager.addFormat (new juce::VST3PluginFormat());
    juce::OwnedArray<juce::PluginDescription> types;
    juce::VST3PluginFormat().findAllTypesForFile (types, juce::File (ZELVAR_VST3_BUNDLE).getFullPathName());
    ASSERT_EQ (types.size(), 1);

    juce::String error;
    auto instance = formatManager.createPluginInstance (*types[0], 48000.0, 512, error);
    ASSERT_NE (instance, nullptr) << error;
    instance->prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (juce::jmax (instance->getTotalNumInputChannels(), instance->getTotalNumOutputChannels()), 512);
    juce::MidiBuffer midi;
    const auto runFor = [&] (int milliseconds) {
        const auto end = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

        while (juce::Time::getMillisecondCounter() < end)
        {
            buffer.clear();
            instance->processBlock (buffer, midi);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        }
    };

    runFor (300);
    ListenerCount count;
    instance->addListener (&count);
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
        ASSERT_NE (editor, nullptr);
        editor->setVisible (true);
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        runFor (1000);

        const auto width = editor->getWidth(), height = editor->getHeight();
        editor->setSize (width * 3 / 4, height * 3 / 4);
        runFor (500);
        editor->setSize (width, height);
        runFor (500);
    }
    runFor (300);
    instance->removeListener (&count);
    instance->releaseResources();

    EXPECT_EQ (count.edits + count.gestures + count.changes, 0) << count.describe();
}
