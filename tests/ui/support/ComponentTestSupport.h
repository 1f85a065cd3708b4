#pragma once

/*  Component tests without a screen.

    A component under test is hosted in a TestWindow: a desktop window whose peer is a stand-in
    that needs no display. Events then go through JUCE's own routing (the mouse source, the
    component under the pointer, mouse listeners of parents, hover state, click counting and
    keyboard focus), exactly as from a real window.

        MyWidget widget;
        widget.setSize (40, 30);
        ZelvarTest::TestWindow window (widget);          // hosts it at (0, 0)

        window.click ({ 20, 15 });                       // positions in the widget's coordinates
        window.click ({ 20, 15 }, juce::ModifierKeys::altModifier);
        window.rightClick ({ 20, 15 });
        window.doubleClick ({ 20, 15 });
        window.press ({ 20, 15 }, juce::ModifierKeys::shiftModifier);  // mouse down
        window.dragTo ({ 20, 5 }, juce::ModifierKeys::shiftModifier);   // held buttons stay held
        window.release ({ 20, 5 });                                     // mouse up
        window.moveTo ({ 5, 5 });                        // enter / move / exit
        window.moveAway();
        window.wheel ({ 20, 15 }, 0.0f, 0.25f, juce::ModifierKeys::ctrlModifier);
        window.pressKey (juce::KeyPress (juce::KeyPress::returnKey));
        window.typeText ("12.5");                         // to the focused component

        // Events can also target a child: window.click (child, { 3, 3 }).

        const auto image = ZelvarTest::render (widget);   // paints it, honouring its alpha
        EXPECT_TRUE (ZelvarTest::coloursNear (ZelvarTest::pixelAt (image, 20, 15), expected));
        const auto ink = ZelvarTest::inkBounds (image, image.getBounds(), backgroundColour);

        window.clearRepaints(); ...; EXPECT_FALSE (window.wasRepainted (widget));

        ZelvarTest::pumpUntil ([&] { return label.getText() == "in"; }, 2000);  // bounded loop
        ZelvarTest::pumpFor (100);                         // timers and async updates run here

    A widget need not be in a window to be painted: render() works on any component. Event time
    is a clock of the window's own that steps one millisecond per event and a second between
    separate gestures, so two clicks only count as a double-click through doubleClick().
*/

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace ZelvarTest
{
//==============================================================================
/** Runs the message loop until the condition holds or the time is up; true when it held. */
inline bool pumpUntil (const std::function<bool()>& condition, int timeoutMs)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (timeoutMs);

    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return condition();

        messageManager->runDispatchLoopUntil (5);
    }

    return true;
}

/** Runs the message loop for about this long: timers and posted messages get delivered. */
inline void pumpFor (int milliseconds)
{
    auto* messageManager = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (milliseconds);

    while (juce::Time::getMillisecondCounter() < deadline)
        messageManager->runDispatchLoopUntil (5);
}

//==============================================================================
/** Paints the component and its children into a new ARGB image over a backdrop. The component's
    own alpha is applied, as its parent would apply it (a snapshot would ignore it).
*/
inline juce::Image render (juce::Component& component,
                           juce::Colour backdrop = juce::Colours::transparentBlack)
{
    jassert (component.getWidth() > 0 && component.getHeight() > 0);

    juce::Image image (juce::Image::ARGB, juce::jmax (1, component.getWidth()), juce::jmax (1, component.getHeight()),
                       true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        g.fillAll (backdrop);
        component.paintEntireComponent (g, false);
    }
    return image;
}

/** Paints the component and its children over an earlier frame, only inside the areas given (in
    the component's coordinates), as a window repaints what was asked of it: the frame a partial
    repaint leaves on screen. */
inline void renderOnly (juce::Image& frame, juce::Component& component, const juce::RectangleList<int>& areas,
                        juce::Colour backdrop = juce::Colours::transparentBlack)
{
    juce::Graphics g (frame);

    if (! g.reduceClipRegion (areas))
        return;

    {
        const juce::Graphics::ScopedSaveState cleared (g);
        g.setColour (backdrop);
        g.getInternalContext().fillRect (frame.getBounds(), true);
    }

    component.paintEntireComponent (g, false);
}

