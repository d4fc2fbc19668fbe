#!/usr/bin/env python3
"""Whether a recording holds the disc's sound at a volume.

at_volume.py RECORDING IMAGE VOLUME SECONDS: succeeds when, after the
recording's leading silence and a further half second, SECONDS of it are a
stretch of the disc image (raw 16-bit stereo) with every sample multiplied by
VOLUME, give or take the sound server's rounding of one step. Exits 1 when
there is not yet enough sound, 3 when the sound is not the disc at VOLUME.
"""
import array
import sys


def samples(path):
    data = array.array('h')
    with open(path, 'rb') as f:
        raw = f.read()
    data.frombytes(raw[:len(raw) // 4 * 4])
    return data


def main():
    recording, image = samples(sys.argv[1]), samples(sys.argv[2])
    volume, seconds = float(sys.argv[3]), float(sys.argv[4])
    start = next((i for i, s in enumerate(recording) if s != 0), None)
    if start is None:
        return 1
    start = start - start % 2 + 44100  # half a second of frames, in samples
    count = int(seconds * 44100) * 2
    if len(recording) < start + count:
        return 1
    window = recording[start:start + count]
    near = lambda heard, played: abs(heard - played * volume) <= 1.01
    # The disc's place of the window: where its first frames match.
    for at in range(0, len(image) - count, 2):
        if all(near(window[k], image[at + k]) for k in range(16)):
            if all(near(window[k], image[at + k]) for k in range(count)):
                return 0
    print(f"the recording is not the disc at volume {volume}", file=sys.stderr)
    return 3


if __name__ == "__main__":
    sys.exit(main())
