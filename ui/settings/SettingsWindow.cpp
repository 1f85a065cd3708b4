/*
 * Builds the settings menu: a main list whose selected row shows one of five sub-menu lists, each
 * with its own model that runs a row's action when the user picks that row. The actions write a
 * state-tree property, the "smart_q" parameter or the default scale preference. Changes to the
 * tree or the parameter go through pendingValues to showCurrentValues, which reselects the
 * matching sub-rows while showingValues is set, so those selections run no action. Main rows
 * follow the MainRow enum, which also indexes subMenus.
 */
#include "ui/settings/SettingsWindow.h"

#include "processor/PluginProcessor.h"
#include "processor/state/StateKeys.h"
#include "ui/labels/FittedText.h"
#include "ui/theme/Theme.h"

namespace
{
// The parameter the "Smart Mode" sub-menu writes, reads and listens to.
const juce::String smartQ { "smart_q" };

// In MainRow order and indexed by row, so there must be numMainRows captions.
const juce::StringArray mainCaptions { "Note Keys Display", "Spectrum Analyzer", "Smart Mode", "GUI Size",
                                       "Keep Current Scale", "About" };

void paintRow (juce::Graphics& g, const juce::String& caption, juce::Font font, juce::Rectangle<int> area, bool selected)
{
    g.setColour (selected ? Theme::listTextSelected : Theme::listText);
    g.setFont (font);
    FittedText::draw (g, caption, area, juce::Justification::centredLeft);
}
} // namespace

//==============================================================================
void SettingsWindow::MenuModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;

    paintRow (g, mainCaptions[row], mainCaptionFont (width), { 0, 0, width, height }, selected);
}

juce::Font SettingsWindow::MenuModel::mainCaptionFont (int width)
{
    // One size for the whole column: the 24-point face, set smaller as a whole where the longest
    // caption would not fit the row. Fitted one by one, the long captions came out squeezed and
    // smaller than the short ones beside them.
    auto font = Theme::fontRegular.withPointHeight (24.0f);
    float widest = 0.0f;

    for (const auto& caption : mainCaptions)
        widest = juce::jmax (widest, font.getStringWidthFloat (caption));

    // Example: if the widest caption measures 300 and the row is 250 wide, room is 245 and the
    // height shrinks by 245/300, about 0.82. The room > 0 test keeps a zero-width row from
    // producing a zero or negative height.
    const auto room = 0.98f * static_cast<float> (width);

    if (widest > room && room > 0.0f)
        font = font.withHeight (font.getHeight() * room / widest);

    return font;
}

void SettingsWindow::MenuModel::selectedRowsChanged (int lastRowSelected)
{
    // After a deselection lastRowSelected is -1, so mainRowChosen hides every sub-menu.
    if (action != nullptr)
        action (lastRowSelected);
}

SettingsWindow::SubMenuModel::SubMenuModel (juce::StringArray rowCaptions, std::function<void (int)> rowAction,
                                            const bool& isShowingValues)
    : captions (std::move (rowCaptions)),
      action (std::move (rowAction)),
      showingValues (isShowingValues)
{
}

void SettingsWindow::SubMenuModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= getNumRows())
        return;

    paintRow (g, captions[row], Theme::fontThin.withPointHeight (24.0f), { 20, 0, width, height }, selected);
}

void SettingsWindow::SubMenuModel::selectedRowsChanged (int lastRowSelected)
{
    // showingValues refers to the window's flag, which is true only inside showCurrentValues, so
    // rows selected there only display a value. A deselection arrives as -1 and is ignored as
    // well.
    if (showingValues || lastRowSelected < 0 || lastRowSelected >= getNumRows() || action == nullptr)
        return;

    action (lastRowSelected);
}

//==============================================================================
SettingsWindow::SettingsWindow (ZelvarEQAudioProcessor& processorToUse)
    : processor (processorToUse),
      valueTreeState (processorToUse.getParameterManager().getValueTreeState()),
      mainModel ([this] (int row) { mainRowChosen (row); })
{
    helpText = "Undefined";

    // Every model keeps a reference to showingValues, so the models must not outlive the window;
    // the window owns them through subMenus.
    auto makeSubMenu = [this] (juce::StringArray captions, std::function<void (int)> action)
    {
        SubMenu menu;
        menu.model = std::make_unique<SubMenuModel> (std::move (captions), std::move (action), showingValues);
        menu.list = std::make_unique<juce::ListBox> (juce::String(), menu.model.get());
        return menu;
    };

    // Row 0, sharps, is stored as true; showCurrentValues maps true back to row 0.
    subMenus[noteKeysRow] = makeSubMenu ({ "Sharps '#'", "Flats 'b'" },
                                         [this] (int row) { setStateProperty (StateKeys::useSharpNotes, row == 0); });
    // The row index itself is stored (0 Pre, 1 Post, 2 Pre/Post, 3 Off), and showCurrentValues
    // uses the stored value as the row to select.
    subMenus[spectrumAnalyserRow] = makeSubMenu ({ "Pre", "Post", "Pre/Post", "Off" },
                                                 [this] (int row) { setStateProperty (StateKeys::fftPosition, row); });
    subMenus[smartModeRow] = makeSubMenu ({ "On", "Off" }, [this] (int row)
    {
        // "On" writes 1 and "Off" writes 0; showCurrentValues treats any value above 0.5 as on.
        processor.getParameterManager().setParameterValue (smartQ, row == 0 ? 1.0f : 0.0f, true);
    });
    subMenus[guiSizeRow] = makeSubMenu ({ "Set As Default" }, [this] (int)
    {
        if (currentScaleSource != nullptr)
            processor.getPreferences().setValue (ZelvarEQ::Preferences::defaultUiScale, currentScaleSource());

        // The row acts as a push button: it lets go of its selection shortly after.
        juce::Component::SafePointer<juce::ListBox> list (subMenus[guiSizeRow].list.get());
        // The SafePointer makes the delayed call do nothing if the list is gone by then. The
        // deselection reaches selectedRowsChanged as -1, which runs no action.
        juce::Timer::callAfterDelay (deselectDelayMs, [list]
        {
            if (list != nullptr)
                list->deselectAllRows();
        });
    });
    subMenus[keepCurrentScaleRow] = makeSubMenu ({ "On", "Off" },
                                                 [this] (int row) { setStateProperty (StateKeys::scaleLockOn, row == 0); });

    mainList.setModel (&mainModel);
    mainList.setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
    addAndMakeVisible (mainList);

    for (auto& menu : subMenus)
    {
        menu.list->setColour (juce::ListBox::backgroundColourId, juce::Colours::transparentWhite);
        addChildComponent (*menu.list);
        menu.list->updateContent();
    }

    // Selecting a main row calls mainRowChosen, so the window opens showing the Note Keys
    // sub-menu.
    mainList.selectRow (noteKeysRow);

    valueTreeState.state.addListener (this);
    // This has to run after every sub-menu list exists and has its model, because it selects rows
    // in them.
    showCurrentValues();
    processor.getParameterManager().addListener (smartQ, this);
}