/** How many pixels of two images of one size differ in any channel. */
inline int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int count = 0;

    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y).getARGB() != b.getPixelAt (x, y).getARGB())
                ++count;

    return count;
}

/** The (unpremultiplied) colour of one pixel. */
inline juce::Colour pixelAt (const juce::Image& image, int x, int y)
{
    jassert (image.getBounds().contains (x, y));
    return image.getPixelAt (x, y);
}

inline juce::Colour pixelAt (const juce::Image& image, juce::Point<int> point)
{
    return pixelAt (image, point.x, point.y);
}

/** The largest difference of any of the four channels. */
inline int colourDistance (juce::Colour a, juce::Colour b)
{
    const auto difference = [] (juce::uint8 x, juce::uint8 y) { return std::abs (static_cast<int> (x) - static_cast<int> (y)); };

    return juce::jmax (difference (a.getAlpha(), b.getAlpha()), difference (a.getRed(), b.getRed()),
                       difference (a.getGreen(), b.getGreen()), difference (a.getBlue(), b.getBlue()));
}

/** A gtest check that prints both colours when they differ by more than the tolerance. */
inline ::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    if (colourDistance (actual, expected) <= tolerance)
        return ::testing::AssertionSuccess();

    return ::testing::AssertionFailure() << "colour 0x" << actual.toDisplayString (true)
                                         << " is not 0x" << expected.toDisplayString (true)
                                         << " (tolerance " << tolerance << ")";
}

/** The smallest rectangle inside the area holding every pixel that differs from the background by
    more than the tolerance; empty when the area has no ink.
*/
inline juce::Rectangle<int> inkBounds (const juce::Image& image, juce::Rectangle<int> area,
                                       juce::Colour background, int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());
    int left = area.getRight(), top = area.getBottom(), right = area.getX(), bottom = area.getY();

    for (int y = area.getY(); y < area.getBottom(); ++y)
    {
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            if (colourDistance (image.getPixelAt (x, y), background) > tolerance)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x + 1);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y + 1);
            }
        }
    }

    if (right <= left || bottom <= top)
        return {};

    return { left, top, right - left, bottom - top };
}

/** Where a label's text is inked, in its parent's coordinates: the label painted alone over
    black. Empty when it draws nothing. */
inline juce::Rectangle<int> labelInkInParent (juce::Label& label)
{
    const auto image = render (label, juce::Colours::black);
    return inkBounds (image, image.getBounds(), juce::Colours::black).translated (label.getX(), label.getY());
}

/** True when a label's text fits its text area (its bounds less its border) on one line at the
    least squeeze we allow, so the label squeezes it rather than cutting it short. */
inline bool labelTextFitsWhole (const juce::Label& label, float minimumSqueeze)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    return label.getFont().getStringWidthFloat (label.getText()) * minimumSqueeze <= (float) area.getWidth();
}

/** How many pixels of the area differ from the background by more than the tolerance. */
inline int inkPixelCount (const juce::Image& image, juce::Rectangle<int> area, juce::Colour background, int tolerance = 24)
{
    area = area.getIntersection (image.getBounds());
    int count = 0;

    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (colourDistance (image.getPixelAt (x, y), background) > tolerance)
                ++count;

    return count;
}

//==============================================================================
/** A window peer that needs no display: it keeps its bounds, draws nothing and always has focus. */
class ScreenlessPeer : public juce::ComponentPeer
{
public:
    ScreenlessPeer (juce::Component& owner, int flags) : juce::ComponentPeer (owner, flags) {}

    using juce::ComponentPeer::localToGlobal;
    using juce::ComponentPeer::globalToLocal;

    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> relative) override { return relative + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> screen) override { return screen - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> localPos, bool) const override { return bounds.withZeroOrigin().contains (localPos); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return true; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
    void repaint (const juce::Rectangle<int>& area) override { repaintedAreas.add (area); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }

    /** Every area that components asked to repaint since the last clear, in window coordinates. */
    juce::RectangleList<int> repaintedAreas;

private:
    juce::Rectangle<int> bounds;
};

