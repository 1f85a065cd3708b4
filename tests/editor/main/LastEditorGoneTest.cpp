#include "editor/PluginEditor.h"
#include "tests/editor/EditorTestSupport.h"
#include "ui/kit/ZelvarLookAndFeel.h"

#include <memory>
#include <vector>

// What the editors leave once the last one has gone: JUCE's font caches are dropped then, and
// only then, and an editor opened afterwards draws as before.

namespace
{
/** The default look and feel while it lives, which JUCE's typeface cache asks for any family it
    holds no typeface of: counts the questions about one family, so a test can tell whether the
    cache still holds it. */
class TypefaceQuestions : public zelvar::ZelvarLookAndFeel
{
public:
    TypefaceQuestions() { juce::LookAndFeel::setDefaultLookAndFeel (this); }
    ~TypefaceQuestions() override { juce::LookAndFeel::setDefaultLookAndFeel (nullptr); }

    juce::Typeface::Ptr getTypefaceForFont (const juce::Font& font) override
    {
        if (font.getTypefaceName() == family)
            ++asked;

        return ZelvarLookAndFeel::getTypefaceForFont (font);
    }

    /** Resolves a new font of the family, as drawing its text does; true when JUCE had to ask
        (its cache no longer held the family). */
    bool resolvingAsks()
    {
        const auto before = asked;
        juce::Font (family, "Regular", 13.0f).getTypefacePtr();
        return asked > before;
    }

    static inline const juce::String family { "Probe Family" };

private:
    int asked = 0;
};

/** Some plug-in instances with some editors each, the editors closed one by one. */
struct Editors
{
    Editors (int instances, int editorsEach)
    {
        for (int i = 0; i < instances; ++i)
        {
            processors.push_back (std::make_unique<ZelvarEQAudioProcessor>());

            for (int e = 0; e < editorsEach; ++e)
                editors.push_back (std::make_unique<ZelvarEQPluginEditor> (*processors.back()));
        }
    }

    void closeOne() { editors.erase (editors.begin()); }
    int open() const { return static_cast<int> (editors.size()); }

    std::vector<std::unique_ptr<ZelvarEQAudioProcessor>> processors;
    std::vector<std::unique_ptr<ZelvarEQPluginEditor>> editors;
};

struct ClosingCase
{
    const char* name;
    int instances, editorsEach;
};

constexpr int loopBackMs = 200;
} // namespace

class LastEditorGone : public ::testing::TestWithParam<ClosingCase> {};

TEST_P (LastEditorGone, FontCachesAreKeptWhileAnEditorIsOpenAndDroppedOnceTheLastHasGone)
{
    const auto& testCase = GetParam();
    TypefaceQuestions questions;
    Editors editors (testCase.instances, testCase.editorsEach);

    questions.resolvingAsks();
    ASSERT_FALSE (questions.resolvingAsks()) << "JUCE's cache keeps a family once resolved";

    while (editors.open() > 1)
    {
        editors.closeOne();
        ZelvarTest::pumpFor (loopBackMs);
        EXPECT_FALSE (questions.resolvingAsks()) << "dropped with " << editors.open() << " editor(s) still open";
    }

    editors.closeOne();
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return questions.resolvingAsks(); }, 2000))
        << "still cached after the last editor has gone";

    // Dropped once per last editor, not again while no editor opens.
    ZelvarTest::pumpFor (loopBackMs);
    EXPECT_FALSE (questions.resolvingAsks());
}

INSTANTIATE_TEST_SUITE_P (
    Openings, LastEditorGone,
    ::testing::Values (ClosingCase { "one_editor", 1, 1 },
                       ClosingCase { "two_editors_of_one_instance", 1, 2 },
                       ClosingCase { "an_editor_each_of_three_instances", 3, 1 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (LastEditorGoneThenReopened, AnEditorOpenedBeforeTheLoopIsBackKeepsTheCaches)
{
    TypefaceQuestions questions;
    ZelvarEQAudioProcessor processor;
    auto editor = std::make_unique<ZelvarEQPluginEditor> (processor);
    questions.resolvingAsks();

    // A host that closes the window and opens it again at once.
    editor.reset();
    editor = std::make_unique<ZelvarEQPluginEditor> (processor);
    ZelvarTest::pumpFor (loopBackMs);
    EXPECT_FALSE (questions.resolvingAsks());

    editor.reset();
    EXPECT_TRUE (ZelvarTest::pumpUntil ([&] { return questions.resolvingAsks(); }, 2000));
}

TEST (LastEditorGoneThenReopened, DrawsAsTheEditorBeforeTheCachesWereDropped)
{
    TypefaceQuestions questions;
    ZelvarEQAudioProcessor processor;

    auto editor = std::make_unique<ZelvarEQPluginEditor> (processor);
    ZelvarTest::pumpFor (loopBackMs);
    const auto before = ZelvarTest::render (*editor, juce::Colours::black);
    questions.resolvingAsks();
    editor.reset();
    ASSERT_TRUE (ZelvarTest::pumpUntil ([&] { return questions.resolvingAsks(); }, 2000));

    // Every glyph and typeface of this frame is made anew.
    editor = std::make_unique<ZelvarEQPluginEditor> (processor);
    ZelvarTest::pumpFor (loopBackMs);
    const auto after = ZelvarTest::render (*editor, juce::Colours::black);

    ASSERT_EQ (after.getBounds(), before.getBounds());
    EXPECT_EQ (ZelvarTest::differingPixels (before, after), 0);
}
