// The VST 2.4 host interface comes from Debian's fst-dev; JUCE's wrapper includes it by this path.
#pragma once
#include "aeffect.h"