/** Hosts one component on a ScreenlessPeer and sends it mouse and key events through JUCE. */
class TestWindow : public juce::Component
{
public:
    /** Hosts the content at (0, 0) in a window of its size (give it a size first). */
    explicit TestWindow (juce::Component& contentToHost) : content (contentToHost)
    {
        jassert (content.getWidth() > 0 && content.getHeight() > 0);
        provideScreenlessDisplay();
        setOpaque (true);
        setSize (content.getRight(), content.getBottom());
        addAndMakeVisible (content);
        setVisible (true);
        addToDesktop (0);

        // The mouse source outlives windows: start from a known place off this window, so the
        // first move of a test is a move even when an earlier test ended at the same spot.
        moveAway();
    }

    ~TestWindow() override
    {
        moveAway();
        juce::ModifierKeys::currentModifiers = {};
        removeFromDesktop();
        removeChildComponent (&content);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    //==============================================================================
    /** Positions are in the coordinates of the target: the hosted content unless given. */
    void moveTo (juce::Point<float> position) { moveTo (content, position); }
    void moveTo (juce::Component& target, juce::Point<float> position)
    {
        send (toWindow (target, position), keyboardModifiers (heldModifiers));
    }

    /** Moves the pointer off the window, so the component under it gets its exit. */
    void moveAway()
    {
        if (auto* peer = getPeer())
        {
            heldModifiers = {};
            juce::ModifierKeys::currentModifiers = {};
            peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, awayFromWindow, {},
                                    juce::MouseInputSource::defaultPressure, 0.0f, nextTime (1));
        }
    }

    void press (juce::Point<float> position, juce::ModifierKeys modifiers = {},
                    juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        press (content, position, modifiers, button);
    }

    void press (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {},
                    juce::ModifierKeys::Flags button = juce::ModifierKeys::leftButtonModifier)
    {
        const auto windowPosition = toWindow (target, position);
        timeStep = separateGestureStepMs;
        send (windowPosition, keyboardModifiers (modifiers));
        heldModifiers = keyboardModifiers (modifiers).withFlags (button);
        send (windowPosition, heldModifiers);
    }

    /** Moves the pointer with the held buttons; the keyboard modifiers may change on the way. */
    void dragTo (juce::Point<float> position, juce::ModifierKeys modifiers = {}) { dragTo (content, position, modifiers); }
    void dragTo (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        heldModifiers = keyboardModifiers (modifiers).withFlags (heldModifiers.getRawFlags() & juce::ModifierKeys::allMouseButtonModifiers);
        send (toWindow (target, position), heldModifiers);
    }

    void release (juce::Point<float> position, juce::ModifierKeys modifiers = {}) { release (content, position, modifiers); }
    void release (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        heldModifiers = keyboardModifiers (modifiers);
        send (toWindow (target, position), heldModifiers);
    }

    void click (juce::Point<float> position, juce::ModifierKeys modifiers = {}) { click (content, position, modifiers); }
    void click (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        press (target, position, modifiers);
        release (target, position, modifiers);
    }

    void rightClick (juce::Point<float> position, juce::ModifierKeys modifiers = {}) { rightClick (content, position, modifiers); }
    void rightClick (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        press (target, position, modifiers, juce::ModifierKeys::rightButtonModifier);
        release (target, position, modifiers);
    }

    /** Two clicks in quick succession at one spot: JUCE sends the double-click after the second release. */
    void doubleClick (juce::Point<float> position, juce::ModifierKeys modifiers = {}) { doubleClick (content, position, modifiers); }
    void doubleClick (juce::Component& target, juce::Point<float> position, juce::ModifierKeys modifiers = {})
    {
        click (target, position, modifiers);

        const auto windowPosition = toWindow (target, position);
        heldModifiers = keyboardModifiers (modifiers).withFlags (juce::ModifierKeys::leftButtonModifier);
        send (windowPosition, heldModifiers);
        heldModifiers = keyboardModifiers (modifiers);
        send (windowPosition, heldModifiers);
    }

