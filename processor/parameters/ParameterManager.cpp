#include "processor/parameters/ParameterManager.h"

#include "processor/parameters/FloatParameter.h"
#include "processor/parameters/SwitchParameter.h"
#include "processor/state/StateKeys.h"

namespace
{
using Category = juce::AudioProcessorParameter::Category;
} // namespace

ParameterManager::ParameterManager() = default;

ParameterManager::~ParameterManager()
{
    if (valueTreeState != nullptr)
    {
        for (const auto& id : parameterIds)
            valueTreeState->removeParameterListener (id, this);
    }
}

namespace
{
/** The attributes every kind shares: label, category, flags and the text pair. toText takes the
    value and the host's maximum text length.
*/
template <typename Attributes, typename ToText, typename FromText>
Attributes describeAttributes (const ParameterSpec& spec, ToText toText, FromText fromText)
{
    return Attributes()
        .withLabel (spec.label)
        .withCategory (static_cast<Category> (spec.category))
        .withMeta (spec.isMeta)
        .withAutomatable (spec.isAutomatable)
        .withStringFromValueFunction (std::move (toText))
        .withValueFromStringFunction ([fromText] (const juce::String& text) { return fromText (text); });
}

/** Switch and choice texts are short words; they keep their whole text, as JUCE's own do. */
template <typename ToText>
auto ignoringLength (ToText toText)
{
    return [toText] (auto value, int) { return toText (value); };
}
} // namespace

std::unique_ptr<juce::RangedAudioParameter> ParameterManager::createParameter (ParameterSpec& spec) const
{
    const juce::ParameterID parameterId { spec.id, spec.versionHint };

    switch (spec.kind)
    {
        case ParameterKind::boolean:
            return std::make_unique<SwitchParameter> (
                parameterId, spec.name, spec.defaultValue != 0.0f,
                juce::AudioProcessorParameterWithIDAttributes()
                    .withLabel (spec.label)
                    .withCategory (static_cast<Category> (spec.category))
                    .withMeta (spec.isMeta)
                    .withAutomatable (spec.isAutomatable),
                ignoringLength (spec.boolToText), spec.textToBool);

        case ParameterKind::integer:
            return std::make_unique<juce::AudioParameterInt> (
                parameterId, spec.name,
                static_cast<int> (spec.range.start), static_cast<int> (spec.range.end), static_cast<int> (spec.defaultValue),
                describeAttributes<juce::AudioParameterIntAttributes> (spec, ignoringLength (spec.intToText), spec.textToInt));

        case ParameterKind::choice:
            spec.range = juce::NormalisableRange<float> (0.0f, static_cast<float> (spec.choices.size() - 1), 1.0f);
            return std::make_unique<juce::AudioParameterChoice> (
                parameterId, spec.name, spec.choices, static_cast<int> (spec.defaultValue),
                describeAttributes<juce::AudioParameterChoiceAttributes> (spec, ignoringLength (spec.intToText), spec.textToInt));

        case ParameterKind::floating:
        default:
            return std::make_unique<FloatParameter> (
                parameterId, spec.name, spec.range, spec.defaultValue,
                juce::AudioProcessorParameterWithIDAttributes()
                    .withLabel (spec.label)
                    .withCategory (static_cast<Category> (spec.category))
                    .withMeta (spec.isMeta)
                    .withAutomatable (spec.isAutomatable),
                [toText = spec.valueToText] (float value, int maximumLength) { return toText (value, maximumLength); },
                spec.textToValue);
    }
}

