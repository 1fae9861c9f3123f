// Buffers streaming through a chain of stages allocate nothing once the
// stream runs: operations, buffer objects and sample blocks come back from
// their pools, and locks and deliveries keep no per-call bookkeeping on the
// heap. This program replaces the global operator new with a counting one,
// so it counts every allocation of every thread while counting is on.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>

#include "ALAudioMixer.h"
#include "TALAudioBuffer.h"
#include "TALDeviceConversion.h"
#include "TComponent.h"
#include "TOWLock.h"
#include "TOWPins.h"
#include "TThread.h"
#include "TWaveFormatExtensible.h"
#include "uKeyFoundry.h"

namespace {

std::atomic<bool> Counting{false};
std::atomic<long> Allocations{0};

void* CountedAllocate(std::size_t Bytes) {
  if (Counting.load(std::memory_order_relaxed)) Allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(Bytes == 0 ? 1 : Bytes)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t Bytes) {
  return CountedAllocate(Bytes);
}
void* operator new[](std::size_t Bytes) {
  return CountedAllocate(Bytes);
}
void operator delete(void* P) noexcept {
  std::free(P);
}
void operator delete[](void* P) noexcept {
  std::free(P);
}
void operator delete(void* P, std::size_t) noexcept {
  std::free(P);
}
void operator delete[](void* P, std::size_t) noexcept {
  std::free(P);
}

namespace {

// A stage as the audio stages are built: its handlers run inside its write
// section; it passes start and stop on and sends a buffer of its own for
// every buffer it receives.
class TStage : public TComponent {
 public:
  enum class TWork {
    Scale,  // shares the input and scales it (the block is copied on write)
    Copy,   // copies the input into a new 24-bit buffer of its own and mixes
            // the input in once more (width conversion and channel maps)
  };

  TStage(TComponent* AOwner, TWork AWork) : TComponent(AOwner), FWork(AWork) {
    FInputPin = new TALOWAudioSinkPin(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
          auto section = FLock->WriteLock();
          if (!section) return 0;
          if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Op))
            Process(static_cast<TALAudioBuffer&>(*supplied->Buffer));
          else
            FOutputPin->Notify(Op);
          return 0;
        });
    FOutputPin = new TALOWAudioSourcePin(this, FLock);
    FEnablePin = new TOWBoolSinkPin(this, FLock, [this](TOWPin*, bool Value) {
      auto section = FLock->WriteLock();
      FEnabled = Value;
    });
  }
  ~TStage() override {
    auto stop = FLock->StopLock();
    delete FEnablePin;
    delete FInputPin;
    delete FOutputPin;
  }

  TALOWAudioSinkPin* InputPin() const { return FInputPin; }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin; }
  TOWBoolSinkPin* EnablePin() const { return FEnablePin; }

 private:
  void Process(const TALAudioBuffer& In) {
    if (FWork == TWork::Scale) {
      IALAudioBuffer out = TALAudioBuffer::Share(In);
      out->MultiplyBy(FEnabled ? 0.5 : 0.25);
      FOutputPin->SendBuffer(out);
    } else {
      IALAudioBuffer out = TALAudioBuffer::Create(In.SampleRate(), 24, In.Channels(),
                                                  In.FrameCount(), In.ChannelMask());
      In.CopyTo(0, *out, 0, In.FrameCount());
      out->MixAdd(In);
      out->TimeStamp() = In.TimeStamp();
      FOutputPin->SendBuffer(out);
    }
  }

  IOWLock FLock = TOWLock::Create();
  TWork FWork;
  bool FEnabled = false;
  TALOWAudioSinkPin* FInputPin;
  TALOWAudioSourcePin* FOutputPin;
  TOWBoolSinkPin* FEnablePin;
};

