// The VST 2.4 host interface comes from Debian's fst-dev; JUCE's wrapper includes it by this path.
// FST marks the constants whose origin it has not documented; they are used as JUCE expects.
#pragma once

#ifndef FST_DONT_DEPRECATE_UNKNOWN
 #define FST_DONT_DEPRECATE_UNKNOWN 1
#endif

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wcpp"
#include <pluginterfaces/fst/fst.h>
#pragma GCC diagnostic pop
