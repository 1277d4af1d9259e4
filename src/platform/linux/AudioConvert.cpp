/*
 * Converts interleaved 16-bit sample buffers: MapChannels rewrites frames for another channel
 * count into the caller's buffer, and Resample returns a new buffer interpolated between
 * neighbouring input frames.
 */
#include "platform/linux/AudioConvert.h"

#include <algorithm>

void MapChannels(const short *in, int from, short *out, int to, long long frames) {
  for (long long f = 0; f < frames; ++f) {
    const short *src = in + f * from;
    short *dst = out + f * to;
    if (to == 1) {
      int sum = 0;
      for (int c = 0; c < from; ++c)
        sum += src[c];
      // The int sum cannot overflow a short, and the division truncates, so samples 3 and 4 give
      // 3.
      dst[0] = static_cast<short>(sum / from);
    } else {
      for (int c = 0; c < to; ++c)
        dst[c] = from == 1 ? src[0] : c < from ? src[c] : 0;
    }
  }
}

std::vector<short> Resample(const std::vector<short> &in, int channels, double from, double to) {
  const long long inFrames = static_cast<long long>(in.size()) / channels;
  // The frame count is truncated: 1000 frames from 44100 to 48000 give 1088.
  const long long outFrames = static_cast<long long>(inFrames * to / from);
  std::vector<short> out(outFrames * channels);
  for (long long f = 0; f < outFrames; ++f) {
    const double pos = f * from / to;
    const long long i = static_cast<long long>(pos);
    const double frac = pos - i;
    const long long j = std::min(i + 1, inFrames - 1);
    for (int c = 0; c < channels; ++c)
      out[f * channels + c] =
          static_cast<short>(in[i * channels + c] * (1 - frac) + in[j * channels + c] * frac);
  }
  return out;
}
