/*
 * Serialises FFTW plan creation and destruction through one process-wide mutex, while plan
 * execution goes straight to FFTW without locking.
 */
#include "fftw_interface.h"

#include <mutex>

namespace {
// Guards FFTW's planner state (plan creation and destruction only).
std::mutex& PlannerMutex() {
  // A function-local static is constructed on first use in a thread-safe way, so the mutex exists
  // even when a plan is made during another unit's static initialisation.
  static std::mutex mutex;
  return mutex;
}
}  // namespace

Tfftw_plan fftw_interface_plan_dft_r2c_1d(int N, double* In, Tfftw_complex* Out, unsigned Flags) {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  return fftw_plan_dft_r2c_1d(N, In, reinterpret_cast<fftw_complex*>(Out), Flags);
}

Tfftw_plan fftw_interface_plan_dft_1d(int N, Tfftw_complex* In, Tfftw_complex* Out, int Sign,
                                      unsigned Flags) {
  std::lock_guard<std::mutex> lock(PlannerMutex());
  return fftw_plan_dft_1d(N, reinterpret_cast<fftw_complex*>(In),
                          reinterpret_cast<fftw_complex*>(Out), Sign, Flags);
}

void fftw_interface_execute(Tfftw_plan Plan) {
  fftw_execute(Plan);
}

void fftw_interface_destroy_plan(Tfftw_plan Plan) {
  // Returning before the lock means a null plan never waits on the mutex.
  if (Plan == nullptr) return;
  std::lock_guard<std::mutex> lock(PlannerMutex());
  fftw_destroy_plan(Plan);
}
