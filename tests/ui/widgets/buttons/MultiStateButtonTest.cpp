/*
 * Tests MultiStateButton, a row of numbered SquaredButtons tied to the "scale_switch" parameter
 * through the fixture's manager. ScriptedMultiStateButton overrides showPopupMenu, so each
 * right-click menu is captured as text and answered later through choose; tests can then drive
 * copy and paste without a real menu. The fixture puts a three-state row, 106 x 30, into a 200 x
 * 40 parent, and toggles() reads the button states in order. The real menu and the PopupLnf
 * drawing are checked separately, in a scaled view and on an image.
 */
#include "ui/widgets/buttons/MultiStateButton.h"
#include "ui/theme/Theme.h"
#include "tests/ui/support/ComponentTestSupport.h"
#include "tests/ui/support/ProcessorFixture.h"

#include <gtest/gtest.h>

namespace
{
/** Shows no window: records each menu and answers with the item the test chose. */
struct ScriptedMultiStateButton : public MultiStateButton
{
    using MultiStateButton::MultiStateButton;

    // Flattens the menu into "itemID:text" entries joined by commas and keeps the result callback,
    // so nothing happens until a test calls choose.
    void showPopupMenu (juce::PopupMenu& menu, const juce::PopupMenu::Options& options,
                        std::function<void (int)> onResult) override
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.add (juce::String (it.getItem().itemID) + ":" + it.getItem().text);

        menus.add (items.joinIntoString (","));
        // Kept so a test can check that the menu was asked to open inside the row's parent
        // component.
        lastParent = options.getParentComponent();
        pendingResult = std::move (onResult);
    }

    // The callback is moved out before it is called, so each menu answers at most once; a second
    // choose without a new menu fails the assertion, which returns only from choose.
    void choose (int item)
    {
        auto callback = std::move (pendingResult);
        ASSERT_TRUE (callback != nullptr);
        callback (item);
    }

    juce::StringArray menus;
    juce::Component* lastParent = nullptr;
    std::function<void (int)> pendingResult;
};

/** Records every value "scale_switch" takes. */
struct ValueRecorder : public juce::AudioProcessorValueTreeState::Listener
{
    void parameterChanged (const juce::String&, float newValue) override { values.add (newValue); }
    juce::Array<float> values;
};

// Members are destroyed in reverse order, so slots goes before parent while parent still exists.
struct MultiStateButtonTest : public ZelvarTest::ProcessorFixture
{
    MultiStateButtonTest()
    {
        parent.setSize (200, 40);
        slots.setBounds (0, 0, 106, 30);
        parent.addAndMakeVisible (slots);
    }

    std::vector<bool> toggles()
    {
        std::vector<bool> states;
        for (auto* button : slots.getButtons())
            states.push_back (button->getToggleState());
        return states;
    }

    juce::Component parent;
    // Three states on "scale_switch"; the parameter starts at 0, so the first button starts on.
    ScriptedMultiStateButton slots { manager, "scale_switch", 3 };
};

TEST_F (MultiStateButtonTest, ThreeStatesIn106PixelsSitAt5_40_75AndAre25Wide)
{
    ASSERT_EQ (slots.getButtons().size(), 3);
    // A 35-pixel pitch from x = 5 leaves 10 pixels between buttons and 6 after the last (75 + 25 =
    // 100 of 106).
    const int xs[] = { 5, 40, 75 };

    for (int i = 0; i < 3; ++i)
    {
        auto* button = slots.getButtons()[i];
        EXPECT_EQ (button->getBounds(), juce::Rectangle<int> (xs[i], 0, 25, 30));
        EXPECT_EQ (button->getNumber(), i + 1);
        EXPECT_EQ (button->getKind(), SquaredButton::numberKind);
        EXPECT_EQ (button->getRadioGroupId(), MultiStateButton::radioGroup);
    }

    // Too narrow for the margins: the buttons get no width rather than a negative one.
    slots.setSize (12, 30);
    // At 12 pixels the third button's x of 13 already lies past the row; only the clamped width
    // and the kept height of 30 are asserted.
    EXPECT_EQ (slots.getButtons()[2]->getBounds(), juce::Rectangle<int> (13, 0, 0, 30));
}

TEST_F (MultiStateButtonTest, StartsAtTheParameterAndAClickSetsItInOneStep)
{
    EXPECT_EQ (toggles(), (std::vector<bool> { true, false, false }));

    ValueRecorder recorder;
    // The listener is attached only around the click, so the recorder holds just the values that
    // the click produced.
    manager.getValueTreeState().addParameterListener ("scale_switch", &recorder);
    ZelvarTest::TestWindow window (parent);
    window.click (*slots.getButtons()[2], { 10.0f, 10.0f });
    manager.getValueTreeState().removeParameterListener ("scale_switch", &recorder);

    // Slot index 2 sets the value 2.0f: the value is the 0-based index of the lit button.
    EXPECT_EQ (manager.getParameterValue ("scale_switch"), 2.0f);
    EXPECT_EQ (toggles(), (std::vector<bool> { false, false, true }));
    EXPECT_EQ (slots.getLastClickedIndex(), 2);

    // The button going off is no click: the parameter never passes through its value.
    EXPECT_EQ (recorder.values, juce::Array<float> ({ 2.0f }));
}

