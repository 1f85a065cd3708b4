#pragma once

#include <juce_core/juce_core.h>

namespace ZelvarEQ
{
/** A client's place on a time-slice thread that may be absent: without a thread nothing is
    watched, and start and stop do nothing.

    The owner starts it once the client is ready to be called, and stops it first thing in its
    destructor, before it tears down anything the client's callback reads. Stopping again, or
    without a start, is harmless; the destructor stops too, so the thread never keeps a client
    that is gone.
*/
class TimeSliceRegistration
{
public:
    TimeSliceRegistration (juce::TimeSliceThread* threadToUse, juce::TimeSliceClient& clientToCall) noexcept
        : thread (threadToUse), client (clientToCall) {}

    ~TimeSliceRegistration() { stop(); }

    void start (int firstCallDelayMs)
    {
        if (thread != nullptr)
            thread->addTimeSliceClient (&client, firstCallDelayMs);
    }

    void stop()
    {
        if (thread != nullptr)
            thread->removeTimeSliceClient (&client);
    }

private:
    juce::TimeSliceThread* const thread;
    juce::TimeSliceClient& client;

    JUCE_DECLARE_NON_COPYABLE (TimeSliceRegistration)
};
} // namespace ZelvarEQ
