#pragma once

#include "processor/parameters/ParameterManager.h"
#include "ui/help/HelpEmitter.h"
#include "ui/threading/PendingUpdates.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

class ZelvarEQAudioProcessor;

/** The settings menu: a main list on the left and the sub-menu of the chosen main row on the
    right. Choosing a sub-row writes a UI setting into the state tree, sets "smart_q" or stores a
    preference; the sub-menus follow those values when they change elsewhere. Showing a value
    only selects its row: nothing is written back, and a row losing its selection changes nothing.
*/
class SettingsWindow : public juce::Component,
                       public HelpEmitter,
                       private ParameterManager::Listener,
                       private juce::ValueTree::Listener
{
public:
    enum MainRow
    {
        noteKeysRow,
        spectrumAnalyserRow,
        smartModeRow,
        guiSizeRow,
        keepCurrentScaleRow,
        aboutRow,
        numMainRows
    };

    static constexpr int numSubMenus = 5;
    static constexpr int deselectDelayMs = 100;

    explicit SettingsWindow (ZelvarEQAudioProcessor& processor);
    ~SettingsWindow() override;

    /** What the "About" row does. */
    void setAboutCallback (std::function<void()> callback) { aboutAction = std::move (callback); }

    /** Where "Set As Default" reads the editor's current scale; without one it stores nothing. */
    void setCurrentScaleSource (std::function<float()> source) { currentScaleSource = std::move (source); }

    juce::ListBox& getMainList() noexcept { return mainList; }
    juce::ListBox& getSubList (int mainRow) { return *subMenus[static_cast<std::size_t> (mainRow)].list; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    class MenuModel : public juce::ListBoxModel
    {
    public:
        explicit MenuModel (std::function<void (int)> rowAction) : action (std::move (rowAction)) {}

        int getNumRows() override { return numMainRows; }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;

        /** The font of every main caption in rows of this width: one size for all of them. */
        static juce::Font mainCaptionFont (int width);

    private:
        std::function<void (int)> action;
    };

    class SubMenuModel : public juce::ListBoxModel
    {
    public:
        SubMenuModel (juce::StringArray rowCaptions, std::function<void (int)> rowAction, const bool& showingValues);

        int getNumRows() override { return captions.size(); }
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;

        /** A user's choice runs the row's action. Showing a value, and a deselection, do not. */
        void selectedRowsChanged (int lastRowSelected) override;

    private:
        juce::StringArray captions;
        std::function<void (int)> action;
        const bool& showingValues;
    };

private:
    struct SubMenu
    {
        std::unique_ptr<SubMenuModel> model;
        std::unique_ptr<juce::ListBox> list;
    };

    void mainRowChosen (int row);
    void showCurrentValues();
    void setStateProperty (const juce::Identifier& property, const juce::var& value);
    static void selectShownRow (juce::ListBox& list, int row);

    void parameterChanged (const juce::String& parameterId, float newValue) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    ZelvarEQAudioProcessor& processor;
    juce::AudioProcessorValueTreeState& valueTreeState;
    bool showingValues = false;
    MenuModel mainModel;
    juce::ListBox mainList;
    std::array<SubMenu, numSubMenus> subMenus;
    std::function<void()> aboutAction;
    std::function<float()> currentScaleSource;

    // Host automation and restores may change values from other threads, the audio thread among them.
    PendingUpdates pendingValues { [this] { showCurrentValues(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SettingsWindow)
};
