#include "ui/widgets/buttons/MultiStateButton.h"

#include "processor/parameters/ParameterManager.h"
#include "ui/theme/Theme.h"

//==============================================================================
void MultiStateButton::PopupLnf::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> sheet (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height));

    g.fillAll (juce::Colours::transparentBlack);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (sheet, 5.0f);
    g.setColour (juce::Colours::black.withAlpha (0.1f));
    g.drawRoundedRectangle (sheet, 5.0f, 2.0f);
}

juce::Rectangle<int> MultiStateButton::PopupLnf::getItemTextArea (juce::Rectangle<int> area)
{
    const auto margin = juce::jmin (area.getWidth() / 20, 5);
    const auto width = juce::jmax (0, area.getWidth() - 2) - 2 * margin - 12;

    return { area.getX() + margin + 13, area.getY() + 1, juce::jmax (0, width), juce::jmax (0, area.getHeight() - 2) };
}

void MultiStateButton::PopupLnf::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool, bool,
                                                    bool isHighlighted, bool, bool, const juce::String& text,
                                                    const juce::String&, const juce::Drawable*, const juce::Colour*)
{
    if (isHighlighted)
    {
        g.setColour (Theme::buttonOn);
        g.fillRect (area);
    }

    g.setFont (Theme::fontMedium.withPointHeight (14.0f));
    g.setColour (Theme::buttonOff);
    g.drawFittedText (text, getItemTextArea (area), juce::Justification::centredLeft, 1);
}

//==============================================================================
MultiStateButton::MultiStateButton (ParameterManager& managerToUse, juce::String parameterIdToUse, int numberOfStates)
    : numStates (juce::jmax (1, numberOfStates)),
      manager (managerToUse),
      parameterId (std::move (parameterIdToUse))
{
    jassert (numberOfStates >= 1);
    helpText = "Undefined";

    for (int i = 0; i < numStates; ++i)
    {
        auto* button = buttons.add (new SquaredButton (manager, {}, SquaredButton::numberKind));
        button->setNumber (i + 1);
        button->setFontHeight (22.0f);
        addAndMakeVisible (button);
        button->setRadioGroupId (radioGroup, juce::sendNotification);
        button->addListener (this);
        button->addMouseListener (this, true);
    }

    const auto selected = static_cast<int> (manager.getParameterValue (parameterId));

    for (int i = 0; i < numStates; ++i)
        buttons[i]->setToggleState (i == selected, juce::dontSendNotification);

    manager.addListener (parameterId, this);
}

MultiStateButton::~MultiStateButton()
{
    manager.removeListener (parameterId, this);

    for (auto* button : buttons)
    {
        button->removeMouseListener (this);
        button->removeListener (this);
    }
}

void MultiStateButton::buttonClicked (juce::Button* button)
{
    const auto index = buttons.indexOf (static_cast<SquaredButton*> (button));

    if (index < 0 || index >= numStates)
        return;

    // Turning a button on turns the one that was on off, and JUCE tells that as a click of the
    // button going off: only the button that ends up on sets the parameter.
    if (! button->getToggleState())
        return;

    lastClickedIndex = index;
    manager.beginChangeGesture (parameterId);
    manager.setParameterValue (parameterId, static_cast<float> (index), true);
    manager.endChangeGesture (parameterId);
}

void MultiStateButton::parameterChanged (const juce::String&, float)
{
    pendingUpdates.postOrDeliver();
}

void MultiStateButton::handleAsyncUpdate()
{
    // A value outside the states leaves every button off.
    const auto selected = static_cast<int> (manager.getParameterValue (parameterId));

    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setToggleState (i == selected, juce::dontSendNotification);
}

void MultiStateButton::mouseUp (const juce::MouseEvent& event)
{
    if (! event.mods.isRightButtonDown())
        return;

    auto* clicked = dynamic_cast<SquaredButton*> (event.eventComponent);
    const auto index = buttons.indexOf (clicked);

    if (index < 0)
        return;

    popupMenu = std::make_unique<juce::PopupMenu>();
    popupMenu->setLookAndFeel (&popupLnf);
    popupMenu->addItem (copyItem, "Copy Scale " + juce::String (index + 1));

    if (copiedIndex != -1)
        popupMenu->addItem (pasteItem, "Paste Scale " + juce::String (copiedIndex + 1));

    // Opened at the pointer, the menu lay over the row it acts on: it opens below (or above) the
    // clicked button instead, clear of the whole row, whose buttons fill its height.
    const auto options = juce::PopupMenu::Options()
                             .withDeletionCheck (*this)
                             .withParentComponent (getParentComponent())
                             .withTargetScreenArea (clicked->getScreenBounds());
    juce::WeakReference<MultiStateButton> safeThis (this);

    showPopupMenu (*popupMenu, options, [safeThis, index] (int result)
    {
        if (auto* self = safeThis.get())
            self->menuClosed (result, index);
    });
}

void MultiStateButton::showPopupMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                                      std::function<void (int)> onResult)
{
    menu.showMenuAsync (options, std::move (onResult));
}

void MultiStateButton::menuClosed (int result, int clickedIndex)
{
    if (result == copyItem)
    {
        copiedIndex = clickedIndex;
    }
    else if (result == pasteItem)
    {
        // The copied slot stays, so it can be pasted into several others.
        if (copiedIndex != -1 && onPasteScale)
            onPasteScale (copiedIndex, clickedIndex);
    }
}

void MultiStateButton::resized()
{
    const auto cellWidth = getWidth() / numStates;

    for (int i = 0; i < buttons.size(); ++i)
        buttons[i]->setBounds (5 + i * cellWidth, 0, juce::jmax (0, cellWidth - 10), juce::jmax (0, getHeight()));
}
