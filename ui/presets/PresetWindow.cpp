#include "ui/presets/PresetWindow.h"

#include "ui/presets/PresetChevrons.h"
#include "ui/theme/Theme.h"

#include <algorithm>

namespace ZelvarEQ
{
namespace
{
const juce::String allName { ReservedNames::all.toString() };
const juce::String favouritesName { ReservedNames::favourites.toString() };
const juce::String userName { "User" };
constexpr int rowsPerList = 13;

int rankOf (const juce::String& name)
{
    if (name == allName)
        return 0;

    if (name == favouritesName)
        return 1;

    if (name == userName)
        return 2;

    return 3;
}

juce::Array<PresetInfo> presetsOf (PresetManager& presetManager, const juce::String& category)
{
    if (category.isEmpty())
        return {};

    return presetManager.getPresets (juce::Identifier (category));
}
} // namespace

//==============================================================================
void PresetWindow::ScrollbarLnf::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                                bool isScrollbarVertical, int thumbStartPosition, int thumbSize,
                                                bool isMouseOver, bool)
{
    const auto thumb = isScrollbarVertical
                           ? juce::Rectangle<int> (x + 1, thumbStartPosition + 1, juce::jmax (0, width - 2), juce::jmax (0, thumbSize - 2))
                           : juce::Rectangle<int> (thumbStartPosition + 1, y + 1, juce::jmax (0, thumbSize - 2), juce::jmax (0, height - 2));
    const auto thickness = isScrollbarVertical ? width : height;
    const juce::Colour cyan (0xFF3CFEFE);

    g.setColour (isMouseOver ? cyan.brighter (0.25f) : cyan);
    g.fillRoundedRectangle (thumb.toFloat(), static_cast<float> (thickness / 2));
}

//==============================================================================
PresetWindow::PresetModel::PresetListComp::PresetListComp (const PresetInfo& presetToShow, FavoritesManager& favouritesManager)
    : font (Theme::fontThin.withPointHeight (18.0f)),
      preset (presetToShow),
      favoriteButton (presetToShow, favouritesManager)
{
    favoriteButton.setImages (createHeartOutline(), createHeartFilled(), false);
    addAndMakeVisible (favoriteButton);
    setInterceptsMouseClicks (false, true);
}

void PresetWindow::PresetModel::PresetListComp::setPreset (const PresetInfo& newPreset)
{
    preset = newPreset;
    favoriteButton.setPreset (newPreset);
}

void PresetWindow::PresetModel::PresetListComp::resized()
{
    const auto s = static_cast<float> (getWidth()) / 233.0f;
    const auto height = static_cast<float> (getHeight());
    const auto side = juce::roundToInt (24.0f * s);

    favoriteButton.setBounds (juce::roundToInt (19.0f * s + (12.0f * s - 24.0f * s) * 0.5f) - 2,
                              juce::roundToInt ((height - 10.0f * s) * 0.5f + (10.0f * s - 24.0f * s) * 0.5f) - 2,
                              side, side);
    favoriteButton.setScale (s);
    font = Theme::fontThin.withPointHeight (18.0f);
}

void PresetWindow::PresetModel::PresetListComp::paint (juce::Graphics& g)
{
    const auto s = static_cast<float> (getWidth()) / 233.0f;
    const auto right = static_cast<int> (210.0f * s);
    const auto left = static_cast<int> (static_cast<float> (favoriteButton.getRight()) + 8.0f * s);

    g.setColour (selected ? juce::Colour (0xFFFFFFFF) : juce::Colour (0xFFB9B9BB));
    g.setFont (font);
    g.drawFittedText (preset.name.toString(),
                      juce::Rectangle<int> (juce::jmin (left, right) + 2, -2, juce::jmax (0, right - left), getHeight()),
                      juce::Justification::centredLeft, 1);
}

