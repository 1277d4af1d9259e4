#!/usr/bin/env python3
"""Writes Notification.wav, the program's default sound: a soft two-note chime.

Each note is a bell tone (a fundamental and two quieter, faster-fading upper
partials) with a short attack and an exponential decay. Mono, 44.1 kHz, 16-bit,
under a second. Only the standard library is used, so the file can be made
again anywhere: python3 make_notification_wav.py [output path]
"""

import math
import struct
import sys
import wave

RATE = 44100
LENGTH = 0.9  # seconds
PEAK = 0.5  # of full scale, about -6 dBFS
ATTACK = 0.004  # seconds, long enough to avoid a click
FADE = 0.05  # seconds of fade-out so the file ends on silence

# (start in seconds, fundamental in Hz): G5 then C6, a rising fourth.
NOTES = [(0.0, 783.99), (0.14, 1046.50)]
# (frequency ratio, amplitude, decay rate per second): the ratios of a bell.
PARTIALS = [(1.0, 1.0, 5.0), (2.76, 0.25, 11.0), (5.40, 0.08, 18.0)]


def note(t, frequency):
    if t < 0:
        return 0.0
    attack = min(1.0, t / ATTACK)
    return attack * sum(
        amplitude * math.exp(-decay * t) * math.sin(2 * math.pi * frequency * ratio * t)
        for ratio, amplitude, decay in PARTIALS)


def main():
    path = sys.argv[1] if len(sys.argv) > 1 else "Notification.wav"
    frames = int(RATE * LENGTH)
    samples = []
    for i in range(frames):
        t = i / RATE
        value = sum(0.8 ** n * note(t - start, frequency)
                    for n, (start, frequency) in enumerate(NOTES))
        fade = min(1.0, (frames - 1 - i) / (RATE * FADE))
        samples.append(value * fade)
    scale = PEAK * 32767 / max(abs(s) for s in samples)
    with wave.open(path, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(b"".join(struct.pack("<h", round(s * scale)) for s in samples))


if __name__ == "__main__":
    main()
