/*
 * Passes the arguments through Utf8Arguments to RealMain and returns its result.
 */
#include "app/base/platform.h"
#include "app/cli/real_main.h"

int main(int argc, char** argv) {
  const brindlemoxie::app::Utf8Arguments arguments(argc, argv);
  return brindlemoxie::app::RealMain(arguments.argc(), arguments.argv());
}
