#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class ZelvarEQPluginEditor;

/** The editor's resize grip. A drag resizes the window the way the pointer moves: the view's
    corner follows the pointer along the view's own aspect ratio, between the smallest and the
    largest scale, and the window's top-left corner stays where it is.

    It starts from the size the view shows at, not from the window's: in a window a host made
    larger than the view's aspect, JUCE's own grip fitted the window's odd shape to the aspect
    and so made it taller while the pointer went up and to the left.
*/
class EditorResizeCorner : public juce::ResizableCornerComponent
{
public:
    explicit EditorResizeCorner (ZelvarEQPluginEditor& editorToResize);

    /** The size a drag by this many pixels makes of a view shown at this size. */
    static juce::Point<int> sizeAfterDrag (juce::Point<float> viewSize, juce::Point<float> drag) noexcept;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;

private:
    ZelvarEQPluginEditor& editor;
    juce::Point<float> viewSizeAtStart;
    bool dragging = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorResizeCorner)
};