    /** A wheel turn over the position; 1.0 is a large step of the wheel. */
    void wheel (juce::Point<float> position, float deltaX, float deltaY, juce::ModifierKeys modifiers = {})
    {
        wheel (content, position, deltaX, deltaY, modifiers);
    }

    void wheel (juce::Component& target, juce::Point<float> position, float deltaX, float deltaY, juce::ModifierKeys modifiers = {})
    {
        const auto windowPosition = toWindow (target, position);
        send (windowPosition, keyboardModifiers (modifiers));

        juce::MouseWheelDetails details;
        details.deltaX = deltaX;
        details.deltaY = deltaY;
        details.isReversed = false;
        details.isSmooth = false;
        details.isInertial = false;

        juce::ModifierKeys::currentModifiers = keyboardModifiers (modifiers);
        getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, windowPosition, nextTime (1), details);
    }

    /** A key press for the component that has keyboard focus (or the window's content). */
    bool pressKey (const juce::KeyPress& key)
    {
        juce::ModifierKeys::currentModifiers = key.getModifiers();
        const auto used = getPeer()->handleKeyPress (key);
        juce::ModifierKeys::currentModifiers = {};
        return used;
    }

    /** Types each character as a key press of its own. */
    void typeText (const juce::String& text)
    {
        for (auto character : text)
            pressKey (juce::KeyPress (static_cast<int> (character), {}, character));
    }

    juce::Component& getContent() noexcept { return content; }

    /** Forgets the repaints asked for so far. */
    void clearRepaints() { getScreenlessPeer().repaintedAreas.clear(); }

    /** Every area asked to be repainted since the last clear, in the window's coordinates. */
    const juce::RectangleList<int>& getRepaintedAreas() { return getScreenlessPeer().repaintedAreas; }

    /** True when a repaint touching the component was asked for since the last clear. */
    bool wasRepainted (juce::Component& component)
    {
        return getScreenlessPeer().repaintedAreas.intersectsRectangle (getLocalArea (&component, component.getLocalBounds()));
    }

protected:
    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override { return new ScreenlessPeer (*this, styleFlags); }

private:
    static constexpr juce::int64 separateGestureStepMs = 1000;
    static inline const juce::Point<float> awayFromWindow { -10000.0f, -10000.0f };

    juce::Component& content;
    juce::ModifierKeys heldModifiers;
    juce::int64 clock = juce::Time::currentTimeMillis();
    juce::int64 timeStep = 1;

    static juce::ModifierKeys keyboardModifiers (juce::ModifierKeys modifiers)
    {
        return modifiers.withoutMouseButtons();
    }

    /** Without a display JUCE knows no screen, and a drag that hides the pointer (a slider's
        velocity mode) asks for the monitor around it: a stand-in full-HD screen answers.
    */
    static void provideScreenlessDisplay()
    {
        auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

        if (! displays.displays.isEmpty())
            return;

        juce::Displays::Display screen;
        screen.totalArea = screen.userArea = { 0, 0, 1920, 1080 };
        screen.scale = 1.0;
        screen.dpi = 96.0;
        screen.isMain = true;
        displays.displays.add (screen);
    }

    ScreenlessPeer& getScreenlessPeer() { return *static_cast<ScreenlessPeer*> (getPeer()); }

    juce::Point<float> toWindow (juce::Component& target, juce::Point<float> position)
    {
        jassert (&target == this || isParentOf (&target));
        return getLocalPoint (&target, position);
    }

    juce::int64 nextTime (juce::int64 minimumStep)
    {
        clock += juce::jmax (minimumStep, timeStep);
        timeStep = 1;
        return clock;
    }

    void send (juce::Point<float> windowPosition, juce::ModifierKeys modifiers)
    {
        // The platform's peers set the process-wide modifiers before they route an event.
        juce::ModifierKeys::currentModifiers = modifiers;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, windowPosition, modifiers,
                                     juce::MouseInputSource::defaultPressure, 0.0f, nextTime (1));
    }

    JUCE_DECLARE_NON_COPYABLE (TestWindow)
};
} // namespace ZelvarTest
