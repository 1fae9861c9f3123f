// TALDelayLine: delays an audio stream by D frames. While enabled, every
// buffer leaves with its own frame count but carries the frames that entered D
// frames earlier (D frames of silence lead the stream); while disabled the
// frame's bypass passes buffers unchanged and the delay does not advance.
//
// Locking: everything that touches the delay buffer or D runs in the write
// section of the frame's lock, so a delay change (main thread) or an Enabled
// write falls between two processed buffers (audio thread), never inside one.
// A delay change only recomputes D; the resize happens at the next buffer.
//
// Limits: a delay beyond MaxDelayMilliseconds (in milliseconds) or
// MaxDelayFrames (in frames, also the limit of D computed from a rate) is
// refused with an error that names the value and the limit; the previous
// delay stays in force and nothing is allocated for the refused one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "ALCommonFilter.h"
#include "SLFilterTypes.h"
#include "TALAudioBuffer.h"
#include "TFiler.h"

class TALDelayLine : public TALCommonFilter {
 public:
  // One minute: hundreds of times the longest delay a stored network uses
  // (150 ms), far below what would exhaust memory.
  static constexpr int64_t MaxDelayMilliseconds = 60000;
  // One minute at 192 kHz (46 MB for a 16-bit stereo stream).
  static constexpr int64_t MaxDelayFrames = 60 * 192000;

  explicit TALDelayLine(TComponent* AOwner);
  ~TALDelayLine() override;

  TSLDelayValue* DelayValue() const { return FDelayValue.get(); }
  // Copies Value and Mode of the given object.
  void SetDelayValue(TSLDelayValue* Value);

  void GetPublishedProperties(TPropList& List) const override;
  // Adds the legacy filer property "Delay" (read only, never written).
  void DefineProperties(TFiler& Filer) override;

  // The delay in frames and the held frames, for inspection.
  int64_t Delay() const { return FDelay; }
  const IALAudioBuffer& DelayBuffer() const { return FDelayBuf; }
  bool DelayChanged() const { return FDelayChanged; }

 protected:
  void DoSetEnabled(bool Value) override;
  void ProcessBuffer(const IALAudioBuffer& InBuffer, IALAudioBuffer& OutBuffer,
                     bool& SendOutput) override;
  void StartWave(const IOWNotifyOperation& Operation) override;

  // "Delay" from an older description: a frame count.
  void ReadDelay(TReader& Reader);
  // Notification of DelayValue (inside its write section).
  void DelayValueChanged();
  // D from DelayValue and the stream's rate; keeps D while no stream runs.
  // Raises the delay line's error, changing nothing, when D would exceed
  // MaxDelayFrames.
  void ComputeDelay();
  // A new silent delay buffer of D frames in the stream's format.
  void AllocateDelayBuffer();
  // Brings the delay buffer to D frames, keeping the oldest frames.
  void ResizeDelayBuffer();

 private:
  // A new buffer of Frames frames in the stream's format.
  IALAudioBuffer NewStreamBuffer(uint32_t Frames) const;
  // The class and name for messages.
  std::string Label() const;
  // Raises the error naming Value and the limit of its mode when Value is
  // beyond it.
  void CheckDelayValue(int64_t Value, TSLDelayMode Mode) const;

  std::unique_ptr<TSLDelayValue> FDelayValue;
  int64_t FDelay = 0;
  IALAudioBuffer FDelayBuf;
  bool FDelayChanged = false;
  // The last value and mode within the limits; a refused write is undone to
  // these.
  int64_t FAcceptedValue = TSLDelayValue::DefaultValue;
  TSLDelayMode FAcceptedMode = dmMilliseconds;
  bool FRestoring = false;
};
