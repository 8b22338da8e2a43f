/*
 * Maps an exchange's name to a session plan through a fixed table, and a plan to its trading hours
 * in minutes after midnight. Callers look up the plan first and then ask for its sessions or its
 * night start.
 */
#include "app/data/sessions.h"

namespace brindlemoxie::app {
namespace {

struct ExchangeSessions {
  std::string_view name;  // UTF-8
  SessionPlan plan;
};

constexpr ExchangeSessions kExchanges[] = {
    {"上海证券交易所", SessionPlan::kStock},
    {"深圳证券交易所", SessionPlan::kStock},
    {"中国金融期货交易所", SessionPlan::kFinancialFutures},
    {"上海期货交易所", SessionPlan::kCommodity},
    {"郑州商品交易所", SessionPlan::kCommodity},
    {"大连商品交易所", SessionPlan::kCommodity},
};

constexpr std::int32_t At(std::int32_t hour, std::int32_t minute) { return hour * 60 + minute; }

}  // namespace

// The name must match a table entry byte for byte; otherwise `plan` is left as it was.
bool SessionPlanOf(std::string_view exchangeName, SessionPlan* plan) {
  for (const ExchangeSessions& exchange : kExchanges) {
    if (exchange.name == exchangeName) {
      *plan = exchange.plan;
      return true;
    }
  }
  return false;
}

std::vector<TradingSession> SessionsOf(SessionPlan plan) {
  switch (plan) {
    case SessionPlan::kCommodity:
      return {{At(9, 0), At(10, 15)},
              {At(10, 30), At(11, 30)},
              {At(13, 30), At(15, 0)},
              {At(21, 0), At(23, 0)}};
    case SessionPlan::kStock:
      return {{At(9, 30), At(11, 30)}, {At(13, 0), At(15, 0)}};
    // Leaves the switch for the return below, so every path returns a value.
    case SessionPlan::kFinancialFutures:
      break;
  }
  return {{At(9, 15), At(11, 30)}, {At(13, 0), At(15, 15)}};
}

std::int32_t NightSessionStart(SessionPlan plan) {
  return plan == SessionPlan::kCommodity ? At(21, 0) : -1;
}

}  // namespace brindlemoxie::app
