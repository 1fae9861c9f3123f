// The processor's vector features, found once for the process, for code
// that is compiled for several processor levels and picks one at run time.
#pragma once

// The x86-64 level: 0 (baseline), 3 (x86-64-v3: AVX2, FMA, BMI2) or 4
// (x86-64-v4: AVX-512 F, BW, DQ and VL); 0 on other processors.
int CpuX86Level();

// Whether the processor runs AVX2 instructions (false on other processors).
bool CpuHasAvx2();
