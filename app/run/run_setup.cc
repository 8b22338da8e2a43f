/*
 * Settles what a RunSetup leaves open, its bar type and its module path.
 */
#include "app/run/run_setup.h"

#include "app/run/module_loader.h"

namespace brindlemoxie::app {

std::int32_t RunSetup::BarTypeFor(const ImportedBars& imported) const {
  return barType ? *barType : BarTypeOf(imported);
}

RunSetup RunSetup::SettledFor(const ImportedBars& imported) const {
  RunSetup settled = *this;
  // The copy's own barType stays as it was, so barTypeInferred answers the same for both.
  settled.host.barType = BarTypeFor(imported);
  return settled;
}

std::string RunSetup::ModulePath() const {
  return modulePath.empty() ? DefaultModulePath() : modulePath;
}

}  // namespace brindlemoxie::app
