// A JACK client that plays a sine into another client's input ports and measures what comes back
// from that client's output ports: the peak and RMS of each returned channel against the sine's.
// Usage: zelvar_jack_sine_probe CLIENT CHANNELS TIMEOUT_SECONDS
// It waits up to TIMEOUT_SECONDS for CLIENT:in_1.. and CLIENT:out_1.. (the port names of JUCE's
// JACK device), connects them, lets the signal settle, measures for a second and prints one line
// per channel. Exits 0 when every channel carries the sine within 0.1 dB in peak and RMS, 1 when
// one does not, 2 when the server or the ports are not there.
//
// The sine has a whole number of cycles per JACK period, so every period's peak and RMS are the
// sine's own whatever its phase. The measure of a channel is the median over the periods: a period
// the server drops for an xrun (a loaded machine, the dummy driver keeping time) returns silence,
// and is counted and reported instead of pulling the level down.

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace
{
constexpr double amplitude = 0.25; // -12 dBFS
constexpr double nominalFrequency = 1000.0;
constexpr double tolerance = 0.1; // dB
constexpr double pi = 3.14159265358979323846;

struct Probe
{
    jack_client_t* client = nullptr;
    jack_port_t* sine = nullptr;
    std::vector<jack_port_t*> returns;
    double phase = 0.0;
    double phaseStep = 0.0;

    // Sized before the client starts; written by the process thread only while measuring is set,
    // read by the main thread once the client is closed. One entry per channel and period.
    std::atomic<bool> measuring { false };
    std::atomic<bool> heard { false };
    std::vector<std::vector<double>> peaks;
    std::vector<std::vector<double>> rms;
    std::size_t measuredPeriods = 0;
};

int process (jack_nframes_t frames, void* argument)
{
    auto& probe = *static_cast<Probe*> (argument);
    auto* out = static_cast<float*> (jack_port_get_buffer (probe.sine, frames));

    for (jack_nframes_t frame = 0; frame < frames; ++frame)
    {
        out[frame] = static_cast<float> (amplitude * std::sin (probe.phase));
        probe.phase = std::fmod (probe.phase + probe.phaseStep, 2.0 * pi);
    }

    if (! probe.heard.load (std::memory_order_relaxed))
    {
        bool all = true;

        for (auto* port : probe.returns)
        {
            const auto* in = static_cast<const float*> (jack_port_get_buffer (port, frames));
            all = all && std::any_of (in, in + frames, [] (float sample) { return std::abs (sample) > 1.0e-3f; });
        }

        probe.heard.store (all, std::memory_order_relaxed);
    }

    const auto period = probe.measuredPeriods;

    if (! probe.measuring.load (std::memory_order_acquire) || period >= probe.peaks.front().size())
        return 0;

    for (std::size_t channel = 0; channel < probe.returns.size(); ++channel)
    {
        const auto* in = static_cast<const float*> (jack_port_get_buffer (probe.returns[channel], frames));
        double peak = 0.0;
        double squares = 0.0;

        for (jack_nframes_t frame = 0; frame < frames; ++frame)
        {
            peak = std::max (peak, static_cast<double> (std::abs (in[frame])));
            squares += static_cast<double> (in[frame]) * in[frame];
        }

        probe.peaks[channel][period] = peak;
        probe.rms[channel][period] = std::sqrt (squares / frames);
    }

    probe.measuredPeriods = period + 1;
    return 0;
}

bool waitForPorts (jack_client_t* client, const std::string& target, int channels, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);

    while (std::chrono::steady_clock::now() < deadline)
    {
        bool all = true;

        for (int channel = 1; channel <= channels && all; ++channel)
            all = jack_port_by_name (client, (target + ":in_" + std::to_string (channel)).c_str()) != nullptr
                  && jack_port_by_name (client, (target + ":out_" + std::to_string (channel)).c_str()) != nullptr;

        if (all)
            return true;

        std::this_thread::sleep_for (std::chrono::milliseconds (100));
    }

    return false;
}

/** Connects the sine to every input of the target and every output of the target to a return.
    A client's ports appear before it is activated, and the server refuses connections to an
    inactive client: a loaded machine can leave that gap open for a while, so each connection is
    tried again until it holds or the time is up. */
bool connectToTarget (const Probe& probe, const std::string& target, int channels, int timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);
    const auto connect = [&] (const std::string& source, const std::string& destination)
    {
        while (true)
        {
            const auto result = jack_connect (probe.client, source.c_str(), destination.c_str());

            if (result == 0 || result == EEXIST)
                return true;

            if (std::chrono::steady_clock::now() >= deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        }
    };

    for (int channel = 1; channel <= channels; ++channel)
    {
        const auto number = std::to_string (channel);

        if (! connect (jack_port_name (probe.sine), target + ":in_" + number)
            || ! connect (target + ":out_" + number, jack_port_name (probe.returns[static_cast<std::size_t> (channel - 1)])))
            return false;
    }

    return true;
}

