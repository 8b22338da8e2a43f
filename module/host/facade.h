// The module's only way to the host's functions.
//
// Each wrapper is named after the host operation it calls and takes the function object, the
// data stream and a number of bars back before the operation's own arguments. It points the
// block at that stream and bar, asks the host once, and puts the current bar back. A bar before
// the chart's first is served from bar 0 and the shortfall is recorded in the block.
//
// `funcs` must be the `CSystemFuncs` that Execute built; any other object gets the result
// type's zero value (false, 0, an empty string) and the host is not called.
#ifndef BRINDLEMOXIE_MODULE_HOST_FACADE_H_
#define BRINDLEMOXIE_MODULE_HOST_FACADE_H_

#include <cstdint>
#include <string>

#include "abi/sys_funcs.h"

namespace brindlemoxie {

std::int32_t BarStatus(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::int32_t BarType(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double BigPointValue(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
bool Buy(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
         double price);
bool BuyToCover(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
                double price);
double Close(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
bool Commentary(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack,
                const std::string& text);
std::int32_t ContractUnit(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::int32_t CurrentBar(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::int32_t CurrentDate(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double CurrentTime(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::int32_t Date(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::string ExchangeName(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double High(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double IIF(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, bool condition,
           double a, double b);
std::string IIFString(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack,
                      bool condition, const std::string& a, const std::string& b);
std::int32_t IntPart(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double x);
double InvalidNumeric(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double Low(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::int32_t MarketPosition(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
std::int32_t MinMove(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double Open(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double Portfolio_CurrentCapital(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double Portfolio_UsedMargin(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
double PriceScale(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);
bool Sell(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
          double price);
bool SellShort(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double lots,
               double price);
std::string Text(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack, double x);
double Time(CSysFuncBase* funcs, std::int32_t dataIndex, std::int32_t barsBack);

}  // namespace brindlemoxie

#endif  // BRINDLEMOXIE_MODULE_HOST_FACADE_H_