// The end of the chain: hands every buffer to a consumer thread, as an output
// device hands its buffers to its clock, so buffers are freed on another
// thread than the one that made them: the consumer keeps each buffer until
// the next one arrives, when the senders have long let it go. The hand-over
// waits until the consumer has taken the buffer, so the number of buffers
// alive at once does not depend on how the two threads are scheduled.
class TQueueSink : public TComponent {
 public:
  explicit TQueueSink(TComponent* AOwner) : TComponent(AOwner) {
    FInputPin = new TALOWAudioSinkPin(
        this, FLock, [this](TOWPin*, TOWPinId, uint8_t, const IOWNotifyOperation& Op) -> uint8_t {
          if (auto* supplied = OperationAs<TOWSuppliedBufferOperation>(Op)) Push(supplied->Buffer);
          return 0;
        });
    FConsumer = std::thread([this] { Consume(); });
  }
  ~TQueueSink() override {
    {
      std::lock_guard<std::mutex> lock(FMutex);
      FDone = true;
    }
    FChanged.notify_all();
    FConsumer.join();
    auto stop = FLock->StopLock();
    delete FInputPin;
  }
  TALOWAudioSinkPin* InputPin() const { return FInputPin; }
  long Consumed() const { return FConsumed.load(); }

 private:
  void Push(const IOWDataBuffer& Buffer) {
    std::unique_lock<std::mutex> lock(FMutex);
    FSlot = Buffer;
    FFull = true;
    FChanged.notify_all();
    FChanged.wait(lock, [&] { return !FFull; });
  }
  void Consume() {
    IOWDataBuffer held;
    std::unique_lock<std::mutex> lock(FMutex);
    for (;;) {
      FChanged.wait(lock, [&] { return FDone || FFull; });
      if (!FFull) return;
      const auto& audio = static_cast<const TALAudioBuffer&>(*FSlot);
      if (audio.FrameCount() > 0 && audio.ReadData() != nullptr) FConsumed.fetch_add(1);
      held = std::move(FSlot);  // the previous one's last handle goes here
      FFull = false;
      FChanged.notify_all();
    }
  }

  IOWLock FLock = TOWLock::Create();
  TALOWAudioSinkPin* FInputPin;
  std::mutex FMutex;
  std::condition_variable FChanged;
  IOWDataBuffer FSlot;
  bool FFull = false;
  bool FDone = false;
  std::atomic<long> FConsumed{0};
  std::thread FConsumer;
};

// The head of the chain: a component whose output pin the delivery thread
// sends through, with its own lock held, as a capture device does.
class TSource : public TComponent {
 public:
  explicit TSource(TComponent* AOwner) : TComponent(AOwner) {
    FOutputPin = new TALOWAudioSourcePin(this, FLock);
    FKeyPin = new TOWBoolSourcePin(this, FLock);
  }
  ~TSource() override {
    auto stop = FLock->StopLock();
    delete FKeyPin;
    delete FOutputPin;
  }
  TALOWAudioSourcePin* OutputPin() const { return FOutputPin; }
  TOWBoolSourcePin* KeyPin() const { return FKeyPin; }

  // One period: a captured buffer goes out; every few periods the key
  // switches the first stage.
  void Deliver(long Period, uint16_t ValidBits, uint32_t Frames) {
    auto section = FLock->WriteLock();
    IALAudioBuffer buffer = TALAudioBuffer::Create(11025, ValidBits, 2, Frames);
    int16_t* samples = reinterpret_cast<int16_t*>(buffer->WriteData());
    for (uint32_t i = 0; i < 2 * Frames; ++i) samples[i] = static_cast<int16_t>(Period + i);
    buffer->TimeStamp() = {true, Period * 1000, Period * 1000 + 999};
    if (Period % 16 == 0) FKeyPin->SetValue(!FKeyPin->Value());
    FOutputPin->SendBuffer(buffer);
  }

 private:
  IOWLock FLock = TOWLock::Create();
  TALOWAudioSourcePin* FOutputPin;
  TOWBoolSourcePin* FKeyPin;
};

TEST(SteadyStateAllocation, TheDetectorConvertsBuffersWithoutAllocating) {
  // A stereo buffer of the second program's size, read as the note detector
  // reads every delivered buffer: the louder channel of each frame.
  IALAudioBuffer buffer = TALAudioBuffer::Create(44100, 16, 2, 1024);
  for (uint32_t f = 0; f < 1024; ++f) {
    buffer->SetSample(f, 0, static_cast<int32_t>(f) - 512);
    buffer->SetSample(f, 1, 300);
  }
  long allocations = -1;
  std::thread delivery([&] {
    TDynDoubleArray samples;
    for (long p = 0; p < 1200; ++p) {
      if (p == 200) {
        Allocations = 0;
        Counting = true;
      }
      TPianoKeys::BufferToSamples(buffer, samples);
      ASSERT_EQ(samples.size(), 1024u);
      ASSERT_EQ(samples[0], -512.0 / 32768.0);
      ASSERT_EQ(samples[512], 300.0 / 32768.0);
    }
    Counting = false;
    allocations = Allocations.load();
  });
  delivery.join();
  EXPECT_EQ(allocations, 0);
}

}  // namespace