TEST_F (MultiStateButtonTest, FollowsTheParameterChangedFromAnotherThreadOnTheMessageThread)
{
    setFromAnotherThread ("scale_switch", 1.0f);
    EXPECT_EQ (toggles(), (std::vector<bool> { true, false, false }));   // not yet: only flagged
    // The message loop is pumped for up to 2000 ms until the flagged change reaches the buttons.
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return toggles() == std::vector<bool> { false, true, false }; }, 2000));

    manager.setParameterValue ("scale_switch", 2.0f, true);   // the message thread: at once
    EXPECT_EQ (toggles(), (std::vector<bool> { false, false, true }));
}

TEST_F (MultiStateButtonTest, AValueOutsideTheStatesLeavesEveryButtonOff)
{
    // A second row with two states on the same parameter; value 2 has no button (indices 0 and 1),
    // so both buttons stay off.
    ScriptedMultiStateButton two (manager, "scale_switch", 2);
    manager.setParameterValue ("scale_switch", 2.0f, true);
    EXPECT_FALSE (two.getButtons()[0]->getToggleState());
    EXPECT_FALSE (two.getButtons()[1]->getToggleState());
}

TEST_F (MultiStateButtonTest, RightClicksCopyAndPasteSlotsWithoutSelectingThem)
{
    ZelvarTest::TestWindow window (parent);
    juce::Array<std::pair<int, int>> pastes;
    slots.onPasteScale = [&] (int from, int to) { pastes.add ({ from, to }); };

    window.rightClick (*slots.getButtons()[0], { 10.0f, 10.0f });
    // With nothing copied the menu offers only Copy (id 1), labelled with the slot's 1-based
    // number.
    EXPECT_EQ (slots.menus.joinIntoString ("|"), "1:Copy Scale 1");
    EXPECT_EQ (slots.lastParent, &parent);
    slots.choose (MultiStateButton::copyItem);
    EXPECT_EQ (slots.getCopiedIndex(), 0);

    window.rightClick (*slots.getButtons()[2], { 10.0f, 10.0f });
    // After slot 0 is copied, other slots add Paste (id 2), named after the copied slot.
    EXPECT_EQ (slots.menus[1], "1:Copy Scale 3,2:Paste Scale 1");
    slots.choose (MultiStateButton::pasteItem);
    ASSERT_EQ (pastes.size(), 1);
    // onPasteScale receives 0-based indices: (copied slot, target slot).
    EXPECT_EQ (pastes[0], std::make_pair (0, 2));

    // The copy stays: it pastes into another slot too; a dismissed menu does nothing.
    window.rightClick (*slots.getButtons()[1], { 10.0f, 10.0f });
    EXPECT_EQ (slots.menus[2], "1:Copy Scale 2,2:Paste Scale 1");
    slots.choose (MultiStateButton::pasteItem);
    window.rightClick (*slots.getButtons()[1], { 10.0f, 10.0f });
    // A result of 0 stands for a dismissed menu; pastes stays at 2.
    slots.choose (0);
    EXPECT_EQ (pastes.size(), 2);
    EXPECT_EQ (pastes[1], std::make_pair (0, 1));

    // None of it selected a slot.
    EXPECT_EQ (toggles(), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (manager.getParameterValue ("scale_switch"), 0.0f);
}

TEST_F (MultiStateButtonTest, APasteWithoutHandlerAndRightClicksOffTheButtonsDoNothing)
{
    ZelvarTest::TestWindow window (parent);
    window.rightClick (*slots.getButtons()[0], { 10.0f, 10.0f });
    slots.choose (MultiStateButton::copyItem);
    window.rightClick (*slots.getButtons()[1], { 10.0f, 10.0f });
    slots.choose (MultiStateButton::pasteItem);   // no onPasteScale: nothing happens

    // x = 2 lies in the 5-pixel margin before the first button.
    window.rightClick ({ 2.0f, 10.0f });          // the margin left of the first button
    window.click (*slots.getButtons()[1], { 10.0f, 10.0f }, juce::ModifierKeys::ctrlModifier);
    // Still two menus: neither the margin right-click nor the ctrl-click opened one.
    EXPECT_EQ (slots.menus.size(), 2);
}

TEST_F (MultiStateButtonTest, AMenuClosingAfterTheButtonIsGoneIsIgnored)
{
    auto doomed = std::make_unique<ScriptedMultiStateButton> (manager, "scale_switch", 3);
    doomed->setBounds (0, 0, 106, 30);
    int pastes = 0;
    doomed->onPasteScale = [&] (int, int) { ++pastes; };

    {
        // The window sits in its own scope, so it is destroyed before the button while the menu
        // callback is still pending.
        ZelvarTest::TestWindow window (*doomed);
        window.rightClick (*doomed->getButtons()[0], { 10.0f, 10.0f });
    }

    auto callback = std::move (doomed->pendingResult);
    doomed.reset();
    // The callback runs after its button is destroyed; it must not reach the button or
    // onPasteScale.
    callback (MultiStateButton::copyItem);
    EXPECT_EQ (pastes, 0);
}

// The real menu, in a scaled view as the editor's: whichever slot is right-clicked, the menu
// opens clear of the whole row it acts on, in the view that holds the row.
TEST_F (MultiStateButtonTest, TheMenuOpensClearOfItsButtonRow)
{
    juce::Component window;
    juce::Component view;
    window.setSize (800, 500);
    view.setBounds (0, 0, 1000, 600);
    // 1000 x 600 scaled by 0.8 gives 800 x 480, which fits in the 800 x 500 window.
    view.setTransform (juce::AffineTransform::scale (0.8f));
    window.addAndMakeVisible (view);

    // The plain MultiStateButton, not the scripted one, so a real popup menu is shown.
    MultiStateButton row (manager, "scale_switch", 3);
    // Right of the view's centre and near its top, where the editor has it.
    row.setBounds (700, 90, 106, 25);
    view.addAndMakeVisible (row);
    ZelvarTest::TestWindow host (window);

    for (int slot = 0; slot < 3; ++slot)
    {
        auto& button = *row.getButtons()[slot];
        host.rightClick (button, button.getLocalBounds().getCentre().toFloat());

        juce::Component* menu = nullptr;
        // The shown menu is looked for as a visible child of the view other than the row.
        ASSERT_TRUE (ZelvarTest::pumpUntil ([&]
        {
            for (auto* child : view.getChildren())
                if (child != &row && child->isVisible())
                    menu = child;
            return menu != nullptr;
        }, 2000)) << "slot " << slot + 1 << ": no menu";

        const auto menuBounds = menu->getBounds();
        EXPECT_FALSE (menuBounds.intersects (row.getBounds()))
            << "slot " << slot + 1 << ": the menu " << menuBounds.toString() << " covers the row " << row.getBounds().toString();
        EXPECT_TRUE (view.getLocalBounds().contains (menuBounds)) << "slot " << slot + 1;

        // Right under (or over) the slot it acts on, starting at its left edge.
        const auto slotBounds = view.getLocalArea (&button, button.getLocalBounds());
        EXPECT_NEAR (menuBounds.getX(), slotBounds.getX(), 3) << "slot " << slot + 1 << ": the menu " << menuBounds.toString();
        EXPECT_TRUE (std::abs (menuBounds.getY() - row.getBottom()) <= 3 || std::abs (menuBounds.getBottom() - row.getY()) <= 3)
            << "slot " << slot + 1 << ": the menu " << menuBounds.toString() << " is not next to the row " << row.getBounds().toString();

        juce::PopupMenu::dismissAllActiveMenus();
        // Waits until only the row is left in the view, so the next slot finds only its own menu.
        ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return view.getNumChildComponents() == 1; }, 2000));
    }
}

