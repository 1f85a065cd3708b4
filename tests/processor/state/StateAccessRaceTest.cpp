#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

/*  A host saves and restores the state on a thread of its own while the user works in the editor:
    the message thread writes the state tree (a parameter the editor sets, the editor's own
    properties, the state object's timer copying parameter values into the tree). A save must
    never catch the tree half written, and a restore must never interleave with an edit: each
    user action, a restore and a save happen one after another. Otherwise a save holds half an
    action, an edit lands in the tree a restore throws away, or the copy of a tree being written
    crashes (and ThreadSanitizer reports the race).
*/
namespace
{
const juce::String gainId ("gain_2");

/** One user action writes a parameter and an editor property together; a restored state
    brings its own pair. Every value is distinct, so a saved pair names where each half came from. */
struct Pair
{
    double zoom;
    float gain;
};

constexpr std::array<Pair, 4> editedPairs { { { 1.25, -3.0f }, { 1.5, 1.5f }, { 1.75, 4.0f }, { 2.0, -7.5f } } };
constexpr std::array<Pair, 2> restoredPairs { { { 0.75, 5.5f }, { 0.5, -10.0f } } };

juce::MemoryBlock blobWith (const Pair& pair)
{
    ZelvarEQAudioProcessor source;
    source.getParameterManager().setParameterValue (gainId, pair.gain, true);
    source.getParameterManager().getValueTreeState().state.setProperty (StateKeys::scaleFactor, pair.zoom, nullptr);
    juce::MemoryBlock blob;
    source.getStateInformation (blob);
    return blob;
}

/** What a saved blob holds of the pair; an invalid tree when it is not a state at all. */
juce::ValueTree readSaved (const juce::MemoryBlock& blob)
{
    auto tree = juce::ValueTree::readFromData (blob.getData(), blob.getSize());
    return tree.hasType (StateKeys::treeType) ? tree : juce::ValueTree();
}

bool isWholePair (const juce::ValueTree& saved)
{
    const auto zoom = static_cast<double> (saved.getProperty (StateKeys::scaleFactor, 0.0));
    const auto gain = static_cast<float> (saved.getChildWithProperty (StateKeys::parameterId, gainId)
                                              .getProperty (StateKeys::parameterValue, 1000.0f));

    for (const auto& pairs : { std::vector<Pair> (editedPairs.begin(), editedPairs.end()),
                               std::vector<Pair> (restoredPairs.begin(), restoredPairs.end()) })
        for (const auto& pair : pairs)
            if (pair.zoom == zoom && pair.gain == gain)
                return true;

    return false;
}

struct HostWork
{
    const char* name;
    bool restores; // the host restores a state before each save
    bool editsNotifyHost; // the editor's change reaches the tree through the state object's timer too
};

std::ostream& operator<< (std::ostream& stream, const HostWork& work) { return stream << work.name; }

class StateAccessRace : public ::testing::TestWithParam<HostWork>
{
};
} // namespace

TEST_P (StateAccessRace, EverySaveHoldsWholeActionsWhileTheUserEditsOnTheMessageThread)
{
    const auto& work = GetParam();
    const std::array<juce::MemoryBlock, 2> restoredBlobs { blobWith (restoredPairs[0]), blobWith (restoredPairs[1]) };

    ZelvarEQAudioProcessor processor;
    auto& manager = processor.getParameterManager();
    auto& state = manager.getValueTreeState();
    manager.setParameterValue (gainId, editedPairs[0].gain, true);
    state.state.setProperty (StateKeys::scaleFactor, editedPairs[0].zoom, nullptr);

    constexpr int saves = 300;
    std::atomic<bool> hostDone { false };
    std::atomic<int> notStates { 0 }, halfActions { 0 };
    std::vector<juce::String> examples;

    std::thread host ([&] {
        for (int round = 0; round < saves; ++round)
        {
            if (work.restores)
            {
                const auto& blob = restoredBlobs[(size_t) round % restoredBlobs.size()];
                processor.setStateInformation (blob.getData(), (int) blob.getSize());
            }

            juce::MemoryBlock saved;
            processor.getStateInformation (saved);
            const auto tree = readSaved (saved);

            if (! tree.isValid())
                ++notStates;
            else if (! isWholePair (tree))
                if (++halfActions <= 3)
                    examples.push_back (tree.getProperty (StateKeys::scaleFactor).toString() + " with "
                                        + tree.getChildWithProperty (StateKeys::parameterId, gainId).getProperty (StateKeys::parameterValue).toString());
        }

        hostDone = true;
    });

    // The user's actions, each one whole between two of the message thread's callbacks, with the
    // message loop (the state object's timer among its callbacks) running after every few.
    int actions = 0;

    while (! hostDone)
    {
        for (int step = 0; step < 4; ++step, ++actions)
        {
            const auto& pair = editedPairs[(size_t) actions % editedPairs.size()];
            manager.setParameterValue (gainId, pair.gain, work.editsNotifyHost);
            state.state.setProperty (StateKeys::scaleFactor, pair.zoom, nullptr);
        }

        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    host.join();

    EXPECT_GT (actions, saves) << "the user's actions did not run beside the host's saves";
    EXPECT_EQ (notStates.load(), 0) << "saves that are not a state";
    EXPECT_EQ (halfActions.load(), 0) << "saves holding half an action or an edit mixed into a restore, e.g. "
                                      << (examples.empty() ? juce::String() : examples.front());

    // Once both have finished (and the state object's timer has run), the live tree holds what the
    // last one left, and so does a save.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (600);
    juce::MemoryBlock finalSave;
    processor.getStateInformation (finalSave);
    EXPECT_TRUE (isWholePair (readSaved (finalSave)));
    EXPECT_EQ (static_cast<float> (state.state.getChildWithProperty (StateKeys::parameterId, gainId).getProperty (StateKeys::parameterValue)),
               manager.getParameterValue (gainId))
        << "the live tree's value of the parameter is not the parameter's";
}

INSTANTIATE_TEST_SUITE_P (HostThread, StateAccessRace,
                          ::testing::Values (HostWork { "saves", false, false },
                                             HostWork { "saves_edits_through_the_state_object", false, true },
                                             HostWork { "restores_and_saves", true, false },
                                             HostWork { "restores_and_saves_edits_through_the_state_object", true, true }),
                          [] (const auto& row) { return std::string (row.param.name); });

TEST (StateAccessWait, ASaveOnAHostThreadFinishesWhileTheMessageThreadWaitsForThatThread)
{
    // A host whose message thread waits for its own saving thread: the save cannot hold the
    // message thread, and must still end, with a whole state.
    ZelvarEQAudioProcessor processor;
    processor.getParameterManager().setParameterValue (gainId, editedPairs[1].gain, true);
    juce::MemoryBlock saved;

    std::thread host ([&] { processor.getStateInformation (saved); });
    host.join();

    const auto tree = readSaved (saved);
    ASSERT_TRUE (tree.isValid());
    EXPECT_EQ (static_cast<float> (tree.getChildWithProperty (StateKeys::parameterId, gainId).getProperty (StateKeys::parameterValue)),
               editedPairs[1].gain);
}
