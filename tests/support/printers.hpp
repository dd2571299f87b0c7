/*
 * Overloads that GoogleTest finds through the namespace of the printed types, which is why they
 * stand in vantrell and not in its test namespace.
 */
#pragma once

#include <ostream>

#include "convert/records.hpp"

// Readable failures in test output.
namespace vantrell {

inline void PrintTo(const NeedsExtension& needs, std::ostream* out) {
    *out << "NeedsExtension(" << static_cast<int>(needs.family) << ")";
}

inline void PrintTo(const Message& message, std::ostream* out) {
    *out << "Message(\"" << message.text << "\")";
}

inline void PrintTo(const OutputFailure& failure, std::ostream* out) {
    *out << "OutputFailure(" << failure << ")";
}

inline void PrintTo(Panicked, std::ostream* out) {
    *out << "Panicked";
}

inline void PrintTo(NotStarted, std::ostream* out) {
    *out << "NotStarted";
}

inline void PrintTo(const ConvertFailure& failure, std::ostream* out) {
    // Overload resolution picks the printer for the alternative held, so a new alternative needs
    // its own PrintTo.
    std::visit([out](const auto& f) { PrintTo(f, out); }, failure);
}

}  // namespace vantrell
