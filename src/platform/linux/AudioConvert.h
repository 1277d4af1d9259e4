#pragma once

#include <vector>

// Conversions of interleaved 16-bit sound for a device that does not take the
// file's own channel count or rate.

// Maps frames to another channel count: down to mono by averaging, up from
// mono by copying, otherwise the first channels are kept and new ones are silent.
void MapChannels(const short *in, int from, short *out, int to, long long frames);

// Linear interpolation from one rate to another.
std::vector<short> Resample(const std::vector<short> &in, int channels, double from, double to);