TEST(SteadyStateAllocation, BuffersThroughAChainAllocateNothingOnceRunning) {
  TComponentPtr<TComponent> window(new TComponent(nullptr));
  auto* source = new TSource(window.get());
  auto* scale = new TStage(window.get(), TStage::TWork::Scale);
  auto* copy = new TStage(window.get(), TStage::TWork::Copy);
  auto* sink = new TQueueSink(window.get());
  auto* tap = new TQueueSink(window.get());  // a second branch: fan-out
  source->OutputPin()->Connect(scale->InputPin());
  source->KeyPin()->Connect(scale->EnablePin());
  scale->OutputPin()->Connect(copy->InputPin());
  scale->OutputPin()->Connect(tap->InputPin());
  copy->OutputPin()->Connect(sink->InputPin());

  constexpr long WarmUp = 200, Measured = 3000;
  long allocations = -1;
  // The delivery thread: its own thread, as the device's.
  std::thread delivery([&] {
    source->OutputPin()->Notify(MakeOperation<TOWStartWaveOperation>());
    for (long p = 0; p < WarmUp + Measured; ++p) {
      if (p == WarmUp) {
        Allocations = 0;
        Counting = true;
      }
      source->Deliver(p, 16, 200);
    }
    Counting = false;
    allocations = Allocations.load();
    source->OutputPin()->SendStop();
  });
  delivery.join();
  EXPECT_EQ(allocations, 0) << "allocations over " << Measured << " buffers in steady state";

  // Every buffer arrived at both ends.
  EXPECT_EQ(sink->Consumed(), WarmUp + Measured);
  EXPECT_EQ(tap->Consumed(), WarmUp + Measured);
  window.reset();
}

// A stream whose buffers change size (a device that cuts its periods
// unevenly) settles as well: each size finds a block of its class.
TEST(SteadyStateAllocation, VaryingBufferSizesSettle) {
  TComponentPtr<TComponent> window(new TComponent(nullptr));
  auto* source = new TSource(window.get());
  auto* scale = new TStage(window.get(), TStage::TWork::Scale);
  auto* sink = new TQueueSink(window.get());
  source->OutputPin()->Connect(scale->InputPin());
  scale->OutputPin()->Connect(sink->InputPin());
  const uint32_t sizes[] = {200, 1024, 37, 441, 1024, 1, 200};
  long allocations = -1;
  std::thread delivery([&] {
    for (long p = 0; p < 1400; ++p) {
      if (p == 700) {
        Allocations = 0;
        Counting = true;
      }
      source->Deliver(p, 16, sizes[p % std::size(sizes)]);
    }
    Counting = false;
    allocations = Allocations.load();
  });
  delivery.join();
  EXPECT_EQ(allocations, 0);
}

