#pragma once

#include "editor/scale/SharpsSetting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class ZelvarEQAudioProcessor;

/** The scale popup: twelve roots on the left, fifteen scale types on the right.

    A scale is chosen by clicking a root row, which only records the root and clears the type
    list, and then a type row, which reports (root, type) through onScaleSelected. Clearing the
    type list reports type -1.
*/
class ScalePresetWindow : public juce::Component
{
public:
    explicit ScalePresetWindow (ZelvarEQAudioProcessor& processor);

    void paint (juce::Graphics& g) override;
    void resized() override;

    /** Shows a band's scale: selects the type row, then the root row (each scrolled into view).
        A root that differs from the selected root row clears the type list again, so after a
        change of root no type row is selected. An unknown type selects no type row.
    */
    void showScale (int root, int scaleType);

    juce::ListBox& getRootList() noexcept { return rootList; }
    juce::ListBox& getKeyList() noexcept { return keyList; }
    int getSelectedRoot() const noexcept { return selectedRoot; }
    int getSelectedKey() const noexcept { return selectedKey; }
    bool isShowingSharps() const noexcept { return rootModel.useSharps; }

    /** (root, type) of a clicked type row; type -1 when the type list was cleared. */
    std::function<void (int root, int key)> onScaleSelected;

    static constexpr int margin = 20;

    /** What the two lists' models share: the sharps-or-flats choice and the report of the row
        selected.
    */
    class RowModel : public juce::ListBoxModel
    {
    public:
        void selectedRowsChanged (int lastRowSelected) override;

        bool useSharps = true;
        std::function<void (int row)> onRowSelected;
    };

    class RootModel : public RowModel
    {
    public:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    };

    class KeyModel : public RowModel
    {
    public:
        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    };

private:
    void showSharps (bool useSharps);

    ZelvarEQAudioProcessor& processor;
    RootModel rootModel;
    juce::ListBox rootList { "Root Selection", &rootModel };
    KeyModel keyModel;
    juce::ListBox keyList { "Key Selection", &keyModel };
    int selectedRoot = 0;
    int selectedKey = 0;
    SharpsSetting sharps;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScalePresetWindow)
};