void ParameterManager::createValueTreeState (juce::Array<ParameterSpec>& parameterSpecs,
                                             juce::AudioProcessor& processor,
                                             const juce::String& type,
                                             juce::UndoManager* undoManager)
{
    jassert (valueTreeState == nullptr);

    treeType = type;
    const auto numParameters = parameterSpecs.size();
    chainQueue.prepare (numParameters);
    notifyQueue.prepare (numParameters);
    hostReportQueue.prepare (numParameters);
    changedIds.reserve (static_cast<std::size_t> (numParameters));
    isInChangedIds.assign (static_cast<std::size_t> (numParameters), false);

    for (int index = 0; index < numParameters; ++index)
    {
        auto copy = parameterSpecs.getReference (index);

        // Units reach the host through the text functions, never as a separate label.
        copy.label = {};

        layout.add (createParameter (copy));

        copy.lastValue = copy.defaultValue;
        const auto id = copy.id;
        specs.emplace (id, copy);
        listeners.try_emplace (id);
        indices.emplace (id, index);
        parameterIds.add (id);
        chainQueue.push (index);
    }

    valueTreeState = std::make_unique<juce::AudioProcessorValueTreeState> (processor, undoManager, juce::Identifier (type), std::move (layout));

    registered.resize (static_cast<std::size_t> (numParameters));

    for (int index = 0; index < numParameters; ++index)
    {
        const auto& id = parameterIds[index];
        auto& entry = registered[static_cast<std::size_t> (index)];
        entry.spec = &specs.at (id);
        entry.listeners = &listeners.at (id);
        entry.parameter = valueTreeState->getParameter (id);
        entry.floatParameter = dynamic_cast<FloatParameter*> (entry.parameter);
        entry.adapterValue = valueTreeState->getRawParameterValue (id);
        jassert (entry.parameter != nullptr);

        // The manager is the adapters' only listener, registered once here: the adapters' lists
        // never change while a host thread or the audio thread walks them.
        valueTreeState->addParameterListener (id, this);
    }

    parameterSpecs.clear();
}

juce::AudioProcessorValueTreeState& ParameterManager::getValueTreeState()
{
    jassert (valueTreeState != nullptr);
    return *valueTreeState;
}

const juce::AudioProcessorValueTreeState& ParameterManager::getValueTreeState() const
{
    jassert (valueTreeState != nullptr);
    return *valueTreeState;
}

int ParameterManager::indexOf (const juce::String& parameterId) const
{
    const auto found = indices.find (parameterId);
    jassert (found != indices.end()); // an unregistered identifier is a programming error
    return found != indices.end() ? found->second : -1;
}

juce::RangedAudioParameter* ParameterManager::getParameter (const juce::String& parameterId) const
{
    const auto index = indexOf (parameterId);
    return index >= 0 ? registered[static_cast<std::size_t> (index)].parameter : nullptr;
}

const ParameterSpec& ParameterManager::getParameterSpec (const juce::String& parameterId) const
{
    return specs.at (parameterId);
}

float ParameterManager::getParameterValue (const juce::String& parameterId) const
{
    return plainValueOf (*getParameter (parameterId));
}

float ParameterManager::getParameterValueNormalised (const juce::String& parameterId) const
{
    auto* parameter = getParameter (parameterId);
    return parameter->convertTo0to1 (getParameterValue (parameterId));
}

void ParameterManager::setParameterValue (const juce::String& parameterId, float plainValue, bool notifyHost)
{
    const auto index = indexOf (parameterId);
    auto* parameter = registered[static_cast<std::size_t> (index)].parameter;

    if (notifyHost)
    {
        // The value is set as given (a float parameter keeps the plain value itself), then the
        // host and the value-tree adapter hear it as a change made through JUCE's own setter.
        setWithoutNotifying (index, plainValue, false);
        parameter->sendValueChangedMessageToListeners (parameter->getValue());
        deliverPendingNotifications();
        return;
    }

    setWithoutNotifying (index, plainValue, true);

    if (juce::MessageManager::existsAndIsCurrentThread())
        if (auto child = valueTreeState->state.getChildWithProperty (StateKeys::parameterId, parameterId); child.isValid())
            child.setProperty (StateKeys::parameterValue, getValueAt (index), nullptr);

    parameterChanged (parameterId, plainValue);
    deliverPendingNotifications();
}

bool ParameterManager::setWithoutNotifying (int index, float plainValue, bool updateAdapterCache)
{
    const auto& entry = registered[static_cast<std::size_t> (index)];
    const auto before = getValueAt (index);

    if (entry.floatParameter != nullptr)
        entry.floatParameter->setPlainValue (plainValue);
    else
        entry.parameter->setValue (entry.parameter->convertTo0to1 (plainValue));

    const auto after = getValueAt (index);

    // Unless the adapter is to hear the change next, it must not keep its old cached value:
    // otherwise a later change back to that value would be taken for no change at all.
    if (updateAdapterCache && entry.adapterValue != nullptr)
        entry.adapterValue->store (after);

    if (after == before)
        return false;

    noteChange (index);
    return true;
}

