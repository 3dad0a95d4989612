// Walks over the column references a record holds, and the two stock visitors. The walks
// visit depth first, in declaration order of fields and list order of elements.
#pragma once

#include <concepts>
#include <utility>
#include <vector>

#include "codec/walk.hpp"
#include "zinth_client/column_ref.hpp"

namespace zinth_client {

// Read-only visitor of column references.
class ValueNodeRefVisitorImmutable {
  public:
    virtual ~ValueNodeRefVisitorImmutable() = default;
    virtual void visit_value_node_refs(const ValueNodeRef& ref) = 0;
};

// Visitor that may change each column reference in place.
class ValueNodeRefVisitor {
  public:
    virtual ~ValueNodeRefVisitor() = default;
    virtual void visit_value_node_refs_mut(ValueNodeRef& ref) = 0;
};

// Gathers a copy of every reference it is handed.
class DependencyCollector final : public ValueNodeRefVisitorImmutable {
  public:
    void visit_value_node_refs(const ValueNodeRef& ref) override { refs.push_back(ref); }
    std::vector<ValueNodeRef> refs;
};

// Re-points every reference to its own node, keeping the column.
class NodeRefSwapper final : public ValueNodeRefVisitor {
  public:
    explicit NodeRefSwapper(NodeName node) : node_(std::move(node)) {}
    void visit_value_node_refs_mut(ValueNodeRef& ref) override { ref.node = node_; }

  private:
    NodeName node_;
};

// Calls visit(const ValueNodeRef&) for every reference inside value.
template <class T, class Visit>
requires std::invocable<Visit&, const ValueNodeRef&>
void for_each_ref(const T& value, Visit&& visit) {
    codec::walk<ValueNodeRef>(value, visit);
}

// Calls visit(ValueNodeRef&) for every reference inside value; visit may change it.
template <class T, class Visit>
requires std::invocable<Visit&, ValueNodeRef&>
void for_each_ref_mut(T& value, Visit&& visit) {
    codec::walk<ValueNodeRef>(value, visit);
}

template <class T>
void visit_refs(const T& value, ValueNodeRefVisitorImmutable& visitor) {
    for_each_ref(value, [&](const ValueNodeRef& ref) { visitor.visit_value_node_refs(ref); });
}

template <class T>
void visit_refs_mut(T& value, ValueNodeRefVisitor& visitor) {
    for_each_ref_mut(value, [&](ValueNodeRef& ref) { visitor.visit_value_node_refs_mut(ref); });
}

}  // namespace zinth_client