//==============================================================================
PresetWindow::PresetModel::PresetModel (const juce::String& initialCategory, FavoritesManager& favouritesManager,
                                        PresetManager& manager)
    : favourites (favouritesManager),
      presetManager (manager)
{
    setCategory (initialCategory);
}

void PresetWindow::PresetModel::setCategory (const juce::String& newCategory)
{
    category = newCategory;
    presets = category == favouritesName ? favourites.getFavourites() : presetsOf (presetManager, category);
}

juce::Component* PresetWindow::PresetModel::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    auto* rowComponent = dynamic_cast<PresetListComp*> (existing);

    if (! juce::isPositiveAndBelow (row, presets.size()))
    {
        delete existing;
        return nullptr;
    }

    if (rowComponent == nullptr)
    {
        delete existing;
        rowComponent = new PresetListComp (presets.getReference (row), favourites);
    }
    else
    {
        rowComponent->setPreset (presets.getReference (row));
    }

    rowComponent->selected = isSelected;
    rowComponent->repaint();

    if (isSelected && rowComponent->isShowing())
        rowComponent->grabKeyboardFocus();

    return rowComponent;
}

void PresetWindow::PresetModel::listBoxItemClicked (int row, const juce::MouseEvent&)
{
    if (busy)
        return;

    const juce::ScopedValueSetter<bool> loading (busy, true);

    if (juce::isPositiveAndBelow (row, presets.size()))
        presetManager.loadPreset (presets[row]);
}

//==============================================================================
PresetWindow::CategoryModel::CategoryModel (juce::ListBox& presetListBox, PresetModel& model, PresetManager& manager)
    : font (Theme::fontRegular.withPointHeight (18.0f)),
      presetList (presetListBox),
      presetModel (model),
      presetManager (manager),
      arrow (createRightChevron())
{
    buildCategories();
    presetManager.addListener (this);
}

PresetWindow::CategoryModel::~CategoryModel()
{
    presetManager.removeListener (this);
}

juce::StringArray PresetWindow::CategoryModel::orderCategories (juce::StringArray names)
{
    if (! names.contains (favouritesName))
        names.add (favouritesName);

    std::stable_sort (names.begin(), names.end(), [] (const juce::String& a, const juce::String& b)
    {
        const auto rankA = rankOf (a);
        const auto rankB = rankOf (b);

        if (rankA != rankB)
            return rankA < rankB;

        return rankA == 3 && a.compare (b) < 0;
    });

    return names;
}

void PresetWindow::CategoryModel::buildCategories()
{
    categories = orderCategories (presetManager.getCategories());
}

int PresetWindow::CategoryModel::getNumRows()
{
    return categories.size();
}

void PresetWindow::CategoryModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    const auto w = static_cast<float> (width);
    const auto h = static_cast<float> (height);

    g.setColour (row == hoveredRow ? juce::Colours::white.withAlpha (0.8f) : juce::Colours::white);
    g.setFont (font);
    g.drawFittedText (categories[row],
                      juce::Rectangle<int> (juce::roundToInt (0.152f * w), 0, juce::roundToInt (juce::jmax (0.0f, 0.656f * w)), height),
                      juce::Justification::centredLeft, 1);

    if (selected && arrow != nullptr)
    {
        const auto u = w / 125.0f;
        arrow->drawWithin (g, { 104.0f * u - 7.0f, (h - 8.0f * u) * 0.5f, 6.0f * u, 8.0f * u },
                           juce::RectanglePlacement::centred, 1.0f);
    }
}

void PresetWindow::CategoryModel::selectedRowsChanged (int lastRowSelected)
{
    const auto category = categories[lastRowSelected];

    presetModel.setCategory (category);
    presetList.updateContent();

    const auto& current = presetManager.getCurrentPreset();

    if (category == allName || category == current.getCategory().toString())
    {
        const auto index = presetModel.getPresets().indexOf (current);

        if (index >= 0)
        {
            presetList.selectRow (index);
            return;
        }
    }

    presetList.deselectAllRows();
}

