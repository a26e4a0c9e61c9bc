#pragma once

//==============================================================================
/** A peak follower with instant attack and an exponential release of 0.1 s.

    Plain arithmetic on eight floats: real-time safe, no allocation. One object is used by one
    thread at a time (the audio thread, or the set-up thread while processing is off).
*/
class EnvelopeFollower
{
public:
    /** Any thread. sampleRate in Hz (> 0); the envelope starts at 0. */
    explicit EnvelopeFollower (float sampleRate);
    ~EnvelopeFollower();

    /** Set-up thread. Re-rates the release for sampleRate (Hz) and restarts the envelope at 0. */
    void setSampleRate (float sampleRate);

    /** Audio thread, real-time safe. Feeds one sample; returns the new envelope (>= 0). */
    float process (float sample);

    float getEnvelope() const noexcept { return envelope; }
    float getReleaseCoefficient() const noexcept { return releaseCoefficient; }
    float getAttackCoefficient() const noexcept { return attackCoefficient; }
    float getLastCoefficient() const noexcept { return lastCoefficient; }
    float getLastInput() const noexcept { return lastInput; }

private:
    void updateCoefficients (float newSampleRate);

    float sampleRate;
    float lastInput = 0.0f;
    float envelope = 0.0f;
    float attackCoefficient = 1.0f;
    float releaseCoefficient = 0.0f;
    float lastCoefficient = 0.0f;
    float releaseDecay = 0.0f;
    float releaseTime = 0.1f;
};
