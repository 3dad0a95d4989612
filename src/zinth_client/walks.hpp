// Column-reference walks beyond the expression language's own: callables as visitors, and
// the columns a node offers to the nodes after it.
#pragma once

#include <concepts>
#include <type_traits>
#include <utility>
#include <vector>

#include "zinth_client/column_ref.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/visit.hpp"

namespace zinth_client {

// Any callable over one mutable reference serves as a visitor.
template <class F>
class FnVisitor final : public ValueNodeRefVisitor {
  public:
    explicit FnVisitor(F f) : f_(std::move(f)) {}
    void visit_value_node_refs_mut(ValueNodeRef& ref) override { f_(ref); }

  private:
    F f_;
};

template <class F>
class FnVisitorImmutable final : public ValueNodeRefVisitorImmutable {
  public:
    explicit FnVisitorImmutable(F f) : f_(std::move(f)) {}
    void visit_value_node_refs(const ValueNodeRef& ref) override { f_(ref); }

  private:
    F f_;
};

// Hands each column reference inside `value` to f, through the value's own (compiled) walks
// visit_value_node_refs and visit_value_node_refs_mut: the children a schema declares for a
// record whose walk is compiled once, so that generic walks do not expand its tree again.
template <class T, class F>
void refs_as_children(T& value, F& f) {
    if constexpr (std::is_const_v<T>) {
        FnVisitorImmutable visitor([&](const ValueNodeRef& ref) { f(ref); });
        value.visit_value_node_refs(visitor);
    } else {
        FnVisitor visitor([&](ValueNodeRef& ref) { f(ref); });
        value.visit_value_node_refs_mut(visitor);
    }
}

// The columns a node offers to the nodes after it, each named by `name`.
template <class T>
concept Outputs = requires(const T& record, const NodeName& name) {
    { record.outputs(name) } -> std::same_as<std::vector<ValueNodeRef>>;
};

}  // namespace zinth_client
