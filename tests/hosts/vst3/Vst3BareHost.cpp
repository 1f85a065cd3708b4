/*
 * Loads the plug-in module once with dlopen, builds its component and edit controller from the
 * factory, connects the two and drives 32-bit real-time process calls over a set of six zeroed
 * channels. Automation goes to the controller at once and waits in pendingAutomation, under
 * automationLock, until the next processBlock turns each value into an input queue point at sample
 * offset 0. Output changes the processor writes are then handed back to the controller. Restores
 * feed the same state bytes to the component and then the controller, and any restartComponent
 * calls the controller makes while syncing are moved out of the handler's counters into
 * answersToSync.
 */
#include "tests/hosts/vst3/Vst3BareHost.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <public.sdk/source/common/memorystream.h>

#include <chrono>
#include <cstring>
#include <dlfcn.h>
#include <thread>

namespace ZelvarHostTest
{
using namespace Steinberg;

namespace
{
// Used by every queryInterface here to compare the requested id with a given interface's iid.
template <typename Interface>
bool sameInterface (const TUID interfaceId)
{
    return FUnknownPrivate::iidEqual (interfaceId, Interface::iid);
}

/** The module stays loaded for the whole run, as the JUCE host tests keep theirs. */
IPluginFactory* getFactory (std::string& error)
{
    // The function-local static runs this lambda only on the first call, so the library is opened
    // and ModuleEntry is called once per process, and the handle is never closed. Only the first
    // caller's error string can be written by the lambda.
    static IPluginFactory* const factory = [&error]() -> IPluginFactory* {
        const std::string path = std::string (ZELVAR_VST3_BUNDLE) + "/Contents/x86_64-linux/Zelvar EQ.so";
        void* handle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

        if (handle == nullptr)
        {
            const auto* message = ::dlerror();
            error = message != nullptr ? message : "dlopen failed";
            return nullptr;
        }

        using ModuleEntry = bool (*) (void*);
        using GetFactory = IPluginFactory* (*) ();
        auto entry = reinterpret_cast<ModuleEntry> (::dlsym (handle, "ModuleEntry"));
        auto getPluginFactory = reinterpret_cast<GetFactory> (::dlsym (handle, "GetPluginFactory"));

        // Short-circuiting means ModuleEntry is not called unless both symbols were found, and
        // GetPluginFactory runs only after ModuleEntry returned true.
        if (entry == nullptr || getPluginFactory == nullptr || ! entry (handle))
        {
            error = "no ModuleEntry or GetPluginFactory in " + path;
            return nullptr;
        }

        return getPluginFactory();
    }();

    // A later call after a failed first load finds the cached null factory with its own error
    // still empty, so it gets this message instead.
    if (factory == nullptr && error.empty())
        error = "the module did not load";

    return factory;
}
} // namespace

//==============================================================================
class Vst3ParameterQueue : public Vst::IParamValueQueue
{
public:
    tresult PLUGIN_API queryInterface (const TUID interfaceId, void** object) override
    {
        if (sameInterface<FUnknown> (interfaceId) || sameInterface<Vst::IParamValueQueue> (interfaceId))
        {
            *object = this;
            return kResultOk;
        }

        *object = nullptr;
        return kNoInterface;
    }

    // The reference counts are fixed because each queue is owned by a unique_ptr in
    // Vst3ParameterChanges; release never frees it.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    Vst::ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return static_cast<int32> (points.size()); }

    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Vst::ParamValue& value) override
    {
        // An out-of-range index returns kResultFalse and leaves sampleOffset and value untouched.
        if (index < 0 || index >= getPointCount())
            return kResultFalse;

        sampleOffset = points[static_cast<std::size_t> (index)].first;
        value = points[static_cast<std::size_t> (index)].second;
        return kResultOk;
    }

    // Points are appended unsorted and unmerged; the index returned is the new point's position,
    // so a third point gets 2.
    tresult PLUGIN_API addPoint (int32 sampleOffset, Vst::ParamValue value, int32& index) override
    {
        index = getPointCount();
        points.emplace_back (sampleOffset, value);
        return kResultOk;
    }

