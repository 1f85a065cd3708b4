#pragma once

#include <juce_core/juce_core.h>

namespace zelvar
{
/** The help resources the about popup links to: the maker's web pages and the manual in the
    product folder. Only these web addresses are ever opened.
*/
namespace HelpLinks
{
inline const juce::String forumUrl { "https://orvane-audio.example/forum" };
inline const juce::String tutorialsUrl { "https://orvane-audio.example/tutorials" };
inline const juce::String manualFileName { "Zelvar EQ Manual.pdf" };

inline bool isKnownWebLink (const juce::String& url)
{
    return url == forumUrl || url == tutorialsUrl;
}
} // namespace HelpLinks
} // namespace zelvar
