/*
 * Picks the audio backends a component tries, in order: a factory that tests may replace, kept
 * under a mutex, else the system's own backends.
 */
#include "TALAudioBackend.h"

#include <mutex>

#include "TALJackBackend.h"
#include "TALPulseBackend.h"
#include "TALRtAudioBackend.h"

namespace {
std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}
TALAudioBackendFactory& Factory() {
  static TALAudioBackendFactory f;
  return f;
}
}  // namespace

void SetAudioBackendFactory(TALAudioBackendFactory AFactory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(AFactory);
}

std::vector<std::unique_ptr<TALAudioBackend>> CreateAudioBackends(TALAudioSystem System) {
  TALAudioBackendFactory factory;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // The factory is copied under the lock and called outside it, so a slow factory never holds
    // the mutex and a concurrent replacement cannot destroy the function while it runs.
    factory = Factory();
  }
  if (factory) return factory(System);
  return CreateSystemAudioBackends(System);
}

std::vector<std::unique_ptr<TALAudioBackend>> CreateSystemAudioBackends(TALAudioSystem System) {
  std::vector<std::unique_ptr<TALAudioBackend>> result;
  // Each system's own server backend goes first, ahead of whatever RtAudio supplies.
  if (System == TALAudioSystem::asDesktop) result.push_back(CreatePulseBackend());
  if (System == TALAudioSystem::asLowLatency) result.push_back(CreateJackBackend());
  for (std::unique_ptr<TALAudioBackend>& b : CreateRtAudioBackends(System))
    result.push_back(std::move(b));
  return result;
}
