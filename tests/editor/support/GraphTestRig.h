#pragma once

#include "editor/graph/EQGraph.h"
#include "processor/PluginProcessor.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <initializer_list>
#include <memory>
#include <thread>
#include <utility>

namespace ZelvarTest
{
/** A running processor at 48 kHz with every band off and every global stage neutral, and an EQ
    graph on it at the size the editor gives it. */
struct GraphTestRig
{
    static constexpr double rate = 48000.0;
    static constexpr int blockSize = 512;
    static constexpr int graphWidth = 1318;
    static constexpr int graphHeight = 764;

    GraphTestRig()
    {
        processor.setRateAndBufferSizeDetails (rate, blockSize);
        processor.prepareToPlay (rate, blockSize);

        for (int band = 0; band < ZelvarEQAudioProcessor::numBands; ++band)
            set ("power_" + juce::String (band), 0.0f);

        for (const auto* id : { "in_gain", "out_gain", "in_limiter", "out_limiter", "stereo_enhance", "int_bypass",
                                "host_bypass", "filter_solo", "sidechain" })
            set (id, 0.0f);

        set ("mono_freq", 19.0f);

        // The first block applies every parameter and hands the switch to the first scale slot
        // to the message thread; both are done before a case starts, or the slot's toggles would
        // land on top of a case's own.
        process (2);
        pump (30);

        for (int attempt = 0; attempt < 500 && processor.hasPendingMessageThreadWork(); ++attempt)
            pump (10);

        EXPECT_FALSE (processor.hasPendingMessageThreadWork()) << "the first scale-slot switch never ran";

        graph = std::make_unique<EQGraph> (processor);
        graph->setSize (graphWidth, graphHeight);
        graph->runFullUpdate();
    }

    ~GraphTestRig()
    {
        graph.reset();
    }

    void set (const juce::String& id, float plain)
    {
        processor.getParameterManager().setParameterValue (id, plain, true);
    }

    float get (const juce::String& id)
    {
        return processor.getParameterManager().getParameterValue (id);
    }

    void setBand (int band, const juce::String& prefix, float plain)   { set (prefix + juce::String (band), plain); }
    float getBand (int band, const juce::String& prefix)               { return get (prefix + juce::String (band)); }

    /** Several of one band's parameters, set in the order given (a mode before the values it reads). */
    void setBand (int band, std::initializer_list<std::pair<const char*, float>> settings)
    {
        for (const auto& [prefix, plain] : settings)
            setBand (band, prefix, plain);
    }

    /** The twelve toggles of a band from a bit mask, pitch class 0 (C) in bit 0. */
    void setScale (int band, int bits)
    {
        for (int pitchClass = 0; pitchClass < 12; ++pitchClass)
            set (processor.bandParameters[(size_t) band]->noteParameters.getReference (pitchClass).id,
                 ((bits >> pitchClass) & 1) != 0 ? 1.0f : 0.0f);
    }

    /** Runs work on a thread of its own, as a host's audio thread, and waits for it. The graph
        treats the audio thread and the message thread differently, so tests keep them apart. */
    template <typename Work>
    static void onAudioThread (Work&& work)
    {
        std::thread audio (std::forward<Work> (work));
        audio.join();
    }

    /** Runs blocks of silence (stereo) on the audio thread. */
    void process (int blocks)
    {
        onAudioThread ([this, blocks]
        {
            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;

            for (int n = 0; n < blocks; ++n)
            {
                buffer.clear();
                processor.processBlock (buffer, midi);
            }
        });
    }

    static void pump (int milliseconds)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    ZelvarEQAudioProcessor processor;
    std::unique_ptr<EQGraph> graph;
};

/** Mouse events as JUCE delivers them to a node: first to the node, then to the graph listening. */
struct NodeMouse
{
    explicit NodeMouse (EQGraph& graphToUse) : graph (graphToUse) {}

    juce::MouseEvent eventAt (EQGraph::BankNode& node, juce::Point<float> inGraph, juce::ModifierKeys mods, int clicks = 1, bool dragged = false) const
    {
        const auto local = inGraph - node.getPosition().toFloat();
        return { juce::Desktop::getInstance().getMainMouseSource(), local, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                 &node, &node, juce::Time::getCurrentTime(), local, juce::Time::getCurrentTime(), clicks, dragged };
    }

    void press (int band, juce::Point<float> inGraph, juce::ModifierKeys mods = {})
    {
        auto& node = graph.getNode (band);
        const auto e = eventAt (node, inGraph, mods.withFlags (juce::ModifierKeys::leftButtonModifier));
        node.mouseDown (e);
        graph.mouseDown (e);
    }

    void drag (int band, juce::Point<float> inGraph)
    {
        auto& node = graph.getNode (band);
        const auto e = eventAt (node, inGraph, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1, true);
        node.mouseDrag (e);
        graph.mouseDrag (e);
    }

    void release (int band, juce::Point<float> inGraph)
    {
        auto& node = graph.getNode (band);
        const auto e = eventAt (node, inGraph, {});
        node.mouseUp (e);
        graph.mouseUp (e);
    }

    void click (int band, juce::ModifierKeys mods = {})
    {
        const auto centre = graph.getNodeCentre (band);
        press (band, centre, mods);
        release (band, centre);
    }

    void doubleClick (int band, juce::ModifierKeys mods = {})
    {
        const auto centre = graph.getNodeCentre (band);
        press (band, centre, mods);
        release (band, centre);
        press (band, centre, mods);
        auto& node = graph.getNode (band);
        const auto e = eventAt (node, centre, mods.withFlags (juce::ModifierKeys::leftButtonModifier), 2);
        node.mouseDoubleClick (e);
        graph.mouseDoubleClick (e);
        release (band, centre);
    }

    void wheel (int band, float deltaY)
    {
        auto& node = graph.getNode (band);
        const auto e = eventAt (node, graph.getNodeCentre (band), {});
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        node.mouseWheelMove (e, details);
        graph.mouseWheelMove (e, details);
    }

    EQGraph& graph;
};
} // namespace ZelvarTest
