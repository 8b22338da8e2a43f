// The trading sessions of the exchanges whose hours the command knows.
#ifndef BRINDLEMOXIE_APP_DATA_SESSIONS_H_
#define BRINDLEMOXIE_APP_DATA_SESSIONS_H_

#include <cstdint>
#include <string_view>
#include <vector>

namespace brindlemoxie::app {

// Whose trading day the intraday bars follow. Commodity exchanges trade 09:00-10:15,
// 10:30-11:30, 13:30-15:00 and a night session 21:00-23:00; stock exchanges 09:30-11:30 and
// 13:00-15:00; the financial futures exchange 09:15-11:30 and 13:00-15:15.
enum class SessionPlan { kCommodity, kStock, kFinancialFutures };

// The plan of an exchange named in UTF-8, as the session-opening filter knows them. Returns
// false for a name it does not know.
bool SessionPlanOf(std::string_view exchangeName, SessionPlan* plan);

// The full name in UTF-8 that an exchange's usual short name stands for, in any case: SHFE
// 上海期货交易所, DCE 大连商品交易所, CZCE 郑州商品交易所, CFFEX 中国金融期货交易所, SSE
// 上海证券交易所, SZSE 深圳证券交易所. Any other name as it is.
std::string_view FullExchangeName(std::string_view name);

struct TradingSession {
  std::int32_t start;  // minutes after midnight
  std::int32_t end;
};

// The sessions of one weekday, in the order of the clock.
std::vector<TradingSession> SessionsOf(SessionPlan plan);

// Where the night session starts, minutes after midnight; -1 for a plan without one.
std::int32_t NightSessionStart(SessionPlan plan);

}  // namespace brindlemoxie::app

#endif  // BRINDLEMOXIE_APP_DATA_SESSIONS_H_
