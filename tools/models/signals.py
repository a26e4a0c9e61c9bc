"""Synthetic guitar-like test and training clips at 96 kHz.

Plucked notes (decaying, slightly inharmonic partials with a pick transient),
strummed chords, logarithmic sweeps, band-limited noise bursts, sine tones
and level ramps. Every clip is scaled to a random peak between 0.001 and 1.0,
the range the models see after the drive gain.
"""

import numpy as np
from scipy.signal import lfilter

FS = 96000

# open-string and chord shapes (MIDI notes)
CHORDS = [
    [40, 47, 52, 56, 59, 64],   # E
    [45, 52, 57, 61, 64],       # A
    [50, 57, 62, 66],           # D
    [43, 47, 50, 55, 59, 67],   # G
    [48, 52, 55, 60, 64],       # C
    [40, 47, 52, 55, 59, 64],   # Em
    [45, 52, 57, 60, 64],       # Am
    [40, 47, 52],               # E5 power chord
    [45, 52, 57],               # A5
    [52, 59, 64, 67, 71, 76],   # barre
]


def midi_hz(m):
    return 440.0 * 2.0 ** ((m - 69) / 12.0)


def pluck(rng, f0, n, fs=FS):
    """One plucked string note of n samples."""
    t = np.arange(n) / fs
    y = np.zeros(n)
    pos = rng.uniform(0.08, 0.3)           # pluck position along the string
    base_decay = rng.uniform(0.6, 3.0)     # seconds for the fundamental
    inharm = rng.uniform(0.0, 2e-4)
    kmax = int(min(40, 14000.0 / f0))
    for k in range(1, kmax + 1):
        fk = k * f0 * np.sqrt(1.0 + inharm * k * k)
        if fk > 20000:
            break
        amp = np.abs(np.sin(np.pi * k * pos)) / k ** rng.uniform(0.7, 1.2)
        tau = base_decay / (1.0 + 0.15 * k * k * (f0 / 200.0))
        y += amp * np.exp(-t / tau) * np.sin(2 * np.pi * fk * t + rng.uniform(0, 2 * np.pi))
    # pick transient
    m = min(int(0.004 * fs), n)
    y[:m] += rng.normal(0, 0.3, m) * np.exp(-np.arange(m) / (0.001 * fs))
    atk = min(int(rng.uniform(0.0005, 0.003) * fs), n)
    y[:atk] *= np.linspace(0, 1, atk)
    return y


def clip_notes(rng, n):
    y = np.zeros(n)
    pos = 0
    while pos < n:
        dur = int(rng.uniform(0.12, 0.9) * FS)
        note = pluck(rng, midi_hz(rng.integers(40, 81)), min(dur * 3, n - pos))
        y[pos:pos + len(note)] += note * rng.uniform(0.4, 1.0)
        pos += dur
    return y


def clip_strums(rng, n):
    y = np.zeros(n)
    pos = 0
    while pos < n:
        chord = CHORDS[rng.integers(len(CHORDS))]
        shift = int(rng.integers(-2, 6))
        up = rng.random() < 0.4
        order = chord[::-1] if up else chord
        spread = rng.uniform(0.003, 0.025)
        dur = int(rng.uniform(0.2, 1.2) * FS)
        for i, m in enumerate(order):
            start = pos + int(i * spread * FS)
            if start >= n:
                break
            note = pluck(rng, midi_hz(m + shift), min(dur * 2, n - start))
            y[start:start + len(note)] += note * rng.uniform(0.5, 1.0)
        pos += dur
    return y


def clip_sweep(rng, n):
    t = np.arange(n) / FS
    f1, f2 = rng.uniform(20, 80), rng.uniform(4000, 20000)
    T = n / FS
    k = np.log(f2 / f1)
    phase = 2 * np.pi * f1 * T / k * (np.exp(t / T * k) - 1.0)
    if rng.random() < 0.5:
        phase = phase[::-1] * -1.0
    return np.sin(phase)