TEST (MultiStateButtonPopupLnf, ItemTextIsInsetAndTheSheetIsWhite)
{
    // The item's text area is inset 18 on the left and 6 on the right here, but 16 and 4 in a
    // 60-wide item; top and bottom lose 1 each, and a 10 x 1 area collapses to zero size.
    EXPECT_EQ (MultiStateButton::PopupLnf::getItemTextArea ({ 10, 20, 200, 24 }), juce::Rectangle<int> (28, 21, 176, 22));
    EXPECT_EQ (MultiStateButton::PopupLnf::getItemTextArea ({ 0, 0, 60, 24 }), juce::Rectangle<int> (16, 1, 40, 22));
    EXPECT_EQ (MultiStateButton::PopupLnf::getItemTextArea ({ 0, 0, 10, 1 }).getWidth(), 0);
    EXPECT_EQ (MultiStateButton::PopupLnf::getItemTextArea ({ 0, 0, 10, 1 }).getHeight(), 0);

    MultiStateButton::PopupLnf lnf;
    juce::Image image (juce::Image::ARGB, 120, 60, true);
    {
        juce::Graphics g (image);
        lnf.drawPopupMenuBackground (g, 120, 60);
        // The arguments mark the item as active and highlighted, neither a separator nor ticked,
        // with no submenu.
        lnf.drawPopupMenuItem (g, { 0, 30, 120, 24 }, false, true, true, false, false, "Copy Scale 1", {}, nullptr, nullptr);
    }

    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 60, 10), juce::Colours::white));
    EXPECT_EQ (ZelvarTest::pixelAt (image, 0, 0).getAlpha(), 0);   // rounded corner
    // (117, 42) lies inside the highlighted item's row (y 30 to 54), near its right edge.
    EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 117, 42), Theme::buttonOn));
    const auto text = ZelvarTest::inkBounds (image, { 0, 30, 120, 24 }, Theme::buttonOn, 40);
    EXPECT_GE (text.getX(), 18);
    EXPECT_LE (text.getX(), 21);
}
} // namespace
