// Walks over the column references a record holds, and the two stock visitors.
#pragma once

#include <type_traits>
#include <utility>
#include <vector>

#include "codec/schema.hpp"
#include "zinth_client/names.hpp"
#include "zinth_client/column_ref.hpp"

namespace zinth_client {

// Called once for every reference a walk meets, open for change.
class ValueNodeRefVisitor {
  public:
    virtual ~ValueNodeRefVisitor() = default;
    virtual void visit_value_node_refs_mut(ValueNodeRef& ref) = 0;
};

// Called once for every reference a walk meets, read-only.
class ValueNodeRefVisitorImmutable {
  public:
    virtual ~ValueNodeRefVisitorImmutable() = default;
    virtual void visit_value_node_refs(const ValueNodeRef& ref) = 0;
};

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

// Re-points every visited reference to `target`, keeping its column.
class NodeRefSwapper final : public ValueNodeRefVisitor {
  public:
    explicit NodeRefSwapper(NodeName target) : target_(std::move(target)) {}
    void visit_value_node_refs_mut(ValueNodeRef& ref) override {
        ref = ValueNodeRef{target_, ref.column};
    }

  private:
    NodeName target_;
};

// Collects a copy of every visited reference, in walk order, repeats included.
class DependencyCollector final : public ValueNodeRefVisitorImmutable {
  public:
    void visit_value_node_refs(const ValueNodeRef& ref) override { refs_.push_back(ref); }
    const std::vector<ValueNodeRef>& refs() const { return refs_; }
    std::vector<ValueNodeRef> take() { return std::move(refs_); }

  private:
    std::vector<ValueNodeRef> refs_;
};

// A walk over a declared value: every ValueNodeRef it holds, at any depth, in declaration
// order, list elements in list order, absent optional parts skipped.
template <class T>
void visit_value_node_refs_mut(T& value, ValueNodeRefVisitor& visitor) {
    if constexpr (std::is_same_v<T, ValueNodeRef>) {
        visitor.visit_value_node_refs_mut(value);
    } else {
        codec::for_each_child(value,
                              [&](auto& child) { visit_value_node_refs_mut(child, visitor); });
    }
}

template <class T>
void visit_value_node_refs(const T& value, ValueNodeRefVisitorImmutable& visitor) {
    if constexpr (std::is_same_v<T, ValueNodeRef>) {
        visitor.visit_value_node_refs(value);
    } else {
        codec::for_each_child(value,
                              [&](const auto& child) { visit_value_node_refs(child, visitor); });
    }
}

// The columns a node offers to the nodes after it, each named by `name`.
template <class T>
concept Outputs = requires(const T& record, const NodeName& name) {
    { record.outputs(name) } -> std::same_as<std::vector<ValueNodeRef>>;
};

}  // namespace zinth_client
