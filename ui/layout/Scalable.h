#pragma once

/** Carries a scale factor down a component tree: a new scale reaches every scalable direct child,
    and deeper levels through their own calls. A scalable class must also be a juce::Component; its
    resized reads the scale to size fonts, icons and children.
*/
class Scalable
{
public:
    virtual ~Scalable() = default;

    virtual void setScale (float newScale);

    float scale = 1.0f;
};
