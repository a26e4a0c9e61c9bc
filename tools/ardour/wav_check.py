#!/usr/bin/env python3
"""Checks Ardour's renders of a sine through Dromlith3 (32-bit float WAV files).

usage: wav_check.py PROCESSED.wav PASSTHROUGH.wav
PROCESSED went through the plug-in, PASSTHROUGH through it with its power switch set, which must
leave the sine unchanged. Prints one line of figures; exits 0 when PROCESSED is finite, not silent
and not the unchanged input (a valve stage adds harmonics or changes the level).
"""
import math
import struct
import sys


def read_float_wav(path):
    data = open(path, "rb").read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, fmt, samples = 12, None, None
    while pos + 8 <= len(data):
        chunk_id, size = data[pos:pos + 4], struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", body)
        elif chunk_id == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(path + " has no fmt or data chunk")
    tag, channels, _, _, _, bits = fmt
    if tag != 3 or bits != 32:
        raise ValueError("%s is not 32-bit float (format %d, %d bits)" % (path, tag, bits))
    count = len(samples) // 4
    values = struct.unpack("<%df" % count, samples[:count * 4])
    return [values[c::channels] for c in range(channels)]


def sine_fit(values, frequency, rate, start):
    """Amplitude of the FREQUENCY component from START on, and the rest's share of the signal (rms)."""
    tail = values[start:]
    sin_sin = cos_cos = sin_cos = sin_x = cos_x = 0.0
    basis = []
    for i, v in enumerate(tail):
        w = 2 * math.pi * frequency * (i + start) / rate
        a, b = math.sin(w), math.cos(w)
        basis.append((a, b))
        sin_sin += a * a
        cos_cos += b * b
        sin_cos += a * b
        sin_x += a * v
        cos_x += b * v
    det = sin_sin * cos_cos - sin_cos * sin_cos
    ka, kb = (sin_x * cos_cos - cos_x * sin_cos) / det, (cos_x * sin_sin - sin_x * sin_cos) / det
    residual = sum((v - ka * a - kb * b) ** 2 for v, (a, b) in zip(tail, basis))
    total = sum(v * v for v in tail)
    return math.hypot(ka, kb), math.sqrt(residual / total) if total > 0 else 0.0


def main():
    # The sine that tools/ardour/session.lua renders; its generator ramps its level in over the
    # first few milliseconds, so the fit starts half a second in.
    frequency, amplitude, rate = 440.0, 10 ** (-12 / 20), 48000
    processed, passthrough = read_float_wav(sys.argv[1]), read_float_wav(sys.argv[2])
    problems, figures = [], []
    if len(processed) != 2 or len(passthrough) != 2:
        problems.append("%d and %d channels, not 2" % (len(processed), len(passthrough)))
    for c, (out, dry) in enumerate(zip(processed, passthrough)):
        bad = sum(1 for v in out if not math.isfinite(v))
        dry_level, dry_rest = sine_fit(dry, frequency, rate, rate // 2)
        if bad:
            problems.append("ch%d has %d non-finite samples of %d" % (c, bad, len(out)))
            continue
        level, rest = sine_fit(out, frequency, rate, rate // 2)
        peak = max(map(abs, out), default=0.0)
        figures.append("ch%d: 440 Hz at %.4f with %.2f%% other content, peak %.4f (input: %.4f, %.4f%%)"
                       % (c, level, 100 * rest, peak, dry_level, 100 * dry_rest))
        if abs(dry_level - amplitude) > 0.05 * amplitude or dry_rest > 1e-3:
            problems.append("ch%d: the render with the power switch set is not the input sine" % c)
        if peak < 1e-3:
            problems.append("ch%d is silent" % c)
        elif rest < 1e-3 and abs(level - dry_level) < 0.01 * dry_level:
            problems.append("ch%d is the unchanged input" % c)
    print("; ".join(problems + figures))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
