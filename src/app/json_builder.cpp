#include "app/json_builder.h"

#include "app/json_key_hash.h"

namespace zolt {
namespace {

// Below this many members a plain scan is quicker than hashing, and most objects stay below it.
constexpr std::size_t kScanLimit = 8;
constexpr std::size_t kNotFound = ~std::size_t(0);

std::string escape_pointer(const std::string &key) {
  std::string out;
  for (char c : key) {
    if (c == '~') out += "~0";
    else if (c == '/') out += "~1";
    else out += c;
  }
  return out;
}

}  // namespace

void JsonBuilder::KeyTable::build(const Members &members) {
  slots_.assign(32, Slot{});
  used_ = 0;
  for (std::size_t i = 0; i < members.size(); ++i) insert(object_key_hash(members[i].first), i);
}

std::size_t JsonBuilder::KeyTable::find(const Members &members, const std::string &name,
                                        std::uint64_t hash, std::size_t &examined) const {
  const std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
    const Slot &slot = slots_[i];
    ++examined;
    if (slot.position == kEmpty) return kNotFound;
    if (slot.hash == hash && members[slot.position].first == name) return slot.position;
  }
}

void JsonBuilder::KeyTable::add(std::uint64_t hash, std::size_t position) {
  if (2 * (used_ + 1) > slots_.size()) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(old.size() * 2, Slot{});
    used_ = 0;
    for (const Slot &s : old)
      if (s.position != kEmpty) insert(s.hash, s.position);
  }
  insert(hash, position);
}

void JsonBuilder::KeyTable::insert(std::uint64_t hash, std::size_t position) {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  while (slots_[i].position != kEmpty) i = (i + 1) & mask;
  slots_[i] = Slot{hash, position};
  ++used_;
}

bool JsonBuilder::place(json &&value) {
  place_container(std::move(value));
  return true;
}

// Where a new value goes: the root, the end of the open array, or the member its key named.
// The pointer stays good while the value is open: nothing is added to its parent meanwhile, and
// moving a frame's member list keeps its elements where they are.
json *JsonBuilder::place_container(json &&value) {
  if (stack_.empty()) {
    root_ = std::move(value);
    return &root_;
  }
  if (auto *items = stack_.back().value->get_ptr<json::array_t *>()) {
    items->push_back(std::move(value));
    return &items->back();
  }
  *pending_ = std::move(value);
  return pending_;
}

bool JsonBuilder::start_object(std::size_t) {
  stack_.push_back(Frame{place_container(json(json::value_t::object)), 0, {}, {}});
  return true;
}

bool JsonBuilder::start_array(std::size_t) {
  stack_.push_back(Frame{place_container(json(json::value_t::array)), 0, {}, {}});
  return true;
}

bool JsonBuilder::end_object() {
  Frame &top = stack_.back();
  auto &object = static_cast<json::object_t::Container &>(top.value->get_ref<json::object_t &>());
  object.reserve(top.members.size());
  // Straight onto the object's list: the ordered map's own emplace would look each key up again.
  for (auto &[name, value] : top.members) object.emplace_back(std::move(name), std::move(value));
  stack_.pop_back();
  return true;
}

bool JsonBuilder::end_array() {
  stack_.pop_back();
  return true;
}

bool JsonBuilder::key(json::string_t &name) {
  Frame &top = stack_.back();
  Members &members = top.members;
  std::size_t at = kNotFound;
  std::uint64_t hash = 0;
  if (!top.keys.active() && members.size() < kScanLimit) {
    for (std::size_t i = 0; i < members.size(); ++i) {
      ++examined_;
      if (members[i].first == name) {
        at = i;
        break;
      }
    }
  } else {
    if (!top.keys.active()) top.keys.build(members);
    hash = object_key_hash(name);
    at = top.keys.find(members, name, hash, examined_);
  }
  if (at == kNotFound) {
    if (top.keys.active()) top.keys.add(hash, members.size());
    members.emplace_back(std::move(name), nullptr);
    at = members.size() - 1;
  } else if (first_repeat_.empty()) {
    first_repeat_ = pointer_to(name);
  }
  top.filling = at;
  pending_ = &members[at].second;
  return true;
}

// Put together only when a repeat is found, so an ordinary parse never copies a path.
std::string JsonBuilder::pointer_to(const std::string &name) const {
  std::string out;
  for (std::size_t i = 0; i + 1 < stack_.size(); ++i) {
    const Frame &open = stack_[i];
    out += '/';
    if (open.value->is_object())
      out += escape_pointer(open.members[open.filling].first);
    else
      out += std::to_string(open.value->size() - 1);  // an open array's child is its last item
  }
  return out + "/" + escape_pointer(name);
}

}  // namespace zolt
