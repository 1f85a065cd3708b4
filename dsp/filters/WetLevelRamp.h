#pragma once

/** A linear ramp of a wet level in decibels.

    It steps like a linear juce::SmoothedValue (a new target restarts the ramp from the current
    value and lands exactly on the target after the reset number of steps), but it also exposes
    its step size and remaining steps, so that a whole block of mix gains can be filled with one
    multiplication per sample instead of one power per sample.
*/
class WetLevelRamp
{
public:
    void reset (int numSteps) noexcept
    {
        stepsToTarget = numSteps;
        setCurrentAndTargetValue (target);
    }

    void setCurrentAndTargetValue (float newValue) noexcept
    {
        current = newValue;
        target = newValue;
        countdown = 0;
        step = 0.0f;
    }

    void setTargetValue (float newValue) noexcept
    {
        if (newValue == target)
            return;

        if (stepsToTarget <= 0)
        {
            setCurrentAndTargetValue (newValue);
            return;
        }

        target = newValue;
        countdown = stepsToTarget;
        step = (target - current) / (float) countdown;
    }

    float getNextValue() noexcept
    {
        if (countdown <= 0)
            return target;

        --countdown;

        if (countdown > 0)
            current += step;
        else
            current = target;

        return current;
    }

    void skip (int numSamples) noexcept
    {
        if (numSamples <= 0 || countdown <= 0)
            return;

        if (numSamples >= countdown)
        {
            setCurrentAndTargetValue (target);
            return;
        }

        current += step * (float) numSamples;
        countdown -= numSamples;
    }

    /** Takes steps short of the last (numSteps < getRemainingSteps()) as that many calls of
        getNextValue would, to the value the caller reached by adding the step as many times: a
        block of levels is then worked out in local variables. */
    void takeSteps (int numSteps, float valueReached) noexcept
    {
        countdown -= numSteps;
        current = valueReached;
    }

    bool isSmoothing() const noexcept          { return countdown > 0; }
    float getCurrentValue() const noexcept     { return current; }
    float getTargetValue() const noexcept      { return target; }
    float getStep() const noexcept             { return step; }
    int getRemainingSteps() const noexcept     { return countdown; }
    int getStepsToTarget() const noexcept      { return stepsToTarget; }

private:
    float current = 0.0f;
    float target = 0.0f;
    float step = 0.0f;
    int countdown = 0;
    int stepsToTarget = 0;
};
