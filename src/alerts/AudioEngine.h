#pragma once

#include <QString>
#include <optional>

// The audio output the sound logic drives: output devices numbered from 0 in
// the engine's order, one output device open at a time, and file streams on
// it. Decoding and output run on the engine's own threads.
class TAudioEngine {
public:
  using TStream = quint32; // 0 = no stream

  virtual ~TAudioEngine() = default;
  // The name of output device number, or nothing past the last device.
  virtual std::optional<QString> DeviceName(int number) = 0;
  // Opens output device number (-1 = the default device). False when it
  // failed; alreadyOpen tells that a device was open already.
  virtual bool Init(int number, bool *alreadyOpen = nullptr) = 0;
  // The number of the device now open, or -1.
  virtual int CurrentDevice() const = 0;
  // Releases the output device with every stream on it.
  virtual void Free() = 0;
  // A stream of the file on the open device, or 0 when no device is open.
  // The file is opened and decoded off the caller's thread: one that cannot
  // be decoded stays silent. A stream that is not looped frees itself at its end.
  virtual TStream CreateFileStream(const QString &fileName) = 0;
  // From now on the stream restarts at its end instead of ending.
  virtual bool SetLooping(TStream stream) = 0;
  virtual bool Play(TStream stream) = 0;
  // Stops and releases the stream; an unknown or ended stream is ignored.
  virtual void FreeStream(TStream stream) = 0;
};
