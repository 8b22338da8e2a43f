// The module's one export.
#ifndef BRINDLEMOXIE_MODULE_ENTRY_EXECUTE_H_
#define BRINDLEMOXIE_MODULE_ENTRY_EXECUTE_H_

#include "abi/qz_base_data.h"

// The host's loader finds Execute by its plain name and calls it with the C convention.
#if defined(_WIN32)
#define BRINDLEMOXIE_EXPORT __declspec(dllexport)
#define BRINDLEMOXIE_CDECL __cdecl
#else
#define BRINDLEMOXIE_EXPORT __attribute__((visibility("default")))
#define BRINDLEMOXIE_CDECL
#endif

// Runs the trading system on every bar from the block's current bar index to the chart's last
// bar, checking each bar out with the host. On return the current bar index holds the last bar
// run. REQUIRES: `data` is the host's filled block and nobody else touches it meanwhile.
extern "C" BRINDLEMOXIE_EXPORT void BRINDLEMOXIE_CDECL Execute(CQZBaseData* data);

#endif  // BRINDLEMOXIE_MODULE_ENTRY_EXECUTE_H_
