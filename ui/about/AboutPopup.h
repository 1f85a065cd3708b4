#pragma once

#include "ui/about/AboutPages.h"
#include "ui/kit/ZelvarLookAndFeel.h"
#include "ui/kit/ZelvarPopup.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace zelvar
{
/** The about window, drawn over the editor's main view: a white panel with a blue header, the
    page selector (Credits, Help) and the page shown. Escape or a click outside the panel hides
    it; its owner builds a new one for every opening.
*/
class AboutPopup : public ZelvarPopup,
                   private juce::Timer
{
public:
    static constexpr int panelWidth = 892;
    static constexpr int panelHeight = 675;
    static constexpr int headerHeight = 77;
    static constexpr int navWidth = 259;

    explicit AboutPopup (juce::AudioProcessor& processor);
    ~AboutPopup() override;

    /** "Zelvar EQ 1.1.0 " and the plug-in format of the running deliverable. */
    static juce::String makeVersionText (juce::AudioProcessor::WrapperType wrapperType);

    void showPage (int pageIndex);
    int getCurrentPage() const noexcept { return currentPage; }
    const juce::String& getVersionText() const noexcept { return versionText; }
    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }

    AboutNavPanel& getNavPanel() noexcept { return navPanel; }
    CreditsPage& getCreditsPage() noexcept { return creditsPage; }
    HelpPage& getHelpPage() noexcept { return helpPage; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void mouseDown (const juce::MouseEvent& event) override;

private:
    void timerCallback() override;
    void updatePages();

    ZelvarLookAndFeel ownLookAndFeel;
    juce::Rectangle<int> panelBounds;
    AboutNavPanel navPanel { [this] (int page) { showPage (page); } };
    CreditsPage creditsPage;
    HelpPage helpPage;
    juce::String versionText;
    int currentPage = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AboutPopup)
};
} // namespace zelvar
