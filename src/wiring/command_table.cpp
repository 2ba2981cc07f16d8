/*
 * Binds each command name to the function that prepares it and to the mode it runs under, in one
 * constant array. The program entry hands the span from command_table to run_app together with the
 * setup step. A prepare function receives the application context and the JSON arguments and
 * returns either a rejection or a body to run later, as prepare_apply_window_icon does. Names are
 * plain strings, so the compiler does not notice when a renamed command no longer matches its
 * callers. Adding a command takes the header of its area and one row under that area's heading.
 */
#include "wiring/command_table.h"

#include "accounts/account_commands.h"
#include "accounts/broker_search_command.h"
#include "accounts/seamless_login_command.h"
#include "accounts/vault_commands.h"
#include "market/market_data_commands.h"
#include "market/symbol_swaps_command.h"
#include "trading/order_commands.h"
#include "trading/position_commands.h"
#include "bridge/bridge_commands.h"
#include "assist/chat_complete_command.h"
#include "assist/local_models_command.h"
#include "assist/preset_bases_command.h"
#include "assist/push_webhook_command.h"
#include "assist/secret_commands.h"
#include "assist/signal_service_command.h"
#include "news/finance_news_command.h"
#include "strategies/plugin_read.h"
#include "strategies/strategies_dir.h"
#include "update/app_version_command.h"
#include "update/installer_check.h"
#include "update/release_check.h"
#include "update/update_download.h"
#include "update/window_icon.h"

namespace zolt {
namespace {

// One line per command, grouped by the area that owns its body.
const Command kCommands[] = {
    // application shell
    {"get_app_version", Mode::Sync, prepare_get_app_version},
    {"download_app_update", Mode::Async, update::prepare_download_app_update},
    {"cancel_app_update", Mode::Sync, update::prepare_cancel_app_update},
    {"check_app_update", Mode::Async, update::prepare_check_app_update},
    {"open_app_update", Mode::Async, update::prepare_open_app_update},
    {"apply_window_icon", Mode::Sync, update::prepare_apply_window_icon},
    // trading bridge
    {"dll_status", Mode::Sync, bridge::prepare_dll_status},
    {"mt_bridge_status", Mode::Async, bridge::prepare_mt_bridge_status},
    {"mt_bridge_stats", Mode::Async, bridge::prepare_mt_bridge_stats},
    {"mt_ping", Mode::Async, bridge::prepare_mt_ping},
    {"mt_cancel_heavy", Mode::Async, bridge::prepare_mt_cancel_heavy},
    {"mt_session_ensure", Mode::Async, bridge::prepare_mt_session_ensure},
    {"mt_push_sub", Mode::SyncSerial, bridge::prepare_mt_push_sub},
    {"mt_push_unsub", Mode::SyncSerial, bridge::prepare_mt_push_unsub},
    {"mt_disconnect", Mode::SyncSerial, bridge::prepare_mt_disconnect},
    // broker accounts
    {"cred_vault_save", Mode::Sync, accounts::prepare_cred_vault_save},
    {"cred_vault_has", Mode::Sync, accounts::prepare_cred_vault_has},
    {"cred_vault_delete", Mode::Sync, accounts::prepare_cred_vault_delete},
    {"broker_search_online", Mode::Async, accounts::prepare_broker_search_online},
    // broker accounts: login and account
    {"mt_seamless_login", Mode::Async, accounts::prepare_mt_seamless_login},
    {"mt_account_info_get", Mode::Async, accounts::prepare_mt_account_info_get},
    {"mt_access_scan", Mode::Async, accounts::prepare_mt_access_scan},
    {"mt_access_switch", Mode::Async, accounts::prepare_mt_access_switch},
    // market data
    {"mt_rate_one", Mode::Async, market::prepare_mt_rate_one},
    {"mt_rate_before", Mode::Async, market::prepare_mt_rate_before},
    {"mt_symbol_quote", Mode::Async, market::prepare_mt_symbol_quote},
    {"mt_symbol_quotes", Mode::Async, market::prepare_mt_symbol_quotes},
    {"mt_symbol_trade", Mode::Async, market::prepare_mt_symbol_trade},
    {"mt_list_symbols", Mode::Async, market::prepare_mt_list_symbols},
    {"mt_server_time_get", Mode::Async, market::prepare_mt_server_time_get},
    // trading desk
    {"mt_order_send", Mode::Async, trading::prepare_mt_order_send},
    {"mt_order_modify", Mode::Async, trading::prepare_mt_order_modify},
    {"mt_order_close", Mode::Async, trading::prepare_mt_order_close},
    {"mt_order_close_all", Mode::Async, trading::prepare_mt_order_close_all},
    {"mt_order_delete", Mode::Async, trading::prepare_mt_order_delete},
    {"mt_positions_get", Mode::Async, trading::prepare_mt_positions_get},
    {"mt_pending_orders_get", Mode::Async, trading::prepare_mt_pending_orders_get},
    {"mt_history_orders_get", Mode::Async, trading::prepare_mt_history_orders_get},
    // market information: swaps
    {"mt_symbol_swaps_get", Mode::Async, market::prepare_mt_symbol_swaps_get},
    // strategies
    {"ea_list_plugins", Mode::Sync, strategies::prepare_ea_list_plugins},
    {"ea_strategies_dir", Mode::Sync, strategies::prepare_ea_strategies_dir},
    {"ea_open_strategies_folder", Mode::Sync, strategies::prepare_ea_open_strategies_folder},
    {"ea_read_plugin", Mode::Sync, strategies::prepare_ea_read_plugin},
    // market information
    {"get_finance_news", Mode::Async, news::prepare_get_finance_news},
    // assistants and notifications
    {"ai_chat_complete", Mode::Async, assist::prepare_ai_chat_complete},
    {"push_webhook_send", Mode::Async, assist::prepare_push_webhook_send},
    // assistants and notifications: sealed secrets (no command ever answers with one)
    {"secret_put", Mode::Async, assist::prepare_secret_put},
    {"secret_has", Mode::Async, assist::prepare_secret_has},
    {"secret_delete", Mode::Async, assist::prepare_secret_delete},
    {"ai_chat_complete_sealed", Mode::Async, assist::prepare_ai_chat_complete_sealed},
    {"push_webhook_send_sealed", Mode::Async, assist::prepare_push_webhook_send_sealed},
    {"ai_local_models", Mode::Async, assist::prepare_ai_local_models},
    {"ai_preset_bases", Mode::Sync, assist::prepare_ai_preset_bases},
    {"signal_service_get", Mode::Async, assist::prepare_signal_service_get},
};

}  // namespace

// The span views the static array, so nothing is copied, and it stays valid while static storage
// lives. Its length comes from the array type, so a new row needs no count changed elsewhere. The
// rows are const: commands cannot be added or swapped at run time. The array itself does not
// reject a repeated name, so a new one must differ from those present. When adding a row, choose
// its mode with care: mt_push_sub, mt_push_unsub and mt_disconnect share Mode::SyncSerial, while
// the other rows use Sync or Async.
std::span<const Command> command_table() { return kCommands; }

}  // namespace zolt
