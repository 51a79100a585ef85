#!/usr/bin/env python3
"""The table's generated sound set, as the table looks for it beside the program.

    check_sounds.py BUILD_DIR

Every effect and every voice clip the table plays must be there as a PCM WAV that plays:
16-bit, 22050 or 44100 Hz, with frames, not silent, not starting with a long silence, short.
The background loop must join its end to its start without a jump, and the eight voices must
not be copies of each other. The list of files is built here from the naming rule, not read
from the generator, so a clip the generator forgets shows up as missing.
"""

import hashlib
import os
import struct
import sys
import wave

EFFECTS = {  # file: the longest it may run, in seconds
    "majiang.wav": 8.0,
    "dapai.wav": 0.5,
    "qupai.wav": 1.5,
    "xipai.wav": 2.0,
    "zhise.wav": 1.5,
    "tishi.wav": 0.5,
}

# voice set 27, voice number, then 1 3 (a man) or 0 2 (a woman)
VOICES = [f"27{n}{sex}" for sex in ("13", "02") for n in ("10", "20", "30", "40")]

CLIPS = (["01", "02", "03", "38", "04", "05", "06", "09", "34", "35", "36", "37"]
         + [f"1{r}" for r in range(1, 8)]
         + [f"{suit}{r}" for suit in (2, 8, 4) for r in range(1, 10)]
         + ["a1", "a2", "a3"] + [f"a{n}" for n in range(5, 16)])

VOICE_MAX_SECONDS = 4.0
LEAD_SILENCE_MAX = 0.25  # seconds before the first audible sample
AUDIBLE = 1000           # of 32767: well above dither, well below any real sound


def read_pcm(path):
    """Checks the RIFF layout and the format chunk by hand (the wave module would also take
    other layouts), then returns (rate, channels, samples of channel 0)."""
    with open(path, "rb") as f:
        data = f.read()
    if len(data) < 12 or data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError("not a RIFF WAVE file")
    pos, fmt = 12, None
    while pos + 8 <= len(data):
        cid, size = struct.unpack_from("<4sI", data, pos)
        if cid == b"fmt ":
            fmt = struct.unpack_from("<HHIIHH", data, pos + 8)
            break
        pos += 8 + size + (size & 1)
    if fmt is None:
        raise ValueError("no fmt chunk")
    tag, channels, rate, _, _, bits = fmt
    if tag != 1:
        raise ValueError(f"format tag {tag}, not PCM (1)")
    if bits != 16:
        raise ValueError(f"{bits}-bit samples, not 16")
    if rate not in (22050, 44100):
        raise ValueError(f"{rate} Hz")
    if channels not in (1, 2):
        raise ValueError(f"{channels} channels")
    with wave.open(path, "rb") as w:
        frames = w.readframes(w.getnframes())
    if not frames:
        raise ValueError("no frames")
    samples = struct.unpack(f"<{len(frames) // 2}h", frames)[::channels]
    return rate, channels, samples


def check(path, max_seconds):
    rate, _, s = read_pcm(path)
    seconds = len(s) / rate
    if seconds > max_seconds:
        raise ValueError(f"{seconds:.2f} s long, more than {max_seconds} s")
    first = next((i for i, v in enumerate(s) if abs(v) >= AUDIBLE), None)
    if first is None:
        raise ValueError(f"silent (peak {max(abs(v) for v in s)})")
    if first / rate > LEAD_SILENCE_MAX:
        raise ValueError(f"{first / rate:.2f} s of silence before the sound")
    return s


def loop_seam(samples, near=200):
    """How far the first sample lands from where the waveform, carried on from its last two
    samples, would go, against the largest such bend among the samples either side of the
    seam: a loop that joins cleanly bends there no more than its own waveform does."""
    def bend(a, b, c):
        return abs(c - 2 * b + a)
    ring = samples[-near:] + samples[:near]
    inside = max(bend(*ring[i:i + 3]) for i in range(len(ring) - 2) if i not in (near - 2, near - 1))
    return max(bend(samples[-2], samples[-1], samples[0]),
               bend(samples[-1], samples[0], samples[1])), inside


def main():
    build = sys.argv[1]
    music = os.path.join(build, "common", "music")
    voices = os.path.join(build, "common", "tianjin")
    faults = []

    for name, longest in EFFECTS.items():
        path = os.path.join(music, name)
        try:
            s = check(path, longest)
            if name == "majiang.wav":
                seam, inside = loop_seam(s)
                if seam > 2 * inside + 16:
                    faults.append(f"{path}: the loop breaks where it joins (a bend of {seam}, "
                                  f"against at most {inside} beside it)")
                if len(s) / 22050 < 2.0:
                    faults.append(f"{path}: a loop of under 2 s")
        except (OSError, ValueError, wave.Error, struct.error) as e:
            faults.append(f"{path}: {e}")

    digests = {}  # clip -> {digest: voice}
    for voice in VOICES:
        for clip in CLIPS:
            path = os.path.join(voices, f"v{voice}{clip}.wav")
            try:
                check(path, VOICE_MAX_SECONDS)
                with open(path, "rb") as f:
                    digest = hashlib.sha256(f.read()).hexdigest()
                other = digests.setdefault(clip, {}).setdefault(digest, voice)
                if other != voice:
                    faults.append(f"{path}: the same as voice {other}'s")
            except (OSError, ValueError, wave.Error, struct.error) as e:
                faults.append(f"{path}: {e}")

    # Half-written files the generator renames into place must not be left behind.
    for folder in (music, voices):
        if os.path.isdir(folder):
            faults += [f"{folder}/{n}: left over" for n in os.listdir(folder) if n.startswith(".")]

    checked = len(EFFECTS) + len(VOICES) * len(CLIPS)
    for f in faults:
        print(f)
    print(f"{checked} sounds checked, {len(faults)} faults")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