double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-12)); }

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    return values[values.size() / 2];
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf (stderr, "usage: %s CLIENT CHANNELS TIMEOUT_SECONDS\n", argv[0]);
        return 2;
    }

    const std::string target = argv[1];
    const int channels = std::atoi (argv[2]);
    const int timeoutSeconds = std::atoi (argv[3]);

    Probe probe;
    jack_status_t status {};
    probe.client = jack_client_open ("zelvar-probe", JackNoStartServer, &status);

    if (probe.client == nullptr)
    {
        std::fprintf (stderr, "no JACK server to connect to (status 0x%x)\n", static_cast<unsigned> (status));
        return 2;
    }

    const auto sampleRate = static_cast<double> (jack_get_sample_rate (probe.client));
    const auto periodFrames = static_cast<double> (jack_get_buffer_size (probe.client));
    const auto cyclesPerPeriod = std::max (1.0, std::round (nominalFrequency * periodFrames / sampleRate));
    probe.phaseStep = 2.0 * pi * cyclesPerPeriod / periodFrames;
    probe.sine = jack_port_register (probe.client, "sine", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);

    for (int channel = 1; channel <= channels; ++channel)
        probe.returns.push_back (jack_port_register (probe.client, ("return_" + std::to_string (channel)).c_str(),
                                                     JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0));

    // Room for a second of periods and a margin for the flag being cleared late.
    const auto periods = static_cast<std::size_t> (2.0 * sampleRate / periodFrames) + 1;
    probe.peaks.assign (static_cast<std::size_t> (channels), std::vector<double> (periods, 0.0));
    probe.rms.assign (static_cast<std::size_t> (channels), std::vector<double> (periods, 0.0));
    jack_set_process_callback (probe.client, process, &probe);

    if (jack_activate (probe.client) != 0)
    {
        std::fprintf (stderr, "the probe client does not activate\n");
        return 2;
    }

    if (! waitForPorts (probe.client, target, channels, timeoutSeconds))
    {
        std::fprintf (stderr, "no ports %s:in_1..%d and out_1..%d within %d s\n", target.c_str(), channels, channels, timeoutSeconds);
        jack_client_close (probe.client);
        return 2;
    }

    if (! connectToTarget (probe, target, channels, timeoutSeconds))
    {
        std::fprintf (stderr, "the ports of %s could not be connected within %d s\n", target.c_str(), timeoutSeconds);
        jack_client_close (probe.client);
        return 2;
    }

    // The program opens its device (and so shows its ports) before it processes: its output is
    // silent until then. Once every channel carries something, half a second more lets it settle.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (timeoutSeconds);

    while (! probe.heard.load (std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (50));

    if (! probe.heard.load (std::memory_order_relaxed))
        std::fprintf (stderr, "the returned channels stayed silent for %d s\n", timeoutSeconds);

    std::this_thread::sleep_for (std::chrono::milliseconds (500));
    probe.measuring.store (true, std::memory_order_release);
    std::this_thread::sleep_for (std::chrono::seconds (1));
    probe.measuring.store (false, std::memory_order_release);
    // Closing stops the process thread, so its records are final.
    jack_client_close (probe.client);
    const auto measured = probe.measuredPeriods;

    if (static_cast<double> (measured) * periodFrames < sampleRate / 2)
    {
        std::fprintf (stderr, "the probe measured only %zu periods of %.0f frames\n", measured, periodFrames);
        return 2;
    }

    bool passed = true;
    const double sineRms = amplitude / std::sqrt (2.0);

    for (std::size_t channel = 0; channel < probe.returns.size(); ++channel)
    {
        const std::vector<double> peaks (probe.peaks[channel].begin(), probe.peaks[channel].begin() + static_cast<std::ptrdiff_t> (measured));
        const std::vector<double> rms (probe.rms[channel].begin(), probe.rms[channel].begin() + static_cast<std::ptrdiff_t> (measured));
        const auto silent = std::count_if (rms.begin(), rms.end(), [] (double value) { return value < 1.0e-6; });
        const auto peakGain = decibels (median (peaks) / amplitude);
        const auto rmsGain = decibels (median (rms) / sineRms);
        const bool unity = std::abs (peakGain) <= tolerance && std::abs (rmsGain) <= tolerance;
        passed = passed && unity;
        std::printf ("%s: channel %zu returns the %.1f Hz sine at %+.3f dB peak, %+.3f dB RMS (median of %zu periods, %ld silent)\n",
                     unity ? "ok" : "FAILED", channel + 1, cyclesPerPeriod * sampleRate / periodFrames, peakGain, rmsGain,
                     measured, static_cast<long> (silent));
    }

    return passed ? 0 : 1;
}
