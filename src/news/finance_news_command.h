// get_finance_news: the merged economic calendar of the two feeds, cached for 300 s.
#pragma once

#include "app/command.h"

#include <optional>

namespace zolt::news {

struct FinanceNewsArgs {
  std::optional<int> min_importance;
  bool force = false;
};

Result<FinanceNewsArgs> decode_finance_news_args(const json &args);
Prepared prepare_get_finance_news(AppContext &app, const json &args);

}  // namespace zolt::news
