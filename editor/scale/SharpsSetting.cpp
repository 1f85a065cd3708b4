/*
 * Property changes and tree redirects both go through pending, whose delivery calls report; report
 * reads the current choice and passes it to the owner's callback.
 */
#include "editor/scale/SharpsSetting.h"

#include "processor/state/StateKeys.h"

SharpsSetting::SharpsSetting (juce::ValueTree& stateToFollow, Callback onChangeToUse)
    : state (stateToFollow),
      onChange (std::move (onChangeToUse))
{
    state.addListener (this);
}

SharpsSetting::~SharpsSetting()
{
    state.removeListener (this);
}

bool SharpsSetting::useSharps() const
{
    return static_cast<bool> (state.getProperty (StateKeys::useSharpNotes, true));
}

void SharpsSetting::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    // A listener also hears property changes of child trees, so the tree comparison keeps only the
    // followed tree's own property.
    if (property == StateKeys::useSharpNotes && tree == state)
        pending.postOrDeliver();
}

void SharpsSetting::valueTreeRedirected (juce::ValueTree&)
{
    pending.postOrDeliver();
}

void SharpsSetting::report()
{
    if (onChange)
        onChange (useSharps());
}
