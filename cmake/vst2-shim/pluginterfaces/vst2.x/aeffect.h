// The VST 2.4 host interface comes from Debian's fst-dev; JUCE's wrapper includes it by this path.
// FST marks the constants whose origin it has not documented as deprecated; JUCE uses them as intended.
#pragma once

#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

#include <pluginterfaces/fst/fst.h>
