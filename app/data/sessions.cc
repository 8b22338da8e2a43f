/*
 * Ties exchange names to session plans, and plans to their hours in minutes after midnight.
 * SessionPlanOf matches full names exactly and knows no short ones, so a short name has to pass
 * through FullExchangeName first.
 */
#include "app/data/sessions.h"

namespace brindlemoxie::app {
namespace {

struct ExchangeSessions {
  std::string_view name;  // UTF-8
  std::string_view shortName;
  SessionPlan plan;
};

constexpr ExchangeSessions kExchanges[] = {
    {"上海证券交易所", "SSE", SessionPlan::kStock},
    {"深圳证券交易所", "SZSE", SessionPlan::kStock},
    {"中国金融期货交易所", "CFFEX", SessionPlan::kFinancialFutures},
    {"上海期货交易所", "SHFE", SessionPlan::kCommodity},
    {"郑州商品交易所", "CZCE", SessionPlan::kCommodity},
    {"大连商品交易所", "DCE", SessionPlan::kCommodity},
};

// Folds ASCII letters only; the bytes of Chinese names in UTF-8 lie outside a-z and are compared
// as they are.
bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; };
    if (upper(a[i]) != upper(b[i])) return false;
  }
  return true;
}

constexpr std::int32_t At(std::int32_t hour, std::int32_t minute) { return hour * 60 + minute; }

}  // namespace

// Leaves `plan` untouched when it returns false.
bool SessionPlanOf(std::string_view exchangeName, SessionPlan* plan) {
  for (const ExchangeSessions& exchange : kExchanges) {
    if (exchange.name == exchangeName) {
      *plan = exchange.plan;
      return true;
    }
  }
  return false;
}

std::string_view FullExchangeName(std::string_view name) {
  for (const ExchangeSessions& exchange : kExchanges) {
    if (SameLetters(name, exchange.shortName)) return exchange.name;
  }
  // This is the caller's own view, valid only as long as the text behind it.
  return name;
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
    // Leaves the switch for the return below it, which also serves as the function's final return.
    case SessionPlan::kFinancialFutures:
      break;
  }
  return {{At(9, 15), At(11, 30)}, {At(13, 0), At(15, 15)}};
}

// Must agree with the last commodity session in SessionsOf: 21 * 60 = 1260.
std::int32_t NightSessionStart(SessionPlan plan) {
  return plan == SessionPlan::kCommodity ? At(21, 0) : -1;
}

}  // namespace brindlemoxie::app