SettingsWindow::~SettingsWindow()
{
    processor.getParameterManager().removeListener (smartQ, this);
    valueTreeState.state.removeListener (this);
}

void SettingsWindow::mainRowChosen (int row)
{
    // Only the sub-menu at the chosen index is shown; "About" (index 5) and -1 are past the five
    // sub-menus, so they show none.
    for (int i = 0; i < numSubMenus; ++i)
        subMenus[static_cast<std::size_t> (i)].list->setVisible (i == row);

    if (row != aboutRow)
        return;

    if (aboutAction != nullptr)
        aboutAction();

    // Deselecting lets "About" be chosen again at once and leaves no sub-menu showing.
    juce::Component::SafePointer<juce::ListBox> list (&mainList);
    juce::Timer::callAfterDelay (deselectDelayMs, [list]
    {
        if (list != nullptr)
            list->deselectAllRows();
    });
}

void SettingsWindow::setStateProperty (const juce::Identifier& property, const juce::var& value)
{
    valueTreeState.state.setProperty (property, value, nullptr);
}

void SettingsWindow::selectShownRow (juce::ListBox& list, int row)
{
    // A stored value with no matching row, such as an fftPosition of 7, clears the selection. An
    // already selected row is left alone, so no selection change is raised.
    if (row < 0 || row >= list.getModel()->getNumRows())
        list.deselectAllRows();
    else if (! list.isRowSelected (row))
        list.selectRow (row);
}

void SettingsWindow::showCurrentValues()
{
    // The flag is restored on exit, which keeps the selections below from running row actions.
    const juce::ScopedValueSetter<bool> showing (showingValues, true);
    const auto& state = valueTreeState.state;

    const auto smartOn = processor.getParameterManager().getParameterValue (smartQ) > 0.5f;
    selectShownRow (*subMenus[smartModeRow].list, smartOn ? 0 : 1);
    selectShownRow (*subMenus[noteKeysRow].list, static_cast<bool> (state[StateKeys::useSharpNotes]) ? 0 : 1);
    selectShownRow (*subMenus[spectrumAnalyserRow].list, static_cast<int> (state[StateKeys::fftPosition]));
    selectShownRow (*subMenus[keepCurrentScaleRow].list, static_cast<bool> (state[StateKeys::scaleLockOn]) ? 0 : 1);
}

void SettingsWindow::parameterChanged (const juce::String&, float)
{
    // Any change, whatever its parameter, refreshes all shown values through pendingValues.
    pendingValues.postOrDeliver();
}

void SettingsWindow::valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier&)
{
    pendingValues.postOrDeliver();
}

void SettingsWindow::valueTreeRedirected (juce::ValueTree&)
{
    pendingValues.postOrDeliver();
}

void SettingsWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF434551));
    g.setColour (juce::Colour (0xFF393B48));
    // The sub-menu column, from its left edge to the right side, gets a darker panel.
    g.fillRect (getLocalBounds().withLeft (subMenus[0].list->getX()));
}

void SettingsWindow::resized()
{
    const auto bounds = getLocalBounds();
    const auto innerWidth = juce::jmax (0, bounds.getWidth() - 40);
    const auto innerHeight = juce::jmax (0, bounds.getHeight() - 40);
    // Example: a width of 440 gives an inner width of 400, a main column of 240, and a sub-menu
    // column 160 wide at x 260.
    const auto mainWidth = juce::jmin (innerWidth, static_cast<int> (static_cast<float> (innerWidth) * 0.6f));

    mainList.setBounds (bounds.getX() + 20, bounds.getY() + 20, mainWidth, innerHeight);

    for (auto& menu : subMenus)
        menu.list->setBounds (bounds.getX() + 20 + mainWidth, bounds.getY() + 20, innerWidth - mainWidth, innerHeight);
}