    Vst::ParamID id = 0;
    std::vector<std::pair<int32, double>> points;
};

Vst3ParameterChanges::Vst3ParameterChanges() = default;
Vst3ParameterChanges::~Vst3ParameterChanges() = default;

tresult PLUGIN_API Vst3ParameterChanges::queryInterface (const TUID interfaceId, void** object)
{
    if (sameInterface<FUnknown> (interfaceId) || sameInterface<Vst::IParameterChanges> (interfaceId))
    {
        *object = this;
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

// Only the first `used` queues count. Queues beyond them stay allocated so they can be reused
// after clear.
int32 PLUGIN_API Vst3ParameterChanges::getParameterCount() { return used; }

Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? queues[static_cast<std::size_t> (index)].get() : nullptr;
}

// An id already in the list gets its existing queue back, so several points for one parameter
// share a queue.
Vst::IParamValueQueue* PLUGIN_API Vst3ParameterChanges::addParameterData (const Vst::ParamID& id, int32& index)
{
    for (int i = 0; i < used; ++i)
    {
        if (queues[static_cast<std::size_t> (i)]->id == id)
        {
            index = i;
            return queues[static_cast<std::size_t> (i)].get();
        }
    }

    // A spare queue from an earlier block is reused and a new one is allocated only when all are
    // in use. For example, after clear with three queues allocated, the first new id takes queue
    // 0, whose stale points are cleared below.
    if (used == static_cast<int> (queues.size()))
        queues.push_back (std::make_unique<Vst3ParameterQueue>());

    auto& queue = *queues[static_cast<std::size_t> (used)];
    queue.id = id;
    queue.points.clear();
    index = used++;
    return &queue;
}

// Keeps the queues and their points; points are wiped only when addParameterData reuses a queue.
void Vst3ParameterChanges::clear() { used = 0; }

// Takes the last point added to each queue, not the one with the highest offset, and skips queues
// with no points.
std::vector<std::pair<Vst::ParamID, double>> Vst3ParameterChanges::lastValues()
{
    std::vector<std::pair<Vst::ParamID, double>> values;

    for (int i = 0; i < used; ++i)
        if (const auto& queue = *queues[static_cast<std::size_t> (i)]; ! queue.points.empty())
            values.emplace_back (queue.id, queue.points.back().second);

    return values;
}

//==============================================================================
tresult PLUGIN_API Vst3CountingHandler::queryInterface (const TUID interfaceId, void** object)
{
    // Both bases derive from FUnknown, so a direct conversion would be ambiguous; FUnknown is
    // answered through the IComponentHandler base.
    if (sameInterface<FUnknown> (interfaceId) || sameInterface<Vst::IComponentHandler> (interfaceId))
    {
        *object = static_cast<Vst::IComponentHandler*> (this);
        return kResultOk;
    }

    if (sameInterface<Vst::IComponentHandler2> (interfaceId))
    {
        *object = static_cast<Vst::IComponentHandler2*> (this);
        return kResultOk;
    }

    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Vst3CountingHandler::restartComponent (int32 flags)
{
    ++restarts;
    // Flags are OR'd across calls, so describe shows the union of all flags since the last reset.
    restartFlags |= flags;
    return kResultOk;
}

void Vst3CountingHandler::reset()
{
    beginEdits = performEdits = endEdits = restarts = dirtyMarks = restartFlags = 0;
}

std::string Vst3CountingHandler::describe() const
{
    return std::to_string (performEdits.load()) + " performEdit, " + std::to_string (beginEdits.load()) + " beginEdit, "
           + std::to_string (endEdits.load()) + " endEdit, " + std::to_string (restarts.load()) + " restartComponent (flags "
           + std::to_string (restartFlags.load()) + "), " + std::to_string (dirtyMarks.load()) + " setDirty";
}

//==============================================================================
Vst3BareHost::Vst3BareHost()
{
    // Every failure below returns early with error set and the later pointers left null, which the
    // destructor's null checks rely on.
    auto* factory = getFactory (error);

    if (factory == nullptr)
        return;

    TUID componentId {};
    auto found = false;

    // The loop stops at the first class in the audio effect category.
    for (int32 i = 0; i < factory->countClasses() && ! found; ++i)
    {
        PClassInfo info {};

        if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
        {
            std::memcpy (componentId, info.cid, sizeof (TUID));
            found = true;
        }
    }

    if (! found || factory->createInstance (componentId, Vst::IComponent::iid, reinterpret_cast<void**> (&component)) != kResultOk
        || component == nullptr)
    {
        error = "no audio effect class";
        return;
    }

    component->initialize (nullptr);
    TUID controllerId {};

    if (component->getControllerClassId (controllerId) != kResultOk
        || factory->createInstance (controllerId, Vst::IEditController::iid, reinterpret_cast<void**> (&controller)) != kResultOk
        || controller == nullptr)
    {
        error = "no edit controller";
        return;
    }

    controller->initialize (nullptr);
    component->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&componentConnection));
    controller->queryInterface (Vst::IConnectionPoint::iid, reinterpret_cast<void**> (&controllerConnection));

    if (componentConnection == nullptr || controllerConnection == nullptr)
    {
        error = "no connection points";
        return;
    }

    // Both directions are connected so messages can flow either way; the destructor disconnects
    // both before releasing.
    componentConnection->connect (controllerConnection);
    controllerConnection->connect (componentConnection);
    controller->setComponentHandler (&handler);

    // Ids are read once, in the controller's order; the index passed to automate and
    // getParameterId refers to this list. A failed getParameterInfo leaves a zero id.
    for (int32 i = 0; i < controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        controller->getParameterInfo (i, info);
        parameterIds.push_back (info.id);
    }

    // The controller takes the component's state before activation; any restart calls this causes
    // are counted in answersToSync.
    syncControllerFromProcessor();

    if (component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor)) != kResultOk)
    {
        error = "no audio processor";
        return;
    }

    Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };

    if (processor->setupProcessing (setup) != kResultOk || component->setActive (true) != kResultOk)
    {
        error = "the plug-in refused to start processing";
        return;
    }

    processor->setProcessing (true);
    processing = true;
    // Channels 0–1 are the main input, 2–3 the sidechain and 4–5 the output, matching the buses
    // processBlock builds.
    channels.assign (6, std::vector<float> (blockSize, 0.0f));
    // Clears calls made during setup, so tests see only calls made after construction.
    handler.reset();
}

