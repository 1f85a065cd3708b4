#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** A single-producer, single-consumer queue of float samples.

    One thread calls addToFifo, one other thread calls readFromFifo; the hand-off is
    lock-free and allocates nothing after construction. At most capacity - 1 samples are
    queued: a push that does not fit keeps every queued sample and drops its own newest ones.
*/
class FloatFifo
{
public:
    static constexpr int defaultCapacity = 8192;

    explicit FloatFifo (int capacity = defaultCapacity)
        : fifo (juce::jmax (2, capacity))
    {
        buffer.insertMultiple (0, 0.0f, fifo.getTotalSize());
    }

    /** Queues up to numSamples samples; returns how many fitted. */
    int addToFifo (const float* data, int numSamples) noexcept
    {
        if (data == nullptr || numSamples <= 0)
            return 0;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        auto* slots = buffer.getRawDataPointer();

        if (size1 > 0)
            juce::FloatVectorOperations::copy (slots + start1, data, size1);

        if (size2 > 0)
            juce::FloatVectorOperations::copy (slots + start2, data + size1, size2);

        fifo.finishedWrite (size1 + size2);
        return size1 + size2;
    }

    /** Queues up to numSamples samples that write (destination, firstSample, count) produces
        straight into the queue's storage, in at most two calls; returns how many fitted. */
    template <typename Write>
    int addGenerated (int numSamples, Write&& write) noexcept
    {
        if (numSamples <= 0)
            return 0;

        int start1, size1, start2, size2;
        fifo.prepareToWrite (numSamples, start1, size1, start2, size2);

        auto* slots = buffer.getRawDataPointer();

        if (size1 > 0)
            write (slots + start1, 0, size1);

        if (size2 > 0)
            write (slots + start2, size1, size2);

        fifo.finishedWrite (size1 + size2);
        return size1 + size2;
    }

    /** Moves up to numSamples queued samples into dest and returns how many were moved.
        When fewer were queued, the rest of dest keeps its previous content.
    */
    int readFromFifo (float* dest, int numSamples) noexcept
    {
        if (dest == nullptr || numSamples <= 0)
            return 0;

        int start1, size1, start2, size2;
        fifo.prepareToRead (numSamples, start1, size1, start2, size2);

        const auto* slots = buffer.getRawDataPointer();

        if (size1 > 0)
            juce::FloatVectorOperations::copy (dest, slots + start1, size1);

        if (size2 > 0)
            juce::FloatVectorOperations::copy (dest + size1, slots + start2, size2);

        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    /** Drops every queued sample without reading it; returns how many went. Reader's side only. */
    int discardReady() noexcept
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead (fifo.getNumReady(), start1, size1, start2, size2);
        fifo.finishedRead (size1 + size2);
        return size1 + size2;
    }

    int getNumReady() const noexcept     { return fifo.getNumReady(); }
    int getFreeSpace() const noexcept    { return fifo.getFreeSpace(); }
    int getCapacity() const noexcept     { return fifo.getTotalSize() - 1; }

    /** Empties the queue. Only safe while neither side is using it, e.g. when both
        sides run on the same thread.
    */
    void clear() noexcept                { fifo.reset(); }

private:
    juce::AbstractFifo fifo;
    juce::Array<float> buffer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FloatFifo)
};