void ParameterManager::setParameterValueFromBlock (const juce::String& parameterId, float plainValue)
{
    auto* parameter = getParameter (parameterId);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

void ParameterManager::setParameterValueNormalised (const juce::String& parameterId, float normalisedValue, bool)
{
    getParameter (parameterId)->setValueNotifyingHost (normalisedValue);
    deliverPendingNotifications();
}

void ParameterManager::resetParameterToDefault (const juce::String& parameterId)
{
    auto* parameter = getParameter (parameterId);
    setParameterValue (parameterId, parameter->convertFrom0to1 (parameter->getDefaultValue()), true);
}

void ParameterManager::beginChangeGesture (const juce::String& parameterId)
{
    getParameter (parameterId)->beginChangeGesture();
}

void ParameterManager::endChangeGesture (const juce::String& parameterId)
{
    getParameter (parameterId)->endChangeGesture();
}

void ParameterManager::addListener (const juce::String& parameterId, Listener* listener)
{
    if (listener == nullptr)
        return;

    listeners.at (parameterId).add (listener);
}

void ParameterManager::removeListener (const juce::String& parameterId, Listener* listener)
{
    listeners.at (parameterId).remove (listener);
}

bool ParameterManager::isMessageThread() noexcept
{
    return juce::MessageManager::existsAndIsCurrentThread();
}

void ParameterManager::parameterChanged (const juce::String& parameterId, float)
{
    const auto index = indexOf (parameterId);

    if (index >= 0)
        noteChange (index);
}

float ParameterManager::getValueAt (int index) const
{
    const auto& entry = registered[static_cast<std::size_t> (index)];
    return entry.floatParameter != nullptr ? entry.floatParameter->getPlainValue() : plainValueOf (*entry.parameter);
}

float ParameterManager::plainValueOf (const juce::RangedAudioParameter& parameter)
{
    // A float parameter's plain value is its own: converting its normalised value back would
    // move it by the range's rounding.
    if (const auto* floating = dynamic_cast<const FloatParameter*> (&parameter))
        return floating->getPlainValue();

    return parameter.getNormalisableRange().convertFrom0to1 (parameter.getValue());
}

void ParameterManager::noteChange (int index) noexcept
{
    chainQueue.push (index);
    notifyQueue.push (index);
}

void ParameterManager::deliverPendingNotifications()
{
    if (! isMessageThread())
        return;

    // At most one round of the parameters: a listener that sets its own parameter again each
    // time it hears it is heard again at the next delivery, not in an endless loop here.
    int index = 0;

    for (std::size_t round = 0; round < registered.size() && notifyQueue.pop (index); ++round)
    {
        const auto value = getValueAt (index);
        const auto& parameterId = parameterIds.getReference (index);
        registered[static_cast<std::size_t> (index)].listeners->call ([&] (Listener& l) { l.parameterChanged (parameterId, value); });
    }
}

void ParameterManager::reportFromNextBlock (const juce::String& parameterId)
{
    const auto index = indexOf (parameterId);

    if (index >= 0)
        reportFromNextBlock (index);
}

void ParameterManager::reportFromThisBlock (int index)
{
    auto* parameter = registered[static_cast<std::size_t> (index)].parameter;
    parameter->sendValueChangedMessageToListeners (parameter->getValue());
}

void ParameterManager::processPendingChanges()
{
    int index = 0;

    while (hostReportQueue.pop (index))
        reportFromThisBlock (index);

    // By index throughout: a lookup by identifier would compare strings on the audio thread. The
    // changes are taken first and applied after, so that one a callback makes waits for the next
    // block.
    while (chainQueue.pop (index))
    {
        const auto slot = static_cast<std::size_t> (index);

        if (! isInChangedIds[slot])
        {
            isInChangedIds[slot] = true;
            changedIds.push_back (index);
        }
    }

    for (const auto changed : changedIds)
    {
        const auto& entry = registered[static_cast<std::size_t> (changed)];
        const auto value = getValueAt (changed);

        if (! freezeLastValues.load())
            entry.spec->lastValue = value;

        if (entry.spec->onChange)
            entry.spec->onChange (value);

        isInChangedIds[static_cast<std::size_t> (changed)] = false;
    }

    changedIds.clear();
}

void ParameterManager::applyCurrentValues()
{
    for (std::size_t index = 0; index < registered.size(); ++index)
        if (const auto& onChange = registered[index].spec->onChange)
            onChange (getValueAt ((int) index));
}

juce::ValueTree ParameterManager::createStateSnapshot() const
{
    auto snapshot = valueTreeState->state.createCopy();

    // The adapters write parameter values into the live tree only on their timer, so the copy
    // takes each value from the parameter itself.
    for (const auto& id : parameterIds)
    {
        auto child = snapshot.getChildWithProperty (StateKeys::parameterId, id);

        if (! child.isValid())
        {
            child = juce::ValueTree (StateKeys::parameterType);
            child.setProperty (StateKeys::parameterId, id, nullptr);
            snapshot.appendChild (child, nullptr);
        }

        child.setProperty (StateKeys::parameterValue, getParameterValue (id), nullptr);
    }

    return snapshot;
}

void ParameterManager::writeState (juce::MemoryBlock& destination) const
{
    juce::MemoryOutputStream stream (destination, false);
    createStateSnapshot().writeToStream (stream);
}

juce::ValueTree ParameterManager::readTree (const void* data, int sizeInBytes)
{
    if (data == nullptr || sizeInBytes <= 0)
        return {};

    return juce::ValueTree::readFromData (data, static_cast<size_t> (sizeInBytes));
}

bool ParameterManager::restoreState (const juce::ValueTree& newState)
{
    if (! newState.isValid() || ! newState.hasType (juce::Identifier (treeType)))
        return false;

    // A host restore tells the host nothing: it restored the state itself. The values are in
    // place before the state object takes the tree, so it finds nothing to set (it would set
    // each one through setValueNotifyingHost).
    applyTreeValues (newState, false);
    valueTreeState->replaceState (newState);
    applyHiddenParameters (newState, false);
    deliverPendingNotifications();
    return true;
}

bool ParameterManager::restoreState (const void* data, int sizeInBytes)
{
    return restoreState (readTree (data, sizeInBytes));
}

bool ParameterManager::restorePresetState (const juce::ValueTree& newState)
{
    if (! newState.isValid() || ! newState.hasType (juce::Identifier (treeType)))
        return false;

    // Parameters that do not travel with presets keep the value they have now, captured before
    // the tree is replaced (also when no block has run since the last change).
    std::vector<std::pair<juce::String, float>> keptValues;

    for (const auto& [id, spec] : specs)
        if (! spec.restoreWithPreset)
            keptValues.emplace_back (id, getParameterValue (id));

    // A preset the user loads is the user's edit: every value it changes reaches the host.
    const auto wasFrozen = freezeLastValues.exchange (true);
    applyTreeValues (newState, true);
    valueTreeState->replaceState (newState);
    applyHiddenParameters (newState, true);
    freezeLastValues = wasFrozen;

    for (const auto& [id, value] : keptValues)
        if (getParameterValue (id) != value)
            setParameterValue (id, value, true);

    deliverPendingNotifications();
    return true;
}

bool ParameterManager::restorePresetState (const void* data, int sizeInBytes)
{
    return restorePresetState (readTree (data, sizeInBytes));
}

void ParameterManager::applyTreeValues (const juce::ValueTree& tree, bool notifyHost)
{
    for (int index = 0; index < static_cast<int> (registered.size()); ++index)
    {
        const auto& entry = registered[static_cast<std::size_t> (index)];
        const auto child = tree.getChildWithProperty (StateKeys::parameterId, entry.spec->id);

        // As the state object does: a parameter without a child keeps its value, a child without
        // a value gives the default.
        if (! child.isValid())
            continue;

        const auto plainDefault = entry.parameter->convertFrom0to1 (entry.parameter->getDefaultValue());
        applyValue (index, static_cast<float> (child.getProperty (StateKeys::parameterValue, plainDefault)), notifyHost);
    }
}

void ParameterManager::applyValue (int index, float plainValue, bool notifyHost)
{
    const auto& entry = registered[static_cast<std::size_t> (index)];

    if (setWithoutNotifying (index, plainValue, ! notifyHost) && notifyHost)
        entry.parameter->sendValueChangedMessageToListeners (entry.parameter->getValue());

    // Exactly the tree's value, also for a value that did not change, so that the state object
    // taking the tree finds every value in place and sets none.
    if (auto* cachedValue = valueTreeState->getRawParameterValue (entry.spec->id))
        cachedValue->store (plainValue);
}

void ParameterManager::applyHiddenParameters (const juce::ValueTree& restoredTree, bool notifyHost)
{
    for (const auto& child : restoredTree)
    {
        if (! child.hasType (StateKeys::hiddenParameterType))
            continue;

        const auto id = child.getProperty (StateKeys::hiddenParameterName).toString();
        const auto found = indices.find (id);

        if (found == indices.end())
            continue;

        applyValue (found->second, static_cast<float> (child.getProperty (StateKeys::hiddenParameterValue)), notifyHost);
    }
}
