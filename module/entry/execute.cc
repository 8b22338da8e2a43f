/*
 * Passes the host's data block to the bar loop, with RunSystem as the body.
 */
#include "module/entry/execute.h"

#include "module/entry/bar_loop.h"
#include "module/system/run_system.h"

extern "C" void BRINDLEMOXIE_CDECL Execute(CQZBaseData* data) {
  brindlemoxie::RunBars(data, &brindlemoxie::RunSystem);
}
