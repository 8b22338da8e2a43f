// The host's function library as the module sees it: the function object `CSystemFuncs`,
// built around a data block, answering for the block's current bar and data stream.
//
// The module calls these only through its facade (module/host/facade.h), which points the block
// at the wanted bar first. The library itself lives in libSysFuncs; this header is its contract.
#ifndef BRINDLEMOXIE_ABI_SYS_FUNCS_H_
#define BRINDLEMOXIE_ABI_SYS_FUNCS_H_

#include <cstdint>
#include <string>

#include "abi/qz_base_data.h"

#if defined(_WIN32) && defined(BRINDLEMOXIE_BUILDING_SYSFUNCS)
#define SYSFUNCS_API __declspec(dllexport)
#elif defined(_WIN32)
#define SYSFUNCS_API __declspec(dllimport)
#else
#define SYSFUNCS_API __attribute__((visibility("default")))
#endif

// The host's 32-bit integer is its `long`, and the host library's functions are known by names
// that spell that type out. `long` is 32 bits on Windows only.
#if defined(_WIN32)
using HostLong = long;
#else
using HostLong = std::int32_t;
#endif
static_assert(sizeof(HostLong) == 4);

class SYSFUNCS_API CSysFuncBase {
 public:
  virtual ~CSysFuncBase();
  // The block the object was built with.
  virtual CQZBaseData* BaseData() const = 0;
};

class SYSFUNCS_API CSystemFuncs : public CSysFuncBase {
 public:
  // REQUIRES: `data` stays valid for the life of the object.
  explicit CSystemFuncs(CQZBaseData* data);
  ~CSystemFuncs() override;
  CSystemFuncs(const CSystemFuncs&) = delete;
  CSystemFuncs& operator=(const CSystemFuncs&) = delete;

  CQZBaseData* BaseData() const override;
  // Called once after every bar the system has run on.
  virtual void BarCheckout();

  // Bar values of the current bar of the current stream.
  double Open() const;
  double High() const;
  double Low() const;
  double Close() const;
  double Time() const;    // 0.HHMMSS
  HostLong Date() const;  // YYYYMMDD
  HostLong CurrentBar() const;
  HostLong BarStatus() const;  // 0 first bar, 2 newest bar, 1 otherwise
  HostLong BarType() const;

  // Clock.
  HostLong CurrentDate() const;
  double CurrentTime() const;

  // Instrument.
  std::string ExchangeName() const;  // in the host's code page (GBK)
  HostLong MinMove() const;
  double PriceScale() const;
  HostLong ContractUnit() const;
  double BigPointValue() const;

  // Account.
  double Portfolio_CurrentCapital() const;
  double Portfolio_UsedMargin() const;
  HostLong MarketPosition() const;

  // Orders; the result says whether the host accepted the order.
  bool Buy(double lots, double price);
  bool SellShort(double lots, double price);
  bool Sell(double lots, double price);        // 0 lots: the whole long position
  bool BuyToCover(double lots, double price);  // 0 lots: the whole short position

  // Utilities.
  double InvalidNumeric() const;
  double IIF(bool condition, double a, double b) const;
  std::string IIFString(bool condition, const std::string& a, const std::string& b) const;
  std::string Text(double x) const;
  HostLong IntPart(double x) const;
  bool Commentary(const std::string& text);

 private:
  CQZBaseData* data_;
};

#endif  // BRINDLEMOXIE_ABI_SYS_FUNCS_H_
