/*
 * Delivers a command's answer through state that all copies of a responder share, where an atomic
 * flag picks the single winner among resolve, reject and the destruction of the last copy.
 */
#include "app/responder.h"

#include <atomic>

namespace zolt {

struct Responder::State {
  Deliver deliver;
  std::atomic<bool> done{false};
  ~State() {
    if (!done.exchange(true) && deliver) deliver(false, json(kUnanswered));
  }
};

Responder::Responder(Deliver deliver) : state_(std::make_shared<State>()) {
  state_->deliver = std::move(deliver);
}

void Responder::resolve(json value) const {
  // A default-made responder has no state and ignores the answer. done flips before deliver runs,
  // so answered() can be true while delivery is still under way.
  if (!state_ || state_->done.exchange(true)) return;
  if (state_->deliver) state_->deliver(true, std::move(value));
}

void Responder::reject(const std::string &error) const {
  if (!state_ || state_->done.exchange(true)) return;
  if (state_->deliver) state_->deliver(false, json(error));
}

bool Responder::answered() const { return state_ && state_->done.load(); }

}  // namespace zolt
