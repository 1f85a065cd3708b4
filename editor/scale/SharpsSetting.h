#pragma once

#include "ui/threading/PendingUpdates.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** Follows the state's choice of sharps or flats for note names, for the views that show them.

    The owner's callback runs on the message thread with the new choice: at once for a change made
    there, from a timer for one made on another thread (a host restoring state). A tree that is
    swapped for another (a state restore) counts as a change. A missing property reads as sharps,
    as it does for every other reader of the state.
*/
class SharpsSetting : private juce::ValueTree::Listener
{
public:
    using Callback = std::function<void (bool useSharps)>;

    /** The state must outlive this; it is followed through the very object given, so that a
        restore assigning a new tree to it is seen.
    */
    SharpsSetting (juce::ValueTree& state, Callback onChange);
    ~SharpsSetting() override;

    bool useSharps() const;

private:
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;
    void report();

    juce::ValueTree& state;
    Callback onChange;
    PendingUpdates pending { [this] { report(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharpsSetting)
};