Vst3BareHost::~Vst3BareHost()
{
    // `processing` is set only after setupProcessing and setActive(true) succeeded, so only then
    // are they undone.
    if (processing)
    {
        processor->setProcessing (false);
        component->setActive (false);
    }

    if (componentConnection != nullptr && controllerConnection != nullptr)
    {
        componentConnection->disconnect (controllerConnection);
        controllerConnection->disconnect (componentConnection);
    }

    // Released after disconnect because each queryInterface that succeeded added a reference.
    for (auto* connection : { componentConnection, controllerConnection })
        if (connection != nullptr)
            connection->release();

    if (processor != nullptr)
        processor->release();

    // The handler is a member of this host, so the controller is told to drop it before it is
    // terminated and released.
    if (controller != nullptr)
    {
        controller->setComponentHandler (nullptr);
        controller->terminate();
        controller->release();
    }

    if (component != nullptr)
    {
        component->terminate();
        component->release();
    }
}

// Reads the controller, not the processor, so values reach it only through automate or forwarded
// output changes.
std::vector<double> Vst3BareHost::knownValues() const
{
    std::vector<double> values;

    for (const auto id : parameterIds)
        values.push_back (controller->getParamNormalized (id));

    return values;
}

// The index is not range-checked: getParameterId indexes parameterIds directly.
void Vst3BareHost::automate (int index, double normalisedValue)
{
    const auto id = getParameterId (index);
    controller->setParamNormalized (id, normalisedValue);
    const std::lock_guard<std::mutex> lock (automationLock);
    pendingAutomation.emplace_back (id, normalisedValue);
}

