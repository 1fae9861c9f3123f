// Binding to FFTW 3 (double precision) for the note detector's analysers.
//
// FFTW's planner keeps process-wide state and is not thread-safe, while
// analysers are created and freed on whichever thread starts or stops a
// stream (audio delivery threads as well as the main thread). Planning and
// plan destruction therefore run under one process-wide mutex; executing a
// plan touches only that plan's arrays and runs without it.
#pragma once

#include <fftw3.h>

#include <complex>
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

// One complex value in FFTW's layout (16 bytes: real part, then imaginary
// part); std::complex<double> is binary-compatible with fftw_complex.
using Tfftw_complex = std::complex<double>;
static_assert(sizeof(Tfftw_complex) == 16, "FFTW expects 16-byte complex values");

// Dynamic array of complex values, indexed from 0.
using Tfftw_complexArr = std::vector<Tfftw_complex>;

// The plan handle; nullptr stands for "no plan".
using Tfftw_plan = fftw_plan;

// Plans a real-to-complex transform of N points from In (N values) to Out
// (N div 2 + 1 values). Flags are FFTW's planner flags; with FFTW_ESTIMATE the
// arrays are not touched while planning. Serialised with every other planning
// and destruction in the process.
Tfftw_plan fftw_interface_plan_dft_r2c_1d(int N, double* In, Tfftw_complex* Out, unsigned Flags);

// Plans a complex transform of N points from In to Out (N values each; they
// may be the same array). Sign is FFTW_FORWARD (-1) or FFTW_BACKWARD (+1).
// Serialised like the real-input planning.
Tfftw_plan fftw_interface_plan_dft_1d(int N, Tfftw_complex* In, Tfftw_complex* Out, int Sign,
                                      unsigned Flags);

// Runs the plan on the arrays it was made for. Thread-safe for distinct plans.
void fftw_interface_execute(Tfftw_plan Plan);

// Frees the plan; nullptr is ignored. Serialised with planning.
void fftw_interface_destroy_plan(Tfftw_plan Plan);

// Storage aligned for FFTW's vector code (fftw_malloc), freed by fftw_free.
struct TfftwFree {
  void operator()(void* P) const { fftw_free(P); }
};
template <typename T>
using Tfftw_buffer = std::unique_ptr<T[], TfftwFree>;

// Count zero-filled values of type T (double or Tfftw_complex) in aligned
// storage. Raises std::bad_alloc when the memory is not available.
template <typename T>
Tfftw_buffer<T> fftw_interface_alloc(size_t Count) {
  void* p = fftw_malloc(sizeof(T) * (Count == 0 ? 1 : Count));
  if (p == nullptr) throw std::bad_alloc();
  T* values = static_cast<T*>(p);
  for (size_t i = 0; i < Count; ++i) new (values + i) T();
  return Tfftw_buffer<T>(values);
}
