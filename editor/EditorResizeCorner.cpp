#include "editor/EditorResizeCorner.h"

#include "editor/PluginEditor.h"

EditorResizeCorner::EditorResizeCorner (ZelvarEQPluginEditor& editorToResize)
    : juce::ResizableCornerComponent (&editorToResize, editorToResize.getConstrainer()),
      editor (editorToResize)
{
}

juce::Point<int> EditorResizeCorner::sizeAfterDrag (juce::Point<float> viewSize, juce::Point<float> drag) noexcept
{
    // The pointer's move projected on the view's diagonal: the corner follows the pointer as
    // closely as a size of the view's aspect can.
    constexpr auto width = static_cast<float> (ZelvarEQPluginEditor::layoutWidth);
    constexpr auto height = static_cast<float> (ZelvarEQPluginEditor::layoutHeight);
    const auto startScale = juce::jmin (viewSize.x / width, viewSize.y / height);
    const auto scale = startScale + (drag.x * width + drag.y * height) / (width * width + height * height);

    return ZelvarEQPluginEditor::sizeForScale (juce::jlimit (ZelvarEQPluginEditor::minimumScale, ZelvarEQPluginEditor::maximumScale, scale));
}

void EditorResizeCorner::mouseDown (const juce::MouseEvent& event)
{
    const auto view = editor.getViewArea();
    viewSizeAtStart = { view.getWidth(), view.getHeight() };
    dragging = true;
    juce::ResizableCornerComponent::mouseDown (event);
}

void EditorResizeCorner::mouseDrag (const juce::MouseEvent& event)
{
    if (! dragging)
        return;

    // In screen pixels: the grip itself moves with the window it resizes.
    const auto size = sizeAfterDrag (viewSizeAtStart, (event.getScreenPosition() - event.getMouseDownScreenPosition()).toFloat());

    if (size != juce::Point<int> (editor.getWidth(), editor.getHeight()))
        editor.setSize (size.x, size.y);
}

void EditorResizeCorner::mouseUp (const juce::MouseEvent& event)
{
    dragging = false;
    juce::ResizableCornerComponent::mouseUp (event);
}
