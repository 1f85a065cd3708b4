#include "ui/theme/EmbeddedDrawables.h"

#include <map>

namespace EmbeddedDrawables
{
namespace
{
/** Drawables are components: they go with JUCE's shutdown, not after it. */
struct Parsed : private juce::DeletedAtShutdown
{
    ~Parsed() override { clearSingletonInstance(); }

    // By the data's address: every asset is one array of the binary data.
    std::map<const void*, std::unique_ptr<juce::Drawable>> byData;

    JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (Parsed)
};

JUCE_IMPLEMENT_SINGLETON (Parsed)
} // namespace

const juce::Drawable* get (const void* data, std::size_t size)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& parsed = Parsed::getInstance()->byData;
    auto found = parsed.find (data);

    if (found == parsed.end())
        found = parsed.emplace (data, juce::Drawable::createFromImageData (data, size)).first;

    return found->second.get();
}

std::unique_ptr<juce::Drawable> copy (const void* data, std::size_t size)
{
    const auto* drawable = get (data, size);
    return drawable != nullptr ? drawable->createCopy() : nullptr;
}
} // namespace EmbeddedDrawables
