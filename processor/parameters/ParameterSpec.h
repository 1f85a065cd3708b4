#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <utility>

/** Which JUCE parameter class a description becomes. */
enum class ParameterKind : std::int32_t
{
    boolean = 0,
    integer = 1,
    floating = 2,
    choice = 3
};

/** A value's text, as hosts and the editor show it. Called with a maximum length as well, the
    text is cut to that many characters (not at all for a length of 0 or less), as a host
    parameter's getText cuts it.
*/
class ValueToText
{
public:
    ValueToText() = default;

    template <typename Function,
              typename = std::enable_if_t<! std::is_same_v<std::decay_t<Function>, ValueToText>
                                          && std::is_invocable_r_v<juce::String, Function&, float>>>
    ValueToText (Function&& function)
        : toText (std::forward<Function> (function))
    {
    }

    juce::String operator() (float value) const { return toText (value); }

    juce::String operator() (float value, int maximumLength) const
    {
        const auto text = toText (value);
        return maximumLength > 0 ? text.substring (0, maximumLength) : text;
    }

    explicit operator bool() const noexcept { return static_cast<bool> (toText); }

private:
    std::function<juce::String (float)> toText;
};

/** One host parameter written down as a plain record.

    The default text converters read the label and choices of the description they were bound
    to, also when called through a copy: the manager keeps copies with an empty label, while
    the texts hosts see still carry the unit of the original.
*/
struct ParameterSpec
{
    ParameterSpec();
    ParameterSpec (const ParameterSpec& other);
    ParameterSpec& operator= (const ParameterSpec& other);
    ~ParameterSpec() = default;

    /** Points the default converters at this description. Used for descriptions that were
        built as temporaries and then copied into their final place.
    */
    void bindDefaultConverters();

    ParameterKind kind = ParameterKind::floating;
    juce::String name;
    juce::String id;
    juce::String label;
    juce::StringArray choices;
    juce::NormalisableRange<float> range { 0.0f, 1.0f, 0.0f, 1.0f, false };
    float defaultValue = 0.0f;
    bool restoreWithPreset = true;

    ValueToText valueToText;
    std::function<float (const juce::String&)> textToValue;
    std::function<juce::String (bool)> boolToText;
    std::function<bool (const juce::String&)> textToBool;
    std::function<juce::String (int)> intToText;
    std::function<int (const juce::String&)> textToInt;

    bool isMeta = false;
    bool isAutomatable = true;
    int versionHint = 1;
    int category = 0;

    std::function<void (float)> onChange;

    /** The plain value last seen on the audio thread (in the manager's copies). */
    std::atomic<float> lastValue { 0.0f };
};
