// Literal values (PredicateValue) and column data types (DataType).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "codec/debug.hpp"
#include "codec/record.hpp"
#include "zinth_client/civil_time.hpp"
#include "zinth_client/column_ref.hpp"

namespace zinth_client {

// Defines the constants a predicate can compare with and ties each one to its coded form. A
// PredicateValue holds one of eight payload structs, and the schema of each struct pairs a tag
// text with that struct's single member. The two calendar types have schemas of their own because
// they travel as text, and DataType is coded by its enumerator names. A new kind of literal
// therefore needs three things: a struct, a place in the variant and a schema.
enum class DataType { Int, Float, String, Bool, Date, DateTime };

// The payloads of the PredicateValue variants.
namespace literal {
// A null still carries a column type. A default-built PredicateValue takes the first alternative
// of its variant, so it is a null of type Int.
struct Null {
    DataType type = DataType::Int;
};
struct Bool {
    bool value = false;
};
struct Int {
    int64_t value = 0;
};
// Held as a double, so whole numbers beyond 2^53 can be rounded: 9007199254740993 becomes
// 9007199254740992. Int keeps all 64 bits.
struct Dec {
    double value = 0;
};
struct String {
    std::string value;
};
struct Date {
    CivilDate value;
};
struct DateTime {
    CivilDateTime value;
};
// Holds a reference to a node's column rather than a constant, so code that collects or re-points
// references has to look inside literals too.
struct Node {
    ValueNodeRef value;
};
}  // namespace literal

// Each alternative is its own struct, so a bare bool, integer or double cannot slip into the wrong
// one by implicit conversion.
struct PredicateValue {
    std::variant<literal::Null, literal::Bool, literal::Int, literal::Dec, literal::String,
                 literal::Date, literal::DateTime, literal::Node>
        value;
};

}  // namespace zinth_client

template <>
struct codec::Schema<zinth_client::DataType>
    : codec::UnitEnum<zinth_client::DataType, "DataType", "Int", "Float", "String", "Bool", "Date",
                      "DateTime"> {};

// Dates travel as their texts; a text the date reader refuses gives that reader's message.
template <>
struct codec::Schema<zinth_client::CivilDate> : codec::detail::NoChildren {
    static void write(const zinth_client::CivilDate& v, Writer& out);
    static void expecting(std::string& out) { out += "a date string"; }
    static Read<zinth_client::CivilDate> read(ValueRef v, const ReadContext&);
    static void debug(const zinth_client::CivilDate& v, DebugWriter& out);
};

template <>
struct codec::Schema<zinth_client::CivilDateTime> : codec::detail::NoChildren {
    static void write(const zinth_client::CivilDateTime& v, Writer& out);
    static void expecting(std::string& out) { out += "a datetime string"; }
    static Read<zinth_client::CivilDateTime> read(ValueRef v, const ReadContext&);
    static void debug(const zinth_client::CivilDateTime& v, DebugWriter& out);
};

namespace codec {
// The coded member is the type, since a null has no value to write.
template <>
struct Schema<zinth_client::literal::Null>
    : NewtypeVariant<zinth_client::literal::Null, "Null", &zinth_client::literal::Null::type> {};
template <>
struct Schema<zinth_client::literal::Bool>
    : NewtypeVariant<zinth_client::literal::Bool, "Bool", &zinth_client::literal::Bool::value> {};
template <>
struct Schema<zinth_client::literal::Int>
    : NewtypeVariant<zinth_client::literal::Int, "Int", &zinth_client::literal::Int::value> {};
template <>
struct Schema<zinth_client::literal::Dec>
    : NewtypeVariant<zinth_client::literal::Dec, "Dec", &zinth_client::literal::Dec::value> {};
template <>
struct Schema<zinth_client::literal::String>
    : NewtypeVariant<zinth_client::literal::String, "String",
                     &zinth_client::literal::String::value> {};
template <>
struct Schema<zinth_client::literal::Date>
    : NewtypeVariant<zinth_client::literal::Date, "Date", &zinth_client::literal::Date::value> {};
template <>
struct Schema<zinth_client::literal::DateTime>
    : NewtypeVariant<zinth_client::literal::DateTime, "DateTime",
                     &zinth_client::literal::DateTime::value> {};
template <>
struct Schema<zinth_client::literal::Node>
    : NewtypeVariant<zinth_client::literal::Node, "Node", &zinth_client::literal::Node::value> {};
template <>
struct Schema<zinth_client::PredicateValue> : Enum<zinth_client::PredicateValue, "PredicateValue"> {
};
}  // namespace codec