//==============================================================================
PresetWindow::PresetWindow (PresetManager& manager, FavoritesManager& favouritesManager)
    : presetManager (manager),
      favourites (favouritesManager),
      presetModel (manager.getCurrentPreset().getCategory().toString(), favouritesManager, manager),
      presetList ("Plugin Box", &presetModel),
      categoryModel (presetList, presetModel, manager),
      categoryList ("Category Box", &categoryModel)
{
    categoryList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00FFFFFF));
    categoryList.addMouseListener (this, true);
    addAndMakeVisible (categoryList);

    presetList.setColour (juce::ListBox::backgroundColourId, juce::Colour (0x00FFFFFF));
    addAndMakeVisible (presetList);

    categoryList.setLookAndFeel (&scrollbarLookAndFeel);
    presetList.setLookAndFeel (&scrollbarLookAndFeel);

    presetManager.addListener (this);
    categoryList.updateContent();
    presetList.updateContent();
    currentPresetChanged (presetManager.getCurrentPreset());
}

PresetWindow::~PresetWindow()
{
    presetManager.removeListener (this);
    categoryList.removeMouseListener (this);
    categoryList.setLookAndFeel (nullptr);
    presetList.setLookAndFeel (nullptr);
}

void PresetWindow::currentPresetChanged (const PresetInfo& preset)
{
    const auto names = CategoryModel::orderCategories (presetManager.getCategories());
    const auto presetCategory = preset.getCategory().toString();
    auto list = presetsOf (presetManager, presetCategory);
    auto chosen = names[0];
    const auto shown = names[categoryList.getSelectedRow()];

    if (shown == favouritesName && favourites.isFavourite (preset))
    {
        chosen = favouritesName;
        list = favourites.getFavourites();
    }
    else if (shown != allName)
    {
        // Categories are exact names: "Drums" and "drums" are two folders.
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i] != presetCategory)
                continue;

            if (i < categoryModel.getNumRows())
            {
                categoryList.selectRow (i);
                chosen = names[i];
            }
            else
            {
                categoryList.selectRow (0);
            }
        }
    }
    else
    {
        chosen = allName;
        list = presetsOf (presetManager, allName);
    }

    categoryModel.buildCategories();
    categoryList.updateContent();
    presetModel.setCategory (chosen);
    presetList.updateContent();

    const auto index = list.contains (preset) ? presetModel.getPresets().indexOf (preset) : -1;

    if (index >= 0)
    {
        presetList.selectRow (index);
        return;
    }

    categoryList.selectRow (0);
    presetList.deselectAllRows();
    categoryList.selectRow (0);
    categoryList.repaint();
}

void PresetWindow::presetListChanged()
{
    categoryModel.buildCategories();
    categoryList.updateContent();
    categoryList.repaint();
    presetList.updateContent();
    presetList.repaint();
}

void PresetWindow::mouseMove (const juce::MouseEvent& event)
{
    const auto position = event.getEventRelativeTo (&categoryList).getPosition();
    categoryModel.hoveredRow = categoryList.getRowContainingPosition (position.x, position.y);
    categoryList.repaint();
}

void PresetWindow::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xFF434551));

    const juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (getLocalBounds().withLeft (juce::roundToInt (125.0f * scale)));
    g.fillAll (juce::Colour (0xFF393B48));
}

void PresetWindow::resized()
{
    categoryList.setBoundsRelative (0.0f, 0.039106146f, 0.32960895f, 0.93575418f);
    presetList.setBoundsRelative (0.3400838f, 0.039106146f, 0.6201117f, 0.93575418f);

    const auto rowHeight = juce::jmax (1, categoryList.getHeight() / rowsPerList);
    categoryList.setRowHeight (rowHeight);
    presetList.setRowHeight (rowHeight);
}
} // namespace ZelvarEQ
