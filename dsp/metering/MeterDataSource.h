#pragma once

/** The level meters' read-only view of the signal chain.

    Meter 0 is the input, meter 1 the output. Every value is a share of the meter's 48 dB scale:
    the peaks are the depth below 0 dB divided by 48 (0 at full scale, 1 at -48 dB), the RMS is
    1 minus that (1 at full scale, 0 at -48 dB). Safe to call from any thread.
*/
class MeterDataSource
{
public:
    virtual ~MeterDataSource() = default;

    virtual float getPeakHoldLevel (int meter) const = 0;
    virtual float getPeakLevel (int meter, int channel) const = 0;
    virtual float getRmsLevel (int meter, int channel) const = 0;
};