// A mixer of two inputs: both inputs' buffers wait in their queues until the
// pair is complete, then the mix goes downstream. Queuing, mixing and sending
// allocate nothing once the queues have grown to their working size.
TEST(SteadyStateAllocation, MixerQueuesAndMixesWithoutAllocating) {
  TComponentPtr<TComponent> window(new TComponent(nullptr));
  auto* mixer = new TALAudioMixer(window.get());
  mixer->AudioFormat()->SetEnabled(true);
  mixer->AudioFormat()->SetSampleRate(11025);
  mixer->AudioFormat()->SetBufferSize(200);
  mixer->AudioFormat()->SetChannels(2);
  mixer->AudioFormat()->SetBits(16);
  auto* sink = new TQueueSink(window.get());
  mixer->OutputPin()->Connect(sink->InputPin());
  TSource* sources[2];
  for (TSource*& s : sources) {
    s = new TSource(window.get());
    s->OutputPin()->Connect(mixer->Channels()->Add()->InputPin());
  }
  mixer->Channels()->Items(1)->SetCoefficient(0.5);

  constexpr long WarmUp = 200, Measured = 2000;
  long allocations = -1;
  std::thread delivery([&] {
    const auto format = TWaveFormatExtensible::MakePcm(11025, 2, 16, 16, 0);
    for (TSource* s : sources)
      s->OutputPin()->Notify(MakeOperation<TOWStartWaveOperation>(format, 0));
    // The clock's thread would make its own thread-local bookkeeping at a
    // moment of its choosing: without it, what is measured is the deliveries'.
    mixer->StopClock();
    for (long p = 0; p < WarmUp + Measured; ++p) {
      if (p == WarmUp) {
        Allocations = 0;
        Counting = true;
      }
      // Buffers of another length than the mix: a read spans two of them.
      sources[1]->Deliver(p, 16, 250);
      sources[0]->Deliver(p, 16, 250);
    }
    Counting = false;
    allocations = Allocations.load();
    for (TSource* s : sources) s->OutputPin()->SendStop();
  });
  delivery.join();
  EXPECT_EQ(allocations, 0) << "allocations over " << Measured << " pairs of input buffers";
  EXPECT_FALSE(mixer->ClockRunning());
  // Every input frame came out mixed, but for the last quota, which waits for
  // the next arrival (each arrival produces one mix at most).
  EXPECT_EQ(sink->Consumed(), (WarmUp + Measured) * 250 / 200 - 1);
  EXPECT_EQ(mixer->Channels()->Items(0)->InputPin()->QueuedFrames(), 200u);
  EXPECT_EQ(mixer->Channels()->Items(1)->DroppedFrames(), 0u);
  window.reset();
}

// Calls that a delivery thread queues for the main thread (the note
// detector's events) and their runs on the main thread allocate nothing of
// their own once the queue has grown to its working size.
TEST(SteadyStateAllocation, QueuedCallsReuseTheirNodes) {
  ASSERT_TRUE(TThread::IsMainThread());
  constexpr long WarmUp = 100, Measured = 1000;
  std::atomic<long> ran{0};
  std::atomic<bool> queued{false};
  std::atomic<bool> burst{false};
  int owner = 0;
  std::thread poster([&] {
    // A burst first, as when the main thread is busy for a while: the free
    // list then holds more nodes than the posts below ever use at once (the
    // main thread may still hold the previous call when the next is queued).
    for (int i = 0; i < 8; ++i) TThread::Queue(&owner, [] {});
    burst = true;
    for (long i = 0; i < WarmUp + Measured; ++i) {
      // One call at a time, as the detector posts them.
      queued = true;
      TThread::Queue(&owner, [&] {
        ran.fetch_add(1);
        queued = false;
      });
      while (queued.load()) std::this_thread::yield();
    }
  });
  long allocations = -1;
  // The burst is all queued before the main thread runs any of it, so its
  // nodes are all made, whatever the scheduling.
  while (!burst.load()) std::this_thread::yield();
  while (ran.load() < WarmUp + Measured) {
    if (ran.load() == WarmUp && !Counting) {
      Allocations = 0;
      Counting = true;
    }
    CheckSynchronize(std::chrono::milliseconds(1));
  }
  Counting = false;
  allocations = Allocations.load();
  poster.join();
  EXPECT_EQ(allocations, 0);
}

// The second program's capture side makes one network buffer per input for
// every period, each from one channel of the device's float block; a reader
// takes a channel's values into storage of its own.
TEST(SteadyStateAllocation, CapturedBlocksBecomeBuffersWithoutAllocating) {
  std::vector<float> block(2 * 1024, 0.25f);
  std::vector<int32_t> values(1024);
  long allocations = -1;
  std::thread delivery([&] {
    for (long p = 0; p < 1200; ++p) {
      if (p == 200) {
        Allocations = 0;
        Counting = true;
      }
      for (uint32_t input = 0; input < 2; ++input) {
        const uint32_t map[1] = {input};
        IALAudioBuffer buffer = MakePcmBuffer(block.data(), 2, 1024, map, 1, 44100, 16, 0);
        // Read back as a note detector reads every buffer: into its own storage.
        buffer->ReadChannelIntegers(0, values.data());
        ASSERT_EQ(values[1023], 8192);
      }
    }
    Counting = false;
    allocations = Allocations.load();
  });
  delivery.join();
  EXPECT_EQ(allocations, 0);
}