def clip_noise(rng, n):
    y = np.zeros(n)
    pos = 0
    while pos < n:
        dur = int(rng.uniform(0.02, 0.4) * FS)
        gap = int(rng.uniform(0.0, 0.3) * FS)
        seg = rng.normal(0, 1, min(dur, n - pos))
        fc = rng.uniform(200, 12000)
        a = np.exp(-2 * np.pi * fc / FS)
        seg = lfilter([1 - a], [1, -a], seg)
        seg = lfilter([1, -1], [1, -0.995], seg) if rng.random() < 0.5 else seg
        env = np.exp(-np.arange(len(seg)) / (rng.uniform(0.01, 0.3) * FS))
        y[pos:pos + len(seg)] = seg * env
        pos += len(seg) + gap
    return y


def steady_tones(rng, n, f_low, f_high, a_low):
    """Four steady sine tones in turn, log-uniform in frequency, amplitudes a_low to 1."""
    t = np.arange(n) / FS
    y = np.zeros(n)
    seg = n // 4
    for i in range(4):
        f = np.exp(rng.uniform(np.log(f_low), np.log(f_high)))
        y[i * seg:(i + 1) * seg] = rng.uniform(a_low, 1.0) * np.sin(2 * np.pi * f * t[i * seg:(i + 1) * seg])
    return y


def clip_sines(rng, n):
    return steady_tones(rng, n, 40, 5000, 0.2)


def clip_low_sines(rng, n):
    """Where the stages' slow time constants act."""
    return steady_tones(rng, n, 40, 400, 0.3)


def clip_held(rng, n):
    """Sustained low notes and power chords, as with feedback or a compressor before the stage."""
    t = np.arange(n) / FS
    y = np.zeros(n)
    pos = 0
    while pos < n:
        dur = min(int(rng.uniform(0.4, 1.2) * FS), n - pos)
        root = int(rng.integers(28, 53))
        notes = [root] if rng.random() < 0.5 else [root, root + 7, root + 12]
        tt = t[:dur]
        for m in notes:
            f0 = midi_hz(m)
            for k in range(1, int(min(12, 8000.0 / f0)) + 1):
                y[pos:pos + dur] += (np.sin(2 * np.pi * k * f0 * tt + rng.uniform(0, 2 * np.pi))
                                     * rng.uniform(0.3, 1.0) / k)
        atk = min(int(0.005 * FS), dur)
        y[pos:pos + atk] *= np.linspace(0, 1, atk)
        pos += dur
    return y


KINDS = [clip_notes, clip_strums, clip_strums, clip_sweep, clip_noise, clip_sines, clip_notes]
# The random draw above left loud steady tones rare in the training set (one clip of 96);
# the extra set covers them and loud playing in turn.
EXTRA_KINDS = [clip_low_sines, clip_held, clip_strums, clip_notes]


def make_clip(rng, n):
    """One clip of n samples, peak between 0.001 and 1.0."""
    kind = KINDS[rng.integers(len(KINDS))]
    y = kind(rng, n)
    if rng.random() < 0.3:
        # level ramp up or down over two to four decades
        decades = rng.uniform(2, 4)
        env = 10.0 ** (np.linspace(-decades, 0, n))
        y = y * (env if rng.random() < 0.5 else env[::-1])
    peak = np.max(np.abs(y)) + 1e-12
    target = 10.0 ** rng.uniform(-3, 0)
    return y / peak * target


def make_set(seed, count, seconds):
    rng = np.random.default_rng(seed)
    n = int(seconds * FS)
    return np.stack([make_clip(rng, n) for _ in range(count)]).astype(np.float64)


def make_extra_set(seed, count, seconds):
    """Loud clips (peaks 0.05 to 1.0), the kinds taken in turn."""
    rng = np.random.default_rng(seed)
    n = int(seconds * FS)
    clips = []
    for i in range(count):
        y = EXTRA_KINDS[i % len(EXTRA_KINDS)](rng, n)
        clips.append(y / (np.max(np.abs(y)) + 1e-12) * 10.0 ** rng.uniform(-1.3, 0))
    return np.stack(clips).astype(np.float64)


def nominal_clip(seconds=6.0, seed=1234):
    """Guitar-like clip (strums and notes) at -18 dBFS RMS, before the drive gain."""
    rng = np.random.default_rng(seed)
    n = int(seconds * FS)
    y = 0.6 * clip_strums(rng, n) + 0.4 * clip_notes(rng, n)
    rms = np.sqrt(np.mean(y * y))
    return y * (10.0 ** (-18.0 / 20.0) / rms)
