// Builds the ordered JSON tree from the parser's events. The ordered type's own insert compares a
// new key with every earlier one, so an object of n keys cost n²/2 comparisons (40,000 keys: some
// seconds). Here each open object files its keys in a table of its own once it is wider than a
// few keys, and a key is placed after looking at a bounded number of others.
#pragma once

#include "app/json.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace zolt {

// The parser's event sink (nlohmann's SAX interface), for json::sax_parse. The tree it builds is the
// one json::parse builds: keys in the order read, and a repeated key keeping its first position
// while taking the later value. A parse error is thrown as json::parse would throw it, or, without
// exceptions, kept as its text.
class JsonBuilder {
 public:
  JsonBuilder(json &root, bool allow_exceptions) : root_(root), allow_exceptions_(allow_exceptions) {}

  bool null() { return place(json(nullptr)); }
  bool boolean(bool v) { return place(json(v)); }
  bool number_integer(json::number_integer_t v) { return place(json(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return place(json(v)); }
  bool number_float(json::number_float_t v, const json::string_t &) { return place(json(v)); }
  bool string(json::string_t &v) { return place(json(std::move(v))); }  // the parser allows the move
  bool binary(json::binary_t &v) { return place(json(std::move(v))); }
  bool start_object(std::size_t);
  bool key(json::string_t &name);
  bool end_object();
  bool start_array(std::size_t);
  bool end_array();

  template <class Exception>
  bool parse_error(std::size_t, const std::string &, const Exception &e) {
    if (allow_exceptions_) throw e;  // its own type, as json::parse throws it
    error_ = e.what();
    return false;
  }

  // The parser's error text, when it stopped without throwing.
  const std::string &error() const { return error_; }
  // JSON pointer of the first repeated key ("/args/request/symbol"), empty when none repeats.
  const std::string &first_repeat() const { return first_repeat_; }
  // How many stored keys (or table slots) were looked at to place the keys read: the work that
  // grew with the square of an object's width before.
  std::size_t keys_examined() const { return examined_; }

 private:
  // An open object's members, gathered apart from it and moved in when it closes: the object's own
  // list holds pairs with a const key, which its growth copies (values and all) instead of moving.
  using Members = std::vector<std::pair<std::string, json>>;

  // An open object's keys by hash, once it has more than a few: open addressing, at most half full.
  class KeyTable {
   public:
    bool active() const { return !slots_.empty(); }
    void build(const Members &members);
    std::size_t find(const Members &members, const std::string &name, std::uint64_t hash,
                     std::size_t &examined) const;
    void add(std::uint64_t hash, std::size_t position);

   private:
    static constexpr std::size_t kEmpty = ~std::size_t(0);
    struct Slot {
      std::uint64_t hash;
      std::size_t position = kEmpty;
    };
    void insert(std::uint64_t hash, std::size_t position);
    std::vector<Slot> slots_;
    std::size_t used_ = 0;
  };

  struct Frame {
    json *value;
    std::size_t filling = 0;  // objects: the member whose value is being read
    Members members;          // objects only
    KeyTable keys;
  };

  bool place(json &&value);
  json *place_container(json &&value);
  std::string pointer_to(const std::string &name) const;

  json &root_;
  const bool allow_exceptions_;
  std::vector<Frame> stack_;
  json *pending_ = nullptr;  // the member value the next value goes into
  std::string error_;
  std::string first_repeat_;
  std::size_t examined_ = 0;
};

}  // namespace zolt