void Vst3BareHost::processBlock()
{
    // Both lists are emptied at the start of each block; the previous block's output changes were
    // already forwarded.
    inputChanges.clear();
    outputChangeList.clear();
    {
        const std::lock_guard<std::mutex> lock (automationLock);

        for (const auto& [id, value] : pendingAutomation)
        {
            int32 index = 0, point = 0;
            // Two automate calls for the same id before one block add two points at offset 0 to
            // one queue, in call order.
            inputChanges.addParameterData (id, index)->addPoint (0, value, point);
        }

        pendingAutomation.clear();
    }

    float* inputs[2][2] { { channels[0].data(), channels[1].data() }, { channels[2].data(), channels[3].data() } };
    float* outputs[2] { channels[4].data(), channels[5].data() };
    Vst::AudioBusBuffers inputBuses[2] {};
    Vst::AudioBusBuffers outputBus {};

    for (int bus = 0; bus < 2; ++bus)
    {
        inputBuses[bus].numChannels = 2;
        inputBuses[bus].channelBuffers32 = inputs[bus];
    }

    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputs;

    // Every channel is zeroed each block, so the inputs are silence and the outputs start cleared.
    for (auto& channel : channels)
        std::fill (channel.begin(), channel.end(), 0.0f);

    Vst::ProcessData data {};
    data.processMode = Vst::kRealtime;
    data.symbolicSampleSize = Vst::kSample32;
    data.numSamples = blockSize;
    data.numInputs = 2;
    data.numOutputs = 1;
    data.inputs = inputBuses;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChangeList;
    processor->process (data);

    // The host hands the processor's own changes to the controller, so its view follows them.
    for (const auto& [id, value] : outputChangeList.lastValues())
    {
        // Counts one per parameter per block that has output points, not one per point.
        ++outputChanges;
        controller->setParamNormalized (id, value);
    }
}

void Vst3BareHost::processFor (int milliseconds)
{
    // 1e6 × 512 / 48000 = 10666.67 µs, truncated to 10666 µs of sleep per block.
    const auto blockTime = std::chrono::microseconds (static_cast<long> (1.0e6 * blockSize / sampleRate));
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (milliseconds);

    // The block count depends on wall-clock time: 100 ms gives about nine blocks, fewer if
    // processing is slow. Zero or negative milliseconds run no block.
    while (std::chrono::steady_clock::now() < end)
    {
        processBlock();
        std::this_thread::sleep_for (blockTime);
    }
}

std::vector<char> Vst3BareHost::getState()
{
    MemoryStream stream;
    component->getState (&stream);
    return { stream.getData(), stream.getData() + stream.getSize() };
}

void Vst3BareHost::restore (const std::vector<char>& state)
{
    // MemoryStream takes a non-const buffer, so the const state is copied before it is wrapped.
    std::vector<char> copy (state);
    {
        MemoryStream stream (copy.data(), static_cast<TSize> (copy.size()));
        component->setState (&stream);
    }

    // The controller gets the same bytes the component just read; setComponentState takes them by
    // value, which makes one more copy.
    setComponentState (copy);
}

void Vst3BareHost::syncControllerFromProcessor()
{
    // Reads the component's current state and hands it to the controller.
    setComponentState (getState());
}

void Vst3BareHost::setComponentState (std::vector<char> state)
{
    // The wrapper answers with restartComponent (kParamValuesChanged): counted apart.
    const auto restartsBefore = handler.restarts.load();
    // Restart count and flags are saved before the call. Whatever restartComponent adds during it
    // is moved to answersToSync, and the counters are restored. For example, restarts going from 2
    // to 3 adds 1 to answersToSync and sets restarts back to 2.
    const auto flagsBefore = handler.restartFlags.load();
    MemoryStream stream (state.data(), static_cast<TSize> (state.size()));
    controller->setComponentState (&stream);
    answersToSync += handler.restarts - restartsBefore;
    handler.restarts = restartsBefore;
    handler.restartFlags = flagsBefore;
}
} // namespace ZelvarHostTest
