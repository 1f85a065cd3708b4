#pragma once

#include "processor/parameters/ParameterManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/threading/PendingUpdates.h"
#include "ui/widgets/buttons/SquaredButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>


/** A row of numbered buttons that selects the value of a choice parameter: state button i stands
    for the value i. A right-click on a state button offers to copy its slot, and, once something
    was copied, to paste it there.
*/
class MultiStateButton : public juce::Component,
                         public juce::Button::Listener,
                         public ParameterManager::Listener,
                         public HelpEmitter
{
public:
    /** The popup menu's look: a white rounded sheet, items in the button grey, the highlighted
        item on the accent.
    */
    class PopupLnf : public juce::LookAndFeel_V4
    {
    public:
        void drawPopupMenuBackground (juce::Graphics& g, int width, int height) override;
        void drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator, bool isActive,
                                bool isHighlighted, bool isTicked, bool hasSubMenu, const juce::String& text,
                                const juce::String& shortcutKeyText, const juce::Drawable* icon,
                                const juce::Colour* textColour) override;

        /** Where an item's text goes inside the item's area. */
        static juce::Rectangle<int> getItemTextArea (juce::Rectangle<int> area);
    };

    static constexpr int radioGroup = 9001;
    static constexpr int copyItem = 1;
    static constexpr int pasteItem = 2;

    MultiStateButton (ParameterManager& manager, juce::String parameterId, int numberOfStates);
    ~MultiStateButton() override;

    /** Called with (source index, target index), both from 0, when a copied slot is pasted. */
    std::function<void (int, int)> onPasteScale;

    juce::OwnedArray<SquaredButton>& getButtons() noexcept { return buttons; }
    int getLastClickedIndex() const noexcept { return lastClickedIndex; }
    int getCopiedIndex() const noexcept { return copiedIndex; }

    void buttonClicked (juce::Button* button) override;

    /** Any thread. Off the message thread it only posts the change, so host automation on the
        audio thread posts no message and allocates nothing.
    */
    void parameterChanged (const juce::String& parameterId, float newValue) override;

    /** Selects the state button of the parameter's current value (message thread). */
    void handleAsyncUpdate();

    void mouseUp (const juce::MouseEvent& event) override;
    void resized() override;

protected:
    /** Shows the menu and calls back with the chosen item (0 when dismissed). Tests replace it,
        since a popup needs a screen.
    */
    virtual void showPopupMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                std::function<void (int)> onResult);

private:
    void menuClosed (int result, int clickedIndex);

    int numStates;
    int lastClickedIndex = 0;
    PopupLnf popupLnf;
    ParameterManager& manager;
    const juce::String parameterId;
    juce::OwnedArray<SquaredButton> buttons;
    std::unique_ptr<juce::PopupMenu> popupMenu;
    int copiedIndex = -1;
    PendingUpdates pendingUpdates { [this] { handleAsyncUpdate(); } };

    JUCE_DECLARE_WEAK_REFERENCEABLE (MultiStateButton)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiStateButton)
};
