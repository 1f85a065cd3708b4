#pragma once

#include "ui/kit/DesktopLauncher.h"

namespace ZelvarTest
{
/** Stands in for the desktop's opener while it lives and records every target handed to it. */
class RecordingLauncher : public zelvar::DesktopLauncher
{
public:
    void launch (const juce::String& pathOrUrl) override { launched.add (pathOrUrl); }

    juce::StringArray launched;

private:
    zelvar::ScopedDesktopLauncher scope { *this };
};
} // namespace ZelvarTest
